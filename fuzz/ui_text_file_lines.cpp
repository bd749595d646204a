// links: ui
// coverage floor: 101
// The lines of an outside text file, as the text file window reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "ui/TextFileWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  std::vector<std::string> lines;
  std::string error;
  if (ReadTextFileLines(file.path(), lines, error)) {
    size_t total = 0;
    for (const auto& l : lines) total += l.size() + 1;
    if (total > size + 1) __builtin_trap();
  }
  return 0;
}
