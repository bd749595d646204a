// The red-eye correction: its colour change, its mask grid, its chunk and how it renders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MemoryGridTable.h"
#include "engine/RenderHarness.h"
#include "engine/render/GridCodecs.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/RedEyeCorrection.h"
#include "engine/render/ShapedPictureCalque.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"

namespace {

ColorValue Colour(int r, int g, int b) {
  ColorValue c;
  c.Set(int16_t(r), int16_t(g), int16_t(b));
  return c;
}

// The parameters a red-eye click uses.
ColorChange RedEyeParameters() {
  ColorChange p;
  p.mode = ColorChange::kScaleHSV;
  p.from = Colour(4095, 465, 0);
  p.to = Colour(737, 423, 383);
  const uint8_t change[4] = {0, 1, 1, 0};
  std::copy(change, change + 4, p.change);
  p.matching = 1;
  p.reference = Colour(3678, 845, 636);
  p.tolerance[0] = 2163, p.tolerance[1] = 1416, p.tolerance[2] = 835;
  p.match[0] = 1, p.match[1] = 1, p.match[2] = 0;
  p.selectivity = 200;
  p.Derive();
  return p;
}

Pixel4 Px(int r, int g, int b) {
  Pixel4 p;
  p.lane[1] = int16_t(r), p.lane[2] = int16_t(g), p.lane[3] = int16_t(b);
  return p;
}

TEST(ColorChange, HsvConversionsAndWeightTable) {
  struct Case {
    int r, g, b, h, s, v;
  } cases[] = {{4095, 465, 0, 465, 4096, 4095},
               {737, 423, 383, 462, 1967, 737},
               {3678, 845, 636, 281, 3387, 3678},
               {1000, 1000, 1000, 0, 0, 1000}};
  for (const Case& c : cases) {
    ColorValue col = Colour(c.r, c.g, c.b);
    int32_t h, s, v;
    ColorToHSV(col, h, s, v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
  }
  ColorValue grey;
  ColorFromHSV(grey, 1234, 0, 777);
  EXPECT_EQ(grey.c[0], 777);
  EXPECT_EQ(grey.c[2], 777);
  const int32_t* w = ColorMatchWeights();
  const int expect[][2] = {{0, 4095}, {1, 4094}, {1000, 3471}, {2048, 2047},
                           {4096, 255}, {6000, 10}, {8191, 0}};
  for (auto& e : expect) EXPECT_EQ(w[e[0]], e[1]) << "entry " << e[0];
}

TEST(ColorChange, WeightsAndModes) {
  ColorChange p = RedEyeParameters();
  EXPECT_EQ(p.tolH, 4326);
  EXPECT_EQ(p.tolS, 2832);
  // The reference colour itself: full weight, saturation x 1967/4096 and value x 737/4096.
  Pixel4 d;
  p.Apply(Px(3678, 845, 636), d);
  int32_t h, s, v;
  ColorValue out = Colour(3678 + d.lane[1], 845 + d.lane[2], 636 + d.lane[3]);
  ColorToHSV(out, h, s, v);
  EXPECT_NEAR(v, 3678 * 737 / 4096, 8);
  EXPECT_NEAR(s, 3387 * 1967 / 4096, 24);
  // A saturated cyan-green twice the hue tolerance away gets no weight: no change.
  p.Apply(Px(0, 4095, 2048), d);
  EXPECT_EQ(d.lane[1], 0);
  EXPECT_EQ(d.lane[2], 0);
  EXPECT_EQ(d.lane[3], 0);

  // Hue distance across the seam counts the short way; a grey pixel has hue distance 0.
  ColorChange hue;
  hue.reference = Colour(4095, 0, 0);  // hue 0, saturation 4096
  hue.tolerance[0] = 0;
  hue.Derive();
  EXPECT_EQ(hue.Weight(0x5F00, 4096, 4095), 0);        // 256 apart, tolerance 0
  EXPECT_EQ(hue.Weight(0, 4096, 4095), 4095);          // exact match
  EXPECT_EQ(hue.Weight(0x3000, 0, 4095), 4095);        // grey
  hue.tolerance[0] = 356;
  hue.Derive();
  EXPECT_EQ(hue.Weight(100, 4096, 4095), hue.Weight(0x6000 - 100, 4096, 4095));
  EXPECT_GT(hue.Weight(100, 4096, 4095), 0);
  EXPECT_EQ(hue.Weight(356, 4096, 4095), 2047);  // distance = tolerance: half weight

  ColorChange off;
  off.matching = 0;
  off.Derive();
  EXPECT_EQ(off.Weight(100, 200, 300), 4095);

  // Modes without a result colour (3, 4, above 8) change nothing.
  for (int mode : {3, 4, 9, 200}) {
    ColorChange odd = RedEyeParameters();
    odd.mode = mode;
    odd.Derive();
    odd.Apply(Px(3678, 845, 636), d);
    EXPECT_EQ(d.lane[1], 0) << mode;
    EXPECT_EQ(d.lane[2], 0) << mode;
    EXPECT_EQ(d.lane[3], 0) << mode;
  }
  // Results are limited to 0..4095 before the difference is taken.
  ColorChange shift;
  shift.mode = ColorChange::kShift;
  shift.matching = 0;
  shift.change[0] = shift.change[1] = shift.change[2] = 1;
  shift.from = Colour(0, 0, 0);
  shift.to = Colour(3000, -3000, 0);
  shift.Derive();
  shift.Apply(Px(2000, 2000, 2000), d);
  EXPECT_EQ(2000 + d.lane[1], 4094);  // (2095 x 4095) >> 12
  EXPECT_EQ(2000 + d.lane[2], 0);     // (-2000 x 4095) >> 12 = -2000 (floor of -1999.5)
}

TEST(RedEyeMaskGrid, PaddingCellsAndScale) {
  MemoryGridTable table;
  {
    std::vector<uint16_t> mask(100, 0);
    std::unique_ptr<TCellGrid> g(BuildRedEyeCellGrid(mask.data(), 10, 10));
    ASSERT_NE(g, nullptr);
    int32_t rows = 0, cols = 0;
    g->GetSize(rows, cols);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 4);
    // Cells wholly in the border are made too.
    for (int i = 0; i < 16; ++i) EXPECT_NE(g->CellAt(i), nullptr) << "cell " << i;
    EXPECT_EQ(BuildRedEyeCellGrid(mask.data(), 0, 10), nullptr);
    // The padded buffer: 40 x 40 with the mask at 9 to 18.
    mask[0] = 200;
    mask[99] = 100;
    const RedEyeMaskGrid padded(mask.data(), 10, 10);
    ASSERT_TRUE(padded.IsValid());
    EXPECT_EQ(padded.BufferWidth(), 40);
    EXPECT_EQ(padded.BufferHeight(), 40);
    EXPECT_EQ(padded.Columns(), 4);
    EXPECT_EQ(padded.Rows(), 4);
    EXPECT_EQ(padded.BufferAt(9, 9), 200);
    EXPECT_EQ(padded.BufferAt(18, 18), 100);
    EXPECT_EQ(padded.BufferAt(8, 9), 0);
    EXPECT_EQ(padded.BufferAt(19, 18), 0);
    EXPECT_FALSE(RedEyeMaskGrid(mask.data(), 10, 0).IsValid());
  }
  // Sampled through a filter whose grid unit is 8 pixels, mask pixel (x, y) at grid (x + 8) / 8.
  struct Case {
    uint16_t value;
    int32_t expect;
  } cases[] = {{255, 4096}, {128, 2056}};
  for (const Case& c : cases) {
    std::vector<uint16_t> mask(24 * 24, c.value);
    TPyramidFilter f(BuildRedEyeCellGrid(mask.data(), 24, 24),
                     PerspectiveMatrix(0.125f, 0, 0, 0.125f, 1, 1, 0, 0));
    f.Lock();
    int32_t inside = 0, outside = 0;
    f.ValueAt(inside, 12, 12);
    f.ValueAt(outside, 40, 40);
    f.Unlock();
    EXPECT_EQ(inside, c.expect);
    EXPECT_EQ(outside, 0);
  }
}

class RedEyeContentTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    AllocateGridScratch();
  }
  void TearDown() override {
    FreeGridScratch();
    TempDirTest::TearDown();
  }
  // A mask of w x h values placed with its top-left pixel at page (ox, oy).
  TPyramidFilter* Mask(const std::vector<uint16_t>& m, int w, int h, float ox, float oy) {
    TCellGrid* g = BuildRedEyeCellGrid(m.data(), w, h);
    return new TPyramidFilter(
        g, PerspectiveMatrix(0.125f, 0, 0, 0.125f, (8 - ox) / 8, (8 - oy) / 8, 0, 0));
  }
  // A disc of full coverage of radius r at the centre of a w x w mask.
  std::vector<uint16_t> Disc(int w, double r) {
    std::vector<uint16_t> m(size_t(w) * w, 0);
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x)
        if (std::hypot(x - (w - 1) / 2.0, y - (w - 1) / 2.0) <= r) m[size_t(y) * w + x] = 255;
    return m;
  }
  MemoryGridTable table;
};

TEST_F(RedEyeContentTest, WrittenAndReadBackEqual) {
  ColorChange p = RedEyeParameters();
  p.change[3] = 1;
  RedEyeCorrection c(Mask(Disc(20, 6), 20, 20, 10, 10), p, nullptr, true);
  auto read = ThroughContentFile(Ref("q05b"), c, table);
  ASSERT_NE(read, nullptr);
  auto* r = dynamic_cast<RedEyeCorrection*>(read.get());
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->readOk);
  EXPECT_TRUE(r->Parameters().SameStored(p));
  EXPECT_EQ(r->hardEdges, 1);
  ASSERT_NE(r->GetCoverage(), nullptr);
  EXPECT_EQ(r->GetMask(), nullptr);
  // The same coverage everywhere: hit tests agree over the whole area.
  for (float y = 8; y < 34; y += 1.5f)
    for (float x = 8; x < 34; x += 1.5f) EXPECT_EQ(r->HitTest(x, y), c.HitTest(x, y)) << x << "," << y;
  EXPECT_TRUE(r->HitTest(19.5f, 19.5f));
  EXPECT_FALSE(r->HitTest(10.5f, 10.5f));
}

TEST_F(RedEyeContentTest, ChunkWithoutMasksHas71Bytes) {
  RedEyeCorrection c(nullptr, RedEyeParameters(), nullptr, false);
  {
    ChunkStream s(Ref("bare"), BinaryStream::kCreate, 65536);
    c.WriteChunk(s);
    ASSERT_FALSE(s.EndFile());
  }
  std::vector<unsigned char> b = Bytes("bare");
  // The chunk follows the file header: find the tag and check version and length.
  size_t at = 0;
  for (; at + 4 <= b.size(); ++at)
    if (b[at] == 'Q' && b[at + 1] == '0' && b[at + 2] == '5' && b[at + 3] == 'b') break;
  ASSERT_LT(at + 12, b.size());
  EXPECT_EQ(std::string(b.begin() + at + 4, b.begin() + at + 8), "0008");
  const uint32_t length = uint32_t(b[at + 8]) << 24 | b[at + 9] << 16 | b[at + 10] << 8 | b[at + 11];
  EXPECT_EQ(length, 4u + 71u);
}

// A chunk body of an old version, written by hand.
struct OldChunk {
  std::vector<uint8_t> body;
  void Byte(int v) { body.push_back(uint8_t(v)); }
  void Be16(int v) { Byte(v >> 8), Byte(v); }
  void Be32(int32_t v) { Be16(v >> 16), Be16(v); }
  void Le32(int32_t v) { Byte(v), Byte(v >> 8), Byte(v >> 16), Byte(v >> 24); }
  void Le16(int v) { Byte(v), Byte(v >> 8); }
};

// The body of a version-8 record up to its base mask's code.
OldChunk Version8(const int32_t (&tolerance)[3], int selectivity, uint32_t baseMaskCode) {
  OldChunk o;
  o.Byte(5);
  for (int i = 0; i < 14; ++i) o.Be16(i * 300);
  o.Byte(1), o.Byte(1), o.Byte(1), o.Byte(1);
  for (int i = 0; i < 7; ++i) o.Be16(i * 200);
  for (int32_t t : tolerance) o.Be32(t);
  o.Byte(1), o.Byte(1), o.Byte(1);
  o.Be16(selectivity);
  o.Byte(0);
  o.Be32(int32_t(baseMaskCode));
  return o;
}

TEST_F(RedEyeContentTest, OldVersionsConvertAndSkipTheirNestedChunk) {
  struct Case {
    const char* version;
    int mode;
    int hueWidth;
    int expectMode;
    int expectHueTolerance;
  } cases[] = {{"0002", 1, 6, 1, 1023}, {"0002", 3, 0, 2, 12285}, {"0004", 3, -5, 2, 12285},
               {"0003", 0, 6, 0, 1023}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    const bool memoryLayout = std::string(k.version) <= "0002";
    {
      ChunkStream s(Ref("old"), BinaryStream::kCreate, 65536);
      s.BeginChunk(ChunkTag("Q05b"), uint32_t(k.version[0]) << 24 | uint32_t(k.version[1]) << 16 |
                                         uint32_t(k.version[2]) << 8 | uint32_t(k.version[3]));
      OldChunk o;
      if (memoryLayout) {
        o.body.assign(160, 0);
        auto put32 = [&](size_t at, int32_t v) {
          for (int i = 0; i < 4; ++i) o.body[at + i] = uint8_t(v >> (8 * i));
        };
        auto put16 = [&](size_t at, int v) { o.body[at] = uint8_t(v), o.body[at + 1] = uint8_t(v >> 8); };
        put32(0, k.mode);
        put16(4, 4095), put16(6, 465), put16(8, 0);
        put16(18, 737), put16(20, 423), put16(22, 383);
        put32(32, 1);
        put32(36, k.hueWidth);
        put32(48, 1);
      } else {
        o.Byte(k.mode);
        for (int v : {4095, 465, 0, 1, 2, 3, 4}) o.Be16(v);
        for (int v : {737, 423, 383, 1, 2, 3, 4}) o.Be16(v);
        o.Byte(1);
        o.Be32(k.hueWidth);
        o.Be32(0), o.Be32(0);
        o.Byte(1), o.Byte(0), o.Byte(0);
      }
      o.Byte(0);  // no mask
      if (std::string(k.version) >= "0002") o.Byte(0);  // no base mask
      if (std::string(k.version) >= "0003") o.Byte(1);  // hard edges
      s.Write(o.body.data(), uint32_t(o.body.size()));
      if (std::string(k.version) == "0004") {
        s.BeginChunk(ChunkTag("XXXX"), ChunkTag("0001"));
        s.WriteBE32(0xdeadbeef);
        s.EndChunk();
      }
      s.EndChunk();
      ASSERT_FALSE(s.EndFile());
    }
    ChunkStream s(Ref("old"), BinaryStream::kRead, 65536);
    ChunkInfo* info = s.ReadChunkHeader();
    ASSERT_NE(info, nullptr);
    RedEyeCorrection c;
    c.ReadChunk(s, info->version);
    EXPECT_TRUE(c.readOk);
    EXPECT_EQ(s.Error(), 0);
    s.FreeChunkInfo(info);
    EXPECT_EQ(s.Error(), 0) << "the nested chunk is skipped";
    const ColorChange& p = c.Parameters();
    EXPECT_EQ(p.mode, k.expectMode);
    EXPECT_EQ(p.tolerance[0], k.expectHueTolerance);
    EXPECT_EQ(p.change[3], 0);
    EXPECT_EQ(p.from.c[3], ColorValue::kUnset);
    if (k.expectMode < 2) {
      EXPECT_EQ(p.from.c[0], 4095);
      EXPECT_EQ(p.to.c[1], 423);
    }
  }
}

TEST_F(RedEyeContentTest, UnknownBaseMaskCodeIsRefused) {
  {
    ChunkStream s(Ref("odd"), BinaryStream::kCreate, 65536);
    s.BeginChunk(ChunkTag("Q05b"), ChunkTag("0008"));
    OldChunk o = Version8({1, 1, 1}, 100, ChunkTag("MCK9"));
    o.Be32(12345), o.Be32(0);  // contents nobody can interpret
    s.Write(o.body.data(), uint32_t(o.body.size()));
    s.EndChunk();
    ASSERT_FALSE(s.EndFile());
  }
  ChunkStream s(Ref("odd"), BinaryStream::kRead, 65536);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  RedEyeCorrection c;
  c.ReadChunk(s, info->version);
  EXPECT_FALSE(c.readOk);
  EXPECT_EQ(s.Error(), kErrBadFile);
  s.FreeChunkInfo(info);
}

// A record whose tolerances are any 32-bit values (the extremes, negative) is read with its
// colour-change limits in range, and matching with it stays defined.
TEST_F(RedEyeContentTest, ExtremeTolerancesAreReadWithLimitsInRange) {
  const int32_t extremes[][3] = {{INT32_MIN, INT32_MIN, INT32_MIN}, {-2, INT32_MAX, -1073741825}};
  for (const auto& t : extremes)
    for (int selectivity : {100, 32767, -32768}) {
      SCOPED_TRACE(std::to_string(t[0]) + " " + std::to_string(selectivity));
      {
        ChunkStream s(Ref("extreme"), BinaryStream::kCreate, 65536);
        s.BeginChunk(ChunkTag("Q05b"), ChunkTag("0008"));
        OldChunk o = Version8(t, selectivity, 0);
        o.Byte(0), o.Byte(0);  // hard edges, the fourth change
        s.Write(o.body.data(), uint32_t(o.body.size()));
        s.EndChunk();
        ASSERT_FALSE(s.EndFile());
      }
      ChunkStream s(Ref("extreme"), BinaryStream::kRead, 65536);
      ChunkInfo* info = s.ReadChunkHeader();
      ASSERT_NE(info, nullptr);
      RedEyeCorrection c;
      c.ReadChunk(s, info->version);
      s.FreeChunkInfo(info);
      ASSERT_TRUE(c.readOk);
      const ColorChange& p = c.Parameters();
      EXPECT_TRUE(p.tolH >= 0 && p.tolH <= 24570 && p.limitH == 2 * p.tolH);
      EXPECT_TRUE(p.tolS >= 0 && p.tolS <= 4095 && p.limitS == 2 * p.tolS);
      EXPECT_TRUE(p.tolV >= 0 && p.tolV <= 4095 && p.limitV == 2 * p.tolV);
      for (int32_t v : {0, 100, 2048, 4095}) {
        const int32_t w = p.Weight(v * 6, v, 4095 - v);
        EXPECT_TRUE(w >= 0 && w <= 4095) << w;
      }
    }
}

TEST_F(RedEyeContentTest, RendersOnlyInsideTheMaskAndCloneIsEqual) {
  // Background red (8-bit 230, 40, 30 as the pupils are); the disc at page (16..48).
  RedEyeCorrection c(Mask(Disc(33, 12), 33, 33, 16, 16), RedEyeParameters(), nullptr, false);
  std::unique_ptr<TCalque> copy(c.CloneContent());
  for (TCalque* content : {static_cast<TCalque*>(&c), copy.get()}) {
    Rendered r = RenderContents({content}, 17, 17, 0, 0, 4, 230, 40, 30);
    ASSERT_TRUE(r.ok);
    const Rgb centre = r.At(32, 32), corner = r.At(2, 2);
    EXPECT_EQ(corner, (Rgb{230, 40, 30}));
    EXPECT_LT(centre.r, 80) << centre;
    EXPECT_LT(std::abs(centre.r - centre.g), 40) << centre;
  }
  // A mask outside the grid adds nothing.
  RedEyeCorrection far(Mask(Disc(9, 4), 9, 9, 500, 500), RedEyeParameters(), nullptr, false);
  Rendered r = RenderContents({&far}, 9, 9, 0, 0, 4, 230, 40, 30);
  ASSERT_TRUE(r.ok);
  for (const Rgb& p : r.px) ASSERT_EQ(p, (Rgb{230, 40, 30}));
}

// A correction carried along a distortion dab of the photo beneath covers at p what it covered at
// the dab's displacement of p; carried back it covers what it covered before; a dab far away leaves
// it as it was.
TEST_F(RedEyeContentTest, CoverageFollowsADistortionDabAndBack) {
  const auto coverageAt = [](RedEyeCorrection& c, float x, float y) {
    int32_t v = 0;
    c.GetCoverage()->Lock();
    c.GetCoverage()->ValueAt(v, x, y);
    c.GetCoverage()->Unlock();
    return v;
  };
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
  } cases[] = {{"far away", 500, 500, 506, 500}, {"across the disc", 30, 32, 38, 32}, {"upwards", 32, 40, 32, 34}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RedEyeCorrection c(Mask(Disc(33, 12), 33, 33, 16, 16), RedEyeParameters(), nullptr, false);
    RedEyeCorrection before(c);
    TShapedPictureCalque photo;
    ContentBounds touched;
    ASSERT_TRUE(photo.AddDab(k.x1, k.y1, k.x2, k.y2, 0, touched));
    std::unique_ptr<TPyramidFilter> dab(photo.dabs->CloneChain());
    dab->PrepareDisplace();
    ASSERT_TRUE(c.FollowDisplacement(*photo.dabs, false));
    int off = 0, moved = 0;
    dab->Lock();
    for (int y = 0; y <= 64; ++y)
      for (int x = 0; x <= 64; ++x) {
        float sx = float(x), sy = float(y);
        moved += dab->Displace(sx, sy) && std::hypot(sx - x, sy - y) > 1;
        // Sampled once more, an edge softens a little.
        off += std::abs(coverageAt(c, float(x), float(y)) - coverageAt(before, sx, sy)) > 1024;
      }
    dab->Unlock();
    EXPECT_LE(off, 8) << "the coverage did not move with the dab";
    EXPECT_EQ(moved > 0, k.x1 < 100) << moved;
    ASSERT_TRUE(c.FollowDisplacement(*photo.dabs, true));
    int back = 0;
    for (int y = 0; y <= 64; ++y)
      for (int x = 0; x <= 64; ++x)
        back += std::abs(coverageAt(c, float(x), float(y)) - coverageAt(before, float(x), float(y))) > 1024;
    EXPECT_LE(back, 8) << "carried back, the coverage is not where it was";
  }
}

TEST_F(RedEyeContentTest, FactoryMakesTheContentForItsTag) {
  ChunkInfo h{};
  h.tag = ChunkTag("Q05b");
  std::unique_ptr<OperatorBase> made(CreateCalque(h));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<RedEyeCorrection*>(made.get()), nullptr);
  EXPECT_EQ(made->AsCalque()->kind, 4);
}

}  // namespace

#include "engine/images/Picture.h"
#include "engine/render/PictureNodes.h"

namespace {

// A picture node with per-pixel weights over a refined cell whose picture cannot be read: the
// cell's pixels stay as they were instead of being blended toward black.
TEST(PictureNodeBlend, FailedReadBlendsNoZeroedSamples) {
  Pixel4 bg;
  bg.lane[1] = 200 * 16, bg.lane[2] = 100 * 16, bg.lane[3] = 50 * 16;
  OutputCells cells(1, 1, bg);
  ASSERT_TRUE(cells.Ok());
  CellAccumulator& cell = cells.At(0);
  Pixel4* px = cell.Pixels();
  ASSERT_NE(px, nullptr);
  TImagePicture unreadable(nullptr, nullptr, FicNom(), true);
  PictureCellSource source;
  source.picture = &unreadable;
  PictureNode node(1, 1, &source, 0, 0, 2048);
  const int16_t weights[16] = {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048,
                               4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096};
  node.perPixel = ArenaCopy16(weights);
  const int32_t r[2] = {4 << 12, 0}, b[2] = {0, 4 << 12}, br[2] = {4 << 12, 4 << 12};
  ASSERT_TRUE(node.SetCorners(r, b, br));
  node.Composite(cell);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(px[i].lane[1], 200 * 16) << i;
    EXPECT_EQ(px[i].lane[3], 50 * 16) << i;
  }
}

}  // namespace
