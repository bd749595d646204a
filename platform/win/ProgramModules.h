#pragma once
// The program's own modules: shared objects built with the program that hold what a start does not
// need (the raster codecs, media playback, the web client, scanning), loaded on first use. A
// module NAME is the file NAME.so in the first of these folders that holds it: <prefix>/lib/tessaly
// for a program installed in <prefix>/bin, else the build folder's "modules" beside the
// executable or one folder up (the test programs').
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace programmodule {

// The folders looked in, first first.
std::vector<std::string> Folders();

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
