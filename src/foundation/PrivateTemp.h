#pragma once
// The process's own temporary folder: $XDG_RUNTIME_DIR/Tessaly (else $XDG_CACHE_HOME/Tessaly, else
// ~/.cache/Tessaly), then a folder unique to this process, mode 0700, emptied and removed at exit.
#include <string>

#include "foundation/NFSName.h"

// The folder's path with a trailing "/"; empty when it cannot be made.
const std::string& PrivateTempPath();
// Name of a file in the folder; the file is created empty with mode 0600 (true on success).
bool MakePrivateTempFile(const char* fileName, NFSName& out);
// Removes the folders of processes that no longer run (left by a crash); called when the folder
// is made. The number of folders removed.
int RemoveAbandonedTempFolders();
// Removes the folder and its files now (also done at exit); the next use makes a new one.
void RemovePrivateTempDirectory();

// Notes a folder that the program made or keeps for its own files: at a normal exit it is removed
// when it is empty by then (a folder holding data stays). Noted folders go deepest first.
void RemoveAtExitWhenEmpty(const std::string& folder);
// Removes the process's temporary folder and every noted folder that is empty; done at exit.
void RemoveProgramFolders();
