// The drag source handler: a press in one of the program's views, moves and a release, each step
// handed to the drag session; leaving the view hands the drag to the system's drag and drop, which
// drops on another window of the program through its OLE drop target.
#include <QByteArray>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "framework/core/CView.h"
#include "framework/views/PointerCapture.h"
#include "ui/DragSourceHandler.h"
#include "xvt/xvt_oledrag.h"

namespace {

// A drop target on a window that keeps what it was given.
struct Target : IDropTarget {
    ULONG refs = 1;
    std::vector<std::string> calls;
    std::string payload;
    POINTL at{};
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override
    {
        calls.push_back("enter");
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* e) override
    {
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        calls.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* d, DWORD, POINTL p, DWORD* e) override
    {
        calls.push_back("drop");
        at = p;
        FORMATETC fe{CLIPFORMAT(RegisterClipboardFormatA("Scenograph 1.0")), nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL};
        STGMEDIUM m{};
        if (d->GetData(&fe, &m) == S_OK) {
            payload.assign(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
            GlobalUnlock(m.hGlobal);
            ReleaseStgMedium(&m);
        }
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
};

struct ButtonSource : IDropSource {
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// A session that records its calls; leaving the source view (x beyond its width) starts the
// system drag carrying a payload in the program's own format, scripted onto the other window.
struct RecordingSession : DragSession {
    std::vector<std::string> calls;
    CView* source = nullptr;
    WINDOW dropWindow = NULL_WIN;
    bool systemDone = false;
    HRESULT systemResult = S_OK;
    DragSourceHandler* handler = nullptr;
    CPoint lastDrop;
    short dropShift = -1, dropControl = -1;

    void Move(const CPoint&) override { calls.push_back("move"); }
    void Track(const CPoint&) override { calls.push_back("track"); }
    void HideFeedback() override { calls.push_back("hide"); }
    void Constrain(CPoint&, short, short) override {}
    void Drop(const CPoint& p, short shift, short control) override
    {
        if (systemDone)
            return;  // the system drag has dropped already
        calls.push_back("drop");
        lastDrop = p;
        dropShift = shift;
        dropControl = control;
    }
    void End() override { calls.push_back("end"); }
    bool ShouldStartSystemDrag(const CPoint& p) override
    {
        return dropWindow != NULL_WIN && !systemDone && p.x > source->GetFrame().Width();
    }
    void RunSystemDrag() override
    {
        calls.push_back("system");
        // A move that arrives while the system drag runs goes to the session only.
        handler->DoMouseMove(CPoint(5, 5), 0, 0, 0);
        IDataObject* data = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_TessalyDataObject, nullptr, 5, IID_IDataObject,
                                   reinterpret_cast<void**>(&data)),
                  S_OK);
        const char text[] = "three photos";
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof text - 1);
        std::memcpy(GlobalLock(h), text, sizeof text - 1);
        GlobalUnlock(h);
        FORMATETC fe{CLIPFORMAT(RegisterClipboardFormatA("Scenograph 1.0")), nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL};
        STGMEDIUM m{};
        m.tymed = TYMED_HGLOBAL;
        m.hGlobal = h;
        data->SetData(&fe, &m, TRUE);
        xvt_test::PushDrag({dropWindow, 60, 40});
        ButtonSource button;
        DWORD effect = 0;
        systemResult = DoDragDrop(data, &button, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        data->Release();
        systemDone = true;
    }
    CView* Target() override { return nullptr; }
};

// A view that starts a drag on a press.
struct SourceView : CView {
    SourceView(CSubview* enclosure, const CRect& frame, RecordingSession* s) : CView(enclosure, frame), session(s) {}
    void MouseDown(CPoint p, short button, short shift, short control) override
    {
        handler = std::make_unique<DragSourceHandler>(session, this, this);
        session->handler = handler.get();
        handler->MouseDown(p, button, shift, control);
    }
    RecordingSession* session;
    std::unique_ptr<DragSourceHandler> handler;
};

class DragSourceTest : public dialog_test::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Windows whose pointer a handler can hold, as the program's views' windows are.
        from_ = new PointerCapture<CWindow>(doc_, CRect(20, 20, 220, 170), "From");
        to_ = new PointerCapture<CWindow>(doc_, CRect(300, 20, 500, 170), "To");
        view_ = new SourceView(from_, CRect(0, 0, 120, 100), &session_);
        from_->Show();
        to_->Show();
        xvt_test::Settle();
    }
    void TearDown() override
    {
        view_->handler.reset();
        from_->Close();
        to_->Close();
        DialogTest::TearDown();
    }
    WINDOW From() const { return from_->GetOwnXVTWindow(); }

    RecordingSession session_;
    CWindow* from_ = nullptr;
    CWindow* to_ = nullptr;
    SourceView* view_ = nullptr;
};

}  // namespace

// A press and release on the spot ends the session without a drop; a release beyond the slop
// drops at the last tracked point with that step's modifiers.
TEST_F(DragSourceTest, ClickEndsAndDragDrops)
{
    xvt_test::MouseDown(From(), 30, 30);
    xvt_test::MouseUp(From(), 31, 30);
    xvt_test::Settle();
    ASSERT_NE(view_->handler, nullptr);
    EXPECT_EQ(session_.calls.front(), "track");
    EXPECT_EQ(session_.calls.back(), "end");
    EXPECT_EQ(std::count(session_.calls.begin(), session_.calls.end(), "drop"), 0);

    view_->handler.reset();
    session_.calls.clear();
    xvt_test::MouseDown(From(), 30, 30);
    xvt_native_set_key(VK_SHIFT, true);  // the windows read the keys' state
    xvt_test::MouseMove(From(), 50, 40, true, false);
    xvt_test::MouseUp(From(), 50, 40, 0, true, false);
    xvt_test::Settle();
    xvt_native_clear_input();
    EXPECT_EQ(session_.calls.back(), "drop");
    EXPECT_EQ(session_.lastDrop.x, 50);
    EXPECT_EQ(session_.lastDrop.y, 40);
    EXPECT_EQ(session_.dropShift, 1);
    EXPECT_EQ(session_.dropControl, 0);
}

// Leaving the view starts the system drag: the toolkit's drag carries the program's format to the
// other window's drop target; a move during it reaches only the session.
TEST_F(DragSourceTest, LeavingTheViewDropsOnAnotherWindowThroughTheSystemDrag)
{
    Target target;
    ASSERT_EQ(RegisterDragDrop(xvt_vobj_get_attr(to_->GetOwnXVTWindow(), ATTR_NATIVE_WINDOW), &target), S_OK);
    session_.source = view_;
    session_.dropWindow = to_->GetOwnXVTWindow();
    xvt_test::MouseDown(From(), 30, 30);
    xvt_test::MouseMove(From(), 60, 30);
    xvt_test::MouseMove(From(), 150, 30);  // beyond the view's right edge
    xvt_test::Settle();
    EXPECT_EQ(session_.systemResult, DRAGDROP_S_DROP);
    ASSERT_FALSE(target.calls.empty());
    EXPECT_EQ(target.calls.back(), "drop");
    EXPECT_EQ(target.payload, "three photos");
    // The move made inside the system drag went to the session, not to the tracking.
    const auto system = std::find(session_.calls.begin(), session_.calls.end(), "system");
    ASSERT_NE(system, session_.calls.end());
    ASSERT_NE(system + 1, session_.calls.end());
    EXPECT_EQ(*(system + 1), "move");
    EXPECT_TRUE(system + 2 == session_.calls.end() || *(system + 2) != "track");
    EXPECT_FALSE(view_->handler->InSystemDrag());
    xvt_test::MouseUp(From(), 150, 30);
    xvt_test::Settle();
    RevokeDragDrop(xvt_vobj_get_attr(to_->GetOwnXVTWindow(), ATTR_NATIVE_WINDOW));
}
