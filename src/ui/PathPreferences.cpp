#include "ui/PathPreferences.h"

#include <filesystem>
#include <system_error>

#include "foundation/Preferences.h"
#include "foundation/String.h"
#include "power/CMenus.h"
#include "xvt/xvt.h"

namespace {
const char* const kPhotos = "My Photo Directory";
const char* const kPlugins = "Plug-ins Directory";

std::string Text(long id)
{
    char buffer[256] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return buffer;
}

std::string ReadPath(const char* name)
{
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    String value;
    if (paths)
        paths->ReadString(String(name), value, String(""));
    return value.CStr();
}

void WritePath(const char* name, const std::string& value)
{
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    if (paths)
        paths->WriteString(String(name), String(value.c_str()));
}

// The folder of that name beside the executable, made with missing parents when absent (a failure
// is ignored: the path is answered all the same).
std::string ApplicationFolder(const std::string& name)
{
    NFSName folder = MakeFileNameRelative(GetApplicationDirectory(), MBString(name.c_str()), 1);
    if (folder.IsNull())
        return std::string();
    if (!folder->Exists())
        folder->CreateFolder(1);
    MBString full;
    folder->GetNativePath(full);
    return full.CStr();
}
}  // namespace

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
    if (!IsUsableFolderPath(ReadPath(kPhotos)))
        WritePath(kPhotos, ApplicationFolder(Text(16146)));
    const std::string plugins = ReadPath(kPlugins);
    if (IsUsableFolderPath(plugins))
        return plugins;
    // The folders of every volume are not searched for one named "Plugins": modules found there
    // would be loaded unasked. The program's own folder is the default.
    const std::string folder = ApplicationFolder(Text(16116));
    WritePath(kPlugins, folder);
    return folder;
}

int BuildPluginMenu(CSubmenu* menu, CMenuItem* item, unsigned long low, unsigned long high)
{
    if (!menu || !item)
        return -1;
    const std::vector<CMenuItem*>& items = menu->GetItems();
    int position = 0;
    for (CMenuItem* existing : items) {
        const auto id = static_cast<uint32_t>(static_cast<int32_t>(existing->GetId()));
        if (id > low && id < high && xvt_str_compare(item->GetTitle().data(), existing->GetTitle().data()) <= 0) {
            menu->InsertItemBefore(existing->GetId(), item);
            return position;
        }
        ++position;
    }
    const int count = static_cast<int>(items.size());
    menu->AppendItem(item);
    return count;
}
