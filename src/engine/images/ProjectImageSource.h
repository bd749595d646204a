#pragma once
// The project page rendered as an image source, at the page's resolution or at any size the save
// dialog chooses. The page itself comes through ProjectPageSource, which the project model fills.
#include <cstdint>

#include "engine/images/ImageObject.h"

// What the image source needs of a project view: its page and a renderer for it.
class ProjectPageSource {
 public:
  virtual ~ProjectPageSource() = default;
  // Pixels per inch of the page settings.
  virtual float Resolution() = 0;
  virtual double PageWidthInches() = 0;
  virtual double PageHeightInches() = 0;
  // Renders the page into the buffer with its top-left at (leftMm, topMm) at pixelsPerMm; false
  // without a model.
  virtual bool RenderPage(const PixelBuffer& buffer, double leftMm, double topMm, double pixelsPerMm) = 0;
  // The whole page from its top-left at the scale (pixels per millimetre).
  virtual bool RenderPageFitted(const PixelBuffer& buffer, double pixelsPerMm) = 0;
};

class TProjectImageSource : public TImageObject {
 public:
  explicit TProjectImageSource(ProjectPageSource* view) : view(view) {}

  int32_t OpenAsSource() override;
  int32_t CanGiveAnyRect() override { return 1; }
  int32_t IsResolutionFree() override { return 1; }
  uint32_t GetFileTypeCode() override { return 0x564F5832; }  // "VOX2"
  int16_t BeginAsSource(int32_t& err, const IntRect&) override { return (err = 0) == 0; }
  int16_t EndAsSource(int32_t& err) override { return (err = 0) == 0; }
  void AbortSource() override {}
  int16_t GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) override;

  // The whole page, fitted, into the buffer from its top-left corner.
  virtual int16_t DrawPage(const PixelBuffer& buffer, int32_t& err);

 private:
  ProjectPageSource* view;  // not owned
};
