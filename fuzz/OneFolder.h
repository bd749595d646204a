#pragma once
// A private folder that is the only volume while a fuzz target runs, so that a search for a missing
// file stays inside it and no mount table is read per input.
#include <stdlib.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "foundation/NFSName.h"
#include "foundation/Volumes.h"
#include "win/WinVolumes.h"

class OneFolder : public WinVolumeProvider {
 public:
  OneFolder() {
    root = MadeTempFolder("fuzz_folder_");
    WinVolumeInfo v;
    v.mountPoint = root;
    vols.push_back(v);
    WinSetVolumeProvider(this);
    ResetDriveTable();
  }
  std::vector<WinVolumeInfo> Volumes() override { return vols; }
  bool FreeSpace(const std::string&, uint64_t* a, uint64_t* b) override {
    if (a) *a = uint64_t(1) << 40;
    if (b) *b = uint64_t(1) << 40;
    return true;
  }
  bool SetLabel(const std::string&, const std::string&) override { return false; }
  std::string File(const char* name) const { return root + "/" + name; }

  std::string root;
  std::vector<WinVolumeInfo> vols;
};

// Writes the input to a file of the folder.
inline bool PutInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
