#include "app/ShellSlots.h"

namespace {
ShellSlots& Slots()
{
    static ShellSlots slots;
    return slots;
}
}  // namespace

ShellSlots& GetShellSlots() { return Slots(); }
void ResetShellSlots() { Slots() = ShellSlots{}; }

short& DialogFreeFlag()
{
    static short flag = 1;
    return flag;
}
