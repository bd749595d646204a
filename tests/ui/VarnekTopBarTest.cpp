// The project window's top bar built from layout descriptions registered here, with a stand-in for
// the object attribute bar (description 1537) that holds the two value fields 1560 and 1566.

#include <QImage>

#include "../framework/views/AppFixture.h"
#include "ui/VarnekTopBar.h"
#include "framework/core/CNAV.h"
#include "framework/views/PAFactory.h"
#include "layouts/app/AppViewFactory.h"
#include "framework/core/CNativeView.h"

namespace {

enum : long { kWinId = 9009, kWorkAreaId = 1058, kTopBarId = 1535, kAttrBarId = 1537, kOpacityId = 1560, kFeatherId = 1566,
              kLateId = 2170 };

PAFactory& Factory() { return *EnsureViewFactory(); }

// Read by MakeAttrBar while a window is being built. Build sets it before constructing the window,
// and the fixture puts it back to true around each test.
bool gMakeAttributeBar = true;

// Stands in for the object attribute bar: builds its own children, as the real one does.
struct AttrBar : CSubview {
    // The nested pass runs inside the constructor, so both fields already exist when the creator
    // returns and the top bar can find them when it binds. No data object is passed, so nothing is
    // bound at this level. The right edge, 300, is where the top bar's inner rectangle is expected
    // to start.
    AttrBar(CSubview* enc) : CSubview(enc, CRect(4, 2, 300, 42)) { Factory().CreateSubviews(this, kAttrBarId, 0, nullptr); }
};

struct WinData : CDataMembers {
    CObjectRWC* topBar = nullptr;
    CObjectRWC* late = nullptr;
    void Bind(PAFactory* f) override
    {
        topBar = f->FindCreatedObject(kTopBarId);
        late = f->FindCreatedObject(kLateId);
    }
};

struct TopBarWin : CWindow {
    WinData data;
    NButton* before;
    NButton* after;
    explicit TopBarWin(CDocument* doc) : CWindow(doc, CRect(10, 10, 710, 210), "top")
    {
        // The whole view tree is made here, inside the window's constructor, and data is filled by
        // the same call. The two buttons come afterwards and stand outside the bar, as neighbours
        // for the navigation test.
        Factory().CreateSubviews(this, kWinId, 0, &data);
        before = new NButton(this, CRect(10, 100, 90, 120), "before");
        after = new NButton(this, CRect(10, 130, 90, 150), "after");
    }
};

CObjectRWC* MakeWorkArea(PAFactory*, CObjectRWC* parent)
{
    return new CSubview(dynamic_cast<CSubview*>(parent), CRect(46, 44, 676, 190));
}
CObjectRWC* MakeTopBar(PAFactory*, CObjectRWC* parent)
{
    // The bar is 676 x 44 at the window's origin, so bar and window coordinates agree. The
    // expected rectangles and the pixel positions below rest on these numbers.
    return new VarnekTopBar(dynamic_cast<CSubview*>(parent), CRect(0, 0, 676, 44));
}
CObjectRWC* MakeAttrBar(PAFactory*, CObjectRWC* parent)
{
    // Returning null also leaves out descriptions 1560 and 1566, because only AttrBar's
    // constructor starts the pass that makes them.
    return gMakeAttributeBar ? new AttrBar(dynamic_cast<CSubview*>(parent)) : nullptr;
}
CObjectRWC* MakeOpacity(PAFactory*, CObjectRWC* parent)
{
    return new NEditControl(dynamic_cast<CSubview*>(parent), CRect(10, 5, 50, 25), "50");
}
CObjectRWC* MakeFeather(PAFactory*, CObjectRWC* parent)
{
    return new NEditControl(dynamic_cast<CSubview*>(parent), CRect(80, 5, 120, 25), "3");
}
CObjectRWC* MakeLate(PAFactory*, CObjectRWC* parent)
{
    return new CSubview(dynamic_cast<CSubview*>(parent), CRect(600, 2, 670, 42));
}

// The static object below runs this constructor once, during static initialization, so the
// descriptions are in the factory before a test opens a window. They are shared by all tests here;
// what varies between tests is the flag that MakeAttrBar reads.
struct Registration {
    Registration()
    {
        PAFactory& f = Factory();
        // As in the project window, the bar is not the first view of the pass.
        f.RegisterView(kWorkAreaId, 1002, 3, MakeWorkArea, nullptr, kWinId, 0, 1, 2, 0);
        f.RegisterView(kTopBarId, 1002, 3, MakeTopBar, nullptr, kWinId, 0, 1, 2, 1);
        f.RegisterView(kAttrBarId, 1002, 3, MakeAttrBar, nullptr, kTopBarId, 0, 0, 2, 0);  // made by the bar
        f.RegisterView(kLateId, 1002, 3, MakeLate, nullptr, kTopBarId, 0, 1, 2, 1);       // made after the bar
        f.RegisterView(kOpacityId, 20040, 3, MakeOpacity, nullptr, kAttrBarId, 0, 1, 2, 0);
        f.RegisterView(kFeatherId, 20040, 3, MakeFeather, nullptr, kAttrBarId, 0, 1, 2, 1);
    }
} registration;

// What the neighbouring subsystems were asked to do.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> c;
    return c;
}

// Answers "attr" for a view placed directly in a VarnekTopBar and "?" for null or a view
// elsewhere. It goes by the enclosure, not by the view's type, so another direct child of the bar
// would be called "attr" too.
std::string Name(CView* v)
{
    return v && v->GetEnclosure() && dynamic_cast<VarnekTopBar*>(v->GetEnclosure()) ? "attr" : "?";
}

void InstallAllHooks()
{
    // The hooks belong to the class, not to one bar, so filling them through this reference
    // affects every bar until ResetHooks is called.
    VarnekTopBarHooks& h = VarnekTopBar::Hooks();
    h.setUpAttributeBar = [](CView* bar, long value) {
        Calls().push_back("setup " + Name(bar) + " " + std::to_string(value));
    };
    h.relayoutAttributeBar = [](CView* bar, short flag) {
        Calls().push_back("relayout " + Name(bar) + " " + std::to_string(flag));
    };
    h.topBarResized = [](VarnekTopBar* bar) {
        Calls().push_back(std::string("resized ") + (bar ? "bar" : "null"));
    };
}

struct VarnekTopBarTest : AppTest {
    TestDoc* doc = nullptr;
    TopBarWin* win = nullptr;
    VarnekTopBar* bar = nullptr;

    // The document is made after the base set-up because it needs app_ from there. The window is
    // left to Build, since each test chooses whether the attribute bar exists.
    void SetUp() override
    {
        AppTest::SetUp();
        Calls().clear();
        VarnekTopBar::ResetHooks();
        InstallAllHooks();
        gMakeAttributeBar = true;
        doc = new TestDoc(app_, "project");
    }
    void TearDown() override
    {
        // The window was opened on the document, so it is closed before the document is deleted.
        // Tests that close their window themselves set win to null to keep it from being closed
        // twice.
        if (win)
            win->Close();
        delete doc;
        VarnekTopBar::ResetHooks();
        gMakeAttributeBar = true;
        AppTest::TearDown();
    }
    // The flag is set first because constructing the window already runs the creators. The bar
    // pointer is borrowed from the window's view tree and is of no use once the window is closed.
    void Build(bool withAttributeBar)
    {
        gMakeAttributeBar = withAttributeBar;
        win = new TopBarWin(doc);
        bar = dynamic_cast<VarnekTopBar*>(win->data.topBar);
        ASSERT_NE(bar, nullptr);
    }
    // Takes the slot as a pointer to member, so a test can name any view of the bar's data. An
    // unbound slot gives null, since dynamic_cast of a null pointer is null.
    CView* Field(CObjectRWC* VarnekTopBarData::*field) const { return dynamic_cast<CView*>(bar->GetData().*field); }
    CView* Focused() const { return CSubview::GetDeepestKeyFocus(win); }
    // The mask drops the alpha byte, so pixels compare directly with plain 0xRRGGBB values.
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win->GetXVTWindow()).pixel(x, y) & 0xFFFFFFu; }
};

TEST_F(VarnekTopBarTest, BindsTheViewsMadeSoFarInItsPass)
{
    Build(true);
    CView* attr = bar->GetAttributeBar();
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(Field(&VarnekTopBarData::view1537), attr);
    EXPECT_EQ(attr->GetEnclosure(), bar);
    ASSERT_NE(Field(&VarnekTopBarData::view1560), nullptr);
    ASSERT_NE(Field(&VarnekTopBarData::view1566), nullptr);
    EXPECT_EQ(Field(&VarnekTopBarData::view1560)->GetEnclosure(), attr);
    EXPECT_EQ(Field(&VarnekTopBarData::view1566)->GetEnclosure(), attr);
    // Not registered at all, and made only once the bar's constructor has returned.
    EXPECT_EQ(Field(&VarnekTopBarData::view1539), nullptr);
    EXPECT_EQ(Field(&VarnekTopBarData::view2170), nullptr);
    ASSERT_NE(win->data.late, nullptr);  // the window, binding last, sees it
    EXPECT_EQ(dynamic_cast<CView*>(win->data.late)->GetEnclosure(), bar);
}

TEST_F(VarnekTopBarTest, WithoutTheAttributeBarNothingIsBound)
{
    Build(false);
    EXPECT_EQ(bar->GetAttributeBar(), nullptr);
    EXPECT_EQ(Field(&VarnekTopBarData::view1560), nullptr);
    EXPECT_EQ(Field(&VarnekTopBarData::view1566), nullptr);
}

TEST_F(VarnekTopBarTest, InnerRectangleStartsRightOfTheAttributeBarAndUsableWidthLosesTwoBorders)
{
    // With the attribute bar the left side is its right edge, 300, whatever the border; the other
    // sides move in by the border. For width 3: top 3, right 676 - 3 = 673, bottom 44 - 3 = 41.
    // Without it the left side is the border width as well. The usable width ignores the attribute
    // bar: 676 - 2 * 3 = 670.
    struct Case {
        bool attributeBar;
        float width;
        CRect inner;
        float usable;
    } cases[] = {
        {true, 1.0f, CRect(300, 1, 675, 43), 674},
        {true, 3.0f, CRect(300, 3, 673, 41), 670},
        {false, 1.0f, CRect(1, 1, 675, 43), 674},
        {false, 0.5f, CRect(0.5, 0.5, 675.5, 43.5), 675},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attributeBar << " " << c.width);
        Build(c.attributeBar);
        bar->SetAppearance(1, c.width, 0x0BFFFFFFu, 0x09808080u, 1, 0);
        EXPECT_EQ(bar->GetInnerRect(), c.inner);
        EXPECT_EQ(bar->GetUsableWidth(), c.usable);
        EXPECT_EQ(bar->GetInnerFrame(), c.inner);  // the bar sits at the window's origin
        win->Close();
        win = nullptr;
    }
}

TEST_F(VarnekTopBarTest, SetUpSetsTheLookClearsTheSelectionAndPassesTheValueOn)
{
    Build(true);
    // A view is selected first, so that the null found after SetUp shows that SetUp cleared it.
    bar->SetSelectedView(bar->GetAttributeBar());
    bar->SetUp(-7);
    EXPECT_EQ(bar->GetSelectedView(), nullptr);
    EXPECT_EQ(bar->GetFrameStyle(), 1);
    EXPECT_EQ(bar->GetBorderWidth(), 1.0f);
    EXPECT_EQ(bar->GetLightColor(), 0x0BFFFFFFu);
    EXPECT_EQ(bar->GetDarkColor(), 0x09808080u);
    EXPECT_EQ(bar->IsFilled(), 1);
    EXPECT_EQ(bar->GetFillColor(), 0x00A0A0C0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"setup attr -7"}));

    VarnekTopBar::ResetHooks();  // no editing tools installed: the look only
    bar->SetUp(3);
    // The log is not cleared in between, so a size of 1 means the second SetUp added nothing to
    // the first one's entry.
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(bar->GetFrameStyle(), 1);
}

TEST_F(VarnekTopBarTest, SetUpWithoutTheAttributeBarDoesNotCallTheEditingTools)
{
    Build(false);
    bar->SetUp(5);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(bar->IsFilled(), 1);
}

TEST_F(VarnekTopBarTest, ResizeRelaysOutTheAttributeBarThenTellsTheWindow)
{
    struct Case {
        bool attributeBar;
        std::vector<std::string> calls;
    } cases[] = {
        {true, {"relayout attr 1", "resized bar"}},
        {false, {"resized bar"}},
    };
    for (const Case& c : cases) {
        Build(c.attributeBar);
        // Drops whatever was logged while the window was built and in the case before, so the
        // comparison covers this Resize alone, including the order of its calls.
        Calls().clear();
        bar->Resize(CRect(0, 0, 500, 44));
        EXPECT_EQ(bar->GetFrame(), CRect(0, 0, 500, 44));
        EXPECT_EQ(Calls(), c.calls);
        win->Close();
        win = nullptr;
    }
    // Neither neighbour installed.
    Build(true);
    VarnekTopBar::ResetHooks();
    Calls().clear();
    bar->Resize(CRect(0, 0, 400, 40));
    EXPECT_EQ(bar->GetFrame(), CRect(0, 0, 400, 40));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(VarnekTopBarTest, NavigatorTabsBetweenTheTwoFieldsAndWraps)
{
    Build(true);
    CView* opacity = Field(&VarnekTopBarData::view1560);
    CView* feather = Field(&VarnekTopBarData::view1566);
    CNAV* nav = bar->CreateNavigator();
    EXPECT_EQ(nav->GetOwner(), bar);
    ASSERT_EQ(nav->GetEntryCount(), 2);
    EXPECT_EQ(nav->GetEntries().front()->GetTarget(), opacity);
    EXPECT_EQ(nav->GetEntries().back()->GetTarget(), feather);
    EXPECT_EQ(nav->GetWrapMode(), 2);
    // With two entries, a step forward and a step back end on the same view, so the walk below
    // cannot tell the directions apart. These two checks do: 9 (Tab) maps to 0 and 315 to 180.
    EXPECT_EQ(nav->FindKeyDirection(KeyEvent(9u, 0, 0)), NavDirection(0, 1));
    EXPECT_EQ(nav->FindKeyDirection(KeyEvent(315u)), NavDirection(180, 1));

    nav->RefreshFocus();
    EXPECT_EQ(Focused(), opacity);
    const struct {
        KeyEvent key;
        CView* to;
    } steps[] = {
        {KeyEvent(9u, 0, 0), feather},
        {KeyEvent(9u, 0, 0), opacity},  // no parent: wraps
        {KeyEvent(315u), feather},
        {KeyEvent(315u), opacity},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(nav->DoKey(s.key));
        EXPECT_EQ(Focused(), s.to);
    }
    // No parent took this navigator, so the test that asked for it must delete it.
    delete nav;
}

TEST_F(VarnekTopBarTest, NavigatorInsideAParentPassesTabOnAtItsEnds)
{
    Build(true);
    CView* opacity = Field(&VarnekTopBarData::view1560);
    CView* feather = Field(&VarnekTopBarData::view1566);
    auto* parent = new CNAV(win);
    // The parent is a bare CNAV, so it gets by hand the two key bindings that the bar's navigator
    // brings with it.
    parent->SetKeyBinding(KeyEvent(9u, 0, 0), NavDirection(0, 1));
    parent->SetKeyBinding(KeyEvent(315u), NavDirection(180, 1));
    parent->AppendEntry(parent->CreateViewEntry(win->before));
    parent->AppendEntry(parent->CreateNavigatorEntry(bar->CreateNavigator()));  // the parent owns it
    parent->AppendEntry(parent->CreateViewEntry(win->after));
    parent->RefreshFocus();
    EXPECT_EQ(Focused(), win->before);
    // The keys go to the parent throughout. Going forward the bar is entered at its first field,
    // going back at its last, and a step past either end moves on to the parent's next or previous
    // entry.
    const struct {
        KeyEvent key;
        CView* to;
    } steps[] = {
        {KeyEvent(9u, 0, 0), opacity},
        {KeyEvent(9u, 0, 0), feather},
        {KeyEvent(9u, 0, 0), win->after},  // leaves the bar instead of wrapping
        {KeyEvent(315u), feather},
        {KeyEvent(315u), opacity},
        {KeyEvent(315u), win->before},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(parent->DoKey(s.key));
        EXPECT_EQ(Focused(), s.to);
    }
    // Deletes the bar's navigator as well, since the parent owns it; a separate delete would free
    // it twice.
    delete parent;
}

TEST_F(VarnekTopBarTest, FillRedrawsAtOnceRightOfTheAttributeBarOnly)
{
    Build(true);
    bar->SetUp(0);
    win->DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(At(500, 20), 0xA0A0C0u);
    // x = 150 lies within the attribute bar, which spans 4 to 300, so the fill must not show
    // there.
    EXPECT_NE(At(150, 20), 0xA0A0C0u);
    EXPECT_EQ(At(500, 0), 0xFFFFFFu);   // raised: light top edge
    EXPECT_EQ(At(500, 43), 0x808080u);  // dark bottom edge

    bar->SetFill(1, 0x0000FF00u, 1);  // drawn without a further request
    EXPECT_EQ(At(500, 20), 0x00FF00u);
    // One pixel past the inner rectangle's left edge at 300: the new fill reaches right up to the
    // attribute bar.
    EXPECT_EQ(At(301, 20), 0x00FF00u);
    EXPECT_NE(At(150, 20), 0x00FF00u);
}

}  // namespace
