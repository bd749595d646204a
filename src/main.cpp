// Tessaly: the program's entry. Fills the start-up slots of the subsystems built so far, then runs.
#include <cstdio>
#include <cstring>

#include "app/Main.h"
#include "app/ShellSlots.h"
#include "imagekit/jpeg/CodecMemory.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Tessaly 4.5");
            return 0;
        }
    }
    GetShellSlots().setCodecAllocator = [](void* (*alloc)(std::size_t), int (*release)(void*)) {
        JpegCodecSetAllocator(alloc, release);
    };
    return TessalyMain(argc, argv);
}
