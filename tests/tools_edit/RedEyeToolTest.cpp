// The red-eye tool in a project window: clicks on the red pupils of a face-like photo through the
// palette's tool, the slider, the reset, undo and redo, and the project saved and opened again.
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "EditingFixture.h"
#include "PhotoScene.h"
#include "engine/images/PixelBuffer.h"
#include "engine/render/RedEyeCorrection.h"
#include "engine/render/FillCalque.h"
#include "projectwin/RedEyeAction.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/RedEyeTool.h"
#include "tools/photo/PhotoToolResults.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/PhotoToolBase.h"

namespace {

using scene::kEyes;
using scene::kPupil;
using scene::kIris;
using scene::FacePixel;
constexpr int kW = scene::kFaceWidth, kH = scene::kFaceHeight;

bool InPupil(int x, int y, double r = kPupil - 2)
{
    for (const auto& e : kEyes)
        if (std::hypot(x - e[0], y - e[1]) < r)
            return true;
    return false;
}

bool NearEye(int x, int y)
{
    for (const auto& e : kEyes)
        if (std::hypot(x - e[0], y - e[1]) < kIris + 8)
            return true;
    return false;
}

class RedEyeToolTest : public edittest::EditingTest {
protected:
    using EditingTest::Choose;
    using pwtest::ProjectWindowTest::Choose;

    void SetUp() override
    {
        EditingTest::SetUp();
        photo_ = AddFacePhoto();
        doc_->SelectAll();
        frame_ = photo_->FrameTransform().MapRect(photo_->FrameRect());
        // The window's own placing and fitting are over before the zoom is set: on a loaded machine
        // a late fit would move the photo from under the clicks.
        xvt_test::Settle();
        // One view pixel per photo pixel, photo centred.
        zoom_ = float(kW / (frame_.right - frame_.left));
        KeepZoom();
        ASSERT_EQ(Area()->GetZoom(), zoom_);
        Choose(TRedEyeTool::kKind);
        Settle();
        ASSERT_NE(dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()), nullptr);
        // The tool's panel: its slider from the stored intensity, the cutout editor off.
        ASSERT_NE(Bar(), nullptr);
        EXPECT_EQ(Bar()->GetToolSliderValue(), double(TRedEyeTool::LoadIntensity()));
        if (ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(Area())) {
            EXPECT_EQ(cutouts->Editor().Mode(), kCutoutOff);
        }
        plain_ = Render();
    }

    void TearDown() override
    {
        photo_.Reset();
        EditingTest::TearDown();
    }

    GraphicObjectRef AddFacePhoto() { return AddPixelPhoto(RealRect(30, 30, 150, 110), kW, kH, FacePixel); }

    RealPoint PhotoToPage(double x, double y) const
    {
        return RealPoint(frame_.left + (x + 0.5) * (frame_.right - frame_.left) / kW,
                         frame_.top + (y + 0.5) * (frame_.bottom - frame_.top) / kH);
    }
    // The page rendered at one pixel per photo pixel over the photo's frame.
    std::vector<uint32_t> Render(TVarnekDoc* doc = nullptr) const
    {
        std::vector<uint32_t> px(size_t(kW) * kH, 0);
        PixelBuffer b{px.data(), kW, kH, kW};
        EXPECT_TRUE((doc ? doc : doc_)
                        ->GetModel()
                        ->RenderToPixels(b, float(frame_.left), float(frame_.top), float(kW / (frame_.right - frame_.left))));
        for (uint32_t& p : px)
            p &= 0xFFFFFFu;
        return px;
    }
    // The project window as shown, saved when screenshots are asked for.
    void Shot(const char* name)
    {
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
            Area()->Notify(1, nullptr);
            Settle();
            xvt_test::Grab(Win()).save(QString::fromUtf8(dir) + "/" + name);
        }
    }
    // The zoom of one view pixel per photo pixel, set again when a late fit of the window (a
    // loaded machine delivers the window's own placing late) has changed it, so that every click
    // is made at the same zoom whenever the window's events arrive.
    void KeepZoom()
    {
        for (int attempt = 0; attempt < 5 && Area()->GetZoom() != zoom_; ++attempt) {
            Area()->SetZoom(CPoint(float((frame_.left + frame_.right) / 2), float((frame_.top + frame_.bottom) / 2)),
                            zoom_, 1);
            Settle();
        }
    }
    void ClickEye(int i)
    {
        KeepZoom();
        ASSERT_EQ(Area()->GetZoom(), zoom_);
        const RealPoint p = PhotoToPage(kEyes[i][0], kEyes[i][1]);
        ClickAt(At(p.x, p.y));
    }
    void MoveSlider(float value)
    {
        ObjectAttributeBar* bar = Bar();
        ASSERT_NE(bar, nullptr);
        bar->SetToolMode(0x123, 10195, 1274, 10196, 10197, 10, 80, value, 1);
        Area()->DoCommand(TRedEyeTool::kSliderMoved, nullptr);
        Settle();
    }
    ObjectAttributeBar* Bar() const
    {
        return dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    }
    int RedEyeLayers() const
    {
        int n = 0;
        auto* photo = static_cast<LayeredImageObject*>(photo_.Get());
        for (int32_t i = 0; i < photo->modifiers.Count(); ++i)
            n += IsRedEyeLayer(photo->modifiers.At(i));
        return n;
    }

    struct Measure {
        double pupilRed = 0;    // mean red of the pupils' inner pixels
        double pupilRatio = 0;  // red over green there
        int skinWorst = 0;      // largest channel change away from the eyes
    };
    Measure Compare(const std::vector<uint32_t>& after) const
    {
        Measure m;
        double red = 0, green = 0;
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t a = after[size_t(y) * kW + x], b = plain_[size_t(y) * kW + x];
                if (InPupil(x, y)) {
                    red += (a >> 16) & 255;
                    green += (a >> 8) & 255;
                    ++n;
                } else if (!NearEye(x, y)) {
                    for (int s : {0, 8, 16})
                        m.skinWorst = std::max(m.skinWorst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
                }
            }
        m.pupilRed = red / n;
        m.pupilRatio = red / std::max(green, 1.0);
        return m;
    }

    GraphicObjectRef photo_;
    RealRect frame_;
    float zoom_ = 1;
    std::vector<uint32_t> plain_;
};

TEST_F(RedEyeToolTest, ClicksDarkenThePupilsAndLeaveTheSkin)
{
    const Measure before = Compare(plain_);
    EXPECT_GT(before.pupilRed, 180);
    Shot("red-eye-before.png");
    ClickEye(0);
    ClickEye(1);
    Shot("red-eye-after.png");
    EXPECT_EQ(doc_->GetUndoCount(), 2u);
    EXPECT_EQ(RedEyeLayers(), 2);
    const std::vector<uint32_t> corrected = Render();
    const Measure m = Compare(corrected);
    EXPECT_LT(m.pupilRed, 80) << "pupils stay red";
    EXPECT_LT(m.pupilRatio, 2.5);
    EXPECT_LE(m.skinWorst, 3) << "the skin changed";

    // Undo and redo exact.
    Choose(doc_, 32026);
    Choose(doc_, 32026);
    Settle();
    EXPECT_EQ(Render(), plain_);
    EXPECT_EQ(RedEyeLayers(), 0);
    Choose(doc_, 172);
    Choose(doc_, 172);
    Settle();
    EXPECT_EQ(Render(), corrected);

    // A click beside the photo makes nothing.
    ClickAt(At(frame_.right + 10, frame_.bottom + 10));
    EXPECT_EQ(doc_->GetUndoCount(), 2u);
}

TEST_F(RedEyeToolTest, SavedAndOpenedAgainShowsTheSameCorrections)
{
    ClickEye(0);
    ClickEye(1);
    const std::vector<uint32_t> corrected = Render();
    auto* photo = static_cast<LayeredImageObject*>(photo_.Get());
    std::vector<ColorChange> made;
    for (int i = 0; i < photo->modifiers.Count(); ++i)
        made.push_back(dynamic_cast<RedEyeCorrection*>(LayeredImageObject::ContentOf(photo->modifiers.At(i)))->Parameters());
    ASSERT_EQ(made.size(), 2u);
    xvt_test::PushAnswer({0, true, File("eyes.voxa")});
    Choose(doc_, 32005);
    ASSERT_EQ(doc_->GetFileName(), File("eyes.voxa"));
    photo_.Reset();
    objects_.clear();
    doc_->SetModified(0);
    delete doc_;
    doc_ = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(doc_, "eyes.voxa", -1, File("eyes.voxa")));
    Settle();
    ASSERT_EQ(doc_->GetModel()->GetObjectStorage()->ChildCount(), 1);
    photo = static_cast<LayeredImageObject*>(GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0).Get());
    ASSERT_EQ(photo->modifiers.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* read = dynamic_cast<RedEyeCorrection*>(LayeredImageObject::ContentOf(photo->modifiers.At(i)));
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->Parameters().SameStored(made[size_t(i)]));
    }
    const std::vector<uint32_t> reopened = Render();
    int worst = 0, worstEye = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int sh : {0, 8, 16}) {
                const int d = std::abs(int((reopened[size_t(y) * kW + x] >> sh) & 255) - int((corrected[size_t(y) * kW + x] >> sh) & 255));
                (NearEye(x, y) ? worstEye : worst) = std::max(NearEye(x, y) ? worstEye : worst, d);
            }
    EXPECT_EQ(worst, 0);
    // The masks' placement is stored as six-digit text floats: a level at most where they cover.
    EXPECT_LE(worstEye, 1);
}

// A slider move after a click replaces the correction as a step of its own, found at the clicked
// page point even after the view scrolled; before any click it only stores the value.
TEST_F(RedEyeToolTest, SliderMoveIsAStepAtTheClickedPagePoint)
{
    MoveSlider(60);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    EXPECT_EQ(TRedEyeTool::LoadIntensity(), 60);
    EXPECT_EQ(Render(), plain_);

    ClickEye(0);
    const std::vector<uint32_t> first = Render();
    Area()->ScrollBy(37, 23, 1);
    Settle();
    MoveSlider(30);
    EXPECT_EQ(doc_->GetUndoCount(), 2u);
    EXPECT_EQ(RedEyeLayers(), 1) << "the move replaces the correction";
    const Measure m = Compare(Render());
    EXPECT_LT(m.pupilRed, 150) << "the second correction missed the pupil";
    EXPECT_LE(m.skinWorst, 3);
    Choose(doc_, 32026);
    Settle();
    EXPECT_EQ(Render(), first);
    Choose(doc_, 32026);
    Settle();
    EXPECT_EQ(Render(), plain_);
    // Undoing cleared the applied state: a move now changes nothing.
    MoveSlider(70);
    EXPECT_EQ(Render(), plain_);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

// Undo takes off the step's own layer even when another content layer lies above it, and the
// reset takes off only the red-eye layers.
TEST_F(RedEyeToolTest, UndoAndResetTouchOnlyRedEyeLayers)
{
    auto* photo = static_cast<LayeredImageObject*>(photo_.Get());
    ClickEye(0);
    const LayerRef other = LayerRef::FromContent(new TFillCalque());
    photo->modifiers.Append(other);
    ClickEye(1);
    ASSERT_EQ(photo->modifiers.Count(), 3);
    Area()->DoCommand(TRedEyeTool::kRemoveAll, nullptr);
    Settle();
    ASSERT_EQ(photo->modifiers.Count(), 1);
    EXPECT_TRUE(photo->modifiers.At(0) == other);
    Choose(doc_, 32026);  // the reset
    Settle();
    ASSERT_EQ(photo->modifiers.Count(), 3);
    EXPECT_TRUE(photo->modifiers.At(1) == other);
    // Take the other layer to the top, then undo the second click: its own layer goes.
    photo->modifiers.Remove(other);
    photo->modifiers.Append(other);
    Choose(doc_, 32026);
    Settle();
    ASSERT_EQ(photo->modifiers.Count(), 2);
    EXPECT_TRUE(IsRedEyeLayer(photo->modifiers.At(0)));
    EXPECT_TRUE(photo->modifiers.At(1) == other);
}

// The Brightness/Contrast window opened from the menu after the red eyes were removed: both
// previews show the pupils corrected, as the page does, and everything else where it was.
TEST_F(RedEyeToolTest, PhotoToolPreviewsShowTheCorrectedEyes)
{
    RegisterPhotoToolLayoutClasses();
    InstallPhotoTools();
    struct Shots {
        QImage before, after;
    };
    const auto previews = [this](Shots* shots) {
        TVarnekWin* window = doc_->GetProjectWindow();
        window->UpdateMenus(window->GetMenuBar());
        // The tool's window runs modally: looked at and closed from inside its loop.
        WhenModal<TBrightnessWin> inside([&](TBrightnessWin* w) {
            xvt_test::Settle();
            const QImage shown = xvt_test::BackingImage(w->GetOwnXVTWindow());
            for (auto [view, shot] : {std::pair{static_cast<CView*>(w->GetPreviewPair()->GetLeftPreview()), &shots->before},
                                      std::pair{static_cast<CView*>(w->GetPreviewPair()->GetRightPreview()), &shots->after}}) {
                const CRect f = view->GetGlobalFrame();
                *shot = shown.copy(int(f.left), int(f.top), int(f.Width()), int(f.Height()));
            }
            pwtest::ClickButton(w, TBrightnessDoc::kCancel);
        });
        Choose(doc_, 7539);
        Settle();
        EXPECT_TRUE(inside.Acted()) << "the tool did not start";
    };
    const auto isRed = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100; };
    const auto redCount = [&](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += isRed(image.pixel(x, y));
        return n;
    };

    Shots plain, corrected;
    previews(&plain);
    ASSERT_FALSE(plain.before.isNull());
    EXPECT_GT(redCount(plain.before), 100);
    EXPECT_GT(redCount(plain.after), 100);
    ClickEye(0);
    ClickEye(1);
    ASSERT_EQ(RedEyeLayers(), 2);
    previews(&corrected);
    // The pupils corrected: at most a soft edge of the corrections stays reddish.
    const int red = redCount(plain.before);
    EXPECT_LT(redCount(corrected.before), red / 10) << "\"Before\" shows red pupils";
    EXPECT_LT(redCount(corrected.after), red / 10) << "\"After\" shows red pupils";
    // Away from the red pupils nothing changed: the photo is drawn where and as it was.
    ASSERT_EQ(corrected.before.size(), plain.before.size());
    int moved = 0;
    for (int y = 0; y < plain.before.height(); ++y)
        for (int x = 0; x < plain.before.width(); ++x) {
            bool nearRed = false;
            for (int dy = -3; dy <= 3 && !nearRed; ++dy)
                for (int dx = -3; dx <= 3 && !nearRed; ++dx)
                    nearRed = plain.before.valid(x + dx, y + dy) && isRed(plain.before.pixel(x + dx, y + dy));
            const QRgb a = plain.before.pixel(x, y), b = corrected.before.pixel(x, y);
            const int change = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b))});
            moved += !nearRed && change > 40;
        }
    EXPECT_EQ(moved, 0);
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
        plain.before.save(QString::fromUtf8(dir) + "/tool-before-plain.png");
        corrected.before.save(QString::fromUtf8(dir) + "/tool-before-corrected.png");
        corrected.after.save(QString::fromUtf8(dir) + "/tool-after-corrected.png");
    }
    RemovePhotoTools();
}

}  // namespace
