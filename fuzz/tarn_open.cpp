// coverage floor: 833
// Opens any bytes as a TARN file and reads every tile of every level, the paths and a corner
// of each level through the image.
// links: imagekit_tarn
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzFile.h"
#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/tarn/PTarnImage.h"

namespace {

// Tiles read per input, to keep each run short.
constexpr int32_t kTileBudget = 4096;

void ReadEverything(PTarnImage& img) {
  int32_t w, h, tw, th, kind, x0, y0, x1, y1;
  img.GetInfo(w, h, tw, th, kind);
  img.GetCropRect(x0, y0, x1, y1);
  img.GetHotSpot(x0, y0);
  uint8_t* records = nullptr;
  int32_t count = 0;
  uint32_t value = 0;
  if (img.ReadPaths(records, count, value) == 0) ToolkitDelete(records);

  int32_t budget = kTileBudget;
  for (int32_t n = 0; n < img.levelCount && budget > 0; ++n) {
    PResolutionLevel* level = img.Level(n);
    if (!level) continue;
    for (int32_t i = 0; i < level->TileCount() && budget > 0; ++i, --budget) {
      PTile* tile = level->TileAt(i);
      if (!tile) continue;
      // Start every tile afresh, so one damaged tile does not hide the others.
      ToolkitReleaseFileList();
      if (BinaryStream* s = img.Stream()) s->SetError(0);
      tile->Load();
      tile->TryRelease(true, 0);
    }
    ToolkitReleaseFileList();
    if (BinaryStream* s = img.Stream()) s->SetError(0);
    uint8_t corner[16 * 16 * 4];
    img.ReadRectangle(0, 0, 15, 15, corner, n);
    const int32_t right = level->width - 1, bottom = level->height - 1;
    img.ReadRectangle(right - 15, bottom - 15, right, bottom, corner, n);
    PTile::PurgeTiles(nullptr, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gToolkitContext) ToolkitInit();
  FuzzFile input(data, size);
  if (!input.ok()) return 0;
  {
    FicNom name(NFSName(input.path()), FileTypePtr());
    PTarnImage img(name, nullptr);
    if (img.OpenImage() == 0 || img.levelCount > 0) ReadEverything(img);
  }
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  return 0;
}
