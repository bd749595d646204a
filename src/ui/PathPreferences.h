#pragma once
// Where the user's photos and the plug-in modules reside ("Paths" in the machine hive): checked at
// start-up so that both name existing folders, and the alphabetical insertion of plug-in menu
// items. Only absolute paths of existing folders are kept; nothing they name is ever run here.

#include <string>

#include "foundation/NFSName.h"

class CSubmenu;
class CMenuItem;

class PathPreferences {
public:
    PathPreferences() = default;
    virtual ~PathPreferences() = default;

    // "My Photo Directory" as a file name (an empty path when unset).
    static NFSName GetMyPhotoDirectory();
    // Makes sure both folders exist and are recorded; answers the plug-in folder's full path.
    static std::string CheckPathPreferences();
};

// Whether a stored path may be kept: absolute, and an existing folder.
bool IsUsableFolderPath(const std::string& path);

// Inserts the item before the first item whose id lies strictly between low and high and whose
// title is not less than the new one's (case-sensitive); else appends. Answers the position, or -1
// for a null menu or item.
int BuildPluginMenu(CSubmenu* menu, CMenuItem* item, unsigned long low, unsigned long high);
