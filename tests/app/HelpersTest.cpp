// The shell's small services: memory and disk checks, control rectangles, the palette and the
// display converters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/DisplayPalette.h"
#include "app/TVarnekApp.h"
#include "foundation/FicNom.h"
#include "foundation/NFSName.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

TEST(Memory, LowBelowTenMegabytesInSixtyFourBits)
{
    struct Case {
        uint64_t phys, page;
        bool low;
    };
    const Case cases[] = {
        {10485760, 0, false},
        {10485759, 0, true},
        {5242880, 5242879, true},
        {5242880, 5242880, false},
        {0x80000000ull, 0x80000000ull, false},       // 4 GB in all: wraps negative in 32 bits
        {0xFFFFFFFFull, 1, false},                   // exactly 2^32: wraps to 0 in 32 bits
        {0x1'0000'0000ull * 6, 0, false},            // 24 GB
        {0, 0, true},
    };
    for (const Case& c : cases) {
        MemoryStatus s;
        s.availPhys = c.phys;
        s.availPageFile = c.page;
        EXPECT_EQ(IsMemoryLow(s), c.low) << c.phys << " + " << c.page;
    }
}

TEST(ProcessorAndName, ThisPlatform)
{
    EXPECT_EQ(CheckMmx(), 1);
    EXPECT_EQ(ReadProductName(), "Tessaly");
}

namespace {

int64_t gFree = 0;
int gEvictions = 0;

class DiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        xvt_test::ClearShownDialogs();
        ResetShellSlots();
        gEvictions = 0;
        TVarnekApp::SetFreeSpaceSource([](const NFSName&) { return gFree; });
    }
    void TearDown() override
    {
        ResetShellState();
        ResetShellSlots();
        xvt_test::Reset();
    }
};

}  // namespace

// The image cache gives up entries only while the space is short; sizes past 32 bits are not wrapped.
TEST_F(DiskTest, EnsureDiskSpaceEvictsOnlyWhileShort)
{
    struct Case {
        int64_t freeBytes;
        int64_t wanted;
        int gainPerEviction;  // bytes each eviction frees
        int cacheEntries;
        int evictions;
        bool enough;
    };
    const Case cases[] = {
        {4294967296, 102400, 0, 5, 0, true},          // 4 GB free: wraps to 0 in 32 bits
        {4294967296 + 51200, 102400, 0, 5, 0, true},
        {8589934592 * 3, 102400, 0, 5, 0, true},
        {51200, 102400, 25600, 5, 2, true},
        {0, 102400, 10000, 5, 5, false},               // the cache runs out first
        {102400, 102400, 0, 5, 0, true},
    };
    for (const Case& c : cases) {
        static int gain, entries;
        gFree = c.freeBytes;
        gain = c.gainPerEviction;
        entries = c.cacheEntries;
        gEvictions = 0;
        GetShellSlots().evictImageCacheEntry = [] {
            if (entries == 0)
                return false;
            --entries;
            ++gEvictions;
            gFree += gain;
            return true;
        };
        EXPECT_EQ(EnsureDiskSpace(NFSName(), c.wanted, 0), c.enough) << c.freeBytes;
        EXPECT_EQ(gEvictions, c.evictions) << c.freeBytes;
    }
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
}

TEST_F(DiskTest, AskingLetsTheUserRetryOrCancel)
{
    gFree = 0;
    // Retry once (still short), then the user frees space and retries; then a cancel.
    xvt_test::PushButton(0);
    xvt_test::PushButton(0);
    GetShellSlots().evictImageCacheEntry = [] { return false; };
    // The space appears after the second question.
    TVarnekApp::SetFreeSpaceSource([](const NFSName&) -> int64_t {
        return xvt_test::ShownDialogs().size() >= 2 ? 1 << 20 : 0;
    });
    EXPECT_TRUE(EnsureDiskSpace(NFSName(), 102400, 1));
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "ask");
    EXPECT_NE(xvt_test::ShownDialogs()[0].text.find("running out of space on the disk"), std::string::npos);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].buttons, (std::vector<std::string>{"Retry", "Cancel"}));
    EXPECT_TRUE(TVarnekApp::HoldsMemoryReserve());  // taken again afterwards
    xvt_test::ClearShownDialogs();
    TVarnekApp::SetFreeSpaceSource([](const NFSName&) -> int64_t { return 0; });
    xvt_test::PushButton(1);
    EXPECT_FALSE(EnsureDiskSpace(NFSName(), 102400, 1));
    EXPECT_EQ(xvt_test::ShownDialogs().size(), 1u);
}

TEST(Palette, TheTwoHundredFiftyThreeColours)
{
    const std::vector<COLOR>& c = AppPaletteColours();
    ASSERT_EQ(c.size(), 253u);
    EXPECT_EQ(c[0], 0xFFFFFFu);
    EXPECT_EQ(c[1], 0xFFFFCCu);
    EXPECT_EQ(c[214], 0x000033u);  // the cube's last colour before black
    EXPECT_EQ(c[215], 0xFF0000u);  // the ramps
    EXPECT_EQ(c[219], 0x330000u);
    EXPECT_EQ(c[229], 0x000033u);
    EXPECT_EQ(c[230], 0x808000u);
    EXPECT_EQ(c[251], 0x000000u);  // black once, second-last
    EXPECT_EQ(c[252], 0x887FAFu);
    EXPECT_EQ(std::count(c.begin(), c.end(), 0x000000u), 1);
}

// The sink for each display kind: its class, its rectangle, and a window's palette only for the
// screen's own kind.
TEST(DisplayConverter, KindsAndPalettes)
{
    xvt_test::EnsureApp();
    const IntRect source(10, 20, 14, 22);
    struct Case {
        short asked, made;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 4}, Case{3, 4}, Case{4, 4}, Case{5, 6}, Case{6, 6}, Case{7, 0}}) {
        EXPECT_EQ(NormaliseDisplayKind(c.asked), c.made ? c.made : c.asked);
        std::unique_ptr<XvtImageSink> sink(MakeDisplayConverter(source, c.asked, NULL_WIN));
        EXPECT_EQ(sink ? sink->GetDisplayKind() : 0, c.made) << c.asked;
        if (sink) {
            EXPECT_EQ(sink->GetBounds(), source);
            EXPECT_TRUE(sink->IsValid());
        }
    }
    // The screen's own kind: this toolkit reports a direct-colour display.
    EXPECT_EQ(ScreenDisplayKind(), 6);
    EXPECT_EQ(NormaliseDisplayKind(0), 6);
    // A sink whose image cannot be made is none.
    EXPECT_EQ(MakeDisplayConverter(IntRect(0, 0, 0, 5), 4, NULL_WIN), nullptr);
    EXPECT_EQ(MakeDisplayConverter(IntRect(0, 0, 40000, 5), 6, NULL_WIN), nullptr);
    // A colour-mapped sink asked for by kind never takes the window's palette.
    RCT r{0, 0, 40, 40};
    WINDOW w = xvt_win_create(W_DOC, &r, "palette", 0, NULL_WIN, 0, EM_ALL, [](WINDOW, EVENT*) -> long { return 0; }, 0);
    ASSERT_NE(w, NULL_WIN);
    XVT_PALETTE palette = xvt_palet_create(XVT_PALETTE_USER, w);
    const COLOR colours[] = {0x000000, 0xFFFFFF, 0xFF0000};
    xvt_palet_add_colors(palette, colours, 3);
    xvt_vobj_set_palet(w, palette);
    std::unique_ptr<XvtImageSink> mapped(MakeDisplayConverter(source, 4, w));
    std::unique_ptr<XvtImageSink> alone(MakeDisplayConverter(source, 4, NULL_WIN));
    ASSERT_TRUE(mapped && alone);
    int n = -1, m = -1;
    const COLOR *table = nullptr, *own = nullptr;
    mapped->GetColourTable(&n, &table);
    alone->GetColourTable(&m, &own);
    ASSERT_EQ(n, m);
    EXPECT_TRUE(std::equal(table, table + n, own));
    EXPECT_NE(n > 2 ? table[2] & 0xFFFFFF : 0u, 0xFF0000u);
    xvt_vobj_destroy(w);
    xvt_palet_destroy(palette);
    // A resource picture gets the sink of its image's format, which owns the image.
    std::unique_ptr<XvtImageSink> picture(MakeResourceImageSink(1253));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->IsValid());
    EXPECT_GT(picture->GetBounds().Width(), 0);
    EXPECT_EQ(picture->GetDisplayKind(), xvt_image_get_format(picture->GetImage()) == XVT_IMAGE_RGB ? 6 : 4);
    EXPECT_EQ(MakeResourceImageSink(-1), nullptr);
    xvt_test::Reset();
}

// The question before a found file stands for a missing one, in the toolkit's box: only "Use"
// takes the file; "Skip" does not.
TEST_F(DiskTest, AFoundFileIsUsedOnlyWhenTheUserSaysUse)
{
    SetLocatePrompt(&TVarnekApp::InsertDiskPrompt);
    xvt_test::PushButton(1);
    EXPECT_FALSE(AskToUseFoundFile("IMG_0001.fpx", "/elsewhere/IMG_0001.fpx"));
    xvt_test::PushButton(0);
    EXPECT_TRUE(AskToUseFoundFile("IMG_0001.fpx", "/elsewhere/IMG_0001.fpx"));
    SetLocatePrompt(nullptr);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].buttons, (std::vector<std::string>{"Use", "Skip"}));
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "The file \"IMG_0001.fpx\" was not found. Use \"/elsewhere/IMG_0001.fpx\" instead?");
}
