#include "engine/images/ProjectImageSource.h"

#include <algorithm>
#include <cmath>

int32_t TProjectImageSource::OpenAsSource() {
  if (!view) return kErrFileNotFound;
  const float dpi = view->Resolution();
  // The page's own resolution, not a known one: a resolution chosen for the copy replaces it.
  resolution = dpi;
  // Rounded: a page of 1200 pixels kept as 11.99999 inches is still 1200 pixels wide.
  SetWidth(uint32_t(std::max(0.0, std::round(view->PageWidthInches() * double(dpi)))));
  SetHeight(uint32_t(std::max(0.0, std::round(view->PageHeightInches() * double(dpi)))));
  return 0;
}

int16_t TProjectImageSource::GetRows(const IntRect& rect, const PixelBuffer& buffer, int32_t& err) {
  err = kErrRead;
  if (!view || rect.IsEmpty() || !(resolution > 0)) return 0;
  const double p = double(resolution) / 25.4;
  double scale = p;
  if (buffer.width != rect.Width() || buffer.height != rect.Height())
    scale = p * double(std::min(buffer.width / rect.Width(), buffer.height / rect.Height()));
  // Each pixel of the file takes the page at its centre, so that a photo enlarged by the export keeps
  // its pixels on the file's pixels they cover.
  const double half = 0.5 / scale;
  if (!view->RenderPage(buffer, double(rect.left) / p + half, double(rect.top) / p + half, scale)) return 0;
  err = 0;
  return 1;
}

int16_t TProjectImageSource::DrawPage(const PixelBuffer& buffer, int32_t& err) {
  if (!view) {
    err = kErrFileNotFound;
    return 0;
  }
  const double wMm = view->PageWidthInches() * 25.4, hMm = view->PageHeightInches() * 25.4;
  if (!(wMm > 0) || !(hMm > 0)) {
    err = kErrRead;
    return 0;
  }
  const double scale = std::min(double(buffer.width) / wMm, double(buffer.height) / hMm);
  err = view->RenderPageFitted(buffer, scale) ? 0 : kErrRead;
  return err == 0;
}
