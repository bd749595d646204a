/*
 * These tests check the menu bar: shortcut labels taken from the accelerator table, item lookup by
 * tag, copies that share their items until one is changed, and the native menu tree built from the
 * bar. Lookups and changes go by tag and reach nested menus as well as top-level ones. A tree
 * returned by BuildMenuTree belongs to the caller, who frees it with xvt_res_free_menu_tree.
 */
#include "AppFixture.h"
#include "framework/core/CMenuBar.h"

namespace {

using CMenuBarTest = AppTest;

TEST_F(CMenuBarTest, ShortcutLabelsFromTheAcceleratorTable)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    CMenuBar bar(w, 9001);
    struct Case {
        short id;
        const char* title;
    };
    // The shortcut follows the title after a tab. The last two ids have no shortcut in the table,
    // so their titles stay without a tab.
    for (const Case& c : {Case{32001, "New\tCtrl+N"}, Case{32002, "Open...\tCtrl+O"}, Case{32003, "Close\tCtrl+W"},
                          Case{32004, "Save\tCtrl+S"}, Case{32008, "Print...\tCtrl+P"}, Case{32009, "Exit"},
                          Case{32005, "Save As..."}})
        EXPECT_STREQ(bar.GetItemTitle(c.id).data(), c.title) << c.id;
    delete doc;
}

TEST_F(CMenuBarTest, LabelsForDelAndFunctionKeysAndExistingTabs)
{
    CMenuBar bar;
    CSubmenu edit(RWCString("Edit"), 100);
    edit.AppendItem(new CMenuItem(RWCString("Clear"), 32030));
    edit.AppendItem(new CMenuItem(RWCString("Help"), 232));
    edit.AppendItem(new CMenuItem(RWCString("Tip"), 32462));
    // This title already has a tab, so labelling leaves it as it is instead of adding a second
    // shortcut.
    edit.AppendItem(new CMenuItem(RWCString("Copy\tmine"), 32028));
    bar.AppendItem(edit);
    // The labels are added on request here, because the bar was built by hand and not from a
    // resource.
    bar.LabelFromAccelerators(9001);
    EXPECT_STREQ(bar.GetItemTitle(32030).data(), "Clear\tDel");
    EXPECT_STREQ(bar.GetItemTitle(232).data(), "Help\tF1");
    EXPECT_STREQ(bar.GetItemTitle(32462).data(), "Tip\tF1");
    EXPECT_STREQ(bar.GetItemTitle(32028).data(), "Copy\tmine");
}

TEST_F(CMenuBarTest, CopiesShareUntilOneChanges)
{
    CMenuBar a;
    CSubmenu file(RWCString("File"), 1);
    file.AppendItem(new CMenuItem(RWCString("One"), 11));
    a.AppendItem(file);
    CMenuBar b(a);
    // The same address shows that the copy has not duplicated the items yet.
    EXPECT_EQ(&a.GetItems(), &b.GetItems());
    // The first change gives b its own items; without that step the new title would show up in a
    // as well.
    b.SetItemTitle(11, RWCString("Changed"));
    EXPECT_STREQ(a.GetItemTitle(11).data(), "One");
    EXPECT_STREQ(b.GetItemTitle(11).data(), "Changed");
    b.SetItemEnabled(999, false);  // absent: nothing
    EXPECT_FALSE(b.HasItem(999));
    EXPECT_TRUE(b.IsItemEnabled(11));
}

TEST_F(CMenuBarTest, NativeTree)
{
    CMenuBar empty;
    MENU_ITEM* t = empty.BuildMenuTree();
    // Even an empty bar gives a valid tree, made up of just the closing entry with tag 0 and no
    // text.
    EXPECT_EQ(t[0].tag, 0);
    EXPECT_EQ(t[0].text, nullptr);
    xvt_res_free_menu_tree(t);

    CMenuBar bar;
    CSubmenu m(RWCString("M"), 5);
    m.AppendItem(new CMenuItem(RWCString("A"), 51));
    m.AppendItem(new CMenuItem(RWCString(""), 0, 0, CMenuItem::kSeparator));
    bar.AppendItem(m);
    t = bar.BuildMenuTree();
    EXPECT_EQ(t[0].tag, 5);
    ASSERT_NE(t[0].child, nullptr);
    EXPECT_EQ(t[0].child[0].tag, 51);
    // A separator has the tag -1 in the native tree although its item was made with 0. A 0 there
    // would be read as the end of the list.
    EXPECT_EQ(t[0].child[1].tag, -1);
    // The submenu's list has its own closing entry with tag 0, as does the top level.
    EXPECT_EQ(t[0].child[2].tag, 0);
    EXPECT_EQ(t[1].tag, 0);
    xvt_res_free_menu_tree(t);
}

TEST_F(CMenuBarTest, TopLevelMenusAreFoundByTheirOwnTag)
{
    CMenuBar bar;
    CSubmenu file(RWCString("&File"), 100, 'F');
    file.AppendItem(new CMenuItem(RWCString("Open"), 101));
    CSubmenu more(RWCString("More"), 102);
    more.AppendItem(new CMenuItem(RWCString("Deep"), 103));
    // The item that opens the submenu has the same tag, 102, as the submenu itself.
    auto* opener = new CMenuItem(RWCString("More"), 102);
    opener->SetSubmenu(new CSubmenu(more));
    file.AppendItem(opener);
    CSubmenu view(RWCString("&View"), 200, 'V');
    bar.AppendItem(file);
    bar.AppendItem(view);

    for (short id : {100, 101, 102, 103, 200})
        EXPECT_TRUE(bar.HasItem(id)) << id;
    // Both ways of looking up a top-level tag must lead to the same object, or a change made
    // through one would be missed through the other.
    EXPECT_EQ(bar.FindMenuItem(100), bar.FindItem(100));
    EXPECT_EQ(bar.FindMenuItem(200), bar.FindItem(200));
    EXPECT_STREQ(bar.GetItemTitle(200).data(), "&View");

    // A top-level menu switched off through the bar is off in the native tree, and a copy keeps it so.
    bar.SetItemEnabled(200, false);
    EXPECT_FALSE(bar.IsItemEnabled(200));
    EXPECT_TRUE(bar.IsItemEnabled(100));
    CMenuBar copy(bar);
    // Changing a title makes the copy separate its items from the original's, so the checks below
    // also show that the disabled state survives that copying.
    copy.SetItemTitle(101, RWCString("Open..."));
    EXPECT_FALSE(copy.IsItemEnabled(200));
    MENU_ITEM* t = copy.BuildMenuTree();
    EXPECT_EQ(t[0].enabled, 1);
    EXPECT_EQ(t[0].mkey, 'F');
    EXPECT_EQ(t[1].tag, 200);
    EXPECT_EQ(t[1].enabled, 0);
    EXPECT_EQ(t[1].mkey, 'V');
    xvt_res_free_menu_tree(t);
}

}  // namespace
