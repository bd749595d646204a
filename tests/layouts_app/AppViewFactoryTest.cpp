/*
 * Checks the shared view factory, the helper that applies common settings to a new view, and the
 * lifetime of the font registry. The factory is created on first request and then handed out again
 * until it is reset, so registrations made in one test would be seen by the next. The fixture
 * therefore resets it on both sides of each test, along with the class library and the units.
 */
#include <gtest/gtest.h>

#include "framework/core/CView.h"
#include "framework/core/CController.h"
#include "layouts/app/AppViewFactory.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CFont.h"
#include "power/CString.h"
#include "power/CUnits.h"
#include "framework/core/CWireFrame.h"

namespace {

class AppViewFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetViewFactoryForTests();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        lib_ = new CGlobalClassLib;
        lib_->SetControllerMgr(new CControllerMgr);
    }
    void TearDown() override
    {
        // The factory is reset while the class library still exists, the reverse of the order in
        // which a test brings them up.
        ResetViewFactoryForTests();
        delete lib_;
        CUnits::SetCurrent(nullptr);
    }
    CGlobalClassLib* lib_ = nullptr;
};

// A creator that yields no object is enough here, because the records are only looked up and no
// view is built from them.
CObjectRWC* MakeNothing(PAFactory*, CObjectRWC*) { return nullptr; }

TEST_F(AppViewFactoryTest, BuiltOnceOnFirstUseAndKeepsItsRegistrations)
{
    AppViewFactory* f = EnsureViewFactory();
    ASSERT_NE(f, nullptr);
    ViewRegistration r(f, 1500, 1002, 3, &MakeNothing, nullptr, 1400, 1146, 1, 2, 1);
    EXPECT_EQ(EnsureViewFactory(), f);
    EXPECT_NE(f->FindRecord(1500, 1146), nullptr);
    // A record is found only under the layer it was registered for: 1146 matches, 0 does not.
    EXPECT_EQ(f->FindRecord(1500, 0), nullptr);
    const ChildList* children = f->FindChildren(3, 1400);
    ASSERT_NE(children, nullptr);
    // The child list for the pair 3 and 1400 starts with a 0 entry, and the registered id follows
    // it.
    EXPECT_EQ(children->ids, (std::vector<long>{0, 1500}));

    ResetViewFactoryForTests();
    EXPECT_EQ(EnsureViewFactory()->FindRecord(1500, 1146), nullptr);
}

TEST_F(AppViewFactoryTest, LayersAndResourceOffset)
{
    AppViewFactory* f = EnsureViewFactory();
    EXPECT_EQ(f->GetDefaultLayer(), 0);
    EXPECT_EQ(f->GetCurrentLayer(), 0);
    f->SetDefaultLayer(1146);
    f->SelectLayer(1146);
    EXPECT_EQ(f->GetDefaultLayer(), 1146);
    EXPECT_EQ(f->GetCurrentLayer(), 1146);
    // The menu bar of the default set is 7502; the application set's sits 2000 above it.
    const struct {
        long layer;
        short offset;
    } rows[] = {{1146, 2000}, {0, 0}, {5, 0}, {-1146, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(AppViewFactory::ResourceOffset(r.layer), r.offset) << r.layer;
}

TEST_F(AppViewFactoryTest, SetUpViewAppliesEverySettingInOrder)
{
    CView shown(nullptr, CRect(0, 0, 10, 10));
    // With the last four flags all zero, the view gets no wire frame. The second view sets one of
    // them, which creates a frame that can be moved but not sized.
    SetUpView(&shown, CString("Opacity"), 3001, 3002, 1, 1, 0, 0, 0, 0);
    EXPECT_STREQ(shown.GetTitle().c_str(), "Opacity");
    EXPECT_EQ(shown.GetCommand(), 3001);
    EXPECT_EQ(shown.GetSecondCommand(), 3002);
    EXPECT_TRUE(shown.IsEnabled());
    EXPECT_TRUE(shown.IsVisible());
    EXPECT_EQ(shown.GetWireFrame(), nullptr);

    CView hidden(nullptr, CRect(0, 0, 10, 10));
    SetUpView(&hidden, CString("Feather"), 3003, 20003, 0, 0, 0, 0, 1, 0);
    EXPECT_STREQ(hidden.GetTitle().c_str(), "Feather");
    EXPECT_EQ(hidden.GetCommand(), 3003);
    EXPECT_FALSE(hidden.IsEnabled());
    EXPECT_FALSE(hidden.IsVisible());
    ASSERT_NE(hidden.GetWireFrame(), nullptr);
    EXPECT_TRUE(hidden.GetWireFrame()->IsMovableOption());
    EXPECT_FALSE(hidden.GetWireFrame()->IsSizableOption());

    SetUpView(nullptr, CString("x"), 1, 1, 1, 1, 1, 0, 1, 1);  // no view: nothing happens
}

}  // namespace

// The layout units hold the font registry for the whole run: a module that ends before them leaves
// every live font tracked, so that start-up maps it and shutdown releases it.
TEST(LayoutUnits, HoldTheFontRegistryForTheWholeRun)
{
    // A live font gives the registry something to lose, so that an unchanged count means
    // something.
    CFont font("Courier New", 10);
    const std::size_t live = CFontRegistry::Get()->Count();
    ASSERT_GE(live, 1u);
    {
        // The module's destructor runs at the closing brace, before the fonts are counted again.
        CFontRegistryInit module;
    }
    EXPECT_EQ(CFontRegistry::Get()->Count(), live);
}
