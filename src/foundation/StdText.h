#pragma once
// Byte-for-byte conversions between MBString and std::string, for code that builds paths with
// std::string.
#include <cstdint>
#include <string>

#include "foundation/String.h"

namespace stdtext {

inline std::string Text(const MBString& s) { return std::string(s.CStr(), s.ByteLength()); }
inline MBString Mb(const std::string& s) { return MBString(s.c_str(), static_cast<uint32_t>(s.size()), 0); }

}  // namespace stdtext
