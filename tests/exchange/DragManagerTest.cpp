// Dragging page objects with the pointer through the application's drag manager: inside one
// project window they move (or are copied with Ctrl), into another project window they move from
// one project to the other; targets nest and refuse kinds; a drag that leaves the program's
// screen area becomes the system's drag and drop and ends the internal drag without a drop.
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/model/ProjectModel.h"
#include "exchange/OleDropRecorder.h"
#include "exchange/transfer/DragManager.h"
#include "exchange/transfer/ProjectDropTarget.h"
#include "projectwin/ProjectClipboard.h"
#include "tools_edit/EditingFixture.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_oledrag.h"

namespace {

// A drop target that keeps what it is told.
struct Recorder : DropTarget {
    Recorder(CView* v, DragManager* m, uint32_t k) : DropTarget(v, m), kind(k) {}
    bool AcceptsKind(uint32_t k) override { return k == kind; }
    void DragEnter(const CPoint& p, uint32_t) override { calls.push_back("enter"), at = p; }
    void DragLeave(const CPoint&) override { calls.push_back("leave"); }
    void DragCancel() override { calls.push_back("cancel"); }
    void Drop(const CPoint& p, short, short) override { calls.push_back("drop"), at = p; }
    uint32_t kind;
    std::vector<std::string> calls;
    CPoint at;
};

class DragManagerTest : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        InstallDragManager();
        EditingTest::SetUp();
        other_ = NewProject(1);
        ASSERT_NE(other_, nullptr);
        Settle();
    }
    void TearDown() override
    {
        EditingTest::TearDown();
        RemoveDragManager();
    }

    static int Count(TVarnekDoc* d) { return d->GetModel()->GetObjectStorage()->ChildCount(); }
    static std::string UndoName(TVarnekDoc* d)
    {
        RWCString name;
        return d->GetUndoName(name).data();
    }
    // A point of a view (view coordinates) in the first project window's client coordinates.
    QPoint InFirst(CView* view, float x, float y) const
    {
        const CRect g = view->GetGlobalFrame();
        PNT p{int16_t(g.top + y), int16_t(g.left + x)};
        xvt_vobj_translate_points(view->GetXVTWindow(), Win(), &p, 1);
        return QPoint(p.h, p.v);
    }
    ProjectWorkArea* OtherArea() const { return other_->GetProjectWindow()->GetWorkArea(); }
    // Keeps the two windows side by side on the screen.
    void SideBySide()
    {
        RCT a{20, 10, 320, 380}, b{20, 400, 320, 770};
        xvt_vobj_move(Native(doc_), &a);
        xvt_vobj_move(Native(other_), &b);
        Settle();
        doc_->GetProjectWindow()->GetWorkArea()->ZoomToFit();
        OtherArea()->ZoomToFit();
        Settle();
    }

    TVarnekDoc* other_ = nullptr;
};

TEST_F(DragManagerTest, ObjectsMoveWithinTheirWindowAndCopyWithControl)
{
    GraphicObjectRef a = AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    SideBySide();
    const RealRect before = a->GetBounds();
    DragFromTo(At(40, 35), At(60, 45));
    EXPECT_EQ(Count(doc_), 1);
    EXPECT_EQ(UndoName(doc_), "Move");
    EXPECT_NEAR(a->GetBounds().left - before.left, 20, 1.5);
    EXPECT_NEAR(a->GetBounds().top - before.top, 10, 1.5);
    ASSERT_NE(TheDragManager(), nullptr);
    EXPECT_EQ(TheDragManager()->GetSource(), nullptr);

    const RealRect moved = a->GetBounds();
    DragFromTo(At(70, 45), At(70, 75), false, true);
    EXPECT_EQ(Count(doc_), 2);
    EXPECT_EQ(UndoName(doc_), "Copy");
    EXPECT_EQ(a->GetBounds(), moved);
}

TEST_F(DragManagerTest, ObjectsDraggedIntoAnotherProjectLeaveTheirOwnUnlessControlIsHeld)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    SideBySide();
    const QPoint press = At(40, 35);
    const CPoint drop = OtherArea()->DocToViewPoint(CPoint(100, 100));

    DragFromTo(press, InFirst(OtherArea(), drop.x, drop.y), false, true);
    EXPECT_EQ(Count(doc_), 1);
    ASSERT_EQ(Count(other_), 1);
    EXPECT_EQ(UndoName(other_), "Copy");
    // The copy lies where it was dropped: the press point (40, 35) went to (100, 100).
    const GraphicObjectRef copy = GraphicObjectList::At(other_->GetModel()->GetObjectStorage()->Children(), 0);
    EXPECT_NEAR(copy->GetBounds().left, 80, 2);
    EXPECT_NEAR(copy->GetBounds().top, 85, 2);

    doc_->SelectAll();
    Settle();
    DragFromTo(At(40, 35), InFirst(OtherArea(), drop.x, drop.y));
    EXPECT_EQ(Count(doc_), 0);
    EXPECT_EQ(UndoName(doc_), "Move");
    EXPECT_EQ(Count(other_), 2);
    EXPECT_EQ(UndoName(other_), "Move");
}

// The program's task window, which the desktop lists after the project windows it holds, lies
// behind them: the drop still reaches the project under the pointer.
TEST_F(DragManagerTest, TaskWindowListedByTheDesktopStaysBehindTheProjects)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    SideBySide();
    CGlobalClassLib* lib = CGlobalClassLib::Get();
    CWindow* oldTask = lib->GetTaskWin();
    auto* task = new CWindow(doc_, CRect(0, 0, 790, 590), "Task");
    task->Show();
    lib->SetTaskWin(task);
    Settle();
    const CPoint drop = OtherArea()->DocToViewPoint(CPoint(100, 100));
    DragFromTo(At(40, 35), InFirst(OtherArea(), drop.x, drop.y));
    lib->SetTaskWin(oldTask);
    task->Close();
    EXPECT_EQ(Count(other_), 1);
    EXPECT_EQ(Count(doc_), 0);
}

TEST_F(DragManagerTest, InnermostAcceptingViewTakesTheDropAndRefusingOnesArePassedOver)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    SideBySide();
    DragManager* m = TheDragManager();
    // Inside the other work area: an inner view registered after the view around it, a view
    // that overlaps the outer one and registered after it, and a refusing view on top of all.
    ProjectWorkArea* area = OtherArea();
    auto* outer = new CSubview(area, CRect(10, 10, 210, 210));
    auto* inner = new CView(outer, CRect(20, 20, 120, 120));
    auto* beside = new CView(area, CRect(150, 150, 250, 250));
    auto* refusing = new CView(area, CRect(0, 0, 300, 300));
    const uint32_t kind = kProjectObjectsKind;
    Recorder refuser(refusing, m, FourCharCode("AFLD"));
    Recorder outerTarget(outer, m, kind);
    Recorder besideTarget(beside, m, kind);
    Recorder innerTarget(inner, m, kind);
    Settle();

    DragFromTo(At(40, 35), InFirst(inner, 50, 50), false, true);
    EXPECT_EQ(innerTarget.calls, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_NEAR(innerTarget.at.x, 50, 1.01);
    EXPECT_NEAR(innerTarget.at.y, 50, 1.01);
    EXPECT_TRUE(outerTarget.calls.empty());
    EXPECT_TRUE(refuser.calls.empty());
    // Where the outer view and the view beside it overlap, the earlier registered one wins.
    doc_->SelectAll();
    Settle();
    DragFromTo(At(40, 35), InFirst(beside, 20, 20), false, true);
    EXPECT_EQ(outerTarget.calls, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_TRUE(besideTarget.calls.empty());
    // A release where it was pressed cancels.
    doc_->SelectAll();
    ClickAt(At(40, 35));
    EXPECT_EQ(m->GetSource(), nullptr);
    EXPECT_EQ(Count(other_), 0);
}

// A target whose manager went first (a window still open at shutdown) goes quietly.
TEST_F(DragManagerTest, TargetOutlivingItsManager)
{
    auto* manager = new DragManager;
    {
        Recorder target(OtherArea(), manager, kProjectObjectsKind);
        delete manager;
        EXPECT_EQ(target.GetManager(), nullptr);
    }
}

int32_t gNow = 0;

TEST_F(DragManagerTest, RestingNearTheEdgeScrollsTheTargetAfterHalvingDelays)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    SideBySide();
    AutoScrollTimer::SetClockForTests([] { return gNow; });
    ProjectWorkArea* area = OtherArea();
    const CRect f = area->GetFrame();
    // 5 units inside the right edge: in the band (a twentieth of the width, at least 16).
    const QPoint edge = InFirst(area, f.Width() - 5, f.Height() / 2);
    const QPoint inside = InFirst(area, f.Width() / 2, f.Height() / 2);
    std::vector<float> origins;
    auto restAt = [&](int32_t now, const QPoint& p) {
        gNow = now;
        Move(p);
        origins.push_back(area->GetPageOrigin().x);
    };
    gNow = 0;
    Press(At(40, 35));
    Move(inside);
    restAt(0, edge);       // arms: the first step is due at 1000
    restAt(999, edge);
    restAt(1000, edge);    // scrolls; the next step is due 500 later
    restAt(1499, edge);
    restAt(1500, edge);    // scrolls
    restAt(1600, inside);  // out of the band: disarmed
    restAt(1700, edge);    // arms again: due at 2700
    restAt(2699, edge);
    restAt(2700, edge);    // scrolls
    Release(inside);
    AutoScrollTimer::SetClockForTests(nullptr);
    ASSERT_EQ(origins.size(), 9u);
    EXPECT_EQ(origins[1], origins[0]);
    EXPECT_LT(origins[2], origins[1]);  // the page moves left to show more of its right side
    EXPECT_EQ(origins[3], origins[2]);
    EXPECT_LT(origins[4], origins[3]);
    EXPECT_EQ(origins[7], origins[6]);
    EXPECT_LT(origins[8], origins[7]);
    EXPECT_EQ(Count(other_), 1);
}

// Resting at an edge of the receiving window for as long as it scrolls: the page stops with 16
// units of it in view, on the side the drag came from, and the drop (a copy, with Ctrl) still lands.
TEST_F(DragManagerTest, RestingAtTheEdgeScrollsNoFurtherThanSixteenUnitsOfThePage)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    SideBySide();
    AutoScrollTimer::SetClockForTests([] { return gNow; });
    ProjectWorkArea* area = OtherArea();
    const CRect f = area->GetFrame();
    const auto page = [&] {
        const ProjectModel* model = other_->GetModel();
        return area->DocToViewRect(CRect(0, 0, model->Settings().Width(LengthUnit::Millimetre),
                                         model->Settings().Height(LengthUnit::Millimetre)));
    };
    const struct {
        const char* edge;
        float x, y;
    } cases[] = {{"right", f.Width() - 5, f.Height() / 2}, {"left", 5, f.Height() / 2},
                 {"bottom", f.Width() / 2, f.Height() - 5}, {"top", f.Width() / 2, 5}};
    int dropped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        area->ZoomToFit();
        Settle();
        doc_->SelectAll();
        const QPoint edge = InFirst(area, c.x, c.y);
        gNow = 0;
        Press(At(40, 35), false, true);
        Move(InFirst(area, f.Width() / 2, f.Height() / 2), false, true);
        // Each report comes a second after the one before: every one is a step, until the page
        // stops.
        CPoint last(-1e9f, -1e9f);
        int still = 0;
        for (int i = 0; i < 400 && still < 3; ++i) {
            gNow += 1000;
            Move(edge + QPoint(i % 2, 0), false, true);
            const CPoint o = area->GetPageOrigin();
            still = (o.x == last.x && o.y == last.y) ? still + 1 : 0;
            last = o;
        }
        const CRect p = page();
        const CRect seen = area->GetSizeRect();
        if (c.edge[0] == 'r')
            EXPECT_NEAR(p.right - seen.left, 16, 1);
        else if (c.edge[0] == 'l')
            EXPECT_NEAR(seen.right - p.left, 16, 1);
        else if (c.edge[0] == 'b')
            EXPECT_NEAR(p.bottom - seen.top, 16, 1);
        else
            EXPECT_NEAR(seen.bottom - p.top, 16, 1);
        Release(edge, false, true);
        EXPECT_EQ(Count(other_), ++dropped);
        ASSERT_EQ(Count(doc_), 1);
    }
    AutoScrollTimer::SetClockForTests(nullptr);
}

TEST_F(DragManagerTest, LeavingTheScreenAreaHandsTheObjectsToTheSystemDrag)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    SideBySide();
    // A window of another kind that takes the system's drops.
    RCT r{400, 100, 500, 300};
    WINDOW outside = xvt_win_create(W_DOC, &r, "outside", 0, NULL_WIN, 0, EM_ALL,
                                    [](WINDOW, EVENT*) -> long { return 0; }, 0);
    ASSERT_NE(outside, NULL_WIN);
    OleTarget ole;
    ASSERT_EQ(RegisterDragDrop(xvt_vobj_get_attr(outside, ATTR_NATIVE_WINDOW), &ole), S_OK);
    Recorder watcher(OtherArea(), TheDragManager(), kProjectObjectsKind);
    Settle();
    const int undoCount = int(doc_->GetUndoCount());

    // Over the other window first, then far beyond the screen's left edge.
    xvt_test::PushDrag({outside, 50, 50});
    const QPoint press = At(40, 35);
    Press(press);
    Move(press + QPoint(10, 0));
    const CPoint over = OtherArea()->DocToViewPoint(CPoint(100, 100));
    Move(InFirst(OtherArea(), over.x, over.y));
    const CPoint origin = DragManager::ScreenOrigin(Area());
    Move(QPoint(press.x() - int(origin.x) - 4000, press.y()));
    Release(QPoint(press.x() - int(origin.x) - 4000, press.y()));

    EXPECT_EQ(ole.drops, 1);
    uint32_t process = 0;
    uint64_t serial = 0;
    ASSERT_TRUE(ReadClipboardMarker(ole.marker.data(), ole.marker.size(), &process, &serial));
    EXPECT_EQ(process, uint32_t(::getpid()));
    // Other programs get a picture in the photo's proportions (40 x 30).
    ASSERT_GT(ole.pictureWidth, 0);
    EXPECT_NEAR(double(ole.pictureHeight) / ole.pictureWidth, 0.75, 0.05);
    // The internal drag ended without any internal drop: the other project's targets saw the
    // pointer come and go, nothing was added or removed.
    ASSERT_FALSE(watcher.calls.empty());
    EXPECT_EQ(watcher.calls.front(), "enter");
    EXPECT_EQ(std::count(watcher.calls.begin(), watcher.calls.end(), "drop"), 0);
    EXPECT_EQ(Count(doc_), 1);
    EXPECT_EQ(Count(other_), 0);
    EXPECT_EQ(int(doc_->GetUndoCount()), undoCount);
    EXPECT_EQ(TheDragManager()->GetSource(), nullptr);
    EXPECT_FALSE(TheDragManager()->IsHandOffRunning());

    // Escape in the system drag cancels it: nothing is dropped anywhere.
    xvt_test::PushDrag({outside, 50, 50, false, true});
    doc_->SelectAll();
    Press(press);
    Move(press + QPoint(10, 0));
    Move(QPoint(press.x() - int(origin.x) - 4000, press.y()));
    Release(QPoint(press.x() - int(origin.x) - 4000, press.y()));
    EXPECT_EQ(ole.drops, 1);
    EXPECT_EQ(Count(doc_), 1);
    EXPECT_EQ(TheDragManager()->GetSource(), nullptr);

    RevokeDragDrop(xvt_vobj_get_attr(outside, ATTR_NATIVE_WINDOW));
    xvt_vobj_destroy(outside);
}

// Files dropped from the file manager on a project window go to its work area's target, which
// inserts them; on a window without a target that takes files nothing happens.
TEST_F(DragManagerTest, FilesDroppedFromOutsideAreInsertedWhereTheyFall)
{
    SideBySide();
    static std::vector<std::string> inserted;
    static TVarnekDoc* into = nullptr;
    static RealRect where;
    inserted.clear();
    into = nullptr;
    auto saved = GetProjectToolSlots().insertImagesInto;
    GetProjectToolSlots().insertImagesInto = [](TVarnekDoc* d, const std::vector<std::string>& files, uint32_t type,
                                                const RealRect& area) {
        EXPECT_EQ(type, TVarnekDoc::kGenericType);
        into = d;
        inserted = files;
        where = area;
        return true;
    };
    static bool taken = false;
    xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK,
                      reinterpret_cast<long>(+[](WINDOW w, unsigned m, unsigned long a, long) -> long {
                          if (m == XVT_WM_DROPFILES) {
                              taken = TheDragManager()->DropShellFiles(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW),
                                                                       reinterpret_cast<void*>(a));
                              DragFinish(reinterpret_cast<HDROP>(a));
                          }
                          return 1;
                      }));
    auto dropOn = [](WINDOW win, QPoint at) {
        QWidget* canvas = nullptr;
        for (QWidget* c : xvt_native_widget(win)->findChildren<QWidget*>())
            if (c->property("xvt_id").toLongLong() == win)
                canvas = c;
        ASSERT_NE(canvas, nullptr);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/c.fpx")});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &drop);
        xvt_test::Settle();
    };
    const CRect g = OtherArea()->GetGlobalFrame();
    dropOn(Native(other_), QPoint(int(g.left + 40), int(g.top + 40)));
    EXPECT_TRUE(taken);
    EXPECT_EQ(into, other_);
    EXPECT_EQ(inserted, (std::vector<std::string>{"/tmp/a b.jpg", "/tmp/c.fpx"}));
    // They go into the part of the page the window shows.
    const CRect visible = OtherArea()->GetVisibleDocRect();
    EXPECT_EQ(where.left, visible.left);
    EXPECT_EQ(where.top, visible.top);
    EXPECT_EQ(where.right, visible.right);
    EXPECT_EQ(where.bottom, visible.bottom);

    // One of a window's targets going (a view closed) leaves the window taking shell drops.
    {
        auto* view = new CView(OtherArea(), CRect(100, 100, 150, 150));
        { Recorder gone(view, TheDragManager(), FourCharCode("FILE")); }
        taken = false;
        into = nullptr;
        inserted.clear();
        dropOn(Native(other_), QPoint(int(g.left + 40), int(g.top + 40)));
        EXPECT_TRUE(taken);
        EXPECT_EQ(into, other_);
        EXPECT_EQ(inserted, (std::vector<std::string>{"/tmp/a b.jpg", "/tmp/c.fpx"}));
    }

    // A window that takes files but has no target for them.
    inserted.clear();
    RCT r{40, 420, 200, 700};
    WINDOW plain = xvt_win_create(W_DOC, &r, "plain", 0, NULL_WIN, 0, EM_ALL, [](WINDOW, EVENT*) -> long { return 0; }, 0);
    DragAcceptFiles(xvt_vobj_get_attr(plain, ATTR_NATIVE_WINDOW), TRUE);
    dropOn(plain, QPoint(20, 20));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(inserted.empty());

    xvt_vobj_destroy(plain);
    xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, 0);
    GetProjectToolSlots().insertImagesInto = saved;
}

// A picture dragged from another program onto a project window is handed to the drop slot once
// the drag has ended (move, or copy with Ctrl), with the page point it was dropped at; data without
// a picture is refused.
TEST_F(DragManagerTest, PicturesDraggedFromAnotherProgramArePasted)
{
    SideBySide();
    static std::vector<std::string> pasted;
    static std::vector<RealPoint> points;
    static TVarnekDoc* into = nullptr;
    pasted.clear();
    points.clear();
    into = nullptr;
    auto saved = GetProjectToolSlots().dropPicture;
    GetProjectToolSlots().dropPicture = [](TVarnekDoc* d, const std::string& bitmap, const RealPoint& at) {
        into = d;
        pasted.push_back(bitmap);
        points.push_back(at);
        return true;
    };
    QWidget* canvas = nullptr;
    for (QWidget* c : xvt_native_widget(Native(other_))->findChildren<QWidget*>())
        if (c->property("xvt_id").toLongLong() == Native(other_))
            canvas = c;
    ASSERT_NE(canvas, nullptr);
    const CRect g = OtherArea()->GetGlobalFrame();
    const QPoint at(int(g.left + 40), int(g.top + 40));
    auto drag = [&](QMimeData& data, Qt::KeyboardModifiers keys) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(canvas, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(canvas, &move);
        const Qt::DropAction shown = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, keys);
        QApplication::sendEvent(canvas, &drop);
        Settle();
        return shown;
    };

    QMimeData text;
    text.setText("no picture here");
    EXPECT_EQ(drag(text, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_TRUE(pasted.empty());

    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QMimeData picture;
    picture.setImageData(red);
    EXPECT_EQ(drag(picture, Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(drag(picture, Qt::ControlModifier), Qt::CopyAction);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(into, other_);
    // The bitmap's header: 30 x 20 pixels.
    ASSERT_GE(pasted[0].size(), 40u);
    int32_t w = 0, h = 0;
    std::memcpy(&w, pasted[0].data() + 4, 4);
    std::memcpy(&h, pasted[0].data() + 8, 4);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(std::abs(h), 20);
    // Where the pointer was on the page.
    const CPoint expected = OtherArea()->ViewToDocPoint(CPoint(40, 40));
    for (const RealPoint& p : points) {
        EXPECT_NEAR(p.x, expected.x, 1.5);
        EXPECT_NEAR(p.y, expected.y, 1.5);
    }
    EXPECT_EQ(TheDragManager()->GetPayload(), nullptr);
    GetProjectToolSlots().dropPicture = saved;
}

}  // namespace
