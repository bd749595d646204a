// Choice strips pressed through a toolkit window, and the pop-out choice button of a tool window.
#include <memory>
#include <vector>

#include "DialogFixture.h"
#include "support/WidgetWindow.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureChoiceStrip.h"
#include "ui/PictureFrameView.h"

namespace {

using widget_window::CommandRecorder;

struct ChoiceStripTest : WidgetWindowTest {
    CommandRecorder* host = nullptr;
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        host = new CommandRecorder(root, CRect(0, 0, 300, 240));
    }
};

}  // namespace

// Four entries make four buttons sending 2000 to 2003; none is chosen at first; each shows its
// normal picture when disabled; a press chooses a value.
TEST_F(ChoiceStripTest, ButtonsSendTheirValueCommands)
{
    const ChoiceEntry entries[] = {{0, 15010, 15011}, {1, 15012, 15013}, {2, 15014, 15015}, {3, 15016, 15017}};
    auto* strip = new PictureChoiceStrip(host, CRect(10, 10, 10, 10), entries, 4);
    ASSERT_EQ(strip->Count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(strip->Button(i)->GetSelectCommand(), 2000 + i);
        EXPECT_EQ(strip->Button(i)->GetDisabledId(), strip->Button(i)->GetNormalId());
    }
    EXPECT_EQ(strip->GetChosenValue(), -1);
    const CRect third = strip->Button(2)->GetGlobalFrame();
    xvt_test::MouseDown(win, int(third.left + 5), int(third.top + 5));
    xvt_test::MouseUp(win, int(third.left + 5), int(third.top + 5));
    xvt_test::Settle();
    EXPECT_EQ(strip->GetChosenValue(), 2);
    ASSERT_FALSE(host->commands.empty());
    EXPECT_EQ(host->commands.back().first, 2002);
}

namespace {

struct PopupTest : dialog_test::DialogTest {};

}  // namespace

// The pop-out button builds its strip in the window and shows the trigger as its choice; a second
// build replaces the strip instead of leaving the first one behind.
TEST_F(PopupTest, BuildsOnceAndReplacesOnRebuild)
{
    auto* window = new CWindow(doc_, CRect(50, 50, 350, 250), "Shadow");
    auto* popup = new PopupChoiceButton(window, CRect(10, 10, 50, 44));
    const std::size_t before = window->SubviewCount();
    popup->Build();
    ASSERT_NE(popup->GetStrip(), nullptr);
    EXPECT_EQ(popup->GetStrip()->GetEnclosure(), window);
    EXPECT_EQ(window->SubviewCount(), before + 1);
    EXPECT_EQ(popup->GetStrip()->Count(), 4);
    EXPECT_EQ(popup->GetCurrentItem(), popup->GetTrigger());
    EXPECT_EQ(popup->GetChoice(), -1);
    EXPECT_EQ(popup->GetFrameView()->GetGroup(), popup->GetStrip());

    popup->GetStrip()->Button(1)->SelectAndRefresh();
    EXPECT_EQ(popup->GetChoice(), 1);
    popup->ResetToTrigger();
    EXPECT_EQ(popup->GetCurrentItem(), popup->GetTrigger());

    popup->Build();
    EXPECT_EQ(window->SubviewCount(), before + 1);  // the first strip is gone
    EXPECT_EQ(popup->GetChoice(), -1);
    window->Close();
}
