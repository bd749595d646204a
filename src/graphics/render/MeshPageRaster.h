#pragma once
// The page renderer behind the printing code's rasteriser interface: a job renders a render list
// into the sink's area and hands the finished 12-bit pixels over row by row.
#include <memory>

#include "graphics/render/PageRaster.h"

struct RenderContext;

class MeshPageRaster : public PageRasterSource {
 public:
  explicit MeshPageRaster(RenderContext* context) : context(context) {}
  std::unique_ptr<PageRasterJob> MakeRasterJob(PageRasterSink& sink) override;

  RenderContext* context;
};
