// links: engine tools_photo imagekit_core foundation exchange
// coverage floor: 1476
// Reads a field or mask grid body of each kind in each stored version, then samples, compacts
// and samples again at positions taken from the input.
#include <cstdint>
#include <memory>

#include "foundation/FourCharCode.h"
#include "FuzzFile.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/GridCodecs.h"

// Spends the first two bytes on a grid kind and version and gives the rest to the grid as its file
// body. A grid that reads successfully is sampled in two passes with a compaction after each, so
// the second pass meets the compacted form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* kKinds[3] = {"MSQ2", "MSQ3", "MSQ4"};
  // Each literal is four characters and a terminator, so the pointed-to bytes can be viewed as the
  // five-char array FourCharCode takes.
  const uint32_t kind = FourCharCode(reinterpret_cast<const char(&)[5]>(*kKinds[data[0] % 3]));
  const uint32_t version = FourCharCode("0000") + (data[1] % 6);
  FuzzFile file(data + 2, size - 2);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  AllocateGridScratch();
  {
    ChunkStream s(ref, BinaryStream::kRead, 4096);
    std::unique_ptr<TSharedGrid> g(CreateSharedGrid(kind));
    if (g && g->Read(s, version)) {
      for (int pass = 0; pass < 2; ++pass) {
        // Positions come from the whole input, selector bytes included, at most sixteen a pass.
        for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
          // Low byte first: 0x10, 0x01 gives 272, then x = 816.
          const int32_t x = int32_t(data[i] | (data[i + 1] << 8)) * 3;
          const int32_t y = int32_t(data[i + 2] | (data[i + 3] << 8)) * 3;
          const int32_t level = data[i] % 12;
          int32_t out[4] = {}, c = 0;
          bool masked = false;
          if (kind == FourCharCode("MSQ2"))
            static_cast<TCellGrid*>(g.get())->Lookup(x, y, level, out[0], c);
          else if (kind == FourCharCode("MSQ3"))
            static_cast<DisplacementField*>(g.get())->Sample(x, y, level, out, &c, &masked);
          else
            static_cast<ColourField*>(g.get())->Sample(x, y, level, out, &c, &masked);
        }
        g->Compact();
      }
    }
  }
  // The block above has already destroyed the grid and stream, so neither outlives the scratch.
  FreeGridScratch();
  PurgeNameDataCache();
  return 0;
}
