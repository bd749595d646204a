/*
 * Checks the raw pixel image by numbering its pixels, running one operation and reading pixels
 * back. Number writes each pixel's coordinates through PixelAddress, At reads them the same way,
 * and Numbered gives the value expected for a source position, so a moved block shows where it
 * came from. The last test also draws into a toolkit window and reads that window's backing image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <memory>

#include "graphics/render/OffscreenImage.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// Every pixel holds its own coordinates, with a different fourth byte.
void Number(OffscreenImage& image)
{
    for (int y = 0; y < image.ImageHeight(); ++y)
        for (int x = 0; x < image.ImageWidth(); ++x) {
            // x sits above the low 12 bits and y in them, so (3, 2) becomes 0xA0003002; the two
            // stay apart while y is below 4096.
            const uint32_t v = 0xA0000000u | uint32_t(x) << 12 | uint32_t(y);
            std::memcpy(image.PixelAddress(x, y), &v, 4);
        }
}

uint32_t At(OffscreenImage& image, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, image.PixelAddress(x, y), 4);
    return v;
}

uint32_t Numbered(int x, int y) { return 0xA0000000u | uint32_t(x) << 12 | uint32_t(y); }

long Quiet(WINDOW, EVENT*) { return 0; }

}  // namespace

TEST(OffscreenImageTest, RowsFollowAtTheStride)
{
    std::unique_ptr<OffscreenImage> image(OffscreenImage::Create(100, 50));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->RowPixels(), 100);
    uint8_t* row = image->Row(3);
    // NextRow advances the pointer passed in and answers the stride in bytes: 100 pixels of 4
    // bytes make 400.
    EXPECT_EQ(image->NextRow(row), 400);
    EXPECT_EQ(row, image->Row(4));
    image->PrevRow(row);
    EXPECT_EQ(row, image->Row(3));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(image->RowPointer(7)), image->Row(7));
    EXPECT_EQ(OffscreenImage::Create(0, 10), nullptr);
}

TEST(OffscreenImageTest, ScrollMovesTheKeptBlockAndRefusesAShiftPastTheImage)
{
    struct Case {
        int16_t dx, dy;
        int32_t answer;
    };
    const Case cases[] = {{0, 0, 0}, {10, 0, 0}, {-7, 0, 0}, {0, 5, 0}, {3, -4, 0}, {-12, 9, 0},
                          {100, 0, -1}, {-100, 0, -1}, {0, 50, -1}, {150, -70, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        std::unique_ptr<OffscreenImage> image(OffscreenImage::Create(100, 50));
        Number(*image);
        EXPECT_EQ(image->Scroll(c.dx, c.dy), c.answer);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) {
                // The pixel now at (x, y) came from (x - dx, y - dy): after a scroll by (3, -4),
                // (3, 0) must hold the number of (0, 4). After an accepted scroll, pixels whose
                // source lies outside the image are not compared.
                const int sx = x - c.dx, sy = y - c.dy;
                const bool kept = c.answer == 0 && sx >= 0 && sx < 100 && sy >= 0 && sy < 50;
                if (kept) {
                    ASSERT_EQ(At(*image, x, y), Numbered(sx, sy)) << x << "," << y;
                } else if (c.answer != 0) {
                    ASSERT_EQ(At(*image, x, y), Numbered(x, y)) << "unchanged at " << x << "," << y;
                }
            }
    }
}

TEST(OffscreenImageTest, FillStaysInsideTheImage)
{
    std::unique_ptr<OffscreenImage> image(OffscreenImage::Create(20, 10));
    Number(*image);
    // Clipped to the 20 by 10 image this leaves columns 15 to 19 of all ten rows, and the fill
    // writes zero into the fourth byte.
    image->FillRect(RCT{-5, 15, 40, 60}, 0x12, 0x34, 0x56);  // top, left, bottom, right
    EXPECT_EQ(At(*image, 15, 0), 0x00123456u);
    EXPECT_EQ(At(*image, 19, 9), 0x00123456u);
    EXPECT_EQ(At(*image, 14, 0), Numbered(14, 0));
    const uint8_t* p = image->PixelAddress(16, 4);
    EXPECT_EQ(p[0], 0x56);  // blue first in memory
    EXPECT_EQ(p[2], 0x12);
}

TEST(OffscreenImageTest, DrawsIntoAWindowAndCopiesIntoAnotherImage)
{
    std::unique_ptr<OffscreenImage> image(OffscreenImage::Create(40, 30));
    image->FillRect(RCT{0, 0, 30, 40}, 0xFF, 0, 0);
    image->FillRect(RCT{10, 10, 20, 20}, 0, 0xFF, 0);

    std::unique_ptr<OffscreenImage> copy(OffscreenImage::Create(40, 30));
    // Source and target differ by 5 each way, so (5, 5) in the copy takes the green corner at (10,
    // 10).
    image->CopyTo(copy.get(), RCT{5, 5, 25, 25}, RCT{0, 0, 20, 20});
    EXPECT_EQ(At(*copy, 0, 0), 0x00FF0000u);
    EXPECT_EQ(At(*copy, 5, 5), 0x0000FF00u);
    EXPECT_EQ(At(*copy, 25, 25), 0u) << "outside the target part";

    xvt_test::EnsureApp();
    RCT r{0, 0, 100, 100};
    WINDOW win = xvt_win_create(W_DOC, &r, "image", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
    ASSERT_NE(win, NULL_WIN);
    // The offset is 50 here: window (65, 65) shows image (15, 15), inside the green square.
    image->DrawTo(win, RCT{0, 0, 30, 40}, RCT{50, 50, 80, 90});
    const QImage& backing = xvt_test::BackingImage(win);
    EXPECT_EQ(backing.pixel(51, 51) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(backing.pixel(65, 65) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_NE(backing.pixel(45, 45) & 0xFFFFFFu, 0xFF0000u);
    xvt_test::Reset();
}
