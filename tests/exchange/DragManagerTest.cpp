// Dragging page objects with the pointer through the application's drag manager: inside one
// project window they move (or are copied with Ctrl), into another project window they move from
// one project to the other; targets nest and refuse kinds; a drag that leaves the program's
// screen area becomes the system's drag and drop and ends the internal drag without a drop.
#include <cstring>
#include <string>
#include <vector>

#include "exchange/transfer/DragManager.h"
#include "exchange/transfer/ProjectDropTarget.h"
#include "projectwin/ProjectClipboard.h"
#include "tools_edit/EditingFixture.h"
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

// An outside window's OLE drop target: what the system drag carried.
struct OleTarget : IDropTarget {
    std::vector<uint8_t> marker;
    int drops = 0;
    HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT DragOver(DWORD, POINTL, DWORD* e) override { *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject* d, DWORD, POINTL, DWORD* e) override
    {
        ++drops;
        FORMATETC f{CLIPFORMAT(RegisterClipboardFormatA(kProjectObjectsFormat)), nullptr, DVASPECT_CONTENT, -1,
                    TYMED_HGLOBAL};
        STGMEDIUM m{};
        if (d->GetData(&f, &m) == S_OK) {
            const auto* b = static_cast<const uint8_t*>(GlobalLock(m.hGlobal));
            marker.assign(b, b + GlobalSize(m.hGlobal));
            GlobalUnlock(m.hGlobal);
            ReleaseStgMedium(&m);
        }
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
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
    // Keeps the two windows side by side.
    void SideBySide()
    {
        RCT a{20, 20, 380, 420}, b{20, 460, 380, 860};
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

}  // namespace
