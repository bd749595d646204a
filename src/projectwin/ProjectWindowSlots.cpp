/*
 * Holds the one shared slot table, created empty on first use.
 */
#include "projectwin/ProjectWindowSlots.h"

ProjectWindowSlots& GetProjectWindowSlots()
{
    static ProjectWindowSlots slots;
    return slots;
}
