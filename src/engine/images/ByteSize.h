#pragma once
// Text of a byte count for the save-as windows: "%s bytes", "%s KB" or "%s MB".
#include <cstdint>
#include <string>

void FormatByteSize(std::string& text, uint32_t bytes);
