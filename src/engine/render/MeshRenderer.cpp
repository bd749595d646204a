/*
 * Turns a render list into rows of pixels, one rectangular band at a time, as a small state
 * machine. Begin takes the first band from the subclass and sets it up; each Step then draws one
 * layer, resolves the grid into cells, or writes all the band's rows. StepBand asks for the next
 * band when one ends, and Run loops over it. The grid and the cells belong to the current band and
 * are freed with it, and a failed allocation ends the whole run.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>
#include <new>

#include "engine/render/RenderContext.h"
#include "engine/render/CellAccumulator.h"
#include "engine/render/RenderGrid.h"
#include "foundation/Purge.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/DitherTables.h"

namespace {
// Purge mode while a content adds its nodes: the pool frees what a render does not need.
constexpr int32_t kRenderPurgeMode = 5;
}  // namespace

MeshRenderer::MeshRenderer(RenderContext* c, bool prepare, bool direct)
    : context(c), prepareFlag(prepare ? 1 : 0), directOutput(direct ? 1 : 0) {}

MeshRenderer::~MeshRenderer() { ReleaseBand(); }

void MeshRenderer::BandDone(int32_t, int32_t, int32_t, int32_t) {}

void MeshRenderer::WeightGrid(int32_t a, int32_t b, int32_t c, int32_t d, int16_t out[16]) {
  InterpolateQuad4x4(a, b, c, d, out);
}

// The result can go straight into Run: true means there was no band at all, and Run then steps
// nothing.
bool MeshRenderer::Begin(float ox, float oy, float size, TCalque* stop) {
  originX = ox;
  originY = oy;
  cellSize = size;
  stopLayer = stop;
  failed = false;
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  const bool done = FirstBand(top, left, bottom, right);
  if (!done) SetUpBand(top, left, bottom, right);
  return done;
}

void MeshRenderer::SetUpBand(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  ReleaseBand();
  y0 = top;
  x0 = left;
  y1 = bottom;
  x1 = right;
  // Rounded up to whole cells: a band 10 pixels high gets (10 + 3) / 4 = 3 rows, and Rasterise
  // stops after the tenth pixel row. An inverted area counts as empty.
  rows = std::max(0, (y1 - y0 + 3) / 4);
  columns = std::max(0, (x1 - x0 + 3) / 4);
  nextLayer = context ? context->head : nullptr;
  layerIndex = 1;
  stage = kLayerPass;
  if (rows == 0 || columns == 0) {  // an empty band has nothing to draw
    // Going through kRasterise instead of straight to kBandDone still gives the subclass its
    // BandDone call.
    stage = kRasterise;
    return;
  }
  const float gx = float(x0) * cellSize / 4 + originX;
  const float gy = float(y0) * cellSize / 4 + originY;
  // Nodes sit on the corners of the cells, so the grid needs one more row and column than there
  // are cells.
  arena = new (std::nothrow) RenderGrid(rows + 1, columns + 1, gx, gy, cellSize);
  if (!arena || !arena->Ok()) {
    Fail();
    return;
  }
  if (context)
    for (int i = 0; i < 7; ++i) arena->background.c[i] = int16_t(context->colour.values[i]);
}

// Ending in kBandDone makes Step answer true, so StepBand sees the failure and asks for no further
// band. BandDone is not called for a failed band.
void MeshRenderer::Fail() {
  failed = true;
  ReleaseBand();
  stage = kBandDone;
}

void MeshRenderer::ReleaseBand() {
  // The cells may point into the grid's arena: they go first.
  delete cells;
  cells = nullptr;
  delete arena;
  arena = nullptr;
}

void MeshRenderer::LayerStep() {
  if (!nextLayer || nextLayer == stopLayer) {
    stage = kFinalise;
    return;
  }
  TCalque* layer = nextLayer;
  nextLayer = layer->next;
  // A skipped layer uses up a step but no layerIndex, so the drawn layers are numbered without
  // gaps.
  if (layer->IsEmpty() || layer->opacity == 0) return;
  SetPurgeMode(kRenderPurgeMode);
  layer->Render(*arena, layerIndex);
  SetPurgeMode(0);
  ++layerIndex;
  if (!arena->Ok()) Fail();
}

void MeshRenderer::Finalise() {
  cells = arena->Resolve();
  if (!cells) {
    Fail();
    return;
  }
  stage = kRasterise;
}

void MeshRenderer::Rasterise() {
  const int32_t width = x1 - x0, height = y1 - y0;
  if (rows > 0 && columns > 0) {
    // Four pixel rows, each long enough for whole cells, because the last cell may reach past the
    // band's right edge; WriteRow is still given only width pixels.
    const size_t span = size_t(columns) * 4 + 4;
    Pixel4* buffers = new (std::nothrow) Pixel4[span * 4];
    uint32_t* narrow = directOutput ? nullptr : new (std::nothrow) uint32_t[span]();
    if (!buffers || (!directOutput && !narrow)) {
      delete[] buffers;
      delete[] narrow;
      Fail();
      return;
    }
    // Cells are stored per grid point, so the stride includes the extra right-hand column that is
    // never drawn.
    const int32_t gridColumns = columns + 1;
    Pixel4 cell[16];
    int32_t emitted = 0;
    for (int32_t i = 0; i < rows; ++i) {
      for (int32_t j = 0; j < columns; ++j) {
        cells->At(i * gridColumns + j).Resolve(cell);
        for (int k = 0; k < 4; ++k) std::copy_n(cell + k * 4, 4, buffers + span * k + size_t(j) * 4);
      }
      for (int k = 0; k < 4 && emitted < height; ++k, ++emitted) {
        const Pixel4* row = buffers + span * k;
        if (narrow)
          ConvertTo8Bits(&row[0].lane[0], reinterpret_cast<uint8_t*>(narrow), width);
        WriteRow(row, narrow, x0, y0 + 4 * i + k, width);
      }
    }
    delete[] buffers;
    delete[] narrow;
  }
  ReleaseBand();
  stage = kBandDone;
  BandDone(y0, x0, y1, x1);
}

bool MeshRenderer::Step() {
  switch (stage) {
    case kLayerPass:
      LayerStep();
      break;
    case kFinalise:
      Finalise();
      break;
    case kRasterise:
      Rasterise();
      break;
    default:
      break;
  }
  return stage == kBandDone;
}

bool MeshRenderer::StepBand() {
  if (!Step()) return false;
  // Checked before NextBand, which would otherwise start a new band and carry on after the
  // failure.
  if (failed) return true;
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  if (NextBand(top, left, bottom, right)) return true;
  SetUpBand(top, left, bottom, right);
  return false;
}

bool MeshRenderer::Run(bool done) {
  if (!done)
    while (!StepBand()) {
    }
  ReleaseBand();
  return !failed;
}

bool RenderAll(MeshRenderer& renderer, float originX, float originY, float pixelsPerUnit) {
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (!(pixelsPerUnit > 0)) return false;
  return renderer.Run(renderer.Begin(originX, originY, 4 / pixelsPerUnit, nullptr));
}

TiledMeshRenderer::TiledMeshRenderer(RenderContext* c, int32_t t, int16_t w, int16_t t2, int16_t h)
    : MeshRenderer(c, false, true), tag(t), width(w), tag2(t2), height(h) {}

bool TiledMeshRenderer::FirstBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) {
  tileLeft = 0;
  tileTop = 0;
  tileRight = std::min<int32_t>(64, width);
  tileBottom = std::min<int32_t>(64, height);
  top = tileTop;
  left = tileLeft;
  bottom = tileBottom;
  right = tileRight;
  return false;
}

// Moves right until the row of tiles reaches width, then starts the next row at the left. A width
// of 150 gives columns 0 to 64, 64 to 128 and 128 to 150.
bool TiledMeshRenderer::NextBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) {
  if (tileRight < width) {
    tileLeft += 64;
    tileRight = std::min<int32_t>(tileRight + 64, width);
  } else if (tileBottom < height) {
    tileTop += 64;
    tileBottom = std::min<int32_t>(tileBottom + 64, height);
    tileLeft = 0;
    tileRight = std::min<int32_t>(64, width);
  } else {
    return true;
  }
  top = tileTop;
  left = tileLeft;
  bottom = tileBottom;
  right = tileRight;
  return false;
}

MeshTarget::MeshTarget(RenderContext* c, bool prepare, bool direct) : MeshRenderer(c, prepare, direct) {}

bool MeshTarget::FirstBand(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) {
  GetTargetArea(top, left, bottom, right);
  return false;
}
