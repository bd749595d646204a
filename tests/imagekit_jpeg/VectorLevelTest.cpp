// The vector-level cap of the environment: the names it takes, and a program started with a cap
// choosing no form above it for the encoder, the colour kernels and the inverse DCT.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>

#include "imagekit/jpeg/JpegEncodeKernels.h"
#include "imagekit/jpeg/JpegIdct.h"
#include "imagekit/jpeg/JpegKernels.h"
#include "imagekit/jpeg/VectorLevel.h"

namespace {

TEST(VectorLevel, NamesOfTheCap) {
  struct Case {
    const char* value;
    VectorLevel level;
  } cases[] = {{"portable", VectorLevel::kPortable}, {"ssse3", VectorLevel::kSsse3},
               {"avx2", VectorLevel::kAvx2},         {"avx512", VectorLevel::kAvx512},
               {nullptr, VectorLevel::kAvx512},      {"", VectorLevel::kAvx512},
               {"AVX2", VectorLevel::kAvx512},       {"sse4", VectorLevel::kAvx512}};
  for (const Case& c : cases) EXPECT_EQ(ParseVectorLevel(c.value), c.level) << (c.value ? c.value : "(unset)");
}

// Exits 0 when no form above the cap was chosen (the cap is read once, in a fresh program).
[[noreturn]] void CheckForms(VectorLevel cap) {
  bool ok = VectorLevelCap() == cap;
  const char* best = JpegEncodeKernelsBest().name;
  if (cap == VectorLevel::kPortable)
    ok = ok && std::strcmp(best, "portable") == 0 && !JpegKernelsVector() && !JpegEncodeKernelsSsse3();
  if (cap <= VectorLevel::kSsse3) ok = ok && !JpegEncodeKernelsAvx2Bmi2() && !JpegIdctDequantPair();
  ok = ok && !JpegEncodeKernelsAvx512();
  std::exit(ok ? 0 : 1);
}

TEST(VectorLevel, AProgramStartedWithACapUsesNoWiderForm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"portable", "ssse3", "avx2"}) {
    SCOPED_TRACE(value);
    setenv("TESSALY_VECTOR_LEVEL", value, 1);
    EXPECT_EXIT(CheckForms(ParseVectorLevel(value)), ::testing::ExitedWithCode(0), "");
  }
  unsetenv("TESSALY_VECTOR_LEVEL");
}

}  // namespace
