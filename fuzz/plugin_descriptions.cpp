// links: platform_win
// coverage floor: 718
// Filter module descriptions: the resource table (as a module's side file), the walk over its
// property lists and old "PiMI" descriptions with their conversion, the property reader and the
// ELF section finder. Whatever the bytes, no crash, no unbounded allocation or loop.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/FourCharCode.h"
#include "TempFolder.h"
#include "plugins/host/PluginModule.h"
#if defined(TESSALY_FUZZING)
// The reader alone, without the program around it (the replay runner links the whole program).
#include "plugins/host/PluginModule.cpp"
// Descriptions are read here, modules never run.
int32_t PSFilterPlugin::Run(HostInterface*) { return 0; }
#endif

namespace {

const std::string& ModulePath() {
  static const std::string path = [] {
    const std::filesystem::path dir = MadeTempFolder("tessaly-fuzz-plugin-");
    const std::string p = (dir / "m.8bf").string();
    std::ofstream(p) << "";
    return p;
  }();
  return path;
}

void Read(const PropertyList& l) {
  std::string s;
  l.ShortString(FourCharCode("name"), &s);
  l.ShortString(FourCharCode("catg"), &s);
  uint8_t fici[28];
  l.FilterCaseInfo(fici);
  (void)l.Kind(), (void)l.Host(), (void)l.Version(), (void)l.ModeSet(), (void)l.EntryName();
  if (MakeFilterPlugin(ModulePath(), 14, l) && l.Kind() != FourCharCode("8BFM")) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Read(PropertyList::FromBytes(data, size));
  std::size_t offset = 0, length = 0;
  if (FindElfSection(data, size, ".tqrsrc", &offset, &length) && (offset > size || length > size - offset)) abort();
  static const uint32_t kinds[] = {FourCharCode("8BAM"), FourCharCode("8BEM"), FourCharCode("8BIF"), FourCharCode("8BFM")};
  const std::string name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300));
  for (uint32_t kind : kinds) Read(ConvertPiMI(data, size, kind, size, name, size & 1 ? &name : nullptr));

  {
    std::ofstream out(ModulePath() + ".rsrc", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  PluginLibrary library(ModulePath());
  if (library.Load(false) != 0) return 0;
  PropertyList list;
  int n = 0;
  while (library.NextPropertyList(&list)) {
    Read(list);
    if (++n > 100000) abort();
  }
  return 0;
}
