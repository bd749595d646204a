/*
 * Places runs of rendered pixels in a bottom-up 24-bit bitmap, using a clamp table and a context
 * source that must be installed beforehand.
 */
#include "engine/images/DibRowWriter.h"

namespace {
const uint8_t* gClamp = nullptr;
ModelRenderContextSource gContextSource = nullptr;

RenderContext* ContextOf(ProjectModel* model) {
  return model && gContextSource ? gContextSource(model) : nullptr;
}
}  // namespace

void SetDibClampTable(const uint8_t* middle) { gClamp = middle; }
void SetModelRenderContextSource(ModelRenderContextSource source) { gContextSource = source; }

TDibRowWriter::TDibRowWriter(ProjectModel* m, uint8_t* pixels, int16_t w, int16_t pad, int16_t h)
    : TiledMeshRenderer(ContextOf(m), 0, w, 0, h), model(m), bitmap(pixels), width(w), padding(pad),
      height(h) {}

TDibRowWriter::TDibRowWriter(RenderContext* c, uint8_t* pixels, int16_t w, int16_t pad, int16_t h)
    : TiledMeshRenderer(c, 0, w, 0, h), model(nullptr), bitmap(pixels), width(w), padding(pad),
      height(h) {}

void TDibRowWriter::WriteRun(const int16_t* pixels, int32_t x, int32_t y, int32_t count) {
  // Width 5 with padding 1 makes 16-byte rows; at height 10, y = 0 lands at byte 144, the last
  // row.
  uint8_t* out = bitmap + (int64_t(width) * 3 + padding) * (int64_t(height) - y - 1) + int64_t(x) * 3;
  for (int32_t i = 0; i < count; ++i, pixels += 4, out += 3) {
    // The table is addressed through its middle, so negative components index below the pointer.
    out[0] = gClamp[pixels[3]];
    out[1] = gClamp[pixels[2]];
    out[2] = gClamp[pixels[1]];
  }
}
