#pragma once
// Bytes this process has read from files so far (the kernel's count of read calls' bytes).
#include <cstdint>
#include <fstream>
#include <string>

inline int64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}
