// The preview mode panel in a toolkit window: the mode it reports to the preview, choosing a mode
// in the row that pops out from its frame button, and the command of the third mode.
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/photo/PreviewModePanel.h"
#include "support/WidgetWindow.h"
#include "ui/PictureFrameView.h"

namespace {

constexpr COLOR kFill = 0x0AC0C0C0;
constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;

struct PreviewModePanelTest : WidgetWindowTest {
    widget_window::CommandRecorder* preview = nullptr;  // the preview view
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        preview = new widget_window::CommandRecorder(root, CRect(0, 0, 300, 240));
    }
    TPreviewModePanel* Panel(int initial)
    {
        return new TPreviewModePanel(preview, CPoint(10, 10), initial, 0, 1.0f, kFill, kWhite, kGrey);
    }
    std::string Modes(TPreviewModeSource& s) const
    {
        return std::to_string(s.IsModeOneOn()) + std::to_string(s.IsModeTwoOn()) + std::to_string(s.IsModeFourOn());
    }
};

TEST_F(PreviewModePanelTest, ReportsTheModeOfTheChosenEntry)
{
    TPreviewModePanel* panel = Panel(1);
    struct Case {
        int index;
        int mode;
        const char* modes;  // modes 1, 2 and 4 on
    } cases[] = {{1, 1, "100"}, {2, 2, "010"}, {4, 4, "001"}, {3, 3, "000"}, {1, 1, "100"}};
    for (const Case& c : cases) {
        panel->Select(c.index, 0, 1.0f, kFill, kWhite, kGrey);
        EXPECT_EQ(panel->CurrentMode(), c.mode) << c.index;
        EXPECT_EQ(Modes(*panel), c.modes) << c.index;
    }
    // The row lives beside the panel, in the preview, and goes with the panel.
    EXPECT_EQ(panel->GetButtonRow()->GetEnclosure(), preview);
    // The frame shows the chosen mode's look and the row stays closed.
    panel->Select(2, 0, 1.0f, kFill, kWhite, kGrey);
    EXPECT_EQ(panel->Entry(TPreviewModePanel::kFrame)->GetNormalId(), 15012);
    EXPECT_FALSE(panel->GetButtonRow()->IsVisible());
    // With no current entry the preview sees mode 1.
    panel->Entry(TPreviewModePanel::kFrame)->DisableItem();
    panel->Entry(TPreviewModePanel::kFourth)->DisableItem();
    EXPECT_EQ(panel->GetCurrentItem(), nullptr);
    EXPECT_EQ(Modes(*panel), "100");
    delete panel;
    EXPECT_EQ(preview->GetSubviews()->entries(), 0u);
}

TEST_F(PreviewModePanelTest, OnlyTheThirdModeSendsItsCommand)
{
    TPreviewModePanel* panel = Panel(1);
    preview->commands.clear();
    // Panel at (10, 10): the frame at window 11..35, the fourth button at 35..59; the row pops out
    // from the frame's centre (23, 23) with its buttons 24 wide: 24..48, 48..72, 72..96.
    const CRect row = panel->GetButtonRow()->GetGlobalFrame();
    EXPECT_EQ(row.TopLeft(), CPoint(23, 23));
    struct Case {
        int x;  // where in the row the press is released
        int mode;
        bool command;
    } cases[] = {{60, 2, false}, {84, 3, true}, {36, 1, false}};
    for (const Case& c : cases) {
        preview->commands.clear();
        xvt_test::MouseDown(win, 20, 20);
        EXPECT_TRUE(panel->GetButtonRow()->IsVisible());
        xvt_test::MouseMove(win, c.x, 30);
        xvt_test::MouseUp(win, c.x, 30);
        xvt_test::Settle();
        EXPECT_EQ(panel->CurrentMode(), c.mode) << c.x;
        ASSERT_EQ(preview->commands.size(), c.command ? 1u : 0u) << c.x;
        if (c.command) {
            EXPECT_EQ(preview->commands[0].first, 15002);
            EXPECT_EQ(preview->commands[0].second, panel);
        }
    }
    // The fourth button, beside the frame.
    Click(45, 20);
    EXPECT_EQ(panel->CurrentMode(), 4);
    EXPECT_TRUE(preview->commands.empty());
    // Open, the row shows all three buttons whole, also outside the panel's own frame: the third
    // (fit) picture's frame corner at row x 72 + 6, y 24 + 6.
    xvt_test::MouseDown(win, 20, 20);
    ASSERT_TRUE(panel->GetButtonRow()->IsVisible());
    Draw();
    EXPECT_EQ(At(72 + 6, 24 + 6), 0x000000u);
    EXPECT_EQ(At(48 + 10, 24 + 4), 0x000000u);  // the magnifier's rim
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        xvt_test::Grab(win).save(QString::fromUtf8(dir) + "/preview-mode-panel.png");
    xvt_test::MouseUp(win, 20, 20);
    xvt_test::MouseDown(win, 250, 200);  // closes it
    EXPECT_FALSE(panel->GetButtonRow()->IsVisible());
}

}  // namespace
