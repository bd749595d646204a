// The clone painter over a real photo picture: strokes of several brush sizes copy the source
// area into the picture's cloning overlay, the committed pixels match the preview, and putting the
// earlier overlay back gives the photo back.
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "EditingFixture.h"
#include "engine/images/MaskClone.h"
#include "tools/photo/CloneStrokePainter.h"

namespace {

constexpr int kW = 200, kH = 150;

uint32_t Pattern(int x, int y)
{
    return uint32_t((x * 5 + y) & 255) << 16 | uint32_t((y * 7 + x / 3) & 255) << 8 | uint32_t((x * y) & 255);
}

class CloneStrokeTest : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        const std::string name = File("pattern.fpx");
        const FicNom ref(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
        auto* v = new FPXImageView(ref, kW, kH, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
        std::vector<uint32_t> px(std::size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t c = Pattern(x, y);
                auto* b = reinterpret_cast<uint8_t*>(&px[std::size_t(y) * kW + x]);
                b[0] = 0, b[1] = uint8_t(c >> 16), b[2] = uint8_t(c >> 8), b[3] = uint8_t(c);
            }
        v->Image()->WriteRectangle(0, 0, kW - 1, kH - 1, reinterpret_cast<uint8_t*>(px.data()), -1, 0);
        v->Close();
        delete v;
        picture_ = services_.service->OpenImage(ref, nullptr, nullptr, nullptr, false, false);
        ASSERT_NE(picture_, nullptr);
        before_ = Snapshot();
    }
    void TearDown() override
    {
        if (picture_)
            services_.service->ClosePicture(picture_);
        EditingTest::TearDown();
    }
    // The picture's pixels through its overlay, one per picture pixel (0x00RRGGBB).
    std::vector<uint32_t> Snapshot() const
    {
        std::vector<uint32_t> out(size_t(kW) * kH, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t p[4] = {};
                picture_->ReadPixel(x << 12, y << 12, p);
                out[size_t(y) * kW + x] = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            }
        return out;
    }
    // The picture as read, saved when screenshots are asked for.
    static void Save(const std::vector<uint32_t>& px, const char* name)
    {
        const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR");
        if (!dir)
            return;
        QImage image(kW, kH, QImage::Format_RGB32);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                image.setPixel(x, y, 0xFF000000u | px[size_t(y) * kW + x]);
        image.save(QString::fromUtf8(dir) + "/" + name);
    }
    static int Diff(uint32_t a, uint32_t b)
    {
        int d = 0;
        for (int s : {0, 8, 16})
            d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
        return d;
    }

    TImagePicture* picture_ = nullptr;
    std::vector<uint32_t> before_;
};

TEST_F(CloneStrokeTest, StrokesOfEachBrushSizeCopyTheSourceArea)
{
    // The brush sizes 10, 11 and 40 as the sliders give them: scale 10 % with brushes 60, scale
    // 50 % with brushes 40, scale 100 % with brushes 40. The source (60, 50) is copied to the
    // anchor (120, 80): every destination d shows the pixel at source + (d - anchor) / scale.
    struct Case {
        double brushes, scale;
        int size;
    } cases[] = {{60, 10, 10}, {40, 50, 11}, {40, 100, 40}};
    for (const Case& k : cases) {
        const CloneBrushSettings brush = ReadCloneBrush(k.brushes, 100, k.scale);
        ASSERT_EQ(brush.size, k.size);
        ASSERT_EQ(int(brush.pressure), 70);
        const int size = brush.size;
        const float scale = brush.scale;
        SCOPED_TRACE(size);
        picture_->cloningOverlay = PSmartPtr();
        CloneStrokePainter painter;
        MemoryPreviewTarget preview;
        painter.Setup(picture_, 0, 0, 1.0f, kW, kH, 60, 50, 120, 80, scale, &preview);
        painter.SetBrush(size);
        const int y0 = 80;
        for (int pass = 0; pass < 4; ++pass)
            for (int x = 110; x <= 140; x += 3) {
                int px = x, py = y0;
                painter.StrokeTo(px, py, int32_t(brush.pressure) + 30);
            }
        painter.Flush();
        const std::vector<uint8_t> shown = preview.pixels;
        ASSERT_TRUE(painter.Commit());
        ASSERT_NE(picture_->cloningOverlay.Get(), nullptr);
        const std::vector<uint32_t> after = Snapshot();
        if (size == 40) {
            Save(before_, "clone-before.png");
            Save(after, "clone-after.png");
        }
        // Where the stage covers fully (its grid gives 4079 for full samples): the copied pixels;
        // where it covers partly: between the two.
        auto* stage = dynamic_cast<MaskClone*>(picture_->cloningOverlay.Get());
        int worst = 0, worstPreview = 0, checked = 0, full = 0;
        for (int y = y0 - size; y <= y0 + size; ++y)
            for (int x = 100; x <= 150; ++x) {
                const int32_t c = stage->CoverageAt(x << 12, y << 12);
                if (c == 0)
                    continue;
                uint8_t p[4] = {};
                const int32_t sx = int32_t(((x - 120) / scale + 60) * 4096), sy = int32_t(((y - 80) / scale + 50) * 4096);
                TImagePicture plain(*picture_);
                plain.cloningOverlay = PSmartPtr();
                plain.ReadPixel(sx, sy, p);
                const uint32_t want = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                const uint32_t got = after[size_t(y) * kW + x], was = before_[size_t(y) * kW + x];
                if (c >= 4064) {
                    ++full;
                    worst = std::max(worst, Diff(got, want));
                } else {
                    worst = std::max(worst, std::max(0, Diff(got, want) + Diff(got, was) - Diff(want, was) - 2));
                }
                // The preview where the brush covered fully (rendered in whole 4 x 4 blocks).
                const uint8_t* q = &shown[(size_t(y) * size_t(preview.width) + size_t(x)) * 4];
                const uint32_t previewed = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
                if (c >= 4064 && previewed != 0)
                    worstPreview = std::max(worstPreview, Diff(got, previewed)), ++checked;
            }
        EXPECT_GT(full, size) << "no fully covered pixels";
        EXPECT_LE(worst, 2) << "the stroke does not show the source";
        // A reduced copy is previewed from the photo's coarser level (the preview's reads choose
        // their level from the source's spacing), so pixel equality holds for the unscaled copy.
        if (scale == 1.0f) {
            EXPECT_GT(checked, 0);
            EXPECT_LE(worstPreview, 2) << "the committed pixels differ from the preview";
        }
        // Far from the stroke nothing changed.
        for (int y : {5, 140})
            for (int x = 0; x < kW; x += 7)
                EXPECT_EQ(after[size_t(y) * kW + x], before_[size_t(y) * kW + x]);
    }
}

TEST_F(CloneStrokeTest, EarlierOverlayPutBackRestoresThePhotoAndStagesAreShared)
{
    CloneStrokePainter painter;
    painter.Setup(picture_, 0, 0, 1.0f, kW, kH, 30, 30, 100, 60, 1.0f, nullptr);
    painter.SetBrush(20);
    int x = 100, y = 60;
    painter.StrokeTo(x, y, 100);
    const PSmartPtr opening = picture_->cloningOverlay;  // none
    ASSERT_TRUE(painter.Commit());
    const PSmartPtr first = picture_->cloningOverlay;
    painter.Setup(picture_, 0, 0, 1.0f, kW, kH, 30, 30, 150, 100, 1.0f, nullptr);
    x = 150, y = 100;
    painter.StrokeTo(x, y, 100);
    ASSERT_TRUE(painter.Commit());
    auto* top = dynamic_cast<MaskClone*>(picture_->cloningOverlay.Get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->RecordCount(), 2);
    EXPECT_EQ(top->Next().Get(), first.Get()) << "the second stage lies on the first";
    EXPECT_NE(Snapshot(), before_);
    // What Cancel does: the overlay of the opening back; the stages go with their last holder.
    picture_->cloningOverlay = opening;
    EXPECT_EQ(Snapshot(), before_);
    // A group without painted pixels pushes nothing.
    painter.Setup(picture_, 0, 0, 1.0f, kW, kH, 30, 30, 150, 100, 1.0f, nullptr);
    EXPECT_FALSE(painter.Commit());
    EXPECT_EQ(picture_->cloningOverlay.Get(), nullptr);
}

TEST(ClonePainter, DabsSpacingClampAndThrottle)
{
    SoftBrushKernel dab(32);
    EXPECT_EQ(dab.EffectiveRadius(), 6);
    EXPECT_EQ(SoftBrushKernel(5).Side(), 8);
    EXPECT_EQ(SoftBrushKernel(200).Side(), 80);
    static int64_t now;
    now = 0;  // a repeated run starts the clock again
    CloneStrokePainter::SetClock([]() -> int64_t { return now; });
    CloneStrokePainter painter;
    MemoryPreviewTarget preview;
    painter.Setup(nullptr, 0, 0, 1, 100, 100, 0, 0, 0, 0, 1, &preview);
    EXPECT_EQ(painter.Stride(), 108);
    painter.SetBrush(8);
    int x = 50, y = 50;
    painter.StrokeTo(x, y, 70);
    // Strength 70 stamps with 178 at the centre.
    EXPECT_EQ(painter.Buffer()[50 * 108 + 50], 178);
    int32_t l, t, r, b;
    painter.DirtyRect(l, t, r, b);
    EXPECT_EQ(r - l, 15);
    EXPECT_TRUE(painter.DirtyOpen());
    // The same point again stamps nothing; a point beyond the buffer is clamped.
    painter.StrokeTo(x, y, 70);
    EXPECT_EQ(painter.Buffer()[50 * 108 + 50], 178);
    x = 500, y = -5;
    painter.StrokeTo(x, y, 70);
    EXPECT_EQ(x, 108 - 8 - 9);
    EXPECT_EQ(y, 8);
    now = 41;
    painter.SetBrush(8);  // a new stroke: one dab
    x = 60, y = 60;
    painter.StrokeTo(x, y, 70);
    EXPECT_FALSE(painter.DirtyOpen()) << "more than 40 ms after opening: rendered";
    CloneStrokePainter::SetClock(nullptr);
}

}  // namespace
