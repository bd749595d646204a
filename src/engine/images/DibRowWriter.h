#pragma once
// The page renderer that writes a project page, tile by tile, into the rows of a 24-bit
// bottom-up bitmap owned by the caller.
#include <cstdint>

#include "engine/render/MeshRenderer.h"

class ProjectModel;
struct RenderContext;

// The shared 12-bit to 8-bit clamp table (addressed through its middle), which the output tables
// hand over when they are made at start-up.
void SetDibClampTable(const uint8_t* middle);

// The render list of a project model; the project model fills it (null model: none).
using ModelRenderContextSource = RenderContext* (*)(ProjectModel* model);
void SetModelRenderContextSource(ModelRenderContextSource source);

class TDibRowWriter : public TiledMeshRenderer {
 public:
  // A renderer over the model's render list, width x height pixels in 64 x 64 tiles.
  TDibRowWriter(ProjectModel* model, uint8_t* pixels, int16_t width, int16_t padding,
                int16_t height);
  TDibRowWriter(RenderContext* context, uint8_t* pixels, int16_t width, int16_t padding,
                int16_t height);

  // pixels: count renderer pixels of four signed 16-bit components (unused, red, green, blue);
  // written as blue, green, red bytes from (x, y), rows counted from the top.
  void WriteRun(const int16_t* pixels, int32_t x, int32_t y, int32_t count);
  void WriteRow(const Pixel4* wide, const uint32_t*, int32_t x, int32_t y, int32_t count) override {
    WriteRun(&wide[0].lane[0], x, y, count);
  }

  ProjectModel* model;
  uint8_t* bitmap;
  int16_t width;
  int16_t padding;
  int16_t height;
};
