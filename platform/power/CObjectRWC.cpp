/*
 * Creates the root class descriptor on first request, and makes that request during static
 * initialization.
 */
#include "power/CObjectRWC.h"

const ClassInfo* CObjectRWC::ClassDescriptor()
{
    static const ClassInfo info(20990, "CObjectRWC");
    return &info;
}

const ClassInfo* CObjectRWC::GetClassInfo() const { return ClassDescriptor(); }

[[maybe_unused]] static const ClassInfo* const pwrRegistered_CObjectRWC = CObjectRWC::ClassDescriptor();
