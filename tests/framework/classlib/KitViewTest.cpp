/*
 * These tests drive buttons, text, frames, a status bar and menus by calling their event methods
 * directly, without creating a native window of their own. KitTest gives a test a live
 * CGlobalClassLib and a 300 by 300 root view, and the views under test are built inside that root.
 * A mouse press given to an enclosing view finds its way to the view at that point, and the
 * commands that come back up are caught by CommandSink. The menu and mouse handler tests need
 * neither the library object nor the root, so they are plain TESTs.
 */
#include <gtest/gtest.h>

#include "framework/core/CController.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "power/CMenus.h"
#include "framework/core/CNativeView.h"
#include "power/CTdiValue.h"
#include "framework/core/CWireFrame.h"

namespace {

// The library object is a member, so it is constructed before SetUp makes the root and destroyed
// after TearDown has deleted it. Views need that order, since their whole life must fall within
// the library's.
struct KitTest : ::testing::Test {
    CGlobalClassLib lib;
    CSubview* root = nullptr;
    void SetUp() override { root = new CSubview(nullptr, CRect(0, 0, 300, 300)); }
    void TearDown() override { delete root; }
};

// Notes the commands that reach it, in order, before handing them to the base class, so recording
// does not replace the ordinary handling.
struct CommandSink : CSubview {
    std::vector<long> commands;
    using CSubview::CSubview;
    void DoCommand(long c, CObjectRWC* d) override
    {
        commands.push_back(c);
        CSubview::DoCommand(c, d);
    }
};

TEST_F(KitTest, ButtonCommandsForPressClickAndSwitching)
{
    auto* sink = new CommandSink(root, CRect(0, 0, 200, 200));
    auto* b = new CButton(sink, CRect(10, 10, 50, 30), 1);
    // The order of the four commands is click, press, switched on, switched off. The expectations
    // below show it: a press sends 101, the release 100, notification 20012 sends 102 and 20013
    // sends 103.
    b->SetCommands(100, 101, 102, 103);
    // The point is in the sink's coordinates and lies inside the button's frame of 10..50 by
    // 10..30, so the sink passes the press on to the button.
    sink->DoMouseDown(CPoint(20, 20), 0, 0, 0);
    sink->DoMouseUp(CPoint(20, 20), 0, 0, 0);
    EXPECT_EQ(sink->commands, (std::vector<long>{101, 100}));
    EXPECT_EQ(b->IsOn(), 1);
    // Released outside: no click.
    sink->commands.clear();
    sink->DoMouseDown(CPoint(20, 20), 0, 0, 0);
    // The release goes straight to the button with a point outside it. The press command has
    // already been sent, but neither the click command nor a toggle follows, so the button is
    // still on for the notifications below.
    b->MouseUp(CPoint(-5, -5), 0, 0, 0);
    EXPECT_EQ(sink->commands, (std::vector<long>{101}));
    sink->commands.clear();
    b->DoNotify(0, 20013, nullptr);  // on after the toggle click: switched off
    b->DoNotify(0, 20012, nullptr);
    b->DoNotify(0, 20012, nullptr);  // already on: nothing
    // Three notifications give two commands, because a notification that does not change the state
    // sends nothing.
    EXPECT_EQ(sink->commands, (std::vector<long>{103, 102}));
    sink->commands.clear();
    // Enter and space each send the press command, without the click command 100.
    b->DoKey(KeyEvent(13u, 0, 0));
    b->DoKey(KeyEvent(' ', 0, 0));
    EXPECT_EQ(sink->commands, (std::vector<long>{101, 101}));
    // 20003 is never sent.
    sink->commands.clear();
    // With the same number in all four places, the press and the release would both send it if it
    // were not held back.
    b->SetCommands(20003, 20003, 20003, 20003);
    sink->DoMouseDown(CPoint(20, 20), 0, 0, 0);
    sink->DoMouseUp(CPoint(20, 20), 0, 0, 0);
    EXPECT_TRUE(sink->commands.empty());
}

TEST_F(KitTest, ButtonFitsItsContentsWithTheBorder)
{
    auto* b = new CButton(root, CRect(10, 10, 20, 20));
    auto* t1 = new CText(b, CRect(30, 40, 50, 50), "a");
    auto* t2 = new CText(b, CRect(40, 45, 70, 60), "b");
    // The contents together span 30..70 by 40..60, which is 40 by 20. Adding one border of 7 gives
    // a button of 47 by 27, and its top left corner stays at (10, 10).
    b->SizeToContents();
    EXPECT_FLOAT_EQ(b->GetBorder(), 7);
    // One border in width and height (a 32-pixel picture makes the layouts' 39-unit buttons), the
    // contents in the middle.
    EXPECT_EQ(b->GetFrame(), CRect(10, 10, 10 + 40 + 7, 10 + 20 + 7));
    // Half the border, 3.5, is left on each side. The contents move as one block by 3.5 - 30
    // across and 3.5 - 40 down, so the second text goes from (40, 45) to (13.5, 8.5) and keeps its
    // offset from the first.
    EXPECT_EQ(t1->GetFrame(), CRect(3.5, 3.5, 23.5, 13.5));
    EXPECT_EQ(t2->GetFrame(), CRect(13.5, 8.5, 43.5, 23.5));
}

TEST_F(KitTest, RectangleRoundingKeepsMarkedValues)
{
    CRectangle r(root, CRect(0, 0, 10, 10));
    // A corner width of 0 is read back as 1, while the height of 5 is kept as given.
    r.SetRounding(1, 0, 5);
    EXPECT_EQ(r.GetCornerWidth(), 1);
    EXPECT_EQ(r.GetCornerHeight(), 5);
    // The marked arguments leave their values alone: the rectangle stays rounded and the height
    // stays 5, while the width becomes 9.
    r.SetRounding(CRectangle::kKeep, 9, CRectangle::kKeep);
    EXPECT_EQ(r.IsRounded(), 1);
    EXPECT_EQ(r.GetCornerWidth(), 9);
    EXPECT_EQ(r.GetCornerHeight(), 5);
}

TEST_F(KitTest, StatusBarLaysOutFields)
{
    auto* bar = new CStatusBar(root, CRect(0, 0, 200, 20));
    auto* a = new CText(root, CRect(0, 0, 30, 10), "a");
    auto* b = new CText(root, CRect(0, 0, 40, 10), "b");
    auto* c = new CText(root, CRect(0, 0, 5, 10), "c");
    // The frames below work out to spacings of 2 at the left and right ends, 2 above, 5 between
    // fields and 3 below. The first field is thus 30 + 2 * 2 + 2 * 3 = 40 wide and runs from 2 to
    // 42.
    bar->AddField(1, a, 0, 0);    // its own width, 30, and twice the second and fourth spacings
    bar->AddField(2, b, -1, 0);   // the rest
    bar->AddField(2, a, 10, 0);   // id present: nothing
    // A field without a view takes no room and no gap: the second field ends at 158 and the fourth
    // starts at 163, one spacing of 5 later.
    bar->AddField(3, nullptr, 10, 0);
    bar->AddField(4, c, 25, 0);   // 25 and the spacings
    // The text was created in the root. Adding it as a field moves it into the bar, so its frame
    // is now relative to the bar.
    EXPECT_EQ(a->GetEnclosure(), bar);
    EXPECT_EQ(a->GetFrame(), CRect(2, 2, 42, 17));
    // The width of -1 takes what the others leave, also those added after it: 200 - 2 * 2 for the
    // ends, - 2 * 5 for the gaps, - 40 - 35 for the neighbours gives 111, from 47 to 158.
    EXPECT_EQ(b->GetFrame(), CRect(47, 2, 158, 17));
    EXPECT_EQ(c->GetFrame(), CRect(163, 2, 198, 17));
    EXPECT_EQ(bar->GetField(2), b);

    // Other spacings: the widths grow by twice the second and the fourth as they are when the field
    // is added.
    auto* other = new CStatusBar(root, CRect(0, 0, 200, 20));
    other->SetAppearance(4, 1, 6, 2, nullptr, 0x0AC0C0C0, 0x0BFFFFFF, 0x09808080);
    auto* d = new CText(root, CRect(0, 0, 30, 10), "d");
    auto* e = new CText(root, CRect(0, 0, 30, 10), "e");
    other->AddField(1, d, 0, 0);
    other->AddField(2, e, -1, 0);
    // With spacings 4, 1, 6 and 2 the width is 30 + 2 * 1 + 2 * 2 = 36, from 4 to 40. The next
    // field starts 6 further on and ends 4 before the bar's edge, and the bottom is 20 - 2 = 18.
    EXPECT_EQ(d->GetFrame(), CRect(4, 1, 40, 18));
    EXPECT_EQ(e->GetFrame(), CRect(46, 1, 196, 18));
}

TEST_F(KitTest, VirtualFrameShiftsItsContents)
{
    auto* vf = new CVirtualFrame(root, CRect(10, 10, 110, 110), 500, 500);
    auto* inside = new CText(vf, CRect(50, 50, 60, 60), "x");
    // This class takes the distance scrolled as a positive point and stores it negated as the
    // origin. The text at 50 in a frame at 10 then shows at 50 + 10 - 20 = 40 across and 50 + 10 -
    // 30 = 30 down.
    vf->ScrollTo(CPoint(20, 30));
    EXPECT_EQ(vf->GetScrollOrigin(), CPoint(-20, -30));
    EXPECT_EQ(inside->GetGlobalFrame(), CRect(40, 30, 50, 40));
    vf->SetScrollOrigin(CPoint(5, 5));  // never positive
    EXPECT_EQ(vf->GetScrollOrigin(), CPoint(0, 0));
    EXPECT_EQ(inside->GetGlobalFrame(), CRect(60, 60, 70, 70));
    auto* later = new CText(vf, CRect(0, 0, 1, 1), "y");
    // A view added later must start with the frame's current subview origin, or it would be out of
    // step with its siblings.
    EXPECT_EQ(later->GetOrigin(), vf->GetSubviewOrigin());
}

TEST_F(KitTest, WireFrameMovesAndSizesItsView)
{
    auto* v = new CText(root, CRect(10, 10, 50, 30), "w");
    v->SetMovable(1);
    EXPECT_EQ(v->IsMovable(), 1);
    EXPECT_EQ(v->IsSizable(), 0);
    // The press selects the movable view, and the selection lasts until the release. The distance
    // between the two points, 5 and 7, is added to all four edges.
    root->DoMouseDown(CPoint(20, 20), 0, 0, 0);
    EXPECT_EQ(root->GetSelectedView(), v);
    root->DoMouseUp(CPoint(25, 27), 0, 0, 0);
    EXPECT_EQ(v->GetFrame(), CRect(15, 17, 55, 37));
    EXPECT_EQ(root->GetSelectedView(), nullptr);
    v->SetMovable(0);
    v->SetSizable(1);
    // (54, 36) is just inside the bottom right corner at (55, 37), so the drag by 10 and 10 moves
    // that corner and leaves the top left where it is. The release point is outside the old frame
    // and still ends the drag.
    root->DoMouseDown(CPoint(54, 36), 0, 0, 0);
    root->DoMouseUp(CPoint(64, 46), 0, 0, 0);
    EXPECT_EQ(v->GetFrame(), CRect(15, 17, 65, 47));
    // A disabled sizable view still gives its events to the wire frame.
    v->Disable();
    root->DoMouseDown(CPoint(64, 46), 0, 0, 0);
    root->DoMouseUp(CPoint(74, 46), 0, 0, 0);
    EXPECT_EQ(v->GetFrame(), CRect(15, 17, 75, 47));
}

TEST_F(KitTest, CheckBoxSendsItsCommands)
{
    auto* sink = new CommandSink(root, CRect(0, 0, 200, 200));
    auto* c = new NCheckBox(sink, CRect(0, 0, 10, 10), "c", 0x4);
    EXPECT_TRUE(c->IsChecked());
    c->SetCheckCommand(7);
    c->SetUncheckedCommand(8);
    // The box starts checked, so the first press unchecks it and sends 8, and the second checks it
    // again and sends 7.
    c->Press(0, 0, 0, 0);
    c->Press(0, 0, 0, 0);
    EXPECT_EQ(sink->commands, (std::vector<long>{8, 7}));
}

TEST_F(KitTest, ListButtonAndScrollBarKeepTheirState)
{
    NListButton lb(root, CRect(0, 0, 50, 20), {"a", "b"}, 1);
    EXPECT_EQ(lb.GetSelectedIndex(), 1);
    lb.AddItems({"c", "d"}, -1);
    lb.AddItem(0, "z");
    EXPECT_EQ(lb.GetItems().size(), 5u);
    EXPECT_EQ(lb.GetItems()[0], "z");
    // An index beyond the five items clears the selection to -1 instead of keeping the old one or
    // taking the last item.
    lb.SelectIndex(9);
    EXPECT_EQ(lb.GetSelectedIndex(), -1);
    NScrollBar sb(root, CRect(0, 0, 10, 100), 0);
    sb.SetRange(0, 50);
    // A position above the range is held at its upper end, 50.
    sb.SetPosition(80);
    EXPECT_EQ(sb.GetPosition(), 50);
}

TEST(Menus, DeepCopyFindInsertRemove)
{
    CSubmenu file("File");
    file.AppendItem(new CMenuItem("Open", 1, 'O'));
    auto* recent = new CMenuItem("Recent", 2);
    // The nested menu lets the test show that finding, inserting and removing go down into
    // submenus, and that copying does too.
    recent->SetSubmenu(new CSubmenu("Recent"));
    recent->GetSubmenu()->AppendItem(new CMenuItem("a.vox", 10));
    file.AppendItem(recent);
    file.AppendItem(new CMenuItem("Exit", 3, 'q'));
    EXPECT_EQ(file.FindItem(3)->GetMnemonic(), 0);  // not in the title: dropped
    EXPECT_EQ(file.FindItem(1)->GetMnemonic(), 'O');
    EXPECT_EQ(file.FindItem(10)->GetTitle(), "a.vox");
    CSubmenu copy(file);
    EXPECT_TRUE(copy.InsertItemBefore(10, new CMenuItem("b.vox", 11)));
    auto* stray = new CMenuItem("x", 12);
    // When the id to insert before is not found, the item is not taken over and still belongs to
    // the caller, who must delete it.
    EXPECT_FALSE(copy.InsertItemBefore(99, stray));
    delete stray;
    // Inserting in the copy changed its nested menu to two items while the original still has one,
    // so the two do not share submenus.
    EXPECT_EQ(copy.FindItem(2)->GetSubmenu()->GetItems().size(), 2u);
    EXPECT_EQ(file.FindItem(2)->GetSubmenu()->GetItems().size(), 1u);
    EXPECT_TRUE(copy.RemoveItem(10));
    // A second removal of the same id finds nothing and says so by returning false.
    EXPECT_FALSE(copy.RemoveItem(10));
    EXPECT_NE(file.FindItem(10), nullptr);
    MenuBarItem* open = file.FindItem(1);
    open->SetEnabledFlag(false);
    EXPECT_FALSE(open->IsEnabled());
}

// A window's first mouse handler offers an event to the next handler first; when that one does not
// take it, to every attached handler whatever each answers; its own operation runs only when none
// took it.
TEST(MouseHandlers, NextFirstThenEveryAttached)
{
    // A handler that writes its name to a shared log when asked and gives a fixed answer, so the
    // log shows who was asked and in what order.
    struct H : CMouseHandler {
        std::vector<std::string>* log;
        std::string name;
        bool take;
        H(std::vector<std::string>* l, std::string n, bool t, CMouseHandler* next = nullptr)
            : CMouseHandler(next), log(l), name(std::move(n)), take(t)
        {
        }
        bool MouseDown(const CPoint&, short, short, short) override
        {
            log->push_back(name);
            return take;
        }
    };
    // The three flags are the fixed answers of the handlers; the log and the overall answer are
    // what the dispatch must produce from them.
    struct Case {
        const char* name;
        bool taskTakes, firstTakes, secondTakes;
        std::vector<std::string> called;
        bool taken;
    } cases[] = {
        {"the next takes it", true, true, true, {"task"}, true},
        {"the first attached takes it", false, true, false, {"task", "first", "second"}, true},
        {"the second attached takes it", false, false, true, {"task", "first", "second"}, true},
        {"none takes it", false, false, false, {"task", "first", "second", "win"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        H task(&log, "task", c.taskTakes);
        // The window's handler has the task's as its next one and itself never takes the event, so
        // when the others refuse too the overall answer is false.
        H win(&log, "win", false, &task);
        // The attached handlers are on the heap so that they can be deleted while the window's
        // handler still exists and its list can be checked afterwards.
        auto* first = new H(&log, "first", c.firstTakes);
        auto* second = new H(&log, "second", c.secondTakes);
        win.Attach(first);
        win.Attach(second);
        EXPECT_EQ(win.DispatchDown(CPoint(), 0, 0, 0), c.taken);
        EXPECT_EQ(log, c.called);
        delete first;  // detaches itself
        delete second;
        EXPECT_TRUE(win.GetAttached().empty());
    }
}

}  // namespace
