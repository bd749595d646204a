// A window with every kind of shared control, drawn through the toolkit: each control leaves its
// own pixels in its frame. With TESSALY_SCREENSHOT_DIR set, the window is also saved there (run it
// under xvfb-run at QT_SCALE_FACTOR 1 and 2 to look at it).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/views/EditField.h"
#include "framework/views/SubviewBase.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "ControlLayoutsWindow.h"
#include "ui/ArrowSlider.h"
#include "ui/ColorButton.h"
#include "ui/ColorChooser.h"
#include "ui/ColorSwatchView.h"
#include "ui/PercentField.h"
#include "ui/ValueTrack.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// Puts the shared controls on one 240 by 240 panel, gives them known values, draws the window once
// and then reads single pixels and texts back. The base fixture installs the control layouts
// before the body runs and removes them after it. Setting values comes first, then the panel's
// subviews are initialised, and only after Draw and Settle does the backing image hold what the
// checks read. All sample points are in window units, which AtScaled turns into image pixels.
struct ControlsWindowTest : ControlLayoutsWindowTest {
    // The pixel at a window point, also when the backing image has more device pixels per unit.
    QRgb AtScaled(int x, int y) const
    {
        const QImage& image = xvt_test::BackingImage(win);
        // The window is taken to be 240 units wide. With a backing image 480 pixels wide the ratio
        // is 2, so the point (120, 115) reads pixel (240, 230).
        const double ratio = image.width() / 240.0;
        // The mask drops the alpha byte, so results compare directly with plain 0xRRGGBB values.
        return image.pixel(int(x * ratio), int(y * ratio)) & 0xFFFFFFu;
    }
};

TEST_F(ControlsWindowTest, EveryControlDrawsInItsFrame)
{
    auto* panel = new ColorSwatchView(root, CRect(0, 0, 240, 240));
    panel->SetAppearance(ColorSwatchView::kRaised, 2, 0x0BFFFFFFu, 0x09808080u, 1, 0x0AC0C0C0u);

    auto* field = new NumberEditField(panel, CRect(186, 12, 230, 32));
    auto* slider = new GreyArrowSlider(panel, CRect(10, 12, 180, 32));
    slider->SetUp(field, slider->GetFrame(), 0, 100, 1, 5, 3508, 0, 1, 0);
    // Only the slider is given the value; the later check that the field holds 65 relies on the
    // link made by SetUp.
    slider->SetSliderValue(65);

    auto* plain = new ValueTrack(panel, CRect(10, 44, 180, 64));
    const CRect line(20, 54, 171, 54);
    plain->SetUp(&line, nullptr, nullptr, nullptr, ValueTrack::Glue{}, 0, 0, 200, 0, 1, 0, ValueTrack::kNoCommand, 0, 0, 1,
                 0x0AC0C0C0u, 0x0BFFFFFFu, 0x09808080u, 16, 0, 0x0AC0C0C0u);
    plain->SetValue(CPoint(120, 0), 0, 0);

    auto* pad = new ValueTrack(panel, CRect(10, 74, 90, 154));
    auto* thumb = new TrackThumb(pad, CRect(0, 0, 12, 12));
    thumb->SetStyle(1, 0, 0x0000C0FFu, 0x0BFFFFFFu, 0x08404040u);
    pad->SetUp(nullptr, nullptr, thumb, nullptr, ValueTrack::Glue{}, 0, 0, 180, 180, 0.1f, 0.1f, 3508, 0, 0, 1, 0, 0, 0, 0,
               0, 0);
    pad->SetValue(CPoint(60, 120), 0, 0);

    auto* percent = new PercentField(panel, CRect(100, 74, 230, 94));
    percent->SetUp(200, 1, 0, 1, 0x0078749Cu, 0x0AC0C0C0u, nullptr, 1, 0x0BFFFFFFu, 0x09808080u);
    // 91 out of the 200 passed to SetUp is 0.455, hence the "45.5 %" expected below.
    percent->SetValue(91);

    auto* swatch = new ColorDialogSwatch(panel, CRect(100, 104, 140, 126));
    swatch->SetColor(0x00C03020u, 2, 0x0BFFFFFFu, 0x08404040u);
    auto* chooser = new ColorChooser(panel, CRect(148, 100, 232, 140));
    chooser->ShowAll();
    chooser->EnableAll();
    chooser->SetColor(0x002080E0u);
    std::vector<ColorSwatchView*> frames;
    for (long style = 0; style < 4; ++style) {
        // Frames are 30 units wide at steps of 34, leaving gaps of 4; the last spans 202 to 232
        // and still fits the panel.
        auto* f = new ColorSwatchView(panel, CRect(100 + 34.0 * style, 150, 130 + 34.0 * style, 180));
        f->SetAppearance(style, 3, 0x0BFFFFFFu, 0x08404040u, 1, 0x00F0E0A0u);
        frames.push_back(f);
    }
    auto* option = new CButton(panel, CRect(10, 164, 60, 214));
    option->SetCommands(245, 20003, 20003, 20003);
    new CText(panel, CPoint(70, 216), "Start a project");
    new NCheckBox(panel, CRect(100, 190, 232, 210), "Show All Cue Cards");
    SubviewBase::InitializeSubviews(panel);
    Draw();
    xvt_test::Settle();

    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR")) {
        const char* scale = std::getenv("QT_SCALE_FACTOR");
        // The scale goes into the file name so that runs at different scales don't overwrite each
        // other's picture; unset counts as 1.
        xvt_test::Grab(win).save(QString::fromStdString(std::string(out) + "/controls-scale-" +
                                                        (scale ? scale : "1") + ".png"));
    }
    // The slider's level ends at 65 %, the swatch shows its colour, each frame its fill.
    const CRect bar = slider->GetBar()->GetInnerRect();
    // The samples lie 4 units either side of the level's end, so rounding at the edge can't change
    // the result.
    const float end = bar.left + bar.Width() * 0.65f;
    EXPECT_EQ(AtScaled(int(end) - 4, 22), 0xA0A0C0u);
    EXPECT_EQ(AtScaled(int(end) + 4, 22), 0xC0C0C0u);
    EXPECT_EQ(field->GetValue(), 65);
    EXPECT_EQ(AtScaled(120, 115), 0xC03020u);
    EXPECT_EQ(AtScaled(170, 128), 0x2080E0u);
    for (ColorSwatchView* f : frames) {
        // The centre is 15 units from each side, well away from the border, so one fill colour
        // fits all four styles.
        const CPoint c = f->GetGlobalFrame().Center();
        EXPECT_EQ(AtScaled(int(c.x), int(c.y)), 0xF0E0A0u);
    }
    EXPECT_EQ(std::string(percent->GetTextView()->GetTitle().c_str()), "45.5 %");
    // The pad itself reports where the thumb went, so the test doesn't repeat the mapping from
    // value to position.
    const CPoint h = pad->GetThumbPosition();
    EXPECT_EQ(AtScaled(int(h.x), int(h.y)), 0x00C0FFu);
}

}  // namespace
