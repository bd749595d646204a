#pragma once
// The application's last accepted text settings, kept for the next text the user types. Their face
// and size are stored under the user's preference section "ApplFont".

#include "engine/geometry/FontDescription.h"

// "FontSize" when none is stored.
constexpr int32_t kApplicationFontDefaultSize = 12;

// Made on first use with the description's own defaults; lives until exit.
FontDescription& ApplicationFont();

// Reads "FontName" (default "Courier New") and "FontSize" (default 12) into the face and size of
// ApplicationFont; a missing or mistyped value gives the default, which is written back.
void ReadApplicationFontPreferences();
// Stores the face and size of ApplicationFont under "FontName" and "FontSize".
void WriteApplicationFontPreferences();
