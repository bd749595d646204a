/*
 * Exercises the view tree and the value bindings that link notifiers to a controller. Tree tests
 * mostly put a ProbeContainer on the stack, add probes with new, send events in at the root and
 * compare the shared Journal or the values recorded by the probes. Mouse events, drawing and keys
 * start at the root and go down, while commands and keys nobody used climb through the enclosures.
 * The journal, the pressed view and the current units outlive a single test, so tests that compare
 * the journal clear it first, and local units are unset before they go out of scope.
 */
#include <cmath>

#include "Fixture.h"
#include "framework/views/ValueBinding.h"
#include "framework/core/CGlue.h"
#include "power/CTdiValue.h"

namespace {

using ViewTest = FrameworkTest;

TEST_F(ViewTest, RectToRctTableWithClamping)
{
    struct Case {
        CRect in;
        double h, v;  // 0: no units
        // The order here is top, left, bottom, right, while CRect takes left, top, right, bottom.
        // So 10.9, 20.9, 30.9, 40.9 becomes 20, 10, 40, 30. Fractions are cut toward zero (-1.5
        // gives -1), and only after scaling: 1.4 times 3 is 4.2 and gives 4, where cutting first
        // would give 3.
        RCT out;
    } cases[] = {
        {CRect(10.9, 20.9, 30.9, 40.9), 0, 0, {20, 10, 40, 30}},
        {CRect(-0.5, -1.5, 0, 0), 0, 0, {-1, 0, 0, 0}},
        {CRect(1.4, 1.4, 2.4, 2.4), 2, 3, {4, 2, 7, 4}},
        {CRect(5, 5, 5, 5), 0, 0, {5, 5, 5, 5}},
        // Beyond 16 bits the values clamp instead of wrapping (40000 would wrap to -25536).
        {CRect(-40000, 40000, 70000, 1e9), 0, 0, {32767, -32768, 32767, 32767}},
        {CRect(0, 0, 20000, 100), 2, 1, {0, 0, 100, 32767}},
    };
    for (const Case& c : cases) {
        CUnits u(c.h, c.v);
        CUnits::SetCurrent(c.h ? &u : nullptr);
        RCT r;
        CRectToRct(c.in, &r);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.bottom, c.out.bottom);
        EXPECT_EQ(r.right, c.out.right);
        // The units object lives for one iteration, so it must stop being current before it is
        // destroyed.
        CUnits::SetCurrent(nullptr);
    }
}

TEST_F(ViewTest, ClickIsPressAndReleaseOnTheSameView)
{
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* a = new ProbeView(&root, CRect(0, 0, 40, 40), "a");
    auto* b = new ProbeView(&root, CRect(50, 50, 90, 90), "b");
    a->SetCommand(500);
    b->SetCommand(600);
    root.DoMouseDown(CPoint(10, 10), 0, 0, 0);
    // The release lands on b although a was pressed, so neither command is sent, but the pressed
    // view must still be cleared. Otherwise a later release over a could count as a click.
    root.DoMouseUp(CPoint(60, 60), 0, 0, 0);
    EXPECT_TRUE(root.commands.empty());
    EXPECT_EQ(CView::GetPressedView(), nullptr);
    root.DoMouseDown(CPoint(10, 10), 0, 0, 0);
    root.DoMouseUp(CPoint(20, 20), 0, 0, 0);
    ASSERT_EQ(root.commands.size(), 1u);
    EXPECT_EQ(root.commands[0], 500);
    // Command 20003 means none.
    a->SetCommand(20003);
    root.DoMouseDown(CPoint(10, 10), 0, 0, 0);
    root.DoMouseUp(CPoint(10, 10), 0, 0, 0);
    EXPECT_EQ(root.commands.size(), 1u);
    // A double click sends the second command at once.
    a->SetSecondCommand(700);
    // No release follows, so the command seen next must come from the double click itself.
    root.DoMouseDouble(CPoint(5, 5), 0, 0, 0);
    EXPECT_EQ(root.commands.back(), 700);
}

TEST_F(ViewTest, TopmostVisibleViewGetsTheMouseAndDisabledAbsorbs)
{
    Journal().clear();
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* under = new ProbeView(&root, CRect(0, 0, 50, 50), "under");
    auto* over = new ProbeView(&root, CRect(10, 10, 60, 60), "over");
    // The point lies in both frames; "over" was added last and therefore sits on top.
    root.DoMouseDown(CPoint(20, 20), 0, 0, 0);
    over->Hide();
    root.DoMouseDown(CPoint(20, 20), 0, 0, 0);
    over->Show();
    over->Disable();
    root.DoMouseDown(CPoint(20, 20), 0, 0, 0);  // absorbed: nobody gets it
    root.DoMouseDown(CPoint(150, 150), 0, 0, 0);  // outside: the container itself
    // Four presses leave three entries. The press on the disabled view is missing, and it must not
    // fall through to "under" either.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"down over", "down under", "down root"}));
    // Re-adding moves a view to the top.
    over->Enable();
    // The view is already a child, so adding it again only changes its place in the order; the
    // count checked below stays at 2.
    root.AddSubview(under);
    Journal().clear();
    root.DoMouseDown(CPoint(20, 20), 0, 0, 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"down under"}));
    EXPECT_EQ(root.SubviewCount(), 2u);
}

TEST_F(ViewTest, PointOutsideTheContainerFindsNoSubview)
{
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* inner = new ProbeContainer(&root, CRect(10, 10, 30, 30), "inner");
    auto* wide = new ProbeView(inner, CRect(0, 0, 200, 200), "wide");
    // In root coordinates "wide" covers 10 to 210, so it contains (50, 50), but its container ends
    // at 30. The container's own frame has to be tested before its children are searched.
    EXPECT_EQ(inner->FindSubview(CPoint(50, 50)), nullptr);
    EXPECT_EQ(inner->FindSubview(CPoint(20, 20)), wide);
    EXPECT_EQ(root.FindDeepestView(CPoint(20, 20)), wide);
    EXPECT_EQ(root.FindDeepestView(CPoint(90, 90)), &root);
}

TEST_F(ViewTest, SelectedViewTakesEveryMouseEvent)
{
    Journal().clear();
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* a = new ProbeView(&root, CRect(0, 0, 10, 10), "a");
    new ProbeView(&root, CRect(50, 50, 60, 60), "b");
    root.SetSelectedView(a);
    // The point is inside b, yet the selected view a receives the press, because selection
    // overrides the search by position.
    root.DoMouseDown(CPoint(55, 55), 0, 0, 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"down a"}));
    delete a;
    EXPECT_EQ(root.GetSelectedView(), nullptr);
}

TEST_F(ViewTest, RemovedViewLeavesSelectionsOfEveryEnclosure)
{
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* box = new ProbeContainer(&root, CRect(0, 0, 50, 50), "box");
    auto* v = new ProbeView(box, CRect(0, 0, 10, 10), "v");
    box->SetSelectedView(v);
    box->AddToSelection(v);
    // The root selects v although v is a grandchild. Deleting v therefore has to clear references
    // in the whole chain of enclosures, not just in the direct parent, or the root would keep a
    // dangling pointer.
    root.SetSelectedView(v);
    root.AddToSelection(v);
    delete v;
    EXPECT_EQ(box->GetSelectedView(), nullptr);
    EXPECT_EQ(root.GetSelectedView(), nullptr);
    EXPECT_EQ(box->GetSelection().entries(), 0u);
    EXPECT_EQ(root.GetSelection().entries(), 0u);
}

TEST_F(ViewTest, DisabledPlainViewIgnoresItsOwnMouseEvents)
{
    Journal().clear();
    ProbeView v(nullptr, CRect(0, 0, 10, 10), "v");
    v.Disable();
    v.DoMouseDown(CPoint(1, 1), 0, 0, 0);
    EXPECT_TRUE(Journal().empty());
    v.Enable();
    v.DoMouseDown(CPoint(1, 1), 0, 0, 0);
    EXPECT_EQ(Journal(), std::vector<std::string>{"down v"});
    // The press above has no matching release and v is a local, so the class-wide pressed view is
    // reset before v goes away.
    CView::SetPressedView(nullptr);
}

TEST_F(ViewTest, SubviewsDrawBottomToTopClippedToTheirFrames)
{
    Journal().clear();
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* a = new ProbeView(&root, CRect(0, 0, 50, 50), "a");
    auto* box = new ProbeContainer(&root, CRect(40, 40, 80, 80), "box");
    auto* c = new ProbeView(box, CRect(30, 30, 100, 100), "c");  // sticks out of the box
    // The null rect asks for a full draw rather than an empty one, so the clip each probe records
    // comes from the frames alone.
    root.DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"draw root", "draw a", "draw box", "draw c"}));
    EXPECT_EQ(a->lastClip, CRect(0, 0, 50, 50));
    // The box starts at 40, so c runs from 70 to 140 in root coordinates; the box ends at 80 and
    // cuts it there.
    EXPECT_EQ(c->lastClip, CRect(70, 70, 80, 80));
    // A clip that meets nothing draws nothing below the container.
    Journal().clear();
    // These rects do not overlap. The empty result must not be mistaken for the null rect used
    // above, which draws everything.
    box->DoDraw(CRect(0, 0, 10, 10).Intersection(CRect(20, 20, 30, 30)));
    EXPECT_TRUE(Journal().empty());
    // Hidden views draw nothing.
    box->Hide();
    Journal().clear();
    root.DoDraw(CRect(0, 0, 100, 100));
    // Hiding the box also keeps its child c from drawing, though c itself was never hidden.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"draw root", "draw a"}));
}

TEST_F(ViewTest, ResizeMovesOriginsAndAppliesGlue)
{
    ProbeContainer root(nullptr, CRect(0, 0, 200, 200), "root");
    auto* box = new ProbeContainer(&root, CRect(10, 10, 110, 110), "box");
    auto* fixed = new ProbeView(box, CRect(5, 5, 15, 15), "fixed");
    auto* stretch = new ProbeView(box, CRect(10, 80, 90, 90), "stretch");
    auto* corner = new ProbeView(box, CRect(80, 80, 95, 95), "corner");
    auto* inner = new ProbeView(fixed == nullptr ? nullptr : box, CRect(0, 0, 1, 1), "inner");
    fixed->SetGlue(static_cast<long>(0xFFFF0000u));    // top, left
    stretch->SetGlue(static_cast<long>(0xFFFFFF00u));  // left, top, right: stretches across
    corner->SetGlue(0x0000FFFF);                       // bottom, right: follows the corner
    EXPECT_EQ(stretch->GetGlue(), static_cast<long>(0xFFFFFF00u));
    box->Resize(CRect(20, 30, 170, 160));  // moved by (10, 20), 50 wider and 30 taller
    EXPECT_EQ(fixed->GetFrame(), CRect(5, 5, 15, 15));
    // Left and right are both glued, so the 50 units of extra width move only the right edge, from
    // 90 to 140. Without bottom glue the 30 units of extra height change nothing.
    EXPECT_EQ(stretch->GetFrame(), CRect(10, 80, 140, 90));
    // Glued at bottom and right only, the view keeps its size of 15 by 15 and shifts by the
    // growth: 80 + 50 = 130 across and 80 + 30 = 110 down.
    EXPECT_EQ(corner->GetFrame(), CRect(130, 110, 145, 125));
    // The origin is the global position of the enclosing box and leaves out the view's own offset
    // of (5, 5). It has to follow when the box moves, even though the frame stays the same.
    EXPECT_EQ(fixed->GetOrigin(), CPoint(20, 30));
    EXPECT_EQ(inner->GetGlobalFrame(), CRect(20, 30, 21, 31));
    // A negative width becomes 0 and leaves the glue margins alone.
    stretch->SetFrame(CRect(50, 80, 40, 90));
    EXPECT_FLOAT_EQ(stretch->GetFrame().Width(), 0);
}

TEST_F(ViewTest, CommandsClimbThroughEnclosures)
{
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* mid = new ProbeContainer(&root, CRect(0, 0, 50, 50), "mid");
    auto* leaf = new ProbeView(mid, CRect(0, 0, 10, 10), "leaf");
    leaf->DoCommand(1234, nullptr);
    // Both enclosures record the command: handling it in "mid" does not stop it from reaching the
    // root.
    EXPECT_EQ(mid->commands, std::vector<long>{1234});
    EXPECT_EQ(root.commands, std::vector<long>{1234});
    // The controller hears every command but 20003.
    CTdiController c;
    struct Hear : CNotifier {
        std::vector<long> codes;
        void DoNotify(long, long code, CObjectRWC*) override { codes.push_back(code); }
    } hear;
    c.AddDependent(&hear);
    leaf->SetController(&c);
    leaf->DoCommand(77, nullptr);
    leaf->DoCommand(20003, nullptr);
    EXPECT_EQ(hear.codes, std::vector<long>{77});
    // The controller is declared after the root and so is destroyed before the leaf. The leaf lets
    // go of it while it still exists.
    leaf->SetController(nullptr);
}

TEST_F(ViewTest, TitleFollowsValueNotifications)
{
    ProbeView v(nullptr, CRect(0, 0, 10, 10), "v");
    v.SetTitle("ab");
    CTdiStringValue val("cd");
    // As notifications, 20004 appends the value's text, 20002 replaces the title with it, and
    // 20003 clears the title without needing a value.
    v.DoNotify(0, 20004, &val);
    EXPECT_EQ(v.GetTitle(), "abcd");
    v.DoNotify(0, 20002, &val);
    EXPECT_EQ(v.GetTitle(), "cd");
    v.DoNotify(0, 20003, nullptr);
    EXPECT_EQ(v.GetTitle(), "");
    v.DoNotify(0, 20002, nullptr);  // no value: ignored
    EXPECT_EQ(v.GetTitle(), "");
}

TEST_F(ViewTest, SuspendResumeAndReportTitleThroughTheController)
{
    CTdiController c;
    struct Hear : CNotifier {
        std::vector<std::string> texts;
        void DoNotify(long, long, CObjectRWC* d) override
        {
            auto* v = PwrCast<CTdiValue>(d);
            // A notification without a text value would add "-". The expected list has none, so
            // commands 20009 to 20011 are not passed on to the listener themselves.
            texts.push_back(v ? v->GetText().str() : "-");
        }
    } hear;
    c.AddDependent(&hear);
    ProbeView v(nullptr, CRect(0, 0, 10, 10), "v");
    v.SetController(&c);
    v.SetTitle("one");
    v.DoCommand(20009, nullptr);
    v.SetTitle("two");  // dropped while suspended
    v.DoCommand(20010, nullptr);
    // The title did change to "two" during the suspension; only its notification was lost. Command
    // 20011 reports the current title, which is how the listener catches up.
    v.DoCommand(20011, nullptr);
    EXPECT_EQ(hear.texts, (std::vector<std::string>{"one", "two"}));
    v.SetController(nullptr);
}

TEST_F(ViewTest, ActivateMovesFocusToTheNearestEnclosureThatCanTakeIt)
{
    struct Focusable : CSubview {
        using CSubview::CSubview;
        short AcceptsFocus() const override { return 1; }
    };
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* holder = new Focusable(&root, CRect(0, 0, 50, 50));
    auto* plain = new ProbeView(holder, CRect(0, 0, 10, 10), "plain");
    // The plain view does not take the key focus itself, so its enclosure gets it, while the
    // active state stays with the plain view. A view without any enclosure still becomes active,
    // as the next case shows.
    plain->Activate();
    EXPECT_EQ(root.GetKeyFocus(), holder);
    EXPECT_TRUE(plain->IsActive());
    ProbeView alone(nullptr, CRect(0, 0, 1, 1), "alone");
    alone.Activate();
    EXPECT_TRUE(alone.IsActive());
    // Removing the key-focus subview clears the focus.
    delete holder;
    EXPECT_EQ(root.GetKeyFocus(), nullptr);
}

TEST_F(ViewTest, PrintDrawRestoresScreenFactors)
{
    CUnits u(1, 1, 4, 4);
    ProbeView v(nullptr, CRect(0, 0, 10, 10), "v");
    v.SetUnits(&u);
    // The hidden and the visible case are both checked, since factor set 0 must be selected again
    // whether or not anything was drawn.
    v.Hide();
    v.PrintDraw(CRect(0, 0, 10, 10));
    EXPECT_EQ(u.GetSelectedFactors(), 0);
    v.Show();
    v.PrintDraw(CRect(0, 0, 10, 10));
    EXPECT_EQ(u.GetSelectedFactors(), 0);
    CUnits::SetCurrent(nullptr);
}

TEST_F(ViewTest, SetEnclosureMovesOriginsAndNullIsFatal)
{
    ProbeContainer root(nullptr, CRect(0, 0, 200, 200), "root");
    auto* a = new ProbeContainer(&root, CRect(10, 10, 50, 50), "a");
    auto* b = new ProbeContainer(&root, CRect(100, 100, 150, 150), "b");
    auto* box = new ProbeContainer(a, CRect(1, 1, 20, 20), "box");
    auto* leaf = new ProbeView(box, CRect(2, 2, 3, 3), "leaf");
    box->SetEnclosure(b);
    EXPECT_EQ(b->SubviewCount(), 1u);
    EXPECT_EQ(a->SubviewCount(), 0u);
    // The offsets add up along the new chain: 100 for b, 1 for the box and 2 for the leaf give
    // 103. Moving the box must therefore also update the views below it.
    EXPECT_EQ(leaf->GetGlobalFrame(), CRect(103, 103, 104, 104));
    // A death test runs its statement in a child process, so the tree here stays intact. The
    // message is matched as a pattern, which makes its number, file tag and line part of the
    // expected behaviour.
    EXPECT_DEATH(leaf->SetEnclosure(nullptr), "#2500, File:XVTCustom/CView, Line:485");
}

TEST_F(ViewTest, SubviewErrorsAreFatal)
{
    ProbeContainer root(nullptr, CRect(0, 0, 10, 10), "root");
    ProbeView stranger(nullptr, CRect(0, 0, 1, 1), "s");
    EXPECT_DEATH(root.AddSubview(nullptr), "#2200, File:XVTPatch/csubview, Line:754");
    // The stranger was never added to this root, and reordering a view that is not a child is
    // fatal rather than ignored.
    EXPECT_DEATH(root.BringToFront(&stranger), "#2202, File:XVTPatch/csubview, Line:738");
    EXPECT_DEATH(root.SendToBack(&stranger), "#2203, File:XVTPatch/csubview, Line:748");
    EXPECT_DEATH(root.CollectSubviewsAt(CPoint(), nullptr), "#2201");
}

TEST_F(ViewTest, CollectAndScrollBy)
{
    ProbeContainer root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* box = new ProbeContainer(&root, CRect(10, 10, 60, 60), "box");
    auto* leaf = new ProbeView(box, CRect(0, 0, 20, 20), "leaf");
    RWOrdered found;
    root.CollectSubviewsAt(CPoint(15, 15), &found);
    // The point hits the box and, at 10 to 30 in root coordinates, the leaf. Enclosures come
    // before their contents, and the root itself is not listed.
    ASSERT_EQ(found.entries(), 2u);
    EXPECT_EQ(found.at(0), box);
    EXPECT_EQ(found.at(1), leaf);
    // A plain container returns a default point even though a move of 5 was asked for.
    EXPECT_EQ(box->ScrollBy(5, 0), CPoint());
}

TEST_F(ViewTest, KeysGoDownTheFocusChainAndClimbBack)
{
    struct KeyBox : ProbeContainer {
        using ProbeContainer::ProbeContainer;
        std::vector<unsigned> keys;
        // The key is recorded and not forwarded, so its climb ends at this box.
        void DoKey(const KeyEvent& k) override { keys.push_back(k.code); }
    };
    KeyBox root(nullptr, CRect(0, 0, 100, 100), "root");
    auto* mid = new ProbeContainer(&root, CRect(0, 0, 50, 50), "mid");
    auto* leaf = new ProbeView(mid, CRect(0, 0, 10, 10), "leaf");
    mid->SetKeyFocus(leaf);
    // Setting the focus inside "mid" also makes "mid" the focus of the root. Without that link the
    // root could not find the leaf when it dispatches a key.
    EXPECT_EQ(root.GetKeyFocus(), mid);
    EXPECT_EQ(CSubview::GetDeepestKeyFocus(&root), leaf);
    root.DispatchKey(KeyEvent(65u, 0, 0));
    EXPECT_EQ(root.keys, std::vector<unsigned>{65u});
}

// Value binding.

struct Upper : CTdiTranslator {
    // Adding 1 makes a translated code easy to tell from the original, so 20003 arrives as 20004.
    long TranslateCode(long code) override { return code + 1; }
};

struct Listener : CNotifier {
    std::vector<long> codes;
    // Runs inside DoNotify, which lets a test act while a Send is still in progress.
    std::function<void()> during;
    void DoNotify(long, long code, CObjectRWC*) override
    {
        codes.push_back(code);
        if (during)
            during();
    }
};

TEST_F(ViewTest, BindingAttachesOnceAndMakesAController)
{
    Listener owner, key;
    ValueBinding b(&owner, &key, new Upper, false);
    EXPECT_EQ(owner.GetController(), nullptr);
    // The owner has no controller yet, so attaching creates one and pairs the key with it. The
    // second call finds the binding attached and returns false.
    EXPECT_TRUE(b.Attach());
    EXPECT_FALSE(b.Attach());
    auto* c = PwrCast<CTdiController>(owner.GetController());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->HasDependent(&key));
    EXPECT_TRUE(b.Detach());
    EXPECT_FALSE(c->HasDependent(&key));
    ValueBinding none(&owner, &key, nullptr, false);
    // Without a translator the code passes through unchanged.
    EXPECT_EQ(none.TranslateCode(20003), 20003);
    EXPECT_EQ(b.TranslateCode(20003), 20004);
    delete c;
}

TEST_F(ViewTest, SendRestoresTheEarlierPairAndRestrictsTheBroadcast)
{
    Listener owner, key, other;
    auto* c = new CTdiController;
    owner.SetController(c);
    auto* earlier = new CTdiTranslator;
    // The key is already paired with another translator, which Send has to replace for its
    // duration and then put back.
    c->AddDependentWithTranslator(&key, earlier);
    c->AddDependent(&other);
    ValueBinding b(&owner, &key, new Upper, false);
    owner.during = [&] {
        CTdiStringValue v("x", nullptr);
        c->Broadcast(&owner, 5, &v);
    };
    // Send notifies the owner with 40, and the owner's hook broadcasts 5 before Send returns. For
    // that time the key is the sole recipient, through this binding's translator, so it gets 5 + 1
    // = 6 and "other" hears nothing.
    b.Send(40, nullptr);
    EXPECT_EQ(owner.codes, std::vector<long>{40});
    EXPECT_EQ(key.codes, std::vector<long>{6});  // through this binding's translator
    EXPECT_TRUE(other.codes.empty());
    EXPECT_EQ(c->GetTranslator(&key), earlier);
    // The pairing was temporary: the binding is not left attached, yet it still holds its
    // translator for the next Send.
    EXPECT_FALSE(b.IsAttached());
    EXPECT_NE(b.GetTranslator(), nullptr);
    EXPECT_EQ(c->GetSoleRecipient(), nullptr);
    owner.during = nullptr;
    CTdiStringValue v("y", nullptr);
    // With the restriction lifted, "other" hears broadcasts again, and gets 9 unchanged because it
    // was added without a translator.
    c->Broadcast(nullptr, 9, &v);
    EXPECT_EQ(other.codes, std::vector<long>{9});
    // The owner outlives the controller, so it drops its pointer before the controller is deleted.
    owner.SetController(nullptr);
    delete c;
}

}  // namespace
