// coverage floor: 4944
// Opens any bytes as a FlashPix file (image or image view) and reads every tile of every
// level, then a corner of each level through the image and the view's thumbnail-sized read.
// links: imagekit_flashpix
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzFile.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"

namespace {

// Tiles read per input, to keep each run short.
constexpr int32_t kTileBudget = 4096;

void ReadEverything(PHierarchicalImage& img) {
  int32_t budget = kTileBudget;
  for (int32_t n = 0; n < img.levelCount && budget > 0; ++n) {
    PResolutionLevel* level = img.Level(n);
    if (!level) continue;
    int32_t w, h, c, r;
    if (img.GetLevelInfo(n, w, h, c, r) != 0) continue;
    for (int32_t i = 0; i < level->TileCount() && budget > 0; ++i, --budget) {
      PTile* tile = level->TileAt(i);
      if (!tile) continue;
      // Start every tile afresh, so one damaged tile does not hide the others.
      ToolkitReleaseFileList();
      tile->Load();
      tile->TryRelease(true, 0);
    }
    ToolkitReleaseFileList();
    uint8_t corner[16 * 16 * 4];
    img.ReadRectangle(0, 0, 15, 15, corner, n);
    img.ReadRectangle(level->width - 16, level->height - 16, level->width - 1, level->height - 1, corner, n);
    PTile::PurgeTiles(nullptr, true);
  }
  ToolkitReleaseFileList();
  std::vector<uint8_t> box(48 * 32 * 4, 0xFF);
  img.ReadScaledImage(box.data(), 48, 48, 32, nullptr, 0, nullptr);
  ToolkitReleaseFileList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gToolkitContext) ToolkitInit();
  FuzzFile input(data, size);
  if (!input.ok()) return 0;
  {
    FicNom name(NFSName(input.path()), FileTypePtr());
    FPXImageView view(name, nullptr, nullptr);
    if (view.errorNumber == 0 && view.Image()) ReadEverything(*view.Image());
    view.Close();
  }
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  return 0;
}
