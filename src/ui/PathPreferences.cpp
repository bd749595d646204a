/*
 * Keeps the photo and plug-in folders in the machine preferences and edits the menus and lists
 * around them. CheckPathPreferences replaces a stored path that names no existing folder;
 * GetMyPhotoDirectory and GetPluginFolder read back what is stored without checking it. A builder
 * has to be set before a Photo menu is filled, since the fill runs it and then appends the fixed
 * items; clearing takes both out again by id range. Functions given a bar rebuild it after a
 * change, while those given only a menu leave that to their caller.
 */
#include "ui/PathPreferences.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CGlobalClassLib.h"
#include "foundation/DataFolder.h"
#include "foundation/Preferences.h"
#include "power/CString.h"
#include "foundation/String.h"
#include "power/CMenus.h"
#include "xvt/xvt.h"

namespace {
const char* const kPhotos = "My Photo Directory";
const char* const kPlugins = "Plug-ins Directory";

// A section that cannot be had is no error: value is then returned as constructed, so a caller
// that needs a real folder has to test the result with IsUsableFolderPath.
std::string ReadPath(const char* name)
{
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    String value;
    if (paths)
        paths->ReadString(String(name), value, String(""));
    return value.CStr();
}

// Without the section nothing is stored and the caller is not told; CheckPathPreferences still
// answers the plug-in folder it settled on.
void WritePath(const char* name, const std::string& value)
{
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    if (paths)
        paths->WriteString(String(name), String(value.c_str()));
}

// The folder, made with missing parents when absent (a failure is ignored: the path is answered
// all the same).
std::string MadeFolder(const std::string& path)
{
    // The error_code overload reports missing rights or a full disk in ec instead of throwing; a
    // folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}

// A value of user-dirs.dirs: "$HOME/yyy" or "/yyy", quoted, with backslash escapes; $HOME at its
// start is the home folder.
std::string UserDirValue(std::string_view v, const std::string& home)
{
    // With home "/home/u", the value "$HOME/Bilder" in quotes gives /home/u/Bilder, and an
    // unquoted /data/pics # old gives /data/pics.
    std::string out;
    if (!v.empty() && v.front() == '"') {
        // Stops at the closing quote, so a comment after it is dropped. A backslash adds the
        // character after it, even a quote; as the very last character it stands for itself.
        for (std::size_t i = 1; i < v.size() && v[i] != '"'; ++i)
            out += v[i] == '\\' && i + 1 < v.size() ? v[++i] : v[i];
    } else {
        const std::size_t end = v.find_first_of(" \t#");
        out = v.substr(0, end);
    }
    // The variable must end the text or be followed by a slash, so $HOMEWORK/x stays as it is. The
    // loop ends after one replacement, which keeps the inserted home path from being expanded
    // again.
    for (std::string_view var : {"${HOME}", "$HOME"})
        if (out.compare(0, var.size(), var) == 0 && (out.size() == var.size() || out[var.size()] == '/')) {
            out = home + out.substr(var.size());
            break;
        }
    return out;
}

// The desktop's folder of that name (PICTURES) as xdg-user-dir answers it: the last setting in
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config's without it), else the variable in the
// environment, else the home folder.
std::string UserDir(const std::string& name, const std::string& home)
{
    // For PICTURES this is XDG_PICTURES_DIR, the name used both in the file and in the
    // environment.
    const std::string key = "XDG_" + name + "_DIR";
    const char* c = std::getenv("XDG_CONFIG_HOME");
    const std::string config = c && *c ? std::string(c) : home + "/.config";
    std::optional<std::string> value;
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l(line);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        // The size test comes first because l[key.size()] must exist. Requiring the equals sign
        // right there refuses longer names that merely begin with the key; a later match
        // overwrites an earlier one.
        if (l.size() > key.size() && l.compare(0, key.size(), key) == 0 && l[key.size()] == '=')
            value = UserDirValue(l.substr(key.size() + 1), home);
    }
    // Any setting in the file wins over the environment, even an empty one, which then leads to
    // the home folder below.
    if (!value)
        if (const char* e = std::getenv(key.c_str()))
            value = e;
    return value && !value->empty() ? *value : home;
}

// The user's pictures folder: the desktop's own, else ~/Pictures. The home folder itself, which
// stands for "none set", is not taken.
std::string PicturesFolder()
{
    // A relative HOME counts as unset, since paths built on it would depend on the current
    // directory.
    const char* h = std::getenv("HOME");
    const std::string home = h && *h == '/' ? h : "";
    const std::string named = UserDir("PICTURES", home);
    // Makes spellings of one folder comparable: "/home/u/" normalises to a path with an empty last
    // part, and parent_path turns it into "/home/u". Symbolic links are not resolved.
    const auto normal = [](const std::string& p) {
        std::filesystem::path n = std::filesystem::path(p).lexically_normal();
        return n.has_filename() ? n : n.parent_path();
    };
    if (!named.empty() && named[0] == '/' && normal(named) != normal(home))
        return named;
    // Reached when the named folder is relative, empty or the home folder. Without a home there is
    // nothing to build on, and the empty answer tells CheckPathPreferences to leave the stored
    // path alone.
    return home.empty() ? std::string() : home + "/Pictures";
}
}  // namespace

// A failed query, such as a folder that may not be read, counts as not usable; ec keeps
// is_directory from throwing.
bool IsUsableFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    const std::filesystem::path p(path);
    std::error_code ec;
    return p.is_absolute() && std::filesystem::is_directory(p, ec);
}

NFSName PathPreferences::GetMyPhotoDirectory() { return MakeFileName(MBString(ReadPath(kPhotos).c_str()), 1); }

std::string PathPreferences::CheckPathPreferences()
{
    // Nothing is made beside the program: the defaults are the user's own folders.
    if (!IsUsableFolderPath(ReadPath(kPhotos))) {
        // Worked out only when the stored path fails the test, so a usable choice of the user's is
        // never overwritten.
        const std::string pictures = PicturesFolder();
        if (!pictures.empty())
            WritePath(kPhotos, MadeFolder(pictures));
    }
    const std::string plugins = ReadPath(kPlugins);
    if (IsUsableFolderPath(plugins))
        return plugins;
    // The folders of every volume are not searched for one named "Plugins": modules found there
    // would be loaded unasked.
    const std::string folder = MadeFolder(ProgramDataFolder() + "/Plug-ins");
    // Stored even if the folder could not be made; the next check then finds it unusable and tries
    // again.
    WritePath(kPlugins, folder);
    return folder;
}

std::string PathPreferences::GetInstalledPluginFolder()
{
    // Only looked up, never created or stored: a folder that is absent or is no directory gives an
    // empty answer.
    const NFSName folder = MakeFileNameRelative(GetApplicationDirectory(), MBString("plugins"), 1);
    if (folder.IsNull())
        return std::string();
    MBString full;
    folder->GetNativePath(full);
    return IsUsableFolderPath(full.CStr()) ? std::string(full.CStr()) : std::string();
}

std::string PathPreferences::GetPluginFolder() { return ReadPath(kPlugins); }

void PathPreferences::SetPluginFolder(const std::string& folder) { WritePath(kPlugins, folder); }

// With "Blur" and "Sharpen" in the id range, "Emboss" goes before "Sharpen" and 1 is answered.
// Items outside the range are passed over but still counted in the position. An equal title puts
// the new item before the old one.
int BuildPluginMenu(CSubmenu* menu, CMenuItem* item, unsigned long low, unsigned long high)
{
    if (!menu || !item)
        return -1;
    const std::vector<CMenuItem*>& items = menu->GetItems();
    int position = 0;
    for (CMenuItem* existing : items) {
        // Going through int32_t keeps the sign, so a negative id becomes a huge unsigned number:
        // -1 turns into 4294967295, beyond any high bound taken from the menu ids here.
        const auto id = static_cast<uint32_t>(static_cast<int32_t>(existing->GetId()));
        if (id > low && id < high && xvt_str_compare(item->GetTitle().data(), existing->GetTitle().data()) <= 0) {
            menu->InsertItemBefore(existing->GetId(), item);
            return position;
        }
        ++position;
    }
    // Taken before AppendItem because items refers to the menu's own list; afterwards it would be
    // one more than the new item's position.
    const int count = static_cast<int>(items.size());
    menu->AppendItem(item);
    return count;
}

// ---- the Photo menu ----

namespace {

// One builder serves the menus of all windows; while it is null a fill adds just the fixed items.
void (*gPluginMenuBuilder)(CSubmenu*) = nullptr;

// The filter range lies inside the one that RemoveInRange clears, which begins at kPluginFolderId,
// 10000.
constexpr short kFirstFilterId = 10806;
constexpr short kLastPluginId = 11208;

CSubmenu* PhotoMenu(CMenuBar* bar) { return bar ? bar->FindItem(kPhotoMenuId) : nullptr; }

// The desktop's windows from the last down to the second.
std::vector<CWindow*> OtherWindows()
{
    std::vector<CWindow*> out;
    CDesktop* desktop = CGlobalClassLib::Get() ? CGlobalClassLib::Get()->GetDesktop() : nullptr;
    if (!desktop)
        return out;
    const RWOrdered& list = desktop->WindowList();
    // With three entries i takes 2 and then 1, so index 0 is left out; an empty list or a single
    // entry ends the loop at once.
    for (std::size_t i = list.entries(); i-- > 1;)
        if (auto* w = dynamic_cast<CWindow*>(static_cast<CObjectRWC*>(list.at(i))))
            out.push_back(w);
    return out;
}

// The cast through unsigned char keeps a byte above 127 positive: 0xE9 gives 233, not -23.
short Mnemonic(long stringId)
{
    const std::string text = CString(stringId).str();
    return text.empty() ? 0 : static_cast<short>(static_cast<unsigned char>(text[0]));
}

// The item and the menu holding it, nested menus searched.
CMenuItem* FindNested(CSubmenu* menu, short id)
{
    return menu ? menu->FindItem(id) : nullptr;
}

// Walks a copy of the list, because RemoveItem changes the menu's own. An item in the range goes
// with whatever it holds; only submenus outside the range are searched. The fixed items fall in
// the range too, so a later fill has to append them again.
void RemoveInRange(CSubmenu* menu)
{
    const std::vector<CMenuItem*> items = menu->GetItems();
    for (std::size_t i = items.size(); i-- > 0;) {
        CMenuItem* item = items[i];
        const short id = item->GetId();
        if (id >= kPluginFolderId && id <= kLastPluginId) {
            menu->RemoveItem(id);
            continue;
        }
        if (CSubmenu* sub = item->GetSubmenu())
            RemoveInRange(sub);
    }
}

}  // namespace

void SetPluginMenuBuilder(void (*build)(CSubmenu*)) { gPluginMenuBuilder = build; }

void AppendPhotoMenuFixedItems(CSubmenu* menu)
{
    if (!menu)
        return;
    menu->SetEnabledFlag(true);
    menu->AppendItem(new CMenuItem(RWCString(""), kPhotoMenuSeparatorId, 0, CMenuItem::kSeparator));
    menu->AppendItem(new CMenuItem(RWCString(CString(16138).str().c_str()), kResetFilteringId, Mnemonic(16174),
                                   CMenuItem::kEnabled));
    menu->AppendItem(new CMenuItem(RWCString(CString(16120).str().c_str()), kPluginFolderId, Mnemonic(16176),
                                   CMenuItem::kEnabled));
}

void ClearPhotoMenuPlugins(CSubmenu* menu)
{
    if (menu)
        RemoveInRange(menu);
}

// Appends without looking for items of an earlier fill, so clear the menu before filling it a
// second time.
void FillPhotoMenuPlugins(CMenuBar* bar)
{
    if (!bar)
        return;
    if (CSubmenu* menu = PhotoMenu(bar)) {
        bar->Unshare();
        // Looked up again so that the edits reach the menu the bar holds after Unshare, not one
        // found before it.
        menu = PhotoMenu(bar);
        menu->SetEnabledFlag(true);
        if (gPluginMenuBuilder)
            gPluginMenuBuilder(menu);
        AppendPhotoMenuFixedItems(menu);
    }
    bar->Rebuild();
}

void FillAllPhotoMenus()
{
    for (CWindow* w : OtherWindows())
        FillPhotoMenuPlugins(w->GetMenuBar());
}

void ClearAllPhotoMenuPlugins()
{
    for (CWindow* w : OtherWindows()) {
        CMenuBar* bar = w->GetMenuBar();
        // PhotoMenu answers null for a null bar as well, so this test also guards the calls below.
        if (!PhotoMenu(bar))
            continue;
        bar->Unshare();
        ClearPhotoMenuPlugins(PhotoMenu(bar));
        bar->Rebuild();
    }
}

// The range 10806 to 11208 includes Reset Filtering, 11206, so that item is switched along with
// the filters. Only the menu's direct items are visited, not those of submenus.
void SetPhotoMenuFiltersEnabled(CMenuBar* bar, bool enabled)
{
    CSubmenu* menu = PhotoMenu(bar);
    if (!menu)
        return;
    const std::vector<CMenuItem*>& items = menu->GetItems();
    bool changed = false;
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i]->GetId() >= kFirstFilterId && items[i]->GetId() <= kLastPluginId &&
            items[i]->IsEnabled() != enabled) {
            items[i]->SetEnabledFlag(enabled);
            changed = true;
        }
    // The menus are asked after every event: an unchanged menu is not built again.
    if (changed)
        bar->Rebuild();
}

void SetResetFilteringEnabled(CMenuBar* bar, bool enabled)
{
    CMenuItem* item = FindNested(PhotoMenu(bar), kResetFilteringId);
    if (!item || item->IsEnabled() == enabled)
        return;
    item->SetEnabledFlag(enabled);
    bar->Rebuild();
}

std::string GetPhotoMenuItemTitle(CMenuBar* bar, short id)
{
    CMenuItem* item = FindNested(PhotoMenu(bar), id);
    return item ? std::string(item->GetTitle().data()) : std::string();
}

// Without save the answer is empty, and handing that to RestoreMenuItemStates changes no menu's
// state.
std::vector<int16_t> SaveAndSetMenuItemStates(CMenuBar* bar, bool enabled, bool save)
{
    std::vector<int16_t> saved;
    if (!bar)
        return saved;
    bar->Unshare();
    for (CSubmenu* menu : bar->GetItems()) {
        if (save)
            saved.push_back(menu->IsEnabled() ? 1 : 0);
        menu->SetEnabledFlag(enabled);
    }
    bar->Rebuild();
    return saved;
}

// States are matched to menus by position, not by id, so the order of the menus must not change
// between saving and restoring.
void RestoreMenuItemStates(CMenuBar* bar, std::vector<int16_t>& saved)
{
    if (!bar)
        return;
    bar->Unshare();
    std::size_t next = 0;
    for (CSubmenu* menu : bar->GetItems()) {
        if (next >= saved.size())
            break;  // menus added since the save keep their state
        menu->SetEnabledFlag(saved[next++] != 0);
    }
    saved.clear();
    bar->Rebuild();
}

// Expects a list already in order: "Bee" between "Ant" and "Cat" is placed at 1, and a text equal
// to an entry goes before it.
int InsertSortedListEntry(NListButton* list, const std::string& text, int32_t value, bool flag, EntryValueList* values)
{
    if (!list)
        return -1;
    int position = 0;
    const std::vector<CString>& items = list->GetItems();
    const int count = int(items.size());
    while (position < count && xvt_str_compare(items[std::size_t(position)].c_str(), text.c_str()) < 0)
        ++position;
    list->AddItem(position, CString(text.c_str()));
    if (values) {
        // Capped at the end of values, as inserting past it would be undefined when the record
        // list is shorter than the control's.
        const std::size_t at = std::min<std::size_t>(std::size_t(position), values->size());
        values->insert(values->begin() + std::ptrdiff_t(at), EntryValue{flag ? 1 : -1, value});
    }
    return position;
}

void RedrawDesktopWindows()
{
    for (CWindow* w : OtherWindows())
        w->Invalidate(w->GetExtent());
}

// Asks in two steps, first for the task window and then for its native handle; null when there is
// no task window.
void* GetTaskWindowNativeHandle()
{
    const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    return task ? reinterpret_cast<void*>(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW)) : nullptr;
}
