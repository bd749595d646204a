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
#include "foundation/ChunkStream.h"

namespace {

class FuzzGrids : public SharedGridTable {
 public:
  ~FuzzGrids() override {
    for (auto& e : entries) delete e.grid;
  }
  int32_t Register(TSharedGrid* g) override {
    if (entries.size() > 64) {
      delete g;
      return 0;
    }
    entries.push_back({g, 0});
    return int32_t(entries.size());
  }
  int32_t AddRef(int32_t i) override {
    if (Valid(i)) ++entries[i - 1].refs;
    return Valid(i) ? i : 0;
  }
  void Release(int32_t i) override {
    if (Valid(i) && --entries[i - 1].refs == 0) {
      delete entries[i - 1].grid;
      entries[i - 1].grid = nullptr;
    }
  }
  TSharedGrid* Lock(int32_t i) override { return Valid(i) ? entries[i - 1].grid : nullptr; }
  void Unlock(int32_t) override {}
  void SetSaveMark(int32_t, bool) override {}
  int32_t FindByStoredIndex(int32_t stored) override { return Valid(stored) ? stored : 0; }
  void GetInfo(int32_t i, int32_t& rows, int32_t& cols) override {
    rows = cols = 0;
    if (Valid(i)) entries[i - 1].grid->GetSize(rows, cols);
  }
  bool Valid(int32_t i) const { return i >= 1 && size_t(i) <= entries.size() && entries[i - 1].grid; }
  struct Entry {
    TSharedGrid* grid;
    int32_t refs;
  };
  std::vector<Entry> entries;
};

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
