// Colour tables (stored form, composition) and the levels curves built into them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"
#include "engine/masks/Levels.h"
#include "engine/images/PickedColorSet.h"

namespace {

// Gives each channel a different curve so that mixed-up channels show. Red wraps around at 256:
// with offset 3, r[252] is 255 and r[253] is 0. Green falls from 255 to 0, and blue rises at half
// speed to 127.
PickedColorSet Ramp(int offset) {
  uint8_t r[256], g[256], b[256];
  for (int i = 0; i < 256; ++i) {
    r[i] = uint8_t(i + offset);
    g[i] = uint8_t(255 - i);
    b[i] = uint8_t(i / 2);
  }
  return PickedColorSet(r, g, b);
}

// Each test works in a new temporary directory that is removed afterwards, so no test sees
// another's file. Ref builds a fresh file reference on each call, which lets a test open the same
// path first for writing and then for reading.
class ColorTableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this has to be a writable array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/tessaly-tables-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  FicNom Ref() const {
    return FicNom(NFSName((dir + "/tables").c_str()),
                  FileTypePtr::ConstructFromCode(TypeCode("TEMP")));
  }
  // Reads the file without BinaryStream, so the stored layout is checked independently of the
  // reader. A file that cannot be opened gives an empty vector.
  std::vector<unsigned char> Bytes() const {
    std::ifstream in(dir + "/tables", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir;
};

TEST_F(ColorTableFileTest, ValidRecordRoundTripsIn812Bytes) {
  const PickedColorSet written = Ramp(3);
  {
    BinaryStream out(Ref(), BinaryStream::kCreate);
    // Write, Read and Flush return true on failure, hence the EXPECT_FALSE on the good path.
    EXPECT_FALSE(written.Write(out));
    EXPECT_FALSE(out.Flush());
  }
  const auto bytes = Bytes();
  ASSERT_EQ(bytes.size(), PickedColorSet::kStoredSize);
  // The record is one valid byte, then red from 1, green from 257 and blue from 513. That makes 1
  // + 3 x 256 = 769 bytes, and zeros fill the remaining 43 up to 812.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 3);        // red[0]
  EXPECT_EQ(bytes[257], 255);    // green[0]
  EXPECT_EQ(bytes[513 + 255], 127);  // blue[255]
  for (size_t i = 769; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;

  BinaryStream in(Ref(), BinaryStream::kRead);
  PickedColorSet read;
  EXPECT_FALSE(read.Read(in));
  EXPECT_EQ(read.valid, 1);
  EXPECT_EQ(0, std::memcmp(read.tables, written.tables, sizeof read.tables));
}

TEST_F(ColorTableFileTest, InvalidRecordIsOneZeroByteAndReadKeepsTables) {
  {
    BinaryStream out(Ref(), BinaryStream::kCreate);
    EXPECT_FALSE(PickedColorSet().Write(out));
  }
  EXPECT_EQ(Bytes(), std::vector<unsigned char>{0});
  BinaryStream in(Ref(), BinaryStream::kRead);
  // Reading into filled tables shows what a zero record does: it clears valid and leaves the
  // colours alone.
  PickedColorSet read = Ramp(9);
  EXPECT_FALSE(read.Read(in));
  EXPECT_EQ(read.valid, 0);
  EXPECT_EQ(read.tables[0][0], 9);  // untouched
}

TEST_F(ColorTableFileTest, TruncatedRecordReportsFailure) {
  {
    BinaryStream out(Ref(), BinaryStream::kCreate);
    // The first byte 1 announces a full record, but only 300 bytes follow in all, so Read has to
    // report the failure.
    const uint8_t part[300] = {1};
    out.Write(part, sizeof part);
  }
  BinaryStream in(Ref(), BinaryStream::kRead);
  PickedColorSet read;
  EXPECT_TRUE(read.Read(in));
}

TEST(ColorTablesTest, ComposeAppliesInnerFirstAndPassesInvalidThrough) {
  const PickedColorSet outer = Ramp(1), inner = Ramp(2), none;
  PickedColorSet out;
  // Each result is outer[inner[i]]. In red the offsets add up, so i becomes i + 3, wrapping at
  // 256; in green the two reversals cancel out.
  ComposeColorTables(out, outer, inner);
  EXPECT_EQ(out.valid, 1);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(out.tables[0][i], outer.tables[0][inner.tables[0][i]]);
    EXPECT_EQ(out.tables[1][i], i);  // 255 - (255 - i)
  }
  // An invalid set counts as no change, so the result is a copy of the other one. Only when both
  // are invalid is the result invalid too, although out was valid from the call before.
  ComposeColorTables(out, none, inner);
  EXPECT_EQ(0, std::memcmp(out.tables, inner.tables, sizeof out.tables));
  EXPECT_EQ(out.valid, 1);
  ComposeColorTables(out, outer, none);
  EXPECT_EQ(0, std::memcmp(out.tables, outer.tables, sizeof out.tables));
  ComposeColorTables(out, none, none);
  EXPECT_EQ(out.valid, 0);
}

TEST(ColorTablesTest, LookupConstructionIndexesTheSource) {
  uint8_t src[256], r[256], g[256], b[256];
  for (int i = 0; i < 256; ++i) {
    src[i] = uint8_t(255 - i);
    r[i] = uint8_t(i);
    g[i] = 0;
    b[i] = 255;
  }
  // Each entry is looked up through src: for i = 10, src gives 245 and r[245] is 245. The expected
  // values below also fix the argument order here: the last table ends up in tables[1] and the one
  // before it in tables[2].
  const PickedColorSet s(src, r, g, b);
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(s.tables[0][10], 245);
  EXPECT_EQ(s.tables[1][10], 255);
  EXPECT_EQ(s.tables[2][10], 0);
}

// --- levels ---------------------------------------------------------------------------------

std::vector<int> Table(const LevelsChannel& c) {
  uint8_t t[256];
  c.BuildTable(t);
  // Widened to int so that a failed comparison prints numbers and not characters.
  return std::vector<int>(t, t + 256);
}

TEST(LevelsTest, DefaultsGiveTheIdentity) {
  const auto t = Table(LevelsChannel());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
}

TEST(LevelsTest, InputPointSettersKeepBlackBelowWhite) {
  struct Case {
    const char* name;
    int white0, black, white;  // white0 set first, then black; then white when not -1
    int wantBlack, wantWhite;
  } cases[] = {
      {"black capped at 253", 255, 255, -1, 253, 255},
      {"black above white resets white", 200, 220, -1, 220, 255},
      {"white at least 2", 255, 0, 1, 0, 2},
      {"white below black resets black", 255, 100, 50, 0, 50},
  };
  for (const auto& c : cases) {
    LevelsChannel ch;
    // A gamma other than 1 makes it visible whether a setter resets it.
    ch.gamma = 2.0f;
    ch.SetInputWhite(c.white0, false);
    // With false the gamma is kept. Black stops at 253, and a black point that passes the white
    // point sends white back to 255.
    ch.SetInputBlack(c.black, false);
    // With true the setter also puts gamma back to 1. White stops at 2 from below, and a white
    // point under the black point sends black back to 0.
    if (c.white >= 0) ch.SetInputWhite(c.white, true);
    EXPECT_EQ(ch.inputBlack, c.wantBlack) << c.name;
    EXPECT_EQ(ch.inputWhite, c.wantWhite) << c.name;
    EXPECT_FLOAT_EQ(ch.gamma, c.white >= 0 ? 1.0f : 2.0f) << c.name;
  }
}

TEST(LevelsTest, EstimateGammaCases) {
  struct Case {
    const char* name;
    int outputWhite, target, sample;
    double want;
  } cases[] = {
      {"grey 64 to 127", 255, 127, 64, std::log(255.0 / 64) / std::log(255.0 / 127)},
      {"sample at the white point", 255, 127, 255, 1.0},
      {"sample at the black point", 255, 127, 0, 1.0},
      {"target at the output black", 255, 0, 64, 1.0},
      {"target at the output white: upper limit", 255, 255, 64, 10.0},
      {"target beyond the output white: lower limit", 200, 220, 64, 0.1},
      {"clamped low", 255, 1, 250, 0.1},
  };
  for (const auto& c : cases) {
    LevelsChannel ch;
    ch.SetOutputWhite(uint8_t(c.outputWhite));
    ch.SetTarget(uint8_t(c.target));
    // The estimate is log(white / sample) / log(output white / target), here about 1.98 for 64 to
    // 127. It is held between 0.1 and 10, and samples at either end of the input range give 1,
    // where the logarithms are of no use.
    ch.EstimateGamma(c.sample);
    EXPECT_NEAR(ch.gamma, c.want, 1e-4) << c.name;
  }
  // The estimated gamma carries the sample to the target.
  LevelsChannel ch;
  // No target is set here, so this also relies on a new channel aiming at 127.
  ch.EstimateGamma(64);
  EXPECT_NEAR(Table(ch)[64], 127, 1);
}

TEST(LevelsTest, TableFormsAndLimits) {
  LevelsChannel ch;
  ch.SetOutputBlack(40);
  auto t = Table(ch);
  EXPECT_EQ(t[0], 40);
  EXPECT_EQ(t[255], 255);  // 215 + 40
  EXPECT_EQ(t[128], 40 + 108);  // 215 * 128 / 255 = 107.9

  LevelsChannel ranged;
  ranged.SetInputBlack(50, true);
  // Inputs 50 to 150 are stretched over 0 to 255, so 100 gives 50 x 255 / 100 = 127.5.
  ranged.SetInputWhite(150, true);
  t = Table(ranged);
  EXPECT_EQ(t[0], 0);    // below the black point: limited to 0
  EXPECT_EQ(t[50], 0);
  EXPECT_EQ(t[100], 128);  // 127.5 rounds away from zero
  EXPECT_EQ(t[150], 255);
  EXPECT_EQ(t[200], 255);

  ranged.gamma = 2.0f;  // power form; below the black point gives the output black
  ranged.SetOutputBlack(10);
  t = Table(ranged);
  EXPECT_EQ(t[20], 10);
  // 100 lies halfway between the input points. Gamma 2 means the power 1 / 2, so 0.5 becomes
  // 0.707; times the output range 245 that rounds to 173, and the output black 10 makes 183.
  EXPECT_EQ(t[100], 10 + int(std::round(245 * std::sqrt(0.5))));
}

TEST(LevelsTest, SetAppliesColourCurveThenMaster) {
  LevelsSet set;
  set.Reset();
  // 0x0110 does not fit a byte; only 0x10 = 16 is kept as the output black.
  const int16_t black[3] = {0x0110, 0, 0}, grey[3] = {127, 127, 127}, white[3] = {255, 200, 255};
  set.SetTargets(black, grey, white);
  EXPECT_EQ(set.channels[LevelsSet::kRed].outputBlack, 0x10);  // the low byte
  EXPECT_EQ(set.channels[LevelsSet::kGreen].outputWhite, 200);
  // Set only so that the reset by SetInputBlacks can be seen.
  set.channels[LevelsSet::kMaster].SetOutputBlack(100);
  const int16_t blacks[3] = {0, 0, 255};
  set.SetInputBlacks(blacks);  // resets the master
  EXPECT_EQ(set.channels[LevelsSet::kMaster].outputBlack, 0);
  EXPECT_EQ(set.channels[LevelsSet::kBlue].inputBlack, 253);

  // This has to come after SetInputBlacks, which would reset the master again.
  set.channels[LevelsSet::kMaster].SetOutputWhite(128);
  PickedColorSet out;
  set.BuildColorTables(out);
  EXPECT_EQ(out.valid, 1);
  uint8_t master[256], red[256], green[256], blue[256];
  set.BuildTables(master, red, green, blue, nullptr);
  for (int i = 0; i < 256; ++i) {
    // The colour curve is applied first and the master to its result, so red 255 stays 255 and
    // then becomes 128.
    EXPECT_EQ(out.tables[0][i], master[red[i]]);
    EXPECT_EQ(out.tables[1][i], master[green[i]]);
  }
  EXPECT_EQ(out.tables[0][255], 128);
}

}  // namespace

// A gamma that is no usable number (none, negative, not a number, endless) still gives a table
// (the sanitizer sees any conversion of a value made from NaN); not a number gives the output black.
TEST(LevelsTest, AnUnusableGammaStillGivesATable) {
  for (float g : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    LevelsChannel c;
    c.SetInputBlack(30, true);
    c.SetOutputBlack(20);
    c.SetOutputWhite(220);
    c.gamma = g;
    uint8_t t[256], again[256];
    c.BuildTable(t);
    c.BuildTable(again);
    // Two builds from the same channel must agree byte for byte, even where no particular values
    // are expected.
    EXPECT_EQ(0, std::memcmp(t, again, 256)) << g;
    // Only a NaN differs from itself. The loop starts at the input black 30, and from there on
    // each entry is the output black 20.
    if (g != g) {
      for (int i = 30; i < 256; ++i) EXPECT_EQ(t[i], 20) << i;
    }
  }
}
