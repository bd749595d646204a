#pragma once
// The folder of the program's writable data files (album, template, thumbnail database, image
// cache): $XDG_DATA_HOME/Tessaly, else ~/.local/share/Tessaly.
#include <string>

// The folder as the environment names it.
std::string NamedDataFolder();
// The folder the data files go to: the named one while it is the user's alone (a folder that
// belongs to the user and that no one else may write, or one not made yet) and no other copy of
// the program holds it; otherwise nothing is kept there, and this run keeps its data in a folder of
// its private temporary folder.
std::string ProgramDataFolder();
// Taken at the start: the named folder's album, thumbnail database and image cache are written by
// one copy of the program at a time (copies on other displays run beside it). An exclusive lock on
// a file in the folder, held until the process ends; false when another copy holds it (this run
// then keeps its data apart).
bool ClaimDataFolder();
// Whether another running copy holds the named folder (ClaimDataFolder failed).
bool DataFolderHeldElsewhere();
