#pragma once
// The tips folder and the bitmaps that windows load from it by name.

#include "foundation/NFSName.h"
#include "foundation/String.h"
#include "xvt/xvt_defs.h"

// "TipsFolder" beside the executable when it exists (made hidden and remembered under
// "Paths"/"TipsFolder"), else the folder that setting names. Answered also when missing.
NFSName GetTipsFolder();

// The bitmap file of that name in the tips folder (no extension added); null when the file is
// missing or unreadable. The caller owns the image.
XVT_IMAGE LoadTipsFolderBitmap(const String& name);
