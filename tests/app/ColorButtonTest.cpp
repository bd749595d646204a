// Colour buttons and the colour chooser driven through a toolkit window: the press-and-release
// gesture, a double click, the system colour dialog answered through the stand-in, the remembered
// colour and the filter toggle's commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/CKitViews.h"
#include "foundation/Preferences.h"
#include "ControlLayoutsWindow.h"
#include "ui/ColorButton.h"
#include "ui/ColorChooser.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_test.h"

namespace {

using widget_window::CommandRecorder;

struct CountingButton : ColorButton {
    int clicks = 0;
    using ColorButton::ColorButton;
    void Clicked() override { ++clicks; }
};

struct ColorButtonTest : ControlLayoutsWindowTest {
    std::string dir;
    void SetUp() override
    {
        ControlLayoutsWindowTest::SetUp();
        char tmpl[] = "/tmp/colorXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        WinRegSetFolders(dir + "/config", dir + "/system");
        WinRegReset();
    }
    void TearDown() override
    {
        ControlLayoutsWindowTest::TearDown();
        WinRegReset();
        WinRegSetFolders("", "");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    static int32_t StoredColor()
    {
        PrefKeyRef colors;
        GetPrefSection(colors, "Colors", kPrefUser);
        int32_t v = 0;
        colors->ReadLong(String("ColorChooserColor"), v, -1);
        return v;
    }
};

TEST_F(ColorButtonTest, APressActsOnlyWhenReleasedOverTheButton)
{
    auto* b = new CountingButton(root, CRect(20, 20, 60, 44));
    EXPECT_EQ(b->GetColor(), 0u);
    EXPECT_EQ(b->GetFrameStyle(), ColorSwatchView::kRaised);
    EXPECT_FLOAT_EQ(b->GetBorderWidth(), 2);
    // Out and back in: one action.
    xvt_test::MouseDown(win, 30, 30);
    EXPECT_EQ(b->GetFrameStyle(), ColorSwatchView::kSunken);
    ASSERT_NE(b->GetTracker(), nullptr);
    xvt_test::MouseMove(win, 150, 150);
    EXPECT_EQ(b->IsPressed(), 0);
    xvt_test::MouseMove(win, 35, 30);
    EXPECT_EQ(b->IsPressed(), 1);
    xvt_test::MouseUp(win, 35, 30);
    EXPECT_EQ(b->clicks, 1);
    EXPECT_EQ(b->GetTracker(), nullptr);
    EXPECT_EQ(b->GetFrameStyle(), ColorSwatchView::kRaised);
    // Released outside: nothing but the raised look.
    xvt_test::MouseDown(win, 30, 30);
    xvt_test::MouseMove(win, 150, 150);
    xvt_test::MouseUp(win, 150, 150);
    EXPECT_EQ(b->clicks, 1);
    EXPECT_EQ(b->GetTracker(), nullptr);
    EXPECT_EQ(b->GetFrameStyle(), ColorSwatchView::kRaised);
}

TEST_F(ColorButtonTest, ADoubleClickActsOnce)
{
    auto* b = new CountingButton(root, CRect(20, 20, 60, 44));
    xvt_test::MouseDown(win, 30, 30);
    xvt_test::MouseUp(win, 30, 30);
    xvt_test::MouseDouble(win, 30, 30);
    xvt_test::MouseUp(win, 30, 30);
    EXPECT_EQ(b->clicks, 1);
    // A double click alone (its first click went elsewhere) acts.
    xvt_test::MouseDouble(win, 30, 30);
    EXPECT_EQ(b->clicks, 2);
}

TEST_F(ColorButtonTest, TheSwatchPicksWithTheColourDialog)
{
    auto* box = new CommandRecorder(root, CRect(0, 0, 300, 240));
    auto* s = new ColorDialogSwatch(box, CRect(20, 20, 60, 44));
    s->SetCommand(3505);
    xvt_test::PushAnswer({0, false, {}});  // cancelled
    Click(30, 30);
    EXPECT_EQ(s->GetColor(), 0u);
    EXPECT_EQ(s->IsColorChosen(), 0);
    EXPECT_TRUE(box->commands.empty());
    xvt_test::PushAnswer({0, true, "#ff0000"});
    Click(30, 30);
    EXPECT_EQ(s->GetColor(), 0x00FF0000u);  // red in bits 16-23, top byte 0
    EXPECT_EQ(s->GetFillColor(), 0x00FF0000u);
    EXPECT_EQ(s->IsColorChosen(), 1);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3505});
    Draw();
    EXPECT_EQ(At(40, 32), 0xFF0000u);
    ASSERT_FALSE(xvt_test::ShownDialogs().empty());
    EXPECT_EQ(xvt_test::ShownDialogs().back().kind, "color");
}

TEST_F(ColorButtonTest, TheChooserRemembersItsColourAndNamesItsCommands)
{
    auto* box = new CommandRecorder(root, CRect(0, 0, 300, 240));
    auto* chooser = new ColorChooser(box, CRect(20, 1, 104, 41));
    ASSERT_NE(chooser->GetSwatch(), nullptr);
    ASSERT_NE(chooser->GetFilterButton(), nullptr);
    chooser->ShowAll();
    chooser->EnableAll();
    chooser->LoadColor();
    EXPECT_EQ(chooser->GetColor(), 0u);
    EXPECT_EQ(StoredColor(), 0);  // the missing value was written back
    // A picked colour is stored before the command leaves the chooser.
    xvt_test::PushAnswer({0, true, "#102030"});
    const CRect sw = chooser->GetSwatch()->GetGlobalFrame();
    Click(int(sw.left) + 5, int(sw.top) + 5);
    EXPECT_EQ(StoredColor(), 0x102030);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3505});
    EXPECT_EQ(chooser->GetLastUndoName(), 17084);
    // The filter toggled twice: 17086, then 17088, and back to its first title.
    const CRect fb = chooser->GetFilterButton()->GetGlobalFrame();
    Click(int(fb.left) + 5, int(fb.top) + 5);
    EXPECT_EQ(chooser->IsFilterOn(), 1);
    EXPECT_EQ(chooser->GetLastUndoName(), 17086);
    EXPECT_EQ(std::string(chooser->GetFilterButton()->GetTitle().c_str()), "    On");
    Click(int(fb.left) + 5, int(fb.top) + 5);
    EXPECT_EQ(chooser->IsFilterOn(), 0);
    EXPECT_EQ(chooser->GetLastUndoName(), 17088);
    EXPECT_EQ(std::string(chooser->GetFilterButton()->GetTitle().c_str()), "    Off");
    EXPECT_EQ(box->Numbers(), (std::vector<long>{3505, 3505, 3505}));
    // Setting the state it has changes nothing.
    chooser->SetFilter(0);
    EXPECT_EQ(box->commands.size(), 3u);
}

}  // namespace
