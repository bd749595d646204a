// links: platform_xvt
// coverage floor: 264
// The toolkit's BMP reader: any bytes give an image whose rows and pixels are all readable, or
// no image.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xvt/XvtInternal.h"
#include "xvt/xvt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    xvt::EnsureApp(0, nullptr);
    return true;
  }();
  (void)ready;
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  XVT_IMAGE img = xvt::ReadBmpBytes(bytes);
  if (!img) return 0;
  short w = 0, h = 0;
  xvt_image_get_dimensions(img, &w, &h);
  if (w <= 0 || h <= 0) abort();
  long stride = xvt_image_get_row_bytes(img);
  unsigned sum = 0;
  for (short y = 0; y < h; ++y) {
    unsigned char* row = xvt_image_get_scanline(img, y);
    if (!row) abort();
    sum += row[0] + row[stride - 1];
    sum += xvt_image_get_pixel(img, static_cast<short>(w - 1), y);
  }
  (void)sum;
  xvt_image_destroy(img);
  return 0;
}
