#pragma once
// Conversion between the class library's text and the program's String (for code that has both).

#include "foundation/String.h"
#include "power/CString.h"

inline CString ToCString(const MBString& s) { return CString(s.CStr(), s.ByteLength()); }

inline String ToString(const CString& s)
{
    return String(MBString(s.c_str(), static_cast<uint32_t>(s.Length()), 0));
}
