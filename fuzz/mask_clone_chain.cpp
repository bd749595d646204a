// coverage floor: 1322
// Reads any bytes as a picture's chain of clone records ("MCLN"), reads pixels through the chain,
// writes it back and reads it again: the same records.
// links: engine foundation
#include <cstdint>
#include <string>

#include "../tests/engine/MemoryGridTable.h"
#include "OneFolder.h"
#include "engine/images/MaskClone.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"

namespace {

class Flat : public CloneSource {
 public:
  bool ReadPixel(int32_t x, int32_t y, uint8_t p[4]) override {
    p[0] = 0;
    p[1] = uint8_t(x);
    p[2] = uint8_t(y);
    p[3] = 9;
    return true;
  }
  bool ReadPixels16(const int32_t pts[8], uint8_t px[64]) override {
    for (int i = 0; i < 16; ++i) ReadPixel(pts[0] + i, pts[1], px + 4 * i);
    return true;
  }
};

FicNom Ref(const std::string& path) {
  return FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TypeCode("TEMP")));
}

bool Same(const MaskClone* a, const MaskClone* b) {
  for (; a && b; a = dynamic_cast<const MaskClone*>(a->Next().Get()), b = dynamic_cast<const MaskClone*>(b->Next().Get()))
    if (a->MaskEntry() != b->MaskEntry() || a->x0 != b->x0 || a->y0 != b->y0 || a->scale != b->scale ||
        a->dx != b->dx || a->dy != b->dy || a->factor != b->factor)
      return false;
  return !a && !b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneFolder folder;
  // One coverage grid, as the file's grid table gives it back under the stored index 3.
  static MemoryGridTable* table = [] {
    auto* t = new MemoryGridTable();
    auto* g = new TCellGrid(2, 2);
    g->MarkFull(1, 0);
    t->AddRef(t->Register(g));
    t->entries[0].stored = 3;
    return t;
  }();
  const std::string in = folder.File("clip.in"), out = folder.File("clip.out");
  if (!PutInput(in, data, size)) return 0;
  PSmartPtr top;
  {
    ChunkStream s(Ref(in), BinaryStream::kRead, 4096);
    if (s.Error() != 0 || !MaskClone::Read(s, top)) return 0;
  }
  const auto* chain = dynamic_cast<const MaskClone*>(top.Get());
  if (!chain) __builtin_trap();
  Flat source;
  uint8_t px[64];
  const int32_t pts[8] = {0, 0, 4096, 0, 0, 4096, 4096, 4096};
  for (int32_t x : {-5000, 0, 100, 5000, 20000}) chain->ReadPixel(x, x / 2, source, px);
  chain->ReadPixels16(pts, source, px);
  {
    ChunkStream s(Ref(out), BinaryStream::kCreate, 4096);
    chain->Write(s);
    s.EndFile();
  }
  // Read back as a project written now gives its grids back: under their entry numbers.
  table->entries[0].stored = 1;
  PSmartPtr again;
  {
    ChunkStream s(Ref(out), BinaryStream::kRead, 4096);
    if (!MaskClone::Read(s, again) || !Same(chain, dynamic_cast<const MaskClone*>(again.Get()))) __builtin_trap();
  }
  table->entries[0].stored = 3;
  return 0;
}
