// The picture-through-shape content: a real FlashPix picture through a coverage shape, its
// transform, push-warp dabs and the edge tint; its chunk in every version; its tint grid.
#include <cstring>
#include <optional>

#include "engine/PictureRenderFixture.h"
#include "engine/render/ShapedPictureCalque.h"
#include "foundation/ChunkStream.h"

namespace {

// A shape over page [0, 64) whose own stage positions are 64 x the page position in 20.12, so
// that the first 32 page units fall into tint cell column and row 0.
TPyramidFilter* FullShape() { return SquareMask(64); }

std::shared_ptr<TintGrid> Tint(int32_t height, int32_t width, const uint8_t rgb[3]) {
  auto g = std::make_shared<TintGrid>();
  g->height = height;
  g->width = width;
  g->pixels.resize(size_t(height) * width * 4);
  for (size_t i = 0; i < g->pixels.size(); i += 4) std::memcpy(&g->pixels[i], rgb, 3);
  return g;
}

class ShapedPictureTest : public PictureRenderTest {
 protected:
  std::unique_ptr<TShapedPictureCalque> Shaped(TPyramidFilter* shape = nullptr) {
    auto c = std::make_unique<TShapedPictureCalque>();
    c->SetPicture(OpenPicture());
    c->SetSource(shape ? shape : FullShape());
    c->SetTransform(PerspectiveMatrix());
    return c;
  }
  // As a project file holds it: picture save identities reset before writing and reading.
  std::unique_ptr<TCalque> ThroughFile(TCalque& c) {
    return ThroughContentFile(Ref("content"), c, table, [] { TImageFileService::Global()->ResetSaveIds(); });
  }
};

TEST_F(ShapedPictureTest, FactoryMakesItForItsTagAndIndex) {
  ChunkInfo header;
  header.tag = ChunkTag("Q002");
  std::unique_ptr<OperatorBase> byTag(CreateCalque(header));
  std::unique_ptr<OperatorBase> byIndex(CreateCalqueByIndex(1));
  for (OperatorBase* made : {byTag.get(), byIndex.get()}) {
    auto* c = dynamic_cast<TShapedPictureCalque*>(made);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, 1);
    EXPECT_EQ(c->SourceKind(), 1);
    EXPECT_EQ(c->Query14(), 0);
    EXPECT_TRUE(c->IsEmpty());
  }
}

// The tint at a position in 1/2048 cell units: bilinear between a cell's pixel and its right,
// lower and lower-right neighbours, 12-bit; 0 outside the grid. In the last column and row the
// missing neighbours are the pixel itself, so no read goes past the grid.
TEST_F(ShapedPictureTest, TintSamplesStayInsideTheirGrid) {
  TintGrid g;
  g.height = 2;
  g.width = 2;
  // Red channel 0, 64 / 128, 192; green 10 everywhere.
  const uint8_t red[4] = {0, 64, 128, 192};
  g.pixels.assign(16, 0);
  for (int i = 0; i < 4; ++i) g.pixels[size_t(i) * 4] = red[i], g.pixels[size_t(i) * 4 + 1] = 10;
  struct Case {
    int32_t x, y, red, green;
  } cases[] = {
      {0, 0, 0, 160},
      {1024, 0, 32 << 4, 160},           // halfway to the right neighbour
      {0, 1024, 64 << 4, 160},           // halfway to the one below
      {1024, 1024, 96 << 4, 160},        // the four averaged
      {2048 + 1024, 0, 64 << 4, 160},    // last column: its own pixel on the right
      {1024, 2048 + 1024, 160 << 4, 160},
      // Last pixel, fractions 2047: weights 0, 261888, 127, 127 (sum 262142) of the pixel itself.
      {4095, 4095, 192 * 262142 >> 14, 10 * 262142 >> 14},
      {4096, 0, 0, 0},                   // outside
      {-1, 0, 0, 0},
      {0, 4096, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t out[3];
    g.Sample(c.x, c.y, out);
    EXPECT_EQ(out[0], c.red) << c.x << "," << c.y;
    EXPECT_EQ(out[1], c.green) << c.x << "," << c.y;
  }
}

// Clones share the tint grid; it goes with the last of them, never twice.
TEST_F(ShapedPictureTest, ClonesShareTheTintGridAndFreeItOnce) {
  const uint8_t rgb[3] = {200, 100, 40};
  auto original = Shaped();
  original->tintGrid = Tint(2, 2, rgb);
  original->opacity = 2048;
  std::unique_ptr<TCalque> clone(original->CloneContent());
  auto* copy = static_cast<TShapedPictureCalque*>(clone.get());
  EXPECT_EQ(copy->tintGrid, original->tintGrid);
  EXPECT_EQ(copy->tintGrid.use_count(), 2);
  EXPECT_NE(copy->GetPicture(), original->GetPicture());
  EXPECT_NE(copy->shape, original->shape);
  const Rendered before = Render(*copy, 3);
  original.reset();
  EXPECT_EQ(copy->tintGrid.use_count(), 1);
  const Rendered after = Render(*copy, 3);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.px, before.px);
}

// Uniform cells show the picture across their grid points (numerator / denominator of the transform);
// the tint is laid only over partly covered cells: at coverage c (11..4085) the background is
// scaled by 4096 - c + d, d = (4096 - c) c / 4096, and tint x d / 4096 taken off.
TEST_F(ShapedPictureTest, TransformAndEdgeTint) {
  const uint8_t rgb[3] = {200, 100, 40};
  const auto pic = [](int x, int y) { return PicturePixel(x, y); };
  {
    SCOPED_TRACE("projective");
    auto c = Shaped();
    c->SetTransform(PerspectiveMatrix(1, 0, 0, 1, 0, 0, 1.0f / 16, 0));
    ExpectPixels(Render(*c, 3), [](int x, int y) { return CellSample(ProjectivePoint, x, y); });
  }
  {
    SCOPED_TRACE("tint at full coverage");
    auto c = Shaped();
    c->tintGrid = Tint(2, 2, rgb);
    ExpectPixels(Render(*c, 3), pic);
  }
  {
    SCOPED_TRACE("tint at half coverage");
    auto c = Shaped();
    c->tintGrid = Tint(2, 2, rgb);
    c->opacity = 2048;
    // d = 1024, weight 3072: background lanes x 3072 >> 12, minus tint << 4 x 1024 >> 12, plus
    // (2048 x channel) >> 8.
    const auto lane = [](int bg, int tint, int channel) {
      return (((bg << 4) * 3072 >> 12) - (((tint << 4) * 1024) >> 12) + ((2048 * channel) >> 8)) >> 4;
    };
    ExpectPixels(Render(*c, 3), [&](int x, int y) {
      const Rgb p = pic(x, y);
      return Rgb{lane(kBg.r, rgb[0], p.r), lane(kBg.g, rgb[1], p.g), lane(kBg.b, rgb[2], p.b)};
    });
    EXPECT_EQ(lane(kBg.r, rgb[0], 64), 102);  // by hand: 1920 - 800 + 512 = 1632
  }
  {
    SCOPED_TRACE("a mask turns the tint off");
    auto c = Shaped();
    c->tintGrid = Tint(2, 2, rgb);
    TPyramidFilter* m = SquareMask(64);
    m->exact = 1;
    c->SetMask(m);
    ExpectPixels(Render(*c, 3), pic);
  }
}

// A dab from (3, 0) to (4, 0) pushes the point under its peak back by one page unit: the grid
// point (4, 0) shows what lay at (3, 0). Its neighbours at the stamp's rim move by a fraction of a
// unit along -x; points beyond the stamp (y = 8, or straight below at (0, 4) and (8, 4), where the
// stamp is 0) stay, and the cells between unmoved points show the picture unmoved. Popping the dab
// restores the picture.
TEST_F(ShapedPictureTest, DabsPushThePicture) {
  auto c = Shaped();
  ContentBounds b;
  ASSERT_TRUE(c->AddDab(3, 0, 4, 0, 1920, b));
  EXPECT_LT(b.left, 4);
  EXPECT_GT(b.right, 4);
  const auto pushed = [](int x, int y) -> std::optional<Rgb> {
    const int i = x / 4, j = y / 4;
    if (x % 4 || y % 4) {
      // Inside a cell: unmoved where none of its grid points moved.
      if (j == 2 || (i == 2 && j == 1)) return PicturePixel(x, y);
      return std::nullopt;
    }
    if (i == 1 && j == 0) return PicturePixel(3, 0);
    if (i == 2 && j == 0) return PicturePixel(7, 0);
    if (i == 1 && j == 1) return PicturePixel(3, 4);
    if (i == 0 && j == 0) return std::nullopt;  // pushed off the picture's left edge
    return PicturePixel(4 * i, 4 * j);
  };
  const auto check = [&](const Rendered& r) {
    ASSERT_TRUE(r.ok);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x)
        if (auto want = pushed(x, y)) { ASSERT_EQ(r.At(x, y), *want) << x << "," << y; }
  };
  check(Render(*c, 4));
  // Through the file: the dab chain, the shape and the picture come back.
  auto read = ThroughFile(*c);
  ASSERT_NE(read, nullptr);
  auto* back = static_cast<TShapedPictureCalque*>(read.get());
  EXPECT_TRUE(back->readOk);
  ASSERT_NE(back->dabs, nullptr);
  check(Render(*read, 4));
  ContentBounds popped;
  EXPECT_TRUE(c->PopAllDabs(popped));
  EXPECT_FALSE(c->PopDab(popped));
  ExpectPixels(Render(*c, 4), [](int x, int y) { return PicturePixel(x, y); });
  EXPECT_FALSE(c->AddDab(2, 2, 2, 2, 0, b));  // no length, no dab
}

// Chunks: "0008" with picture, matrix, shape, tint and dabs round trips; older versions read what
// they carry and always one final byte (dab presence from "0008", ignored before).
TEST_F(ShapedPictureTest, ChunkVersions) {
  const uint8_t rgb[3] = {1, 2, 3};
  {
    SCOPED_TRACE("0008 round trip");
    auto c = Shaped();
    c->SetTransform(PerspectiveMatrix(2, 0, 0, 2, 1, 1, 0, 0));
    c->tintGrid = Tint(3, 2, rgb);
    c->SetHardEdges(true);
    auto read = ThroughFile(*c);
    ASSERT_NE(read, nullptr);
    auto* back = static_cast<TShapedPictureCalque*>(read.get());
    EXPECT_TRUE(back->readOk);
    ASSERT_NE(back->GetPicture(), nullptr);
    EXPECT_EQ(back->current.a, 2);
    EXPECT_EQ(back->current.x0, 1);
    ASSERT_NE(back->tintGrid, nullptr);
    EXPECT_EQ(back->tintGrid->height, 3);
    EXPECT_EQ(back->tintGrid->width, 2);
    EXPECT_EQ(back->tintGrid->pixels, c->tintGrid->pixels);
    EXPECT_EQ(back->hardEdges, 1);
    EXPECT_EQ(back->dabs, nullptr);
    ASSERT_NE(back->shape, nullptr);
  }
  struct Case {
    const char* version;
    std::vector<uint8_t> body;  // after the (absent) picture
    bool hard, tint, ok;
  } cases[] = {
      // shape absent, final byte
      {"0001", {0, 7}, false, false, true},
      // shape absent, mask presence 0, final byte
      {"0002", {0, 0, 9}, false, false, true},
      // + tint presence 0
      {"0003", {0, 0, 0, 9}, false, false, true},
      // + hard edges
      {"0004", {0, 0, 0, 1, 9}, true, false, true},
      // mask by tag, a 1 x 1 tint, hard edges, final byte ignored
      {"0007", {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7, 8, 1, 1}, true, true, true},
      // a tint grid larger than the file is refused
      {"0008", {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 2}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    {
      ChunkStream s(Ref("v"), BinaryStream::kCreate, 4096);
      const char* v = c.version;
      s.BeginChunk(ChunkTag("Q002"), uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | uint32_t(v[3]));
      s.Write(c.body.data(), uint32_t(c.body.size()));
      s.EndChunk();
      s.EndFile();
    }
    ChunkStream s(Ref("v"), BinaryStream::kRead, 4096);
    ChunkInfo* info = s.ReadChunkHeader();
    ASSERT_NE(info, nullptr);
    TShapedPictureCalque q;
    q.ReadChunk(s, info->version);
    EXPECT_EQ(q.readOk, c.ok);
    if (c.ok) {
      EXPECT_EQ(s.Tell(), info->end);
    }
    s.FreeChunkInfo(info);
    EXPECT_EQ(q.hardEdges, c.hard);
    EXPECT_EQ(q.tintGrid != nullptr, c.tint);
    EXPECT_EQ(q.dabs, nullptr);
  }
}

}  // namespace
