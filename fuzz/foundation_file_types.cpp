// links: foundation
// coverage floor: 598
// File-type lookups by outside codes and the extension rules on outside file names.
#include <cstdint>
#include <cstring>

#include "foundation/FileType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t code = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  const char* text = reinterpret_cast<const char*>(data + 4);
  const uint32_t len = uint32_t(size - 4);
  MBString name(text, len, 0);
  FileTypePtr t = FileTypePtr::Construct(String(name.Left(8)), String(name.Right(4)), code);
  FileTypePtr k = FileTypePtr::ConstructFromCode(code);
  if (t.Get() && k.Get()) {
    (void)(t == k);
    t->MatchesExtension(name);
    MBString applied(name);
    t->ApplyExtension(applied);
    t->GetSaveCode();
  }
  return 0;
}
