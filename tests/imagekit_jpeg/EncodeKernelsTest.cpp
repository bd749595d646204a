// The encoder's entropy-coding kernels: every vector form gives its portable twin's results,
// alone and in whole coded streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/JpegEncodeKernels.h"
#include "imagekit/jpeg/JpegEncoder.h"
#include "imagekit_jpeg/JpegTestUtil.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

std::vector<const JpegEncodeKernels*> VectorForms() {
  std::vector<const JpegEncodeKernels*> v;
  if (JpegEncodeKernelsSsse3()) v.push_back(JpegEncodeKernelsSsse3());
  if (JpegEncodeKernelsSsse3Bmi2()) v.push_back(JpegEncodeKernelsSsse3Bmi2());
  if (JpegEncodeKernelsAvx2Bmi2()) v.push_back(JpegEncodeKernelsAvx2Bmi2());
  if (JpegEncodeKernelsAvx512()) v.push_back(JpegEncodeKernelsAvx512());
  return v;
}

// Quantized blocks as the encoder meets them: mostly zeros towards the end, small values, and
// values past the clamp (-32768..32767).
void FillBlock(Rng& rng, int kind, int16_t* q) {
  for (int i = 0; i < 64; ++i) {
    const uint32_t r = rng.Next();
    switch (kind) {
      case 0:  // anything
        q[i] = int16_t(r);
        break;
      case 1:  // small, sparse
        q[i] = (r & 3) ? 0 : int16_t(int(r >> 4) % 7 - 3);
        break;
      case 2:  // around the clamp and the bit-length steps
        q[i] = int16_t((r & 1 ? -1 : 1) * int(1u << ((r >> 1) % 12)) + int((r >> 8) % 3) - 1);
        break;
      default:  // the extremes
        q[i] = (r & 1) ? int16_t(-32768) : int16_t(32767);
        break;
    }
  }
}

TEST(JpegEncodeKernels, PrepareBlockMatchesPortable) {
  const JpegEncodeKernels& port = JpegEncodeKernelsPortable();
  const auto forms = VectorForms();
  if (forms.empty()) GTEST_SKIP() << "no vector forms on this processor";
  Rng rng{7};
  for (int kind = 0; kind < 4; ++kind)
    for (int iter = 0; iter < 500; ++iter) {
      alignas(64) int16_t q[64];
      FillBlock(rng, kind, q);
      if (iter == 0) std::memset(q, 0, sizeof q);
      alignas(64) int16_t bits[64], sizes[64];
      const uint64_t mask = port.prepareBlock(q, bits, sizes);
      for (const JpegEncodeKernels* k : forms) {
        SCOPED_TRACE(k->name);
        alignas(64) int16_t vbits[64], vsizes[64];
        ASSERT_EQ(k->prepareBlock(q, vbits, vsizes), mask);
        ASSERT_EQ(0, std::memcmp(vsizes, sizes, sizeof sizes));
        ASSERT_EQ(0, std::memcmp(vbits, bits, sizeof bits));
      }
    }
}

TEST(JpegEncodeKernels, PortablePrepareMasksTheZigzagOrder) {
  // Natural index 8 (row 1, column 0) is zig-zag position 2; -5 is 3 bits, sent as 010; its table
  // index is 3 x 16 plus the run of 1 zero from the DC.
  alignas(64) int16_t q[64] = {};
  q[8] = -5;
  q[63] = 1024;  // clamped to 1023: 10 bits, all ones
  alignas(64) int16_t bits[64], sizes[64];
  EXPECT_EQ(JpegEncodeKernelsPortable().prepareBlock(q, bits, sizes), (uint64_t(1) << 2) | (uint64_t(1) << 63));
  EXPECT_EQ(sizes[8], 3 * 16 + 1);
  EXPECT_EQ(bits[8], 2);
  EXPECT_EQ(sizes[63], 10 * 16 + 62);
  EXPECT_EQ(bits[63], 1023);
}

// Natural index of each zig-zag position, walked along the anti-diagonals.
std::vector<int> ZigzagWalk() {
  std::vector<int> order;
  for (int d = 0; d < 15; ++d)
    for (int j = 0; j <= d; ++j) {
      const int row = d % 2 ? j : d - j, col = d - row;
      if (row < 8 && col < 8) order.push_back(row * 8 + col);
    }
  return order;
}

// One coefficient at a time at every natural index: each form sets exactly its zig-zag bit and
// gives it the table index of a run from the DC.
TEST(JpegEncodeKernels, PrepareBlockPlacesEachPositionInZigzagOrder) {
  const std::vector<int> zigzag = ZigzagWalk();
  ASSERT_EQ(zigzag.size(), 64u);
  ASSERT_EQ(zigzag[2], 8);
  std::vector<const JpegEncodeKernels*> all = VectorForms();
  all.push_back(&JpegEncodeKernelsPortable());
  for (const JpegEncodeKernels* f : all) {
    SCOPED_TRACE(f->name);
    for (int k = 0; k < 64; ++k) {
      const int i = zigzag[k];
      alignas(64) int16_t q[64] = {}, bits[64], sizes[64];
      q[i] = -3;  // 2 bits, sent as 00
      ASSERT_EQ(f->prepareBlock(q, bits, sizes), uint64_t(1) << k) << "position " << k;
      EXPECT_EQ(sizes[i], 2 * 16 + k - 1) << "position " << k;
      EXPECT_EQ(bits[i], 0) << "position " << k;
    }
  }
}

TEST(JpegEncodeKernels, StuffBytesMatchesPortableAndStopsAtTheEnd) {
  std::vector<const JpegEncodeKernels*> all = VectorForms();
  all.push_back(&JpegEncodeKernelsPortable());
  Rng rng{11};
  for (int n : {0, 1, 15, 16, 17, 31, 32, 33, 100, 257})
    for (int iter = 0; iter < 50; ++iter) {
      std::vector<uint8_t> src(n);
      const int ffRate = iter % 3 == 0 ? 2 : (iter % 3 == 1 ? 64 : 100000);  // dense, sparse, none
      std::size_t ffs = 0;
      for (auto& b : src) {
        b = (rng.Next() % ffRate == 0) ? 0xFF : uint8_t(rng.Next() % 255);
        ffs += b == 0xFF;
      }
      std::vector<uint8_t> expect;
      for (uint8_t b : src) {
        expect.push_back(b);
        if (b == 0xFF) expect.push_back(0);
      }
      ASSERT_EQ(expect.size(), src.size() + ffs);
      for (const JpegEncodeKernels* k : all) {
        SCOPED_TRACE(testing::Message() << k->name << ", " << n << " bytes");
        // Exactly enough room: the stuffed bytes, nothing more.
        std::vector<uint8_t> out(expect.size() + 32, 0xAA);
        uint8_t* end = k->stuffBytes(src.data(), src.size(), out.data(), out.data() + expect.size());
        ASSERT_EQ(end, out.data() + expect.size());
        ASSERT_TRUE(std::equal(expect.begin(), expect.end(), out.begin()));
        for (std::size_t i = expect.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA);
        // One byte short: fails, and writes nothing past the end it was given.
        if (expect.empty()) continue;
        std::fill(out.begin(), out.end(), 0xAA);
        ASSERT_EQ(k->stuffBytes(src.data(), src.size(), out.data(), out.data() + expect.size() - 1), nullptr);
        for (std::size_t i = expect.size() - 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA);
      }
    }
}

TEST(JpegEncodeKernels, GroupsMatchPortable) {
  const auto forms = VectorForms();
  if (forms.empty()) GTEST_SKIP() << "no vector forms on this processor";
  Rng rng{13};
  for (int count : {2, 30, 32, 34, 64, 96, 126}) {
    std::vector<uint8_t> in(3 * count);
    for (auto& b : in) b = uint8_t(rng.Next());
    const uint8_t *y0 = in.data(), *y1 = y0 + count, *cb = y1 + count, *cr = cb + count / 2;
    std::vector<uint8_t> expect(3 * count + 16, 0xAA);
    JpegEncodeKernelsPortable().groups22(y0, y1, cb, cr, count, expect.data());
    EXPECT_EQ(expect[4], cb[0]);
    EXPECT_EQ(expect[3 * count - 1], cr[count / 2 - 1]);
    for (const JpegEncodeKernels* k : forms) {
      std::vector<uint8_t> got(3 * count + 16, 0xAA);
      k->groups22(y0, y1, cb, cr, count, got.data());
      EXPECT_EQ(got, expect) << k->name << ", " << count << " pixels";
    }
  }
}

TEST(JpegEncodeKernels, ColourMatchesPortable) {
  const auto forms = VectorForms();
  if (forms.empty()) GTEST_SKIP() << "no vector forms on this processor";
  Rng rng{19};
  for (int n : {3, 4})
    for (int count : {1, 15, 16, 17, 31, 64, 100})
      for (int iter = 0; iter < 200; ++iter) {
        std::vector<uint8_t> src(std::size_t(count) * n);
        const bool extremes = iter % 2;
        for (auto& b : src) b = extremes ? ((rng.Next() & 1) ? 255 : 0) : uint8_t(rng.Next());
        std::vector<uint8_t> expect(4 * count, 0xAA);
        JpegEncodeKernelsPortable().rgbToYcc(src.data(), n, count, &expect[0], &expect[count], &expect[2 * count],
                                             n == 4 ? &expect[3 * count] : nullptr);
        for (const JpegEncodeKernels* k : forms) {
          std::vector<uint8_t> got(4 * count, 0xAA);
          k->rgbToYcc(src.data(), n, count, &got[0], &got[count], &got[2 * count], n == 4 ? &got[3 * count] : nullptr);
          ASSERT_EQ(got, expect) << k->name << ", " << n << " channels, " << count << " pixels";
        }
      }
}

TEST(JpegEncodeKernels, TwoByTwoColourMatchesPortable) {
  const auto forms = VectorForms();
  if (forms.empty()) GTEST_SKIP() << "no vector forms on this processor";
  Rng rng{17};
  for (int count : {2, 14, 16, 18, 32, 64, 96}) {
    for (int iter = 0; iter < 200; ++iter) {
      std::vector<uint8_t> r0(3 * count), r1(3 * count);
      const int mode = iter % 3;  // random, extremes only, one level
      const uint8_t level = uint8_t(rng.Next());
      for (auto* row : {&r0, &r1})
        for (auto& b : *row) b = mode == 0 ? uint8_t(rng.Next()) : (mode == 1 ? ((rng.Next() & 1) ? 255 : 0) : level);
      std::vector<uint8_t> expect(3 * count, 0xAA);
      JpegEncodeKernelsPortable().rgbToYcc22(r0.data(), r1.data(), count, &expect[0], &expect[count],
                                             &expect[2 * count], &expect[2 * count + count / 2]);
      for (const JpegEncodeKernels* k : forms) {
        std::vector<uint8_t> got(3 * count, 0xAA);
        k->rgbToYcc22(r0.data(), r1.data(), count, &got[0], &got[count], &got[2 * count], &got[2 * count + count / 2]);
        ASSERT_EQ(got, expect) << k->name << ", " << count << " pixels";
      }
    }
  }
}

// Whole streams through the encoder on each form: the same bytes as on the portable one, for
// every channel count and sub-sampling (and the source as 4:2:0 leaves it), on content that reaches long zero runs, every bit
// length and 0xFF bytes, over a stream long enough to be stuffed in several pieces.
TEST(JpegEncodeKernels, EncoderStreamsEqualOnEveryForm) {
  std::vector<const JpegEncodeKernels*> forms = VectorForms();
  if (forms.empty()) GTEST_SKIP() << "no vector forms on this processor";
  forms.insert(forms.begin(), &JpegEncodeKernelsPortable());
  struct Layout {
    int size, channels, code, quality;
  } layouts[] = {{64, 1, 17, 1}, {64, 3, 17, 20}, {48, 3, 34, 200}, {64, 4, 34, 2}, {32, 4, 17, 50}, {256, 3, 17, 1}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(testing::Message() << l.size << " px, " << l.channels << " channels, code " << l.code << ", q "
                                    << l.quality);
    std::vector<uint8_t> tile = jpegtest::MakeTile(l.size, l.size, l.channels, 3);
    Rng rng{5};
    for (std::size_t i = 0; i < tile.size() / 2; ++i) tile[i] = uint8_t(rng.Next());  // noise over half
    std::vector<std::vector<uint8_t>> streams, sources;
    for (const JpegEncodeKernels* f : forms) {
      JpegEncodeKernelsSetActive(f);
      JpegEncoder* e = nullptr;
      ASSERT_EQ(JpegEncoderCreate(&e), 0);
      JpegEncoderSetQuality(e, l.quality);
      if (l.code == 17) JpegEncoderSetNoSubsampling(e);
      else JpegEncoderSetSubsampling(e, l.code);
      ASSERT_EQ(JpegEncoderSetTileSize(e, l.size, l.size, l.channels), 0);
      ASSERT_EQ(JpegEncoderKeepHeader(e, nullptr, nullptr), 0);
      std::vector<uint8_t> px = tile;  // 4:2:0 converts over the source
      std::vector<uint8_t> out(tile.size() * 7 + 2048);
      const uint32_t n = JpegEncoderEncodeTile(e, px.data(), out.data(), out.size());
      JpegEncoderFree(e);
      ASSERT_GT(n, 0u) << f->name;
      out.resize(n);
      streams.push_back(out);
      sources.push_back(px);
    }
    JpegEncodeKernelsSetActive(nullptr);
    for (std::size_t i = 1; i < forms.size(); ++i) {
      EXPECT_TRUE(streams[i] == streams[0]) << forms[i]->name;
      EXPECT_TRUE(sources[i] == sources[0]) << forms[i]->name << ": source after coding";
    }
  }
}

}  // namespace
