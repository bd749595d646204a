#pragma once
// Where the user's photos and the plug-in modules reside ("Paths" in the machine hive): checked at
// start-up so that both name existing folders (by default the user's pictures folder and
// $XDG_DATA_HOME/Tessaly/Plug-ins), and the alphabetical insertion of plug-in menu
// items. Only absolute paths of existing folders are kept; nothing they name is ever run here.

#include <cstdint>
#include <string>
#include <vector>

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
    // The plug-in folder as stored ("" when unset), and storing a new one: where the check above
    // reads it at the next start.
    static std::string GetPluginFolder();
    // The example modules installed with the program ("plugins" in its folder), listed beside the
    // user's own and never written to; "" when there is none.
    static std::string GetInstalledPluginFolder();
    static void SetPluginFolder(const std::string& folder);
};

// Whether a stored path may be kept: absolute, and an existing folder.
bool IsUsableFolderPath(const std::string& path);

// Inserts the item before the first item whose id lies strictly between low and high and whose
// title is not less than the new one's (case-sensitive); else appends. Answers the position, or -1
// for a null menu or item.
int BuildPluginMenu(CSubmenu* menu, CMenuItem* item, unsigned long low, unsigned long high);

class NListButton;
class CMenuBar;

// ---- the Photo menu of the project windows ----

enum : short {
    kPhotoMenuId = 221,
    kPhotoMenuSeparatorId = 10002,
    kResetFilteringId = 11206,
    kPluginFolderId = 10000,
};

// The plug-in manager's insertion of its items into a Photo menu; set by the plug-in host, empty
// while there is none.
void SetPluginMenuBuilder(void (*build)(CSubmenu* photoMenu));

// Enables the bar's Photo menu, lets the plug-in manager add its items, appends the fixed items and
// rebuilds the bar. A bar without the Photo menu is only rebuilt; a null bar is left alone.
void FillPhotoMenuPlugins(CMenuBar* bar);
// The same for every desktop window but the first of the list, and the removal of the plug-in items.
void FillAllPhotoMenus();
void ClearAllPhotoMenuPlugins();
// The separator, "Reset Filtering" and "Select a Plug-ins folder ...".
void AppendPhotoMenuFixedItems(CSubmenu* photoMenu);
// Removes every item with an id from 10000 to 11208, nested menus searched.
void ClearPhotoMenuPlugins(CSubmenu* photoMenu);
void SetPhotoMenuFiltersEnabled(CMenuBar* bar, bool enabled);
void SetResetFilteringEnabled(CMenuBar* bar, bool enabled);
// The title of an item of the Photo menu, "" when there is none.
std::string GetPhotoMenuItemTitle(CMenuBar* bar, short id);

// ---- menus and lists around long operations ----

// Each top-level menu's enabled state (1 or 0), in the bar's order, before it is set to enabled
// (kept only with save set); the bar is rebuilt.
std::vector<int16_t> SaveAndSetMenuItemStates(CMenuBar* bar, bool enabled, bool save);
// Gives the top-level menus the saved states back and empties the list.
void RestoreMenuItemStates(CMenuBar* bar, std::vector<int16_t>& saved);

// The value kept with each entry of a list control.
struct EntryValue {
    int32_t flag = -1;  // 1 when the inserting caller asked for it
    int32_t value = 0;
};
using EntryValueList = std::vector<EntryValue>;
// Inserts the text before the first entry not less than it (case-sensitive), and its value record
// at the same place; answers the position, or -1 without a list.
int InsertSortedListEntry(NListButton* list, const std::string& text, int32_t value, bool flag, EntryValueList* values);

// Every desktop window but the first of the list draws itself in full.
void RedrawDesktopWindows();
// The task window's native handle (what plug-in modules are given as their parent window).
void* GetTaskWindowNativeHandle();
