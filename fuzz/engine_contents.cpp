// links: engine tools_photo imagekit_core foundation exchange
// coverage floor: 1796
// Reads layer-content chunks as a project file holds them: each top-level chunk is made by the
// content factory from its tag and read in its version, then rendered over a small grid.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzFile.h"
#include "engine/render/Calque.h"
#include "engine/images/Picture.h"
#include "engine/render/FillCalque.h"
#include "engine/render/ImageCalque.h"
#include "engine/render/ShapedPictureCalque.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/SharedGridTable.h"
#include "FuzzGrids.h"
#include "foundation/ChunkStream.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/GridCodecs.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  AllocateGridScratch();
  FuzzGrids grids;
  SetSharedGrids(&grids);
  {
    ChunkStream s(ref, BinaryStream::kRead, 4096);
    std::vector<std::unique_ptr<OperatorBase>> contents;
    for (int n = 0; n < 16; ++n) {
      ChunkInfo* info = s.ReadChunkHeader();
      if (!info) break;
      if (TSharedGrid* g = CreateSharedGrid(info->tag)) {
        if (g->Read(s, info->version)) {
          grids.AddRef(grids.Register(g));
        } else {
          delete g;
        }
      } else if (OperatorBase* c = CreateCalque(*info)) {
        c->ReadChunk(s, info->version);
        contents.emplace_back(c);
      }
      s.FreeChunkInfo(info);
      if (s.Error()) s.SetError(0);
    }
    RenderGrid grid(6, 6, -2, -2, 3);
    int depth = 1;
    for (auto& c : contents)
      if (TCalque* k = c->AsCalque(); k && !k->IsEmpty()) {
        // Pictures are not read here (no image-file service): a picture without an image lets
        // the picture contents place their nodes and read (nothing) through it.
        if (auto* image = dynamic_cast<TImageCalque*>(k); image && !image->GetPicture())
          image->SetPicture(new TImagePicture(nullptr, nullptr, FicNom(), true));
        if (auto* shaped = dynamic_cast<TShapedPictureCalque*>(k); shaped && !shaped->GetPicture())
          shaped->SetPicture(new TImagePicture(nullptr, nullptr, FicNom(), true));
        k->Render(grid, depth++);
        k->HitTest(1, 1);
      }
    delete grid.Resolve();
  }
  SetSharedGrids(nullptr);
  FreeGridScratch();
  PurgeNameDataCache();
  return 0;
}
