/*
 * Runs the Gallery window and the desktop part that opens, docks and measures it. The window has
 * two modes, told apart by expanded_: a narrow one docked at a side of the main frame, and an
 * organising one widened to at least the frame's client width. DoCommand switches modes, SetWidth
 * resizes and ShowModeViews derives what is visible from expanded_, so that flag has to be set
 * before either call. Controls are looked up by number through View, which gives null for an
 * absent one, so callers test the result. UpdateButtons recomputes enabling from the document's
 * open tab, folder and entry. The desktop reaches the window through the document in doc_.
 */
#include "gallerywin/AlbumWin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CScroller.h"
#include "framework/views/SubviewBase.h"
#include "framework/views/TCommand.h"
#include "framework/core/CommandQueue.h"
#include "framework/core/CApplication.h"
#include "framework/core/CNAV.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "exchange/online/ZezudEzoService.h"
#include "foundation/String.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AddGalleryFilesAction.h"
#include "gallerywin/GalleryViews.h"
#include "layouts/app/AppViewFactory.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "ui/PathPreferences.h"
#include "ui/CueCards.h"
#include "framework/views/ViewCompanion.h"
#include "xvt/xvt.h"

namespace {

WINDOW TaskContainer() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

// The rectangle starts zeroed and stays so when there is no toolkit window yet, which is why
// callers test for an empty result before moving anything.
IntRect OuterRect(const CWindow* w)
{
    RCT r{};
    if (w && w->GetOwnXVTWindow())
        xvt_vobj_get_outer_rect(w->GetOwnXVTWindow(), &r);
    return IntRect::FromRCT(r);
}

IntRect FrameClient()
{
    RCT r{};
    xvt_vobj_get_client_rect(TaskContainer(), &r);
    return IntRect::FromRCT(r);
}

// Where the window is kept: the main frame's client area, else the screen.
IntRect PlacementBounds()
{
    const IntRect frame = FrameClient();
    if (!frame.IsEmpty())
        return frame;
    // Reached when the main frame has no usable client area; the screen's own client area then
    // limits the window.
    RCT r{};
    xvt_vobj_get_client_rect(static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &r);
    return IntRect::FromRCT(r);
}

// Copies the text out, since the String it is loaded into ends with this call.
std::string Res(long id)
{
    String s;
    LoadResString(s, id);
    return s.CStr();
}

// Whether the view and every view around it are shown (below `upTo`, when given).
bool ShownWithEnclosures(const CView* v, const CView* upTo = nullptr)
{
    // `upTo` itself is not tested, so passing the window asks about the views inside it whether or
    // not the window is shown. Without it the walk goes to the outermost enclosure.
    for (; v && v != upTo; v = v->GetEnclosure())
        if (!v->IsVisible())
            return false;
    return true;
}

// Moves a view horizontally by dx.
void ShiftView(CView* v, float dx)
{
    if (!v || dx == 0)
        return;
    CRect f = v->GetFrame();
    f.Offset(dx, 0);
    v->Resize(f);
}

// The captions of the organising panel, each under its control, with the underline mark of its
// shortcut letter. The add-texts sit on the tab pages, each in a holder of its own.
struct PanelCaption {
    // All four are view numbers. A holder of 0 means that the caption and its mark are moved one
    // by one; otherwise the holder is moved and carries both. Control 1658 appears twice because
    // each tab page has its own add-text for it.
    long control, caption, mark, holder;
};
constexpr PanelCaption kPanelCaptions[] = {
    {1659, 1661, 2685, 0}, {1658, 2727, 2726, 2724}, {1658, 2735, 2734, 2732}, {1660, 1663, 2691, 0},
    {1767, 1768, 2687, 0}, {1769, 2701, 2703, 0},    {2221, 2223, 2681, 0},
};
// Space kept between two captions.
constexpr float kCaptionGap = 6;

// A control of the window in its keyboard navigator: reachable while it and every view around it
// are shown and it is enabled (the mode panels hide whole bars of controls).
class GalleryControlEntry : public ViewCompanion {
public:
    using ViewCompanion::ViewCompanion;
    // Asked anew each time, so an entry appended once stays right when the mode or the tab
    // changes.
    bool IsNavigable() const override { return GetTarget()->IsEnabled() && ShownWithEnclosures(GetTarget()); }
};

}  // namespace

// A piece of work run from the application's queue.
class ShortcutTask : public TCommand {
public:
    ShortcutTask(CommandQueue* app, std::function<void()> work) : TCommand(app, 0, 1), work_(std::move(work)) {}
    short Do() override
    {
        work_();
        return 1;
    }

private:
    // The work runs after the code that queued it has returned, so it must hold by value what it
    // needs and look up again what may have gone by then.
    std::function<void()> work_;
};

// A hook that is installed by assigning to the returned reference. Being a local static, it is
// built at the first call, so it can be set during start-up in any order. FillSourceList treats an
// unset hook as no sources.
std::function<bool()>& TAlbumWin::ScanSources()
{
    static std::function<bool()> sources;
    return sources;
}

// The hook for choosing files: it gets a text, whether projects are wanted, and the place for the
// result. A false return or an empty file list means that nothing is added.
std::function<bool(const std::string&, bool, TAlbumWin::ChosenFiles*)>& TAlbumWin::ChooseFiles()
{
    static std::function<bool(const std::string&, bool, ChosenFiles*)> choose;
    return choose;
}

// The tab is brought to the front before the files are chosen, so it stays in front even when the
// choice is called off.
void TAlbumWin::AddPhotosOrProjects(bool projects)
{
    TAlbumDoc* doc = GetAlbumDoc();
    if (!doc || !ChooseFiles())
        return;
    ShowTab(projects);
    ChosenFiles chosen;
    if (!ChooseFiles()(Res(projects ? 1668 : 1682), projects, &chosen) || chosen.files.empty())
        return;
    // One step into the tab's default album ("My Photos", "My Projects").
    AddFilesToGallery(*doc, chosen.files, chosen.type, chosen.typeChosen, "");
    UpdateButtons(true);
}

// Unlike AddPhotosOrProjects, this adds to whichever folder is open, behind its last entry. The
// kind of files follows from the open tab.
void TAlbumWin::AddToOpenFolder()
{
    TAlbumDoc* doc = GetAlbumDoc();
    TAlbumNode* tab = doc ? doc->GetOpenTab() : nullptr;
    TAlbumNode* folder = doc ? doc->GetOpenFolder() : nullptr;
    if (!tab || !folder || !ChooseFiles())
        return;
    const std::string title = tab->GetTitle().CStr();
    // The tabs are told apart by their titles, compared with strings 1300 (projects) and 1270
    // (images). A tab with another title takes no files, so the method ends there.
    const bool projects = title == Res(1300);
    if (!projects && title != Res(1270))
        return;
    ChosenFiles chosen;
    if (!ChooseFiles()(Res(projects ? 1668 : 1682), projects, &chosen) || chosen.files.empty())
        return;
    // With three entries the anchor is ChildAt(2); an empty folder gives a null anchor, which puts
    // the files at the top.
    TAlbumNode* anchor = folder->ChildCount() > 0 ? folder->ChildAt(folder->ChildCount() - 1) : nullptr;
    new AddGalleryFilesAction(*doc, *folder, anchor, tab, chosen.files, chosen.type, chosen.typeChosen != 0);
    UpdateButtons(true);
}

TAlbumWin::TAlbumWin(CDocument* document, const CRect& frame, const CString& title, long attributes, long windowType,
                     long menuBarId)
    : CaptureWindow(document, frame, title, attributes, windowType, menuBarId)
{
    AppViewFactory* factory = EnsureViewFactory();
    // Fills views_, which View reads, so each lookup by number has to come after this call.
    factory->CreateSubviews(this, kDescriptionId, 0, &views_);
    // The toggles of the panel and the leave button are kept for ShowModeViews, which uses them
    // when it has to redraw.
    organisingPanel_ = factory->TakeVisibilityToggle(View(1657));
    organisingButton_ = factory->TakeVisibilityToggle(View(1779));
    SubviewBase::InitializeSubviews(this);
    // An album with no tab in front (a new one) shows its photos.
    if (TAlbumDoc* doc = GetAlbumDoc(); doc && !doc->GetOpenTab())
        if (TAlbumTabView* images = GetTabView(false); images && images->GetGroup())
            images->GetGroup()->Select(images);
    // Without redraw the list is filled but the menus are not touched, hence the separate call
    // after it.
    FillSourceList(false);
    FillScanMenus();
    FillFilmMenu(GetMenuBar());
    ShowModeViews(false);
}

// Sets scanning_, which decides whether anything to do with scanning is enabled. With redraw the
// menus are rebuilt and UpdateButtons settles the two controls by its fuller conditions; without
// it they simply follow scanning_.
void TAlbumWin::FillSourceList(bool redraw)
{
    // The scanning sources in list 1769, in the sources' own order (by name); the document's list
    // holds each one's number at the same position.
    const bool listed = ScanSources() && ScanSources()();
    EntryValueList numbers;
    bool any = false;
    if (auto* list = dynamic_cast<NListButton*>(View(1769))) {
        // Emptied first, so that no old sources remain when the hook is unset or reports none.
        list->SetItems({}, -1);
        any = listed && FillTwainSourceList(list, &numbers) != 0;
        if (any)
            list->SelectIndex(0);
    }
    if (TAlbumDoc* doc = GetAlbumDoc()) {
        // Rebuilt along with the list: the index chosen in the list is the index into this one, so
        // both must keep the same length and order.
        doc->GetScanSources().clear();
        for (const EntryValue& n : numbers)
            doc->GetScanSources().push_back({0, n.value});
    }
    // Set before the menus and buttons are updated, since both read it.
    scanning_ = any;
    if (redraw) {
        FillScanMenus();
        UpdateButtons(true);
        if (CMenuBar* bar = GetMenuBar())
            UpdateMenus(bar);
        return;
    }
    SetButton(1767, scanning_, false);
    if (CView* list = View(1769))
        scanning_ ? list->Enable() : list->Disable();
}

void TAlbumWin::FillScanMenus()
{
    CMenuBar* bar = GetMenuBar();
    FillTwainSourceMenu(bar, kSingleScanMenu, 9000);
    FillTwainSourceMenu(bar, kAcquireMenu, 9100);
}

void TAlbumWin::FillFilmMenu(CMenuBar* bar)
{
    if (TZezudEzoService* service = GetZezudEzoService())
        service->AppendServiceMenuItems(bar, kFilmMenu);
}

TAlbumWin::~TAlbumWin() = default;

// Works in window-wide coordinates, because controls and captions have different enclosures, and
// applies the result as a shift, which is the same in each of them.
void TAlbumWin::FitPanelCaptions()
{
    // One slot per control: as wide as its widest caption, centred under the control, and moved
    // right where the previous slot's text would touch it.
    struct Slot {
        CView* control;
        std::vector<const PanelCaption*> captions;
        float width = 0;
    };
    std::vector<Slot> slots;
    for (const PanelCaption& c : kPanelCaptions) {
        CView* control = View(c.control);
        CView* text = View(c.caption);
        if (!control || !text)
            continue;
        // Captions of one control share a slot. The two add-texts of 1658 therefore get one width,
        // and the layout holds for either tab.
        auto it = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.control == control; });
        if (it == slots.end())
            it = slots.insert(slots.end(), Slot{control, {}, 0});
        it->captions.push_back(&c);
        it->width = std::max(it->width, text->GetFrame().Width());
    }
    // Each slot can push the next one to the right, so they must be taken in screen order, which
    // the table does not follow.
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        return a.control->GetGlobalFrame().left < b.control->GetGlobalFrame().left;
    });
    CView* bar = View(1657);
    // Starting one gap before the panel lets the first slot begin exactly at the panel's left
    // edge, but no further left.
    float previousRight = bar ? bar->GetGlobalFrame().left - kCaptionGap : -1e9f;
    for (const Slot& s : slots) {
        const CRect control = s.control->GetGlobalFrame();
        // A control from 100 to 140 with a width of 60 gives (240 - 60) / 2 = 90. If the previous
        // slot ended at 88, the slot starts at 88 + 6 = 94 instead, and the next one may not start
        // before 160.
        const float left = std::max((control.left + control.right - s.width) / 2, previousRight + kCaptionGap);
        previousRight = left + s.width;
        for (const PanelCaption* c : s.captions) {
            CView* text = View(c->caption);
            const CRect now = text->GetGlobalFrame();
            // Centres a narrower caption in its slot: 40 wide in a slot of 60 at 94 goes to 104.
            // Rounding the target puts the text on a whole coordinate.
            const float dx = std::round(left + (s.width - now.Width()) / 2) - now.left;
            if (CView* holder = c->holder ? View(c->holder) : nullptr) {
                ShiftView(holder, dx);
                CRect f = holder->GetFrame();
                // The text's frame is relative to the holder, so the holder's left edge is added.
                // The holder only grows, to keep the end of the text from being cut off.
                f.right = std::max(f.right, f.left + text->GetFrame().right);
                holder->CView::SetFrame(f);
            } else {
                ShiftView(text, dx);
                ShiftView(View(c->mark), dx);
            }
        }
    }
}

// Frames are widened where the words need it and never narrowed, so a second call with the same
// words leaves the sizes as they are.
void TAlbumWin::FitBalloons()
{
    // A balloon's texts follow their words; the balloon grows to hold them.
    for (long id : {1792L, 1798L}) {
        auto* balloon = dynamic_cast<CSubview*>(View(id));
        if (!balloon)
            continue;
        CRect f = balloon->GetFrame();
        for (std::size_t i = 0; i < balloon->SubviewCount(); ++i)
            if (auto* text = dynamic_cast<CText*>(balloon->SubviewAt(i))) {
                CRect t = text->GetFrame();
                // A text at left 10 with a measured width of 52.3 gets the right edge 10 + 53 + 1
                // = 64, unless its frame already reaches further.
                t.right = std::max(t.right, t.left + std::ceil(text->GetTextWidth()) + 1);
                text->CView::SetFrame(t);
                f.right = std::max(f.right, f.left + t.right);
            }
        balloon->CView::SetFrame(f);
        // Clear of the leave button beside it, as far as the window's edge allows.
        if (CView* leave = View(1779)) {
            const CRect b = balloon->GetGlobalFrame();
            const float over = b.right - (leave->GetGlobalFrame().left - 1);
            // With the leave button at 200 and a balloon from 20 to 215, over is 215 - 199 = 16
            // and the balloon moves to 4. A balloon starting at 10 moves by 10 only, so that it
            // does not leave the window on the left.
            if (over > 0)
                ShiftView(balloon, -std::min(over, std::max(0.0f, b.left)));
        }
    }
}

TAlbumDoc* TAlbumWin::GetAlbumDoc() const { return dynamic_cast<TAlbumDoc*>(GetDocument()); }

// The one place that ties a number to the field the view factory filled. An unlisted number or an
// unfilled field ends as null through the cast. A control that is to be found by number needs a
// case here.
CView* TAlbumWin::View(long id) const
{
    CObjectRWC* o = nullptr;
    switch (id) {
    case 1101: o = views_.view1101; break;
    case 1790: o = views_.view1790; break;
    case 1792: o = views_.view1792; break;
    case 1793: o = views_.view1793; break;
    case 1794: o = views_.view1794; break;
    case 1795: o = views_.view1795; break;
    case 1791: o = views_.view1791; break;
    case 2724: o = views_.view2724; break;
    case 2727: o = views_.view2727; break;
    case 2726: o = views_.view2726; break;
    case 1796: o = views_.view1796; break;
    case 1798: o = views_.view1798; break;
    case 1799: o = views_.view1799; break;
    case 1800: o = views_.view1800; break;
    case 1801: o = views_.view1801; break;
    case 1797: o = views_.view1797; break;
    case 2732: o = views_.view2732; break;
    case 2735: o = views_.view2735; break;
    case 2734: o = views_.view2734; break;
    case 1102: o = views_.view1102; break;
    case 1103: o = views_.view1103; break;
    case 1104: o = views_.view1104; break;
    case 1105: o = views_.view1105; break;
    case 1106: o = views_.view1106; break;
    case 1216: o = views_.view1216; break;
    case 1664: o = views_.view1664; break;
    case 1668: o = views_.view1668; break;
    case 1666: o = views_.view1666; break;
    case 1667: o = views_.view1667; break;
    case 1472: o = views_.view1472; break;
    case 1473: o = views_.view1473; break;
    case 1226: o = views_.view1226; break;
    case 1227: o = views_.view1227; break;
    case 1779: o = views_.view1779; break;
    case 1657: o = views_.view1657; break;
    case 1658: o = views_.view1658; break;
    case 1659: o = views_.view1659; break;
    case 1660: o = views_.view1660; break;
    case 1661: o = views_.view1661; break;
    case 1663: o = views_.view1663; break;
    case 1767: o = views_.view1767; break;
    case 1768: o = views_.view1768; break;
    case 1769: o = views_.view1769; break;
    case 2221: o = views_.view2221; break;
    case 2223: o = views_.view2223; break;
    case 2681: o = views_.view2681; break;
    case 2685: o = views_.view2685; break;
    case 2687: o = views_.view2687; break;
    case 2691: o = views_.view2691; break;
    case 2701: o = views_.view2701; break;
    case 2703: o = views_.view2703; break;
    default: break;
    }
    return dynamic_cast<CView*>(o);
}

CButton* TAlbumWin::Button(long id) const { return dynamic_cast<CButton*>(View(id)); }

TAlbumFolderContainerView* TAlbumWin::GetFolderContainer() const
{
    return dynamic_cast<TAlbumFolderContainerView*>(View(1473));
}

TAlbumImageContainerView* TAlbumWin::GetImageContainer() const
{
    return dynamic_cast<TAlbumImageContainerView*>(View(1227));
}

TAlbumTabView* TAlbumWin::GetTabView(bool projects) const
{
    return dynamic_cast<TAlbumTabView*>(View(projects ? 1105 : 1103));
}

// Returns early when the state already matches, so that the frequent calls from UpdateButtons do
// not repaint controls that have not changed.
void TAlbumWin::SetButton(long id, bool enabled, bool redraw)
{
    CView* v = View(id);
    if (!v || (v->IsEnabled() != 0) == enabled)
        return;
    enabled ? v->Enable() : v->Disable();
    if (redraw)
        v->Invalidate(v->GetSizeRect());
}

int TAlbumWin::OuterWidth() const { return OuterRect(this).Width(); }

// Gives the outer width at which the panel clears the left part by 8. With a width of 600, a panel
// starting at 300 and a left part ending at 420, it is 600 + 420 + 8 - 300 = 728.
int TAlbumWin::PanelWidth() const
{
    // The panel and the add-texts follow the window's right edge; the leave button and the
    // balloons stay at its left. The panel has to start right of them.
    float panelLeft = 1e9f, leftPartRight = -1e9f;
    for (long id : {1657L, 2724L, 2732L})
        if (CView* v = View(id))
            panelLeft = std::min(panelLeft, v->GetGlobalFrame().left);
    for (long id : {1779L, 1792L, 1798L})
        if (CView* v = View(id))
            leftPartRight = std::max(leftPartRight, v->GetGlobalFrame().right);
    // One of the two groups had no view, so its starting value is still there. The 0 then drops
    // out of the maximum taken by the caller.
    if (panelLeft > 1e8f || leftPartRight < -1e8f)
        return 0;
    constexpr float kPanelGap = 8;
    return OuterWidth() + int(std::ceil(leftPartRight + kPanelGap - panelLeft));
}

void TAlbumWin::BringToFront()
{
    // The base class's Show is used, which leaves out the refresh of all views that this class's
    // own Show adds.
    if (!IsVisible())
        CaptureWindow::Show();
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        if (CDesktop* d = g->GetDesktop())
            d->SetFrontWindow(this);
}

void TAlbumWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOrganize: {
        BringToFront();
        // In organising mode already, a repeated command only brings the window to the front;
        // measuring again would store the wide width as the one to return to.
        if (!expanded_) {
            ShowCueCard(String("aaab"), GetAlbumDoc());
            // The card's loop runs queued work, which may have closed the Gallery and this window.
            if (!IsGalleryOpen() || TGalleryAccess::Get()->GetGalleryWindow() != this)
                return;
            const int w = OuterWidth();
            const int t = FrameClient().Width();
            // WidenTemporarily has already stored the narrow width when this flag is set, and the
            // present width is the widened one, so savedWidth_ must be left alone.
            if (keepSavedWidth_)
                keepSavedWidth_ = 0;
            else
                savedWidth_ = w;
            savedLeft_ = OuterRect(this).left;
            expanded_ = 1;
            const bool shown = IsVisible() != 0;
            // Hidden while captions, width and views change, so that the steps in between are not
            // seen. The Show at the end also refreshes the views.
            if (shown)
                CaptureWindow::Hide();
            // The captions are measured in the window's font, which the window has by now.
            FitPanelCaptions();
            FitBalloons();
            // The widest of three: the present width, the frame's client width and what the panel
            // needs. With 300, 1000 and 728 the window becomes 1000 wide.
            SetWidth(false, std::max({w, t, PanelWidth()}));
            ShowModeViews(true);
            Invalidate(GetSizeRect());
            Show();
        }
        BringToFront();
        return;
    }
    case kLeaveOrganize: {
        if (IsVisible())
            CaptureWindow::Hide();
        // Cleared before SetWidth: with a savedWidth_ of 0, SetWidth would otherwise take its own
        // way out of organising mode.
        expanded_ = 0;
        SetWidth(false, savedWidth_);
        // Back on the side it was docked on before it widened, beside the project windows
        // rather than over them.
        if (const IntRect outer = OuterRect(this); savedLeft_ != kNoLeft && !outer.IsEmpty() && outer.left != savedLeft_)
            WindowPlacer::MoveOuterRect(this, outer.Offset(IntPoint(savedLeft_ - outer.left, 0)));
        Invalidate(GetSizeRect());
        ShowModeViews(true);
        if (TAlbumDoc* doc = GetAlbumDoc(); doc && doc->IsModified() && !doc->SaveGallery())
            doc->TellSaveFailure();  // the changes stay, to be saved at the next leave or close
        Show();
        return;
    }
    case kAddPhotos:
        AddPhotosOrProjects(false);
        return;
    case kAddProjects:
        AddPhotosOrProjects(true);
        return;
    case kAddToFolder:
        AddToOpenFolder();
        return;
    case kSourceList:
        if (CView* list = View(1769))
            SetSelectedView(list);
        return;
    // Swallowed here, so that the base class does not act on them.
    case 20002:
    case 20003:
        return;
    default:
        CaptureWindow::DoCommand(command, data);
    }
}

void TAlbumWin::DoMenuCommand(long command, short shift, short control)
{
    // Stopped before the base class, as DoCommand does for the same number. 20002 is passed on
    // from here.
    if (command == 20003)
        return;
    CaptureWindow::DoMenuCommand(command, shift, control);
}

// A width of 0 asks for the normal state: it ends organising mode and takes savedWidth_, or keeps
// the present width when that mode is off.
void TAlbumWin::SetWidth(bool anchorRight, int width)
{
    const IntRect outer = OuterRect(this);
    const IntRect frame = PlacementBounds();
    if (width == 0) {
        if (expanded_) {
            expanded_ = 0;
            ShowModeViews(true);
            width = savedWidth_;
        } else {
            width = outer.Width();
        }
    }
    IntRect r = outer;
    // The edge nearer to the frame's side stays put. In a frame from 0 to 1000, a window from 700
    // to 1000 set to 400 becomes 600 to 1000. Equal gaps keep the right edge.
    if (anchorRight || outer.left - frame.left >= frame.right - outer.right)
        r.left = r.right - width;
    else
        r.right = r.left + width;
    // The placer keeps the rectangle within the main frame (the screen without one) where it fits.
    if (!frame.IsEmpty()) {
        // The left edge is put right last and so wins when the window is wider than the frame: 0
        // to 1200 in a frame of 1000 goes to -200 and back to 0, sticking out at the right.
        if (r.right > frame.right)
            r = r.Offset(IntPoint(frame.right - r.right, 0));
        if (r.left < frame.left)
            r = r.Offset(IntPoint(frame.left - r.left, 0));
    }
    WindowPlacer::MoveOuterRect(this, r);
}

// Can be called at any time, since views already in the wanted state are skipped. Callers pass
// false for redraw when the window is still being built or is invalidated as a whole afterwards.
void TAlbumWin::ShowModeViews(bool redraw)
{
    const auto set = [&](long id, bool shown) {
        CView* v = View(id);
        if (!v || (v->IsVisible() != 0) == shown)
            return;
        ViewVisibilityToggle* toggle = id == 1657 ? organisingPanel_.get() : id == 1779 ? organisingButton_.get() : nullptr;
        if (toggle && redraw) {
            // It redraws what it shows or uncovers.
            shown ? toggle->Show() : toggle->Hide();
            return;
        }
        shown ? v->Show() : v->Hide();
        // The view's former area is invalidated too when it is hidden, so that what lay under it
        // is painted.
        if (redraw)
            Invalidate(v->GetGlobalFrame());
    };
    const bool normal = !expanded_;
    for (long id : {1664L, 1791L, 1797L})
        set(id, normal);
    for (long id : {1657L, 1792L, 1798L, 2724L, 2732L, 1779L})
        set(id, !normal);
    // The page of the tab in front.
    TAlbumTabView* projects = GetTabView(true);
    // Without a projects tab the images page counts as the one in front, so one of the two pages
    // is shown in either case.
    const bool projectsOn = projects && projects->IsOn();
    set(1790, !projectsOn);
    set(1796, projectsOn);
    // Comes last, because the native list takes its visibility from the views set above.
    PlaceSourceList();
}

void TAlbumWin::UpdateMenus(CMenuBar* bar)
{
    // After each of many queued commands (photos added one command each), once after the last.
    if (pendingMenus_.PutOff([this] { UpdateMenus(GetMenuBar()); }))
        return;
    // The base class goes first, so that the states set below for this window have the last word.
    CaptureWindow::UpdateMenus(bar);
    if (!bar)
        return;
    FillFilmMenu(bar);
    bar->SetItemEnabled(32031, true);
    const bool normal = !expanded_;
    // These items are for the normal mode and are disabled while organising.
    for (short id : {186, 7550, 7549, 32001, 32002, 32007, 181, 282})
        bar->SetItemEnabled(id, normal);
    // A scanning submenu is there only with a source it lists.
    for (short id : {kSingleScanMenu, kAcquireMenu}) {
        const CMenuItem* scan = bar->FindMenuItem(id);
        const bool listed = scan && scan->GetSubmenu() && !scan->GetSubmenu()->GetItems().empty();
        bar->SetItemEnabled(id, normal && scanning_ && listed);
    }
    UpdateButtons(true);
}

void TAlbumWin::UpdateButtons(bool redraw)
{
    TAlbumDoc* doc = GetAlbumDoc();
    if (!doc)
        return;
    TAlbumNode* item = doc->GetOpenEntry();
    TAlbumNode* tab = doc->GetOpenTab();
    TAlbumNode* folder = doc->GetOpenFolder();
    CDocument* project = nullptr;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CApplication* app = g ? g->GetApplication() : nullptr;
    if (app && app->GetDocuments() && app->GetDocuments()->entries() >= 3 && g->GetDesktop()) {
        const RWOrdered& list = g->GetDesktop()->WindowList();
        // Walks from the end of the desktop's list and stops at the first project window that has
        // a document. Testing before decrementing lets the unsigned index reach 0 without
        // wrapping: three windows are tried as 2, 1, 0.
        for (std::size_t i = list.entries(); !project && i-- > 0;)
            if (auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i))))
                project = w->GetDocument();
    }
    const bool images = tab && std::string(tab->GetTitle().CStr()) == Res(1270);
    // Only whether one entry alone is selected counts: the walk stops at the second.
    int selected = 0;
    if (folder)
        for (TAlbumNode* e = nullptr;
             selected < 2 && (e = folder->FindNextEntry(kEntryKind, e, IsOpenTest::Get(), IsOpenTest::Get())) != nullptr;)
            ++selected;
    // Null for a project document of another class. Button 1667 does with any project, while 1668
    // also needs a selection in a document of this class.
    auto* projectDoc = dynamic_cast<TVarnekDoc*>(project);
    SetButton(1666, item != nullptr, redraw);
    SetButton(1667, item && project, redraw);
    SetButton(1668, projectDoc && projectDoc->GetSelection().IsSet() && selected == 1 && images, redraw);
    SetButton(1659, tab != nullptr, true);
    SetButton(1658, folder != nullptr, true);
    SetButton(1660, item || folder, true);
    // Scanning needs a source and an open folder on the images tab; the button and the list of
    // sources go together.
    const bool scan = scanning_ && tab && folder && images;
    SetButton(1767, scan, redraw);
    SetButton(1769, scan, redraw);
}

void TAlbumWin::DoMouseWheel(const CPoint& where, int turn)
{
    auto* grid = dynamic_cast<CScroller*>(View(1226));
    // The wheel counts for the grid only while the pointer is over it and it is really visible.
    if (!grid || !ShownWithEnclosures(grid) || !grid->GetGlobalFrame().ContainsPoint(where))
        return;
    // Three lines a notch, as the desktop scrolls lists; a part of a notch still moves one.
    const int lines = std::max(1, std::abs(turn) * 3 / 120);
    for (int i = 0; i < lines; ++i)
        grid->DoVScroll(turn > 0 ? SC_LINE_UP : SC_LINE_DOWN, 0);
}

// Returns whether the key was used up. While a text field has the focus nothing is taken, so that
// Home, End and the paging keys keep their meaning in the text.
bool TAlbumWin::ScrollGridByKey(const KeyEvent& key)
{
    auto* grid = dynamic_cast<CScroller*>(View(1226));
    const unsigned code = key.GetCode();
    if (!grid || !ShownWithEnclosures(grid) || dynamic_cast<CNativeTextEdit*>(GetSelectedView()))
        return false;
    switch (code) {
    case K_PREV:
    case K_NEXT:
        grid->DoKey(key);
        return true;
    case K_HOME:
    case K_LHOME:
    case K_END:
    case K_LEND: {
        const bool end = code == K_END || code == K_LEND;
        // The scroll origin runs from 0 at the top to negative values. With 400 visible of 1000
        // the bottom is -600; with contents of 300 the difference is +100, cut to 0 so that a
        // short grid stays at the top.
        const float bottom = std::min(grid->GetVisibleArea().Height() - grid->GetVirtualHeight(), 0.0f);
        grid->SetScrollOrigin(CPoint(grid->GetScrollOrigin().x, end ? bottom : 0.0f));
        return true;
    }
    default:
        return false;
    }
}

// The order matters: grid scrolling, then Enter in the source list, then the Ctrl shortcuts, then
// Tab; what is left goes to the base class.
void TAlbumWin::DispatchKey(const KeyEvent& key)
{
    if (ScrollGridByKey(key))
        return;
    CView* list = View(1769);
    CView* focus = GetSelectedView();
    // Enter in the source list gives up the list's focus and goes no further.
    if (list && focus == list && key.code == 13) {
        SetSelectedView(nullptr);
        return;
    }
    // The first match wins. Hidden or disabled controls are passed over, so a letter shared by two
    // of them goes to the one that can be used now.
    for (long id : {1779L, 1659L, 1658L, 1660L, 1767L, 2221L, 1666L, 1667L, 1668L, 1769L, 1797L, 1791L}) {
        CView* b = View(id);
        if (!b || !b->IsEnabled() || !ShownWithEnclosures(b))
            continue;
        const std::string title = b->GetTitle().str();
        if (title.empty() || !key.control)
            continue;
        const unsigned letter = unsigned(std::toupper(static_cast<unsigned char>(title[0])));
        // Ctrl with a letter may arrive as a control code: 16 + 64 = 80 is 'P'. Other codes are
        // put in upper case, so that both forms compare with the title's first letter.
        const unsigned code = key.code < 32 ? key.code + 64 : unsigned(std::toupper(int(key.code)));
        if (code != letter)
            continue;
        // Ends a title edit in the focused view first, so that the command finds the new title in
        // place.
        if (focus)
            focus->DoCommand(kEndTitleEdit, nullptr);
        // The command runs from the application's queue, after the key: a dialog it opens must not
        // run inside the key's own handling.
        const long command = b->GetCommand();
        if (CommandQueue* app = CommandQueue::Get()) {
            // Captures the command's number and not the window or the button, either of which may
            // be gone when the task runs. The window is looked up then, and checked again after
            // the command, which may itself close the Gallery.
            new ShortcutTask(app, [command] {
                TGalleryAccess* access = TGalleryAccess::Get();
                if (TAlbumWin* w = access ? access->GetGalleryWindow() : nullptr) {
                    w->DoCommand(command, nullptr);
                    if (IsGalleryOpen() && access->GetGalleryWindow() == w)
                        w->UpdateMenus(w->GetMenuBar());
                }
            });
            return;
        }
        // Without a queue the command runs at once, followed by the same menu update.
        DoCommand(command, nullptr);
        UpdateMenus(GetMenuBar());
        return;
    }
    // Code 9 is Tab, which is the navigator's business; it and 315 end here instead of reaching
    // the base class.
    if (key.code == 9 || key.code == 315)
        return;
    // A focused button loses the focus before the base class handles the key, so that the key does
    // not go to the button.
    if (dynamic_cast<CButton*>(focus))
        SetSelectedView(nullptr);
    CaptureWindow::DispatchKey(key);
}

// Tells each folder item to finish its edit, since no record is kept here of which one is being
// edited.
void TAlbumWin::EndTitleEdits()
{
    RWOrdered* folders = GetFolderContainer() ? GetFolderContainer()->GetSubviews() : nullptr;
    for (std::size_t i = 0; folders && i < folders->entries(); ++i)
        if (auto* item = dynamic_cast<TAlbumItemView*>(static_cast<CObjectRWC*>(folders->at(i))))
            item->DoCommand(kEndTitleEdit, nullptr);
}

void TAlbumWin::SetKeyFocus(CView* view)
{
    // The focus has to be changed first, because the test below looks at where it lies now. Moving
    // to anything but a text field ends the title edits.
    CaptureWindow::SetKeyFocus(view);
    if (!dynamic_cast<CNativeTextEdit*>(CSubview::GetDeepestKeyFocus(this)))
        EndTitleEdits();
}

CNAV* TAlbumWin::CreateKeyHandler()
{
    // The framework's navigator (registered for the window, Tab and Back-tab, attribute 603) with
    // the window's controls, which lie deeper than its own subviews, in reading order.
    CNAV* nav = CaptureWindow::CreateKeyHandler();
    if (!nav)
        return nullptr;
    // The order of the numbers is the order in which the controls are appended. A view the base
    // class has already entered is skipped, so that Tab does not stop at it twice.
    for (long id : {1666L, 1667L, 1668L, 1779L, 1659L, 1658L, 1660L, 1767L, 1769L, 2221L, 1791L, 1797L})
        if (CView* v = View(id); v && v->AcceptsFocus() && !nav->FindEntryForView(v))
            nav->AppendEntry(new GalleryControlEntry(v));
    return nav;
}

// The refresh also runs for a window already visible, so this serves to bring the contents up to
// date as well.
void TAlbumWin::Show()
{
    if (!IsVisible())
        CaptureWindow::Show();
    if (TAlbumDoc* doc = GetAlbumDoc())
        doc->RefreshAllViews();
    Invalidate(GetSizeRect());
}

void TAlbumWin::DoActivate()
{
    // Project windows and their selections may have changed while another window was active, and
    // the buttons depend on both.
    UpdateButtons(true);
    CaptureWindow::DoActivate();
}

void TAlbumWin::DoSize(int width, int height)
{
    // The base class has to handle the new size first; the list's widget is then placed from the
    // resulting frames.
    CaptureWindow::DoSize(width, height);
    PlaceSourceList();
}

void TAlbumWin::PlaceSourceList()
{
    // The scanning-source list is a native control: its widget is put where the panel now has it
    // and follows the panel's visibility (the window's own is its toolkit window's).
    auto* list = dynamic_cast<CNativeView*>(View(1769));
    WINDOW w = list ? list->GetOwnXVTWindow() : NULL_WIN;
    if (!w)
        return;
    // Setting the same frame again is what moves the widget: the frame is relative to its
    // enclosure, which may have moved without it.
    list->SetFrame(list->GetFrame());
    xvt_vobj_set_visible(w, ShownWithEnclosures(list, this));
}

// Brings an existing window in line with its document; the single invalidation at the end stands
// in for redrawing piece by piece.
void TAlbumWin::Refresh()
{
    SubviewBase::InitializeSubviews(this);
    if (TAlbumDoc* doc = GetAlbumDoc())
        doc->RefreshAllViews();
    UpdateButtons(false);
    ShowModeViews(false);
    Invalidate(GetSizeRect());
}

void TAlbumWin::ShowImagesTab() { ShowTab(false); }

void TAlbumWin::ShowProjectsTab() { ShowTab(true); }

void TAlbumWin::ShowTab(bool projects)
{
    if (TAlbumTabView* tab = GetTabView(projects); tab && tab->GetGroup()) {
        tab->GetGroup()->Select(tab);
        tab->GetGroup()->RefreshMembers(CGlobalClassLib::GetNullRect());
        if (TAlbumDoc* doc = GetAlbumDoc())
            doc->RefreshAllViews();
    }
}

// Pairs with RestoreWidth. The flag protects the stored width, which kOrganize would otherwise
// replace with the widened one. A second call before the restore would store the wide width.
void TAlbumWin::WidenTemporarily()
{
    savedWidth_ = OuterWidth();
    keepSavedWidth_ = 1;
    SetWidth(false, FrameClient().Width());
}

// Harmless without a widening before it: it then returns false and leaves the window as it is.
bool TAlbumWin::RestoreWidth()
{
    if (!keepSavedWidth_)
        return false;
    SetWidth(false, savedWidth_);
    keepSavedWidth_ = 0;
    return true;
}

// The index is also the position in the document's list of sources; -1 stands for no list.
int TAlbumWin::GetSelectedSource() const
{
    auto* list = dynamic_cast<NListButton*>(View(1769));
    return list ? int(list->GetSelectedIndex()) : -1;
}

void TAlbumWin::SelectSource(int index)
{
    if (auto* list = dynamic_cast<NListButton*>(View(1769)))
        list->SelectIndex(index);
}



// ---- the desktop ----

TGalleryAccess::~TGalleryAccess() = default;

// Null before the class library exists and also when the desktop is of another kind, so callers
// have to test it.
TGalleryAccess* TGalleryAccess::Get()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<TGalleryAccess*>(g->GetDesktop()) : nullptr;
}

// Looked up through the document's windows on each call, so no pointer is held here that could
// outlive the window.
TAlbumWin* TGalleryAccess::GetGalleryWindow() const
{
    RWOrdered* windows = doc_ ? doc_->GetWindows() : nullptr;
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
        if (auto* w = dynamic_cast<TAlbumWin*>(static_cast<CWindow*>(windows->at(i))))
            return w;
    return nullptr;
}

// The first call makes the document and its window; later ones dock the window and bring it to the
// front.
void TGalleryAccess::ShowGallery()
{
    if (!doc_) {
        // The document of the Gallery's description, made by the view factory.
        doc_ = dynamic_cast<TAlbumDoc*>(EnsureViewFactory()->CreateDocument(TAlbumDoc::kDescriptionId));
        if (!doc_)
            return;
        doc_->LoadGallery();
        // After a failure doc_ is null again, so the next call starts from the beginning.
        if (!doc_->DoNew()) {
            delete doc_;
            doc_ = nullptr;
            return;
        }
        if (TAlbumWin* w = GetGalleryWindow()) {
            // The window starts below the top of the main frame's client area, docked at its side.
            const IntRect client = AppDesktop::GetPlacementArea();
            IntRect outer = OuterRect(w);
            // The height is corrected separately because DockGallery moves the window sideways
            // only. A top of 0 under a client area starting at 60 moves it down by 60.
            if (!client.IsEmpty() && outer.top < client.top)
                WindowPlacer::MoveOuterRect(w, outer.Offset(IntPoint(0, client.top - outer.top)));
            DockGallery();
            w->Refresh();
        }
        return;
    }
    DockGallery();
    if (TAlbumWin* w = GetGalleryWindow()) {
        if (!w->IsVisible())
            w->Show();
        SetFrontWindow(w);
    }
}

// Works on an existing window; false tells the caller that there is none and that none was made.
bool TGalleryAccess::ResetGallery()
{
    DockGallery();
    TAlbumWin* w = GetGalleryWindow();
    if (!w)
        return false;
    if (!w->IsVisible())
        w->Show();
    SetFrontWindow(w);
    return true;
}

void TGalleryAccess::DockGallery()
{
    TAlbumWin* w = GetGalleryWindow();
    if (!w)
        return;
    // Ends organising mode where it is on, so the side is chosen from the window's normal width.
    w->SetWidth(false, 0);
    // Against the nearer side of the main frame.
    const IntRect frame = AppDesktop::GetPlacementArea();
    const IntRect outer = OuterRect(w);
    if (frame.IsEmpty() || outer.IsEmpty())
        return;
    // In a frame from 0 to 1000, a window from 100 to 400 moves by -100 to the left side, and one
    // from 650 to 950 by +50 to the right. Equal gaps choose the right side.
    const bool left = outer.left - frame.left < frame.right - outer.right;
    const int32_t dx = left ? frame.left - outer.left : frame.right - outer.right;
    if (dx != 0)
        WindowPlacer::MoveOuterRect(w, outer.Offset(IntPoint(dx, 0)));
}

IntRect TGalleryAccess::GetGalleryRect()
{
    TAlbumWin* w = GetGalleryWindow();
    if (!w)
        return IntRect(0, 0, 0, 0);
    // A temporary widening is undone before measuring, so asking for the rectangle can change the
    // window's size.
    w->RestoreWidth();
    return OuterRect(w);
}

void TGalleryAccess::Tile()
{
    // Docking first returns the Gallery to its normal width at its side before the other windows
    // are arranged; Cascade does the same.
    DockGallery();
    AppDesktop::Tile();
}

void TGalleryAccess::Cascade()
{
    DockGallery();
    AppDesktop::Cascade();
}

void TGalleryAccess::PlaceWindow(CWindow* window, const IntRect* rect)
{
    // Ends a temporary widening, so that the new window is placed with the Gallery at its stored
    // width.
    if (TAlbumWin* w = GetGalleryWindow())
        w->RestoreWidth();
    AppDesktop::PlaceWindow(window, rect);
}

// Gives the larger strip beside the Gallery: with an area from 0 to 1000 and the Gallery from 0 to
// 300, the strips are 0 and 700 wide and the right one is returned. Equal strips give the left
// one.
IntRect TGalleryAccess::GetFreeArea()
{
    const IntRect base = AppDesktop::GetPlacementArea();
    const IntRect gallery = GetGalleryRect();
    // The all-zero rectangle is how GetGalleryRect reports that there is no window, and the whole
    // area is then free.
    if (gallery.IsEmpty() && gallery.left == 0 && gallery.right == 0)
        return base;
    IntRect left = base, right = base;
    left.right = gallery.left;
    right.left = gallery.right;
    return left.Width() < right.Width() ? right : left;
}

short TGalleryAccess::IsManagedWindow(CWindow* window)
{
    if (!AppDesktop::IsManagedWindow(window))
        return 0;
    // Windows of the Gallery's document do not count as managed, even where the base class would
    // accept them.
    if (doc_ && window->GetDocument() == doc_)
        return 0;
    return 1;
}
