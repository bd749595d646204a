/*
 * Checks the entries through which keyboard navigation reaches a view or a nested navigator:
 * mnemonic lookup, shortcut matching, focus changes and ownership. The tests that build a view
 * tree create a CGlobalClassLib first, then a root CSubview on the stack, and hang the view under
 * test from it with new. Entries wrap that view and are activated directly, and the result is read
 * back from the view, its root or the entry itself.
 */
#include <gtest/gtest.h>

#include "framework/views/FilledPanel.h"
#include "framework/core/CController.h"
#include "framework/core/CNAV.h"
#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "framework/views/ViewCompanion.h"

namespace {

TEST(ViewCompanion, FindMnemonicTable)
{
    struct Case {
        const char* title;
        bool found;
        // The character after the first tilde is the mnemonic, even when it is another tilde, as
        // in "~~x". A trailing tilde has nothing after it and counts as not found.
        char c;
    } cases[] = {{"~Open", true, 'O'}, {"Sa~ve", true, 'v'}, {"End~", false, 0}, {"~~x", true, '~'}, {"None", false, 0}};
    for (const Case& c : cases) {
        char out = 0;
        EXPECT_EQ(FindMnemonic(c.title, out), c.found) << c.title;
        if (c.found) {
            EXPECT_EQ(out, c.c);
        }
    }
}

TEST(ViewCompanion, ShortcutsAndNavigability)
{
    CGlobalClassLib lib;
    CSubview root(nullptr, CRect(0, 0, 100, 100));
    auto* edit = new NEditControl(&root, CRect(0, 0, 50, 20), "~Find");
    ViewCompanion e(edit);
    EXPECT_FALSE(e.HasShortcut(KeyEvent('f', 0, 0, 1)));
    EXPECT_FALSE(e.HasShortcutList());
    KeyEvent m;
    ASSERT_TRUE(e.GetMnemonicKey(m));
    EXPECT_TRUE(m.IsAlt());
    // The mnemonic is registered by hand here. After that 'f' with a second argument of 1 matches,
    // while plain 'f' does not.
    e.AddShortcut(m);
    EXPECT_TRUE(e.HasShortcut(KeyEvent('f', 1, 0, 1)));
    EXPECT_FALSE(e.HasShortcut(KeyEvent('f', 0, 0)));
    EXPECT_TRUE(e.IsNavigable());
    edit->Disable();
    EXPECT_FALSE(e.IsNavigable());
    edit->Enable();
    e.Activate();
    EXPECT_EQ(root.GetKeyFocus(), edit);
    // Activation also selects the edit text; the expected end is 32767, the largest signed 16-bit
    // value, not the length of the title.
    EXPECT_EQ(edit->GetSelectionEnd(), 32767);
    EXPECT_TRUE(e.IsOn());
    e.Deactivate();
    EXPECT_EQ(root.GetKeyFocus(), nullptr);
    EXPECT_FALSE(e.IsOn());
    // The cast picks the view constructor, as an entry can also be built from a navigator.
    ViewCompanion none(static_cast<CView*>(nullptr));
    EXPECT_FALSE(none.IsNavigable());
    none.Activate();
    none.PressDefault();
}

TEST(ViewCompanion, DestroyingAnEntryDestroysItsGroup)
{
    auto* child = new CNAV(nullptr);
    auto* e = new ViewCompanion(child);
    CNAV parent(nullptr);
    parent.AppendEntry(e);
    EXPECT_EQ(child->GetParent(), &parent);
    EXPECT_EQ(child->GetParentEntry(), e);
    // The parent deletes the entry, the entry its navigator (checked by the leak detector).
}

TEST(BevelPanel, FilledPanelKeepsItsMarkAndInitialisesOnce)
{
    CGlobalClassLib lib;
    CSubview root(nullptr, CRect(0, 0, 100, 100));
    auto* p = new FilledPanel(&root, CRect(0, 0, 10, 10));
    EXPECT_EQ(p->IsMarked(), 0);
    p->SetMarked(1);
    EXPECT_EQ(p->IsMarked(), 1);
    EXPECT_TRUE(PwrIsKindOf<SubviewBase>(p));
    p->DoDraw(CGlobalClassLib::GetNullRect());  // no toolkit window: draws nothing, no fault
    p->Initialize();
    EXPECT_TRUE(p->IsInitialized());
}

}  // namespace

namespace {

// Counts its draws.
struct CountingPanel : CSubview {
    int draws = 0;
    using CSubview::CSubview;
    void Draw(const CRect& clip) override
    {
        ++draws;
        CSubview::Draw(clip);
    }
};

TEST(EnclosureFocusEntry, ActivationSetsTheFocusFlagAndRedrawsOnlyOnAChange)
{
    CGlobalClassLib lib;
    CSubview root(nullptr, CRect(0, 0, 100, 100));
    auto* panel = new CountingPanel(&root, CRect(10, 10, 60, 40));
    EnclosureFocusEntry e(panel);
    EXPECT_FALSE(e.IsOn());
    e.Activate();
    EXPECT_TRUE(e.IsOn());
    EXPECT_EQ(panel->HasFocusFlag(), 1);
    // A snapshot is compared because the number of draws caused by the first activation is not
    // fixed by this test.
    const int afterOn = panel->draws;
    e.Activate();  // already on: nothing
    EXPECT_EQ(panel->draws, afterOn);
    e.Deactivate();
    EXPECT_FALSE(e.IsOn());
    EXPECT_EQ(panel->HasFocusFlag(), 0);
    EnclosureFocusEntry none(static_cast<CView*>(nullptr));
    none.Activate();
    EXPECT_FALSE(none.IsOn());
    EXPECT_FALSE(none.IsNavigable());
}

}  // namespace
