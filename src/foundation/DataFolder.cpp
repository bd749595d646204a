#include "foundation/DataFolder.h"

#include <cstdlib>

std::string ProgramDataFolder() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return std::string(d) + "/Tessaly";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(h) + "/.local/share/Tessaly";
  return "/tmp/Tessaly";
}
