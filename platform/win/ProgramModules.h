#pragma once
// The program's own modules: shared objects built with the program that hold what a start does not
// need (the raster codecs, media playback, the web client, scanning), loaded on first use. A
// module NAME is the file NAME.so in the one folder of the program's modules: for a program in a
// build folder (a folder with a CMake cache: the executable's, or the one above it for the test
// programs) that folder's "modules", else, for a program installed in <prefix>/bin,
// <prefix>/lib/tessaly.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace programmodule {

// The folders looked in, first first: of the running program, and of a program in the folder exe.
std::vector<std::string> Folders();
std::vector<std::string> FoldersFor(const std::string& exe);

// The module's function named entry, loading the module on the first call; null when the module
// is not installed or cannot be loaded (said once on stderr). Later calls answer the same.
void* Entry(const char* name, const char* entry);

// The table of functions the module's entry answers (its first field `version`), given args; null when
// the module is missing or was built for another version of the table.
template <class Calls, class... Args>
const Calls* Table(const char* name, const char* entry, int32_t version, Args... args)
{
    using EntryFunction = const Calls* (*)(Args...);
    const auto function = reinterpret_cast<EntryFunction>(Entry(name, entry));
    const Calls* calls = function ? function(args...) : nullptr;
    if (calls && calls->version != version) {
        std::fprintf(stderr, "tessaly: the module %s.so is of another version\n", name);
        calls = nullptr;
    }
    return calls;
}

}  // namespace programmodule
