// The cloning tool bar built from its layout in a toolkit window: the three sliders and their
// starting values without any command, the values the tool reads, and the navigator over the
// three value fields.
#include <gtest/gtest.h>

#include <vector>

#include "framework/views/EditField.h"
#include "framework/core/CNAV.h"
#include "ControlLayoutsWindow.h"
#include "ui/CloningToolBar.h"
#include "ui/SliderViews.h"
#include "xvt/xvt_test.h"

namespace {

using widget_window::CommandRecorder;

// Builds cloning tool bars inside a CommandRecorder and checks them through their public getters.
// The recorder is the parent of each bar, so a command that leaves a bar shows up in its list.
// Each test calls SetUp on the bar it examines before reading values or asking for the navigator.
struct CloningToolBarTest : ControlLayoutsWindowTest {
    CommandRecorder* box = nullptr;
    void SetUp() override
    {
        ControlLayoutsWindowTest::SetUp();
        // Needs the inherited root, so the base set-up has to run first.
        box = new CommandRecorder(root, CRect(0, 0, 300, 240));
    }
};

TEST_F(CloningToolBarTest, StartsAt30And50And100Silently)
{
    auto* bar = new CloningToolBar(box, CRect(0, 1, 640, 54));
    bar->SetUp();
    EXPECT_DOUBLE_EQ(bar->GetBrushSize(), 30);
    EXPECT_DOUBLE_EQ(bar->GetPressure(), 50);
    EXPECT_DOUBLE_EQ(bar->GetScale(), 100);
    for (CView* f : {bar->GetBrushesField(), bar->GetPressureField(), bar->GetScaleField()}) {
        auto* field = dynamic_cast<NumericField*>(f);
        // A failed ASSERT leaves the test, so the unchecked casts below never dereference null.
        ASSERT_NE(field, nullptr);
    }
    EXPECT_EQ(dynamic_cast<NumericField*>(bar->GetBrushesField())->GetValue(), 30);
    EXPECT_EQ(dynamic_cast<NumericField*>(bar->GetPressureField())->GetValue(), 50);
    EXPECT_EQ(dynamic_cast<NumericField*>(bar->GetScaleField())->GetValue(), 100);
    // Read last, so it covers construction, SetUp and the getters alike.
    EXPECT_TRUE(box->commands.empty());
}

TEST_F(CloningToolBarTest, ABarWithoutItsSlidersAnswersZero)
{
    auto* bar = new CloningToolBar(box, CRect(0, 1, 640, 54));
    // Without the sliders' classes the layout makes none of them.
    ResetLayoutClassesForTests();
    auto* bare = new CloningToolBar(box, CRect(0, 60, 640, 110));
    bare->SetUp();
    // With no slider to ask, the getters must fall back to 0, not to the 30, 50 and 100 of a full
    // bar.
    EXPECT_DOUBLE_EQ(bare->GetPressure(), 0);
    EXPECT_DOUBLE_EQ(bare->GetBrushSize(), 0);
    EXPECT_DOUBLE_EQ(bare->GetScale(), 0);
    (void)bar;
}

TEST_F(CloningToolBarTest, TheNavigatorHoldsTheThreeFieldsInOrder)
{
    auto* bar = new CloningToolBar(box, CRect(0, 1, 640, 54));
    bar->SetUp();
    CNAV* nav = bar->CreateNavigator();
    ASSERT_NE(nav, nullptr);
    ASSERT_EQ(nav->GetEntryCount(), 3);
    std::vector<CView*> targets;
    for (NavEntry* e : nav->GetEntries())
        targets.push_back(e->GetTarget());
    // Compares pointers in sequence, so the right fields in another order would fail too.
    EXPECT_EQ(targets, (std::vector<CView*>{bar->GetBrushesField(), bar->GetPressureField(), bar->GetScaleField()}));
    EXPECT_EQ(nav->GetWrapMode(), 2);
    EXPECT_EQ(nav->FindKeyDirection(KeyEvent(9u, 0, 0)), NavDirection(0, 1));
    EXPECT_EQ(nav->FindKeyDirection(KeyEvent(315u)), NavDirection(180, 1));
    // The caller owns the navigator that CreateNavigator returns.
    delete nav;
}

}  // namespace
