// coverage floor: 653
// Colour table records read one after another from project-file bytes.
// links: engine
#include <cstdint>

#include "FuzzFile.h"
#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"
#include "engine/images/PickedColorSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  BinaryStream s(FicNom(NFSName(file.path()), FileTypePtr()), BinaryStream::kRead);
  if (s.Error() != 0) return 0;
  unsigned sum = 0;
  for (int i = 0; i < 64; ++i) {
    PickedColorSet t;
    if (t.Read(s)) break;
    PickedColorSet out;
    ComposeColorTables(out, t, t);
    sum += out.valid + out.tables[2][255];
  }
  return int(sum & 0);
}
