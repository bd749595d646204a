#pragma once
// The program's own modules: shared objects built with the program that hold what a start does not
// need (the raster codecs, media playback, the web client, scanning), loaded on first use. A
// module NAME is the file NAME.so in the first of these folders that holds it: <prefix>/lib/tessaly
// for a program installed in <prefix>/bin, else the build folder's "modules" beside the
// executable or one folder up (the test programs').
#include <string>
#include <vector>

namespace programmodule {

// The folders looked in, first first.
std::vector<std::string> Folders();

// The module's function named entry, loading the module on the first call; null when the module
// is not installed or cannot be loaded (said once on stderr). Later calls answer the same.
void* Entry(const char* name, const char* entry);

}  // namespace programmodule
