#pragma once
// One photo or project file from elsewhere in the program (a saved project, an exported page)
// into the Gallery: photos into the Images tab, projects into the Projects tab, in the folder of
// the given title ("My Photos" or "My Projects" when it is empty), made when missing.
#include "foundation/FicNom.h"
#include "foundation/String.h"

class TAlbumDoc;

// False when nothing was added (no such tab, or the file does not open as its type).
bool AddFileToGallery(TAlbumDoc& doc, const FicNom& file, const String& title);
