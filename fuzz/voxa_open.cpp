// coverage floor: 1864
// Opens any bytes as a project file: the whole read, then the page rendered as its thumbnail.
// links: document print
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "document/model/ProjectModel.h"
#include "engine/images/SharedObjects.h"
#include "foundation/ChunkStream.h"
#include "foundation/FicNom.h"
#include "xvt/xvt_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The print layout a model makes needs the toolkit's application.
  static const bool ready = [] {
    xvt_test::EnsureApp();
    return true;
  }();
  (void)ready;
  // A table of its own for each input: shared objects read from one file never reach the next.
  TSharedObjectTable table;
  TSharedObjectTable::SetGlobal(&table);
  struct Unset {
    ~Unset() { TSharedObjectTable::SetGlobal(nullptr); }
  } unset;
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  ProjectModel model;
  {
    ChunkStream stream(FicNom(NFSName(file.path()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                       BinaryStream::kRead);
    model.Read(stream, nullptr);
  }
  int32_t w = 0, h = 0;
  model.ThumbnailSize(&w, &h);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  PixelBuffer target;
  target.pixels = pixels.data();
  target.width = target.stride = w;
  target.height = h;
  model.RenderThumbnail(target);
  return 0;
}
