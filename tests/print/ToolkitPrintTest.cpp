#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/StreamFixture.h"
#include "print/ToolkitPrintSurface.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

class ToolkitPrintTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    xvt_test::EnsureApp();
  }
  void TearDown() override {
    xvt_print_set_pdf_file(nullptr);
    TempDirTest::TearDown();
  }
};

// Two pages of bands go through the printer port onto the toolkit's print job; without a printer
// the job is a PDF file, whose page count and size are read back with pdfinfo.
TEST_F(ToolkitPrintTest, TwoPagesOfBandsReachAPdfFile) {
  if (std::system("pdfinfo -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is not installed";
  const std::string pdf = Path("print.pdf");
  xvt_print_set_pdf_file(pdf.c_str());
  long size = 0;
  PRINT_RCD* rec = xvt_print_create(&size);
  ASSERT_NE(rec, nullptr);
  WINDOW win = xvt_print_open(rec, "Tessaly test");
  ASSERT_NE(win, NULL_WIN);
  const uint8_t colours[2][3] = {{0, 0, 255}, {255, 0, 0}};  // red, then blue (bytes are blue, green, red)
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(xvt_print_open_page(win));
    ToolkitPrintSurface surface(win);
    PrinterDeviceContext record;
    record.device = &surface;
    record.xScale = record.yScale = 96 / 25.4f;
    PrinterPort port;
    port.Attach(&record);
    BandBitmap band(100, 40, 96);
    uint8_t* bits = nullptr;
    ASSERT_EQ(band.AllocBits(&bits), 0);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 100; ++x)
        for (int c = 0; c < 3; ++c) bits[y * band.RowBytes() + 3 * x + c] = colours[page][c];
    for (int b = 0; b < 3; ++b) {  // three bands down the page, stretched to twice their size
      const RCT source{0, 0, 40, 100};
      const RCT dest{short(40 + 80 * b), 40, short(120 + 80 * b), 240};
      EXPECT_EQ(port.DrawBitmap(band, source, dest), 0);
    }
    ASSERT_TRUE(xvt_print_close_page(win));
  }
  ASSERT_TRUE(xvt_print_close(win));
  xvt_print_destroy(rec);
  char written[1024];
  xvt_print_get_pdf_file(written, sizeof written);
  EXPECT_EQ(std::string(written), pdf);
  const std::string cmd = "pdfinfo '" + pdf + "' > '" + Path("info.txt") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto bytes = Bytes("info.txt");
  const std::string info(bytes.begin(), bytes.end());
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:"), std::string::npos) << info;
  // The default paper of a PDF job: A4 (595 x 842 points) or Letter (612 x 792).
  EXPECT_TRUE(info.find("595") != std::string::npos || info.find("612") != std::string::npos) << info;
}

}  // namespace
