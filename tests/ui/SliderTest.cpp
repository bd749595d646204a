// The slider family and the level bars, driven through a toolkit window: pressing and dragging the
// bar, the arrow buttons' steps, the companion field, the level drawn, and the percentage text.
#include <cmath>
#include <string>
#include <vector>

#include "framework/views/EditField.h"
#include "framework/core/CKitViews.h"
#include "support/WidgetWindow.h"
#include "ui/ArrowSlider.h"
#include "ui/PercentField.h"
#include "xvt/xvt_test.h"

namespace {

using widget_window::CommandRecorder;

// Notes each completed change.
struct CountingSlider : GreyArrowSlider {
    // Counts calls of the hook, so a test can tell one completed change from several.
    int afterChanges = 0;
    using GreyArrowSlider::GreyArrowSlider;
    void AfterChange() override { ++afterChanges; }
};

// The recorder encloses both the slider and its field and notes the commands sent. It starts at
// (0, 0), so frames given inside it are also window positions.
struct SliderTest : WidgetWindowTest {
    CommandRecorder* box = nullptr;
    CountingSlider* slider = nullptr;
    NumberEditField* field = nullptr;

    // A slider 220 x 20 at (20, 40) with arrows, 0..100, step 1, arrow step 5, command 3508.
    void MakeSlider(bool arrows = true)
    {
        box = new CommandRecorder(root, CRect(0, 0, 300, 240));
        field = new NumberEditField(box, CRect(20, 80, 80, 100));
        const CRect frame(20, 40, 240, 60);
        slider = new CountingSlider(box, frame);
        slider->SetUp(field, frame, 0, 100, 1, 5, 3508, 0, arrows ? 1 : 0, 0);
        // Each test starts from a known value; setting it this way sends no command, so the
        // recorder is still empty.
        slider->SetSliderValue(0);
    }
};

// Halves move away from zero on both sides, so -2.5 gives -3 and not -2. Values beyond the range
// of a short stop at its ends, since a plain conversion of 40000 would not be defined.
TEST(RoundFloatToShort, RoundsHalfAwayFromZeroAndSaturates)
{
    struct Case {
        float x;
        short expected;
    } cases[] = {{2.5f, 3},        {-2.5f, -3},        {2.4999f, 2},        {40000.0f, 32767},
                 {-40000.0f, -32768}, {32766.6f, 32767}, {0.0f, 0},         {-32767.4f, -32767}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundFloatToShort(c.x), c.expected) << c.x;
}

TEST_F(SliderTest, TheLayoutLeavesRoomForTheArrows)
{
    MakeSlider();
    // Height 20: arrows 10 wide, inset 5 at top and bottom; the bar starts 15 from the left.
    ASSERT_NE(slider->GetFirstArrow(), nullptr);
    // These frames are relative to the slider, which is 220 wide: the second arrow starts at 220 -
    // 10 = 210 and the bar ends 5 before it. The track below is in window coordinates, so its left
    // is 20 + 15 = 35.
    EXPECT_EQ(slider->GetFirstArrow()->GetFrame(), CRect(0, 5, 10, 15));
    EXPECT_EQ(slider->GetSecondArrow()->GetFrame(), CRect(210, 5, 220, 15));
    EXPECT_EQ(slider->GetBar()->GetFrame(), CRect(15, 5, 205, 15));
    EXPECT_FLOAT_EQ(slider->GetTrackRect().left, 35);
    EXPECT_FLOAT_EQ(slider->GetTrackRect().top, 50);
    EXPECT_EQ(slider->IsThumbVisible(), 0);
}

TEST_F(SliderTest, PressingTheBarMovesTheValueThereAndDraggingFollows)
{
    MakeSlider();
    const CRect track = slider->GetTrackRect();  // 35 .. 225, 190 units for 0..100
    // The middle is 35 + 95 = 130, which stands for 50. Dragging 38 units further adds 38 / 190 of
    // the range, or 20, hence 70 below. The tolerance of 1 allows for whole pixels.
    const int x = int(track.left + track.Width() / 2);
    xvt_test::MouseDown(win, x, 50);
    xvt_test::Settle();
    EXPECT_NEAR(slider->GetSliderValue(), 50, 1);
    EXPECT_NEAR(slider->GetBar()->GetValue(), slider->GetSliderValue(), 0.001);
    xvt_test::MouseMove(win, x + 38, 53);
    xvt_test::MouseUp(win, x + 38, 53);
    xvt_test::Settle();
    const float v = slider->GetSliderValue();
    EXPECT_NEAR(v, 70, 1);
    EXPECT_EQ(field->GetValue(), v);  // the field shows the value
    // Press, drag and release together count as one change: one command and one AfterChange,
    // however many values were passed on the way.
    EXPECT_EQ(box->Numbers(), std::vector<long>{3508});
    EXPECT_EQ(slider->afterChanges, 1);
    // The level is drawn in the value colour up to the value, the face colour beyond it.
    Draw();
    xvt_test::Settle();
    const CRect bar = slider->GetBar()->GetInnerRect();
    // The end of the level comes from the value actually reached, not from 70. Sampling 3 pixels
    // to either side keeps clear of the boundary itself.
    const float end = bar.left + bar.Width() * v / 100;
    EXPECT_EQ(At(int(end) - 3, 50), 0xA0A0C0u);
    EXPECT_EQ(At(int(end) + 3, 50), 0xC0C0C0u);
}

TEST_F(SliderTest, ArrowsStepByTheArrowStepAndStopAtTheEnds)
{
    MakeSlider();
    slider->SetSliderValue(50);
    Click(235, 50);  // second arrow, at 230..240 in the window
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 55);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3508});
    Click(25, 50);  // first arrow
    Click(25, 50);
    // Two clicks take 55 down to 45. Each click is a change of its own, so the count of commands
    // reaches three.
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 45);
    EXPECT_EQ(box->commands.size(), 3u);
    // A full step would give 103; the value stops at 100 and the field follows.
    slider->SetSliderValue(98);
    Click(235, 50);
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 100);
    EXPECT_EQ(field->GetValue(), 100);
}

// Setting the value from code updates the companion field but must not look like a user's change:
// no command is sent and AfterChange is not called.
TEST_F(SliderTest, SetSliderValueClampsAndSendsNothing)
{
    MakeSlider();
    slider->SetSliderValue(-10);
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 0);
    slider->SetSliderValue(250);
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 100);
    EXPECT_EQ(field->GetValue(), 100);
    EXPECT_TRUE(box->commands.empty());
    EXPECT_EQ(slider->afterChanges, 0);
}

TEST_F(SliderTest, TheCompanionFieldsValueIsTakenClampedAndOnlyWhenItDiffers)
{
    MakeSlider();
    slider->SetSliderValue(30);
    // The field can hold more than the slider's maximum. Taking its 150 gives 100, and the clamped
    // value is written back so that both show the same.
    field->SetValue(150);
    slider->TakeCompanionValue(1, 1);
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 100);
    EXPECT_EQ(field->GetValue(), 100);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3508});
    // Field and slider both stand at 100 now, so a second command would report a change that did
    // not happen.
    slider->TakeCompanionValue(1, 1);  // the same value again: nothing
    EXPECT_EQ(box->commands.size(), 1u);
}

TEST_F(SliderTest, WithoutArrowsTheBarTakesTheWholeWidth)
{
    MakeSlider(false);
    EXPECT_EQ(slider->GetFirstArrow(), nullptr);
    // Only the inset of 5 remains at each end, so the bar runs from 5 to 220 - 5 = 215.
    EXPECT_EQ(slider->GetBar()->GetFrame(), CRect(5, 5, 215, 15));
}

TEST_F(SliderTest, TheLevelBarFillsItsInnerWidthByTheFraction)
{
    auto* bar = new RangeView(root, CRect(10, 10, 110, 30));
    // The pixel checks below compare only the lower three bytes of these colours: 0x0400FFFF is
    // read back as 0x00FFFF.
    bar->SetUp(100, 0, 1, 0x0400FFFFu, 0x0AC0C0C0u, 1, 0x0BFFFFFFu, 0x09808080u);
    bar->SetValue(50);
    Draw();
    // Half of 98 is 49, so the level ends near 60 in the window: 40 lies inside it and 70 beyond.
    EXPECT_FLOAT_EQ(bar->GetValueRect().Width(), 49);  // inner width 98
    EXPECT_EQ(At(40, 20), 0x00FFFFu);
    EXPECT_EQ(At(70, 20), 0xC0C0C0u);
    bar->SetValue(500);
    EXPECT_FLOAT_EQ(bar->GetValue(), 100);
    bar->SetValue(-20);
    Draw();
    EXPECT_EQ(At(15, 20), 0xC0C0C0u);  // a negative value fills nothing
    // An upright bar fills from the bottom. A quarter of the height reaches up to about 85, so y =
    // 100 is filled and y = 20 is not.
    auto* upright = new RangeView(root, CRect(150, 10, 170, 110));
    upright->SetUp(0, 1, 0, 0x0400FFFFu, 0x0AC0C0C0u, 1, 0, 0);
    upright->SetValue(0.25f);  // maximum 0: the value is the fraction
    Draw();
    EXPECT_EQ(At(160, 100), 0x00FFFFu);
    EXPECT_EQ(At(160, 20), 0xC0C0C0u);
}

TEST_F(SliderTest, PercentFieldWritesTheTruncatedOrDecimalPercentage)
{
    // One field is set up again for every case, so SetUp has to replace the earlier maximum and
    // decimals completely. 91 of 200 is 45.5, cut to 45 without decimals. 99.99 is likewise cut to
    // 99, but with one decimal it is rounded to 100.0. With maximum 0 the value is itself the
    // fraction, so 0.5 gives 50.
    auto* p = new PercentField(root, CRect(10, 10, 210, 30));
    struct Case {
        float maximum, value;
        short decimals;
        const char* text;
    } cases[] = {{200, 91, 0, "45 %"}, {200, 91, 1, "45.5 %"},  {0, 0.5f, 0, "50 %"},
                 {100, 99.99f, 0, "99 %"}, {100, 99.99f, 1, "100.0 %"}, {100, 0, 0, "0 %"}};
    for (const Case& c : cases) {
        p->SetUp(c.maximum, c.decimals, 0, 1, 0x0400FFFFu, 0x0AC0C0C0u, nullptr, 1, 0x0BFFFFFFu, 0x09808080u);
        p->SetValue(c.value);
        EXPECT_EQ(std::string(p->GetTextView()->GetTitle().c_str()), c.text);
    }
    // The text stays centred in the value area when it grows.
    p->SetUp(100, 1, 0, 1, 0x0400FFFFu, 0x0AC0C0C0u, nullptr, 1, 0x0BFFFFFFu, 0x09808080u);
    // The text grows to "100.0 %" here. Equal margins on both sides show that its frame was placed
    // again for the new width.
    p->SetValue(100);
    const CRect t = p->GetTextView()->GetGlobalFrame();
    const CRect area = p->GetInnerRect();
    EXPECT_NEAR(t.left - area.left, area.right - t.right, 0.01);
    EXPECT_GT(t.Width(), 0);
}

}  // namespace
