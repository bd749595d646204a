// The object tools on a project window: handles dragged with the pointer scale, rotate, skew and
// give perspective to the selection; each drag is one undoable step whose undo and redo give back
// the geometry exactly; moves, nudges, the marquee and the image positioning mode.
#include <QImage>
#include <cstdlib>
#include <functional>

#include "EditingFixture.h"
#include "framework/base/KeyEvent.h"
#include "tools/edit/HandleTrackers.h"
#include "tools/edit/ObjectTools.h"

using namespace edittest;

namespace {

class HandlesTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Two view units per page unit, the page's corner at a known place.
        Area()->SetZoom(CPoint(50, 50), 2.0f, 1);
        Settle();
    }

    // A photo whose view rectangle is w x h at view (x, y), selected by a click.
    GraphicObjectRef SelectedPhoto(double x, double y, double w, double h, bool withPicture = true)
    {
        const CPoint a = Area()->ViewToDocPoint(CPoint(float(x), float(y)));
        const CPoint b = Area()->ViewToDocPoint(CPoint(float(x + w), float(y + h)));
        GraphicObjectRef o = AddPhoto(RealRect(a.x, a.y, b.x, b.y), 200, 40, 40, withPicture);
        ClickAt(ViewAt(x + w / 2, y + h / 2));
        EXPECT_EQ(doc_->SelectionCount(), 1);
        return o;
    }
    QPoint HandleAt(int k) const
    {
        const RealPoint p = Positioning()->HandlePoint(k);
        return ViewAt(p.x, p.y);
    }
    RealPoint ViewHandle(int k) const { return Positioning()->HandlePoint(k); }
    std::string UndoName() const
    {
        RWCString name;
        doc_->GetUndoName(name);
        return name.data();
    }
    void Undo()
    {
        doc_->Undo();
        Settle();
    }
    void Redo()
    {
        doc_->Redo();
        Settle();
    }
    static void ExpectSame(const RealTransform& a, const RealTransform& b, const char* what)
    {
        const double av[8] = {a.m00, a.m01, a.m10, a.m11, a.px, a.py, a.tx, a.ty};
        const double bv[8] = {b.m00, b.m01, b.m10, b.m11, b.px, b.py, b.tx, b.ty};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(av[i], bv[i], 1e-9) << what << " term " << i;
    }
    // After undo the geometry and the rendered page are those before the drag; after redo those
    // after it.
    void CheckUndoRedo(const GraphicObjectRef& o, const RealTransform& before, const QImage& pageBefore)
    {
        const RealTransform after = o->FrameTransform();
        const QImage pageAfter = WorkAreaImage(doc_);
        Undo();
        ExpectSame(o->FrameTransform(), before, "undo");
        EXPECT_TRUE(WorkAreaImage(doc_) == pageBefore);
        Redo();
        ExpectSame(o->FrameTransform(), after, "redo");
        EXPECT_TRUE(WorkAreaImage(doc_) == pageAfter);
    }
};

TEST_F(HandlesTest, CornerScaleTakesTheLargerFactorAboutTheOppositeCorner)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    const RealTransform before = o->FrameTransform();
    const QImage page = WorkAreaImage(doc_);
    const RealPoint corner5 = ViewHandle(5);
    // Corner 1 dragged 50 outwards on both axes: 1.5 along the width, 2.0 along the height.
    DragFromTo(HandleAt(1), ViewAt(150, 100));
    EXPECT_EQ(UndoName(), "Scaling");
    EXPECT_NEAR(ViewHandle(5).x, corner5.x, 1e-3);
    EXPECT_NEAR(ViewHandle(5).y, corner5.y, 1e-3);
    EXPECT_NEAR(ViewHandle(3).x - ViewHandle(1).x, 200, 0.6);
    EXPECT_NEAR(ViewHandle(7).y - ViewHandle(1).y, 100, 0.6);
    CheckUndoRedo(o, before, page);
}

TEST_F(HandlesTest, MiddleHandleScalesOneAxisAndShiftKeepsProportions)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    // Handle 2 (top middle) up by 25: only the height changes.
    DragFromTo(HandleAt(2), ViewAt(250, 125));
    EXPECT_NEAR(ViewHandle(3).x - ViewHandle(1).x, 100, 0.6);
    EXPECT_NEAR(ViewHandle(7).y - ViewHandle(1).y, 75, 0.6);
    Undo();
    // With shift both axes take the factor 1.5.
    DragFromTo(HandleAt(2), ViewAt(250, 125), true);
    EXPECT_NEAR(ViewHandle(3).x - ViewHandle(1).x, 150, 0.6);
    EXPECT_NEAR(ViewHandle(7).y - ViewHandle(1).y, 75, 0.6);
}

TEST_F(HandlesTest, ScaleTableOfDrags)
{
    // The scaling geometry on a 100 x 50 box from (0, 0): handle, pointer, shift -> pointer allowed.
    RealPoint h[10];
    const RealRect r(0, 0, 100, 50);
    const RealPoint pts[10] = {{}, {0, 0}, {50, 0}, {100, 0}, {100, 25}, {100, 50}, {50, 50}, {0, 50}, {0, 25}, {50, 25}};
    for (int k = 1; k <= 9; ++k)
        h[k] = pts[k];
    (void)r;
    struct Case {
        int handle;
        RealPoint pointer;
        bool shift;
        RealPoint allowed;
    } cases[] = {
        {1, {-50, -50}, false, {-100, -50}},  // corner: the larger factor (2.0) on both axes
        {5, {150, 60}, false, {150, 75}},     // corner 5: 1.5 wins over 1.2
        {4, {150, 10}, false, {150, 0}},      // middle: one axis (w keeps its factor 1)
        {4, {150, 10}, true, {150, -12.5}},   // middle with shift: proportional (1.5 on both)
        {5, {-300, -300}, false, {10, 5}},    // cannot cross the anchor: the larger minimum factor
    };
    for (const Case& c : cases) {
        const ScaleGeometry g = ScaleGeometry::For(c.handle, h);
        const RealPoint p = g.Constrain(c.pointer, c.shift);
        EXPECT_NEAR(p.x, c.allowed.x, 1e-6) << c.handle;
        EXPECT_NEAR(p.y, c.allowed.y, 1e-6) << c.handle;
    }
    // A selection 4 pixels high cannot shrink in height, but can grow.
    const RealPoint thin[10] = {{}, {0, 0}, {50, 0}, {100, 0}, {100, 2}, {100, 4}, {50, 4}, {0, 4}, {0, 2}, {50, 2}};
    for (int k = 1; k <= 9; ++k)
        h[k] = thin[k];
    const ScaleGeometry g = ScaleGeometry::For(6, h);
    EXPECT_NEAR(g.Constrain({50, 1}, false).y, 4, 1e-9);
    EXPECT_NEAR(g.Constrain({50, 9}, false).y, 9, 1e-9);
}

TEST_F(HandlesTest, FourPixelSelectionCannotShrinkByTheMouse)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 4, false);
    // The top middle handle (the first the press finds on so thin a box) dragged down past the
    // bottom: the height stays; dragged up, it grows.
    DragFromTo(HandleAt(2), ViewAt(250, 170));
    EXPECT_NEAR(ViewHandle(7).y - ViewHandle(1).y, 4, 0.01);
    EXPECT_NEAR(ViewHandle(3).x - ViewHandle(1).x, 100, 0.01);
    DragFromTo(HandleAt(2), ViewAt(250, 140));
    EXPECT_NEAR(ViewHandle(7).y - ViewHandle(1).y, 14, 0.01);
}

TEST_F(HandlesTest, RotateToolTurnsAQuarterTurnAboutTheCentre)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    Choose(2);
    ASSERT_NE(dynamic_cast<TRotateTool*>(Area()->GetToolHandler()), nullptr);
    const RealTransform before = o->FrameTransform();
    const QImage page = WorkAreaImage(doc_);
    const RealPoint c = ViewHandle(9), h3 = ViewHandle(3);
    // Corner 3 a quarter turn clockwise on screen: (x, y) - c becomes (-(y - c.y), x - c.x).
    const RealPoint v = h3 - c;
    Press(HandleAt(3));
    for (int i = 1; i <= 6; ++i) {
        const double a = 1.5707963267948966 * i / 6;
        Move(ViewAt(c.x + v.x * std::cos(a) - v.y * std::sin(a), c.y + v.x * std::sin(a) + v.y * std::cos(a)));
    }
    Release(ViewAt(c.x - v.y, c.y + v.x));
    EXPECT_EQ(UndoName(), "Rotation");
    const RealTransform t = o->FrameTransform();
    EXPECT_NEAR(t.RotationAngle() - before.RotationAngle(), 1.5707963267948966, 0.015) << t.RotationAngle();
    EXPECT_NEAR(ViewHandle(9).x, c.x, 0.5);
    EXPECT_NEAR(ViewHandle(9).y, c.y, 0.5);
    CheckUndoRedo(o, before, page);
}

TEST_F(HandlesTest, RotateAndSkewOnTheCentreOrAnchorDoNotDivideByZero)
{
    // A pointer exactly on the rotation centre or the skew anchor leaves the point where it was.
    const RealPoint c(150, 125);
    EXPECT_EQ(RotateHandleTracker::Rotation(c, RealPoint(50, -25), RealPoint(0, 0)).m00, 1.0);
    EXPECT_EQ(SkewHandleTracker::Skew(c, RealPoint(50, 0), RealPoint(100, 0), RealPoint(10, 10)).m00, 1.0);
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    for (int kind : {2, 3}) {
        Choose(kind);
        const int handle = kind == 2 ? 3 : 4;
        const RealPoint centre = ViewHandle(kind == 2 ? 9 : 8);
        Press(HandleAt(handle));
        Move(ViewAt(centre.x, centre.y));
        auto* tool = dynamic_cast<TObjectTool*>(Area()->GetToolHandler());
        ASSERT_NE(tool, nullptr);
        for (double m : {tool->working.m00, tool->working.m01, tool->working.tx, tool->working.ty})
            EXPECT_TRUE(std::isfinite(m)) << kind;
        Release(ViewAt(centre.x, centre.y));
        const RealTransform t = o->FrameTransform();
        for (double m : {t.m00, t.m01, t.m10, t.m11, t.tx, t.ty})
            EXPECT_TRUE(std::isfinite(m)) << kind;
    }
}

TEST_F(HandlesTest, SkewSlantsTheRightSideUpKeepingTheLeftSide)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    Choose(3);
    const RealTransform before = o->FrameTransform();
    const QImage page = WorkAreaImage(doc_);
    const RealPoint h8 = ViewHandle(8), h1 = ViewHandle(1), h4 = ViewHandle(4);
    DragFromTo(HandleAt(4), ViewAt(h4.x, h4.y - 30));
    EXPECT_EQ(UndoName(), "Skewing");
    EXPECT_NEAR(ViewHandle(8).x, h8.x, 1e-3);
    EXPECT_NEAR(ViewHandle(1).x, h1.x, 1e-3);
    EXPECT_NEAR(ViewHandle(1).y, h1.y, 1e-3);
    EXPECT_LT(ViewHandle(4).y, h4.y - 10);
    const RealPoint d = ViewHandle(4) - ViewHandle(8);
    EXPECT_NEAR(d.Length(), 100, 0.6);  // the dragged handle keeps its distance
    CheckUndoRedo(o, before, page);
}

TEST_F(HandlesTest, PerspectiveHalfWayGivesOneOverTheWidth)
{
    // The geometry in the object's frame: half way from handle 4 towards handle 8.
    const RealRect rect(0, 0, 40, 20);
    const PerspectiveGeometry g =
        PerspectiveGeometry::For(4, rect, RealTransform(), RealTransform::Affine(2, 0, 0, 2, 10, 10), RealPoint(10, 30));
    double px = 0, py = 0;
    g.Terms(RealPoint(10 + 2 * 20, 30), &px, &py);
    EXPECT_NEAR(px, 1.0 / 40, 1e-12);
    EXPECT_EQ(py, 0);
    // Released where it started: no perspective.
    g.Terms(RealPoint(10 + 2 * 40, 30), &px, &py);
    EXPECT_NEAR(px, 0, 1e-12);
    // Closer than 2 % of the width to the anchor is not allowed.
    RealPoint near(10 + 0.2, 30);
    ASSERT_TRUE(g.Constrain(near, false));
    EXPECT_NEAR(near.x, 10 + 2 * 0.8, 1e-9);
    // Shift snaps to tenths of the width.
    RealPoint snap(10 + 2 * 13.1, 31);
    ASSERT_TRUE(g.Constrain(snap, true));
    EXPECT_NEAR(snap.x, 10 + 2 * 12, 1e-9);
    EXPECT_NEAR(snap.y, 30, 1e-9);

    // With the pointer on the page: the right side halves towards the left middle.
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    Choose(4);
    const RealTransform before = o->FrameTransform();
    const QImage page = WorkAreaImage(doc_);
    const RealPoint h4 = ViewHandle(4), h8 = ViewHandle(8);
    DragFromTo(HandleAt(4), ViewAt((h4.x + h8.x) / 2, h4.y));
    EXPECT_EQ(UndoName(), "Perspective");
    EXPECT_NEAR(ViewHandle(4).x, (h4.x + h8.x) / 2, 0.6);
    EXPECT_NEAR(ViewHandle(8).x, h8.x, 1e-6);
    EXPECT_GT(std::fabs(o->FrameTransform().px), 0);
    CheckUndoRedo(o, before, page);
}

TEST_F(HandlesTest, MovingTheSelectionIsOneMoveStepAndAClickIsNone)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    const RealTransform before = o->FrameTransform();
    const QImage page = WorkAreaImage(doc_);
    ClickAt(ViewAt(250, 175));
    EXPECT_FALSE(doc_->CanUndo());
    DragFromTo(ViewAt(250, 175), ViewAt(290, 195));
    EXPECT_EQ(UndoName(), "Move");
    EXPECT_NEAR(o->FrameTransform().tx - before.tx, 20, 1e-3);  // 40 view units at zoom 2
    EXPECT_NEAR(o->FrameTransform().ty - before.ty, 10, 1e-3);
    CheckUndoRedo(o, before, page);
}

TEST_F(HandlesTest, ArrowKeysNudgeOneViewPixel)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    const double tx = o->FrameTransform().tx, ty = o->FrameTransform().ty;
    xvt_test::Key(Win(), Qt::Key_Right);
    Settle();
    xvt_test::Key(Win(), Qt::Key_Down);
    Settle();
    EXPECT_NEAR(o->FrameTransform().tx - tx, 0.5, 1e-6);  // one pixel at 2 view units per page unit
    EXPECT_NEAR(o->FrameTransform().ty - ty, 0.5, 1e-6);
    EXPECT_EQ(UndoName(), "Move");
}

TEST_F(HandlesTest, MarqueeSelectsAndShiftToggles)
{
    GraphicObjectRef a = AddPhoto(RealRect(10, 10, 20, 20));
    GraphicObjectRef b = AddPhoto(RealRect(30, 10, 40, 20));
    const QPoint from = At(5, 5), to = At(25, 25);
    DragFromTo(from, to);
    EXPECT_TRUE(a->Selected());
    EXPECT_FALSE(b->Selected());
    DragFromTo(At(5, 5), At(45, 25), true);
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    ClickAt(At(100, 100));  // a click on the empty page clears
    EXPECT_EQ(doc_->SelectionCount(), 0);
}

TEST_F(HandlesTest, RemoveAllMovesOutsideTheModesStraightensThePlacement)
{
    // The change is worked out on the page and handed to the commit in view space: at zoom 2 with
    // the page away from the view's corner the result is the straightened placement.
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    Choose(2);
    const RealPoint c = ViewHandle(9), v = ViewHandle(3) - c;
    DragFromTo(HandleAt(3), ViewAt(c.x - v.y, c.y + v.x));
    const RealTransform turned = o->FrameTransform();
    Positioning()->RemoveAllMoves();
    Settle();
    const RealTransform t = o->FrameTransform();
    EXPECT_NEAR(t.m01, 0, 1e-9);
    EXPECT_NEAR(t.m10, 0, 1e-9);
    EXPECT_NEAR(t.m00, turned.ScaleX(), 1e-9);
    EXPECT_NEAR(t.m11, turned.ScaleY(), 1e-9);
    EXPECT_NEAR(t.tx, turned.tx, 1e-9);
    EXPECT_NEAR(t.ty, turned.ty, 1e-9);
}

TEST_F(HandlesTest, ImagePositioningMakesOneStepOnApplyAndNoneOnCancel)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    const RealTransform start = o->FrameTransform();
    for (long end : {TPositioningTool::kApply, TPositioningTool::kCancel}) {
        Area()->DoCommand(TPositioningTool::kBeginImagePositioning, nullptr);
        ASSERT_TRUE(Positioning()->InImagePositioning());
        for (int i = 0; i < 3; ++i)
            DragFromTo(ViewAt(250, 175), ViewAt(260, 180));
        EXPECT_FALSE(doc_->CanUndo() && UndoName() == "Image Positioning");
        Area()->DoCommand(end, nullptr);
        Settle();
        EXPECT_FALSE(Positioning()->InImagePositioning());
        if (end == TPositioningTool::kApply) {
            EXPECT_EQ(UndoName(), "Image Positioning");
            EXPECT_NEAR(o->FrameTransform().tx - start.tx, 15, 1e-6);
            Undo();
        }
        ExpectSame(o->FrameTransform(), start, "after the mode");
    }
}

// A photo whose image was moved inside its frame: in the mode the handles are the image's, outside
// it the frame's, and a drag from the frame's corner scales the photo.
TEST_F(HandlesTest, HandlesAreTheImagesInTheModeAndTheFramesOutsideIt)
{
    GraphicObjectRef o = SelectedPhoto(200, 150, 100, 50);
    Area()->DoCommand(TPositioningTool::kBeginImagePositioning, nullptr);
    DragFromTo(ViewAt(250, 175), ViewAt(290, 175));
    // The image's corner, 40 view units right of the frame's.
    EXPECT_NEAR(ViewHandle(5).x, 340, 0.5);
    EXPECT_NEAR(ViewHandle(5).y, 200, 0.5);
    EXPECT_EQ(Positioning()->HandleAt(CPoint(339.0f, 199.0f)), 5);
    Area()->DoCommand(TPositioningTool::kApply, nullptr);
    Settle();
    ASSERT_FALSE(Positioning()->InImagePositioning());
    EXPECT_NEAR(ViewHandle(5).x, 300, 0.5) << "the handles stayed on the image";
    EXPECT_NEAR(ViewHandle(5).y, 200, 0.5);
    EXPECT_EQ(Positioning()->HandleAt(CPoint(339.0f, 199.0f)), 0);
    const RealRect frame = o->CutoutTransform().MapRect(o->CutoutRect());
    DragFromTo(ViewAt(300, 200), ViewAt(320, 210));
    const RealRect scaled = o->CutoutTransform().MapRect(o->CutoutRect());
    EXPECT_GT(scaled.right - scaled.left, frame.right - frame.left + 5) << "the frame's corner did not scale it";
    EXPECT_NEAR(scaled.left, frame.left, 1e-6);
    EXPECT_NEAR(scaled.top, frame.top, 1e-6);
}

}  // namespace

namespace {

// Two objects selected by the ways a user selects several (a shift-click added to one selected
// object, a marquee, Select All): the handles of their shared box are drawn on the window, as for
// one object.
TEST_F(HandlesTest, SeveralSelectedObjectsShowTheHandlesOfTheirSharedBox)
{
    GraphicObjectRef a = AddPhoto(RealRect(10, 10, 20, 20));
    GraphicObjectRef b = AddPhoto(RealRect(30, 30, 40, 40));
    RCT client{};
    xvt_vobj_get_client_rect(Win(), &client);
    struct Way {
        std::function<void()> first, select;
    };
    const Way ways[] = {
        {[&] { ClickAt(At(15, 15)); }, [&] { ClickAt(At(35, 35), true); }},
        {[&] { ClickAt(At(35, 35)); }, [&] { ClickAt(At(15, 15), true); }},
        {[] {}, [&] { DragFromTo(At(5, 5), At(45, 45)); }},
        {[] {}, [&] { pwtest::ProjectWindowTest::Choose(doc_, 32031); }},
    };
    int way = 0;
    for (const Way& w : ways) {
        ClickAt(At(100, 100));  // nothing selected
        w.first();
        Settle();
        xvt_test::Settle();
        const QImage before = xvt_test::Grab(Win()).convertToFormat(QImage::Format_RGB32);
        const int menu = before.height() - (client.bottom - client.top);
        w.select();
        ASSERT_EQ(doc_->SelectionCount(), 2) << "way " << way;
        Settle();
        xvt_test::Settle();
        const QImage after = xvt_test::Grab(Win()).convertToFormat(QImage::Format_RGB32);
        if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
            after.save(QString::fromUtf8(dir) + QString("/multi-selection-handles-%1.png").arg(way));
        // The handles of the box from (10, 10) to (40, 40) that lie off both objects' own handles
        // change the pixels where they lie.
        for (int k : {2, 3, 4, 6, 7, 8}) {
            const QPoint h = HandleAt(k);
            int changed = 0;
            for (int y = h.y() - 5; y <= h.y() + 5; ++y)
                for (int x = h.x() - 5; x <= h.x() + 5; ++x)
                    changed += before.pixel(x, y + menu) != after.pixel(x, y + menu);
            EXPECT_GT(changed, 20) << "way " << way << ", handle " << k << " at " << h.x() << ", " << h.y();
        }
        ++way;
    }
}

}  // namespace

namespace {

// A long object near the work area's left edge turned by the Rotate tool: its outline, which would
// reach past that edge, stays inside the work area while the drag goes on and after it; the tool
// palette and the control bar keep their pixels.
TEST_F(HandlesTest, RotationOutlineStaysInsideTheWorkArea)
{
    GraphicObjectRef o = SelectedPhoto(5, 100, 200, 300);
    Choose(2);
    ASSERT_NE(dynamic_cast<TRotateTool*>(Area()->GetToolHandler()), nullptr);
    Settle();
    xvt_test::Settle();
    RCT client{};
    xvt_vobj_get_client_rect(Win(), &client);
    const QImage before = xvt_test::Grab(Win()).convertToFormat(QImage::Format_RGB32);
    const int menu = before.height() - (client.bottom - client.top);
    // The palette, the control bar and everything else off the work area.
    const CRect area = Area()->GetGlobalFrame();
    std::vector<CRect> others{Palette()->GetGlobalFrame()};
    if (CView* bar = dynamic_cast<CView*>(doc_->GetProjectWindow()->GetLayoutViews().view1537))
        others.push_back(bar->GetGlobalFrame());
    auto outside = [&](const QImage& shot) {
        int changed = 0;
        for (int y = 0; y + menu < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                bool off = !(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
                for (const CRect& r : others)
                    off = off || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                if (off)
                    changed += shot.pixel(x, y + menu) != before.pixel(x, y + menu);
            }
        return changed;
    };
    const RealPoint c = ViewHandle(9), h1 = ViewHandle(1);
    const RealPoint v = h1 - c;
    Press(HandleAt(1));
    int during = 0;
    for (int i = 1; i <= 6; ++i) {
        const double a = -0.6 * i / 6;
        Move(ViewAt(c.x + v.x * std::cos(a) - v.y * std::sin(a), c.y + v.x * std::sin(a) + v.y * std::cos(a)));
        xvt_test::Settle();
        during += outside(xvt_test::Grab(Win()).convertToFormat(QImage::Format_RGB32));
    }
    Release(ViewAt(c.x + v.x * std::cos(-0.6) - v.y * std::sin(-0.6), c.y + v.x * std::sin(-0.6) + v.y * std::cos(-0.6)));
    xvt_test::Settle();
    const QImage after = xvt_test::Grab(Win()).convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        after.save(QString::fromUtf8(dir) + "/rotation-outline.png");
    EXPECT_EQ(UndoName(), "Rotation");
    EXPECT_EQ(during, 0);
    EXPECT_EQ(outside(after), 0);
}

}  // namespace
