/*
 * Checks filtering from the kernel table up to the tiles of an image. Kernels are fetched or
 * blended, turned into lookup tables, and run along lines, over whole channels and over blocks of
 * pixels; FilterTile then does the same for one tile with margins taken from its neighbours. Most
 * expected bytes come from a simpler route to the same result: a closed formula for the line
 * filter, the portable form for the vector forms, and the whole image filtered at once for the
 * tiles. Tiles are filtered in place, so the tile tests keep an unfiltered copy to read from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imagekit_core/MemoryImage.h"
#include "imagekit/view/FilterKernels.h"
#include "imagekit/view/Filtering.h"
#include "imagekit/view/PImageView.h"

namespace {

// Exact comparison works because amounts are looked up as the constants in the table. An unknown
// amount records a failure and yields the first kernel, so the caller goes on with a valid one.
FilterKernel Kernel(double amount) {
  FilterKernel k[kFilterKernelCount];
  int32_t n = 0;
  GetFilterKernels(k, n);
  for (int i = 0; i < n; ++i) {
    if (k[i].amount == amount) return k[i];
  }
  ADD_FAILURE() << "no kernel " << amount;
  return k[0];
}

std::vector<uint8_t> Filtered(const std::vector<uint8_t>& line, const FilterKernel& k) {
  FilterTables t;
  EXPECT_EQ(BuildFilterTables(k.c, k.taps, t), 0);
  std::vector<uint8_t> out(line.size());
  FilterLine(line.data(), int32_t(line.size()), 1, t, out.data());
  return out;
}

TEST(ImageViewKernels, TableSumsToOneAndAscends) {
  FilterKernel k[kFilterKernelCount];
  int32_t n = 0;
  EXPECT_EQ(GetFilterKernels(k, n), 0);
  ASSERT_EQ(n, 24);
  for (int i = 0; i < n; ++i) {
    // Kernels are symmetric and store one side: c[0] counts once, every other tap twice.
    double s = k[i].c[0];
    for (int j = 1; j < 9; ++j) s += 2 * k[i].c[j];
    EXPECT_NEAR(s, 1.0, 0.000003) << i;
    if (i) {
      EXPECT_LT(k[i - 1].amount, k[i].amount);
    }
    // Taps are processed in groups of three, so a 4-tap kernel is read up to c[5]. The unused
    // entries must be zero to add nothing.
    for (int j = k[i].taps; j < 9; ++j) EXPECT_EQ(k[i].c[j], 0.0);
  }
}

// Each table word holds three 10-bit products in quarter units, for half the centre tap and the
// next two. The second field carries an extra 1 and the third an offset of 16 for its negative
// tap, so at v = 100 they read 34 + 1 = 35 and -7 + 16 = 9. At v = 0 just these extras remain.
TEST(ImageViewKernels, TablesPackThreeQuarterUnitProducts) {
  const FilterKernel k = Kernel(2);  // c2 negative
  FilterTables t;
  ASSERT_EQ(BuildFilterTables(k.c, k.taps, t), 0);
  EXPECT_EQ(t.groups, 1);
  // Offsets: int(1024 x 0.016376) = 16, twice.
  EXPECT_EQ(t.totalOffset, 32);
  // v = 100: Q(0.431755) = 173, Q(0.084621) = 34, Q(-0.016376) = -7.
  EXPECT_EQ(t.table[0][100] & 1023, 173u);
  EXPECT_EQ((t.table[0][100] >> 10) & 1023, 35u);
  EXPECT_EQ((t.table[0][100] >> 20) & 1023, 9u);
  EXPECT_EQ(t.table[0][0], (1u << 10) | (16u << 20));
  EXPECT_EQ(Kernel(40).taps, 4);
  ASSERT_EQ(BuildFilterTables(Kernel(40).c, 4, t), 0);
  // The group count is taps / 3 rounded up: 4 taps need two groups, 7 need three.
  EXPECT_EQ(t.groups, 2);
  ASSERT_EQ(BuildFilterTables(Kernel(165).c, 7, t), 0);
  EXPECT_EQ(t.groups, 3);
  // These taps add up to 1.2 + 2 x (0.6 - 0.2) = 2 instead of 1. The builder refuses them with 19,
  // and FilterChannel passes that status on.
  const double tooMuch[9] = {1.2, 0.6, -0.2};
  EXPECT_EQ(BuildFilterTables(tooMuch, 3, t), 19);
  EXPECT_EQ(FilterChannel(std::vector<uint8_t>(16).data(), 2, 2, tooMuch, 3,
                          std::vector<uint8_t>(16).data()),
            19);
}

// Flat lines may come out slightly brighter, because each group adds 2 quarter units for rounding.
// A zero line through the two-group kernel 40 gives (0 + 4) >> 2 = 1. White stays at 255 by
// clamping, and the single byte 7 serves as its own neighbour on both sides.
TEST(ImageViewKernels, LineFilterGoldenLines) {
  struct Case {
    double amount;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {10, std::vector<uint8_t>(12, 100), std::vector<uint8_t>(12, 101)},
      {165, std::vector<uint8_t>(12, 100), std::vector<uint8_t>(12, 102)},
      {40, std::vector<uint8_t>(12, 0), std::vector<uint8_t>(12, 1)},
      {400, std::vector<uint8_t>(12, 255), std::vector<uint8_t>(12, 255)},
      {10, {0, 0, 0, 0, 255, 255, 255, 255}, {0, 0, 1, 58, 198, 254, 255, 255}},
      {1, {7}, {7}},
  };
  for (const auto& c : cases) EXPECT_EQ(Filtered(c.in, Kernel(c.amount)), c.out) << c.amount;
}

TEST(ImageViewKernels, LineFilterFollowsTheQuarterUnitFormula) {
  // Every kernel, a varied line and a stride: the bytes of the closed formula.
  std::vector<uint8_t> line(37);
  for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t((i * 97 + i * i * 13) % 256);
  FilterKernel ks[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(ks, n);
  for (int ki = 0; ki < n; ++ki) {
    const FilterKernel& k = ks[ki];
    const int32_t T = (k.taps + 2) / 3;
    // Rounds c x v to quarter units: 262144 is 4 x 65536, 32768 is one half, and the shift drops
    // the 16 fraction bits. 0.431755 x 100 is 172.7 quarters and becomes 173; -0.016376 x 100 is
    // -6.55 and becomes -7.
    auto Q = [](double c, int v) { return int32_t(int64_t(c * v * 262144.0 + 32768.0) >> 16); };
    // The output starts as 0xEE so that a write between the strided bytes shows up.
    std::vector<uint8_t> strided(line.size() * 4, 0), out(line.size() * 4, 0xEE);
    for (size_t i = 0; i < line.size(); ++i) strided[i * 4] = line[i];
    FilterTables t;
    ASSERT_EQ(BuildFilterTables(k.c, k.taps, t), 0);
    FilterLine(strided.data(), int32_t(line.size()), 4, t, out.data());
    const int32_t last = int32_t(line.size()) - 1;
    for (int32_t x = 0; x <= last; ++x) {
      // The centre is halved, rounded and then doubled, which can differ from rounding the full
      // tap once. The 2 x T term is the rounding added by the groups.
      int32_t s = 2 * Q(k.c[0] / 2, line[x]) + 2 * T;
      // Positions beyond either end take the first or last byte of the line.
      for (int32_t d = 1; d <= 3 * T - 1; ++d)
        s += Q(k.c[d], line[std::max(0, x - d)]) + Q(k.c[d], line[std::min(last, x + d)]);
      s >>= 2;
      const int expect = s <= 0 ? 0 : s >= 255 ? 255 : s;
      ASSERT_EQ(out[size_t(x) * 4], expect) << "kernel " << ki << " x " << x;
      ASSERT_EQ(out[size_t(x) * 4 + 1], 0xEE);
    }
  }
}

// The integer taps of every table kernel and of blends of them (the blur's kernels).
std::vector<FilterKernel> KernelsAndBlends() {
  FilterKernel k[kFilterKernelCount];
  int32_t n = 0;
  GetFilterKernels(k, n);
  std::vector<FilterKernel> all(k, k + n);
  // Blends each even entry with the one three places on. With 24 kernels that is 11 pairs at three
  // weights, so the list holds 24 + 33 = 57 kernels.
  for (int32_t i = 0; i + 3 < n; i += 2)
    for (double w : {0.13, 0.5, 0.871}) all.push_back(BlendKernels(k[i], k[i + 3], w));
  return all;
}

// A fixed seed gives the same noise on every run. Bits 16 to 23 are used because the low bits of
// such a generator repeat after short periods.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return v;
}

TEST(ImageViewKernels, VectorFormsGiveThePortableBytes) {
  const FilterKernelForms& portable = FilterKernelsPortable();
  std::vector<const FilterKernelForms*> forms;
  // A null form means that this processor does not support it.
  if (FilterKernelsSse2()) forms.push_back(FilterKernelsSse2());
  if (FilterKernelsAvx2()) forms.push_back(FilterKernelsAvx2());
  if (forms.empty()) GTEST_SKIP() << "no vector forms on this processor";
  const auto kernels = KernelsAndBlends();
  for (const FilterKernelForms* f : forms) {
    // Every fifth kernel keeps the run short and still reaches both table kernels and blends.
    for (size_t ki = 0; ki < kernels.size(); ki += 5) {
      const FilterKernel& k = kernels[ki];
      FilterTables t;
      ASSERT_EQ(BuildFilterTables(k.c, k.taps, t), 0);
      double c[9];
      // The centre is halved here as it is in the tables, and 2 x groups is the same rounding term
      // as in the line formula, so the integer taps can reproduce the table results.
      for (int i = 0; i < 9; ++i) c[i] = i == 0 ? k.c[0] / 2 : k.c[i];
      FilterTaps taps;
      ASSERT_TRUE(FitFilterTaps(c, t.products, k.taps - 1, 2 * t.groups, taps));
      // Lengths around the vector widths; rows of extremes and of noise.
      for (int32_t count : {1, 15, 16, 17, 31, 32, 33, 67, 1001}) {
        std::vector<std::vector<uint8_t>> rows;
        // One row for each tap position, the centre in the middle. The pointer array of 17 fits a
        // reach of 8, the farthest a nine-tap kernel goes.
        for (int32_t j = 0; j < 2 * taps.reach + 1; ++j) {
          rows.push_back(Bytes(size_t(count), uint32_t(count * 31 + j)));
          // Every third row gets 0 and 255 in turn at its even positions, which pushes the sums
          // towards both ends of the range.
          if (j % 3 == 1)
            for (int32_t i = 0; i < count; i += 2) rows.back()[size_t(i)] = i % 4 ? 255 : 0;
        }
        const uint8_t* s[17];
        for (size_t j = 0; j < rows.size(); ++j) s[j] = rows[j].data();
        std::vector<uint8_t> want(static_cast<size_t>(count)), got(static_cast<size_t>(count));
        portable.combine(s, count, taps, want.data());
        f->combine(s, count, taps, got.data());
        ASSERT_EQ(got, want) << f->name << " kernel " << ki << " count " << count;
      }
    }
    // Four pixels fill a 16-byte vector and eight a 32-byte one, so the counts fall below, on and
    // above both widths.
    for (int32_t pixels : {1, 3, 4, 7, 8, 9, 250}) {
      const auto x = Bytes(size_t(pixels) * 4, uint32_t(pixels)), b = Bytes(size_t(pixels) * 4, 99u);
      // The masks select the byte sets of pixel types 0, 2, 6 and 8 as the block test lists them;
      // a gain of -1 asks for the blurred value itself. finish works in place, so both forms start
      // from a copy of x.
      for (double gain : {-1.0, 0.0, 0.37, 1.0, 2.5, 5.0})
        for (uint32_t mask : {0xFFFFFF00u, 0x00FFFFFFu, 0xFF000000u, 0x00FF0000u}) {
          auto want = x, got = x;
          portable.finish(want.data(), b.data(), pixels, gain, mask);
          f->finish(got.data(), b.data(), pixels, gain, mask);
          ASSERT_EQ(got, want) << f->name << " pixels " << pixels << " gain " << gain << " mask " << mask;
        }
    }
  }
}

// A block of 4-byte pixels filtered whole, as FilterChannel and the unsharp step filter each
// channel: every table kernel and blends, sharpening and blurring, the filtered pixel types,
// through each kernel form.
TEST(ImageViewKernels, BlockFilterGivesThePerChannelResult) {
  constexpr int32_t kW = 83, kH = 41;
  auto original = Bytes(size_t(kW) * kH * 4, 7u);
  // In byte 1, columns 42 to 59 are a flat 250, and from column 60 on the value rises by 3 a row,
  // up to 120.
  for (int32_t y = 0; y < kH; ++y)  // a hard edge and a smooth ramp besides the noise
    for (int32_t x = 0; x < kW; ++x)
      if (x > kW / 2) original[(size_t(y) * kW + x) * 4 + 1] = uint8_t(x < 60 ? 250 : 3 * y);
  // Unsupported forms are null here and are skipped in the loop. The active form is checked too,
  // even where it is one of the others.
  std::vector<const FilterKernelForms*> forms{&FilterKernelsPortable(), FilterKernelsSse2(), FilterKernelsAvx2(),
                                              &FilterKernelsActive()};
  const auto kernels = KernelsAndBlends();
  struct Type {
    int32_t pixelType;
    std::vector<int> bytes;
  };
  const Type types[] = {{0, {1, 2, 3}}, {2, {0, 1, 2}}, {6, {3}}, {8, {2}}};
  for (size_t ki = 0; ki < kernels.size(); ++ki) {
    const FilterKernel& k = kernels[ki];
    for (double gain : {-1.0, 0.6, 4.9}) {
      // Rotates the types instead of trying all four each time: kernel 0 uses type 0 for the two
      // lower gains and type 2 for 4.9.
      const Type& type = types[(ki + size_t(gain > 1)) % 4];
      std::vector<uint8_t> want = original, blurred(original.size());
      for (int ch : type.bytes) {
        ASSERT_EQ(FilterChannel(original.data() + ch, kW, kH, k.c, k.taps, blurred.data() + ch), 0);
        for (size_t i = 0; i < size_t(kW) * kH; ++i) {
          const int X = original[i * 4 + ch], B = blurred[i * 4 + ch];
          // The cast cuts towards zero, so the two directions round differently. With gain 0.6, X
          // = 100 and B = 90 give 100 + int(6.5) = 106, but B = 110 gives 100 + int(-5.5) = 95.
          // FilterPixels has to match this to the byte.
          const int Y = gain < 0 ? B : X + int(gain * (X - B) + 0.5);
          want[i * 4 + ch] = uint8_t(Y <= 0 ? 0 : Y >= 255 ? 255 : Y);
        }
      }
      for (const FilterKernelForms* f : forms) {
        if (!f) continue;
        auto got = original;
        ASSERT_EQ(FilterPixels(got.data(), kW, kH, k, gain, type.pixelType, f), 0);
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
        // Runs before the exact comparison, so the message tells a large error from one that is
        // off by a single step.
        ASSERT_LE(worst, 1) << f->name << " kernel " << ki << " gain " << gain;
        ASSERT_EQ(got, want) << f->name << " kernel " << ki << " gain " << gain;
      }
    }
  }
  auto px = original;
  EXPECT_EQ(FilterPixels(px.data(), kW, kH, kernels[0], 1.0, 3), -1);  // a type without filtered channels
  EXPECT_EQ(px, original);
}

// The estimate falls faster than the size: going from 1000 to 500 takes it from 18.1 to 7.1268,
// less than half.
TEST(ImageViewKernels, ViewingBlurEstimates) {
  EXPECT_NEAR(ViewingBlurEstimate(0, 1000), 18.1, 1e-9);
  EXPECT_NEAR(ViewingBlurEstimate(0, 500), 7.1268, 1e-3);
  EXPECT_NEAR(ViewingBlurEstimate(2, 64), 0.9496, 1e-3);
}

// Both choosers return false when no kernel suits the value, and the outputs should then not be
// used. The two blur kernels need not be neighbours in the table: here they are entries 2 and 8.
TEST(ImageViewKernels, KernelChoice) {
  int32_t i, a, b;
  double gain, w;
  ASSERT_TRUE(ChooseSharpenKernel(10, 18.1, i, gain));
  EXPECT_EQ(Kernel(10).amount, 10);
  EXPECT_EQ(i, 3);
  EXPECT_NEAR(gain, 3.9422, 1e-3);
  EXPECT_FALSE(ChooseSharpenKernel(40, 18.1, i, gain));
  ASSERT_TRUE(ChooseBlurKernels(-10, 18.1, a, b, w));
  EXPECT_EQ(a, 2);  // amount 5
  EXPECT_EQ(b, 8);  // amount 40
  EXPECT_NEAR(w, 0.98718, 1e-4);
  EXPECT_FALSE(ChooseBlurKernels(-40, 18.1, a, b, w));
  // The weight belongs to the second kernel. The blend has the taps of the longer one, and c[3]
  // comes from it alone because the 3-tap kernel holds zero there.
  const FilterKernel k = BlendKernels(Kernel(5), Kernel(40), 0.25);
  EXPECT_EQ(k.taps, 4);
  EXPECT_NEAR(k.c[3], 0.25 * 0.030791, 1e-12);
  EXPECT_NEAR(k.c[0], 0.25 * 0.283671 + 0.75 * 0.709951, 1e-12);
}

// Tiles of a 40 x 40 image in 16-pixel tiles (3 x 3 grid, partial last row and column).
class ImageViewTileFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first, as the next line uses the global context.
    ToolkitInit();
    gToolkitContext->SetTileMemory(1024);
    ToolkitInterpolate = 0;
    img = std::make_unique<MemImage>(kSize, kSize);
    original = PatternImage(kSize, kSize);
    ASSERT_EQ(img->WriteRectangle(0, 0, kSize - 1, kSize - 1, original.data(), -1, 0), 0);
    // CopyOriginal is passed as a plain function and cannot capture the fixture, so it finds the
    // image through this static pointer.
    gOriginal = &original;
    // Filtering works on pixels in memory, so every tile is loaded before a test starts.
    for (int32_t t = 0; t < 9; ++t) ASSERT_TRUE(Tile(t)->Load());
  }
  void TearDown() override {
    // The view was built on img's raw pointer, so it goes before the image, and both go before the
    // toolkit ends.
    view.reset();
    img.reset();
    ToolkitTerminate();
  }
  MemTile* Tile(int32_t i) const { return img->L(0)->Tile(i); }

  // Reads neighbours from the unfiltered image.
  static bool CopyOriginal(PTile* t, uint8_t* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                           int32_t rowLength) {
    // x and y count from the tile's own corner. Tile 5 is column 2, row 1, so its (0, 0) is image
    // pixel (32, 16). rowLength is in pixels of the destination, which can be wider than the
    // copied part.
    const int32_t col = t->index % 3, row = t->index / 3;
    for (int32_t r = 0; r < h; ++r)
      std::memcpy(dest + size_t(r) * rowLength * 4,
                  gOriginal->data() + (size_t(row * 16 + y + r) * kSize + col * 16 + x) * 4,
                  size_t(w) * 4);
    return true;
  }

  // The whole image filtered at once (edges replicated), channel bytes 1 to 3.
  std::vector<uint8_t> Reference(const FilterKernel& k, double gain) const {
    std::vector<uint8_t> out = original, blurred(original.size());
    for (int ch = 1; ch <= 3; ++ch) {
      EXPECT_EQ(FilterChannel(original.data() + ch, kSize, kSize, k.c, k.taps, blurred.data() + ch), 0);
      for (size_t i = 0; i < size_t(kSize) * kSize; ++i) {
        const int X = original[i * 4 + ch], B = blurred[i * 4 + ch];
        // A negative gain means blurring: the filtered byte is the result, with no unsharp step.
        if (gain < 0) {
          out[i * 4 + ch] = uint8_t(B);
          continue;
        }
        const int Y = X + int(gain * (X - B) + 0.5);
        out[i * 4 + ch] = uint8_t(Y <= 0 ? 0 : Y >= 255 ? 255 : Y);
      }
    }
    return out;
  }

  void ExpectTilesMatch(const std::vector<uint8_t>& ref) {
    for (int32_t t = 0; t < 9; ++t) {
      const MemTile* tile = Tile(t);
      const int32_t col = t % 3, row = t / 3;
      // The last row and column are 40 - 32 = 8 pixels deep, so the loops use the tile's own size,
      // while its place in the image still counts in steps of 16.
      for (int32_t y = 0; y < tile->height; ++y)
        for (int32_t x = 0; x < tile->width; ++x)
          ASSERT_EQ(PixelAt(tile->pixels, size_t(y) * tile->width + x),
                    PixelAt(ref.data(), size_t(row * 16 + y) * kSize + col * 16 + x))
              << "tile " << t << " at " << x << "," << y;
    }
  }

  static constexpr int32_t kSize = 40;
  static std::vector<uint8_t>* gOriginal;
  std::unique_ptr<MemImage> img;
  std::unique_ptr<PImageView> view;
  std::vector<uint8_t> original;
};
std::vector<uint8_t>* ImageViewTileFilter::gOriginal = nullptr;

// The kernel is chosen here with the same value, level and size that FilterTile should use.
// Earlier tiles are already sharpened when later ones are filtered, so CopyOriginal supplies their
// margins from the untouched image; otherwise the seams would differ from the reference.
TEST_F(ImageViewTileFilter, SharpenedTilesJoinWithoutSeams) {
  view = std::make_unique<PImageView>(img.get());
  view->SetFilteringValue(10);
  const double r = ViewingBlurEstimate(0, kSize);
  int32_t index;
  double gain;
  ASSERT_TRUE(ChooseSharpenKernel(10, r, index, gain));
  FilterKernel ks[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(ks, n);
  ASSERT_EQ(ks[index].taps, 3);  // margins cover the whole reach of one group
  for (int32_t t = 0; t < 9; ++t) ASSERT_EQ(FilterTile(*Tile(t), 0, CopyOriginal), 0);
  ExpectTilesMatch(Reference(ks[index], gain));
  // Byte 0 (alpha of type 0) never changes.
  for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(Tile(0)->pixels[y * 64], original[size_t(y) * kSize * 4]);
}

TEST_F(ImageViewTileFilter, BlurredTilesJoinWithoutSeams) {
  view = std::make_unique<PImageView>(img.get());
  const double r = ViewingBlurEstimate(0, kSize);
  // A value whose blend stays within one group of three taps.
  double f = -1;
  int32_t a = 0, b = 0;
  double w = 0;
  FilterKernel ks[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(ks, n);
  // Half steps are exact in float as well as double, so the value given to the view leads to the
  // same pair and weight as found here.
  for (; f > -40; f -= 0.5)
    if (ChooseBlurKernels(f, r, a, b, w) && ks[b].taps == 3) break;
  ASSERT_GT(f, -40);
  view->SetFilteringValue(float(f));
  for (int32_t t = 0; t < 9; ++t) ASSERT_EQ(FilterTile(*Tile(t), 0, CopyOriginal), 0);
  ASSERT_TRUE(ChooseBlurKernels(float(f), r, a, b, w));
  ExpectTilesMatch(Reference(BlendKernels(ks[a], ks[b], w), -1));
}

// With no copy function the margins come from the neighbours' current pixels. Just the centre tile
// is filtered: it has neighbours on all sides, and a second tile would read pixels that this one
// had already changed.
TEST_F(ImageViewTileFilter, NeighboursReadThroughTheirPixelsByDefault) {
  view = std::make_unique<PImageView>(img.get());
  view->SetFilteringValue(10);
  const double r = ViewingBlurEstimate(0, kSize);
  int32_t index;
  double gain;
  ASSERT_TRUE(ChooseSharpenKernel(10, r, index, gain));
  FilterKernel ks[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(ks, n);
  const auto ref = Reference(ks[index], gain);
  ASSERT_EQ(FilterTile(*Tile(4), 0, nullptr), 0);  // the centre tile, all neighbours unfiltered
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      ASSERT_EQ(PixelAt(Tile(4)->pixels, size_t(y) * 16 + x), PixelAt(ref.data(), size_t(16 + y) * kSize + 16 + x));
}

// A refusal must leave the tile's pixels as they were. The status tells which choice failed: -1
// for sharpening or an unsupported type, -2 for blurring; a value of 0 counts as success with
// nothing to do.
TEST_F(ImageViewTileFilter, ChannelsAndRefusals) {
  view = std::make_unique<PImageView>(img.get());
  MemTile* t = Tile(4);
  const std::vector<uint8_t> before(t->pixels, t->pixels + 16 * 16 * 4);
  auto same = [&] { return std::equal(before.begin(), before.end(), t->pixels); };
  EXPECT_EQ(FilterTile(*t, 0, CopyOriginal), 0);  // value 0
  EXPECT_TRUE(same());
  view->SetFilteringValue(60);  // no kernel gives a gain within 0 to 5
  EXPECT_EQ(FilterTile(*t, 0, CopyOriginal), -1);
  EXPECT_TRUE(same());
  view->SetFilteringValue(-60);
  EXPECT_EQ(FilterTile(*t, 0, CopyOriginal), -2);
  EXPECT_TRUE(same());
  view->SetFilteringValue(10);
  for (int32_t type : {3, 4, 5, 9}) {
    EXPECT_EQ(FilterTile(*t, type, CopyOriginal), -1) << type;
    EXPECT_TRUE(same());
  }
  // Type 2 filters bytes 0 to 2; type 8 only byte 2.
  struct Case {
    int32_t type;
    bool changes[4];
  } cases[] = {{2, {true, true, true, false}}, {8, {false, false, true, false}},
               {6, {false, false, false, true}}};
  for (const auto& c : cases) {
    // Restores the tile before each type, since the previous case filtered it in place.
    std::memcpy(t->pixels, before.data(), before.size());
    ASSERT_EQ(FilterTile(*t, c.type, CopyOriginal), 0);
    for (int byte = 0; byte < 4; ++byte) {
      bool changed = false;
      for (size_t i = 0; i < 256; ++i) changed |= t->pixels[i * 4 + byte] != before[i * 4 + byte];
      EXPECT_EQ(changed, c.changes[byte]) << "type " << c.type << " byte " << byte;
    }
  }
}

// With one tile there are no neighbours to read, so filtering that tile alone as a whole channel
// gives the expected bytes.
TEST_F(ImageViewTileFilter, SingleTileLevelReplicatesItsEdges) {
  // Level 2 of the 40 x 40 image is one 10 x 10 tile.
  MemLevel* l2 = img->L(2);
  ASSERT_EQ(l2->TileCount(), 1);
  MemTile* t = l2->Tile(0);
  ASSERT_TRUE(t->Load());
  std::vector<uint8_t> px(t->pixels, t->pixels + size_t(t->width) * t->height * 4);
  view = std::make_unique<PImageView>(img.get());
  const double r = ViewingBlurEstimate(2, 10);
  int32_t a = 0, b = 0;
  double w = 0;
  // Steps down to the first value for which a pair of blur kernels exists; the check after the
  // loop fails the test if there is none.
  float f = -0.5f;
  while (f > -40 && !ChooseBlurKernels(f, r, a, b, w)) f -= 0.5f;
  ASSERT_GT(f, -40);
  view->SetFilteringValue(f);
  FilterKernel ks[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(ks, n);
  const FilterKernel k = BlendKernels(ks[a], ks[b], w);
  // Starts as a copy, so byte 0, which type 0 does not filter, is expected unchanged.
  std::vector<uint8_t> expect = px;
  for (int ch = 1; ch <= 3; ++ch)
    ASSERT_EQ(FilterChannel(px.data() + ch, t->width, t->height, k.c, k.taps, expect.data() + ch), 0);
  ASSERT_EQ(FilterTile(*t, 0, nullptr), 0);
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), t->pixels));
}

}  // namespace

namespace {

// Reports failure without touching the destination, as for a neighbour that cannot be read.
bool FailingCopy(PTile*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }

// A failed neighbour is not an error for FilterTile: it still returns 0 and repeats the tile's own
// edge pixels. The expected bytes therefore come from filtering the 16 x 16 tile as if it were the
// whole image, then applying the unsharp step.
TEST_F(ImageViewTileFilter, UnreadableNeighboursGiveReplicatedEdges) {
  view = std::make_unique<PImageView>(img.get());
  view->SetFilteringValue(10);
  MemTile* t = Tile(4);
  const double r = ViewingBlurEstimate(0, kSize);
  int32_t index;
  double gain;
  ASSERT_TRUE(ChooseSharpenKernel(10, r, index, gain));
  FilterKernel ks[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(ks, n);
  std::vector<uint8_t> px(t->pixels, t->pixels + 16 * 16 * 4), blurred(px.size()), expect = px;
  for (int ch = 1; ch <= 3; ++ch) {
    ASSERT_EQ(FilterChannel(px.data() + ch, 16, 16, ks[index].c, ks[index].taps, blurred.data() + ch), 0);
    for (size_t i = 0; i < 256; ++i) {
      const int X = px[i * 4 + ch], B = blurred[i * 4 + ch];
      const int Y = X + int(gain * (X - B) + 0.5);
      expect[i * 4 + ch] = uint8_t(Y <= 0 ? 0 : Y >= 255 ? 255 : Y);
    }
  }
  ASSERT_EQ(FilterTile(*t, 0, FailingCopy), 0);
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), t->pixels));
}

}  // namespace
