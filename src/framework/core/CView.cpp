/*
 * Implements a rectangle in a tree of views: its place, flags, focus, events, environment and
 * drawing. A view copies its window and global origin from its enclosure and joins it. Commands,
 * timers, keys and user events climb from enclosure to enclosure, while mouse events go down to
 * the view under the point. Drawing sets the current units and the clip in PrepareToDraw() before
 * Draw() runs. The glue, the wire frame and the view's own environment belong to the view and go
 * with it.
 */
#include "framework/core/CView.h"

#include <cstdio>
#include <vector>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CWireFrame.h"
#include "framework/core/CController.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CSubview.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlue.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CView, 20022, "CView", CBoss)

namespace {
const char* const kFile = "XVTCustom/CView";
// Shared by all views and not owned: MouseDown() sets it, MouseUp() clears it, and the destructor
// clears it if the pressed view goes first.
CView* gPressedView = nullptr;
}

CGlue* ViewPartsMaker::MakeGlue(CView* view) { return new CGlue(view); }
CWireFrame* ViewPartsMaker::MakeWireFrame(CView* view) { return new CWireFrame(view, 0); }

namespace {
// Returns the registered maker of kind 4, or the plain static one when the class library, its
// factory manager or that factory is absent. The result is never null.
ViewPartsMaker* PartsMaker()
{
    static ViewPartsMaker plain;
    if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetFactoryMgr())
        if (auto* f = g->GetFactoryMgr()->Get<ViewPartsMaker>(4))
            return f;
    return &plain;
}
}

// Converts with whatever units are current, not with those of a particular view, so
// CUnits::SetCurrent() has to come first, as in PrepareToDraw().
RCT* CRectToRct(const CRect& rect, RCT* out)
{
    if (CUnits* u = CUnits::GetCurrent()) {
        u->RectToRct(rect.left, rect.top, rect.right, rect.bottom, out);
    } else {
        // Pixels already: truncate toward zero; values beyond 16 bits are clamped.
        out->top = PwrToPixel16(rect.top);
        out->left = PwrToPixel16(rect.left);
        out->bottom = PwrToPixel16(rect.bottom);
        out->right = PwrToPixel16(rect.right);
    }
    return out;
}

CView* CView::GetPressedView() { return gPressedView; }
void CView::SetPressedView(CView* v) { gPressedView = v; }
CView* CView::GetFocusedView()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    return desktop ? desktop->GetFocusView() : nullptr;
}

void CView::MakeGlue() { glue_ = PartsMaker()->MakeGlue(this); }

// Unlike SetMovable(), this needs no enclosure and makes the wire frame even when the option is
// being turned off.
void CView::SetWireFrameOptionA(short on)
{
    if (!wireFrame_)
        wireFrame_ = PartsMaker()->MakeWireFrame(this);
    wireFrame_->SetMovableOption(on);
}

void CView::SetWireFrameOptionB(short on)
{
    if (!wireFrame_)
        wireFrame_ = PartsMaker()->MakeWireFrame(this);
    wireFrame_->SetSizableOption(on);
}

// The title goes straight into its field, so no controller is notified during construction. Units
// come from the enclosure only when the view has none yet.
CView::CView(CSubview* enclosure, const CRect& frame, const CString& title) : title_(title)
{
    id_ = CGlobalClassLib::NextId();
    frame_ = frame;
    CUnits::SetCurrent(GetUnits());
    if (enclosure) {
        enclosure_ = enclosure;
        if (!GetUnits())
            units_ = enclosure->GetUnits();
        CUnits::SetCurrent(GetUnits());
        MakeGlue();
        window_ = enclosure->GetWindow();
        windowView_ = enclosure->GetWindowView();
        // The enclosure's global corner. With an enclosure at frame left 10 and origin 100 this is
        // 110, so a child at frame left 5 starts at global 115.
        origin_ = enclosure->GetSubviewOrigin();
        // Joins last, when window, origin and glue are already set for whatever the enclosure does
        // with a new subview.
        enclosure->AddSubview(this);
    } else {
        MakeGlue();
    }
}

// The copy gets its own id, glue and wire frame and becomes a sibling in the same enclosure. The
// glue has to exist before CopySettings(), because SetGlue() does nothing without it.
CView::CView(const CView& other) : CBoss(other), frame_(other.frame_)
{
    id_ = CGlobalClassLib::NextId();
    if (CSubview* enc = other.enclosure_) {
        enclosure_ = enc;
        units_ = other.units_;
        MakeGlue();
        window_ = enc->GetWindow();
        windowView_ = enc->GetWindowView();
        origin_ = enc->GetSubviewOrigin();
        enc->AddSubview(this);
    } else {
        MakeGlue();
    }
    CopySettings(other);
    if (other.wireFrame_) {
        wireFrame_ = PartsMaker()->MakeWireFrame(this);
        wireFrame_->CopyOptions(*other.wireFrame_);
    }
}

// The view stays in its present enclosure: only frame, settings, glue kind and wire frame options
// are taken over.
CView& CView::operator=(const CView& other)
{
    if (this == &other)
        return *this;
    CBoss::operator=(other);
    if (other.wireFrame_) {
        if (!wireFrame_)
            wireFrame_ = PartsMaker()->MakeWireFrame(this);
        wireFrame_->CopyOptions(*other.wireFrame_);
    } else if (wireFrame_) {
        CWireFrame* wf = wireFrame_;
        // The field is cleared before the delete, so code that runs during it finds no
        // half-destroyed wire frame here.
        wireFrame_ = nullptr;
        delete wf;
    }
    // The kind is set before Resize(), since SetFrame() renews the glue with whatever kind it
    // finds.
    if (glue_ && other.glue_)
        glue_->Set(other.glue_->GetKind());
    Resize(other.frame_);
    CopySettings(other);
    return *this;
}

namespace {
std::vector<CView::GoneHook>& GoneHooks()
{
    // Made on first use, so a hook can be added during static initialization of another source
    // file.
    static std::vector<CView::GoneHook> hooks;
    return hooks;
}
}  // namespace

void CView::AddGoneHook(GoneHook hook)
{
    for (GoneHook h : GoneHooks())
        if (h == hook)
            return;
    GoneHooks().push_back(hook);
}

// Derived parts are already destroyed here, so a hook can use the pointer as an address to forget
// but not as the derived view it was.
CView::~CView()
{
    for (GoneHook h : GoneHooks())
        h(this);
    // Without this, a later release would compare against a dead address, which a new view might
    // by then occupy.
    if (gPressedView == this)
        gPressedView = nullptr;
    if (CSwitchBoard::GetUpdateTarget() == this)
        CSwitchBoard::SetUpdateTarget(nullptr);
    if (enclosure_)
        enclosure_->RemoveSubview(this);
    delete glue_;
    glue_ = nullptr;
    delete ownEnvironment_;
    ownEnvironment_ = nullptr;
    if (wireFrame_) {
        CWireFrame* wf = wireFrame_;
        wireFrame_ = nullptr;
        delete wf;
    }
}

// Flags are written directly, so overrides of Show() or Enable() do not run, while title,
// environment and glue go through their setters. If the source has no environment of its own, the
// one this view may have is kept.
void CView::CopySettings(const CView& o)
{
    command_ = o.command_;
    secondCommand_ = o.secondCommand_;
    visible_ = o.visible_;
    active_ = o.active_;
    xvtWindow_ = o.xvtWindow_;
    SetTitle(o.title_);
    if (o.ownEnvironment_)
        SetEnvironment(*o.ownEnvironment_, 0);
    enabled_ = o.enabled_;
    SetGlue(o.GetGlue());
    units_ = o.units_;
}

short CView::ShowOrHide(short show, long glue)
{
    if (show)
        Show();
    else
        Hide();
    SetGlue(glue);
    return 1;
}

// Title and notifications.

void CView::SetTitle(const CString& title)
{
    // Stored before the notification, so a controller that asks for the title in response already
    // gets the new one.
    title_ = title;
    if (GetController())
        NotifyController(20002, CString(title_));
}

// For kind 0, code 20002 replaces the title, 20003 empties it and 20004 appends: "Ab" with text
// "c" becomes "Abc". Codes 20002 and 20004 without a text value go on to the base class.
void CView::DoNotify(long kind, long code, CObjectRWC* data)
{
    if (kind == 0) {
        CTdiValue* v = PwrCast<CTdiValue>(data);
        if (code == 20002 && v) {
            SetTitle(v->GetText());
            return;
        }
        if (code == 20003) {
            SetTitle(CString());
            return;
        }
        if (code == 20004 && v) {
            SetTitle(GetTitle() + v->GetText());
            return;
        }
    }
    CBoss::DoNotify(kind, code, data);
}

// Commands, timer and user events.

void CView::DoCommand(long command, CObjectRWC* data)
{
    // May be null. The three commands below end here even then and do not climb to the enclosure.
    CTdiController* c = PwrCast<CTdiController>(GetController());
    switch (command) {
    case 20009:
        if (c)
            c->Suspend();
        return;
    case 20010:
        if (c)
            c->Resume();
        return;
    case 20011:
        if (GetController())
            NotifyController(20002, CString(title_));
        return;
    default:
        CBoss::DoCommand(command, data);
        // The base class handles the command first. During a broadcast it does not climb, so an
        // enclosure is not handed its own broadcast back by each subview.
        if (!IsBroadcasting() && enclosure_)
            enclosure_->DoCommand(command, data);
    }
}

void CView::DoTimer(long timerId)
{
    if (IsBroadcasting())
        return;
    if (enclosure_)
        enclosure_->DoTimer(timerId);
}

void CView::DoUser(long userId, void* data)
{
    if (IsBroadcasting() || !enclosure_)
        return;
    // Climbs until the enclosure is the window itself, then goes directly to the window's owner,
    // bypassing the window's DoUser(). Without an owner the event is dropped.
    if (enclosure_ != windowView_) {
        enclosure_->DoUser(userId, data);
    } else if (CBoss* doc = windowView_->GetOwnerBoss()) {
        doc->DoUser(userId, data);
    }
}

// Flags.

void CView::Show() { visible_ = 1; }
// Like its three neighbours, this changes the flag alone: nothing is redrawn and the focus does
// not move.
void CView::Hide() { visible_ = 0; }
void CView::Disable() { enabled_ = 0; }
void CView::Enable() { enabled_ = 1; }

short CView::CanTakeFocus() const { return AcceptsFocus() && IsVisible() && IsEnabled(); }

// Gives the key focus to this view or, if it cannot take it, to the nearest enclosure that can. A
// disabled view is left as it is.
void CView::Activate()
{
    if (!IsEnabled())
        return;
    CView* holder = nullptr;
    if (CanTakeFocus()) {
        holder = this;
    } else {
        for (CSubview* e = enclosure_; e; e = e->GetEnclosure())
            if (e->CanTakeFocus()) {
                holder = e;
                break;
            }
    }
    if (holder) {
        CView* current = GetFocusedView();
        // Ends repeated calls early, so activating the current holder again does not touch the
        // toolkit focus.
        if (current == holder && active_) {
            return;
        }
        // The old holder goes first: its Deactivate() passes null to SetKeyFocus() of its
        // enclosure, which may be the same enclosure that is told of the new holder next.
        if (current && current != holder)
            current->Deactivate();
        if (CSubview* he = holder->GetEnclosure())
            he->SetKeyFocus(holder);
        CView* win = windowView_;
        // A view without a window counts as being in a visible one. The toolkit focus moves only
        // if view, window and holder are usable and the holder has changed.
        bool winVisible = !win || win->IsVisible();
        if (IsVisible() && IsEnabled() && winVisible && holder->IsVisible() && holder->IsEnabled() &&
            holder != current) {
            if (WINDOW w = holder->GetFocusObject())
                xvt_scr_set_focus_vobj(w);
        }
    }
    // Set on this view even when an enclosure holds the focus for it, or when no holder was found.
    active_ = 1;
}

void CView::Deactivate()
{
    if (CanTakeFocus() && enclosure_)
        enclosure_->SetKeyFocus(nullptr);
    active_ = 0;
}

// Mouse.

void CView::MouseDouble(CPoint, short, short, short)
{
    // 20003 is the initial value of both command fields and means that nothing is sent.
    if (secondCommand_ != 20003)
        DoCommand(secondCommand_, this);
}

void CView::MouseDown(CPoint, short, short, short) { gPressedView = this; }
void CView::MouseMove(CPoint, short, short, short) {}

void CView::MouseUp(CPoint, short, short, short)
{
    // The press is cleared before the command goes out, since handling it may start anything, even
    // the end of this view. A release counts as a click only on the view that was pressed.
    CView* pressed = gPressedView;
    gPressedView = nullptr;
    if (command_ != 20003 && pressed == this)
        DoCommand(command_, this);
}

// FindMouseTarget() picks the view under the point, then that view may put its wire frame in its
// place. The point is changed in the caller's variable.
CView* CView::MouseTargetAt(CPoint& p)
{
    CView* target = FindMouseTarget(p);
    target = target->GetMouseTarget(p);
    GlobalToLocal(p, target);
    return target;
}

void CView::DispatchMouse(CPoint p, short button, short shift, short control, MouseHandler handler)
{
    // A disabled view still passes mouse events on while it is movable or sizable, so its wire
    // frame can work.
    if (!IsEnabled() && !IsSizable() && !IsMovable())
        return;
    // The handler is called on the target itself, not through its DoMouse methods. Calls through a
    // pointer to a virtual member still reach the target's override.
    CView* target = MouseTargetAt(p);
    (target->*handler)(p, button, shift, control);
}

void CView::DoMouseDouble(CPoint p, short b, short s, short c) { DispatchMouse(p, b, s, c, &CView::MouseDouble); }
void CView::DoMouseDown(CPoint p, short b, short s, short c) { DispatchMouse(p, b, s, c, &CView::MouseDown); }
void CView::DoMouseMove(CPoint p, short b, short s, short c) { DispatchMouse(p, b, s, c, &CView::MouseMove); }
void CView::DoMouseUp(CPoint p, short b, short s, short c) { DispatchMouse(p, b, s, c, &CView::MouseUp); }

// With either option on, the wire frame takes all mouse events, so the view's own click commands
// are not sent.
CView* CView::GetMouseTarget(const CPoint&)
{
    if (wireFrame_ && (wireFrame_->IsMovableOption() || wireFrame_->IsSizableOption()))
        return wireFrame_;
    return this;
}

// Keys.

void CView::DoKey(const KeyEvent& key)
{
    if (enclosure_)
        enclosure_->DoKey(key);
}

void CView::DispatchKey(const KeyEvent& key) { DoKey(key); }

void CView::DoHScroll(int, long) {}
void CView::DoVScroll(int, long) {}

// Geometry.

CRect CView::GetGlobalFrame() const
{
    CRect r = GetFrame();
    r.Offset(origin_);
    return r;
}

// The global extent cut by every enclosure up the tree. An extent of 0 to 200 at origin 50 gives
// 50 to 250, and an enclosure visible from 50 to 150 leaves 50 to 150.
CRect CView::GetVisibleFrame() const
{
    CRect r = GetExtent();
    r.Offset(origin_);
    if (enclosure_)
        r.IntersectWith(enclosure_->GetVisibleFrame());
    return r;
}

CRect CView::GetSizeRect() const { return CRect(0, 0, frame_.Width(), frame_.Height()); }

// The origin that children of this view get: its own global top left corner.
CPoint CView::GetSubviewOrigin() const { return CPoint(frame_.left + origin_.x, frame_.top + origin_.y); }

void CView::MoveOrigin(const CPoint& delta)
{
    origin_ += delta;
    // The wire frame is placed in global coordinates, so it has to follow each change of origin or
    // frame.
    if (wireFrame_)
        wireFrame_->SetFrame(GetGlobalFrame());
}

// A negative width or height is stored as 0. The glue is then not renewed, so it is not set again
// from a frame that had to be corrected.
void CView::SetFrame(const CRect& r)
{
    frame_ = r;
    bool corrected = false;
    if (frame_.Width() < 0) {
        frame_.SetWidth(0);
        corrected = true;
    }
    if (frame_.Height() < 0) {
        frame_.SetHeight(0);
        corrected = true;
    }
    if (wireFrame_)
        wireFrame_->SetFrame(GetGlobalFrame());
    if (!corrected && glue_ && glue_->GetKind() != 0)
        SetGlue(glue_->GetKind());
}

// Glue and wire frame.

void CView::SetGlueObject(CGlue* glue, short deleteOld)
{
    // Handing in the present glue again does not delete it. With deleteOld 0 the old object stays
    // with whoever else holds it.
    if (deleteOld && glue_ != glue)
        delete glue_;
    glue_ = glue;
}

long CView::GetGlue() const { return glue_ ? glue_->GetKind() : 0; }

void CView::SetGlue(long kind)
{
    // A view without an enclosure ignores the request, so a kind set before the view has joined
    // one is lost.
    if (enclosure_ && glue_)
        glue_->Set(kind);
}

void CView::ApplyGlue()
{
    if (glue_)
        glue_->Apply();
}

short CView::IsMovable() const { return wireFrame_ ? wireFrame_->IsMovableOption() : 0; }
short CView::IsSizable() const { return wireFrame_ ? wireFrame_->IsSizableOption() : 0; }

// Turning the option off never makes a wire frame, and an existing one is kept for later use.
void CView::SetMovable(short flag)
{
    if (!enclosure_)
        return;
    if (flag) {
        if (!wireFrame_)
            wireFrame_ = PartsMaker()->MakeWireFrame(this);
        wireFrame_->SetMovableOption(1);
    } else if (wireFrame_) {
        wireFrame_->SetMovableOption(0);
    }
}

void CView::SetSizable(short flag)
{
    if (!enclosure_)
        return;
    if (flag) {
        if (!wireFrame_)
            wireFrame_ = PartsMaker()->MakeWireFrame(this);
        wireFrame_->SetSizableOption(1);
    } else if (wireFrame_) {
        wireFrame_->SetSizableOption(0);
    }
}

// The view takes ownership: the previous wire frame is deleted unless it is the same object, and
// null simply removes it.
void CView::SetWireFrame(CWireFrame* wf)
{
    if (wireFrame_ && wireFrame_ != wf)
        delete wireFrame_;
    wireFrame_ = wf;
}

// Environment.

const CEnvironment* CView::GetEnvironment() const
{
    if (ownEnvironment_)
        return ownEnvironment_;
    for (const CView* e = enclosure_; e; e = e->GetEnclosure())
        if (e->ownEnvironment_)
            return e->ownEnvironment_;
    if (windowView_)
        if (const CEnvironment* d = windowView_->GetOwnerEnvironment())
            return d;
    if (const CEnvironment* d = GetOwnerEnvironment())
        return d;
    static const CEnvironment plain;
    return &plain;
}

void CView::SetEnvironment(const CEnvironment& env, short inherited)
{
    // A copy, because the assignment below can overwrite the very environment that this font comes
    // from.
    CFont before = GetEnvironment()->GetFont();
    if (!inherited) {
        if (ownEnvironment_) {
            if (ownEnvironment_ != &env)
                *ownEnvironment_ = env;
        } else {
            ownEnvironment_ = new CEnvironment(env);
        }
    }
    const CFont& after = GetEnvironment()->GetFont();
    // The copy protects the argument from an override of SetFont() that changes the environment
    // holding it.
    if (after != before)
        SetFont(CFont(after), 1);
}

void CView::SetFont(const CFont& font, short inherited)
{
    if (inherited)
        return;
    // The first own font copies the whole environment in effect, so from then on the view no
    // longer inherits colours or other settings either.
    if (!ownEnvironment_)
        ownEnvironment_ = new CEnvironment(*GetEnvironment());
    ownEnvironment_->SetFont(font);
}

// Drawing.

void CView::Invalidate(const CRect& local)
{
    // The null rectangle stands for the whole view. Both forms are local and become global before
    // they reach the drawing context.
    CRect r = (local == CGlobalClassLib::GetNullRect()) ? GetSizeRect() : local;
    CRect g = GlobalCopy(r, this);
    CDrawingContext dc(this);
    dc.Invalidate(g);
}

void CView::Draw(const CRect& clip)
{
    if (wireFrame_ && wireFrame_->IsShown())
        wireFrame_->Draw(clip);
}

void CView::DoDraw(const CRect& clipIn)
{
    if (!IsVisible())
        return;
    CRect clip = clipIn;
    if (clip == CGlobalClassLib::GetNullRect())
        clip = enclosure_ ? enclosure_->GetVisibleFrame() : GetVisibleFrame();
    if (PrepareToDraw(clip))
        Draw(clip);
    // Reset even when nothing was drawn, because PrepareToDraw() sets the clip before it decides.
    if (WINDOW w = GetXVTWindow())
        xvt_dwin_set_clip(w, nullptr);
}

// Sets units and clip, then tells whether drawing is needed. Outside an update the answer is
// always yes; during one it depends on what the toolkit reports for the area.
short CView::PrepareToDraw(const CRect& r)
{
    CUnits::SetCurrent(GetUnits());
    RCT rct;
    CRectToRct(r, &rct);
    WINDOW w = GetXVTWindow();
    if (w)
        xvt_dwin_set_clip(w, &rct);
    if (!CSwitchBoard::IsInUpdate())
        return 1;
    if (!w)
        return 0;
    if (wireFrame_ && wireFrame_->IsShown()) {
        // A shown wire frame widens the tested area by 6 pixels, converted to units if there are
        // any. The clip set above is not changed by this.
        float mx = GetUnits() ? GetUnits()->PixelsToUnitsX(6) : 6.0f;
        float my = GetUnits() ? GetUnits()->PixelsToUnitsY(6) : 6.0f;
        CRect g = GetGlobalFrame();
        g.Inflate(mx, my);
        if (enclosure_)
            g.IntersectWith(enclosure_->GetVisibleFrame());
        CRectToRct(g, &rct);
    }
    return xvt_dwin_is_update_needed(w, &rct) ? 1 : 0;
}

void CView::PrintDraw(const CRect& clip)
{
    if (!IsVisible())
        return;
    CUnits* u = GetUnits();
    // Selected before PrepareToDraw(), so that the clip is converted with the same factors as the
    // contents.
    if (u)
        u->SelectFactors(1);
    if (PrepareToDraw(clip))
        PrintContents(clip);
    // PrintContents() has already gone back to factors 0; this covers the case where it was not
    // called.
    if (u)
        u->SelectFactors(0);
}

// Selects the factors itself, so it can also be called without PrintDraw().
void CView::PrintContents(const CRect& clip)
{
    CUnits* u = GetUnits();
    if (u)
        u->SelectFactors(1);
    Draw(clip);
    if (u)
        u->SelectFactors(0);
}

// Moving to another enclosure.

void CView::SetEnclosure(CSubview* enclosure)
{
    // An enclosure is required: null is reported as fatal error 2500.
    if (!enclosure)
        PwrFatalError(2500, kFile, 485);
    if (enclosure != enclosure_ && enclosure_)
        enclosure_->RemoveSubview(this);
    enclosure_ = enclosure;
    window_ = enclosure->GetWindow();
    windowView_ = enclosure->GetWindowView();
    origin_ = enclosure->GetSubviewOrigin();
    // Has to follow the change of enclosure_, since SetGlue() ignores a view without one.
    SetGlue(CGlue::kKeep);
    enclosure->AddSubview(this);
    if (UsesInheritedEnvironment()) {
        const CEnvironment* env = enclosure->GetEnvironment();
        CEnvironment copy(*env);
        SetEnvironment(copy, 1);
        // Called explicitly because SetEnvironment() with inherited set stores nothing, sees no
        // font change and so does not call SetFont(). Overrides learn of the new enclosure's font
        // here.
        SetFont(copy.GetFont(), 1);
    }
    if (wireFrame_) {
        wireFrame_->SetEnclosure(enclosure);
        // Taken out of the enclosure's list again: the wire frame belongs to this view, which
        // draws it and hands it the mouse.
        enclosure->RemoveSubview(wireFrame_);
        wireFrame_->SetFrame(GetGlobalFrame());
    }
}

// Toolkit window.

WINDOW CView::GetXVTWindow() const
{
    if (xvtWindow_)
        return xvtWindow_;
    // Without a window of its own, the view draws in that of the nearest enclosure that has one,
    // or gets NULL_WIN.
    for (const CSubview* e = enclosure_; e; e = e->GetEnclosure())
        if (WINDOW w = e->GetOwnXVTWindow())
            return w;
    return NULL_WIN;
}

long CView::GetXVTType() const { return xvt_vobj_get_type(GetXVTWindow()); }

// Diagnostics.

CString CView::KeyName(int code)
{
    static const char* const kPad[] = {"keypad '*'", "keypad '-'", "keypad '+'", "keypad '/'", "keypad '.'",
                                       "keypad '='"};
    char buf[64];
    switch (code) {
    case 3: return "Enter";
    case 9: return "'\t'";
    case 10: return "'\n'";
    case 13: return "'\r'";
    case 27: return "Escape";
    case 127: return "delete";
    case 301: return "up arrow";
    case 302: return "down arrow";
    case 303: return "right arrow";
    case 304: return "left arrow";
    case 305: return "previous screen";
    case 306: return "next screen";
    case 307: return "line home";
    case 308: return "line end";
    case 309: return "home";
    case 310: return "end";
    case 312: return "insert";
    case 313: return "word left";
    case 314: return "word right";
    case 315: return "back tab";
    case 316: return "help";
    case 317: return "clear";
    case 328: return "copy";
    case 329: return "cut";
    case 330: return "paste";
    default: break;
    }
    // Ten keypad digits in a row: 321 gives 321 - 318, keypad '3'. The buffer is local, but the
    // returned CString is built from it before it goes.
    if (code >= 318 && code <= 327) {
        std::snprintf(buf, sizeof buf, "keypad '%d'", code - 318);
        return buf;
    }
    // Counted from 1: 335 gives function key 5, and 345 gives function key 15.
    if (code >= 331 && code <= 345) {
        std::snprintf(buf, sizeof buf, "function key %d", code - 330);
        return buf;
    }
    if (code >= 346 && code <= 354)
        return "function key >= 16";
    if (code >= 372 && code <= 377)
        return kPad[code - 372];
    // Any other code shows as character and number: 65 gives "A (65)".
    std::snprintf(buf, sizeof buf, "%c (%d)", code, code);
    return buf;
}

// The type is the index into the table, so the order of names matters: 10 gives "E_CHAR". The text
// is static and is not freed by the caller.
const char* CView::EventName(int type)
{
    static const char* const kNames[] = {"E_CREATE", "E_DESTROY", "E_FOCUS", "E_SIZE", "E_UPDATE", "E_CLOSE",
                                         "E_MOUSE_DOWN", "E_MOUSE_UP", "E_MOUSE_MOVE", "E_MOUSE_DBL", "E_CHAR",
                                         "E_VSCROLL", "E_HSCROLL", "E_COMMAND", "E_FONT", "E_CONTROL", "E_TIMER",
                                         "E_QUIT", "E_HELP", "E_USER", "E_CXO"};
    if (type >= 0 && type <= 20)
        return kNames[type];
    return "Unknown XVT event type";
}
