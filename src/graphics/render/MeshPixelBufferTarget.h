#pragma once
// A page-renderer target that writes its 12-bit rows into a 32-bit pixel buffer (blue, green,
// red, spare byte order) through the 12-bit to 8-bit clamp table.
#include "engine/images/PixelBuffer.h"
#include "engine/render/MeshRenderer.h"

class MeshPixelBufferTarget : public MeshTarget {
 public:
  // The buffer is not owned; the renderer writes only inside it.
  MeshPixelBufferTarget(RenderContext* context, const PixelBuffer& buffer);

  // Top 0, left 0, bottom the buffer's height, right its width.
  void GetTargetArea(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) override;
  // Red, green and blue bytes from lanes 1..3; the spare byte is left as it was.
  void WriteSpan(const Pixel4* wide, const uint32_t* narrow, int32_t x, int32_t y,
                 int32_t count) override;

  PixelBuffer buffer;
};
