// links: foundation
// coverage floor: 1377
// Typed preference values over a damaged user hive file: the file's bytes are the input; every
// section and value the program reads is read with each type, then the defaults are written back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TempFolder.h"
#include "foundation/Preferences.h"
#include "win/WinRegistry.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    return MadeTempFolder("fuzz-prefs");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  // Files put aside by earlier inputs go, so each input starts from its own file.
  std::system(("rm -f '" + folder + "'/*").c_str());
  if (FILE* f = std::fopen((folder + "/user.reg").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  WinRegSetFolders(folder, folder + "/none");
  WinRegReset();
  for (const char* section : {"Paths", "Tools", "Print", "ImgCache", "ZezudEzo", "Colors"}) {
    PrefKeyRef key;
    GetPrefSection(key, section, kPrefUser);
    if (!key) continue;
    for (uint32_t i = 0, n = key->CountValues(); i < n && i < 64; ++i) {
      String name;
      key->ValueName(name, i);
      String text;
      key->ReadString(name, text, String("d"));
      int32_t l;
      key->ReadLong(name, l, 7);
      int16_t s;
      key->ReadShort(name, s, 3);
      uint8_t b;
      key->ReadByte(name, b, 1);
      uint32_t array[5] = {1, 2, 3, 4, 5};
      key->ReadArray(name, array, 4, 5, nullptr);
    }
    for (uint32_t i = 0, n = key->CountChildren(); i < n && i < 16; ++i) {
      String name;
      key->ChildName(name, i);
      PrefKeyRef child;
      key->GetChild(child, name);
      if (child) child->CountValues();
    }
    int32_t value;
    key->ReadLong(String("FuzzValue"), value, 42);
  }
  WinRegReset();
  return 0;
}
