// Images, palettes and fonts.
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>

#include "XvtFixture.h"

// Checks how the toolkit stores images, palettes and fonts, mostly by writing through one path and
// reading through another: raw row bytes against pixel calls, bitmap files against Qt's own
// decoder, stored font names against installed families. Parameter structs such as this one carry
// an input with its expected answers into the TEST_P bodies. Images, palettes and fonts are
// handles that a test creates and destroys itself, and names from the family list are freed one by
// one. The bitmap tests write their files into a temporary directory that disappears with the
// test.
struct FormatCase {
  XVT_IMAGE_FORMAT format;
  short width;
  long stride;
  short ncolors;
};
// Lets googletest name a failing case by format and width instead of printing raw bytes.
inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << "format " << c.format << " width " << c.width; }

class ImageFormatTest : public XvtTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ImageFormatTest, RowsAndPixels) {
  const FormatCase& c = GetParam();
  XVT_IMAGE img = xvt_image_create(c.format, c.width, 5, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(xvt_image_get_format(img), c.format);
  short w, h;
  xvt_image_get_dimensions(img, &w, &h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(xvt_image_get_row_bytes(img), c.stride);
  EXPECT_EQ(xvt_image_get_ncolors(img), c.ncolors);
  // Rows are contiguous at a fixed stride.
  EXPECT_EQ(xvt_image_get_scanline(img, 1) - xvt_image_get_scanline(img, 0), c.stride);
  EXPECT_EQ(xvt_image_get_scanline(img, 4) - xvt_image_get_scanline(img, 0), 4 * c.stride);
  EXPECT_EQ(xvt_image_get_scanline(img, 5), nullptr);
  EXPECT_EQ(xvt_image_get_scanline(img, -1), nullptr);
  unsigned char* row = xvt_image_get_scanline(img, 2);
  switch (c.format) {
    case XVT_IMAGE_RGB:
      // Bytes 0-2 blue, green, red; pixels answer 0x00RRGGBB.
      row[3 * 4 + 0] = 0x33;
      row[3 * 4 + 1] = 0x22;
      row[3 * 4 + 2] = 0x11;
      EXPECT_EQ(xvt_image_get_pixel(img, 3, 2), 0x112233u);
      xvt_image_set_pixel(img, 4, 2, 0xAABBCC);
      EXPECT_EQ(row[4 * 4], 0xCC);
      EXPECT_EQ(row[4 * 4 + 2], 0xAA);
      break;
    case XVT_IMAGE_CL8: {
      COLOR clut[3] = {0x000000, 0xFF0000, 0x00FF00};
      // The table is cut from 256 entries to 3, so that the search for a nearest colour further
      // down has just black, red and green to choose from.
      xvt_image_set_ncolors(img, 3);
      xvt_image_set_clut(img, clut, 3);
      EXPECT_EQ(xvt_image_get_ncolors(img), 3);
      COLOR back[3];
      EXPECT_EQ(xvt_image_get_clut(img, back, 3), 3);
      EXPECT_EQ(back[1], 0xFF0000u);
      row[5] = 2;
      EXPECT_EQ(xvt_image_get_pixel(img, 5, 2), 0x00FF00u);
      // The row stores indexes, not colours, so an arbitrary colour has to be matched. 0xF01010 is
      // 15, 16 and 16 away from red in its three parts and much further from black and green,
      // which gives index 1.
      xvt_image_set_pixel(img, 6, 2, 0xF01010);  // nearest entry
      EXPECT_EQ(row[6], 1);
      break;
    }
    case XVT_IMAGE_MONO:
      // Leftmost pixel in the most significant bit of the first byte.
      row[0] = 0x80;
      EXPECT_EQ(xvt_image_get_pixel(img, 0, 2), 0xFFFFFFu);
      EXPECT_EQ(xvt_image_get_pixel(img, 1, 2), 0x000000u);
      // Pixel 9 lies in byte 1, at 9 - 8 = 1 place from the left, so its bit is 0x80 >> 1 = 0x40.
      xvt_image_set_pixel(img, 9, 2, 0xFFFFFF);
      EXPECT_EQ(row[1], 0x40);
      break;
  }
  // A position outside the image reads as 0 in every format.
  EXPECT_EQ(xvt_image_get_pixel(img, -1, 0), 0u);
  xvt_image_destroy(img);
}

// Rows are padded to four bytes. Width 13 takes 13 bytes and grows to 16 with one byte per pixel,
// and takes exactly 52 with four. At one bit per pixel 13 needs 2 bytes and grows to 4, while 33
// needs 5 and grows to 8.
INSTANTIATE_TEST_SUITE_P(Formats, ImageFormatTest,
                         ::testing::Values(FormatCase{XVT_IMAGE_CL8, 13, 16, 256},
                                           FormatCase{XVT_IMAGE_RGB, 13, 52, 0},
                                           FormatCase{XVT_IMAGE_MONO, 13, 4, 2},
                                           FormatCase{XVT_IMAGE_MONO, 33, 8, 2}));

TEST_F(XvtTest, ImageCreateRefusesBadArguments) {
  EXPECT_EQ(xvt_image_create(4, 10, 10, 0), nullptr);
  EXPECT_EQ(xvt_image_create(XVT_IMAGE_RGB, 0, 10, 0), nullptr);
  EXPECT_EQ(xvt_image_create(XVT_IMAGE_RGB, 10, -3, 0), nullptr);
  // The size is 32767 * 4 * 32767 = 4294705156 bytes, which does not fit a signed 32-bit number,
  // so the limit must be checked before the product is used.
  XVT_IMAGE big = xvt_image_create(XVT_IMAGE_RGB, 32767, 32767, 0);  // 4 GB: refused
  EXPECT_EQ(big, nullptr);
}

TEST_F(XvtTest, ImageTransferCopiesAndConvertsRectangles) {
  XVT_IMAGE a = xvt_image_create(XVT_IMAGE_RGB, 20, 20, 0);
  XVT_IMAGE b = xvt_image_create(XVT_IMAGE_RGB, 20, 20, 0);
  for (short y = 0; y < 20; ++y)
    for (short x = 0; x < 20; ++x) xvt_image_set_pixel(a, x, y, (x << 8) | y);
  // Right and bottom edges are exclusive, so both rectangles are 6 by 6 and nothing is scaled.
  // Each pixel of a holds its own position, x in the second byte and y in the lowest: 15,16 in b
  // comes from 7,8 in a, while 16,17 lies just outside and stays 0.
  RCT src = Rect(2, 3, 8, 9), dst = Rect(10, 11, 16, 17);
  xvt_image_transfer(b, a, &dst, &src);
  EXPECT_EQ(xvt_image_get_pixel(b, 10, 11), (2u << 8) | 3u);
  EXPECT_EQ(xvt_image_get_pixel(b, 15, 16), (7u << 8) | 8u);
  EXPECT_EQ(xvt_image_get_pixel(b, 16, 17), 0u);
  // Into a monochrome image: light pixels become white.
  XVT_IMAGE m = xvt_image_create(XVT_IMAGE_MONO, 20, 20, 0);
  // Row 0 of a is overwritten with ten white pixels and ten black ones, one sample from each half
  // being read back from the monochrome copy.
  for (short x = 0; x < 20; ++x) xvt_image_set_pixel(a, x, 0, x < 10 ? 0xFFFFFF : 0x000000);
  RCT row = Rect(0, 0, 20, 1);
  xvt_image_transfer(m, a, &row, &row);
  EXPECT_EQ(xvt_image_get_pixel(m, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(xvt_image_get_pixel(m, 15, 0), 0u);
  xvt_image_destroy(a);
  xvt_image_destroy(b);
  xvt_image_destroy(m);
}

TEST_F(XvtTest, ReadBmpGivesTheRightFormatOrNull) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage rgb(7, 3, QImage::Format_RGB32);
  rgb.fill(0xFF102030);
  // One red pixel in the bottom left corner marks the row order; a reader that forgot to flip the
  // rows would find it at the top.
  rgb.setPixel(0, 2, 0xFFFF0000);
  std::string p1 = (dir.path() + "/rgb.bmp").toStdString();
  ASSERT_TRUE(rgb.save(QString::fromStdString(p1), "BMP"));
  XVT_IMAGE img = xvt_image_read_bmp(p1.c_str());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(xvt_image_get_format(img), XVT_IMAGE_RGB);
  EXPECT_EQ(xvt_image_get_pixel(img, 1, 1), 0x102030u);
  EXPECT_EQ(xvt_image_get_pixel(img, 0, 2), 0xFF0000u);  // bottom-up file, right row
  xvt_image_destroy(img);

  QImage idx(5, 4, QImage::Format_Indexed8);
  // Index 1 is green and fills the image. The reader must keep the palette format and still answer
  // pixels as colours, not as indexes.
  idx.setColorTable({0xFF000000, 0xFF00FF00});
  idx.fill(1);
  std::string p2 = (dir.path() + "/idx.bmp").toStdString();
  ASSERT_TRUE(idx.save(QString::fromStdString(p2), "BMP"));
  img = xvt_image_read_bmp(p2.c_str());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(xvt_image_get_format(img), XVT_IMAGE_CL8);
  EXPECT_EQ(xvt_image_get_pixel(img, 2, 2), 0x00FF00u);
  xvt_image_destroy(img);

  std::string bad = (dir.path() + "/bad.bmp").toStdString();
  // The file starts with the right two letters but has no usable header, so checking the signature
  // alone would not be enough to refuse it. A missing file gives null in the same way.
  FILE* f = std::fopen(bad.c_str(), "wb");
  std::fputs("BM not really a bitmap", f);
  std::fclose(f);
  EXPECT_EQ(xvt_image_read_bmp(bad.c_str()), nullptr);
  EXPECT_EQ(xvt_image_read_bmp((dir.path() + "/missing.bmp").toStdString().c_str()), nullptr);
}

// A 24-bit bitmap file written byte by byte: rows of `width` pixels padded to four bytes, bottom-up
// for a positive height; the pixel data `gap` bytes after the headers.
QByteArray PlainBitmap(int width, int height, int gap, uint32_t seed) {
  const int rows = height < 0 ? -height : height, stride = (width * 3 + 3) & ~3;
  QByteArray b(54 + gap + stride * rows, '\0');
  // Writes n bytes of v at a fixed place, lowest byte first, as the format demands whatever the
  // machine's own order. A negative height goes through as its two's complement.
  const auto put = [&b](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B', b[1] = 'M';
  put(2, uint32_t(b.size()), 4);
  put(10, uint32_t(54 + gap), 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  // Fills pixels and padding alike with a repeatable pseudo-random sequence, so a reader that
  // mistakes padding for pixels gets wrong colours and a failure can be reproduced from the same
  // seed.
  for (int i = 54 + gap; i < b.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    b[i] = char(seed >> 24);
  }
  return b;
}

// Plain bitmap files of every row padding, both row orders and pixel data after a gap give Qt's
// own decode pixel for pixel; a file cut short gives an image of Qt's size for it (rows stored
// from the top were refused once).
TEST_F(XvtTest, PlainBitmapsReadAsQtDecodesThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = (dir.path() + "/plain.bmp").toStdString();
  struct Case {
    int width, height, gap;
    int cut;  // bytes left off the end
  };
  // Widths 1 to 7 and 33 cover each padding from 0 to 3 bytes, and negative heights store the top
  // row first. The last case has 4 rows of 16 bytes and loses 40, so only one and a half rows
  // remain.
  for (const Case& c : {Case{1, 1, 0, 0}, Case{2, 3, 0, 0}, Case{3, 2, 6, 0}, Case{4, 5, 0, 0}, Case{5, -4, 0, 0},
                        Case{7, -3, 10, 0}, Case{33, 17, 0, 0}, Case{6, 4, 0, 5}, Case{5, -4, 0, 40}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " gap " << c.gap << " cut " << c.cut);
    QByteArray bytes = PlainBitmap(c.width, c.height, c.gap, uint32_t(c.width * 31 + c.height));
    bytes.chop(c.cut);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fclose(f);
    QImage qt;
    qt.loadFromData(bytes, "BMP");
    XVT_IMAGE img = xvt_image_read_bmp(path.c_str());
    // Qt decides what counts as readable: the toolkit must refuse a file exactly when Qt does. If
    // both refuse, there is nothing further to compare.
    ASSERT_EQ(img != nullptr, !qt.isNull());
    if (!img) continue;
    short w = 0, h = 0;
    xvt_image_get_dimensions(img, &w, &h);
    ASSERT_EQ(w, qt.width());
    ASSERT_EQ(h, qt.height());
    EXPECT_EQ(xvt_image_get_format(img), XVT_IMAGE_RGB);
    // For a shortened file only size and format are compared, since the rows that were cut off
    // have no pixels to agree on.
    if (c.cut) {
      xvt_image_destroy(img);
      continue;
    }
    // Qt's pixels carry alpha in the top byte, which is masked off because the toolkit answers
    // with that byte as 0.
    for (short y = 0; y < h; ++y)
      for (short x = 0; x < w; ++x) ASSERT_EQ(xvt_image_get_pixel(img, x, y), qt.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
    // The byte after each pixel's colour is 0, as in every toolkit image.
    for (short y = 0; y < h; ++y) EXPECT_EQ(xvt_image_get_scanline(img, y)[4 * w - 1], 0);
    xvt_image_destroy(img);
  }
}

TEST_F(XvtTest, PalettesHoldSizeToleranceAndColours) {
  XVT_PALETTE user = xvt_palet_create(XVT_PALETTE_USER, NULL_WIN);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(xvt_palet_get_size(user), 256);
  EXPECT_EQ(xvt_palet_get_ncolors(user), 0);
  xvt_palet_set_tolerance(user, 0);
  COLOR cs[4] = {0x000000, 0xFF0000, 0xFF0000, 0xFE0000};
  // With tolerance 0 only exact repeats are dropped, so the second 0xFF0000 is skipped and three
  // of the four colours go in.
  EXPECT_EQ(xvt_palet_add_colors(user, cs, 4), 3);
  xvt_palet_set_tolerance(user, 2);
  COLOR near = 0xFD0000;
  // With tolerance 2 the new colour is too close to 0xFE0000, just 1 away in red, so nothing is
  // added and the palette still holds three.
  EXPECT_EQ(xvt_palet_add_colors(user, &near, 1), 0);
  COLOR out[8];
  EXPECT_EQ(xvt_palet_get_colors(user, out, 8), 3);
  EXPECT_EQ(out[2], 0xFE0000u);
  xvt_palet_destroy(user);

  XVT_PALETTE stock = xvt_palet_create(XVT_PALETTE_STOCK, NULL_WIN);
  ASSERT_NE(stock, nullptr);
  COLOR all[256];
  EXPECT_EQ(xvt_palet_get_colors(stock, all, 256), 256);
  EXPECT_EQ(all[0], 0x000000u);
  EXPECT_EQ(all[215], 0xFFFFFFu);
  xvt_palet_destroy(stock);
  EXPECT_EQ(xvt_palet_create(7, NULL_WIN), nullptr);
}

// A requested face name, and whether the family it maps to should have a fixed pitch.
struct FaceCase {
  const char* face;
  bool fixedPitch;
};
inline void PrintTo(const FaceCase& c, std::ostream* os) { *os << "\"" << c.face << "\""; }

class FaceTest : public XvtTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceTest, WindowsFacesMapToInstalledFamilies) {
  char family[256];
  // Mapping must always end at an installed family, even for an empty or unknown name, because
  // text has to be drawn with something.
  xvt_font_map_family(GetParam().face, family, sizeof family);
  ASSERT_NE(family[0], 0);
  EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromUtf8(family))) << family;
  EXPECT_EQ(QFontDatabase::isFixedPitch(QString::fromUtf8(family)), GetParam().fixedPitch) << family;
  // The stored name is kept as given.
  XVT_FNTID f = xvt_font_create();
  xvt_font_set_family(f, GetParam().face);
  char back[256];
  xvt_font_get_family(f, back, sizeof back);
  EXPECT_STREQ(back, GetParam().face);
  xvt_font_destroy(f);
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceTest,
                         ::testing::Values(FaceCase{"MS Sans Serif", false}, FaceCase{"System", false},
                                           FaceCase{"system", false}, FaceCase{"MS Serif", false},
                                           FaceCase{"Courier New", true}, FaceCase{"Geneva", false},
                                           FaceCase{"Arial", false}, FaceCase{"Times New Roman", false},
                                           FaceCase{"", false}, FaceCase{"No Such Face 123", false}));

TEST_F(XvtTest, FontDescriptorsSizesAndMetrics) {
  XVT_FNTID f = xvt_font_create();
  ASSERT_TRUE(xvt_font_set_descriptor(f, "01\\MS Sans Serif\\1\\10\\NT_01/-13/0/0/0/700/0/0/0/0/1/2/1/34/MS Sans Serif"));
  char fam[64];
  EXPECT_STREQ(xvt_font_get_family(f, fam, sizeof fam), "MS Sans Serif");
  EXPECT_EQ(xvt_font_get_size(f), 10);
  EXPECT_EQ(xvt_font_get_style(f), XVT_FS_BOLD);
  int lead, asc, desc;
  xvt_font_get_metrics(f, &lead, &asc, &desc);
  EXPECT_GT(asc, 5);
  EXPECT_GT(desc, 0);
  EXPECT_LE(asc + desc, 20);  // a 13-pixel font
  EXPECT_TRUE(xvt_font_is_mapped(f));
  // Dropping the mapping must not make the font unusable: the widths measured next still have to
  // come out right.
  xvt_font_unmap(f);
  EXPECT_FALSE(xvt_font_is_mapped(f));
  int w1 = xvt_font_get_text_width(f, "Hello", -1);
  int w2 = xvt_font_get_text_width(f, "Hello world", -1);
  EXPECT_GT(w1, 0);
  EXPECT_GT(w2, w1);
  EXPECT_EQ(xvt_font_get_text_width(f, "Hello world", 5), w1);
  char desc_text[256];
  xvt_font_get_descriptor(f, desc_text, sizeof desc_text);
  // rfind() with position 0 looks only at the start, so this tests a prefix. The family, style,
  // size and height must survive the round trip, while the rest of the string may differ.
  EXPECT_EQ(std::string(desc_text).rfind("01\\MS Sans Serif\\1\\10\\NT_01/-13/", 0), 0u) << desc_text;

  XVT_FNTID big = xvt_font_create();
  xvt_font_set_family(big, "System");
  xvt_font_set_size(big, 24);
  int basc;
  xvt_font_get_metrics(big, nullptr, &basc, nullptr);
  EXPECT_GT(basc, asc);
  // Each string breaks one thing: nothing at all, another leading number, letters for a number,
  // missing fields, a negative number, and text after a number. The font's size still reads 24
  // later on, so a refused descriptor leaves it as it was.
  for (const char* bad : {"", "02\\x\\0\\8\\", "01\\x\\y\\8\\", "01\\only", "01\\x\\-1\\8\\", "01\\x\\0\\8pt\\"})
    EXPECT_FALSE(xvt_font_set_descriptor(big, bad)) << bad;

  WINDOW w = MakeWindow();
  xvt_dwin_set_font(w, big);
  EXPECT_EQ(xvt_font_get_size(xvt_dwin_get_font(w)), 24);
  // The window measures text with the font it was given, so its width must equal the one asked of
  // the font directly.
  EXPECT_EQ(xvt_dwin_get_text_width(w, "abc", -1), xvt_font_get_text_width(big, "abc", -1));
  xvt_font_destroy(f);
  xvt_font_destroy(big);
}

TEST_F(XvtTest, FamilyListIsAllocatedPerName) {
  char* names[1024];
  int n = xvt_fmap_get_families(nullptr, names, 1024);
  ASSERT_GT(n, 0);
  bool sawMapped = false;
  char sans[256];
  xvt_font_map_family("MS Sans Serif", sans, sizeof sans);
  for (int i = 0; i < n; ++i) {
    if (std::string(names[i]) == sans) sawMapped = true;
    // Each name is an allocation of its own that passes to the caller, so every entry up to n must
    // be freed, with the toolkit's own function.
    xvt_mem_free(names[i]);
  }
  EXPECT_TRUE(sawMapped);
  // The array's capacity limits the answer: with room for one name, one is returned although more
  // families may exist.
  EXPECT_EQ(xvt_fmap_get_families(nullptr, names, 1), 1);
  xvt_mem_free(names[0]);
  XVT_BOOLEAN scalable = FALSE;
  int nsizes = -1;
  long sizes[16];
  EXPECT_TRUE(xvt_fmap_get_family_sizes(nullptr, sans, sizes, &scalable, 16, &nsizes));
  EXPECT_TRUE(scalable);
  EXPECT_FALSE(xvt_fmap_get_family_sizes(nullptr, "No Such Face 123", sizes, &scalable, 16, &nsizes));
}
