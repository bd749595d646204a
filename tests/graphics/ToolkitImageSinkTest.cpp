// Toolkit image sinks: the inverse colour map against nearest-colour search, the dithered writes
// of the 8-bit sink, and rows in and out of each format at the caller's coordinates.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <random>
#include <vector>

#include "graphics/render/ToolkitImageSink.h"
#include "platform_xvt/XvtFixture.h"

namespace {

constexpr COLOR kBlack = 0x000000, kWhite = 0xFFFFFF;

// v must lie in 0 to 255, since a larger value would spill into the next channel. Grey(128) gives
// 0x808080.
COLOR Grey(int v) { return COLOR(v) << 16 | COLOR(v) << 8 | COLOR(v); }

// The table is a by-value copy that dies on return, so the sink must have taken what it needs by
// the end of SetColourTable. Validity is checked with EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::unique_ptr<TPaletteImageSink> PaletteSink(const IntRect& r, std::vector<COLOR> table)
{
    auto s = std::make_unique<TPaletteImageSink>(r);
    EXPECT_TRUE(s->IsValid());
    s->SetColourTable(int(table.size()), table.data());
    return s;
}

// Indices written for one row of pixels at row y of the sink.
std::vector<int> WriteRow(TPaletteImageSink& s, const std::vector<COLOR>& row, int dithering, int32_t y = 0)
{
    // The row starts at the sink's left edge, so it must be no wider than the sink, or the
    // rectangle leaves the bounds and the write is refused.
    const IntRect b = s.GetBounds();
    const IntRect r(b.left, y, b.left + int32_t(row.size()), y + 1);
    // Row lengths are in bytes: four for a pixel going in, one for an index coming back. Both
    // calls answer the number of rows handled.
    EXPECT_EQ(s.WritePixelRows(row.data(), long(row.size() * 4), r, dithering), 1);
    std::vector<uint8_t> idx(row.size());
    EXPECT_EQ(s.ReadNativeRows(r, idx.data(), long(idx.size())), 1);
    return std::vector<int>(idx.begin(), idx.end());
}

struct ToolkitImageSinkTest : XvtTest {};

TEST_F(ToolkitImageSinkTest, InverseMapTiesAndSharedCells)
{
    auto bw = PaletteSink(IntRect(0, 0, 4, 1), {kBlack, kWhite});
    struct Case {
        COLOR colour;
        int index;
    };
    // Distance is the largest channel difference after dropping the low three bits. Grey 127 falls
    // in step 15, which is 15 from black and 16 from white (step 31), while grey 128 falls in step
    // 16 and goes to white. 0x7F8080 is 16 from both and 0xFF0000 is 31 from both, and such ties
    // go to the lower index.
    const Case cases[] = {{Grey(127), 0}, {Grey(128), 1}, {0x7F8080, 0}, {0x000000, 0}, {0xFFFFFF, 1},
                          {0xFF0000, 0}, {0x00FFFF, 0}, {0x80FF80, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(bw->MapColourToIndex(c.colour), c.index) << std::hex << c.colour;

    // Two entries in one cell: the second never claims a cell.
    auto shared = PaletteSink(IntRect(0, 0, 1, 1), {0x0A0A0A, 0x0C0C0C, kWhite});
    // 0x0A and 0x0C both become 1 when shifted right by three, so the entries share a cell and
    // even the second entry's exact colour answers index 0.
    EXPECT_EQ(shared->MapColourToIndex(0x0C0C0C), 0);
    // The step changes all three channels at once, so 85 samples spread over the colour cube stand
    // in for a full scan.
    for (COLOR c = 0; c < 0x1000000; c += 0x030507)
        EXPECT_NE(shared->MapColourToIndex(c), 1) << std::hex << c;
}

TEST_F(ToolkitImageSinkTest, InverseMapGivesANearestEntryForEveryCell)
{
    // The fixed seed gives the same tables on each run, so a failing cell can be reproduced.
    std::mt19937 rng(7);
    for (int n : {1, 2, 16, 253, 256}) {
        std::vector<COLOR> table(n);
        for (COLOR& c : table)
            c = rng() & 0xFFFFFF;
        auto s = PaletteSink(IntRect(0, 0, 1, 1), table);
        for (int cell = 0; cell < 32768; ++cell) {
            // A cell number packs five bits a channel with red on top: cell 1057 is 1, 1, 1.
            const int r = cell >> 10, g = (cell >> 5) & 31, b = cell & 31;
            // Measures in cell steps, not in full 8-bit values. Comparing distances instead of
            // indices lets the map pick whichever of several equally near entries it likes,
            // including duplicates in the random table.
            auto dist = [&](COLOR c) {
                return std::max({std::abs(r - int((c >> 19) & 31)), std::abs(g - int((c >> 11) & 31)),
                                 std::abs(b - int((c >> 3) & 31))});
            };
            // Two channels differ by at most 31 steps, so 99 is beaten by the first entry.
            int best = 99;
            for (COLOR c : table)
                best = std::min(best, dist(c));
            // Puts the cell's coordinates back into the top five bits of each channel, leaving the
            // low three at zero. Cell 1057 becomes 0x080808.
            const COLOR colour = COLOR(r << 19 | g << 11 | b << 3);
            ASSERT_EQ(dist(table[s->MapColourToIndex(colour)]), best) << n << " cell " << cell;
        }
    }
}

TEST_F(ToolkitImageSinkTest, DitheringSequences)
{
    struct Case {
        const char* name;
        std::vector<COLOR> row;
        int mode;
        std::vector<int> want;
    };
    // With full error passed on, grey 128 goes white and leaves -127. The next pixel is then worth
    // 1, goes black and leaves +1, so the row alternates. In the third case the -127 survives the
    // black pixel and turns the last grey black. In mode 2 that exact black clears it and the last
    // grey goes white again.
    const Case cases[] = {
        {"none", {Grey(128), Grey(128), Grey(127)}, 0, {1, 1, 0}},
        {"diffusion alternates", std::vector<COLOR>(6, Grey(128)), 1, {1, 0, 1, 0, 1, 0}},
        {"diffusion carries past exact colours", {Grey(128), kBlack, Grey(128)}, 1, {1, 0, 0}},
        {"exact colours reset the error", {Grey(128), kBlack, Grey(128)}, 2, {1, 0, 1}},
        {"exact table colours", {kWhite, kBlack, kBlack, kWhite}, 2, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // A new sink for each case keeps one sequence's pixels and error out of the next.
        auto s = PaletteSink(IntRect(0, 0, int32_t(c.row.size()), 1), {kBlack, kWhite});
        EXPECT_EQ(WriteRow(*s, c.row, c.mode), c.want) << c.name;
    }
}

TEST_F(ToolkitImageSinkTest, OddRowsAreDiffusedFromTheRight)
{
    for (int mode : {1, 2}) {
        // Bounds not at the origin: row parity counts from the image's top.
        auto s = PaletteSink(IntRect(5, 10, 9, 12), {kBlack, kWhite});
        // Eight pixels form two rows of four, hence the stride of 16 bytes. Grey 128 is not in the
        // table, so mode 2 finds no exact colour to reset on and both modes must agree.
        const std::vector<COLOR> rows(8, Grey(128));
        ASSERT_EQ(s->WritePixelRows(rows.data(), 16, IntRect(5, 10, 9, 12), mode), 2);
        uint8_t idx[8];
        ASSERT_EQ(s->ReadNativeRows(IntRect(5, 10, 9, 12), idx, 4), 2);
        // Row 0 ends with an error of +2, which the right end of row 1 takes first.
        EXPECT_EQ(std::vector<int>(idx, idx + 8), (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1})) << mode;
    }
}

// A colour the table cannot reach must not pile up error until it wraps: the grey after a long run of
// pure red still dithers to about half white.
TEST_F(ToolkitImageSinkTest, UnreachableColoursDoNotWrapTheError)
{
    const int red = 400, grey = 40;
    // Pure red is equally far from black and white, so it goes to black and leaves a red error of
    // 255. Added up without a limit, 400 such pixels would reach 102000, more than a signed 16-bit
    // value holds.
    std::vector<COLOR> row(red, 0xFF0000);
    row.insert(row.end(), grey, Grey(128));
    auto s = PaletteSink(IntRect(0, 0, red + grey, 1), {kBlack, kWhite});
    const std::vector<int> got = WriteRow(*s, row, 1);
    // Counts from the first grey pixel. The range of 18 to 22 whites out of 40 leaves room for the
    // bounded error that the red run hands over.
    const int whites = int(std::count(got.begin() + red, got.end(), 1));
    EXPECT_GE(whites, grey / 2 - 2);
    EXPECT_LE(whites, grey / 2 + 2);
}

TEST_F(ToolkitImageSinkTest, RowsRoundTripInEachFormat)
{
    const IntRect bounds(100, 50, 140, 53);
    const IntRect r(103, 51, 137, 53);  // 34 pixels: the monochrome row spans two words
    std::unique_ptr<TToolkitImageSink> sinks[] = {std::make_unique<TRgbImageSink>(bounds),
                                                  std::make_unique<TPaletteImageSink>(bounds),
                                                  std::make_unique<TMonoImageSink>(bounds)};
    std::vector<COLOR> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(COLOR(i * 0x010203) & 0xFFFFFF);
    const COLOR own[4] = {kBlack, kWhite, 0xFF0000, 0x0000FF};  // entries that own their cells
    // Standing first in the table, these entries claim their cells before any later entry that
    // shares them, so each colour maps back to itself.
    std::copy(own, own + 4, table.begin());
    for (auto& s : sinks) {
        ASSERT_TRUE(s->IsValid());
        // Kind 6 is the RGB sink, 4 the palette sink and 1 the monochrome sink. The checks below
        // choose their expectations by it.
        EXPECT_EQ(s->HasColourTable(), s->GetDisplayKind() != 6);
        s->SetColourTable(256, table.data());
        // Starting at -1 shows that a count is stored even when it is 0. The monochrome sink
        // reports 2 colours although 256 were offered.
        int n = -1;
        const COLOR* got = nullptr;
        s->GetColourTable(&n, &got);
        EXPECT_EQ(n, s->GetDisplayKind() == 4 ? 256 : s->GetDisplayKind() == 1 ? 2 : 0);
        // Pixels each sink holds exactly.
        std::vector<uint32_t> in(size_t(r.Width()) * 2);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = s->GetDisplayKind() == 6 ? COLOR(i * 0x0A0B0C) & 0xFFFFFF
                    : s->GetDisplayKind() == 4 ? own[(i * 7) % 4]
                                               : (i % 3 ? kWhite : kBlack);
        // Dithering is off so that no error from one pixel can change its neighbour, and exact
        // colours must come back as written.
        ASSERT_EQ(s->WritePixelRows(in.data(), r.Width() * 4, r, 0), 2);
        // 0xDEAD is odd and none of the inputs equals it, so a pixel the read skipped shows up in
        // the comparison.
        std::vector<uint32_t> out(in.size(), 0xDEAD);
        ASSERT_EQ(s->ReadPixelRows(r, out.data(), r.Width() * 4), 2);
        EXPECT_EQ(out, in) << s->GetDisplayKind();
        // Three-byte rows read back what the pixels hold, and write it back unchanged.
        std::vector<uint8_t> bgr(size_t(r.Width()) * 3 * 2);
        // Rows are packed at 102 bytes without padding, blue first and red third. For the RGB sink
        // the second pixel is 0x0A0B0C, whose unequal channels would reveal a swapped order.
        ASSERT_EQ(s->ReadRgbRows(r, bgr.data(), r.Width() * 3), 2);
        EXPECT_EQ(bgr[3 * 1 + 0], in[1] & 0xFF);
        EXPECT_EQ(bgr[3 * 1 + 2], (in[1] >> 16) & 0xFF);
        ASSERT_EQ(s->WriteRgbRows(bgr.data(), r.Width() * 3, r), 2);
        std::fill(out.begin(), out.end(), 0xDEAD);
        s->ReadPixelRows(r, out.data(), r.Width() * 4);
        EXPECT_EQ(out, in) << s->GetDisplayKind();
        // Single pixels, at the caller's coordinates.
        EXPECT_EQ(s->GetPixel(IntPoint(r.left + 1, r.top)), in[1]);
        s->SetPixel(0x00FFFFFF, IntPoint(bounds.left, bounds.top));
        EXPECT_EQ(s->GetPixel(IntPoint(bounds.left, bounds.top)), kWhite);
        // Rectangles outside the bounds and points outside are refused.
        EXPECT_EQ(s->ReadPixelRows(IntRect(99, 50, 110, 51), out.data(), 44), 0);
        EXPECT_EQ(s->WritePixelRows(in.data(), 4, IntRect(130, 52, 141, 53), 0), 0);
        // An empty rectangle is refused as well, even though it lies inside the bounds.
        EXPECT_EQ(s->ReadPixelRows(IntRect(110, 52, 110, 53), out.data(), 4), 0);
        // x = 140 is the exclusive right edge. Starting at 77 shows that a refused read stores 0
        // instead of leaving the caller's value alone.
        uint32_t v = 77;
        s->GetNativePixel(IntPoint(140, 50), &v);
        EXPECT_EQ(v, 0u);
        s->SetNativePixel(0xFF, IntPoint(99, 50));
        EXPECT_EQ(s->GetPixel(IntPoint(99, 50)), 0u);
    }
}

TEST_F(ToolkitImageSinkTest, MonochromeWordsAndBits)
{
    TMonoImageSink s(IntRect(0, 0, 40, 2));
    const COLOR bw[] = {kBlack, kWhite};
    s.SetColourTable(2, bw);
    // The top bit of a word is its leftmost pixel. The scanline keeps its bytes from left to
    // right, so the first word's top byte lands in row[0] and its lowest in row[3], whatever the
    // host's byte order.
    const uint32_t words[2] = {0x80000001u, 0x40000000u};  // pixels 0, 31 and 33
    ASSERT_EQ(s.WriteNativeRows(words, 8, IntRect(0, 1, 40, 2)), 1);
    const uint8_t* row = xvt_image_get_scanline(s.GetImage(), 1);
    EXPECT_EQ(row[0], 0x80);
    EXPECT_EQ(row[3], 0x01);
    EXPECT_EQ(row[4], 0x40);
    // Checks the set pixels and two clear neighbours. A set pixel reads as 0x80 wherever its bit
    // sits: pixel 31 is bit 0x01 of its byte and still gives 0x80.
    for (int x : {0, 31, 33, 1, 32}) {
        uint32_t v = 0;
        s.GetNativePixel(IntPoint(x, 1), &v);
        EXPECT_EQ(v, x == 0 || x == 31 || x == 33 ? 0x80u : 0u) << x;
    }
    // Forty pixels fill one word and eight bits of the next. Comparing whole words therefore also
    // requires the 24 spare bits to read as 0.
    uint32_t back[2] = {};
    ASSERT_EQ(s.ReadNativeRows(IntRect(0, 1, 40, 2), back, 8), 1);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
    // Colours set the bit when they map to an index other than 0.
    const uint32_t px[3] = {Grey(200), Grey(20), 0xFFFF80};
    // Starts in the middle of a byte, at pixel 4. Reading back gives the two table colours, not
    // the greys that went in.
    s.WritePixelRows(px, 12, IntRect(4, 0, 7, 1), 1);
    uint32_t out[3];
    s.ReadPixelRows(IntRect(4, 0, 7, 1), out, 12);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{kWhite, kBlack, kWhite}));
}

TEST_F(ToolkitImageSinkTest, RowPointerAndTransfer)
{
    TRgbImageSink a(IntRect(10, 10, 20, 15));
    uint8_t* p = nullptr;
    IntRect row;
    long count = 9;
    // The row index counts from the rectangle's top: row 1 is y = 12, which is scanline 2 of an
    // image starting at y = 10. The pointer also skips the two pixels between x = 10 and x = 12,
    // at four bytes each.
    EXPECT_EQ(a.GetRowPointer(1, IntRect(12, 11, 18, 15), &row, &p, &count), 2);
    EXPECT_EQ(row, IntRect(12, 12, 18, 13));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(p, xvt_image_get_scanline(a.GetImage(), 2) + 2 * 4);
    // The rectangle has rows 0 to 3, so row 4 answers 0 and clears the pointer.
    EXPECT_EQ(a.GetRowPointer(4, IntRect(12, 11, 18, 15), &row, &p, &count), 0);
    EXPECT_EQ(p, nullptr);

    a.SetPixel(0x123456, IntPoint(13, 12));
    TRgbImageSink b(IntRect(0, 0, 4, 4));
    // Each rectangle is in its own sink's coordinates. Pixel (13, 12) is one right and one down
    // from the source corner, so it arrives at (2, 2).
    a.TransferTo(IntRect(12, 11, 14, 13), b, IntRect(1, 1, 3, 3));
    EXPECT_EQ(b.GetPixel(IntPoint(2, 2)), 0x123456u);
}

TEST_F(ToolkitImageSinkTest, SinksOverExistingImagesByFormat)
{
    struct Case {
        XVT_IMAGE_FORMAT format;
        short kind;
    };
    for (const Case& c : {Case{XVT_IMAGE_CL8, 4}, Case{XVT_IMAGE_RGB, 6}, Case{XVT_IMAGE_MONO, 1}}) {
        XVT_IMAGE image = xvt_image_create(c.format, 8, 6, 0);
        // White comes first here, the reverse of the other tests, so a map that assumed black at
        // index 0 would fail.
        const COLOR table[] = {kWhite, kBlack};
        if (c.format != XVT_IMAGE_RGB) {
            xvt_image_set_ncolors(image, 2);
            xvt_image_set_clut(image, table, 2);
        }
        std::unique_ptr<TToolkitImageSink> s(MakeImageSinkOver(image));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetDisplayKind(), c.kind);
        EXPECT_EQ(s->GetBounds(), IntRect(0, 0, 8, 6));
        if (c.format != XVT_IMAGE_RGB) {
            // The cast holds for the two formats with a colour table, which is why RGB is kept out
            // of this branch.
            auto* m = static_cast<TColourMapImageSink*>(s.get());
            EXPECT_EQ(m->MapColourToIndex(kBlack), 1) << "the map is built from the image's table";
            EXPECT_EQ(m->MapColourToIndex(0xF0F0F0), 0);
        }
    }
    EXPECT_EQ(MakeImageSinkOver(nullptr), nullptr);
}

TEST_F(ToolkitImageSinkTest, DrawnWithDitheringOnATrueColourScreenDrawsDirectly)
{
    // The rest of the test depends on a true-colour screen, so it stops here on another kind.
    ASSERT_EQ(NormaliseDisplayKind(0), 6);
    WINDOW w = MakeWindow(60, 40);
    xvt_test::Settle();
    TRgbImageSink s(IntRect(0, 0, 8, 8));
    std::vector<uint32_t> px(64, 0x3366CC);
    s.WritePixelRows(px.data(), 32, IntRect(0, 0, 8, 8), 0);
    EXPECT_TRUE(s.MatchesWindowPalette(w));
    s.DrawInWindow(IntRect(0, 0, 8, 8), w, IntRect(10, 10, 18, 18), 1);
    const QImage& shown = xvt_test::BackingImage(w);
    // Window pixel (12, 12) shows sink pixel (2, 2). The mask drops the alpha byte that QImage
    // adds.
    EXPECT_EQ(shown.pixel(12, 12) & 0xFFFFFF, 0x3366CCu);
    TPaletteImageSink p(IntRect(0, 0, 2, 2));
    EXPECT_FALSE(p.MatchesWindowPalette(w)) << "an 8-bit sink on a true-colour screen";
    xvt_vobj_destroy(w);
}

}  // namespace

namespace {

// On a colour-mapped or monochrome display the RGB sink draws through a converter that takes the
// window's palette and dithers.
TEST_F(ToolkitImageSinkTest, DrawnThroughAConverterOnOtherDisplays)
{
    WINDOW w = MakeWindow(60, 40);
    xvt_test::Settle();
    XVT_PALETTE palette = xvt_palet_create(XVT_PALETTE_USER, w);
    const COLOR colours[] = {kBlack, kWhite, 0xFF0000};
    xvt_palet_add_colors(palette, colours, 3);
    xvt_vobj_set_palet(w, palette);
    TRgbImageSink s(IntRect(0, 0, 8, 2));
    std::vector<uint32_t> px(16, 0xFF0000);  // red: in the palette; black on a monochrome display
    s.WritePixelRows(px.data(), 32, IntRect(0, 0, 8, 2), 0);
    // The converters of the two displays, with the window's palette as the shell's maker gives it.
    struct Case {
        std::unique_ptr<TToolkitImageSink> converter;
        COLOR shown;
    };
    // The cases hold unique_ptr members and cannot be copied, so they are built in place and
    // visited by reference.
    Case cases[] = {{std::make_unique<TPaletteImageSink>(IntRect(0, 0, 8, 2)), 0xFF0000},
                    {std::make_unique<TMonoImageSink>(IntRect(0, 0, 8, 2)), kBlack}};
    for (Case& c : cases) {
        // The monochrome sink has room for two colours, so red, equally far from black and white,
        // falls to black there. The palette sink holds red itself.
        c.converter->SetColourTable(3, colours);
        s.DrawThroughConverter(IntRect(0, 0, 8, 2), w, IntRect(20, 20, 28, 22), 1, *c.converter);
        EXPECT_EQ(xvt_test::BackingImage(w).pixel(23, 21) & 0xFFFFFF, c.shown) << c.converter->GetDisplayKind();
    }
    // On this true-colour screen a dithered drawing needs no converter and asks for none.
    bool asked = false;
    // The maker is shared state and captures a local by reference, so it must be removed again
    // before the test returns.
    SetDisplayConverterMaker([&](const IntRect&, short, WINDOW) -> TToolkitImageSink* {
        asked = true;
        return nullptr;
    });
    // Draws at a place the converters did not touch, so the red checked below cannot be left over
    // from them.
    s.DrawInWindow(IntRect(0, 0, 8, 2), w, IntRect(30, 20, 38, 22), 1);
    SetDisplayConverterMaker(nullptr);
    EXPECT_FALSE(asked);
    EXPECT_EQ(xvt_test::BackingImage(w).pixel(33, 21) & 0xFFFFFF, 0xFF0000u);
    // The palette is set on the window, so the window is destroyed first.
    xvt_vobj_destroy(w);
    xvt_palet_destroy(palette);
}

}  // namespace
