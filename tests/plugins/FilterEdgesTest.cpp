// Every pixel of a filter's result, along all four edges of photos of many sizes (sides that are
// tile multiples and sides that are not, one pixel wide or high), comes from the module where the
// module wrote it: a module writing the whole photo, one writing part of it, and one whose writes
// the selection's cutout masks.
#include <gtest/gtest.h>

#include "plugins/FilterRunFixture.h"

namespace {

using namespace filterruntest;

class FilterEdgesTest : public FilterTest {
protected:
    // A photo of w x h pixels placed at its own proportions, selected alone: no two neighbours
    // alike, no value its own inverse.
    void UsePhoto(int w, int h)
    {
        const std::string name = "edges" + std::to_string(w) + "x" + std::to_string(h) + ".fpx";
        std::vector<uint32_t> px(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto* b = reinterpret_cast<uint8_t*>(&px[std::size_t(y) * w + x]);
                b[1] = uint8_t((x * 7 + y * 3) % 251);
                b[2] = uint8_t((x * 3 + y * 11) % 241);
                b[3] = uint8_t(90 + (x + y) % 2);
            }
        WriteFlashPix(File(name.c_str()), w, h, px);
        const double unit = Unit(w, h);
        photo_ = OpenPhoto(File(name.c_str()), RealRect(20, 20, 20 + w * unit, 20 + h * unit));
        PlaceAlone(photo_);
        ASSERT_NE(Picture(), nullptr) << "the photo is not selected";
    }
    // Page units a pixel: the longer side 160 units.
    static double Unit(int w, int h) { return 160.0 / std::max(w, h); }
};

struct PhotoSize {
    int w, h;
};

// Sides a tile less one, a tile, a tile and one, several tiles and not; one pixel wide or high;
// the longest strips a module works in.
const PhotoSize kSizes[] = {{1000, 64}, {32000, 64}, {1, 1},   {1, 200},  {200, 1},  {63, 63},  {64, 64},
                       {65, 65},   {63, 65},    {65, 63}, {128, 129}, {129, 128}, {1, 64}, {64, 1},
                       {1000, 65}, {65, 1000},  {64, 1000}};

// Where the pixel at x, y differs from what the check wants, described; empty when none does.
template <class Want>
std::string EdgeFaults(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int w, int h, Want want)
{
    std::ostringstream out;
    int faults = 0;
    auto look = [&](int x, int y, const char* edge) {
        const std::size_t i = (std::size_t(y) * w + x) * 4;
        for (int c = 1; c < 4; ++c) {
            const int wanted = want(x, y, before[i + c]);
            if (after[i + c] == wanted)
                continue;
            if (faults++ < 4)
                out << edge << " edge at " << x << "," << y << " channel " << c << ": " << int(after[i + c])
                    << " where " << wanted << " was due (it was " << int(before[i + c]) << "); ";
        }
    };
    for (int x = 0; x < w; ++x) {
        look(x, 0, "top");
        look(x, h - 1, "bottom");
    }
    for (int y = 0; y < h; ++y) {
        look(0, y, "left");
        look(w - 1, y, "right");
    }
    if (faults)
        out << faults << " wrong in all";
    return out.str();
}

// Invert writes every pixel in strips across the photo: every pixel of every edge is inverted, and
// so is the rest.
TEST_F(FilterEdgesTest, AModuleWritingTheWholePhotoGivesEveryEdgePixel)
{
    for (const PhotoSize& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        ASSERT_NO_FATAL_FAILURE(UsePhoto(s.w, s.h));
        const std::vector<uint8_t> before = Pixels(s.w, s.h);
        Run("Invert");
        ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
        ASSERT_EQ(Shown(), "edges" + std::to_string(s.w) + "x" + std::to_string(s.h) + "_1.fpx");
        const std::vector<uint8_t> after = Pixels(s.w, s.h);
        EXPECT_EQ(EdgeFaults(before, after, s.w, s.h, [](int, int, int v) { return 255 - v; }), "");
        std::size_t inside = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            inside += i % 4 != 0 && after[i] != 255 - before[i];
        EXPECT_EQ(inside, 0u) << "pixels not inverted";
    }
}

// Top Half Invert writes the top half and leaves the rest to the host: the rows it wrote are
// inverted to the side edges, the rest is the photo's own, its last row and column too.
TEST_F(FilterEdgesTest, AModuleWritingPartOfThePhotoGivesItsPartAndThePhotoTheRest)
{
    for (const PhotoSize& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        ASSERT_NO_FATAL_FAILURE(UsePhoto(s.w, s.h));
        const std::vector<uint8_t> before = Pixels(s.w, s.h);
        Run("Top Half Invert");
        ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
        const int half = s.h / 2;
        if (half == 0) {
            // Nothing written: the photo stays as it is.
            EXPECT_EQ(Shown(), "edges" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".fpx");
            continue;
        }
        const std::vector<uint8_t> after = Pixels(s.w, s.h);
        EXPECT_EQ(EdgeFaults(before, after, s.w, s.h, [&](int, int y, int v) { return y < half ? 255 - v : v; }), "");
    }
}

// One run of a module through the program's host over a photo file of either kind (FlashPix, tiles
// of 64; TARN, tiles of 256) into a FlashPix result, without the project around it.
class FileRun : public TSFilterImage {
public:
    FileRun(const FicNom& in, const FicNom& out) : in_(in), out_(out) {}
    int Apply() override
    {
        if (source)
            return 0;
        source = OpenForPlugin(in_, nullptr);
        if (!source || source->Open() != 0)
            return 1;
        destination = CreateForPlugin(out_, kFlashPix, source->GetWidth(), source->GetHeight(),
                                      source->GetHorizontalResolution(), false, false, 0);
        return !destination || destination->Open() != 0 ? 1 : 0;
    }
    int Finish(bool failed, bool nothingWritten) override
    {
        if (!destination)
            return 0;
        if (!failed && !nothingWritten)
            return destination->Close() ? 1 : 0;
        destination->Discard();
        return 0;
    }

private:
    static constexpr uint32_t kFlashPix = 0x46506978u;
    FicNom in_, out_;
};

// Every pixel of a w x h image file of a kind (red, green, blue), as the plug-in images read it.
std::vector<uint8_t> ReadFile(const FicNom& file, int w, int h)
{
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    auto image = OpenForPlugin(file, nullptr);
    EXPECT_TRUE(image && image->Open() == 0);
    if (!image)
        return rgb;
    FilterRequest q;
    q.rect = TqRect16{0, 0, int16_t(h), int16_t(w)};
    q.hiPlane = 2;
    EXPECT_EQ(image->ReadRect(q, FilterBuffer{3, w * 3, 1, rgb.data()}), 0);
    return rgb;
}

// Invert and Top Half Invert run by the host over FlashPix and TARN photos into FlashPix results (as
// the program writes them), at sizes about both kinds' tiles (32000 x 64 too, whose strip is as wide
// as the record reaches): the result is the module's wherever it wrote, to the last row and column,
// and the photo's elsewhere.
TEST_F(FilterEdgesTest, ResultFilesOfEitherKindHoldTheModulesPixelsToEveryEdge)
{
    constexpr uint32_t kFpx = 0x46506978u, kTarn = 0x5441524Eu;
    const PhotoSize sizes[] = {{1000, 64}, {32000, 64}, {1, 300}, {300, 1},  {63, 63},   {64, 64},
                               {65, 65},   {255, 257},  {256, 256}, {257, 255}, {1000, 65}, {65, 1000}};
    for (const uint32_t inType : {kFpx, kTarn})
        for (const PhotoSize& s : sizes) {
            const int w = s.w, h = s.h;
            const std::string tag = std::to_string(w) + "x" + std::to_string(h) + (inType == kFpx ? ".fpx" : ".trn");
            SCOPED_TRACE(tag);
            const FicNom in(NFSName(File(("in" + tag).c_str()).c_str()), FileTypePtr::ConstructFromCode(inType));
            std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
                    p[0] = uint8_t((x * 7 + y * 3) % 251), p[1] = uint8_t((x * 3 + y * 11) % 241);
                    p[2] = uint8_t(90 + (x + y) % 2);
                }
            {
                auto made = CreateForPlugin(in, inType, w, h, 2.0f, false, false, 0);
                ASSERT_TRUE(made && made->Open() == 0);
                FilterRequest q;
                q.rect = TqRect16{0, 0, int16_t(h), int16_t(w)};
                q.hiPlane = 2;
                ASSERT_EQ(made->WriteRect(q, FilterBuffer{3, w * 3, 1, rgb.data()}), 0);
                ASSERT_FALSE(made->Close());
            }
            for (const char* module : {"Invert", "Top Half Invert"}) {
                SCOPED_TRACE(module);
                const bool whole = std::string(module) == "Invert";
                const int written = whole ? h : h / 2;
                const FicNom out(NFSName(File(("out" + tag + module).c_str()).c_str()),
                                 FileTypePtr::ConstructFromCode(kFpx));
                FileRun run(in, out);
                PluginErrorRecord record;
                const int r = manager_->Host().RunModule(uint32_t(IdOf(module)), &run, nullptr, &record);
                if (written == 0) {
                    // Nothing written: no result.
                    EXPECT_NE(r, 0);
                    continue;
                }
                ASSERT_EQ(r, 0) << record.errorClass << " " << record.values[0] << " " << record.values[1];
                const std::vector<uint8_t> got = ReadFile(out, w, h);
                std::vector<uint8_t> before(std::size_t(w) * h * 4), after(std::size_t(w) * h * 4);
                for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
                    for (int c = 0; c < 3; ++c)
                        before[i * 4 + 1 + c] = rgb[i * 3 + c], after[i * 4 + 1 + c] = got[i * 3 + c];
                const auto want = [&](int, int y, int v) { return y < written ? 255 - v : v; };
                EXPECT_EQ(EdgeFaults(before, after, w, h, want), "");
                std::size_t inside = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 1; c < 4; ++c) {
                            const std::size_t i = (std::size_t(y) * w + x) * 4 + c;
                            inside += after[i] != want(x, y, before[i]);
                        }
                EXPECT_EQ(inside, 0u) << "pixels not as the module wrote them";
            }
        }
}

// A cutout over the lower right part of the photo, reaching past its right and bottom edges: the
// module's writes are masked by it, the pixels inside it to the photo's edges inverted, those
// outside it the photo's own.
TEST_F(FilterEdgesTest, AModuleMaskedByACutoutGivesEveryEdgePixelInsideIt)
{
    for (const PhotoSize& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        ASSERT_NO_FATAL_FAILURE(UsePhoto(s.w, s.h));
        // The cutout's top left corner on a pixel's corner.
        const double unit = Unit(s.w, s.h);
        const int x0 = s.w / 2, y0 = s.h / 2;
        auto* p = new BezierPath;
        const double left = 20 + x0 * unit, top = 20 + y0 * unit, right = 20 + (s.w + 3) * unit,
                     bottom = 20 + (s.h + 3) * unit;
        p->MoveTo(RealPoint(left, top), RealPoint(left, top), RealPoint(right, top), RealPoint(right, top));
        p->LineTo(RealPoint(right, bottom));
        p->LineTo(RealPoint(left, bottom));
        p->LineTo(RealPoint(left, top));
        doc_->SetSelectionCutout(ShapeRef(p));
        Settle();
        const std::vector<uint8_t> before = Pixels(s.w, s.h);
        Run("Invert");
        ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
        const std::vector<uint8_t> after = Pixels(s.w, s.h);
        EXPECT_EQ(EdgeFaults(before, after, s.w, s.h,
                             [&](int x, int y, int v) { return x >= x0 && y >= y0 ? 255 - v : v; }),
                  "");
    }
}

}  // namespace
