#pragma once
// The kernel's counts of this process's reads: bytes read and read calls made so far.
#include <cstdint>
#include <fstream>
#include <string>

inline int64_t ProcessIoCount(const std::string& name) {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == name) return value;
  return 0;
}

inline int64_t BytesReadSoFar() { return ProcessIoCount("rchar:"); }

// Read calls this process has made so far.
inline int64_t ReadCallsSoFar() { return ProcessIoCount("syscr:"); }
