// The Photo menu of a window's menu bar as the user sees it (the native menu): the plug-in items in
// alphabetical order and the fixed items after them, filters switched on and off, plug-in items
// removed; the top-level menus switched off around a long operation and given back; list entries
// kept in alphabetical order with their values.
#include <gtest/gtest.h>

#include <string>

#include "framework/views/AppFixture.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CNativeView.h"
#include "power/CMenus.h"
#include "ui/PathPreferences.h"
#include "xvt/xvt_test.h"

namespace {

void AddTwoFilters(CSubmenu* photo)
{
    BuildPluginMenu(photo, new CMenuItem(RWCString("Sharpen More"), 10810), 10604, 11208);
    BuildPluginMenu(photo, new CMenuItem(RWCString("Blur"), 10811), 10604, 11208);
}

struct PhotoMenuTest : AppTest {
    TestDoc* doc = nullptr;
    TestWin* win = nullptr;
    CMenuBar* bar = nullptr;
    void SetUp() override
    {
        AppTest::SetUp();
        doc = new TestDoc(app_, "d");
        win = new TestWin(doc, "w");
        bar = new CMenuBar(win);
        CSubmenu file(RWCString("File"), 1);
        file.AppendItem(new CMenuItem(RWCString("Close"), 32003));
        CSubmenu edit(RWCString("Edit"), 2);
        edit.AppendItem(new CMenuItem(RWCString("Undo"), 32026));
        CSubmenu photo(RWCString("Photo"), kPhotoMenuId);
        photo.AppendItem(new CMenuItem(RWCString("Brightness/Contrast..."), 7539));
        bar->AppendItem(file);
        bar->AppendItem(edit);
        bar->AppendItem(photo);
        win->SetMenuBar(bar, 1);
        bar->Rebuild();
    }
    void TearDown() override
    {
        SetPluginMenuBuilder(nullptr);
        delete doc;
        AppTest::TearDown();
    }
    WINDOW Native() const { return win->GetOwnXVTWindow(); }
    bool Shown(short id, std::string* title = nullptr, bool* enabled = nullptr)
    {
        std::string t;
        bool e = false, c = false;
        const bool there = xvt_test::MenuItemState(Native(), id, &t, &e, &c);
        if (title)
            *title = t;
        if (enabled)
            *enabled = e;
        return there;
    }
    std::vector<short> PhotoIds() const
    {
        std::vector<short> ids;
        for (CMenuItem* i : bar->FindItem(kPhotoMenuId)->GetItems())
            ids.push_back(i->GetId());
        return ids;
    }
};

TEST_F(PhotoMenuTest, PluginItemsAndFixedItems)
{
    SetPluginMenuBuilder(&AddTwoFilters);
    FillPhotoMenuPlugins(win->GetMenuBar());
    bar = win->GetMenuBar();
    EXPECT_EQ(PhotoIds(), (std::vector<short>{7539, 10811, 10810, kPhotoMenuSeparatorId, kResetFilteringId, kPluginFolderId}));
    std::string title;
    bool enabled = false;
    ASSERT_TRUE(Shown(kResetFilteringId, &title, &enabled));
    EXPECT_NE(title.find("Reset Filtering"), std::string::npos) << title;
    ASSERT_TRUE(Shown(kPluginFolderId, &title, &enabled));
    EXPECT_NE(title.find("Plug-ins folder"), std::string::npos) << title;
    EXPECT_EQ(GetPhotoMenuItemTitle(bar, 10811), "Blur");
    EXPECT_EQ(GetPhotoMenuItemTitle(bar, 32003), "");  // not in the Photo menu

    // Filters off and on; the photo tool and the fixed items are not touched.
    SetPhotoMenuFiltersEnabled(bar, false);
    Shown(10811, nullptr, &enabled);
    EXPECT_FALSE(enabled);
    Shown(7539, nullptr, &enabled);
    EXPECT_TRUE(enabled);
    SetPhotoMenuFiltersEnabled(bar, true);
    Shown(10810, nullptr, &enabled);
    EXPECT_TRUE(enabled);
    SetResetFilteringEnabled(bar, false);
    Shown(kResetFilteringId, nullptr, &enabled);
    EXPECT_FALSE(enabled);

    // Removing the plug-in items leaves the menu as it was before.
    ClearPhotoMenuPlugins(bar->FindItem(kPhotoMenuId));
    bar->Rebuild();
    EXPECT_EQ(PhotoIds(), (std::vector<short>{7539}));
    EXPECT_FALSE(Shown(10811));
    EXPECT_TRUE(Shown(7539));
}

TEST_F(PhotoMenuTest, MenusSwitchedOffAroundALongOperationComeBack)
{
    bar->FindItem(2)->SetEnabledFlag(false);  // Edit was off before
    bar->Rebuild();
    std::vector<int16_t> saved = SaveAndSetMenuItemStates(bar, false, true);
    EXPECT_EQ(saved, (std::vector<int16_t>{1, 0, 1}));
    // The menus themselves (File 1, Edit 2, Photo 221) as the menu bar shows them.
    bool enabled = true;
    for (short id : {short(1), short(2), short(kPhotoMenuId)}) {
        ASSERT_TRUE(Shown(id, nullptr, &enabled)) << id;
        EXPECT_FALSE(enabled) << id;
    }
    RestoreMenuItemStates(bar, saved);
    EXPECT_TRUE(saved.empty());
    Shown(1, nullptr, &enabled);
    EXPECT_TRUE(enabled);
    Shown(2, nullptr, &enabled);
    EXPECT_FALSE(enabled);
    Shown(kPhotoMenuId, nullptr, &enabled);
    EXPECT_TRUE(enabled);
    // Without saving, only the states change.
    EXPECT_TRUE(SaveAndSetMenuItemStates(bar, true, false).empty());
    Shown(2, nullptr, &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(SaveAndSetMenuItemStates(nullptr, false, true).empty());
}

TEST_F(PhotoMenuTest, ListEntriesInAlphabeticalOrderWithTheirValues)
{
    auto* list = new NListButton(win, CRect(5, 5, 150, 120), {}, -1);
    EntryValueList values;
    EXPECT_EQ(InsertSortedListEntry(list, "Scanner B", 2, false, &values), 0);
    EXPECT_EQ(InsertSortedListEntry(list, "Camera", 7, true, &values), 0);
    EXPECT_EQ(InsertSortedListEntry(list, "Scanner A", 1, false, &values), 1);
    EXPECT_EQ(InsertSortedListEntry(list, "Scanner B", 3, false, &values), 2);  // before its equal
    EXPECT_EQ(InsertSortedListEntry(list, "Zoom", 9, false, nullptr), 4);
    const char* texts[] = {"Camera", "Scanner A", "Scanner B", "Scanner B", "Zoom"};
    ASSERT_EQ(list->GetItems().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->GetItems()[size_t(i)].str(), texts[i]) << i;
    ASSERT_EQ(values.size(), 4u);
    const int32_t expected[] = {7, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[size_t(i)].value, expected[i]) << i;
    EXPECT_EQ(values[0].flag, 1);
    EXPECT_EQ(values[1].flag, -1);
    EXPECT_EQ(InsertSortedListEntry(nullptr, "x", 0, false, &values), -1);
}

}  // namespace
