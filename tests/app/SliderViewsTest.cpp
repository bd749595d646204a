// The slider views built from their layout descriptions, driven through a toolkit window: the
// companion field's command, the ranges, the commands each sends and where they travel.
#include <gtest/gtest.h>

#include <vector>

#include "framework/views/EditField.h"
#include "ControlLayoutsWindow.h"
#include "ui/SliderViews.h"
#include "xvt/xvt_test.h"

namespace {

using widget_window::CommandRecorder;

struct SliderViewsTest : ControlLayoutsWindowTest {
    CommandRecorder* box = nullptr;
    void SetUp() override
    {
        ControlLayoutsWindowTest::SetUp();
        box = new CommandRecorder(root, CRect(0, 0, 300, 240));
    }
    void TearDown() override
    {
        ControlLayoutsWindowTest::TearDown();
    }
    // The companion field takes a typed value and sends its command up, as on Enter.
    static void Type(ArrowSlider* s, float v)
    {
        NumericField* f = s->GetCompanionField();
        ASSERT_NE(f, nullptr);
        f->SetValue(v);
        f->DoCommand(f->GetFocusLostCommand(), f);
    }
    void DragBar(ArrowSlider* s, float fromValue, float toValue)
    {
        const CRect t = s->GetTrackRect();
        const float span = s->GetMaximum() - s->GetMinimum();
        const int x0 = int(t.left + (fromValue - s->GetMinimum()) * t.Width() / span);
        const int x1 = int(t.left + (toValue - s->GetMinimum()) * t.Width() / span);
        xvt_test::MouseDown(win, x0, int(t.top));
        xvt_test::MouseMove(win, x1, int(t.top));
        xvt_test::MouseUp(win, x1, int(t.top));
    }
};

TEST_F(SliderViewsTest, TheBrushesFieldMovesTheThumbWithinTheRange)
{
    auto* s = new BrushesSlider(box, CRect(4, 6.5, 193, 46.5));
    s->SetUp();
    s->SetSliderValue(50);
    Type(s, 150);
    EXPECT_FLOAT_EQ(s->GetSliderValue(), 100);
    EXPECT_EQ(s->GetCompanionField()->GetValue(), 100);
    EXPECT_TRUE(box->commands.empty());  // its change command is none
    // Another slider's field command is not taken as an entry: it travels on.
    s->DoCommand(16508, nullptr);
    EXPECT_EQ(box->Numbers(), std::vector<long>{16508});
    // The arrows step nothing (there are none, and stepping is switched off).
    s->StepUp(5);
    EXPECT_FLOAT_EQ(s->GetSliderValue(), 100);
}

TEST_F(SliderViewsTest, OpacityTellsItsEnclosureOfEachChange)
{
    auto* s = new OpacitySlider(box, CRect(120, 1, 280, 41));
    s->SetUp();
    s->ShowAll();
    s->EnableAll();
    s->SetSliderValue(0);
    Type(s, 40);
    EXPECT_FLOAT_EQ(s->GetSliderValue(), 40);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3511});
    DragBar(s, 40, 80);
    EXPECT_NEAR(s->GetSliderValue(), 80, 1);
    EXPECT_EQ(box->Numbers(), (std::vector<long>{3511, 3511}));
}

TEST_F(SliderViewsTest, ScaleAndFeatheringKeepTheirRangesAndRouteTheirCommands)
{
    auto* scale = new ScaleSlider(box, CRect(4, 60, 193, 100));
    scale->SetUp();
    scale->SetSliderValue(10);
    EXPECT_FLOAT_EQ(scale->GetSliderValue(), 20);
    scale->SetSliderValue(400);
    EXPECT_FLOAT_EQ(scale->GetSliderValue(), 150);
    scale->SetSliderValue(99.6f);
    EXPECT_FLOAT_EQ(scale->GetSliderValue(), 100);  // rounded to a whole position
    EXPECT_TRUE(box->commands.empty());
    Type(scale, 120);
    EXPECT_FLOAT_EQ(scale->GetSliderValue(), 120);
    // 16509 also goes on to the enclosure; the change is told as 16505.
    EXPECT_EQ(box->Numbers(), (std::vector<long>{16505, 16509}));

    box->commands.clear();
    auto* feather = new FeatheringSlider(box, CRect(4, 120, 164, 160));
    feather->SetUp();
    feather->SetSliderValue(0);
    Type(feather, 30);
    EXPECT_FLOAT_EQ(feather->GetSliderValue(), 30);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3514});  // 3513 stops at the panel
}

TEST_F(SliderViewsTest, ToolSliderSetUpKeepsWhatZeroIdsLeave)
{
    auto* s = new ToolSlider(box, CRect(10, 170, 230, 210));
    s->SetUp(0, 0, 0, 0, 0, 0, 0);
    s->SetUp(0, 0, 0, -10, 10, 2, 4);
    EXPECT_FLOAT_EQ(s->GetMinimum(), -10);
    EXPECT_FLOAT_EQ(s->GetMaximum(), 10);
    EXPECT_FLOAT_EQ(s->GetSliderValue(), 4);
    EXPECT_EQ(s->GetCompanionField(), nullptr);
    EXPECT_EQ(s->GetChangeCommand(), 3508);
}

}  // namespace
