// coverage floor: 2506
// links: engine tools_photo imagekit_core foundation exchange
// The photo tools' records as a project file holds them: red-eye corrections ("Q05b", every
// version) after the mask grids they use; each correction read is drawn over a grid, hit-tested,
// written again and read back with the same parameters.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "FuzzFile.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/RedEyeCorrection.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/SharedGridTable.h"
#include "FuzzGrids.h"
#include "foundation/ChunkStream.h"

namespace {

void RoundTrip(RedEyeCorrection& c) {
  char name[] = "/tmp/fuzz-q05b-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return;
  ::close(fd);
  const FicNom ref{NFSName(name), FileTypePtr()};
  {
    ChunkStream out(ref, BinaryStream::kCreate, 4096);
    c.WriteChunk(out);
    out.EndFile();
  }
  {
    ChunkStream in(ref, BinaryStream::kRead, 4096);
    if (ChunkInfo* info = in.ReadChunkHeader()) {
      RedEyeCorrection again;
      again.ReadChunk(in, info->version);
      in.FreeChunkInfo(info);
      // What was read whole is written whole and reads back the same.
      // The mode is stored as one byte.
      ColorChange expect = c.Parameters();
      expect.mode &= 0xFF;
      if (!again.readOk || !again.Parameters().SameStored(expect) ||
          (again.GetCoverage() != nullptr) != (c.GetCoverage() != nullptr))
        __builtin_trap();
    }
  }
  std::remove(name);
}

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
    std::vector<std::unique_ptr<RedEyeCorrection>> corrections;
    for (int n = 0; n < 16; ++n) {
      ChunkInfo* info = s.ReadChunkHeader();
      if (!info) break;
      if (TSharedGrid* g = CreateSharedGrid(info->tag)) {
        if (g->Read(s, info->version))
          grids.AddRef(grids.Register(g));
        else
          delete g;
      } else if (info->tag == ChunkTag("Q05b")) {
        auto c = std::make_unique<RedEyeCorrection>();
        c->ReadChunk(s, info->version);
        if (c->readOk && !s.Error()) corrections.push_back(std::move(c));
      }
      s.FreeChunkInfo(info);
      if (s.Error()) s.SetError(0);
    }
    RenderGrid grid(9, 9, -4, -4, 4);
    grid.background.Set(230, 40, 30);
    int depth = 1;
    for (auto& c : corrections) {
      c->Render(grid, depth++);
      c->HitTest(3, 3);
      ContentBounds b;
      c->GetBounds(b);
      std::unique_ptr<TCalque> copy(c->CloneContent());
      RoundTrip(*c);
    }
    delete grid.Resolve();
  }
  SetSharedGrids(nullptr);
  FreeGridScratch();
  return 0;
}
