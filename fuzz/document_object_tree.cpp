// links: document graphics
// coverage floor: 1995
// Reads a project's object storage as the project model does: one "SHST" chunk whose body is an
// object tree (records, shape and shadow records, Bezier paths), then a layer list chunk, and
// builds the feathered mask of every cutout shape read.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/render/Layers.h"
#include "engine/images/ChunkArchive.h"
#include "foundation/ChunkStream.h"
#include "graphics/geometry/OutlineMask.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"

namespace {

// A grid that keeps nothing: the rasteriser runs in full on what the file holds.
struct NullGrid {};
MaskGridHooks DiscardingGrid() {
  MaskGridHooks h;
  h.makeGrid = [](int32_t, int32_t) { return reinterpret_cast<TCellGrid*>(new NullGrid); };
  h.makeFull16 = []() { return reinterpret_cast<TCellGrid*>(new NullGrid); };
  h.setOutline = [](TCellGrid*, OutlineSegment* o) { FreeOutline(o); };
  h.makeFilter = [](TCellGrid* g, const PerspectiveMatrix&) {
    delete reinterpret_cast<NullGrid*>(g);
    return reinterpret_cast<TPyramidFilter*>(1);
  };
  h.destroyGrid = [](TCellGrid* g) { delete reinterpret_cast<NullGrid*>(g); };
  return h;
}

void MaskAll(GraphicObject* o, int depth) {
  if (!o || depth > 64) return;
  ShapeRef cut = o->GetCutoutShape();
  if (cut.IsSet() && cut->AsBezierPath() && cut->AsBezierPath()->Count() < 64) {
    CutoutShape shape(*cut->AsBezierPath());
    TPyramidFilter* mask = nullptr;
    bool coarse;
    uint8_t fill;
    shape.MakeMask(o->Feather(), &mask, &coarse, &fill);
  }
  for (int i = 0; i < o->ChildCount(); ++i) MaskAll(GraphicObjectList::At(o->Children(), uint32_t(i)).Get(), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooked = (SetMaskGridHooks(DiscardingGrid()), true);
  (void)hooked;
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  ChunkStream s(ref, BinaryStream::kRead, 4096);
  while (ChunkInfo* top = s.ReadChunkHeader()) {
    if (top->tag == ChunkTag("SHST")) {
      ChunkArchiveReader archive(s, top->end);
      RootObjectRef root;
      GraphicObjectRef handle(root);
      handle.Serialize(&archive, top->version);
      MaskAll(handle.Get(), 0);
    } else if (top->tag == ChunkTag("LAYL")) {
      LayerList list;
      list.Read(s, top->version, top->end);
      LayerList copy(list);
      copy.SetContentInUse(1);
    } else {
      ChunkArchiveReader archive(s, top->end);
      BezierPath path;
      path.Serialize(&archive, top->version);
      OutlineSegment* outline = path.ToOutline();
      FreeOutline(outline);
    }
    s.SetError(0);
    s.FreeChunkInfo(top);
    if (s.Error()) break;
  }
  PurgeNameDataCache();
  return 0;
}
