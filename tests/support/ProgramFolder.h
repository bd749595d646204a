#pragma once
// A temporary folder that holds the settings (config, system) and the program file app/tessaly,
// with the command line naming that program.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/NFSName.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"

namespace program_folder {

// A new folder made from pattern (ending in XXXXXX) with the settings kept in it; "" when it could
// not be made.
inline std::string MakeSettingsFolder(const char* pattern)
{
    std::string tmpl = pattern;
    if (!mkdtemp(tmpl.data()))
        return "";
    WinRegSetFolders(tmpl + "/config", tmpl + "/system");
    return tmpl;
}

// Puts the program file in dir/app and names it on the command line.
inline void PlaceProgram(const std::string& dir)
{
    mkdir((dir + "/app").c_str(), 0755);
    std::ofstream(dir + "/app/tessaly") << "";
    WinSetCommandLine(("\"" + dir + "/app/tessaly\"").c_str());
    ResetNameDataCache();
}

// Forgets the command line and the settings folders and removes dir.
inline void Remove(const std::string& dir)
{
    WinSetCommandLine(nullptr);
    ResetNameDataCache();
    WinRegReset();
    WinRegSetFolders("", "");
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace program_folder
