// Windows built from the default set (layer 0) behave as those of the application set: the start
// window's switch starts from the stored setting and keeps it, the About box shows its buttons, and
// the internet window takes a missing picture for no confirmation.
#include <gtest/gtest.h>

#include <Qt>
#include <string>

#include "../ui/DialogFixture.h"
#include "ControlLayoutsWindow.h"
#include "app/LayoutClasses.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "foundation/String.h"
#include "layouts/default/DefaultLayouts.h"
#include "support/ProgramFolder.h"
#include "ui/AboutBox.h"
#include "ui/CueCards.h"
#include "ui/StartWindow.h"
#include "ui/TShowBitmap.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_test.h"

namespace {

struct DefaultLayoutWindowsTest : dialog_test::DialogTest {
    std::string dir;

    void SetUp() override
    {
        DialogTest::SetUp();
        InstallControlLayouts();
        RegisterDefaultLayouts(EnsureViewFactory());
        RegisterProgramLayoutClasses();
        dir = program_folder::MakeSettingsFolder("/tmp/deflayXXXXXX");
        ASSERT_FALSE(dir.empty());
        WinRegReset();
        program_folder::PlaceProgram(dir);
        StartWindow::SetOptionPoster([](short) { return true; });
    }
    void TearDown() override
    {
        StartWindow::SetOptionPoster(nullptr);
        program_folder::Remove(dir);
        DialogTest::TearDown();
        RemoveControlLayouts();
        LayoutCatalogue::Get().Reset();
    }
    // A window of the default set.
    template <class Window>
    Window* Make(long id)
    {
        EnsureViewFactory()->SelectLayer(0);
        auto* w = dynamic_cast<Window*>(EnsureViewFactory()->CreateWindow(doc_, id));
        EXPECT_NE(w, nullptr) << id;
        EXPECT_EQ(EnsureViewFactory()->GetCurrentLayer(), 1146);
        return w;
    }
};

TEST_F(DefaultLayoutWindowsTest, TheStartWindowsSwitchStartsFromTheStoredSettingAndKeepsIt)
{
    // The layout ticks the box; the stored setting "off" wins, and closing keeps it off.
    WriteShowAllCueCards(0);
    auto* w = Make<StartWindow>(StartWindow::kLayoutId);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetCheckBox(), nullptr);
    EXPECT_EQ(w->GetCheckBox()->GetFrame(), CRect(19, 334, 35, 350));  // the default set's place
    EXPECT_TRUE(w->GetCheckBox()->IsChecked());
    bool checkedWhileOpen = true;
    InModalLoop(
        w,
        [w, &checkedWhileOpen] {
            checkedWhileOpen = w->GetCheckBox()->IsChecked();
            xvt_test::Click(w->GetCancelButton()->GetOwnXVTWindow());
        },
        [w] { w->LoadShowAllCueCards(); });
    EXPECT_FALSE(checkedWhileOpen);
    EXPECT_EQ(ReadShowAllCueCards(), 0);
}

TEST_F(DefaultLayoutWindowsTest, TheAboutBoxShowsItsButtons)
{
    auto* w = Make<TAboutBoxWin>(TAboutBoxWin::kLayoutId);
    ASSERT_NE(w, nullptr);
    bool okShown = false, supportShown = false;
    InModalLoop(
        w,
        [w, &okShown, &supportShown] {
            okShown = w->GetOkButton() && w->GetOkButton()->IsVisible();
            supportShown = w->GetSupportButton() && w->GetSupportButton()->IsVisible();
            xvt_test::Key(w->GetOwnXVTWindow(), Qt::Key_Escape);
        },
        [w] { w->Init(1, 1); });
    EXPECT_TRUE(okShown);
    EXPECT_TRUE(supportShown);
}

TEST_F(DefaultLayoutWindowsTest, AMissingPictureIsNoConfirmation)
{
    auto* w = Make<TShowBitmap>(TShowBitmap::kLayoutId);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Run(String("aiaa")), 0);  // the tips folder holds no such picture
    EXPECT_EQ(doc_->HasWindows(), 1);       // only the anchor is left
}

}  // namespace
