/*
 * Copies renderer spans into a pixel buffer, cutting them to its edges and reducing the lanes to
 * bytes by table lookup.
 */
#include "graphics/render/MeshPixelBufferTarget.h"

#include "engine/render/DitherTables.h"

MeshPixelBufferTarget::MeshPixelBufferTarget(RenderContext* context, const PixelBuffer& b)
    : MeshTarget(context, false, true), buffer(b) {}

void MeshPixelBufferTarget::GetTargetArea(int32_t& top, int32_t& left, int32_t& bottom,
                                          int32_t& right) {
  top = 0;
  left = 0;
  bottom = buffer.height;
  right = buffer.width;
}

void MeshPixelBufferTarget::WriteSpan(const Pixel4* wide, const uint32_t*, int32_t x, int32_t y,
                                      int32_t count) {
  // The renderer keeps to the target area; a span outside the buffer is cut to it all the same.
  if (!buffer.pixels || y < 0 || y >= buffer.height || count <= 0) return;
  if (x < 0) {
    // Widened to 64 bits because negating the lowest int32 would overflow. With x = -3 and count
    // 10, three source pixels are skipped and seven are written from column 0.
    if (count <= -int64_t(x)) return;
    wide += -int64_t(x);
    count += x;
    x = 0;
  }
  if (x >= buffer.width) return;
  if (count > buffer.width - x) count = buffer.width - x;
  const uint8_t* clamp = ClampTo8();
  auto* out = reinterpret_cast<uint8_t*>(buffer.PixelAddress(x, y));
  for (int32_t i = 0; i < count; ++i, ++wide, out += 4) {
    // The lane value indexes the table directly, with no range check here, so it must lie within
    // the table.
    out[2] = clamp[wide->lane[1]];
    out[1] = clamp[wide->lane[2]];
    out[0] = clamp[wide->lane[3]];
  }
}
