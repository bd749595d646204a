// The Shadow tool of the palette on a selected photo: the window's first values, a preset, the
// opacity slider at its ends, OK as one "Shadow" step, reopening on the shadow, Remove and undo.
#include <QTimer>
#include <vector>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "EditingFixture.h"
#include "engine/images/PixelBuffer.h"
#include "projectwin/WindowButtons.h"
#include "tools/edit/ShadowWindow.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/DistortionTool.h"
#include "framework/core/CNativeView.h"
#include "power/CEnvironment.h"
#include "power/CFont.h"
#include "ui/ColorButton.h"

namespace {

class ShadowWindowTest : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        TShadowWin::Last() = TShadowWin::LastUsed();
        photo_ = AddPhoto(RealRect(30, 30, 120, 100));
        doc_->SelectAll();
        Settle();
    }
    void TearDown() override
    {
        photo_ = GraphicObjectRef();
        EditingTest::TearDown();
    }

    TShadowWin* Window() const { return pwtest::OpenWindow<TShadowWin>(doc_); }
    // Chooses the Shadow tool; `drive` runs inside the window's modal loop and must end it.
    void RunShadow(std::function<void(TShadowWin*)> drive)
    {
        // Choosing the tool passes through the palette's pop-out group first.
        RunPaletteWindow<TShadowWin>(23, TShadowWin::kCancel, std::move(drive));
    }
    static void ClickIn(TShadowWin* w, CView* v, double fx, double fy)
    {
        const CRect f = v->GetGlobalFrame();
        const int x = int(f.left + f.Width() * fx), y = int(f.top + f.Height() * fy);
        xvt_test::MouseDown(w->GetOwnXVTWindow(), x, y);
        xvt_test::MouseUp(w->GetOwnXVTWindow(), x, y);
        xvt_test::Settle();
    }
    // Presses on the presets view's frame, which pops out the strip, and lets go over the choice.
    static void ChoosePreset(TShadowWin* w, int value)
    {
        PopupChoiceButton* presets = w->GetPresets();
        ASSERT_NE(presets, nullptr);
        ASSERT_NE(presets->GetFrameView(), nullptr);
        PictureChoiceStrip* strip = presets->GetStrip();
        ASSERT_NE(strip, nullptr);
        const CRect f = presets->GetFrameView()->GetGlobalFrame();
        const WINDOW win = w->GetOwnXVTWindow();
        xvt_test::MouseDown(win, int(f.left + f.Width() / 2), int(f.top + f.Height() / 2));
        xvt_test::Settle();
        ASSERT_TRUE(strip->IsVisible());
        const CRect b = strip->Button(value)->GetGlobalFrame();
        const int x = int(b.left + b.Width() / 2), y = int(b.top + b.Height() / 2);
        xvt_test::MouseMove(win, x, y);
        xvt_test::MouseUp(win, x, y);
        xvt_test::Settle();
    }
    static void PressArrow(TShadowWin* w, ArrowSlider* slider, bool raise, int n)
    {
        ASSERT_NE(slider, nullptr);
        CView* arrow = raise ? static_cast<CView*>(slider->GetSecondArrow()) : slider->GetFirstArrow();
        ASSERT_NE(arrow, nullptr);
        for (int i = 0; i < n; ++i)
            ClickIn(w, arrow, 0.5, 0.5);
    }
    static void Button(TShadowWin* w, long command) { pwtest::ClickButton(w, command); }

    GraphicObjectRef photo_;
};

TEST_F(ShadowWindowTest, PresetAndFullOpacityBecomeOneShadowStep)
{
    const float zoom = Area()->GetZoom();
    RunShadow([&](TShadowWin* w) {
        // The first use: opacity 60, edge 30, five view units down and to the right.
        EXPECT_FLOAT_EQ(w->GetOpacitySlider()->GetSliderValue(), 60);
        EXPECT_FLOAT_EQ(w->GetEdgeSlider()->GetSliderValue(), 30);
        EXPECT_NEAR(w->GetPreview()->GetOffset().x, 5, 1e-3);
        EXPECT_NEAR(w->GetPreview()->GetOffset().y, 5, 1e-3);
        // The lower left picture: down and to the left.
        ChoosePreset(w, 1);
        EXPECT_NEAR(w->GetPreview()->GetOffset().x, -5, 1e-3);
        EXPECT_NEAR(w->GetPreview()->GetOffset().y, 5, 1e-3);
        PressArrow(w, w->GetOpacitySlider(), true, 8);
        EXPECT_FLOAT_EQ(w->GetOpacitySlider()->GetSliderValue(), 100);
        EXPECT_EQ(w->GetPreview()->GetOpacity(), 4096);
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
            xvt_test::Settle();
            xvt_test::BackingImage(w->GetOwnXVTWindow()).save(QString(dir) + "/shadow-window.png");
        }
        Button(w, TShadowWin::kOk);
    });
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Shadow");
    const ShadowSpec s = photo_->GetShadow();
    EXPECT_EQ(s.opacity, 4096);
    EXPECT_EQ(s.softness, 1228);
    EXPECT_NEAR(s.offset.x, -5 / zoom, 1e-4);
    EXPECT_NEAR(s.offset.y, 5 / zoom, 1e-4);
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        xvt_test::BackingImage(Win()).save(QString(dir) + "/shadow-after.png");
    Choose(0);
    pwtest::ProjectWindowTest::Choose(doc_, 32026);
    Settle();
    EXPECT_FALSE(photo_->GetShadow().IsSet());
}

TEST_F(ShadowWindowTest, TheWindowIsBuiltFromItsLayoutDescription)
{
    // The tool opens the window through the view factory: description 1340 gives its attributes, its
    // caption, its system font and its light grey.
    RunShadow([&](TShadowWin* w) {
        EXPECT_EQ(w->GetAttributes() & 2050, 2050);  // the tool dialog adds its own bits
        EXPECT_STREQ(w->GetTitle().c_str(), "Shadow");
        ASSERT_FALSE(w->UsesInheritedEnvironment());
        const CEnvironment* env = w->GetEnvironment();
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(env->GetBackgroundColor(), 0x00BFBFBFu);
        EXPECT_EQ(env->GetForegroundColor(), 0x07000000u);
        EXPECT_EQ(env->GetBrushColor(), 0x00BFBFBFu);
        EXPECT_EQ(env->GetPenColor(), 0x00BFBFBFu);
        EXPECT_STREQ(env->GetFont().GetDescriptor().c_str(), "01\\system\\0\\12\\");
        Button(w, TShadowWin::kCancel);
    });
}

TEST_F(ShadowWindowTest, ReopensOnTheShadowAndRemoveIsUndoable)
{
    RunShadow([&](TShadowWin* w) {
        PressArrow(w, w->GetOpacitySlider(), false, 12);
        EXPECT_FLOAT_EQ(w->GetOpacitySlider()->GetSliderValue(), 0);
        Button(w, TShadowWin::kOk);
    });
    ShadowSpec s = photo_->GetShadow();
    EXPECT_TRUE(s.IsSet());
    EXPECT_EQ(s.opacity, 0);
    Choose(0);
    RunShadow([&](TShadowWin* w) {
        // The object's own values.
        EXPECT_FLOAT_EQ(w->GetOpacitySlider()->GetSliderValue(), 0);
        Button(w, TShadowWin::kRemove);
    });
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Shadow Reset");
    EXPECT_FALSE(photo_->GetShadow().IsSet());
    Choose(0);
    pwtest::ProjectWindowTest::Choose(doc_, 32026);
    Settle();
    EXPECT_TRUE(photo_->GetShadow() == s);
}

// A shadow longer than half the preview: the scene shrinks so that it shows, the window still
// reads the full offset, and dragging keeps the shadow within half the preview of the figure and
// puts it back when the pointer goes well outside.
TEST_F(ShadowWindowTest, ALongShadowFitsThePreviewAndDragsStayWithinIt)
{
    const float zoom = Area()->GetZoom();
    ShadowSpec own;
    own.opacity = 2457;
    own.softness = 1228;
    own.colour[0] = own.colour[1] = own.colour[2] = 0, own.colour[3] = 0;
    own.offset = RealPoint(210 / zoom, 0);
    photo_->SetShadow(own);
    Settle();
    RunShadow([&](TShadowWin* w) {
        ShadowMaker* preview = w->GetPreview();
        ASSERT_NE(preview, nullptr);
        EXPECT_NEAR(preview->GetOffset().x, 210, 1e-3);
        EXPECT_NEAR(preview->GetFitScale(), 0.5, 1e-6);
        EXPECT_NEAR(preview->GetShownOffset().x, 105, 1e-3);
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
            xvt_test::Settle();
            xvt_test::BackingImage(w->GetOwnXVTWindow()).save(QString(dir) + "/shadow-window-fitted.png");
        }
        const CRect f = preview->GetGlobalFrame();
        const WINDOW win = w->GetOwnXVTWindow();
        const int cx = int(f.left + f.Width() / 2), cy = int(f.top + f.Height() / 2);
        const auto shown = [&] { return preview->GetShownOffset(); };
        xvt_test::MouseDown(win, cx, cy);
        xvt_test::MouseMove(win, cx - 55, cy);
        xvt_test::Settle();
        EXPECT_NEAR(shown().x, 50, 1e-3);
        // Well outside the preview: back to where the drag began.
        xvt_test::MouseMove(win, int(f.right) + 40, cy);
        xvt_test::Settle();
        EXPECT_NEAR(shown().x, 105, 1e-3);
        EXPECT_NEAR(shown().y, 0, 1e-3);
        // Inside again but further than half the preview: as far as half the preview allows.
        xvt_test::MouseMove(win, int(f.right) - 5, cy + 60);
        xvt_test::MouseUp(win, int(f.right) - 5, cy + 60);
        xvt_test::Settle();
        EXPECT_NEAR(std::hypot(shown().x, shown().y), 105, 1e-2);
        EXPECT_GT(shown().y, 0);
        Button(w, TShadowWin::kOk);
    });
    const ShadowSpec s = photo_->GetShadow();
    EXPECT_NEAR(std::hypot(s.offset.x, s.offset.y), 210 / zoom, 1e-2);
}

// The preview shows the sample figure of its pictures on the grey ground, and the shadow, dragged
// to the right, darkens the ground beside the figure where it was plain before.
TEST_F(ShadowWindowTest, ThePreviewShowsTheSampleFigureAndItsDraggedShadow)
{
    RunShadow([&](TShadowWin* w) {
        ShadowMaker* preview = w->GetPreview();
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->GetDisplayBuffer(), nullptr);
        const CRect f = preview->GetGlobalFrame();
        const WINDOW win = w->GetOwnXVTWindow();
        const auto at = [&](int x, int y) { return xvt_test::BackingImage(win).pixel(int(f.left) + x, int(f.top) + y) & 0xFFFFFFu; };
        xvt_test::Pump(2);
        EXPECT_EQ(at(105, 105), 0x3460B0u) << "the figure's shirt in the middle";
        EXPECT_EQ(at(2, 2), 0xBFBFBFu) << "the ground in the corner";
        EXPECT_EQ(at(165, 100), 0xBFBFBFu) << "the ground right of the figure";
        const int cx = int(f.left + f.Width() / 2), cy = int(f.top + f.Height() / 2);
        xvt_test::MouseDown(win, cx, cy);
        xvt_test::MouseMove(win, cx + 30, cy);
        xvt_test::MouseUp(win, cx + 30, cy);
        xvt_test::Pump(2);
        const QRgb shadow = at(165, 100);
        EXPECT_LT(qRed(shadow), 150) << std::hex << shadow;
        EXPECT_EQ(at(105, 105), 0x3460B0u) << "the figure stays in front of its shadow";
        EXPECT_EQ(at(2, 2), 0xBFBFBFu);
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
            xvt_test::BackingImage(win).save(QString(dir) + "/shadow-preview-dragged.png");
        Button(w, TShadowWin::kCancel);
    });
}

// Chosen after the Distortion tool, the Shadow tool leaves the control bar showing the selected
// photo's attributes, not the distortion's panel.
TEST_F(ShadowWindowTest, TheControlBarShowsTheSelectionNotTheToolBefore)
{
    auto* bar = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    ASSERT_NE(bar, nullptr);
    Choose(TDistortionTool::kKind);
    Settle();
    ASSERT_NE(bar->GetMode() & ObjectAttributeBar::kToolSlider, 0) << "no distortion panel to begin with";
    int32_t shown = -1;
    RunShadow([&](TShadowWin* w) {
        shown = bar->GetMode();
        Button(w, TShadowWin::kOk);
    });
    Settle();
    EXPECT_EQ(shown & (ObjectAttributeBar::kToolSlider | ObjectAttributeBar::kObjectAttributes),
              ObjectAttributeBar::kObjectAttributes)
        << "while the Shadow window is open";
    EXPECT_EQ(bar->GetMode() & (ObjectAttributeBar::kToolSlider | ObjectAttributeBar::kObjectAttributes),
              ObjectAttributeBar::kObjectAttributes)
        << "after the Shadow window";
}

TEST_F(ShadowWindowTest, SliderConversions)
{
    for (auto [percent, fixed] : {std::pair{100, 4096}, {30, 1228}, {60, 2457}, {0, 0}}) {
        EXPECT_EQ(TShadowWin::PercentToFixed(float(percent)), fixed);
        EXPECT_EQ(TShadowWin::FixedToPercent(int16_t(fixed)), percent);
    }
}

// A photo with a shadow saved with the project and opened again: the same shadow values and the
// same page pixels.
TEST_F(ShadowWindowTest, ShadowSavedAndOpenedAgainIsTheSame)
{
    auto render = [this] {
        std::vector<uint32_t> px(size_t(240) * 200, 0);
        PixelBuffer b{px.data(), 240, 200, 240};
        EXPECT_TRUE(doc_->GetModel()->RenderToPixels(b, 20, 20, 2));
        for (uint32_t& p : px)
            p &= 0xFFFFFFu;
        return px;
    };
    const std::vector<uint32_t> plain = render();
    RunShadow([&](TShadowWin* w) {
        ChoosePreset(w, 1);
        PressArrow(w, w->GetEdgeSlider(), true, 3);
        Button(w, TShadowWin::kOk);
    });
    const ShadowSpec made = photo_->GetShadow();
    ASSERT_TRUE(made.IsSet());
    const std::vector<uint32_t> shown = render();
    ASSERT_TRUE(shown != plain) << "no shadow on the page";
    photo_ = GraphicObjectRef();
    objects_.clear();
    xvt_test::PushAnswer({0, true, File("shadow.voxa")});
    pwtest::ProjectWindowTest::Choose(doc_, 32005);
    ASSERT_EQ(doc_->GetFileName(), File("shadow.voxa"));
    doc_->SetModified(0);
    delete doc_;
    doc_ = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_TRUE(projectwin::OpenProject(doc_, "shadow.voxa", -1, File("shadow.voxa")));
    Settle();
    GraphicObjectRef root = doc_->GetModel()->GetObjectStorage();
    ASSERT_EQ(root->ChildCount(), 1);
    const ShadowSpec read = GraphicObjectList::At(root->Children(), 0)->GetShadow();
    EXPECT_TRUE(read == made);
    EXPECT_EQ(read.opacity, made.opacity);
    EXPECT_EQ(read.softness, made.softness);
    EXPECT_EQ(read.offset.x, made.offset.x);
    EXPECT_EQ(read.offset.y, made.offset.y);
    const std::vector<uint32_t> reopened = render();
    EXPECT_TRUE(reopened == shown);
}

}  // namespace
