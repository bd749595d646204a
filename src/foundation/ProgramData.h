#pragma once
// The files that come with the program and are only read (the help pages, the support text, the
// tips folder's pictures): beside the program when it runs from its build folder, else in the
// share folder of the prefix it is installed under (bin/../share/tessaly), else in the data
// folders of $XDG_DATA_DIRS (each one's "tessaly" folder; /usr/local/share and /usr/share when unset).

#include <string>
#include <vector>

// The folders looked in, in order, for the program in that folder.
std::vector<std::string> ProgramDataFolders(const std::string& programFolder);
// The first existing file or folder of that relative name; when none exists, the name beside the
// program (for a message that names it).
std::string ProgramDataPath(const std::string& name);
