// Images (formats 1, 2, 3), pixmaps and palettes.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <cstring>
#include <new>

#include "xvt/XvtInternal.h"

namespace xvt {
namespace {

// Upper limit for one image's pixel data, 1 GiB. The side limit of 32767 alone is not enough: a
// square of that side at four bytes a pixel would need almost 4 GiB. NewImage, ImageSizeFits and
// xvt_image_read_bmp all apply it.
constexpr size_t kMaxImageBytes = size_t(1) << 30;

COLOR Rgb(COLOR c) { return XVT_COLOR_RGB(c); }

// Finds the entry with the smallest squared RGB distance among the first n. On a tie the lower
// index wins, and an empty table gives 0. A bestD of -1 means that no entry has been compared yet.
int Nearest(const std::vector<COLOR>& clut, int n, COLOR c) {
  int best = 0;
  long bestD = -1;
  int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  for (int i = 0; i < n && i < static_cast<int>(clut.size()); ++i) {
    int dr = r - static_cast<int>((clut[i] >> 16) & 0xFF);
    int dg = g - static_cast<int>((clut[i] >> 8) & 0xFF);
    int db = b - static_cast<int>(clut[i] & 0xFF);
    long d = long(dr) * dr + long(dg) * dg + long(db) * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// PixelOf and SetPixelOf index the rows unchecked, so their callers must pass this test first.
bool Inside(XVT_IMAGE img, int x, int y) {
  return img && x >= 0 && y >= 0 && x < img->width && y < img->height;
}

COLOR PixelOf(XVT_IMAGE img, int x, int y) {
  const unsigned char* row = img->bits.data() + size_t(y) * img->stride;
  switch (img->format) {
    case XVT_IMAGE_CL8: {
      int i = row[x];
      // An index past the end of the table reads as black, the same colour ImageView gives it.
      return i < static_cast<int>(img->clut.size()) ? Rgb(img->clut[i]) : 0;
    }
    case XVT_IMAGE_RGB:
      // The bytes of a pixel lie in the order blue, green, red and an unused fourth, while a COLOR
      // has red in its high byte.
      return (COLOR(row[x * 4 + 2]) << 16) | (COLOR(row[x * 4 + 1]) << 8) | row[x * 4];
    case XVT_IMAGE_MONO: {
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      int bit = (row[x / 8] >> (7 - x % 8)) & 1;
      return Rgb(img->clut.size() > size_t(bit) ? img->clut[bit] : (bit ? 0xFFFFFFu : 0u));
    }
    default:
      return 0;
  }
}

void SetPixelOf(XVT_IMAGE img, int x, int y, COLOR c) {
  unsigned char* row = img->bits.data() + size_t(y) * img->stride;
  c = Rgb(c);
  switch (img->format) {
    case XVT_IMAGE_CL8:
      // Only the ncolors entries in use are candidates. With a count of zero, entry 0 is still
      // considered, so the pixel gets index 0.
      row[x] = static_cast<unsigned char>(Nearest(img->clut, std::max(1, img->ncolors), c));
      break;
    case XVT_IMAGE_RGB:
      row[x * 4] = c & 0xFF;
      row[x * 4 + 1] = (c >> 8) & 0xFF;
      row[x * 4 + 2] = (c >> 16) & 0xFF;
      // The fourth byte is kept at zero here as well as in FromQImage and ReadPlainBmp, so equal
      // colours have equal bytes.
      row[x * 4 + 3] = 0;
      break;
    case XVT_IMAGE_MONO: {
      int bit = Nearest(img->clut, 2, c);
      unsigned char m = static_cast<unsigned char>(0x80 >> (x % 8));
      if (bit) row[x / 8] |= m;
      else row[x / 8] &= static_cast<unsigned char>(~m);
      break;
    }
    default:
      break;
  }
}

// Returns a zero-filled image, or null for a bad format, a bad size or lack of memory; allocation
// failures do not leave as exceptions. The side limit lets the dimensions fit the short values of
// the C interface.
XVT_IMAGE NewImage(XVT_IMAGE_FORMAT format, int width, int height) {
  if (format < XVT_IMAGE_CL8 || format > XVT_IMAGE_MONO || width <= 0 || height <= 0 ||
      width > 32767 || height > 32767)
    return nullptr;
  // Rows are padded to a multiple of four bytes. Width 5 takes 8 bytes in CL8, 20 in RGB and 4 in
  // MONO; a MONO row of 33 pixels takes 8.
  long stride = format == XVT_IMAGE_CL8 ? (width + 3) & ~3L
                : format == XVT_IMAGE_RGB ? long(width) * 4
                                          : ((long(width) + 31) / 32) * 4;
  size_t bytes = size_t(stride) * size_t(height);
  if (bytes > kMaxImageBytes) return nullptr;
  auto* img = new (std::nothrow) xvt_image_s;
  if (!img) return nullptr;
  try {
    img->bits.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete img;
    return nullptr;
  }
  img->format = format;
  img->width = width;
  img->height = height;
  img->stride = stride;
  if (format == XVT_IMAGE_CL8) {
    img->clut.resize(256);
    // The default table is a grey ramp in which index and brightness are equal, so a zeroed image
    // is black.
    for (int i = 0; i < 256; ++i) img->clut[i] = (COLOR(i) << 16) | (COLOR(i) << 8) | COLOR(i);
    img->ncolors = 256;
  } else if (format == XVT_IMAGE_MONO) {
    img->clut = {0x000000u, 0xFFFFFFu};
    img->ncolors = 2;
  }
  return img;
}

// Copies src rectangle s into dest rectangle d (nearest pixel when the sizes differ).
template <class Src>
void CopyPixels(XVT_IMAGE dest, const QRect& d, const QRect& s, Src src) {
  // This also keeps the divisions below from dividing by zero.
  if (d.isEmpty() || s.isEmpty()) return;
  for (int y = 0; y < d.height(); ++y) {
    int dy = d.top() + y;
    // Scaling 4 source rows to 2 takes rows 0 and 2; scaling 2 to 4 takes 0, 0, 1, 1. The product
    // is formed in 64 bits so that large rectangles cannot overflow it.
    int sy = s.top() + int((long long)y * s.height() / d.height());
    for (int x = 0; x < d.width(); ++x) {
      int dx = d.left() + x;
      int sx = s.left() + int((long long)x * s.width() / d.width());
      COLOR c;
      // When src returns false, the pixel lies outside the source and the destination keeps what
      // it had.
      if (!Inside(dest, dx, dy) || !src(sx, sy, &c)) continue;
      SetPixelOf(dest, dx, dy, c);
    }
  }
}

}  // namespace

// The view borrows the image's bytes, so it must not outlive the image. ToQImage makes an
// independent copy.
QImage ImageView(XVT_IMAGE img) {
  if (!img) return {};
  const uchar* bits = img->bits.data();  // read-only: a write to the view copies it first
  switch (img->format) {
    case XVT_IMAGE_CL8: {
      QImage q(bits, img->width, img->height, img->stride, QImage::Format_Indexed8);
      // The table has all 256 entries, so any byte in a row has a colour; those the image does not
      // define are opaque black.
      QList<QRgb> table(256, 0xFF000000u);
      for (size_t i = 0; i < img->clut.size() && i < 256; ++i) table[i] = Rgb(img->clut[i]) | 0xFF000000u;
      q.setColorTable(table);
      return q;
    }
    case XVT_IMAGE_RGB:
      return QImage(bits, img->width, img->height, img->stride, QImage::Format_RGB32);
    case XVT_IMAGE_MONO: {
      QImage q(bits, img->width, img->height, img->stride, QImage::Format_Mono);
      // Missing entries default to black for 0 and white for 1, as in PixelOf.
      QList<QRgb> table{Rgb(img->clut.size() > 0 ? img->clut[0] : 0) | 0xFF000000u,
                        Rgb(img->clut.size() > 1 ? img->clut[1] : 0xFFFFFF) | 0xFF000000u};
      q.setColorTable(table);
      return q;
    }
    default:
      return {};
  }
}

QImage ToQImage(XVT_IMAGE img) { return ImageView(img).copy(); }

// Indexed and one-bit pictures keep their format and colour table, and everything else becomes
// RGB. The caller owns the result, which is null for a null picture or when NewImage fails.
XVT_IMAGE FromQImage(const QImage& src) {
  if (src.isNull()) return nullptr;
  if (src.format() == QImage::Format_Indexed8) {
    XVT_IMAGE img = NewImage(XVT_IMAGE_CL8, src.width(), src.height());
    if (!img) return nullptr;
    QList<QRgb> t = src.colorTable();
    // Entries beyond the source's table keep the grey ramp from NewImage, but are not counted as
    // in use.
    img->ncolors = static_cast<int>(std::min<qsizetype>(256, t.size()));
    for (int i = 0; i < img->ncolors; ++i) img->clut[i] = t[i] & 0xFFFFFFu;
    for (int y = 0; y < src.height(); ++y)
      std::memcpy(img->bits.data() + size_t(y) * img->stride, src.constScanLine(y), src.width());
    return img;
  }
  if (src.format() == QImage::Format_Mono || src.format() == QImage::Format_MonoLSB) {
    // This brings both bit orders to the one PixelOf expects, with the leftmost pixel in the
    // highest bit.
    QImage m = src.convertToFormat(QImage::Format_Mono);
    XVT_IMAGE img = NewImage(XVT_IMAGE_MONO, m.width(), m.height());
    if (!img) return nullptr;
    QList<QRgb> t = m.colorTable();
    for (int i = 0; i < 2 && i < t.size(); ++i) img->clut[i] = t[i] & 0xFFFFFFu;
    // Rounded up to whole bytes, so 10 pixels copy 2. Rows are copied one at a time because the
    // two images may pad them differently.
    size_t rowBytes = (size_t(m.width()) + 7) / 8;
    for (int y = 0; y < m.height(); ++y)
      std::memcpy(img->bits.data() + size_t(y) * img->stride, m.constScanLine(y), rowBytes);
    return img;
  }
  QImage q = src.convertToFormat(QImage::Format_RGB32);
  XVT_IMAGE img = NewImage(XVT_IMAGE_RGB, q.width(), q.height());
  if (!img) return nullptr;
  for (int y = 0; y < q.height(); ++y) {
    unsigned char* row = img->bits.data() + size_t(y) * img->stride;
    std::memcpy(row, q.constScanLine(y), size_t(q.width()) * 4);
    // Format_RGB32 has 255 in the fourth byte, where this image format keeps zero. The copy above
    // gives the right colour order on a little-endian machine.
    for (int x = 0; x < q.width(); ++x) row[x * 4 + 3] = 0;
  }
  return img;
}

// Each channel is blended with white by its alpha and rounded to nearest: black at alpha 128 gives
// (0 + 255 * 127 + 127) / 255 = 127. Alpha 0 gives plain white.
QImage OverWhite(const QImage& picture) {
  if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
  // The formula needs colours not yet multiplied by alpha, which is what Format_ARGB32 holds.
  QImage in = picture.convertToFormat(QImage::Format_ARGB32);
  QImage out(in.size(), QImage::Format_RGB32);
  // If the pixels cannot be allocated, the caller gets a null image.
  if (out.isNull()) return out;
  // The same rounding as the raster reader's, so a picture looks alike pasted or read from its file.
  const auto over = [](uint32_t v, uint32_t a) { return (v * a + 255u * (255u - a) + 127u) / 255u; };
  for (int y = 0; y < in.height(); ++y) {
    const auto* s = reinterpret_cast<const QRgb*>(in.constScanLine(y));
    auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < in.width(); ++x) {
      const uint32_t a = uint32_t(qAlpha(s[x]));
      d[x] = qRgb(int(over(uint32_t(qRed(s[x])), a)), int(over(uint32_t(qGreen(s[x])), a)),
                  int(over(uint32_t(qBlue(s[x])), a)));
    }
  }
  return out;
}

// Counts four bytes a pixel whatever the final format. At width 32767, a height of 8192 fits and
// 8193 does not.
bool ImageSizeFits(QSize size) {
  return size.isValid() && size.width() <= 32767 && size.height() <= 32767 &&
         size_t(size.width()) * size_t(size.height()) * 4 <= kMaxImageBytes;
}

namespace {

// A plain bitmap (the Windows header, 24 bits a pixel, uncompressed, whole) read straight into the
// image's rows, without a decoded copy in between. False, with the device where it was, for any
// other kind.
bool ReadPlainBmp(QIODevice& in, XVT_IMAGE* out) {
  // The bitmap may begin in the middle of the device, so offsets and the size check are relative
  // to this position.
  const qint64 start = in.pos();
  unsigned char h[54];
  if (in.read(reinterpret_cast<char*>(h), sizeof h) != qint64(sizeof h)) {
    in.seek(start);
    return false;
  }
  // The values are put together byte by byte, which is independent of the machine's byte order and
  // of alignment.
  const auto u16 = [&h](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
  const auto u32 = [&u16](int at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t offset = u32(10);
  const int32_t width = int32_t(u32(18)), height = int32_t(u32(22));
  const bool topDown = height < 0;
  // Widened before negation, because the lowest 32-bit value has no positive counterpart.
  const qint64 rows = topDown ? -qint64(height) : qint64(height);
  // File rows are padded to four bytes: width 5 has 15 bytes of pixels in a 16-byte row.
  const qint64 packed = qint64(width) * 3, stride = (packed + 3) & ~qint64(3);
  // Everything is checked before memory is allocated, including that the device holds all the
  // rows. On refusal the position is restored, so that ReadBmp can hand the same header to
  // QImageReader.
  if (h[0] != 'B' || h[1] != 'M' || u32(14) != 40 || u16(26) != 1 || u16(28) != 24 || u32(30) != 0 || width <= 0 ||
      rows <= 0 || rows > 32767 || !ImageSizeFits(QSize(width, int(rows))) || offset < sizeof h ||
      in.size() - start < qint64(offset) + stride * rows || !in.seek(start + offset)) {
    in.seek(start);
    return false;
  }
  // From here on the bitmap counts as handled: if memory or a read fails, the result is true with
  // a null image, and ReadBmp does not try the general reader.
  XVT_IMAGE img = NewImage(XVT_IMAGE_RGB, width, int(rows));
  for (qint64 r = 0; img && r < rows; ++r) {
    // With a positive height the file starts at the bottom row, so r = 0 fills the last row of the
    // image.
    unsigned char* row = img->bits.data() + size_t(topDown ? r : rows - 1 - r) * size_t(img->stride);
    // The file's row at the row's end, widened in place from the left: each pixel is read
    // before its four bytes reach it.
    const unsigned char* from = row + width;
    // With width 5 the 15 bytes go to positions 5 to 19 of a 20-byte row. The padding is then
    // skipped to reach the next row.
    if (in.read(reinterpret_cast<char*>(row + width), packed) != packed ||
        (stride > packed && in.skip(stride - packed) != stride - packed)) {
      delete img;
      img = nullptr;
      break;
    }
    for (int32_t x = 0; x < width; ++x, from += 3) {
      // All three are taken before any is written, since source and target overlap at the end:
      // with width 5 the last pixel is read from bytes 17 to 19 and written to 16 to 19.
      const unsigned char b = from[0], g = from[1], red = from[2];
      row[4 * x] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = red;
      row[4 * x + 3] = 0;
    }
  }
  *out = img;
  return true;
}

}  // namespace

// Wraps the bytes in a buffer because ReadBmp needs a device it can seek in.
XVT_IMAGE ReadBmpBytes(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  return ReadBmp(buf);
}

// Tries the direct reader first and leaves other kinds of bitmap to Qt. The caller owns the image;
// null means that it could not be read.
XVT_IMAGE ReadBmp(QIODevice& buf) {
  XVT_IMAGE plain = nullptr;
  if (ReadPlainBmp(buf, &plain)) return plain;
  QImageReader r(&buf, "bmp");
  r.setAutoDetectImageFormat(false);  // BMP only: no image-format plug-in is asked
  // The size comes from the header, so a picture that is too large is turned away before its
  // pixels are decoded.
  QSize sz = r.size();
  // Rows stored from the top: the reader gives the height negative, the image has it positive.
  if (sz.height() < 0) sz.setHeight(-sz.height());
  if (!ImageSizeFits(sz)) return nullptr;
  QImage q;
  if (!r.read(&q) || q.size() != sz) return nullptr;
  return FromQImage(q);
}

}  // namespace xvt

using namespace xvt;

extern "C" {

// A pixmap is a Win of its own kind with a white 32-bit image, so its id is found through Get like
// a window's. It is registered last, after the image is known to exist.
XVT_PIXMAP xvt_pmap_create(WINDOW win, XVT_PIXMAP_FORMAT format, short width, short height,
                           long) {
  EnsureApp(0, nullptr);
  if (format != XVT_PIXMAP_DEFAULT || width <= 0 || height <= 0) return NULL_PIXMAP;
  (void)win;
  auto w = std::make_shared<Win>();
  w->id = NewWindowId();
  w->kind = Kind::Pixmap;
  w->type = W_PIXMAP;
  w->parent = NULL_WIN;
  w->image = QImage(width, height, QImage::Format_RGB32);
  if (w->image.isNull()) return NULL_PIXMAP;
  w->image.fill(Qt::white);
  w->client = QSize(width, height);
  InitDrawState(w.get());
  return AddWin(w)->id;
}

void xvt_pmap_destroy(XVT_PIXMAP pmap) {
  Win* w = Get(pmap);
  // The kind is tested so that the id of an ordinary window passed here does not destroy that
  // window.
  if (w && w->kind == Kind::Pixmap) DestroyWin(w, false);
}

XVT_IMAGE xvt_image_create(XVT_IMAGE_FORMAT format, short width, short height, long) {
  return NewImage(format, width, height);
}

void xvt_image_destroy(XVT_IMAGE image) { delete image; }

XVT_IMAGE_FORMAT xvt_image_get_format(XVT_IMAGE image) {
  return image ? image->format : XVT_IMAGE_NONE;
}

void xvt_image_get_dimensions(XVT_IMAGE image, short* width, short* height) {
  // NewImage allows no side above 32767, so the cast loses nothing.
  if (width) *width = image ? static_cast<short>(image->width) : 0;
  if (height) *height = image ? static_cast<short>(image->height) : 0;
}

short xvt_image_get_ncolors(XVT_IMAGE image) {
  return image ? static_cast<short>(image->ncolors) : 0;
}

// Changes only the count of colours in use, not the table. The count is limited to 256 for CL8 and
// 2 for MONO; RGB images have no table and are left alone.
void xvt_image_set_ncolors(XVT_IMAGE image, short ncolors) {
  if (!image || image->format == XVT_IMAGE_RGB) return;
  int cap = image->format == XVT_IMAGE_CL8 ? 256 : 2;
  image->ncolors = std::clamp<int>(ncolors, 0, cap);
}

short xvt_image_get_clut(XVT_IMAGE image, COLOR* colors, short ncolors) {
  if (!image || !colors) return 0;
  // Limited by both the caller's array and the colours in use; a negative count copies nothing and
  // returns 0.
  int n = std::min<int>(ncolors, image->ncolors);
  for (int i = 0; i < n; ++i) colors[i] = Rgb(image->clut[i]);
  return static_cast<short>(std::max(0, n));
}

void xvt_image_set_clut(XVT_IMAGE image, const COLOR* colors, short ncolors) {
  if (!image || !colors || image->format == XVT_IMAGE_RGB) return;
  int cap = image->format == XVT_IMAGE_CL8 ? 256 : 2;
  int n = std::clamp<int>(ncolors, 0, cap);
  for (int i = 0; i < n; ++i) image->clut[i] = Rgb(colors[i]);
  // The count can grow here but not shrink: setting 16 colours in a new CL8 image leaves it at
  // 256. xvt_image_set_ncolors lowers it.
  image->ncolors = std::max(image->ncolors, n);
}

// The pointer leads into the image itself, so writes change its pixels directly, and it is invalid
// once the image is destroyed. Bytes are laid out as PixelOf reads them.
unsigned char* xvt_image_get_scanline(XVT_IMAGE image, short row) {
  if (!image || row < 0 || row >= image->height) return nullptr;
  return image->bits.data() + size_t(row) * image->stride;
}

long xvt_image_get_row_bytes(XVT_IMAGE image) { return image ? image->stride : 0; }

COLOR xvt_image_get_pixel(XVT_IMAGE image, short x, short y) {
  // Outside the image the result is 0, which cannot be told from a black pixel.
  return Inside(image, x, y) ? PixelOf(image, x, y) : 0;
}

void xvt_image_set_pixel(XVT_IMAGE image, short x, short y, COLOR color) {
  if (Inside(image, x, y)) SetPixelOf(image, x, y, color);
}

void xvt_image_get_from_pmap(XVT_IMAGE dest, XVT_PIXMAP src, const RCT* dest_rct,
                             const RCT* src_rct) {
  Win* w = Get(src);
  if (!dest || !w || !dest_rct || !src_rct) return;
  const QImage& img = Backing(w);
  const QRect area = Area(w);
  const qreal ratio = Ratio(w);
  CopyPixels(dest, ToQRect(*dest_rct), ToQRect(*src_rct), [&](int x, int y, COLOR* c) {
    // Source coordinates are logical pixels. Each is converted with the window's ratio and sampled
    // at the top left device pixel of its square; points outside the area leave dest unchanged.
    if (!area.contains(x, y)) return false;
    *c = img.pixel(ToDevice(QRect(x, y, 1, 1), ratio).topLeft()) & 0xFFFFFFu;
    return true;
  });
}

void xvt_image_transfer(XVT_IMAGE dest, XVT_IMAGE src, const RCT* dest_rct, const RCT* src_rct) {
  if (!dest || !src || !dest_rct || !src_rct) return;
  QRect d = ToQRect(*dest_rct), s = ToQRect(*src_rct);
  // Bytes can be copied as they are only without scaling or colour conversion. CL8 needs equal
  // tables, since the bytes are indices, and MONO is left out because its pixels are smaller than
  // a byte.
  if (dest != src && dest->format == src->format && d.size() == s.size() &&
      dest->format != XVT_IMAGE_MONO && (dest->format == XVT_IMAGE_RGB ||
                                         dest->clut == src->clut)) {
    int bpp = dest->format == XVT_IMAGE_RGB ? 4 : 1;
    QRect sc = s & QRect(0, 0, src->width, src->height);
    for (int y = sc.top(); y <= sc.bottom(); ++y) {
      // The offset is taken from the unclipped rectangle, so clipping does not shift the picture:
      // if s starts at row -2, source row 0 lands two rows below the top of d.
      int dy = d.top() + (y - s.top());
      if (dy < 0 || dy >= dest->height) continue;
      for (int x = sc.left(); x <= sc.right(); ++x) {
        int dx = d.left() + (x - s.left());
        if (dx < 0 || dx >= dest->width) continue;
        std::memcpy(dest->bits.data() + size_t(dy) * dest->stride + size_t(dx) * bpp,
                    src->bits.data() + size_t(y) * src->stride + size_t(x) * bpp, bpp);
      }
    }
    return;
  }
  XVT_IMAGE from = src;
  xvt_image_s copy;
  // Within one image the rectangles may overlap, so the pixels are read from a snapshot; otherwise
  // some would be read after being overwritten.
  if (dest == src) {
    copy = *src;
    from = &copy;
  }
  CopyPixels(dest, d, s, [&](int x, int y, COLOR* c) {
    if (!Inside(from, x, y)) return false;
    *c = PixelOf(from, x, y);
    return true;
  });
}

XVT_IMAGE xvt_image_read_bmp(const char* path) {
  EnsureApp(0, nullptr);
  if (!path) return nullptr;
  QFile f(QString::fromUtf8(path));
  // The file's size is checked before reading, with the same limit as for pixel data.
  if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(kMaxImageBytes)) return nullptr;
  return ReadBmp(f);
}

// ---- palettes ----

XVT_PALETTE xvt_palet_create(XVT_PALETTE_TYPE type, WINDOW) {
  if (type != XVT_PALETTE_STOCK && type != XVT_PALETTE_USER) return nullptr;
  auto* p = new xvt_palette_s;
  p->type = type;
  // The size is the capacity, not the number of colours present. A stock palette is filled
  // completely by 216 cube colours and 40 greys, while a user palette starts without added
  // colours.
  p->size = 256;
  if (type == XVT_PALETTE_STOCK) {
    // A 6x6x6 colour cube and a 40-step grey ramp.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          p->colors.push_back((COLOR(r * 51) << 16) | (COLOR(g * 51) << 8) | COLOR(b * 51));
    for (int i = 0; i < 40; ++i) {
      // Adding 20 before the division rounds to about the nearest step: i = 1 gives 7 and i = 39
      // gives 255.
      COLOR v = static_cast<COLOR>((i * 255 + 20) / 39);
      if (v > 255) v = 255;
      p->colors.push_back((v << 16) | (v << 8) | v);
    }
  }
  return p;
}

void xvt_palet_destroy(XVT_PALETTE palet) { delete palet; }

void xvt_palet_set_tolerance(XVT_PALETTE palet, int tolerance) {
  // A negative tolerance becomes zero, which makes xvt_palet_add_colors skip exact duplicates
  // only.
  if (palet) palet->tolerance = std::max(0, tolerance);
}

// Returns how many colours were really added, which is less than ncolors when some are already
// present or the palette fills up.
int xvt_palet_add_colors(XVT_PALETTE palet, const COLOR* colors, int ncolors) {
  if (!palet || !colors) return 0;
  int added = 0;
  for (int i = 0; i < ncolors; ++i) {
    if (static_cast<int>(palet->colors.size()) >= palet->size) break;
    COLOR c = Rgb(colors[i]);
    bool present = false;
    // The list includes colours added earlier in this call, so duplicates within the caller's
    // array are dropped too.
    for (COLOR e : palet->colors) {
      int dr = std::abs(int((c >> 16) & 0xFF) - int((e >> 16) & 0xFF));
      int dg = std::abs(int((c >> 8) & 0xFF) - int((e >> 8) & 0xFF));
      int db = std::abs(int(c & 0xFF) - int(e & 0xFF));
      // The largest channel difference decides. With a tolerance of 5, 0x142030 counts as present
      // beside 0x102030 (difference 4), but 0x162030 does not (difference 6).
      if (std::max({dr, dg, db}) <= palet->tolerance) {
        present = true;
        break;
      }
    }
    if (present) continue;
    palet->colors.push_back(c);
    ++added;
  }
  return added;
}

int xvt_palet_get_colors(XVT_PALETTE palet, COLOR* colors, int max) {
  if (!palet || !colors) return 0;
  // Copies no more than max colours and returns the number copied, in the order they were added.
  int n = std::min<int>(max, static_cast<int>(palet->colors.size()));
  for (int i = 0; i < n; ++i) colors[i] = palet->colors[i];
  return std::max(0, n);
}

int xvt_palet_get_size(XVT_PALETTE palet) { return palet ? palet->size : 0; }

int xvt_palet_get_ncolors(XVT_PALETTE palet) {
  return palet ? static_cast<int>(palet->colors.size()) : 0;
}

}  // extern "C"
