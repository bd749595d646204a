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
    edit.AppendItem(new CMenuItem(RWCString("Copy\tmine"), 32028));
    bar.AppendItem(edit);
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
    EXPECT_EQ(&a.GetItems(), &b.GetItems());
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
    EXPECT_EQ(t[0].child[1].tag, -1);
    EXPECT_EQ(t[0].child[2].tag, 0);
    EXPECT_EQ(t[1].tag, 0);
    xvt_res_free_menu_tree(t);
}

}  // namespace
