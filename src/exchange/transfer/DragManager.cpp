/*
 * Routes a drag from its source view to the drop target under the pointer, and files dropped by
 * the desktop to the same targets. During a drag, points arrive in source coordinates, become
 * screen points to find the target, and then target coordinates. SetSource and SetPayload must
 * come first, because the search filters by kind_. TrackTo keeps current_ up to date, and Drop or
 * Cancel ends the drag and forgets source and target. RunSystemDrag runs an OLE drag instead and
 * ends in the same two methods. InstallDragManager creates the shared manager and hooks it into
 * project windows and clipboard.
 */
#include "exchange/transfer/DragManager.h"
#include "exchange/transfer/ProjectDropTarget.h"
#include "exchange/transfer/OleTransfer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_oledrag.h"

namespace {

constexpr uint32_t kObjectsKind = FourCharCode("SOSL");
constexpr uint32_t kFilesKind = FourCharCode("FILE");
constexpr long kMoveName = 17002;

// Made by InstallDragManager and deleted by RemoveDragManager; the hooks read it at the time of
// the call rather than keeping a copy.
DragManager* gManager = nullptr;

// Drop targets per native window: the window takes shell drops while it has any.
std::map<long, int>& TargetsPerWindow()
{
    static std::map<long, int> counts;
    return counts;
}

WINDOW ScreenWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)); }

WINDOW TaskWindow()
{
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        if (CWindow* task = g->GetTaskWin())
            if (WINDOW w = task->GetXVTWindow())
                return w;
    return NULL_WIN;
}

CPoint ToScreen(WINDOW win, float x, float y)
{
    // PNT holds 16-bit coordinates, vertical first. The clamp keeps a far-off value from
    // overflowing them, so 40000 becomes 32767. Without a window the point is not translated.
    PNT p{int16_t(std::clamp(y, -32768.0f, 32767.0f)), int16_t(std::clamp(x, -32768.0f, 32767.0f))};
    if (win)
        xvt_vobj_translate_points(win, ScreenWindow(), &p, 1);
    return CPoint(p.h, p.v);
}

// A window's client area on the screen.
CRect ClientOnScreen(WINDOW win)
{
    RCT r{};
    xvt_vobj_get_client_rect(win, &r);
    const CPoint o = ToScreen(win, 0, 0);
    // Only the client rectangle's width and height are used; the position comes from translating
    // the window's own (0, 0).
    return CRect(o.x, o.y, o.x + (r.right - r.left), o.y + (r.bottom - r.top));
}

// The screen area of the program: the task window's client area, the whole screen without one.
CRect ScreenArea()
{
    const WINDOW task = TaskWindow();
    return ClientOnScreen(task ? task : ScreenWindow());
}

// The right and bottom edges are outside, so of two frames that share an edge only one holds a
// point on it.
bool Contains(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

CRect Intersect(const CRect& a, const CRect& b)
{
    const CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    // Frames that only touch do not overlap: 0..10 and 10..20 give left 10 and right 10, so the
    // default rectangle is returned.
    return r.left < r.right && r.top < r.bottom ? r : CRect();
}

// A view counts as inside itself, which decides the case of two targets on one view in
// FindTargetAt.
bool LiesInside(CView* inner, CView* outer)
{
    for (CView* v = inner; v; v = v->GetEnclosure())
        if (v == outer)
            return true;
    return false;
}

TVarnekWin* ProjectWindowOf(CView* view) { return view ? dynamic_cast<TVarnekWin*>(view->GetWindow()) : nullptr; }

// The program's own and the outside drop target of a project window's work area.
struct ProjectTargets {
    ProjectTargets(TVarnekWin* window, DragManager* manager)
        : objects(window->GetWorkArea(), window->GetProjectDocument(), manager)
    {
        if (WINDOW w = window->GetXVTWindow())
            native = xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW);
        auto* ole = new TOleDropTarget(manager);
        // This reference keeps the object alive during registration and is given back below;
        // RegisterDragDrop holds its own. native stays nonzero only when registration succeeded,
        // so the destructor revokes only what was registered.
        ole->AddRef();
        if (!native || RegisterDragDrop(native, ole) != S_OK)
            native = 0;
        ole->Release();
    }
    ~ProjectTargets()
    {
        // Runs before the member "objects" is destroyed, so the outside registration ends first
        // and the program's own target leaves the manager after it.
        if (native)
            RevokeDragDrop(native);
    }
    ProjectDropTarget objects;
    long native = 0;
};

}  // namespace

// Drop targets.

DropTarget::DropTarget(CView* view, DragManager* manager) : AutoScrollTimer(view), manager_(manager)
{
    if (manager_)
        manager_->Register(this);
    if (view)
        if (WINDOW w = view->GetXVTWindow())
            native_ = xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW);
    // native_ is remembered so that the destructor can undo the count without asking the view or
    // its window.
    if (native_) {
        ++TargetsPerWindow()[native_];
        DragAcceptFiles(native_, TRUE);
    }
}

DropTarget::~DropTarget()
{
    // The window keeps taking shell drops while another of its targets remains.
    if (native_) {
        auto& counts = TargetsPerWindow();
        if (--counts[native_] <= 0) {
            counts.erase(native_);
            DragAcceptFiles(native_, FALSE);
        }
    }
    if (manager_)
        manager_->Unregister(this);
}

CWindow* DropTarget::SourceWindow() const
{
    CView* from = manager_ ? manager_->SourceView() : nullptr;
    return from ? from->GetWindow() : nullptr;
}

// The manager.

DragManager::DragManager() : oleRunner_(&RunObjectsOleDrag) {}

DragManager::~DragManager()
{
    // Targets that outlive the manager (windows still open at shutdown) leave it alone.
    for (DropTarget* t : targets_)
        t->manager_ = nullptr;
    if (gManager == this)
        gManager = nullptr;
}

void DragManager::SetSource(ObjectDragSource* source)
{
    // A null source also forgets the current target without telling it: neither HideFeedback nor
    // DragLeave is sent from here.
    source_ = source;
    if (!source_)
        current_ = nullptr;
}

// Only the pointer is kept, and kind tells how to read it. HandOffToOle casts it straight back to
// KeyedObject*, so a payload for a system drag must be passed as exactly that pointer type; for
// dropped files it is the drop handle.
void DragManager::SetPayload(void* payload, uint32_t kind)
{
    payload_ = payload;
    kind_ = kind;
}

void DragManager::Register(DropTarget* target)
{
    if (target)
        targets_.push_back(target);
}

void DragManager::Unregister(DropTarget* target)
{
    // A target that goes away in mid-drag must not stay behind as current_ or taskTarget_, which
    // would then dangle.
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
    if (current_ == target)
        current_ = nullptr;
    if (taskTarget_ == target)
        taskTarget_ = nullptr;
}

CPoint DragManager::ScreenOrigin(CView* view)
{
    if (!view)
        return CPoint(0, 0);
    const CRect g = view->GetGlobalFrame();
    return ToScreen(view->GetXVTWindow(), g.left, g.top);
}

CPoint DragManager::SourceOrigin() const
{
    CView* view = SourceView();
    if (!view)
        return CPoint(0, 0);
    // The source is measured from its local (0, 0), whereas ScreenOrigin measures from the corner
    // of a view's frame.
    CPoint zero(0, 0);
    LocalToGlobal(zero, view);
    return ToScreen(view->GetXVTWindow(), zero.x, zero.y);
}

// With the source origin at screen (100, 50) and the target's corner at (400, 80), source point
// (310, 40) is screen point (410, 90) and becomes (10, 10). A null target gives screen
// coordinates.
CPoint DragManager::ToTarget(const CPoint& p, DropTarget* target) const
{
    const CPoint from = SourceOrigin();
    const CPoint to = ScreenOrigin(target ? target->GetView() : nullptr);
    return CPoint(p.x + from.x - to.x, p.y + from.y - to.y);
}

DropTarget* DragManager::FindTargetAt(const CPoint& screenPoint) const
{
    const CRect screen = ScreenArea();
    // The windows from the front: the desktop's list ends with the front window; the task window
    // lies behind them all.
    std::vector<CWindow*> windows;
    if (CGlobalClassLib* g = CGlobalClassLib::Get()) {
        CWindow* task = g->GetTaskWin();
        if (task)
            windows.push_back(task);
        // The desktop may list the task window too; it stays behind the others.
        if (CDesktop* d = g->GetDesktop())
            for (std::size_t i = 0; i < d->WindowList().entries(); ++i)
                if (auto* w = dynamic_cast<CWindow*>(static_cast<CObjectRWC*>(d->WindowList().at(i))); w && w != task)
                    windows.push_back(w);
    }
    // The list is walked from its end, so the first visible window holding the point is the
    // frontmost. Only that window counts: if it has no fitting target the answer is null, even
    // when a window behind it has one.
    CWindow* under = nullptr;
    for (auto it = windows.rbegin(); it != windows.rend() && !under; ++it) {
        CWindow* w = *it;
        const WINDOW xw = w->GetXVTWindow();
        if (xw && w->IsVisible() && Contains(ClientOnScreen(xw), screenPoint))
            under = w;
    }
    if (!under)
        return nullptr;
    DropTarget* kept = nullptr;
    for (DropTarget* t : targets_) {
        CView* v = t->GetView();
        if (!v || v->GetWindow() != under || !v->IsVisible() || !t->AcceptsKind(kind_))
            continue;
        const CRect g = v->GetGlobalFrame();
        const CPoint o = ToScreen(v->GetXVTWindow(), g.left, g.top);
        const CRect frame(o.x, o.y, o.x + g.Width(), o.y + g.Height());
        if (!Contains(Intersect(frame, screen), screenPoint))
            continue;
        // A target nested in the kept one replaces it. For two targets on the same view the one
        // registered later wins; where neither view encloses the other, the earlier one stays.
        if (!kept || LiesInside(v, kept->GetView()))
            kept = t;
    }
    return kept;
}

bool DragManager::DropShellFiles(long nativeWindow, void* dropHandle)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    CWindow* window = nullptr;
    for (std::size_t i = 0; desktop && i < desktop->WindowList().entries() && !window; ++i)
        if (auto* w = dynamic_cast<CWindow*>(static_cast<CObjectRWC*>(desktop->WindowList().at(i))))
            if (w->GetXVTWindow() && xvt_vobj_get_attr(w->GetXVTWindow(), ATTR_NATIVE_WINDOW) == nativeWindow)
                window = w;
    if (!window && g && g->GetTaskWin() && g->GetTaskWin()->GetXVTWindow() &&
        xvt_vobj_get_attr(g->GetTaskWin()->GetXVTWindow(), ATTR_NATIVE_WINDOW) == nativeWindow)
        window = g->GetTaskWin();
    if (!window)
        return false;
    POINT at{0, 0};
    if (!DragQueryPoint(static_cast<HDROP>(dropHandle), &at))
        at = POINT{0, 0};
    const CPoint screen = ToScreen(window->GetXVTWindow(), float(at.x), float(at.y));
    // The kind must be set before the search, which skips targets that do not accept kind_.
    SetPayload(dropHandle, kFilesKind);
    DropTarget* t = FindTargetAt(screen);
    if (!t)
        return false;
    CPoint point = screen;
    // taskTarget_ gets the screen point and brings no window forward. Another target gets a point
    // relative to its view's corner, measured after its window was brought to the front.
    if (t != taskTarget_) {
        if (CWindow* w = t->GetView()->GetWindow())
            if (desktop)
                desktop->SetFrontWindow(w);
        const CPoint o = ScreenOrigin(t->GetView());
        point = CPoint(screen.x - o.x, screen.y - o.y);
    }
    t->Drop(point, 0, 0);
    return true;
}

void DragManager::SnapPoint(CPoint& point, short shift, short control)
{
    const CPoint o = SourceOrigin();
    DropTarget* t = FindTargetAt(CPoint(point.x + o.x, point.y + o.y));
    if (!t || t == taskTarget_)
        return;
    CPoint at = ToTarget(point, t);
    const CPoint before = at;
    t->SnapPoint(at, shift, control);
    // Only the shift made by the target is carried back: (310, 40) seen as (10, 10) and snapped to
    // (12, 8) ends as (312, 38).
    point = CPoint(point.x + (at.x - before.x), point.y + (at.y - before.y));
}

// Returns true while a target lies under the point. A target being left first hides its feedback,
// then loses current_, and only then hears DragLeave, so a call back into the manager from there
// no longer finds it current.
bool DragManager::TrackTo(const CPoint& point)
{
    const CPoint o = SourceOrigin();
    DropTarget* t = FindTargetAt(CPoint(point.x + o.x, point.y + o.y));
    if (!t) {
        if (DropTarget* old = current_) {
            old->HideFeedback();
            current_ = nullptr;
            old->DragLeave(ToTarget(point, old));
        }
        if (CView* from = SourceView())
            if (WINDOW w = from->GetXVTWindow())
                xvt_win_set_cursor(w, kNoTargetCursor);
        return false;
    }
    if (t == current_) {
        // During a system drag DragWithin is held back, but a change of target is still handled.
        if (!handOff_)
            t->DragWithin(ToTarget(point, t));
        return true;
    }
    if (DropTarget* old = current_) {
        old->HideFeedback();
        current_ = nullptr;
        old->DragLeave(ToTarget(point, old));
    }
    // Set before DragEnter, so the target is already current if it calls the manager. Over then
    // sends the first DragOver at once; later moves inside the same target give DragWithin.
    current_ = t;
    t->DragEnter(ToTarget(point, t), kind_);
    Over(point);
    return true;
}

void DragManager::Over(const CPoint& point)
{
    if (current_)
        current_->DragOver(ToTarget(point, current_));
}

void DragManager::HideFeedback()
{
    if (current_)
        current_->HideFeedback();
}

void DragManager::EndSource()
{
    if (source_)
        if (DragSourceHandler* h = source_->GetTracking())
            h->Detach();
}

void DragManager::Drop(const CPoint& point, short shift, short control)
{
    EndSource();
    DropTarget* target = current_;
    if (target)
        target->Drop(ToTarget(point, target), shift, control);
    if (source_ && target) {
        TVarnekWin* from = ProjectWindowOf(SourceView());
        TVarnekWin* to = ProjectWindowOf(target->GetView());
        // The originals are deleted only after the target's Drop has run, and only between two
        // different project windows. With control held the drop is a copy, and within one window
        // nothing is deleted here.
        if (from && to && from != to && kind_ == kObjectsKind && !control && from->GetProjectDocument())
            new DeleteObjectsAction(from->GetProjectDocument(), kMoveName);
    }
    // The source belongs to whoever started the drag; the manager only forgets it.
    current_ = nullptr;
    source_ = nullptr;
}

void DragManager::Cancel()
{
    EndSource();
    if (DropTarget* t = current_) {
        // Cleared first, so that the target is no longer current while it handles DragCancel.
        current_ = nullptr;
        t->DragCancel();
    }
    source_ = nullptr;
}

bool DragManager::LeftScreen(const CPoint& point) const
{
    if (kind_ != kObjectsKind)
        return false;
    const CPoint o = SourceOrigin();
    const CPoint p(point.x + o.x, point.y + o.y);
    CRect area;
    // The outer rectangle is used, not the client area as in ScreenArea, so a point over the task
    // window's frame has not left yet.
    if (const WINDOW task = TaskWindow()) {
        RCT r{};
        xvt_vobj_get_outer_rect(task, &r);
        area = CRect(r.left, r.top, r.right, r.bottom);
    } else {
        area = ClientOnScreen(ScreenWindow());
    }
    return !Contains(area, p);
}

void DragManager::RunSystemDrag()
{
    // While this is set, TrackTo sends no DragWithin and TargetScroller does not scroll.
    handOff_ = true;
    HandOffToOle();
    handOff_ = false;
}

void DragManager::HandOffToOle()
{
    CView* from = SourceView();
    // The pointer is let go so that the system drag's own loop can follow the mouse. A missing
    // runner counts as a cancelled drag.
    xvt_win_release_pointer();
    const int result = oleRunner_ ? oleRunner_(static_cast<KeyedObject*>(payload_), kind_, from) : kOleCancelled;
    // The manager's source may have gone while the system drag ran its own loop.
    if (source_ && SourceView() == from && from)
        if (WINDOW w = from->GetXVTWindow())
            xvt_win_trap_pointer(w);
    HideFeedback();
    if (result == kOleDropped) {
        // With current_ null, Drop calls no target and deletes no objects; it only detaches and
        // forgets the source.
        current_ = nullptr;
        Drop(CPoint(0, 0), 0, 0);
    } else {
        Cancel();
    }
}

CView* DragManager::Target() { return current_ ? current_->GetView() : nullptr; }

// Scrolls the current target, not the view passed in. Returns 1 after a scroll, and 0 without a
// target or source, during a system drag, or when Check reports nothing to do.
short DragManager::TargetScroller::ScrollForPoint(CView*, const CPoint& point, short, short, short, CPoint* delta)
{
    DropTarget* target = manager_->current_;
    CView* from = manager_->SourceView();
    if (!target || !from || manager_->handOff_)
        return 0;
    // The timer takes points of the source view's window.
    CPoint at = point;
    LocalToGlobal(at, from);
    CPoint offset;
    if (!target->Check(from, at, 0, 0, 0, offset))
        return 0;
    // The feedback was drawn for the old position, so it goes before the content moves under it.
    manager_->HideFeedback();
    target->ScrollBy(offset);
    // The pointer stays where it is over the scrolled content.
    if (delta)
        *delta = CPoint(0, 0);
    return 1;
}

int RunObjectsOleDrag(KeyedObject* payload, uint32_t kind, CView* from)
{
    auto* content = kind == kObjectsKind ? dynamic_cast<SelectionPayload*>(payload) : nullptr;
    auto* area = dynamic_cast<ProjectWorkArea*>(from);
    TVarnekDoc* document = area ? area->GetDocument() : nullptr;
    int result = 0;
    // A payload of another kind, a source that is not a project work area, a missing document or a
    // false answer from DragSelection all count as cancelled. Otherwise only a result of 1 means
    // dropped.
    if (!content || !document || !document->DragSelection(content, from, &result))
        return DragManager::kOleCancelled;
    return result == 1 ? DragManager::kOleDropped : DragManager::kOleCancelled;
}

std::vector<std::string> FilesFromDrop(void* dropHandle)
{
    auto drop = static_cast<HDROP>(dropHandle);
    std::vector<std::string> names;
    if (!drop)
        return names;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Without a buffer the query gives the length less the closing zero: "card.jpg" reports 8,
        // so 9 bytes are made, and the second call's count trims the string back to 8.
        std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
        name.resize(DragQueryFileA(drop, i, name.data(), UINT(name.size())));
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

DragManager* TheDragManager() { return gManager; }

void InstallDragManager()
{
    // A second call changes nothing, so the manager and its registered targets are kept.
    if (gManager)
        return;
    gManager = new DragManager;
    SetObjectDragLinkMaker([](TVarnekDoc*) -> ObjectDragLink* { return gManager; });
    ProjectClipboardSlots& clipboard = GetProjectClipboardSlots();
    clipboard.makeDropSource = []() -> IDropSource* {
        auto* source = new TDragDropSource(gManager);
        // The source is handed out with this reference counted, which the receiver has to release.
        source->AddRef();
        return source;
    };
    clipboard.overTarget = [] { return gManager && gManager->Target(); };
    GetProjectToolSlots().makeDropTarget = [](TVarnekWin* window) -> std::shared_ptr<void> {
        if (!gManager || !window->GetWorkArea())
            return nullptr;
        // The pointer to void still runs ~ProjectTargets when the last owner lets go, which ends
        // the window's registrations.
        return std::make_shared<ProjectTargets>(window, gManager);
    };
}

void RemoveDragManager()
{
    // The hooks are cleared before the manager is deleted, so none of them can hand it out
    // afterwards. Windows may still be open, since the manager's destructor detaches their
    // targets.
    SetObjectDragLinkMaker(nullptr);
    GetProjectClipboardSlots().makeDropSource = nullptr;
    GetProjectClipboardSlots().overTarget = nullptr;
    GetProjectToolSlots().makeDropTarget = nullptr;
    delete gManager;
    gManager = nullptr;
}
