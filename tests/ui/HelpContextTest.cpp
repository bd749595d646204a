// Help contexts: the hint and help values found by climbing a view's enclosures, computed entries
// seeing the pointer in the carrying view's coordinates, the one-entry cache, and views that go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/CSubview.h"
#include "framework/core/PointerDragHandler.h"
#include "framework/core/CGlobalClassLib.h"
#include "rw/RWCollectable.h"
#include "ui/HelpContext.h"

namespace {

struct Opened {
    std::string file;
    long command, value;
};

// Keeps each request in opened instead of showing a help file, so the tests can check the command
// and value the manager chose.
struct RecordingHelp : HelpManagerBase {
    std::vector<Opened> opened;
    std::string GetHelpFile() override { return "/help/Tessaly.hlp"; }
    void OpenHelpFile(const std::string& file, long command, long value) override
    {
        opened.push_back({file, command, value});
    }
};

struct Hints : HintReceiver {
    std::vector<long> shown;
    void ShowHint(long v) override { shown.push_back(v); }
};

// Global because Computed is a plain function with no object to keep the point in.
CPoint gSeen;
// The result depends on shift, 19010 with it and 19011 without, so a test can tell that the
// modifier came through along with the point.
long Computed(CView*, const CPoint& local, short, short shift, short)
{
    gSeen = local;
    return shift ? 19010 : 19011;
}

// Members are built from top to bottom and destroyed in reverse: lib exists before the root view
// and the manager, and outlives both.
struct HelpContextTest : ::testing::Test {
    CGlobalClassLib lib;
    CSubview root{nullptr, CRect(0, 0, 300, 200)};
    RecordingHelp help;
};

TEST_F(HelpContextTest, AViewWithoutAContextUsesItsPanels)
{
    auto* panel = new CSubview(&root, CRect(20, 30, 220, 130));
    auto* inner = new CSubview(panel, CRect(10, 10, 100, 60));
    auto* button = new CView(inner, CRect(5, 5, 40, 25));
    // The first entry answers hints and the third answers help; the second is 0 here. An entry may
    // be a function or a fixed number.
    help.SetHelpContext(panel, XHelpContext::FromTexts(HelpEntry(&Computed), 0, 4711));
    Hints hints;
    // The button and inner have no context, so the search climbs to the panel. The point is given
    // in root's coordinates: (50, 60) less the panel's origin (20, 30) is (30, 30), and the
    // offsets of inner and the button play no part.
    help.ShowHintForView(button, CPoint(50, 60), 0, 1, 0, &hints);
    EXPECT_EQ(hints.shown, std::vector<long>{19010});
    EXPECT_EQ(gSeen, CPoint(30, 30));  // the pointer in the panel's coordinates
    CView* owner = nullptr;
    EXPECT_NE(help.FindHelpContext(button, &owner), nullptr);
    EXPECT_EQ(owner, panel);
    help.ShowHelpForView(button, CPoint(50, 60), 0, 0, 0);
    ASSERT_EQ(help.opened.size(), 1u);
    EXPECT_EQ(help.opened[0].command, 3);
    EXPECT_EQ(help.opened[0].value, 4711);
    EXPECT_EQ(help.opened[0].file, "/help/Tessaly.hlp");
}

TEST_F(HelpContextTest, NoContextAnywhereGivesZeroAndTheContentsPage)
{
    auto* lone = new CView(&root, CRect(0, 0, 10, 10));
    Hints hints;
    help.ShowHintForView(lone, CPoint(1, 1), 0, 0, 0, &hints);
    // A null view is allowed and counts as having no context. The receiver is still called, with
    // 0, rather than left out.
    help.ShowHintForView(nullptr, CPoint(1, 1), 0, 0, 0, &hints);
    EXPECT_EQ(hints.shown, (std::vector<long>{0, 0}));
    // Help without a context still opens the file, with the same command 3 as before but value 0.
    // ShowFinder takes no view and uses command 11.
    help.ShowHelpForView(lone, CPoint(1, 1), 0, 0, 0);
    help.ShowFinder();
    ASSERT_EQ(help.opened.size(), 2u);
    EXPECT_EQ(help.opened[0].command, 3);
    EXPECT_EQ(help.opened[0].value, 0);
    EXPECT_EQ(help.opened[1].command, 11);
}

TEST_F(HelpContextTest, SettingTwiceReplacesAndRepeatedLookupsUseTheCache)
{
    auto* view = new CView(&root, CRect(0, 0, 10, 10));
    help.SetHelpContext(view, XHelpContext::FromTexts(19002));
    // The second context takes the place of the first, so the count stays at 1 and the hint is
    // 19003.
    help.SetHelpContext(view, XHelpContext::FromTexts(19003));
    EXPECT_EQ(help.ContextCount(), 1u);
    Hints hints;
    help.ShowHintForView(view, CPoint(1, 1), 0, 0, 0, &hints);
    help.ShowHintForView(view, CPoint(2, 2), 0, 0, 0, &hints);
    EXPECT_EQ(hints.shown, (std::vector<long>{19003, 19003}));
    // A repeated lookup is answered from the last one, not searched again: a context given to the
    // enclosure meanwhile is not seen by the bare view asked twice.
    auto* bare = new CView(&root, CRect(20, 0, 30, 10));
    // A search that finds nothing is remembered too: the 0 found here is given again below,
    // although root has 19004 by then.
    help.ShowHintForView(bare, CPoint(21, 1), 0, 0, 0, &hints);
    help.SetHelpContext(&root, XHelpContext::FromTexts(19004));
    help.ShowHintForView(bare, CPoint(21, 1), 0, 0, 0, &hints);
    EXPECT_EQ(hints.shown, (std::vector<long>{19003, 19003, 0, 0}));
    EXPECT_EQ(HelpManagerBase::Get(), &help);
}

TEST_F(HelpContextTest, AViewThatGoesTakesItsContextAndTheCacheAlong)
{
    auto* view = new CView(&root, CRect(0, 0, 10, 10));
    help.SetHelpContext(view, XHelpContext::FromTexts(19002));
    Hints hints;
    // This lookup puts the view in the cache, so the deletion below has to clear both the stored
    // context and the cached answer. If the cached one stayed, a new view at the same address
    // would get 19002 instead of 0.
    help.ShowHintForView(view, CPoint(1, 1), 0, 0, 0, &hints);
    delete view;
    EXPECT_EQ(help.ContextCount(), 0u);
    // A new view, possibly at the same address, has no hint.
    auto* next = new CView(&root, CRect(0, 0, 10, 10));
    help.ShowHintForView(next, CPoint(1, 1), 0, 0, 0, &hints);
    EXPECT_EQ(hints.shown, (std::vector<long>{19002, 0}));
}

TEST(XHelpContext, IsRegisteredAndComparesByOwner)
{
    // Creates the object by class number alone, which works only if the class is registered with
    // the factory. The test owns the result and deletes it at the end.
    RWCollectable* made = getRWFactory()->create(1799);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->isA(), 1799);
    EXPECT_EQ(getRWFactory()->classID("XHelpContext"), 1799);
    int a = 0, b = 0;
    // The owners are addresses of two ints, not views, so comparison and hash must use the pointer
    // value and never look inside it. Equal owners must give equal hashes; nothing is asked of the
    // hash for different owners, which may coincide.
    XHelpContext x(reinterpret_cast<CView*>(&a)), y(reinterpret_cast<CView*>(&a)), z(reinterpret_cast<CView*>(&b));
    EXPECT_TRUE(x.isEqual(&y));
    EXPECT_FALSE(x.isEqual(&z));
    EXPECT_EQ(x.hash(), y.hash());
    delete made;
}

}  // namespace

namespace {

// A drag handler answers the help of what lies under the pointer, through the help manager.
TEST_F(HelpContextTest, ADragHandlerAnswersTheHelpUnderThePointer)
{
    auto* panel = new CSubview(&root, CRect(20, 30, 220, 130));
    auto* inner = new CSubview(panel, CRect(10, 10, 100, 60));
    // In root's coordinates this view covers 35 to 70 across and 45 to 65 down, so (50, 60) lies
    // on it. It has no context itself, and the answers come from the panel two levels up.
    new CView(inner, CRect(5, 5, 40, 25));
    // Lies outside the panel and directly in root, which has no context, so the climb from here
    // ends with nothing.
    auto* bare = new CView(&root, CRect(250, 150, 290, 190));
    help.SetHelpContext(panel, XHelpContext::FromTexts(HelpEntry(&Computed), 17, 4711));
    {
        PointerDragHandler handler(panel);
        CPoint p(50, 60);
        EXPECT_EQ(handler.GetFirstHelpEntry(p, 0, 1, 0), 19010);
        EXPECT_EQ(gSeen, CPoint(30, 30));
        EXPECT_EQ(handler.GetSecondHelpEntry(p, 0, 0, 0), 17);
        EXPECT_EQ(handler.GetThirdHelpEntry(p, 0, 0, 0), 4711);
    }
    // No context in the enclosure chain: 0.
    PointerDragHandler other(bare);
    CPoint q(260, 160);
    EXPECT_EQ(other.GetFirstHelpEntry(q, 0, 0, 0), 0);
}

// Uses no fixture, because HelpContextTest would bring a help manager along. It also depends on
// the managers of earlier tests being gone with their fixtures.
TEST(DragHandlerHelp, WithoutAHelpManagerEveryQueryIsZero)
{
    CGlobalClassLib lib;
    CSubview root{nullptr, CRect(0, 0, 100, 100)};
    PointerDragHandler handler(&root);
    CPoint p(10, 10);
    EXPECT_EQ(handler.GetFirstHelpEntry(p, 0, 0, 0), 0);
    EXPECT_EQ(handler.GetThirdHelpEntry(p, 0, 0, 0), 0);
}

}  // namespace
