/*
 * Prepares a folder for JPEG copies, names the copies and starts an outside client on that folder.
 * The calls go in order: PrepareFolder sets folder_, MakeCopyName then builds paths in it, and
 * StartClient writes the settings file that points to it and launches the client. The launched
 * process is kept in one static record, not in the object, so FindRunningClient, and through it
 * ClearCopies, still answers for a client whose starting object is gone.
 */
#include "exchange/services/PictraShare.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "exchange/online/ServiceWindows.h"
#include "exchange/services/MailLink.h"
#include "foundation/FileType.h"
#include "foundation/Launch.h"
#include "foundation/Preferences.h"
#include "xvt/xvt.h"

namespace {

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link whose target is missing still counts as a
    // taken name.
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// The client started last, for the whole run.
LaunchedProgram& StartedClient()
{
    static LaunchedProgram client;
    return client;
}

// The JPEG copies in the image folder go, and the folder with them when nothing else is left in it.
void RemoveCopies(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    // The names are gathered before the first deletion, since readdir may give uncertain results
    // on a directory that changes under it.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        NFSName file(path.c_str());
        if (!file.IsNull() && jpeg.Get() && file->IsOfType(jpeg))
            ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
}

}  // namespace

bool TPictraShare::FindRunningClient() { return StartedClient().IsRunning(); }

bool TPictraShare::WarnIfClientRunning()
{
    if (!FindRunningClient())
        return false;
    char text[256] = {};
    if (!xvt_res_get_str(15082, text, sizeof text))
        text[0] = '\0';
    // The "%s" keeps a percent sign in the text from being read as a format. When the string
    // cannot be loaded, the warning still appears, but empty.
    xvt_dm_post_warning("%s", text);
    return true;
}

TPictraShare::TPictraShare() : base_(UserCacheFolder("Pictra")) {}

TPictraShare::~TPictraShare() = default;

void TPictraShare::ClearCopies()
{
    // A client that still runs keeps the photos it was given.
    if (FindRunningClient())
        return;
    if (const std::string base = UserCacheFolder("Pictra"); !base.empty())
        RemoveCopies(base + "/TessalyImages");
}

std::string TPictraShare::ClientProgram()
{
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    String stored;
    if (paths)
        paths->ReadString(String("PictraShare"), stored, String(""));
    std::string program = stored.IsEmpty() ? std::string() : std::string(stored.CStr());
    if (program.empty()) {
        MBString folder;
        if (NFSName app = GetApplicationDirectory(); !app.IsNull())
            app->GetNativePath(folder);
        if (!folder.IsEmpty())
            program = std::string(folder.CStr()) + "/Pictra/PictraShare";
    }
    // A stored path that is not executable gives "" here; the default location is tried only when
    // the setting is empty or missing.
    return IsExecutableFile(program) ? program : std::string();
}

// Empties folder_ first, so after a refusal or failure WriteSettingsFile returns false instead of
// using an earlier folder. It does not look for a running client: callers must ask
// WarnIfClientRunning beforehand, or the copies that client was given are deleted.
int16_t TPictraShare::PrepareFolder()
{
    folder_.clear();
    declined_ = !ShowInternetConfirmWindow();
    if (declined_)
        return 0;
    if (!MakePrivateFolder(base_))
        return 0;
    const std::string folder = base_ + "/TessalyImages";
    RemoveCopies(folder);
    if (!MakePrivateFolder(folder))
        return 0;
    folder_ = folder;
    return 1;
}

// "/a/sea.old.png" gives "sea.old.jpg", or "sea.old-1.jpg" if that is taken; ".png" has its only
// dot at 0 and becomes ".png.jpg". The name is looked up, not reserved, so a copy must be written
// before the next name is asked for.
std::string TPictraShare::MakeCopyName(const std::string& source) const
{
    std::string base = source.substr(source.rfind('/') == std::string::npos ? 0 : source.rfind('/') + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        base.erase(dot);
    std::string candidate = folder_ + "/" + base + ".jpg";
    for (unsigned n = 1; Exists(candidate); ++n)
        candidate = folder_ + "/" + base + "-" + std::to_string(n) + ".jpg";
    return candidate;
}

bool TPictraShare::WriteSettingsFile(std::string* path) const
{
    if (folder_.empty())
        return false;
    const std::string text = "[General]\nTotalItems=1\nDeleteImageFiles=1\nDeleteThisIni=1\n[Item1]\n"
                             "ItemType=FOLDER\nFile1Name=" + folder_ + "\nFileType=JPG\n";
    const std::string ini = base_ + "/temp.ini";
    if (!ReplaceFileBytes(ini, std::string(text.c_str(), text.size() + 1)))
        return false;
    if (path)
        *path = ini;
    return true;
}

bool TPictraShare::StartClient(std::string* error) const
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string program = ClientProgram();
    if (program.empty())
        return fail("No photo-sharing program is set up (the \"PictraShare\" setting of \"Paths\").");
    std::string ini;
    if (!WriteSettingsFile(&ini))
        return fail("The file \"" + base_ + "/temp.ini\" cannot be written.");
    if (!LaunchDetached({program, "-ini", ini}, &StartedClient()))
        return fail("The photo-sharing program \"" + program + "\" could not be started.");
    return true;
}
