// The result of a filter holds the module's pixels to every edge of the photo on the ways a module
// works (strips, strips through the host's buffers, tiles with edge padding, two passes) and on the
// ways a user comes to a filter (a photo with a colour correction, a quarter-turned photo, the filter
// run again on its own result, undone and redone, run again by a key typed during the run), over a
// gradient photo.
#include <gtest/gtest.h>

#include "plugins/FilterRunFixture.h"

namespace edgepaths {

using namespace filterruntest;

class FilterEdgePathsTest : public FilterTest {
protected:
    // A w x h photo, red across, green down, blue 90 (as the photo tools' gradient), alone on the
    // page, a side of 160 units, turned a quarter when asked, selected.
    void UsePhoto(int w, int h, bool turned = false)
    {
        const std::string name = File(("paths" + std::to_string(count_++) + ".fpx").c_str());
        const double unit = 160.0 / std::max(w, h);
        const GraphicObjectRef photo = Photo(name, RealRect(20, 20, 20 + w * unit, 20 + h * unit), w, h);
        if (turned)
            photo->TransformInPage(RealTransform::Affine(0, 1, -1, 0, 200, 20), false);
        PlaceAlone(photo);
        ASSERT_NE(Picture(), nullptr) << "the photo is not selected";
    }
    int count_ = 0;
};

struct PhotoSize {
    int w, h;
};

// The sizes, one pixel wide or high, and a tile (64) less one, a tile and a tile and one
// each way.
const PhotoSize kSizes[] = {{1000, 64}, {32000, 64}, {1, 70}, {70, 1}, {63, 63}, {64, 64},
                            {65, 65},   {63, 65},    {65, 63}, {64, 65}, {65, 64}, {1001, 65}};

// Every pixel unlike the one due, the first few named with the edge they lie on; empty when none.
std::string Unlike(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got, int w, int h)
{
    std::ostringstream out;
    int faults = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 1; c < 4; ++c) {
                const std::size_t i = (std::size_t(y) * w + x) * 4 + c;
                if (want[i] == got[i] || faults++ >= 4)
                    continue;
                const char* edge = y == h - 1 ? "bottom row" : x == w - 1 ? "right column" : y == 0 ? "top row" : x == 0 ? "left column" : "inside";
                out << edge << " at " << x << "," << y << " channel " << c << ": " << int(got[i]) << " where "
                    << int(want[i]) << " was due; ";
            }
    if (faults)
        out << faults << " in all";
    return out.str();
}

std::vector<uint8_t> Inverse(std::vector<uint8_t> px)
{
    for (std::size_t i = 0; i < px.size(); ++i)
        if (i % 4)
            px[i] = uint8_t(255 - px[i]);
    return px;
}

// Each example module over each size: strips of 64 (Invert), strips of 32 through a buffer of the
// host's pool (Swap Red and Blue), tiles asked with two pixels of edge padding, all within start
// (Box Blur), and two passes of strips of 24 that each read back the output (Invert Twice).
TEST_F(FilterEdgePathsTest, EveryWayAModuleWorksReachesEveryEdge)
{
    for (const PhotoSize& s : kSizes)
        for (const std::string module : {"Invert", "Swap Red and Blue", "Box Blur", "Invert Twice"}) {
            SCOPED_TRACE(module + " over " + std::to_string(s.w) + " x " + std::to_string(s.h));
            ASSERT_NO_FATAL_FAILURE(UsePhoto(s.w, s.h));
            const std::vector<uint8_t> before = Pixels(s.w, s.h);
            std::vector<uint8_t> want = module == "Invert" ? Inverse(before) : before;
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    uint8_t* d = &want[(std::size_t(y) * s.w + x) * 4];
                    const uint8_t* b = &before[(std::size_t(y) * s.w + x) * 4];
                    if (module == "Swap Red and Blue")
                        d[1] = b[3], d[3] = b[1];
                    if (module != "Box Blur")
                        continue;
                    for (int c = 1; c < 4; ++c) {
                        int sum = 0;
                        for (int dy = -2; dy <= 2; ++dy)
                            for (int dx = -2; dx <= 2; ++dx)
                                sum += before[(std::size_t(std::clamp(y + dy, 0, s.h - 1)) * s.w +
                                               std::size_t(std::clamp(x + dx, 0, s.w - 1))) * 4 + c];
                        d[c] = uint8_t((sum + 12) / 25);
                    }
                }
            Run(module);
            ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
            EXPECT_EQ(Unlike(want, Pixels(s.w, s.h), s.w, s.h), "");
        }
}

// Invert reached in the ways a user comes to it: over a photo with a colour correction (the module
// works on the photo as shown), over a quarter-turned photo, twice in a row (the second over the
// first's result), undone then redone, and run again at once by Ctrl+F or, without the selection's
// mask, Ctrl+D typed while it runs.
TEST_F(FilterEdgePathsTest, InvertReachesEveryEdgeHoweverTheUserComesToIt)
{
    enum Way { kCorrected, kTurned, kTwice, kUndoneRedone, kAgain, kAgainUnmasked };
    for (const PhotoSize& s : {PhotoSize{1000, 64}, PhotoSize{32000, 64}, PhotoSize{65, 63}, PhotoSize{1, 70}})
        for (const Way way : {kCorrected, kTurned, kTwice, kUndoneRedone, kAgain, kAgainUnmasked}) {
            SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", way " + std::to_string(int(way)));
            ASSERT_NO_FATAL_FAILURE(UsePhoto(s.w, s.h, way == kTurned));
            const std::vector<uint8_t> before = Pixels(s.w, s.h);
            std::vector<uint8_t> shown = before;
            if (way == kCorrected) {
                // Red halved, green and blue as they are.
                CombinMatrix& m = Picture()->matrix;
                m.At(0, 0) = 512;
                m.active = 1;
                for (std::size_t i = 0; i < shown.size(); i += 4)
                    m.ApplyToPixel(&shown[i], &before[i]);
                Settle();
            }
            if (way == kAgain || way == kAgainUnmasked)
                xvt_native_queue_key(way == kAgain ? 'F' : 'D', true);
            Run("Invert");
            ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
            if (way == kTwice) {
                Run("Invert");
                ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
                EXPECT_EQ(Unlike(before, Pixels(s.w, s.h), s.w, s.h), "");
                continue;
            }
            if (way == kUndoneRedone) {
                doc_->Undo();
                Settle();
                EXPECT_EQ(Unlike(before, Pixels(s.w, s.h), s.w, s.h), "") << "undone";
                doc_->Redo();
                Settle();
            }
            EXPECT_EQ(Unlike(Inverse(shown), Pixels(s.w, s.h), s.w, s.h), "");
        }
}

}  // namespace edgepaths
