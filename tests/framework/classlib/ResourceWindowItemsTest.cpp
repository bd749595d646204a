/*
 * These tests read window resources that are registered as text, and turn the pixel frames of
 * their items into view frames. Two registrations are needed before a window can be walked: its
 * text with resources::RegisterWindows, and a CResourceWindow with the same id in the library's
 * resource manager. The fixture does the first, and the tests do the second when they need it.
 */
#include <gtest/gtest.h>

#include "Resources.h"
#include "framework/core/CResourceMgr.h"
#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CResourceMenu.h"
#include "framework/core/CResourceWindow.h"
#include "power/CUnits.h"
#include "framework/core/NativeControlFactory.h"
#include "xvt/xvt_test.h"

namespace {

class ResourceItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        // No current units may be left over, because the last frame check relies on a view without
        // units keeping pixels as they are.
        CUnits::SetCurrent(nullptr);
        lib_ = new CGlobalClassLib;
        lib_->SetResourceMgr(new CResourceMgr);
        // A window line holds the id, type, left, top, right, bottom, attributes, menu bar id and
        // title. An item line starts with the type, the id and the four edges, and ends with the
        // text.
        ASSERT_TRUE(resources::RegisterWindows("window 8100 3 5 6 105 86 0x2050 230 Tool\n"
                                               "  item 22 40 0 0 100 80 8192 Frame\n"
                                               "  item 13 41 10 20 60 30 0 A\n"
                                               "end\n"));
    }
    void TearDown() override
    {
        delete lib_;
        resources::ResetWindows();
    }
    CGlobalClassLib* lib_ = nullptr;
};

TEST_F(ResourceItemsTest, WalksTheRegisteredWindowResourceOnly)
{
    // Not registered with the resource manager yet: nothing to walk.
    EXPECT_FALSE(CResourceItems(8100).IsOpen());
    EXPECT_EQ(CResourceItems(8100).GetItemType(0), 0);
    EXPECT_FALSE(CResourceWindow(8199).IsLoaded());

    // A menu resource with the window's id is passed over.
    lib_->GetResourceMgr()->AddResource(new CResourceMenu(230));
    // Now the text for 230 exists and the manager has an entry with that id, but the entry is a
    // menu, so the search for a window still gives null.
    resources::RegisterWindows("window 230 1 0 0 10 10 0 0 w\nend\n");
    EXPECT_EQ(CResourceItems::FindWindowResource(230), nullptr);
    lib_->GetResourceMgr()->AddResource(new CResourceWindow(230));
    EXPECT_NE(CResourceItems::FindWindowResource(230), nullptr);

    lib_->GetResourceMgr()->AddResource(new CResourceWindow(8100));
    // The same id that could not be opened above opens now that the manager holds its window
    // resource.
    CResourceItems items(8100);
    ASSERT_TRUE(items.IsOpen());
    EXPECT_EQ(items.GetWindowType(), 3);
    RCT r = items.GetFrame();
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 105);
    EXPECT_EQ(r.bottom, 86);
    EXPECT_EQ(items.GetTitle(), CString("Tool"));
    EXPECT_EQ(items.GetAttributes(), 0x2050);
    EXPECT_EQ(items.GetMenuBarId(), 230);
    ASSERT_EQ(items.CountItems(), 2u);
    EXPECT_EQ(items.GetItemType(0), 22);
    EXPECT_EQ(items.GetItemId(0), 40);
    EXPECT_EQ(items.GetItemType(1), 13);
    EXPECT_EQ(items.GetItemId(1), 41);
    // Index 2 is one past the last item: the item is null and its id reads as 0, without a
    // failure.
    EXPECT_EQ(items.ItemAt(2), nullptr);
    EXPECT_EQ(items.GetItemId(2), 0);
    EXPECT_EQ(items.GetResource()->FindItem(41)->text, "A");
    EXPECT_EQ(items.GetResource()->FindItem(42), nullptr);
}

// Item frames are pixels of the window's client area: converted with the window's units and made
// local to the enclosure.
TEST_F(ResourceItemsTest, ItemFramesAreInUnitsLocalToTheEnclosure)
{
    lib_->GetResourceMgr()->AddResource(new CResourceWindow(8100));
    const resources::WindowItem* radio = NativeControlFactory::FindItem(8100, 41);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(NativeControlFactory::FindItem(8100, 99), nullptr);
    EXPECT_EQ(NativeControlFactory::FindItem(8199, 41), nullptr);

    // The units are declared before the views that point to them and are therefore destroyed after
    // them.
    CUnits halves(2.0, 4.0);  // units times factor = pixels
    CSubview root(nullptr, CRect(0, 0, 50, 20));
    root.SetUnits(&halves);
    // The edges 10, 20, 60 and 30 are divided by 2 across and by 4 down, giving 5, 5, 30 and 7.5.
    EXPECT_EQ(NativeControlFactory::ItemFrame(&root, *radio), CRect(5, 5, 30, 7.5f));
    CSubview inner(&root, CRect(2, 1, 40, 15));
    // The inner view sets no units and gets the root's. Its own place, (2, 1), is then taken off,
    // so 5, 5, 30, 7.5 becomes 3, 4, 28, 6.5.
    EXPECT_EQ(NativeControlFactory::ItemFrame(&inner, *radio), CRect(3, 4, 28, 6.5f));
    CSubview bare(nullptr, CRect(0, 0, 10, 10));
    EXPECT_EQ(NativeControlFactory::ItemFrame(&bare, *radio), CRect(10, 20, 60, 30));
}

}  // namespace
