#pragma once
// The project page as the band renderer's page source: each piece is rendered through the
// project's page renderer (ProjectPageSource) and handed to the sink in runs.
#include "engine/images/ProjectImageSource.h"
#include "graphics/render/PageRaster.h"

class ProjectPageRaster : public PageRasterSource {
 public:
  explicit ProjectPageRaster(ProjectPageSource* page) : mPage(page) {}
  std::unique_ptr<PageRasterJob> MakeRasterJob(PageRasterSink& sink) override;

 private:
  ProjectPageSource* mPage;  // not owned
};

// A channel byte as a 16-bit raster value (4095 = full) that the 16-to-8-bit table turns back
// into the same byte.
int16_t ChannelTo12Bits(uint8_t v);
