#pragma once
// Text of a byte count (the save-as windows, the open dialog, the Gallery's information):
// "%s bytes", "%s KB" or "%s MB".
#include <cstdint>
#include <string>

void FormatByteSize(std::string& text, uint64_t bytes);
