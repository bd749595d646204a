// coverage floor: 3030
// links: engine tools_photo imagekit_core foundation exchange graphics
// The photo tools' records as a project file holds them: red-eye corrections ("Q05b", every
// version), chains of clone records ("MCLN", as a picture's chunk holds them) and shadow records
// ("SHDW", as an object record holds them), after the mask grids they use. Each correction read is
// drawn over a grid, hit-tested, written again and read back with the same parameters; each clone
// chain read is sampled and read through, written again and read back the same; each shadow read
// is written again and read back the same.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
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
#include "engine/images/ChunkArchive.h"
#include "engine/images/MaskClone.h"
#include "engine/images/Picture.h"
#include "foundation/ChunkStream.h"
#include "graphics/objects/GraphicObject.h"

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

struct TempFile {
  TempFile() {
    char name[] = "/tmp/fuzz-records-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    ::close(fd);
    path = name;
  }
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  FicNom Ref() const { return FicNom{NFSName(path.c_str()), FileTypePtr()}; }
  std::string path;
};

bool SameRecords(const MaskClone* a, const MaskClone* b) {
  for (; a && b; a = dynamic_cast<const MaskClone*>(a->Next().Get()), b = dynamic_cast<const MaskClone*>(b->Next().Get()))
    if (a->MaskEntry() != b->MaskEntry() || a->x0 != b->x0 || a->y0 != b->y0 || a->scale != b->scale ||
        a->dx != b->dx || a->dy != b->dy || a->factor != b->factor)
      return false;
  return !a && !b;
}

void UseCloneChain(const PSmartPtr& top) {
  const auto* stage = dynamic_cast<const MaskClone*>(top.Get());
  if (!stage) return;
  for (int32_t y = -8192; y <= 40960; y += 6144)
    for (int32_t x = -8192; x <= 40960; x += 6144) {
      stage->CoverageAt(x, y);
      int32_t sx = x, sy = y;
      stage->Shift(sx, sy);
    }
  // Reads through the chain down to a picture without pixels.
  TImagePicture bare(nullptr, nullptr, FicNom(), true);
  bare.cloningOverlay = top;
  uint8_t px[64];
  const int32_t corners[8] = {0, 0, 16384, 0, 0, 16384, 16384, 16384};
  stage->ReadPixels16(bare, corners, px);
  stage->ReadPixel(bare, 4096, 4096, px);
  TempFile file;
  if (file.path.empty()) return;
  {
    ChunkStream out(file.Ref(), BinaryStream::kCreate, 4096);
    stage->Write(out);
    out.EndFile();
  }
  ChunkStream in(file.Ref(), BinaryStream::kRead, 4096);
  PSmartPtr again;
  if (!MaskClone::Read(in, again) || !SameRecords(stage, dynamic_cast<const MaskClone*>(again.Get())))
    __builtin_trap();
}

void UseShadow(ShadowSpec& shadow) {
  TempFile file;
  if (file.path.empty()) return;
  {
    ChunkStream out(file.Ref(), BinaryStream::kCreate, 4096);
    ChunkArchiveWriter w(out);
    ChunkScope* scope = w.OpenChunk(ChunkTag("SHDW"), ChunkTag("0003"));
    shadow.Serialize(&w, ChunkTag("0003"));
    w.CloseChunk(scope);
    out.EndFile();
  }
  ChunkStream in(file.Ref(), BinaryStream::kRead, 4096);
  ChunkArchiveReader r(in);
  ShadowSpec again;
  ChunkScope* scope = r.OpenChunk(ChunkTag("SHDW"), ChunkTag("0003"));
  if (scope->IsChunk()) again.Serialize(&r, scope->Version());
  r.CloseChunk(scope);
  if (in.Error() || !(again == shadow)) __builtin_trap();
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
      } else if (info->tag == ChunkTag("MCLN") || info->tag == ChunkTag("SHDW")) {
        // These readers take the record's header themselves.
        const uint32_t tag = info->tag, end = info->end;
        s.Seek(info->start - 8);
        delete info;
        info = nullptr;
        if (tag == ChunkTag("MCLN")) {
          PSmartPtr chain;
          if (MaskClone::Read(s, chain)) UseCloneChain(chain);
        } else {
          ChunkArchiveReader r(s);
          ShadowSpec shadow;
          ChunkScope* scope = r.OpenChunk(tag, ChunkTag("0003"));
          if (scope->IsChunk()) shadow.Serialize(&r, scope->Version());
          r.CloseChunk(scope);
          if (!s.Error()) UseShadow(shadow);
        }
        // A refused record: on after it.
        if (s.Error()) {
          s.SetError(0);
          if (s.Tell() <= end) s.Seek(end + 4);
        }
        continue;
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
