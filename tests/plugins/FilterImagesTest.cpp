// The plug-in images a filter module works on: large photos at full resolution, reads across the
// photo's edges, saved results, file types and the cutout's mask.
#include <gtest/gtest.h>

#include "plugins/FilterRunFixture.h"

namespace {

using namespace filterruntest;

TEST_F(FilterTest, ALargePhotoIsFilteredAtFullResolution)
{
    // 2400 x 1600 with three planes is 11 MiB: over the old level limit, which halved it.
    const GraphicObjectRef big = Photo(File("big.fpx"), RealRect(10, 10, 190, 130), 2400, 1600);
    doc_->GetModel()->GetObjectStorage()->RemoveChild(photo_);
    doc_->GetModel()->GetObjectStorage()->AddChild(big);
    doc_->GetModel()->RebuildContentChain();
    doc_->SelectAll();
    Settle();
    const auto before = Pixel(2399, 1599);
    Run("Invert");
    ASSERT_EQ(Shown(), "big_1.fpx");
    int32_t w = 0, h = 0, tw = 0, th = 0, comp = 0;
    Picture()->Image()->GetInfo(w, h, tw, th, comp);
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 1600);
    EXPECT_EQ(Pixel(2399, 1599)[1], 255 - before[1]);
}

// Many small areas written one after another while the module goes on: every tile of the result
// holds the blur of its own place, none another area's pixels.
TEST_F(FilterTest, EveryTileOfALargePhotoGetsItsOwnBlurredPixels)
{
    constexpr int w = 2400, h = 1600;
    const GraphicObjectRef big = Photo(File("tiles.fpx"), RealRect(10, 10, 190, 130), w, h);
    doc_->GetModel()->GetObjectStorage()->RemoveChild(photo_);
    doc_->GetModel()->GetObjectStorage()->AddChild(big);
    doc_->GetModel()->RebuildContentChain();
    doc_->SelectAll();
    Settle();
    std::vector<uint8_t> original(std::size_t(w) * h * 4);
    ASSERT_EQ(Picture()->Image()->ReadRectangle(0, 0, w - 1, h - 1, original.data(), 0), 0);
    Run("Box Blur");
    ASSERT_EQ(Shown(), "tiles_1.fpx");
    const auto at = [&](int x, int y, int c) {
        return int(original[(std::size_t(std::clamp(y, 0, h - 1)) * w + std::size_t(std::clamp(x, 0, w - 1))) * 4 + c]);
    };
    int wrong = 0;
    // A pixel of each 64 x 64 tile, at a place that moves from tile to tile.
    for (int ty = 0; ty < h / 64; ++ty)
        for (int tx = 0; tx < w / 64; ++tx) {
            const int x = tx * 64 + (tx * 7 + ty * 13) % 64, y = ty * 64 + (tx * 11 + ty * 5) % 64;
            const auto px = Pixel(x, y);
            for (int c = 1; c <= 3; ++c) {
                int sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        sum += at(x + dx, y + dy, c);
                if (px[std::size_t(c)] != (sum + 12) / 25 && ++wrong <= 5)
                    ADD_FAILURE() << x << "," << y << " channel " << c << ": " << int(px[std::size_t(c)]) << ", not "
                                  << (sum + 12) / 25;
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FilterTest, LazyCopyAndMaskedBlendOnThePluginImages)
{
    TSPluginHierarchicalImage source(Picture()->Image(), "photo");
    const FicNom out(NFSName(File("out.fpx").c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
    TSPluginImageFPX dest(out, 160, 120, 2.0f, false);
    ASSERT_EQ(dest.ErrorClass(), 0);
    dest.StartTileMap();
    // The first tile written whole (white), one pixel of the second blended at three mask values.
    FilterRequest q;
    q.rect = TqRect16{0, 0, 64, 64};
    q.hiPlane = 2;
    std::vector<uint8_t> white(64 * 64 * 3, 255);
    ASSERT_EQ(dest.EnsureCopied(q, source, true), 0);
    ASSERT_EQ(dest.WriteRect(q, FilterBuffer{3, 64 * 3, 1, white.data()}), 0);
    FilterRequest one = q;
    one.rect = TqRect16{0, 64, 1, 67};
    uint8_t px[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t mask[4] = {0, 255, 128, 0};
    ASSERT_EQ(dest.EnsureCopied(one, source, false), 0);
    ASSERT_EQ(dest.WriteMasked(one, FilterBuffer{3, 9, 1, px}, FilterBuffer{1, 4, 1, mask}), 0);
    ASSERT_EQ(dest.CopyUnwrittenTiles(source), 0);
    ASSERT_FALSE(dest.Close());
    FPXImageView v(out, nullptr, nullptr);
    auto at = [&](int x, int y) {
        std::array<uint8_t, 4> a{};
        v.Image()->ReadRectangle(x, y, x, y, a.data(), 0);
        return a;
    };
    EXPECT_EQ(at(10, 10), (std::array<uint8_t, 4>{0, 255, 255, 255}));
    EXPECT_EQ(at(100, 100), Pixel(100, 100));  // never touched: the source's
    EXPECT_EQ(at(64, 0), Pixel(64, 0));        // mask 0: unchanged
    EXPECT_EQ(at(65, 0)[1], 255);              // mask 255: the module's value
    const auto old = Pixel(66, 0);
    EXPECT_EQ(at(66, 0)[1], (127 * old[1] + 128 * 255) / 255);
    EXPECT_EQ(at(66, 1), Pixel(66, 1));        // in the copied tile, outside the write
}

// A module's buffer is filled from the tiles in place when its rectangle lies inside the photo, and
// through a copy of the toolkit's pixels when it reaches past an edge: both give the same bytes,
// whatever planes the module asks for; what a module writes reads back the same.
TEST_F(FilterTest, ReadsInsideThePhotoAndAcrossItsEdgeGiveTheSameBytes)
{
    TSPluginHierarchicalImage source(Picture()->Image(), "photo");
    const int width = source.GetWidth();
    const int swapped[4] = {2, 1, 0, 3};
    const struct {
        const char* name;
        int16_t lo, hi;
        const int* map;
    } cases[] = {{"rgb", 0, 2, nullptr}, {"rgb and alpha", 0, 3, nullptr}, {"green", 1, 1, nullptr},
                 {"alpha", 3, 3, nullptr}, {"blue green red", 0, 2, swapped}, {"four, mapped", 0, 3, swapped}};
    for (const auto& c : cases)
      for (int spare : {0, 1}) {  // packed, or a spare byte between pixels
        SCOPED_TRACE(std::string(c.name) + (spare ? ", spare byte" : ", packed"));
        FilterRequest inside;
        inside.rect = TqRect16{5, int16_t(width - 70), 21, int16_t(width)};  // across a tile edge
        inside.loPlane = c.lo;
        inside.hiPlane = c.hi;
        inside.planeMap = c.map;
        FilterRequest across = inside;
        across.rect.right = int16_t(width + 8);
        const int planes = inside.Planes(), cb = planes + spare;
        std::vector<uint8_t> a(16 * 70 * cb, 7), b(16 * 78 * cb, 7);
        ASSERT_EQ(source.ReadRect(inside, FilterBuffer{cb, 70 * cb, 1, a.data()}), 0);
        ASSERT_EQ(source.ReadRect(across, FilterBuffer{cb, 78 * cb, 1, b.data()}), 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 70; ++x)
                for (int p = 0; p < cb; ++p)
                    ASSERT_EQ(a[(y * 70 + x) * cb + p], b[(y * 78 + x) * cb + p]) << x << "," << y << " plane " << p;
        if (!c.map && c.lo == 0) {
            EXPECT_EQ(a[0], Pixel(width - 70, 5)[1]);
        }
    }
    // Written whole (three planes, then four with alpha) and read back.
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        const std::string name = File(alpha ? "written-alpha.tarn" : "written.tarn");
        const FicNom file(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x5441524Eu));
        std::unique_ptr<TSPluginHierarchicalImage> made = CreateForPlugin(file, 0x5441524Eu, 90, 70, 2.0f, alpha, false, 0);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->Open(), 0);
        FilterRequest all;
        all.rect = TqRect16{0, 0, 70, 90};
        all.hiPlane = alpha ? 3 : 2;
        const int planes = all.Planes();
        std::vector<uint8_t> px(70 * 90 * planes);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(i * 7 + i / 13);
        ASSERT_EQ(made->WriteRect(all, FilterBuffer{planes, 90 * planes, 1, px.data()}), 0);
        std::vector<uint8_t> back(px.size(), 0);
        ASSERT_EQ(made->ReadRect(all, FilterBuffer{planes, 90 * planes, 1, back.data()}), 0);
        EXPECT_EQ(back, px);
        made->Discard();
    }
}

// Saving a project that shows a filter result hands the result to the open Gallery; closing the
// saved project recompresses it in place (JPEG tiles), where it stays with the same picture.
TEST_F(FilterTest, ASavedResultGoesToTheGalleryAndIsRecompressedWhenTheProjectCloses)
{
    std::vector<std::string> handed;
    FilterResultSlots& results = GetFilterResultSlots();
    results.galleryOpen = [] { return true; };
    results.addToGallery = [&](const std::string& file) { handed.push_back(file); };
    const auto before = Pixel(30, 40);
    Run("Invert");
    ASSERT_EQ(Shown(), "photo_1.fpx");
    xvt_test::PushAnswer({0, true, File("filtered.voxa")});
    Choose(doc_, 32005);
    Settle();
    ASSERT_EQ(doc_->GetFileName(), File("filtered.voxa"));
    EXPECT_EQ(handed, std::vector<std::string>{File("photo_1.fpx")});
    const auto written = fs::file_size(File("photo_1.fpx"));
    photo_ = GraphicObjectRef();
    // Closed as File > Close closes it, then gone.
    ASSERT_TRUE(doc_->DoClose());
    delete doc_;
    doc_ = nullptr;
    results = FilterResultSlots();
    ASSERT_TRUE(fs::exists(File("photo_1.fpx")));
    // JPEG tiles: far smaller than the tiles as the filter wrote them.
    EXPECT_LT(fs::file_size(File("photo_1.fpx")) * 2, written);
    FPXImageView v(FicNom(NFSName(File("photo_1.fpx").c_str()), FileTypePtr::ConstructFromCode(0x46506978u)), nullptr,
                   nullptr);
    std::array<uint8_t, 4> px{};
    ASSERT_NE(v.Image(), nullptr);
    v.Image()->ReadRectangle(30, 40, 30, 40, px.data(), 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(px[i], 255 - before[i], 12);
    EXPECT_TRUE(fs::is_empty(PrivateTempPath()) || !fs::exists(PrivateTempPath() + "CompressFilteredImage.fpx"));
}

// The plug-in image of a file follows its type; what a module writes is in the file after Close,
// and a write of the colours alone keeps a TARN image's alpha but is refused by a FlashPix image
// with alpha.
TEST_F(FilterTest, PluginImagesAreMadeAndOpenedByFileType)
{
    const struct {
        const char* type;
        const char* kind;  // "" when the type has no plug-in image
    } cases[] = {{"FPix", "fpx"}, {"TARN", "tarn"}, {"TARC", "tarn"}, {"JPEG", ""}};
    auto code = [](const char* t) { return uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = File((std::string("made.") + c.type).c_str());
        const FicNom file(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(code(c.type)));
        std::unique_ptr<TSPluginHierarchicalImage> made = CreateForPlugin(file, code(c.type), 70, 40, 2.0f, true, false, 0);
        if (!*c.kind) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        // One discarded, one dropped without Close: neither leaves a file.
        for (int close = 0; close < 2; ++close) {
            const std::string other = File((std::string("dropped") + std::to_string(close) + "." + c.type).c_str());
            const FicNom otherFile(NFSName(other.c_str()), FileTypePtr::ConstructFromCode(code(c.type)));
            std::unique_ptr<TSPluginHierarchicalImage> dropped =
                CreateForPlugin(otherFile, code(c.type), 70, 40, 2.0f, false, false, 0);
            ASSERT_NE(dropped, nullptr);
            ASSERT_EQ(dropped->Open(), 0);
            if (close)
                dropped->Discard();
            dropped.reset();
            EXPECT_FALSE(fs::exists(other));
        }
        EXPECT_EQ(std::string(c.kind) == "fpx", dynamic_cast<TSPluginImageFPX*>(made.get()) != nullptr);
        EXPECT_EQ(std::string(c.kind) == "tarn", dynamic_cast<TSPluginImageTARN*>(made.get()) != nullptr);
        ASSERT_EQ(made->Open(), 0);
        EXPECT_EQ(made->GetPlanes(), 4);
        EXPECT_EQ(EstimateFileSize(*made), 70u * 40u * 16u / 3u);
        // All four planes: grey, half transparent.
        FilterRequest all;
        all.rect = TqRect16{0, 0, 40, 70};
        all.hiPlane = 3;
        std::vector<uint8_t> px(70 * 40 * 4, 100);
        for (std::size_t i = 3; i < px.size(); i += 4)
            px[i] = 128;
        ASSERT_EQ(made->WriteRect(all, FilterBuffer{4, 70 * 4, 1, px.data()}), 0);
        // The colours alone, white over the left half.
        FilterRequest colours = all;
        colours.rect.right = 35;
        colours.hiPlane = 2;
        std::vector<uint8_t> white(35 * 40 * 3, 255);
        const bool refused = made->WriteRect(colours, FilterBuffer{3, 35 * 3, 1, white.data()}) != 0;
        EXPECT_EQ(refused, std::string(c.kind) == "fpx");
        EXPECT_EQ(made->ErrorClass(), refused ? 2 : 0);
        if (refused)
            continue;
        ASSERT_FALSE(made->Close());
        made.reset();
        std::unique_ptr<TSPluginHierarchicalImage> read = OpenForPlugin(file, nullptr);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Open(), 0);
        EXPECT_EQ(read->GetWidth(), 70);
        EXPECT_EQ(read->GetHeight(), 40);
        std::vector<uint8_t> back(70 * 40 * 4, 0);
        ASSERT_EQ(read->ReadRect(all, FilterBuffer{4, 70 * 4, 1, back.data()}), 0);
        EXPECT_EQ(back[0], 255);                     // left: the colours written last
        EXPECT_EQ(back[3], 128);                     // with the alpha kept
        EXPECT_EQ(back[(10 * 70 + 50) * 4], 100);    // right: as first written
        EXPECT_EQ(back[(10 * 70 + 50) * 4 + 3], 128);
    }
}

// A cut-out photo is filtered within its cutout: pixels inside take the module's value, pixels
// outside keep theirs, a pixel the outline crosses is blended by its coverage; undo shows the
// photo as it was.
TEST_F(FilterTest, ACutOutPhotoIsFilteredWithinItsCutout)
{
    // A triangle, straight edges, on the photo as placed (page 20, 20 is pixel 0, 0); an ellipse of
    // curves on a photo placed twice as large (a page unit is half a pixel).
    auto triangle = [] {
        auto* p = new BezierPath;
        p->MoveTo(RealPoint(40, 30), RealPoint(40, 30), RealPoint(140, 30), RealPoint(140, 30));
        p->LineTo(RealPoint(40, 130));
        p->LineTo(RealPoint(40, 30));
        return ShapeRef(p);
    };
    auto ellipse = [] {
        const double cx = 160, cy = 120, rx = 100, ry = 60, k = 0.5523;
        auto* p = new BezierPath;
        p->MoveTo(RealPoint(cx + rx, cy), RealPoint(cx + rx, cy + k * ry), RealPoint(cx + k * rx, cy + ry),
                  RealPoint(cx, cy + ry));
        p->CurveTo(RealPoint(cx - k * rx, cy + ry), RealPoint(cx - rx, cy + k * ry), RealPoint(cx - rx, cy));
        p->CurveTo(RealPoint(cx - rx, cy - k * ry), RealPoint(cx - k * rx, cy - ry), RealPoint(cx, cy - ry));
        p->CurveTo(RealPoint(cx + k * rx, cy - ry), RealPoint(cx + rx, cy - k * ry), RealPoint(cx + rx, cy));
        return ShapeRef(p);
    };
    struct Pt {
        int x, y;
    };
    const struct {
        const char* what;
        RealRect frame;
        ShapeRef cutout;
        TqRect16 maskRect;  // top, left, bottom, right in pixels
        std::vector<Pt> inside, outside, edge;
    } cases[] = {
        {"triangle", RealRect(20, 20, 180, 140), triangle(), {10, 20, 110, 120},
         {{21, 11}, {30, 20}, {60, 60}, {110, 12}}, {{5, 5}, {19, 50}, {70, 70}, {130, 100}, {159, 119}}, {{64, 65}}},
        {"ellipse", RealRect(0, 0, 320, 240), ellipse(), {30, 30, 90, 130},
         {{80, 60}, {125, 60}, {80, 32}}, {{0, 0}, {40, 25}, {132, 60}, {80, 95}, {159, 119}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphicObjectRef photo = Photo(File((std::string(c.what) + ".fpx").c_str()), c.frame);
        doc_->GetModel()->GetObjectStorage()->RemoveChild(GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0));
        doc_->GetModel()->GetObjectStorage()->AddChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->SelectAll();
        doc_->SetSelectionCutout(c.cutout);
        Settle();
        const FilterMaskRenderer mask(photo, 160, 120);
        EXPECT_TRUE(mask.HasRegion());
        EXPECT_EQ(mask.Rect().top, c.maskRect.top);
        EXPECT_EQ(mask.Rect().left, c.maskRect.left);
        EXPECT_EQ(mask.Rect().bottom, c.maskRect.bottom);
        EXPECT_EQ(mask.Rect().right, c.maskRect.right);
        auto all = [&] {
            std::vector<std::array<uint8_t, 4>> out;
            for (const auto* list : {&c.inside, &c.outside, &c.edge})
                for (const Pt& p : *list)
                    out.push_back(Pixel(p.x, p.y));
            return out;
        };
        const auto before = all();
        Run("Invert");
        EXPECT_TRUE(Errors().empty());
        ASSERT_EQ(Shown(), std::string(c.what) + "_1.fpx");
        for (const Pt& p : c.inside) {
            const auto was = before[std::size_t(&p - c.inside.data())], now = Pixel(p.x, p.y);
            for (int i = 1; i < 4; ++i)
                EXPECT_EQ(now[i], 255 - was[i]) << "inside at " << p.x << "," << p.y;
        }
        for (const Pt& p : c.outside)
            EXPECT_EQ(Pixel(p.x, p.y), before[c.inside.size() + std::size_t(&p - c.outside.data())])
                << "outside at " << p.x << "," << p.y;
        for (const Pt& p : c.edge) {
            const auto was = before[c.inside.size() + c.outside.size() + std::size_t(&p - c.edge.data())];
            const auto now = Pixel(p.x, p.y);
            EXPECT_GT(now[1], std::min<int>(was[1], 255 - was[1])) << "edge at " << p.x << "," << p.y;
            EXPECT_LT(now[1], std::max<int>(was[1], 255 - was[1])) << "edge at " << p.x << "," << p.y;
        }
        doc_->Undo();
        Settle();
        EXPECT_EQ(Shown(), std::string(c.what) + ".fpx");
        EXPECT_EQ(all(), before);
    }
}

// The mask of a photo without a cutout is its outline's coverage over the whole image.
TEST_F(FilterTest, APhotoWithoutCutoutHasTheWholeImageAsItsMask)
{
    const FilterMaskRenderer mask(photo_, 160, 120);
    EXPECT_FALSE(mask.HasRegion());
    EXPECT_EQ(mask.Rect().bottom, 120);
    EXPECT_EQ(mask.Rect().right, 160);
    FilterRequest q;
    q.rect = TqRect16{-2, -2, 122, 162};
    std::vector<uint8_t> m(124 * 164, 7);
    ASSERT_EQ(mask.Render(q, FilterBuffer{1, 164, 1, m.data()}), 0);
    EXPECT_EQ(m[0], 7);                   // outside the mask rectangle: left as it was
    EXPECT_EQ(m[2 * 164 + 2], 255);       // pixel 0, 0
    EXPECT_EQ(m[121 * 164 + 161], 255);   // pixel 159, 119
    EXPECT_EQ(m[122 * 164 + 162], 7);
}

// What the module is told of the mask follows the mask itself: a photo without a cutout is masked
// by its outline over the whole image (case 2, the whole rectangle, a mask); once the mask is
// dropped (Ctrl+D), case 1 without a rectangle or a mask.
TEST_F(FilterTest, TheFilterCaseRectangleAndMaskFlagFollowOneMask)
{
    TSFilterImageSingleObject image(Picture(), photo_, nullptr, true);
    TSFilterPluginHostIF host(nullptr, &image, nullptr);
    ASSERT_NE(host.GetImage(), nullptr);
    ASSERT_NE(image.mask, nullptr);
    EXPECT_FALSE(image.mask->HasRegion());
    EXPECT_EQ(host.HasMask(), 1);
    EXPECT_EQ(host.GetFilterCase(), TQ_CASE_FLAT_SELECTION);
    const TqRect16 whole = host.GetFilterRect();
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.bottom, 120);
    EXPECT_EQ(whole.right, 160);
    image.DropMask();
    EXPECT_EQ(host.HasMask(), 0);
    EXPECT_EQ(host.GetFilterCase(), TQ_CASE_FLAT);
    const TqRect16 none = host.GetFilterRect();
    EXPECT_EQ(none.bottom - none.top, 0);
    image.Finish(true, true);
}

}  // namespace
