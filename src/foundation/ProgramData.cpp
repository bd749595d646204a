/*
 * Looks for a named data file in an ordered list of folders and returns the first path that
 * exists. ProgramDataPath gets the program's folder, has ProgramDataFolders turn it into
 * candidates and tests each with stat. Folder strings carry a trailing slash so that names can be
 * appended directly, and an empty string stands for an unknown folder.
 */
#include "foundation/ProgramData.h"

#include <sys/stat.h>

#include <cstdlib>

#include "foundation/NFSName.h"

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string ProgramFolder()
{
    NFSName dir = GetApplicationDirectory();
    if (dir.IsNull())
        return std::string();
    MBString path;
    dir->GetNativePath(path);
    return WithSlash(path.CStr());
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> ProgramDataFolders(const std::string& programFolder)
{
    std::vector<std::string> out;
    const std::string program = WithSlash(programFolder);
    if (!program.empty()) {
        out.push_back(program);
        out.push_back(program + "../share/tessaly/");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t at = 0;
    // For "/a::b:/c/" the empty entry and "b" are skipped, giving "/a/tessaly/" and "/c/tessaly/";
    // after the last entry, at passes list.size() and the loop ends.
    while (at <= list.size()) {
        std::size_t end = list.find(':', at);
        if (end == std::string::npos)
            end = list.size();
        // Only absolute folders count: a relative entry would depend on where the program was started.
        if (end > at && list[at] == '/')
            out.push_back(WithSlash(list.substr(at, end - at)) + "tessaly/");
        at = end + 1;
    }
    return out;
}

std::string ProgramDataPath(const std::string& name)
{
    const std::string program = ProgramFolder();
    for (const std::string& folder : ProgramDataFolders(program))
        if (Exists(folder + name))
            return folder + name;
    // With no program folder known, this is the bare relative name.
    return program + name;
}
