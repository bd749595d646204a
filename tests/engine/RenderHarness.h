#pragma once
// Renders contents over a small grid the way the compositor does and hands back 8-bit pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/Calque.h"
#include "engine/render/RenderGrid.h"
#include "foundation/ChunkStream.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/FieldStage.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// rows x cols grid points, one grid step per 4 pixels; (cols - 1) * 4 x (rows - 1) * 4 pixels.
struct Rendered {
  int width = 0, height = 0;
  std::vector<Rgb> px;
  bool ok = false;
  Rgb At(int x, int y) const { return px[size_t(y) * width + x]; }
};

inline Rendered RenderContents(const std::vector<TCalque*>& contents, int rows, int cols, float x0,
                               float y0, float step, int16_t bgR = 0, int16_t bgG = 0,
                               int16_t bgB = 0) {
  Rendered r;
  RenderGrid grid(rows, cols, x0, y0, step);
  grid.background.Set(bgR, bgG, bgB);
  int depth = 1;
  for (TCalque* c : contents)
    if (!c->IsEmpty() && c->opacity != 0) c->Render(grid, depth++);
  OutputCells* out = grid.Resolve();
  if (!out) return r;
  r.ok = true;
  r.width = (cols - 1) * 4;
  r.height = (rows - 1) * 4;
  r.px.resize(size_t(r.width) * r.height);
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < cols; ++i) {
      Pixel4 cell[16];
      out->At(j * cols + i).Resolve(cell);
      for (int k = 0; k < 16; ++k)
        r.px[size_t(j * 4 + k / 4) * r.width + i * 4 + k % 4] =
            Rgb{cell[k].lane[1] >> 4, cell[k].lane[2] >> 4, cell[k].lane[3] >> 4};
    }
  delete out;
  return r;
}

// The content's chunk written to a file and read back through the content factory, with the
// layer's opacity and mask bias carried over as the layer would set them. `between` runs before
// the write and before the read (a project reader resets the picture save identities there).
template <typename Table>
std::unique_ptr<TCalque> ThroughContentFile(const FicNom& file, TCalque& c, Table& table,
                                            void (*between)() = nullptr) {
  if (between) between();
  {
    ChunkStream s(file, BinaryStream::kCreate, 65536);
    c.WriteChunk(s);
    if (s.EndFile()) return nullptr;
  }
  for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i].stored = int32_t(i + 1);
  if (between) between();
  ChunkStream s(file, BinaryStream::kRead, 65536);
  ChunkInfo* info = s.ReadChunkHeader();
  if (!info) return nullptr;
  OperatorBase* made = CreateCalque(*info);
  if (made) made->ReadChunk(s, info->version);
  s.FreeChunkInfo(info);
  TCalque* calque = made ? made->AsCalque() : nullptr;
  if (!calque) {
    delete made;
    return nullptr;
  }
  calque->opacity = c.opacity;
  calque->biasedMask = c.biasedMask;
  return std::unique_ptr<TCalque>(calque);
}

// A colour stage over one tile of one colour and alpha, the tile covering page [0, 16) x [0, 16).
inline TColourStage* FlatColourStage(int16_t c0, int16_t c1, int16_t c2, int16_t alpha) {
  auto* grid = new ColourField();
  grid->Init(1, 1, false);
  auto* t = new ColourFieldTile();
  const int16_t v[4] = {c0, c1, c2, alpha};
  for (int ch = 0; ch < 4; ++ch) t->raw[ch] = new int16_t[1]{v[ch]};
  grid->SetTile(0, t);
  auto* s = new TColourStage();
  s->matrix = new PerspectiveMatrix(1.0f / 16, 0, 0, 1.0f / 16, 0, 0, 0, 0);
  s->AttachGrid(grid);
  return s;
}
