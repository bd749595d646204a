/*
 * Draws a band bitmap on the printer page by copying it pixel by pixel into a toolkit image, which
 * the toolkit then scales from the source to the destination rectangle. The outcome of the last
 * call is kept for LastError.
 */
#include "print/ToolkitPrintSurface.h"

#include "foundation/IntRect.h"
#include "xvt/xvt.h"

bool ToolkitPrintSurface::StretchBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                      int32_t sw, int32_t sh, const uint8_t* bits, int32_t width, int32_t height) {
  // The toolkit takes image sizes as short, hence the limit of 32767.
  if (!mWindow || !bits || width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    mError = 13020;
    return false;
  }
  XVT_IMAGE image = xvt_image_create(XVT_IMAGE_RGB, short(width), short(height), 0);
  if (!image) {
    mError = 12000;
    return false;
  }
  // Rows of the 24-bit bitmap are stored bottom-up, blue, green, red.
  const int32_t rowBytes = (3 * width + 3) & ~3;
  // Rows are padded to four bytes: a width of 5 needs 15 and takes 16. Image row 0 is read from
  // the last stored row.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bits + size_t(height - 1 - y) * size_t(rowBytes);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + 3 * x;
      xvt_image_set_pixel(image, short(x), short(y), (COLOR(p[2]) << 16) | (COLOR(p[1]) << 8) | p[0]);
    }
  }
  const RCT dest = IntRect(dx, dy, dx + dw, dy + dh).ToRCT();
  const RCT source = IntRect(sx, sy, sx + sw, sy + sh).ToRCT();
  xvt_dwin_draw_image(mWindow, image, &dest, &source);
  xvt_image_destroy(image);
  mError = 0;
  return true;
}
