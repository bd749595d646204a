/*
 * Picks the resolution pages are rendered at from a table of driver-name prefixes. Loading reads
 * the files of up to two folders through AddPrintResolutionEntry, which keeps overlapping prefixes
 * out of each other's way, and RenderResolutionFor takes the first match. The table is one
 * process-wide object: null until something is loaded or added, and null again after a reset.
 */
#include "print/ResolutionTable.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
std::unique_ptr<std::vector<ResolutionEntry>> gTable;

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}
}  // namespace

const std::vector<ResolutionEntry>* PrintResolutionTable() { return gTable.get(); }
void ResetPrintResolutionTable() { gTable.reset(); }

void AddPrintResolutionEntry(const std::string& prefix, int32_t factor) {
  if (!gTable) gTable = std::make_unique<std::vector<ResolutionEntry>>();
  for (ResolutionEntry& e : *gTable) {
    // The shorter prefix wins. Adding "Abc" replaces an entry "AbcDef", while adding "AbcDef"
    // after "Abc" changes nothing. An equal prefix lands here too, so the later factor counts.
    if (StartsWithNoCase(e.prefix, prefix)) {
      e.prefix = prefix;
      e.factor = factor;
      return;
    }
    if (StartsWithNoCase(prefix, e.prefix)) return;
  }
  gTable->push_back({prefix, factor});
}

void ReadPrintResolutionFile(const char* path) {
  if (!gTable) gTable = std::make_unique<std::vector<ResolutionEntry>>();
  // Only a regular file is read: a FIFO or device in its place must not hold up start-up.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // The check is made on the open descriptor, so it concerns the very file that will be read.
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  // From here the stream owns the descriptor, and fclose closes both.
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) {
    ::close(fd);
    return;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    // The prefix is all that follows the first '=', spaces included; only line ends are trimmed.
    std::string prefix(eq + 1);
    while (!prefix.empty() && (prefix.back() == '\n' || prefix.back() == '\r')) prefix.pop_back();
    if (prefix.empty()) continue;
    if (strcasecmp(line, "HalfResolution") == 0)
      AddPrintResolutionEntry(prefix, 500);
    else if (strcasecmp(line, "FullResolution") == 0)
      AddPrintResolutionEntry(prefix, 1000);
  }
  std::fclose(f);
}

void LoadPrintResolutionTable(const char* firstFolder, const char* secondFolder) {
  // An existing table, even an empty one, stops loading; a reset allows it again.
  if (gTable) return;
  gTable = std::make_unique<std::vector<ResolutionEntry>>();
  for (const char* folder : {firstFolder, secondFolder})
    if (folder && *folder) ReadPrintResolutionFile((std::string(folder) + "/pqcf").c_str());
}

int16_t RenderResolutionFor(int32_t dpiX, int32_t dpiY, const char* driverName) {
  const int32_t dpi = dpiX > dpiY ? dpiX : dpiY;
  if (gTable) {
    const std::string driver(driverName ? driverName : "");
    for (const ResolutionEntry& e : *gTable)
      if (StartsWithNoCase(driver, e.prefix)) return int16_t(dpi * e.factor / 1000);
  }
  // At 1200 dpi an unlisted driver gets 1200 * 3 / 8 = 450, one with factor 500 gets 600.
  return int16_t(dpi * 3 / 8);
}
