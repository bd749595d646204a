/*
 * Tests a list box through its three ways in: direct calls, controller messages handed to
 * DoNotify, and key, mouse and scroll bar events. The box holds the item texts next to a grid with
 * one row for each item, and the two must agree after every change. What the box sends out goes
 * through a controller to a recorder, which writes each message as a short string so that content
 * and order can be compared in one step. Attach starts the recording, so whatever a test does
 * before it goes unrecorded.
 */
#include <algorithm>

#include "../views/AppFixture.h"
#include "framework/core/CController.h"
#include "framework/views/CListBox.h"
#include "framework/base/KeyEvent.h"
#include "power/CTdiValue.h"

namespace {

// Writes each notification as its code plus a short form of the value: "#2" for an integer, "list
// 3" for a list of three, quoted text for other values, and the bare code when there is none.
struct Messages : CNotifier {
    std::vector<std::string> got;
    void DoNotify(long, long code, CObjectRWC* data) override
    {
        CTdiValue* v = PwrCast<CTdiValue>(data);
        std::string s = std::to_string(code);
        // The integer test comes first and the list test needs at least one element, so an empty
        // list falls through and is written as quoted text.
        if (PwrIsKindOf<CTdiIntegerValue>(v))
            s += " #" + std::to_string(v->GetInteger());
        else if (v && !v->GetList().empty())
            s += " list " + std::to_string(v->GetList().size());
        else if (v)
            s += " '" + v->GetText().str() + "'";
        got.push_back(s);
    }
};

struct CListBoxTest : AppTest {
    TestDoc* doc = nullptr;
    TestWin* win = nullptr;
    CListBox* box = nullptr;
    CTdiController ctl;
    Messages msgs;
    void SetUp() override
    {
        AppTest::SetUp();
        doc = new TestDoc(app_, "d");
        win = new TestWin(doc, "w", 3, W_DOC, NULL_WIN, CRect(0, 0, 300, 300));
        box = new CListBox(win, CRect(10, 10, 150, 110));
    }
    void TearDown() override
    {
        // The box and the recorder are unhooked from the controller before the document goes, so
        // nothing sent during its destruction reaches msgs.
        box->SetController(nullptr);
        ctl.RemoveDependent(&msgs);
        delete doc;
        AppTest::TearDown();
    }
    void Fill(std::initializer_list<const char*> texts)
    {
        // Starts at the current count, so repeated calls append.
        int i = box->GetItemCount();
        for (const char* t : texts)
            box->InsertItem(t, i++, 0);
    }
    void Attach()
    {
        ctl.AddDependent(&msgs);
        box->SetController(&ctl);
        // Drops whatever attaching the controller itself sent, so a test sees only the messages it
        // causes.
        msgs.got.clear();
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < box->GetItemCount(); ++i)
            out.push_back(box->GetItemText(i).str());
        return out;
    }
};

TEST_F(CListBoxTest, InsertReplaceRemoveKeepGridAndListInStep)
{
    Fill({"a", "b", "c"});
    box->InsertItem("x", 1, 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "x", "b", "c"}));
    // The last argument selects replacing: "y" takes the place of "b" at index 2 and the count
    // stays at 4. With 0, as above, the later items move down.
    box->InsertItem("y", 2, 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "x", "y", "c"}));
    box->RemoveItem(0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"x", "y", "c"}));
    EXPECT_EQ(box->GetGrid()->GetRows(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(box->GetGrid()->GetView(i, 0)->GetTitle(), box->GetItemText(i));
    // Neither -1 nor 7 is a valid index among three items, so both calls leave the list as it is.
    box->InsertItem("neg", -1, 0);
    box->RemoveItem(7);
    EXPECT_EQ(box->GetItemCount(), 3);
    EXPECT_EQ(box->FindItem("y"), 1);
    EXPECT_EQ(box->FindItem("Y"), -1);
    EXPECT_TRUE(box->GetItemText(9).IsEmpty());
}

TEST_F(CListBoxTest, SelectionMessagesInOrder)
{
    Fill({"zero", "one", "two"});
    Attach();
    box->SelectItem(0, 1);
    msgs.got.clear();
    box->SelectItem(2, 1);
    // Moving the selection from item 0 to item 2 first reports that the old one is gone, then
    // gives the new text, then the new index.
    EXPECT_EQ(msgs.got, (std::vector<std::string>{"20003 ''", "20002 'two'", "20100 #2"}));
    msgs.got.clear();
    box->RemoveItem(2);  // the selection goes first
    // Further messages may follow; only the first two and their order are fixed here.
    ASSERT_GE(msgs.got.size(), 2u);
    EXPECT_EQ(msgs.got[0], "20003 ''");
    EXPECT_EQ(msgs.got[1], "20007 list 2");
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    EXPECT_EQ(box->GetGrid()->GetRows(), 2);
}

TEST_F(CListBoxTest, TypeAheadMatchesEitherCaseFromTheTop)
{
    Fill({"apple", "Banana", "berry"});
    box->DoKey(KeyEvent('b', 0, 0));
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    // The search starts at the top each time, so a second 'b' finds "Banana" again and does not go
    // on to "berry".
    box->DoKey(KeyEvent('b', 0, 0));
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    // Recording starts only now, so the empty list below proves that a key without a match sends
    // nothing.
    Attach();
    box->DoKey(KeyEvent('q', 0, 0));
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_TRUE(msgs.got.empty());
    box->DoKey(KeyEvent('A', 0, 0));
    EXPECT_EQ(box->GetSelectedIndex(), 0);
}

TEST_F(CListBoxTest, ControllerMessages)
{
    Fill({"1", "2", "3", "4", "5"});
    CTdiListValue three(std::vector<CString>{"p", "q", "r"});
    // Code 20007 replaces the whole content, so five items become three; 20008 below appends to
    // what is there.
    box->DoNotify(0, 20007, &three);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"p", "q", "r"}));
    CTdiStringValue more("s");
    box->DoNotify(0, 20008, &more);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"p", "q", "r", "s"}));
    CTdiIntegerValue pick(3);
    // Code 20002 accepts an index or a text: the integer 3 picks the fourth item, and the string
    // "q" further down picks index 1.
    box->DoNotify(0, 20002, &pick);
    EXPECT_EQ(box->GetSelectedIndex(), 3);
    box->DoNotify(0, 20104, nullptr);  // at the end: stays
    EXPECT_EQ(box->GetSelectedIndex(), 3);
    // The four items have indexes 0 to 3. Code 20105 steps back from 3 to 2, 20106 goes to the
    // first item and 20107 to the last.
    box->DoNotify(0, 20105, nullptr);
    EXPECT_EQ(box->GetSelectedIndex(), 2);
    box->DoNotify(0, 20106, nullptr);
    EXPECT_EQ(box->GetSelectedIndex(), 0);
    box->DoNotify(0, 20107, nullptr);
    EXPECT_EQ(box->GetSelectedIndex(), 3);
    CTdiStringValue byText("q");
    box->DoNotify(0, 20002, &byText);
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    box->DoNotify(0, 20003, nullptr);
    EXPECT_EQ(box->GetSelectedIndex(), -1);
    box->DoNotify(0, 20006, nullptr);
    EXPECT_EQ(box->GetItemCount(), 0);
}

TEST_F(CListBoxTest, ClickSelectsAndSendsTheCommand)
{
    Fill({"a", "b", "c"});
    box->SetCommand(3333);
    CView* second = box->GetGrid()->GetView(1, 0);
    // A point two units inside the second row's corner, in window coordinates, because the press
    // goes to the window and must find its own way to the box.
    CPoint p = CPoint(second->GetGlobalFrame().left + 2, second->GetGlobalFrame().top + 2);
    win->DoMouseDown(p, 0, 0, 0);
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_TRUE(box->IsTracking());
    // The box is tracking the mouse after the press, so the release is sent through the window's
    // mouse handler.
    win->GetMouseHandler()->DispatchUp(p, 0, 0, 0);
    EXPECT_FALSE(box->IsTracking());
    EXPECT_EQ(std::count(doc->commands.begin(), doc->commands.end(), 3333L), 1);
}

TEST_F(CListBoxTest, IntegralHeightTrimsToWholeRows)
{
    Fill({"a"});
    float row = box->GetGrid()->GetDefaultHeight();
    ASSERT_GT(row, 0);
    box->SetIntegralHeight(1);
    // The box starts out 100 high, so it goes to 130 first. Otherwise the next call would not
    // change the height and nothing would be trimmed.
    box->SetFrame(CRect(10, 10, 150, 140));
    box->SetFrame(CRect(10, 10, 150, 10 + 100));  // a changed height is trimmed
    long r = static_cast<long>(row);
    // With a row height of 16, for example, 100 % 16 is 4, so the box ends up 100 - 5 = 95 high.
    EXPECT_EQ(box->GetFrame().Height(), 100 - (100 % r + 1));
}

// A list box with a vertical scroll bar, driven through the window's toolkit events.
struct ScrollingListBoxTest : CListBoxTest {
    std::vector<CString> texts;
    float row = 0;
    void SetUp() override
    {
        CListBoxTest::SetUp();
        for (int i = 0; i < 30; ++i)
            texts.push_back(CString(("item " + std::to_string(i)).c_str()));
        // The command 4000 given here is the one the dragging test counts in the document.
        box->Initialize(&texts, false, true, 1, 4000, 4001, 1, 0);
        row = box->GetGrid()->GetDefaultHeight();
        ASSERT_GT(row, 0);
        xvt_test::Settle();
    }
    WINDOW Win() const { return win->GetXVTWindow(); }
    // A scroll-bar action as the toolkit reports it.
    void Bar(long action, long position)
    {
        EVENT ev{};
        ev.type = E_CONTROL;
        ev.v.ctl.ci.type = WC_VSCROLL;
        // The event goes to the window, and this field names the bar it came from.
        ev.v.ctl.ci.win = box->GetVBar()->GetOwnXVTWindow();
        ev.v.ctl.ci.v1 = action;
        ev.v.ctl.ci.v2 = position;
        xvt_win_dispatch_event(Win(), &ev);
    }
    // The origin turns negative as the list scrolls down: three rows down is -3 * row.
    float OriginY() const { return box->GetScrollOrigin().y; }
    // Rows wholly inside the visible area.
    int VisibleRows() const { return static_cast<int>(box->GetFrame().Height() / row); }
};

TEST_F(ScrollingListBoxTest, BarsAndGlueKeepTheFrame)
{
    ASSERT_NE(box->GetVBar(), nullptr);
    EXPECT_EQ(box->GetGlue(), static_cast<long>(0xFF000000u));  // a bar makes glue 0 stick to the left
    EXPECT_EQ(box->GetVLineStep(), row);
    CRect before = box->GetFrame();
    box->SetGlue(0x01010101);
    EXPECT_EQ(box->GetGlue(), 0x01010101);
    EXPECT_EQ(box->GetFrame(), before);
    EXPECT_EQ(box->GetItemCount(), 30);
}

TEST_F(ScrollingListBoxTest, ThumbSnapsToWholeRows)
{
    const long r = static_cast<long>(row);
    Bar(SC_THUMB, 3 * r - 1);  // just short of the fourth row: stays at the third
    EXPECT_EQ(OriginY(), -2 * row);
    // Positions round down to a row: 5 * r + 2 lies within the row that starts at 5 * r, so five
    // rows are scrolled off.
    Bar(SC_THUMBTRACK, 5 * r + 2);
    EXPECT_EQ(OriginY(), -5 * row);
    box->SetThumbTracking(0);
    Bar(SC_THUMBTRACK, 9 * r);  // ignored without thumb tracking
    EXPECT_EQ(OriginY(), -5 * row);
    // A line step ignores the position and moves one row on from the current origin, from five
    // rows to six.
    Bar(SC_LINE_DOWN, 0);
    EXPECT_EQ(OriginY(), -6 * row);
}

TEST_F(ScrollingListBoxTest, SelectingScrollsTheItemIntoView)
{
    box->SelectItem(20, 1);
    // Rows scrolled off plus rows visible, minus one. If five rows fit and 16 are scrolled off,
    // the last one shown is 16 + 5 - 1 = 20.
    int last = -static_cast<int>(OriginY() / row) + VisibleRows() - 1;
    EXPECT_EQ(last, 20) << "the item is the last row shown";
    // Item 3 now lies above the visible part, so the list scrolls back only until it is the top
    // row.
    box->SelectItem(3, 1);
    EXPECT_EQ(OriginY(), -3 * row);
    box->SelectItem(0, 1);
    EXPECT_EQ(OriginY(), 0);
}

TEST_F(ScrollingListBoxTest, DraggingBelowScrollsAndMovesTheSelection)
{
    CRect f = box->GetGlobalFrame();
    int x = static_cast<int>(f.left) + 20;
    // One unit past the top edge, then one and a half rows down: the middle of the second row,
    // index 1.
    int y1 = static_cast<int>(f.top + 1 + row + row / 2);
    xvt_test::MouseDown(Win(), x, y1);
    xvt_test::Settle();
    ASSERT_EQ(box->GetSelectedIndex(), 1);
    int below = static_cast<int>(f.bottom) + 5;
    int before = box->GetSelectedIndex();
    for (int i = 1; i <= 3; ++i) {
        xvt_test::MouseMove(Win(), x, below);
        xvt_test::Settle();
        EXPECT_EQ(OriginY(), -i * row) << "one line per move";
        EXPECT_GT(box->GetSelectedIndex(), before);
        before = box->GetSelectedIndex();
    }
    xvt_test::MouseUp(Win(), x, below);
    xvt_test::Settle();
    EXPECT_FALSE(box->IsTracking());
    // The total matches the four selection changes: one from the press and one from each of the
    // three moves.
    EXPECT_EQ(std::count(doc->commands.begin(), doc->commands.end(), 4000L), 4);
}

TEST_F(ScrollingListBoxTest, RefreshCommandReportsItemsAndSelection)
{
    // Selected before Attach, so the messages of this selection are not recorded and the refresh
    // alone accounts for the output.
    box->SelectItem(2, 1);
    Attach();
    box->DoCommand(20011, nullptr);
    ASSERT_GE(msgs.got.size(), 3u);  // then the view's own handling of the command
    msgs.got.resize(3);
    // The items come before the selection, so a listener has the list before it hears which entry
    // is chosen.
    EXPECT_EQ(msgs.got, (std::vector<std::string>{"20007 list 30", "20002 'item 2'", "20100 #2"}));
}

TEST_F(CListBoxTest, WindowFormFillsTheWindowAndUsesItsBars)
{
    auto* barred = new TestWin(doc, "bars", CWindow::kSizable | CWindow::kVScroll, W_DOC, NULL_WIN,
                               CRect(0, 0, 200, 150));
    // Without a frame of its own the box takes the window's frame, and it scrolls with the
    // window's bar instead of creating one.
    auto* list = new CListBox(barred, 0, 0);
    EXPECT_EQ(list->GetFrame(), barred->GetFrame());
    EXPECT_TRUE(list->HasWindowBars());
    EXPECT_EQ(list->GetVBar(), barred->GetVScrollBar());
    EXPECT_EQ(list->GetGlue(), -1);
    for (int i = 0; i < 3; ++i)
        list->InsertItem("x", i, 0);
    // The copy takes over the row height but none of the items. As a local it is destroyed before
    // TearDown deletes the document.
    CListBox copy(*list);  // a copy starts empty
    EXPECT_EQ(copy.GetItemCount(), 0);
    EXPECT_EQ(copy.GetGrid()->GetDefaultHeight(), list->GetGrid()->GetDefaultHeight());
}

}  // namespace
