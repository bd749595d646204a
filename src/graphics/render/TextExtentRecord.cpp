#include "graphics/render/TextExtentRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "xvt/xvt.h"

namespace {

// A toolkit font and a pixmap that release themselves.
struct Surface {
  XVT_FNTID font = nullptr;
  XVT_PIXMAP pixmap = NULL_PIXMAP;
  ~Surface() {
    if (pixmap != NULL_PIXMAP) xvt_pmap_destroy(pixmap);
    if (font) xvt_font_destroy(font);
  }
  bool Open(short w, short h) {
    if (pixmap != NULL_PIXMAP) xvt_pmap_destroy(pixmap);
    pixmap = xvt_pmap_create(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW), XVT_PIXMAP_DEFAULT, w, h, 0);
    if (pixmap == NULL_PIXMAP)
      pixmap = xvt_pmap_create(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW), XVT_PIXMAP_DEFAULT, w, h, 0);
    if (pixmap == NULL_PIXMAP) return false;
    xvt_dwin_set_font(pixmap, font);
    return true;
  }
};

// The rightmost column that the text drawn at (2, ascent + 1) inks on a surface of that size (-1
// for a text without ink); false when it cannot be drawn.
bool InkRight(Surface& s, const String& text, int ascent, int32_t width, int32_t height, int32_t* right) {
  if (!s.Open(short(width), short(height))) return false;
  DRAW_CTOOLS tools{};
  xvt_dwin_get_draw_ctools(s.pixmap, &tools);
  xvt_dwin_clear(s.pixmap, tools.back_color);
  xvt_dwin_set_fore_color(s.pixmap, COLOR_BLACK);
  xvt_dwin_draw_text(s.pixmap, 2, ascent + 1, text.CStr(), -1);
  XVT_IMAGE image = xvt_image_create(XVT_IMAGE_MONO, short(width), short(height), 0);
  if (!image) return false;
  RCT all{0, 0, short(height), short(width)};
  xvt_image_get_from_pmap(image, s.pixmap, &all, &all);
  bool ok = true;
  *right = -1;
  for (int32_t y = 0; ok && y < height; ++y) {
    const unsigned char* row = xvt_image_get_scanline(image, short(y));
    ok = row != nullptr;
    for (int32_t x = width - 1; ok && x > *right; --x)
      if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) {
        *right = x;
        break;
      }
  }
  xvt_image_destroy(image);
  return ok;
}

}  // namespace

void TextExtentRecord::Measure(String text, const char* family, uint32_t style, int32_t size) {
  if (mBits) return;
  Surface s;
  s.font = xvt_font_create();
  if (!s.font) return;
  xvt_font_set_family(s.font, family ? family : "");
  xvt_font_set_style(s.font, XVT_FONT_STYLE_MASK(style));
  xvt_font_set_size(s.font, size);
  if (!s.Open(4, 4)) return;
  int leading = 0, ascent = 0, descent = 0;
  xvt_dwin_get_font_metrics(s.pixmap, &leading, &ascent, &descent);
  const int32_t height = ascent + descent + 2;
  int32_t width = xvt_dwin_get_text_width(s.pixmap, text.CStr(), -1) + 4;
  // A toolkit surface is at most 32767 pixels on a side.
  if (height <= 0 || width <= 0 || height > 32767 || width > 32767) return;
  // The measure is the text's advance, rounded; its glyphs may reach a pixel or more past it. The
  // text starts two pixels in from the frame and the box ends two clear columns past its ink.
  int32_t inkRight = -1;
  if (!InkRight(s, text, ascent, std::min<int32_t>(32767, width + height), height, &inkRight)) return;
  width = std::max(width, std::min<int32_t>(32767, inkRight + 4));
  if (!s.Open(short(width), short(height))) return;

  DRAW_CTOOLS tools{};
  xvt_dwin_get_draw_ctools(s.pixmap, &tools);
  xvt_dwin_clear(s.pixmap, tools.back_color);
  RCT all{0, 0, short(height), short(width)};
  xvt_dwin_draw_rect(s.pixmap, &all);
  xvt_dwin_set_fore_color(s.pixmap, COLOR_BLACK);
  xvt_dwin_draw_text(s.pixmap, 2, ascent + 1, text.CStr(), -1);

  XVT_IMAGE image = xvt_image_create(XVT_IMAGE_MONO, short(width), short(height), 0);
  if (!image) return;
  xvt_image_get_from_pmap(image, s.pixmap, &all, &all);
  const int32_t rowBytes = RowBytesFor(width);
  std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[size_t(rowBytes) * size_t(height)]);
  bool ok = bits != nullptr;
  for (int32_t y = 0; ok && y < height; ++y) {
    const unsigned char* row = xvt_image_get_scanline(image, short(y));
    if (row) std::memcpy(bits.get() + size_t(y) * size_t(rowBytes), row, size_t(rowBytes));
    else ok = false;
  }
  xvt_image_destroy(image);
  if (!ok) return;
  mWidth = width;
  mHeight = height;
  mRowBytes = rowBytes;
  mBits = std::move(bits);
}

void TextExtentRecord::MeasureResourceText(long stringId, const char* family, uint32_t style, int32_t size) {
  String text;
  LoadResString(text, stringId);
  Measure(text, family, style, size);
}

void TextExtentRecord::GetMetrics(const uint8_t** bits, int32_t* rowBytes, int32_t* width, int32_t* height) const {
  if (bits) *bits = mBits.get();
  if (rowBytes) *rowBytes = mRowBytes;
  if (width) *width = mWidth;
  if (height) *height = mHeight;
}
