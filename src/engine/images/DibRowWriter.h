#pragma once
// The sink that turns the page renderer's 12-bit pixel runs into the rows of a 24-bit bottom-up
// bitmap owned by the caller.
#include <cstdint>

class ProjectModel;

// The shared 12-bit to 8-bit clamp table (addressed through its middle), which the output tables
// hand over when they are made at start-up.
void SetDibClampTable(const uint8_t* middle);

class TDibRowWriter {
 public:
  TDibRowWriter(ProjectModel* model, uint8_t* pixels, int16_t width, int16_t padding,
                int16_t height);

  // pixels: count renderer pixels of four signed 16-bit components (unused, red, green, blue);
  // written as blue, green, red bytes from (x, y), rows counted from the top.
  void WriteRun(const int16_t* pixels, int32_t x, int32_t y, int32_t count);

  ProjectModel* model;
  uint8_t* bitmap;
  int16_t width;
  int16_t padding;
  int16_t height;
};
