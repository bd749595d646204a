/*
 * Keeps the program's one slot set, made empty on first use.
 */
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

