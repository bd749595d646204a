#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/StreamFixture.h"
#include "print/PostScriptOutput.h"

namespace {

struct Lines {
  std::vector<std::string> all;
  TPostScriptOutput::Channel Channel() {
    return [this](const std::string& l) { all.push_back(l); };
  }
};

TEST(PostScriptTest, NumbersAndOperators) {
  struct { double v; const char* text; } numbers[] = {{12.5, "12.5"}, {3, "3."}, {0.0004, "0."}, {-1.23456, "-1.235"}, {28.346457, "28.346"}};
  for (auto& n : numbers) EXPECT_EQ(TPostScriptOutput::Number(n.v), n.text);
  Lines out;
  TPostScriptOutput port(out.Channel());
  port.SetMatrix(1, 0, 0, 1, 10, 20);
  port.MoveTo(0.5, 1);
  port.Clip(true, false);
  port.Clip(false, true);
  ASSERT_EQ(out.all.size(), 5u);
  EXPECT_EQ(out.all[0], "[1. 0. 0. 1. 28.346 56.693]concat");
  EXPECT_EQ(out.all[1], "1.417 2.835 moveto");
  EXPECT_EQ(out.all[2], "eoclip");
  EXPECT_EQ(out.all[3], "currentflat dup{gsave{flattenpath clip}stopped{grestore 2 mul dup setflat");
  EXPECT_EQ(out.all[4], "dup 200 ge{pop pop exit}if}{grestore setflat exit}ifelse}loop flattenpath clip setflat");
}

// The emitted clip path is real PostScript: Ghostscript renders a page that is black exactly
// inside the path (a triangle with a curved side in millimetres at 72 dots an inch).
class PostScriptRenderTest : public TempDirTest {};

TEST_F(PostScriptRenderTest, GhostscriptRendersTheClippedPage) {
  if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed";
  Lines out;
  TPostScriptOutput port(out.Channel());
  port.NewPath();
  port.MoveTo(10, 10);
  port.LineTo(60, 10);
  port.CurveTo(70, 30, 50, 50, 10, 60);
  port.ClosePath();
  port.Clip(false, true);
  std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [283 283] >> setpagedevice\n";
  for (const std::string& l : out.all) ps += l + "\n";
  ps += "0 setgray 0 0 283 283 rectfill\nshowpage\n";
  Put("clip.ps", S(ps.c_str()));
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile='" + Path("page.pgm") +
                          "' '" + Path("clip.ps") + "' > '" + Path("gs.log") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << std::string(Bytes("gs.log").begin(), Bytes("gs.log").end());
  const auto pgm = Bytes("page.pgm");
  // A "P5" header, then the 283 x 283 bytes, rows from the top of the page (PostScript y grows
  // upwards).
  ASSERT_GE(pgm.size(), size_t(283 * 283 + 2));
  ASSERT_EQ(pgm[0], 'P');
  ASSERT_EQ(pgm[1], '5');
  const size_t start = pgm.size() - 283 * 283;
  auto gray = [&](double xmm, double ymm) {
    const int x = int(xmm * 72 / 25.4), y = 282 - int(ymm * 72 / 25.4);
    return int(pgm[start + size_t(y) * 283 + size_t(x)]);
  };
  EXPECT_EQ(gray(20, 20), 0);      // inside the path
  EXPECT_EQ(gray(80, 80), 255);    // outside it
  EXPECT_EQ(gray(5, 5), 255);
  EXPECT_EQ(gray(55, 45), 255);    // beyond the curved side
}

}  // namespace
