/*
 * Ties a framework window object to a native XVT window and carries events from one to the other.
 * Every usable constructor runs InitFields, gets a native handle and then runs FinishCreation, in
 * that order. The native window stores the object's pointer as its data; EventHandler reads it
 * back and sends each event to a method of the object, and many commands go on from there to the
 * document. Close destroys the native window, and the E_DESTROY event that follows deletes the
 * object, so the object's life ends through the toolkit and not through a plain delete.
 */
#include "framework/core/CWindow.h"

#include <vector>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CommandQueue.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/StandardFactories.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CNAV.h"
#include "framework/core/CResourceMgr.h"
#include "framework/base/KeyEvent.h"
#include "power/CFont.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CResourceWindow.h"
#include "framework/core/CTextEdits.h"
#include "framework/core/CPrintMgr.h"
#include "power/CUnits.h"
#include "framework/core/NativeControlFactory.h"
#include "framework/core/PointerDragHandler.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CWindow, 20024, "CWindow", CSubview)

const ClassInfo* CEnterLeaveMouseHandler::ClassDescriptor()
{
    static const ClassInfo info(20271, "CEnterLeaveMouseHandler");
    return &info;
}
[[maybe_unused]] static const ClassInfo* const pwrRegistered_CEnterLeave = CEnterLeaveMouseHandler::ClassDescriptor();

namespace {
const char* const kFile = "XVTCustom/CWindow";

// Gives null when the class library or its factory manager is absent, so callers test the result.
// The number and the type belong together: 2 goes with NativeControlFactory, 3 with MenuFactory
// and 5 with WindowPartsFactory.
template <class F>
F* Factory(long kind)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g && g->GetFactoryMgr() ? g->GetFactoryMgr()->Get<F>(kind) : nullptr;
}

CDesktop* Desktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? g->GetDesktop() : nullptr;
}

// Without units a pixel counts as one unit, so the value passes through as it is.
float ToUnitsX(CUnits* u, double px) { return u ? u->PixelsToUnitsX(px) : static_cast<float>(px); }
float ToUnitsY(CUnits* u, double px) { return u ? u->PixelsToUnitsY(px) : static_cast<float>(px); }

CRect RctToCRect(CUnits* u, const RCT& r)
{
    return CRect(ToUnitsX(u, r.left), ToUnitsY(u, r.top), ToUnitsX(u, r.right), ToUnitsY(u, r.bottom));
}

bool IsTaskWindow(WINDOW w) { return w && w == static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }
bool IsScreenWindow(WINDOW w) { return w && w == static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)); }

// Searches depth first and only compares the address of v, never reading through it. It can
// therefore be asked about a view that may already be deleted; root and its subviews must be
// alive.
bool InTree(CView* root, CView* v)
{
    if (root == v)
        return true;
    if (RWOrdered* subs = root->GetSubviews())
        for (std::size_t i = 0; i < subs->entries(); ++i)
            if (InTree(static_cast<CView*>(subs->at(i)), v))
                return true;
    return false;
}
}  // namespace

// Pointer tracking.

void CEnterLeaveMouseHandler::Track(const CPoint& p)
{
    // A nested view that left the tree since it was tracked is forgotten, never told.
    if (CView* t = window_->GetTrackedView(); t && t != window_ && !InTree(window_, t))
        window_->SetTrackedView(nullptr);
    CView* v = window_->FindDeepestView(p);
    if (!v || v == window_->GetTrackedView())
        return;
    // A trapping view receives both the leave and the enter command in place of the views they
    // concern; the info still names the view that was left or entered.
    CView* trap = window_->GetTrappingView();
    CView* old = window_->GetTrackedView();
    // The window itself is never sent a leave command from here, only nested views are.
    if (old && old != window_) {
        EnterLeaveInfo leave(old, p);
        (trap ? trap : old)->DoCommand(20013, &leave);
    }
    EnterLeaveInfo enter(v, p);
    (trap ? trap : v)->DoCommand(20012, &enter);
    // Stored after both commands, so code that runs inside them still sees the former tracked
    // view.
    window_->SetTrackedView(v);
}

bool CEnterLeaveMouseHandler::MouseDown(const CPoint& p, short b, short s, short c)
{
    // Tracking goes first, so the view under the pointer has had its enter command before the
    // press is handled.
    Track(p);
    // Read after Track, because a view may set or release the trap while it handles enter or
    // leave.
    if (CView* t = window_->GetTrappingView()) {
        // GlobalToLocal changes its argument in place, so it works on a copy and p stays in window
        // coordinates.
        CPoint q = p;
        GlobalToLocal(q, t);
        t->MouseDown(q, b, s, c);
        return true;
    }
    // False tells the dispatcher that nobody took the press, and EventHandler can then offer it to
    // the window's own DoMouseDown.
    return false;
}

bool CEnterLeaveMouseHandler::MouseUp(const CPoint& p, short b, short s, short c)
{
    // A release follows the same path as a press: track, then hand the event to the trapping view,
    // which gets it even when the pointer is outside its frame.
    Track(p);
    if (CView* t = window_->GetTrappingView()) {
        CPoint q = p;
        GlobalToLocal(q, t);
        t->MouseUp(q, b, s, c);
        return true;
    }
    return false;
}

bool CEnterLeaveMouseHandler::MouseMove(const CPoint& p, short b, short s, short c)
{
    // Enter and leave are worked out even while a trap is set; the trap only changes who receives
    // them.
    Track(p);
    if (CView* t = window_->GetTrappingView()) {
        CPoint q = p;
        GlobalToLocal(q, t);
        t->MouseMove(q, b, s, c);
        return true;
    }
    return false;
}

bool CEnterLeaveMouseHandler::MouseDouble(const CPoint& p, short b, short s, short c)
{
    // A double click is tracked and trapped like the other three events, so a trapping view sees
    // the whole sequence.
    Track(p);
    if (CView* t = window_->GetTrappingView()) {
        CPoint q = p;
        GlobalToLocal(q, t);
        t->MouseDouble(q, b, s, c);
        return true;
    }
    return false;
}

// Construction.

void CWindow::InitFields(CDocument* document, long attributes, long type, long menuBarId)
{
    // The document is needed at once for units and later for closing, commands and fonts, so a
    // window without one is fatal.
    if (!document)
        PwrFatalError(2602, kFile, 160);
    document_ = document;
    // Units that the view already has are kept; the document's are only the fallback.
    if (!GetUnits())
        units_ = document->GetUnits();
    // Made current before the constructors convert any rectangle between units and pixels.
    CUnits::SetCurrent(GetUnits());
    collecting_ = 0;
    backgroundStyle_ = 0;
    SetWindow(this, this);
    windowType_ = type;
    attributes_ = attributes;
    menuBarId_ = menuBarId;
    // A modal window ignores what the caller asked for here: it has no menu bar, can be closed and
    // cannot be resized, whatever the attribute bits say. Other types take the last two from their
    // bits.
    if (type == W_MODAL) {
        attributes_ |= kModalBit;
        menuBarId_ = 0;
        closeable_ = 1;
        sizable_ = 0;
    } else {
        closeable_ = (attributes_ & kCloseable) ? 1 : 0;
        sizable_ = (attributes_ & kSizable) ? 1 : 0;
    }
}

CWindow::CWindow(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                 long menuBarId, WINDOW parent)
    : CSubview(nullptr, frame)
{
    InitFields(document, attributes, windowType, menuBarId);
    // Only stored for now; CreateNativeWindow passes the title on when it makes the native window.
    CView::SetTitle(title);
    CreateNativeWindow(parent);
    FinishCreation();
}

// Wraps a native window that already exists: type and flags are read from it, and nothing is
// created. Both the document and the handle must be non-null.
CWindow::CWindow(CDocument* document, WINDOW native) : CSubview(nullptr, CRect(0, 0, 0, 0))
{
    long flags = native ? xvt_vobj_get_flags(native) : 0;
    if (!document)
        PwrFatalError(2602, kFile, 185);
    if (!native)
        PwrFatalError(2603, kFile, 187);
    InitFields(document, flags, xvt_vobj_get_type(native), 0);
    SetNativeWindow(native);
    // EventHandler and FromNative cast this value back to CObjectRWC, so exactly that base pointer
    // must be stored. Storing the plain CWindow pointer could give a wrong address if the base
    // lies at another offset.
    xvt_vobj_set_data(native, reinterpret_cast<long>(static_cast<CObjectRWC*>(this)));
    FinishCreation();
}

CWindow::CWindow(CDocument* document, long resourceId, short createControls, WINDOW parent)
    : CSubview(nullptr, CRect(0, 0, 0, 0))
{
    if (!document)
        PwrFatalError(2602, kFile, 196);
    // A resource that is not found yet is built by the control factory and added to the resource
    // manager, so that the CResourceItems below can read it. No manager, or a zero result from
    // AddResource, is fatal.
    if (!CResourceItems::FindWindowResource(resourceId)) {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        CResourceMgr* mgr = g ? g->GetResourceMgr() : nullptr;
        auto* f = Factory<NativeControlFactory>(2);
        CResourceWindow* r = f && mgr ? f->MakeResourceWindow(resourceId) : nullptr;
        if (!mgr || mgr->AddResource(r) == 0)
            PwrFatalError(2610, kFile, 203);
    }
    CResourceItems items(resourceId);
    InitFields(document, items.GetAttributes(), items.GetWindowType(), items.GetMenuBarId());
    // The frame and title must be stored before CreateNativeWindow, which reads both back for the
    // native call.
    CView::SetFrame(RctToCRect(GetUnits(), items.GetFrame()));
    CView::SetTitle(items.GetTitle());
    SetFirstWord(0);
    SetSecondWord(resourceId);
    CreateNativeWindow(parent);
    FinishCreation();
    // Controls come last because they are made inside this window, which by now has its native
    // handle and its client frame.
    if (createControls)
        CreateControls(items, resourceId);
}

// Turns the resource items into controls in resource order. Each control's command is its item id,
// and an item that yields no control is fatal.
void CWindow::CreateControls(const CResourceItems& items, long resourceId)
{
    auto* f = Factory<NativeControlFactory>(2);
    const std::size_t count = items.CountItems();
    for (std::size_t i = 0; i < count; ++i) {
        const long type = items.GetItemType(i);
        const long id = items.GetItemId(i);
        CView* control = nullptr;
        // Type 13 is a radio button. Neighbouring ones are gathered into one group, so an item of
        // another type between two radio buttons splits them into two groups.
        if (type == 13) {
            // One group for the whole run of radio buttons; the group's command is the first id.
            CRect frame = NativeControlFactory::ItemFrame(this, *items.ItemAt(i));
            std::size_t end = i + 1;
            // The group's frame grows to the union of all its buttons' frames, and end stops at
            // the first item that is not a radio button.
            for (; end < count && items.GetItemType(end) == 13; ++end)
                frame = frame.Union(NativeControlFactory::ItemFrame(this, *items.ItemAt(end)));
            auto* group = new CRadioGroup(this, CPoint(frame.left, frame.top), 0);
            group->SetFrame(frame);
            for (std::size_t k = i; k < end; ++k) {
                NRadioButton* b = f ? f->MakeRadioButton(group, resourceId, items.GetItemId(k)) : nullptr;
                if (!b)
                    PwrFatalError(2611, kFile, 232);
                b->SetCommand(items.GetItemId(k));
            }
            // A group from a resource keeps no margin around its buttons.
            group->Arrange(0);
            group->SetCommand(id);
            // The loop's own increment then lands on the first item after the run: with types 13,
            // 13, 13, 12 and i = 0, end is 3, i becomes 2 and the next pass handles item 3.
            i = end - 1;
            continue;
        }
        if (f) {
            switch (type) {
                case 12: control = f->MakeButton(this, resourceId, id); break;
                case 14: control = f->MakeCheckBox(this, resourceId, id); break;
                case 15:
                case 16: control = f->MakeScrollBar(this, resourceId, id); break;
                case 17: control = f->MakeEditControl(this, resourceId, id); break;
                case 18: control = f->MakeText(this, resourceId, id); break;
                case 19: control = f->MakeListBox(this, resourceId, id); break;
                case 20: control = f->MakeListButton(this, resourceId, id); break;
                case 21: control = f->MakeListEdit(this, resourceId, id); break;
                case 22: control = f->MakeGroupBox(this, resourceId, id); break;
                case 23: control = f->MakeScrollText(this, resourceId, id); break;
                case 24: control = f->MakeIcon(this, resourceId, id); break;
                default: break;
            }
        }
        // Control is still null for an unknown item type, for a missing factory and for a factory
        // call that gave nothing.
        if (!control)
            PwrFatalError(2611, kFile, 256);
        control->SetCommand(id);
    }
}

// Copying a window is fatal, since two objects cannot share one native window and its data
// pointer. The frame is passed only because the base has to be constructed.
CWindow::CWindow(const CWindow& o) : CSubview(nullptr, o.GetFrame()) { PwrFatalError(2604, kFile, 200); }

CWindow& CWindow::operator=(const CWindow&)
{
    PwrFatalError(2605, kFile, 205);
}

void CWindow::CreateNativeWindow(WINDOW parent)
{
    // With no handle set, EventHandler drops every event except E_CREATE and E_DESTROY, so a
    // half-built window is not sent sizes or updates.
    SetNativeWindow(NULL_WIN);
    // The id 9001 asks for the task window's menu bar. The attribute yields an address, and the id
    // is the short stored there.
    if (menuBarId_ == 9001) {
        long addr = xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_MENU_BAR);
        short taskBar = addr ? *reinterpret_cast<const short*>(addr) : 0;
        if (taskBar)  // without a task menu bar the id stays
            menuBarId_ = taskBar;
    }
    // Built before the native window, because the E_CREATE branch of EventHandler already passes
    // the menu bar to UpdateMenus.
    if (menuBarId_)
        if (auto* f = Factory<MenuFactory>(3))
            menuBar_ = f->MakeMenuBar(this, menuBarId_, 0);
    RCT r;
    CRectToRct(GetFrame(), &r);
    // The last argument becomes the window's data, from which EventHandler finds this object.
    // E_CREATE sets the handle during creation; the result is stored again below.
    WINDOW w = xvt_win_create(static_cast<WIN_TYPE>(windowType_), &r, GetTitle().c_str(),
                              static_cast<int>(menuBarId_), parent, attributes_, EM_ALL, &CWindow::EventHandler,
                              reinterpret_cast<long>(static_cast<CObjectRWC*>(this)));
    if (!w)
        PwrFatalError(2601, kFile, 230);
    SetNativeWindow(w);
    // The task window is neither given the focus nor raised; every other new window is.
    if (!IsTaskWindow(w)) {
        xvt_scr_set_focus_vobj(w);
        xvt_vobj_raise(w);
    }
    xvt_vobj_set_attr(NULL_WIN, ATTR_APP_10005, 0);
    xvt_dwin_update(w);
}

void CWindow::FinishCreation()
{
    // Calls the base method directly to record the hidden state, without the native call that
    // CWindow::Hide would add.
    if (attributes_ & kInvisible)
        CView::Hide();
    WINDOW native = GetOwnXVTWindow();
    RCT client;
    xvt_vobj_get_client_rect(native, &client);
    // From here on the frame is the client area in units. CView::SetFrame only records it, whereas
    // CWindow::SetFrame would move the native window.
    CView::SetFrame(RctToCRect(GetUnits(), client));
    // Null makes GetMouseHandler and GetKeyHandler create their handlers on first use.
    mouseHandler_ = nullptr;
    keyHandler_ = nullptr;
    hBar_ = vBar_ = nullptr;
    if (!IsTaskWindow(native)) {
        if (auto* f = Factory<WindowPartsFactory>(5)) {
            if (attributes_ & kHScroll)
                hBar_ = f->MakeHScrollBar(this);
            if (attributes_ & kVScroll)
                vBar_ = f->MakeVScrollBar(this);
        }
    }
    document_->AddWindow(this);
    WINDOW parent = xvt_vobj_get_parent(native);
    // A parent that is the task window or the screen is not recorded, so such a window counts as
    // top level. Otherwise the parent's object is looked up by native handle among the desktop's
    // windows.
    if (parent && !IsTaskWindow(parent) && !IsScreenWindow(parent))
        if (CDesktop* d = Desktop()) {
            // The list belongs to the caller and is deleted after the search.
            RWOrdered* copy = d->GetWindows();
            for (std::size_t i = 0; i < copy->entries(); ++i) {
                auto* w = static_cast<CWindow*>(copy->at(i));
                if (w != this && w->GetOwnXVTWindow() == parent) {
                    if (!w->children_)
                        w->children_ = new RWOrdered;
                    // The two sides of the link are set together: Close walks children_, and the
                    // destructor uses parentWindow_ to unlink.
                    w->children_->append(this);
                    parentWindow_ = w;
                    break;
                }
            }
            delete copy;
        }
    delete enterLeave_;
    enterLeave_ = new CEnterLeaveMouseHandler(this);
    // Must follow the reset of mouseHandler_ above, since GetMouseHandler creates the handler here
    // and a later reset would lose it.
    GetMouseHandler()->Attach(enterLeave_);
}

CWindow::~CWindow()
{
    // The E_DESTROY branch of EventHandler clears the handle and sets deleting_ just before its
    // delete. A delete that skips those steps ends in one of these two fatal errors.
    if (GetOwnXVTWindow())
        PwrFatalError(2606, kFile, 290);
    if (!deleting_)
        PwrFatalError(0, kFile, 292);
    // A queued close task must never reach this window once it is gone.
    if (CommandQueue* queue = CommandQueue::Get())
        queue->DiscardWindowTasks(this);
    if (children_) {
        // Surviving children lose their parent pointer, or they would later call RemoveChild on a
        // deleted window.
        for (std::size_t i = 0; i < children_->entries(); ++i)
            static_cast<CWindow*>(children_->at(i))->parentWindow_ = nullptr;
        delete children_;
        children_ = nullptr;
    }
    if (parentWindow_) {
        parentWindow_->RemoveChild(this);
        parentWindow_ = nullptr;
    }
    delete menuBar_;
    menuBar_ = nullptr;
    // Deleted before the enter and leave handler that is attached to it.
    delete mouseHandler_;
    mouseHandler_ = nullptr;
    delete keyHandler_;
    keyHandler_ = nullptr;
    document_->RemoveWindow(this);
    delete enterLeave_;
    enterLeave_ = nullptr;
    tracked_ = trapping_ = nullptr;
    // Window scroll bars that are not subviews are deleted here; the others go with the subviews.
    for (CView* bar : {hBar_, vBar_})
        if (bar && bar->GetEnclosure() != this)
            delete bar;
    hBar_ = vBar_ = nullptr;
}

// Only unlinks the child and deletes nothing. The list may stay behind empty, so callers test its
// count as well as the pointer.
void CWindow::RemoveChild(CWindow* child)
{
    if (children_)
        children_->remove(child);
}

// Closing.

short CWindow::Close()
{
    // Set while the children are being closed, so a call that comes back to this window in the
    // meantime is refused.
    if (closing_)
        return 0;
    // The document may refuse, and then nothing has been changed yet.
    if (!document_->CanCloseWindow(this))
        return 0;
    CFont::Default().ReleaseXvtFont();
    GetEnvironment()->GetFont().ReleaseXvtFont();
    WINDOW native = GetOwnXVTWindow();
    if (native) {
        closing_ = true;
        // Children last-opened first, each offered Close once: one that refuses keeps this window open.
        if (children_) {
            // Works on a copy, because each child that closes takes itself out of children_. With
            // children A, B, C the order is C, B, A.
            std::vector<CWindow*> order;
            for (std::size_t i = children_->entries(); i-- > 0;)
                order.push_back(static_cast<CWindow*>(children_->at(i)));
            for (CWindow* c : order)
                if (children_->index(c) != RW_NPOS)
                    c->Close();
        }
        closing_ = false;
        // Children still listed have refused. This window stays open, while those that did close
        // stay closed.
        if (children_ && children_->entries() > 0)
            return 0;
        if (CDesktop* d = Desktop())
            d->RemoveModal(this);
        // Cleared before the destroy call, so events that arrive during it are dropped, apart from
        // E_DESTROY, and the destructor's check on the handle holds.
        SetNativeWindow(NULL_WIN);
        if (parentWindow_) {
            // Unlinked here and not left to the destructor, so a parent that is closing sees this
            // child gone as soon as Close returns.
            parentWindow_->RemoveChild(this);
            parentWindow_ = nullptr;
        }
        // The E_DESTROY event deletes this object, possibly before the call returns, so no member
        // may be touched afterwards.
        xvt_vobj_destroy(native);
    }
    return 1;
}

// Commands and events passed on.

void CWindow::DoCommand(long command, CObjectRWC* data)
{
    // Enter (20012) and leave (20013) commands addressed to this window are passed down to the
    // view under the pointer and end here. Those naming another view take the normal route to
    // CBoss and the document.
    if (command == 20012 || command == 20013) {
        auto* info = dynamic_cast<EnterLeaveInfo*>(data);
        if (info && info->view == this) {
            if (command == 20012) {
                CView* v = FindDeepestView(info->where);
                // A nested view gets its own enter command with the same point, as if the pointer
                // had come straight to it.
                if (v && v != this) {
                    EnterLeaveInfo enter(v, info->where);
                    v->DoCommand(20012, &enter);
                }
                tracked_ = v;
            } else {
                // The tracked view is told only if it is still in the tree, since it may have been
                // removed or deleted meanwhile.
                if (tracked_ && tracked_ != this && InTree(this, tracked_)) {
                    EnterLeaveInfo leave(tracked_, info->where);
                    tracked_->DoCommand(20013, &leave);
                }
                tracked_ = nullptr;
            }
            return;
        }
    }
    CBoss::DoCommand(command, data);
    if (!IsBroadcasting())
        document_->DoCommand(command, data);
}

void CWindow::DoMenuCommand(long command, short shift, short control)
{
    // Command 20003 stops here and does not reach the document.
    if (command == 20003 || IsBroadcasting())
        return;
    document_->DoMenuCommand(command, shift, control);
}

void CWindow::DoTimer(long timerId)
{
    if (IsBroadcasting())
        return;
    // The selected view has first claim on a timer, and the document gets it only when no view is
    // selected. DoUser follows the same rule.
    if (CView* v = GetSelectedView())
        v->DoTimer(timerId);
    else
        document_->DoTimer(timerId);
}

void CWindow::DoUser(long userId, void* data)
{
    if (IsBroadcasting())
        return;
    if (CView* v = GetSelectedView())
        v->DoUser(userId, data);
    else
        document_->DoUser(userId, data);
}

void CWindow::DoKey(const KeyEvent& key) { document_->DoKey(key); }

void CWindow::UpdateMenus(CMenuBar* bar) { document_->UpdateMenus(bar); }

CBoss* CWindow::GetOwnerBoss() const { return document_; }

const CEnvironment* CWindow::GetOwnerEnvironment() const { return document_ ? document_->GetEnvironment() : nullptr; }

// Font.

void CWindow::DoSetFont(const CFont& font)
{
    WINDOW native = GetOwnXVTWindow();
    if (menuBar_ && native)
        xvt_menu_set_font_sel(native, font.GetXvtFont());
    CUnits* u = GetUnits();
    CUnits::SetCurrent(u);
    // The font goes to one place only: the selected view if there is one, else the document if
    // this window inherits its environment, else the window itself.
    if (CView* v = GetSelectedView()) {
        v->SetFont(font, 0);
        CRect r = v->GetGlobalFrame();
        // Repaints 6 pixels beyond the view's frame, converted to units, so that what is drawn
        // just outside it is renewed too.
        r.Inflate(u ? u->PixelsToUnitsX(6) : 6.0f, u ? u->PixelsToUnitsY(6) : 6.0f);
        RCT rct;
        CRectToRct(r, &rct);
        if (native)
            xvt_dwin_invalidate_rect(native, &rct);
    } else if (UsesInheritedEnvironment()) {
        document_->DoSetFont(font);
    } else {
        SetFont(font, 0);
        RCT rct;
        CRectToRct(GetFrame(), &rct);
        if (native)
            xvt_dwin_invalidate_rect(native, &rct);
    }
}

void CWindow::SetSelectedView(CView* view)
{
    CSubview::SetSelectedView(view);
    // A child window may have no menu bar of its own, so the one of its outermost parent shows the
    // font selection.
    CWindow* top = this;
    while (top->parentWindow_)
        top = top->parentWindow_;
    if (!top->menuBar_) {
        // Falls back to the task window's menu bar, but not while a modal window is running.
        if (xvt_vobj_get_attr(NULL_WIN, ATTR_MODAL_MODE) != 0)
            return;
        CGlobalClassLib* g = CGlobalClassLib::Get();
        top = g ? g->GetTaskWin() : nullptr;
        if (!top || !top->menuBar_)
            return;
    }
    // The font selection is only set when the menu bar has item 32050.
    if (top->menuBar_->FindItem(32050)) {
        const CEnvironment* env = view ? view->GetEnvironment() : GetEnvironment();
        if (WINDOW w = top->GetOwnXVTWindow())
            xvt_menu_set_font_sel(w, env->GetFont().GetXvtFont());
    }
}

void CWindow::RemoveSubview(CView* view)
{
    CSubview::RemoveSubview(view);
    // A removed view must not keep the pointer, or later mouse events would go to a view outside
    // the window.
    if (view == trapping_)
        ReleasePointer();
    ForgetView(view);
}

void CWindow::ForgetView(CView* view)
{
    if (!view || !tracked_)
        return;
    // Covers both the view itself and a tracked view nested inside it. The search starts at the
    // given view, so it must still be alive when this is called.
    if (tracked_ == view || (tracked_ != this && InTree(view, tracked_)))
        tracked_ = nullptr;
}

// Units, visibility, geometry.

void CWindow::UnitsChanged()
{
    CSubview::UnitsChanged();
    CUnits* u = GetUnits();
    CUnits::SetCurrent(u);
    WINDOW native = GetOwnXVTWindow();
    if (!native)
        return;
    RCT outer;
    xvt_vobj_get_outer_rect(native, &outer);
    CRect r = GetFrame();
    // DoSize stores the frame with its corner at 0, 0, but SetFrame moves the native window. The
    // outer position is added so that the window does not jump to its parent's corner.
    r.Offset(CPoint(ToUnitsX(u, outer.left), ToUnitsY(u, outer.top + 31)));
    SetFrame(r);
    if (backgroundStyle_ == 0) {
        COLOR c = GetEnvironment()->GetBackgroundColor();
        if (c == COLOR_INVALID)
            c = static_cast<COLOR>(xvt_vobj_get_attr(NULL_WIN, ATTR_BACK_COLOR));
        xvt_dwin_clear(native, c);
    }
    // A null rectangle invalidates the whole window.
    xvt_dwin_invalidate_rect(native, nullptr);
}

void CWindow::Show()
{
    // Leaves early when nothing changes, so the native call is made only on a real change. Without
    // a native window only the recorded state changes.
    if (IsVisible())
        return;
    CView::Show();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_visible(w, TRUE);
}

void CWindow::Hide()
{
    if (!IsVisible())
        return;
    CView::Hide();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_visible(w, FALSE);
}

void CWindow::Disable()
{
    CView::Disable();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_enabled(w, FALSE);
}

void CWindow::Enable()
{
    CView::Enable();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_set_enabled(w, TRUE);
}

// Child windows are kept in children_, apart from the subviews, so they are visited here, and each
// one passes the call on to its own children.
void CWindow::EnableAll()
{
    CSubview::EnableAll();
    if (children_)
        for (std::size_t i = 0; i < children_->entries(); ++i)
            static_cast<CWindow*>(children_->at(i))->EnableAll();
}

void CWindow::DisableAll()
{
    CSubview::DisableAll();
    if (children_)
        for (std::size_t i = 0; i < children_->entries(); ++i)
            static_cast<CWindow*>(children_->at(i))->DisableAll();
}

void CWindow::Draw(const CRect&)
{
    // While printing this may be the print window, so the clear can go to the page. The whole
    // window is cleared, whatever rectangle was passed.
    WINDOW native = GetXVTWindow();
    if (!native)
        return;
    // The second background colour with the background style, else the first, else the toolkit's.
    const CEnvironment* env = GetEnvironment();
    COLOR c = COLOR_INVALID;
    if (backgroundStyle_)
        c = env->GetStoredBackgroundColor(1);
    if (c == COLOR_INVALID)
        c = env->GetStoredBackgroundColor(0);
    if (c == COLOR_INVALID)
        c = static_cast<COLOR>(xvt_vobj_get_attr(NULL_WIN, ATTR_BACK_COLOR));
    xvt_dwin_clear(native, c);
}

// Moves only the native window and does not store r. The recorded frame changes when the resulting
// E_SIZE reaches DoSize, so GetFrame may still give the old size right after this call.
void CWindow::SetFrame(const CRect& r)
{
    CUnits::SetCurrent(GetUnits());
    RCT rct;
    CRectToRct(r, &rct);
    if (WINDOW w = GetOwnXVTWindow())
        xvt_vobj_move(w, &rct);
}

CRect CWindow::GetVisibleFrame() const
{
    CRect r = GetFrame();
    WINDOW native = GetOwnXVTWindow();
    WINDOW parent = native ? xvt_vobj_get_parent(native) : NULL_WIN;
    if (!parent)
        return r;
    RCT pc;
    xvt_vobj_get_client_rect(parent, &pc);
    PNT pts[2] = {{pc.top, pc.left}, {pc.bottom, pc.right}};
    // Brings the parent's client area into this window's coordinates, where the two can be
    // intersected. In pixels, a 100 by 100 window at (250, 0) in a 300 by 200 parent sees the
    // parent as -250 to 50 across, so 50 pixels of its width remain visible.
    xvt_vobj_translate_points(parent, native, pts, 2);
    CUnits* u = GetUnits();
    CRect p(ToUnitsX(u, pts[0].h), ToUnitsY(u, pts[0].v), ToUnitsX(u, pts[1].h), ToUnitsY(u, pts[1].v));
    r.IntersectWith(p);
    return r;
}

void CWindow::SetTitle(const CString& title)
{
    CView::SetTitle(title);
    if (WINDOW w = GetOwnXVTWindow())
        xvt_win_set_doc_title(w, title.c_str());
}

// A window is the root of its view tree, so placing it inside another view is fatal.
void CWindow::SetEnclosure(CSubview*) { PwrFatalError(2607, kFile, 540); }

// Gives the drawing target. Code that moves, focuses or closes the window must use
// GetOwnXVTWindow, which does not change during a print.
WINDOW CWindow::GetXVTWindow() const
{
    // While a print runs, every window draws into the page (but updates go to the screen).
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (CPrintMgr* pm = g ? g->GetPrintMgr() : nullptr; pm && pm->GetPrintWindow() && !CSwitchBoard::IsInUpdate())
        return pm->GetPrintWindow();
    return GetOwnXVTWindow();
}

// Handlers.

CMouseHandler* CWindow::GetMouseHandler()
{
    if (!mouseHandler_)
        mouseHandler_ = CreateMouseHandler();
    return mouseHandler_;
}

// The window owns its handler: the former one is deleted unless it is passed in again, and the
// destructor deletes the last.
void CWindow::SetMouseHandler(CMouseHandler* h)
{
    if (mouseHandler_ && mouseHandler_ != h)
        delete mouseHandler_;
    mouseHandler_ = h;
}

CMouseHandler* CWindow::CreateMouseHandler()
{
    CMouseHandler* next = nullptr;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    // Other windows chain to the task window's handler. The test against this ends the chain at
    // the task window, which would otherwise ask itself for its handler without end.
    if (CWindow* task = g ? g->GetTaskWin() : nullptr; task && task != this)
        next = task->GetMouseHandler();
    if (auto* f = Factory<WindowPartsFactory>(5))
        return f->MakeMouseHandler(this, next);
    return new CMouseHandler(next);
}

// Null when there is no window parts factory; creation is then tried again on the next call.
CNAV* CWindow::GetKeyHandler()
{
    if (!keyHandler_)
        keyHandler_ = CreateKeyHandler();
    return keyHandler_;
}

// Takes ownership in the same way as SetMouseHandler.
void CWindow::SetKeyHandler(CNAV* h)
{
    if (keyHandler_ && keyHandler_ != h)
        delete keyHandler_;
    keyHandler_ = h;
}

CNAV* CWindow::CreateKeyHandler()
{
    if (auto* f = Factory<WindowPartsFactory>(5))
        return f->MakeKeyNavigator(this);
    return nullptr;
}

// Sends mouse events to the given view until ReleasePointer, through the handlers of
// CEnterLeaveMouseHandler. The view that held the trap before is returned, so that the caller can
// put it back.
CView* CWindow::TrapPointer(CView* view)
{
    CView* old = trapping_;
    if (WINDOW w = GetOwnXVTWindow())
        xvt_win_trap_pointer(w);
    trapping_ = view;
    return old;
}

// Ends the trap altogether; an earlier holder is not restored.
void CWindow::ReleasePointer()
{
    trapping_ = nullptr;
    xvt_win_release_pointer();
}

void CWindow::ProcessModal()
{
    WINDOW w = GetOwnXVTWindow();
    // Does nothing for a window of another type or without a native window.
    if (w && xvt_vobj_get_type(w) == W_MODAL)
        xvt_win_process_modal(w);
}

void CWindow::SetMenuBar(CMenuBar* bar, short deleteOld)
{
    // With deleteOld zero the former menu bar is left to the caller. Passing the current one again
    // never deletes it, and the destructor deletes whichever is set last.
    if (deleteOld && menuBar_ != bar)
        delete menuBar_;
    menuBar_ = bar;
}

void CWindow::Configure(short backgroundStyle, const CString& title, short visible)
{
    SetTitle(title);
    SetBackgroundStyle(backgroundStyle);
    ShowOrHide(visible, GetGlue());
}

// Size, control and activation events.

void CWindow::DoSize(int width, int height)
{
    // Until this is cleared, E_UPDATE events are merged by CollectUpdate and not drawn, so moving
    // many subviews costs one repaint at the end.
    collecting_ = 1;
    // An inside-out rectangle stands for empty, and the first collected one replaces all four
    // sides. Adding (10, 10, 50, 40) and then (30, 20, 90, 60) gives (10, 10, 90, 60).
    xvt_rect_set(&updateBounds_, 16000, 16000, 0, 0);
    CUnits* u = GetUnits();
    // Records the new size without moving the native window, which has it already. It must come
    // before ApplyGlue, by which the subviews adapt to the new frame.
    CView::SetFrame(CRect(0, 0, ToUnitsX(u, width), ToUnitsY(u, height)));
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->ApplyGlue();
    WINDOW native = GetOwnXVTWindow();
    // Brings out the pending updates now, while they are still being collected.
    if (native)
        xvt_dwin_update(native);
    if (collecting_) {
        collecting_ = 0;
        bool empty = updateBounds_.left == 16000 && updateBounds_.top == 16000 && updateBounds_.right == 0 &&
                     updateBounds_.bottom == 0;
        // Asks for one repaint of the merged area, which is drawn normally because collecting has
        // ended.
        if (!empty && native)
            xvt_dwin_invalidate_rect(native, &updateBounds_);
    }
}

void CWindow::CollectUpdate(const RCT& r)
{
    if (r.left < updateBounds_.left)
        updateBounds_.left = r.left;
    if (r.top < updateBounds_.top)
        updateBounds_.top = r.top;
    if (r.right > updateBounds_.right)
        updateBounds_.right = r.right;
    if (r.bottom > updateBounds_.bottom)
        updateBounds_.bottom = r.bottom;
}

namespace {
// Searches the view tree depth first for the native view that owns the control's handle.
CNativeView* FindNative(CView* root, WINDOW ctl)
{
    if (auto* n = dynamic_cast<CNativeView*>(root); n && n->GetOwnXVTWindow() == ctl)
        return n;
    if (RWOrdered* subs = root->GetSubviews())
        for (std::size_t i = 0; i < subs->entries(); ++i)
            if (CNativeView* n = FindNative(static_cast<CView*>(subs->at(i)), ctl))
                return n;
    return nullptr;
}
}  // namespace

void CWindow::DoControl(long, long type, WINDOW control, long data1, long data2)
{
    // The control is looked up in three steps: by the object stored in its data, then by handle in
    // CNativeView, and last by a search of this window's tree. Failing all three is fatal.
    CObjectRWC* bound = control ? reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(control)) : nullptr;
    if (type == WC_TEXTEDIT) {
        // Text edits are tried on their own, since the stored object may be a CNativeTextEdit. If
        // it is not, the general lookup below still gets its turn.
        if (auto* edit = dynamic_cast<CNativeTextEdit*>(bound)) {
            edit->DoControl(type, control, data1, data2);
            return;
        }
    }
    CNativeView* view = dynamic_cast<CNativeView*>(bound);
    if (!view && control)
        view = CNativeView::FromControl(control);  // the kit's controls are registered by handle
    if (!view && control)
        view = FindNative(this, control);
    if (!view)
        PwrFatalError(2608, kFile, 700);
    view->DoControl(type, control, data1, data2);
}

void CWindow::DoActivate()
{
    UpdateMenus(GetMenuBar());
    CView* focus = GetKeyFocus();
    if (focus && focus->CanTakeFocus()) {
        WINDOW fw = focus->GetFocusObject();
        // The focus is moved only when the view has a native object other than this window and
        // that object does not have it yet, so no needless focus change is caused.
        if (fw && fw != GetOwnXVTWindow() && xvt_scr_get_focus_vobj() != fw)
            xvt_scr_set_focus_vobj(fw);
    }
}

void CWindow::DoWindowHScroll(int action, long pos)
{
    // A missing bar, or one that is not a native view, gives null here and the event is ignored.
    if (auto* bar = dynamic_cast<CNativeView*>(hBar_))
        bar->DoControl(0, 0, action, pos);
}

void CWindow::DoWindowVScroll(int action, long pos)
{
    if (auto* bar = dynamic_cast<CNativeView*>(vBar_))
        bar->DoControl(0, 0, action, pos);
}

// The event dispatcher.

CWindow* CWindow::FromNative(WINDOW win)
{
    // The handle may be stale, so its validity is checked before its data is read. The result is
    // also null when the data is not a CWindow.
    if (!win || !xvt_vobj_is_valid(win))
        return nullptr;
    auto* obj = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win));
    return obj ? dynamic_cast<CWindow*>(obj) : nullptr;
}

long CWindow::EventHandler(WINDOW win, EVENT* ev)
{
    auto* obj = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win));
    CWindow* w = obj ? dynamic_cast<CWindow*>(obj) : nullptr;
    if (!w)
        return 0;
    // No handle means the window is still being created or has begun to close, and then only these
    // two events are handled.
    if (!w->GetOwnXVTWindow() && ev->type != E_CREATE && ev->type != E_DESTROY)
        return 0;
    CUnits* u = w->GetUnits();
    // Windows may use different units, so this window's are made current before each event is
    // handled.
    CUnits::SetCurrent(u);
    auto point = [&]() { return CPoint(ToUnitsX(u, ev->v.mouse.where.h), ToUnitsY(u, ev->v.mouse.where.v)); };
    switch (ev->type) {
    case E_CREATE:
        // This event can come before xvt_win_create has returned, so the handle is set here for
        // the calls that follow.
        w->SetNativeWindow(win);
        w->UpdateMenus(w->GetMenuBar());
        break;
    case E_DESTROY: {
        // A native window that the toolkit destroys on its own (at its end) leaves the object too.
        w->SetNativeWindow(NULL_WIN);
        w->deleting_ = true;
        // From here on w is gone, and the rest of the branch uses only global objects. Code added
        // below must not touch w or its units.
        delete w;
        CGlobalClassLib* g = CGlobalClassLib::Get();
        CDesktop* d = g ? g->GetDesktop() : nullptr;
        // Tested after the delete; with one window left and no quit under way, the application is
        // sent command 20001.
        if (d && g->GetApplication() && d->CountWindows() == 1 && !g->IsQuitting())
            g->GetApplication()->DoCommand(20001, g->GetApplication());
        break;
    }
    case E_FOCUS:
        if (ev->v.active.active) {
            if (CDesktop* d = Desktop())
                d->WindowActivated(w);
            w->DoActivate();
        } else {
            w->DoDeactivate();
        }
        break;
    case E_SIZE:
        w->DoSize(ev->v.size.width, ev->v.size.height);
        break;
    case E_UPDATE:
        // Set while DoSize is laying out the subviews.
        if (w->collecting_) {
            w->CollectUpdate(ev->v.update.rct);
        } else {
            // Makes GetXVTWindow return the real window during the drawing even if a print is
            // running, so the flag must be cleared again afterwards.
            CSwitchBoard::SetInUpdate(true);
            CView* target = CSwitchBoard::GetUpdateTarget();
            CRect clip = RctToCRect(u, ev->v.update.rct);
            (target ? target : w)->DoDraw(clip);
            CSwitchBoard::SetInUpdate(false);
        }
        break;
    case E_CLOSE:
        // A window without the closeable flag ignores the request.
        if (w->IsCloseable())
            w->Close();
        break;
    case E_MOUSE_DOWN:
    case E_MOUSE_UP:
    case E_MOUSE_MOVE:
    case E_MOUSE_DBL: {
        CPoint p = point();
        short b = ev->v.mouse.button, s = ev->v.mouse.shift, c = ev->v.mouse.control;
        CMouseHandler* h = w->GetMouseHandler();
        bool taken = false;
        if (ev->type == E_MOUSE_DOWN) {
            // The handler chain, with its tracking and trapping, goes first; the window's own
            // method runs only when nobody took the event. The other three mouse events work
            // alike.
            taken = h && h->DispatchDown(p, b, s, c);
            if (!taken)
                w->DoMouseDown(p, b, s, c);
        } else if (ev->type == E_MOUSE_UP) {
            taken = h && h->DispatchUp(p, b, s, c);
            if (!taken)
                w->DoMouseUp(p, b, s, c);
        } else if (ev->type == E_MOUSE_MOVE) {
            taken = h && h->DispatchMove(p, b, s, c);
            if (!taken)
                w->DoMouseMove(p, b, s, c);
        } else {
            taken = h && h->DispatchDouble(p, b, s, c);
            if (!taken)
                w->DoMouseDouble(p, b, s, c);
        }
        break;
    }
    case E_CHAR: {
        KeyEvent key(ev->v.chr.ch, ev->v.chr.shift, ev->v.chr.control);
        key.isVirtual = ev->v.chr.virtual_key ? 1 : 0;
        // A drag in the window takes every key until it ends (Esc ends it as a click).
        if (PointerDragHandler::TakeKey(w, key))
            break;
        w->GetKeyHandler();  // the navigator registers itself; keys reach it only through the registry
        if (CGlobalClassLib* g = CGlobalClassLib::Get())
            if (g->GetWindowHandlerRegistry()->DispatchKey(key))
                break;
        // Last in line, after a running drag and the registered handlers.
        w->DispatchKey(key);
        break;
    }
    case E_HSCROLL:
        w->DoWindowHScroll(ev->v.scroll.what, ev->v.scroll.pos);
        break;
    case E_VSCROLL:
        w->DoWindowVScroll(ev->v.scroll.what, ev->v.scroll.pos);
        break;
    case E_COMMAND:
        w->DoMenuCommand(ev->v.cmd.tag, ev->v.cmd.shift, ev->v.cmd.control);
        break;
    case E_FONT: {
        CFont f;
        char buf[256];
        // Without a font id or a descriptor, f stays as constructed and is still passed on.
        if (ev->v.font.font_id && xvt_font_get_descriptor(ev->v.font.font_id, buf, sizeof buf) > 0)
            f.SetDescriptor(CString(buf));
        w->DoSetFont(f);
        break;
    }
    case E_CONTROL:
        w->DoControl(ev->v.ctl.id, ev->v.ctl.ci.type, ev->v.ctl.ci.win, ev->v.ctl.ci.v1, ev->v.ctl.ci.v2);
        break;
    case E_TIMER:
        w->DoTimer(ev->v.timer.id);
        break;
    case E_USER:
        // The event carries its data as a number, which is handed on as a pointer.
        w->DoUser(ev->v.user.id, reinterpret_cast<void*>(ev->v.user.data));
        break;
    default:
        break;
    }
    return 0;
}
