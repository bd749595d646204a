#pragma once
// The folder of the program's writable data files (album, template, thumbnail database, image
// cache): $XDG_DATA_HOME/Tessaly, else ~/.local/share/Tessaly.
#include <string>

std::string ProgramDataFolder();
