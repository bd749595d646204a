// Tessaly: the program's entry. Fills the start-up slots of the subsystems, then runs.
#include <cstdio>
#include <cstring>

#include "app/Main.h"
#include "app/StartUpWiring.h"
#include "engine/render/DitherTables.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Tessaly 4.5");
            return 0;
        }
    }
    FillStartUpSlots();
    MakeDitherTables();
    return TessalyMain(argc, argv);
}
