#include "projectwin/TVarnekWin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "framework/core/CApplication.h"
#include "framework/core/CMenuBar.h"
#include "ui/PathPreferences.h"
#include "framework/views/WindowPlacer.h"
#include "framework/views/ModalDesktop.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CKitViews.h"
#include "document/model/ProjectModel.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CNAV.h"
#include "projectwin/InsertObjectsAction.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectClipboard.h"
#include "framework/base/BusyCursor.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/StatusHint.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "framework/core/PointerDragHandler.h"
#include "power/CUnits.h"
#include "ui/HelpContext.h"
#include "framework/views/TCommand.h"
#include "projectwin/TVarnekDoc.h"
#include "ui/StatusLine.h"
#include "ui/VarnekTopBar.h"
#include "framework/views/ViewCompanion.h"
#include "xvt/xvt.h"

namespace {

CDesktop* Desktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? g->GetDesktop() : nullptr;
}

struct ZoomItem {
    short command;
    int percent;
};
constexpr ZoomItem kZoomItems[] = {{194, 25}, {195, 50}, {198, 75}, {199, 100}, {200, 150}, {201, 200}, {209, 400}};

std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

}  // namespace

void RegisterProjectWindowLayoutClasses()
{
    VarnekTopBar::Hooks().topBarResized = [](VarnekTopBar* bar) {
        if (auto* window = dynamic_cast<TVarnekWin*>(bar->GetWindow()))
            window->TopBarResized();
    };
    // The project document of the application's layout: New, Open and a scan make it through the
    // view factory, without windows until it has its project.
    RegisterLayoutClass("TVarnekDoc", [](const ViewDescription&, CObjectRWC* application) -> CObjectRWC* {
        return projectwin::MakeProjectDocument(dynamic_cast<CApplication*>(application));
    });
    RegisterLayoutClass("TVarnekWin", [](const ViewDescription& d, CObjectRWC* document) -> CObjectRWC* {
        auto* doc = dynamic_cast<TVarnekDoc*>(document);
        if (!doc)
            return nullptr;  // the window needs its project
        return new TVarnekWin(doc, CRect(d.place[0], d.place[1], d.place[2], d.place[3]),
                              CGlobalClassLib::GetNullString(), d.attributes, d.windowType, d.menuBar);
    });
    RegisterLayoutClass("ProjectWorkArea", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        return new ProjectWorkArea(dynamic_cast<CSubview*>(enclosure),
                                   CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
}

int ZoomPercent(float scale) { return int(std::floor(double(scale) * 2540.0 / 72.0 + 0.5)); }

float ZoomScaleOf(int percent) { return float(percent / 100.0 * 72.0 / 25.4); }

// The project window.

TVarnekWin::TVarnekWin(TVarnekDoc* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId)
    : CaptureWindow(document, frame, title, attributes | kInvisible, windowType, menuBarId), document_(document)
{
    SetId(kWindowId);
    // The views come from the window's description: the work area 1058, the status bar 1098 with its
    // text 1536, the top bar 1535 (and the tool palette once its class exists).
    EnsureViewFactory()->CreateSubviews(this, kWindowId, 0, &data_);
    workArea_ = dynamic_cast<ProjectWorkArea*>(data_.view1058);
    statusBar_ = dynamic_cast<CSubview*>(data_.view1098);
    statusText_ = dynamic_cast<CText*>(data_.view1536);
    statusLine_ = dynamic_cast<StatusLineView*>(data_.view1243);
    if (statusLine_)
        statusLine_->SetInputLock([this](bool locked) { locked ? LockInput() : UnlockInput(); });
    if (statusBar_)
        statusBar_->SetId(kStatusBarId);
    if (statusText_)
        statusText_->SetId(kStatusTextId);
    // The hints are written into the status bar's progress view, when there is one.
    if (auto* progress = dynamic_cast<CView*>(data_.view1243))
        statusHint_ = std::make_unique<StatusHint>(progress);
    if (HelpManagerBase* help = HelpManagerBase::Get()) {
        const std::pair<CObjectRWC*, long> contexts[] = {{data_.view1243, 19166}, {statusText_, 19168}, {data_.view2170, 15004}};
        for (const auto& [view, id] : contexts)
            if (auto* v = dynamic_cast<CView*>(view))
                help->SetHelpContext(v, XHelpContext::FromTexts(HelpEntry(id)));
    }
    FillPhotoMenuPlugins(GetMenuBar());
    SetUpSlotMenus();
    LayOut();
    // The top bar takes its look and hands the document on to the control bar.
    if (auto* topBar = dynamic_cast<VarnekTopBar*>(data_.view1535))
        topBar->SetUp(reinterpret_cast<long>(document));
    if (workArea_)
        workArea_->SetDocument(document, 64, 64);
    if (GetProjectToolSlots().attachEditingTools)
        GetProjectToolSlots().attachEditingTools(this);
    if (GetProjectToolSlots().makeDropTarget && workArea_)
        dropTarget_ = GetProjectToolSlots().makeDropTarget(this);
    UpdateStatusText();
    Show();
    // Placed once shown: the toolkit knows a hidden framed window's extent only loosely.
    if (auto* placer = dynamic_cast<WindowPlacer*>(Desktop()))
        placer->PlaceWindow(this, nullptr);
    if (workArea_)
        workArea_->ZoomToFit();
    if (CDesktop* d = Desktop())
        d->SetFrontWindow(this);
    if (CNAV* keys = GetKeyHandler())
        keys->RefreshFocus();
    if (WINDOW w = GetOwnXVTWindow())
        xvt_dwin_invalidate_rect(w, nullptr);
}

TVarnekWin::~TVarnekWin() = default;

CNAV* TVarnekWin::CreateKeyHandler()
{
    auto* nav = new RegisteredNavigator(this);
    nav->AppendEntry(new WindowFocusEntry(this));
    if (auto* topBar = dynamic_cast<VarnekTopBar*>(data_.view1535))
        if (CNAV* fields = topBar->CreateNavigator())
            nav->AppendEntry(nav->CreateNavigatorEntry(fields));
    nav->RegisterFor(GetOwnXVTWindow());
    return nav;
}

TVarnekWin* TVarnekWin::ShowStatusText(const std::string& text)
{
    if (statusHint_)
        statusHint_->ShowText(text);
    return this;
}

TVarnekWin* TVarnekWin::RestoreStatusText()
{
    if (statusHint_)
        statusHint_->Restore();
    return this;
}

long TVarnekWin::EventHook(WINDOW win, EVENT* ev)
{
    if (ev->type == E_MOUSE_MOVE && win == GetOwnXVTWindow()) {
        CUnits* u = GetUnits();
        const PNT& at = ev->v.mouse.where;
        pointerAt_ = CPoint(u ? u->PixelsToUnitsX(at.h) : at.h, u ? u->PixelsToUnitsY(at.v) : at.v);
        pointerButton_ = ev->v.mouse.button;
        pointerShift_ = ev->v.mouse.shift;
        pointerControl_ = ev->v.mouse.control;
    }
    if (ev->type == E_MOUSE_MOVE && ev->v.mouse.button == 0 && statusHint_ && win == GetOwnXVTWindow() &&
        xvt_scr_get_focus_topwin() == win) {
        CUnits* u = GetUnits();
        const PNT& at = ev->v.mouse.where;
        CPoint p(u ? u->PixelsToUnitsX(at.h) : at.h, u ? u->PixelsToUnitsY(at.v) : at.v);
        const short button = ev->v.mouse.button, shift = ev->v.mouse.shift, control = ev->v.mouse.control;
        if (PointerDragHandler* handler = GetCaptureHandler())
            statusHint_->SetHint(handler->GetFirstHelpEntry(p, button, shift, control));
        else if (HelpManagerBase* help = HelpManagerBase::Get())
            help->ShowHintForView(FindDeepestView(p), p, button, shift, control, statusHint_.get());
    }
    return CaptureWindow::EventHook(win, ev);
}

void TVarnekWin::DoDeactivate()
{
    // The pointer is over no view of the window.
    if (statusHint_)
        statusHint_->SetHint(0);
    CaptureWindow::DoDeactivate();
}

void TVarnekWin::LayOut()
{
    WINDOW w = GetOwnXVTWindow();
    if (!w)
        return;
    RCT client{};
    xvt_vobj_get_client_rect(w, &client);
    const float width = client.right - client.left, height = client.bottom - client.top;
    const float statusTop = std::max(0.0f, height - float(kStatusBarHeight));
    // The bar lies along the bottom and places its fields; the work area keeps its place below the top
    // bar and right of the tool palette and takes the rest.
    if (statusBar_)
        statusBar_->Resize(CRect(0, statusTop, width, height));
    // The status line leaves the bar's room to the size text.
    if (statusLine_)
        statusLine_->SetReservedWidth(statusText_ ? statusText_->GetFrame().Width() : 0);
    if (workArea_) {
        const CRect f = workArea_->GetFrame();
        workArea_->SetFrame(CRect(f.left, f.top, std::max(f.left, width), std::max(f.top, statusTop)));
    }
}

// What a busy window does not take: the close box, the pointer, commands, font and control
// events (0xE3E0). Keys still come, for Escape.
constexpr EVENT_MASK kBusyMaskedEvents = EM_BIT(E_CLOSE) | EM_BIT(E_MOUSE_DOWN) | EM_BIT(E_MOUSE_UP) |
                                         EM_BIT(E_MOUSE_MOVE) | EM_BIT(E_MOUSE_DBL) | EM_BIT(E_COMMAND) |
                                         EM_BIT(E_FONT) | EM_BIT(E_CONTROL);

void TVarnekWin::BeginBusy()
{
    if (busy_)
        return;
    busy_ = true;
    // The desktop's modal window meanwhile: the program does not close under the operation.
    if (auto* desktop = dynamic_cast<TModalDesktop*>(Desktop()))
        desktop->SetModalWindow(this, 1);
    if (WINDOW w = GetOwnXVTWindow()) {
        savedMask_ = xvt_win_get_event_mask(w);
        xvt_win_set_event_mask(w, savedMask_ & ~kBusyMaskedEvents);
    }
    UpdateMenus(GetMenuBar());
}

void TVarnekWin::EndBusy()
{
    if (!busy_)
        return;
    if (WINDOW w = GetOwnXVTWindow())
        xvt_win_set_event_mask(w, savedMask_);
    if (auto* desktop = dynamic_cast<TModalDesktop*>(Desktop()))
        desktop->SetModalWindow(this, 0);
    busy_ = false;
    UpdateMenus(GetMenuBar());
}

void TVarnekWin::DoMouseWheel(const CPoint& where, int turn, bool sideways)
{
    if (busy_ || !workArea_ || turn == 0 || !workArea_->GetGlobalFrame().ContainsPoint(where))
        return;
    // Three lines of 16 pixels a notch, as lists scroll; a part of a notch still moves one line.
    const int lines = std::max(1, std::abs(turn) * 3 / 120);
    const float step = float(turn > 0 ? 16 * lines : -16 * lines);
    const CPoint o = workArea_->GetPageOrigin();
    workArea_->ScrollTo(sideways ? CPoint(o.x + step, o.y) : CPoint(o.x, o.y + step), 1);
}

void TVarnekWin::DispatchKey(const KeyEvent& key)
{
    // Esc asks the operation to stop through the status line; other keys wait.
    if (busy_) {
        if (key.code == 27 && statusLine_)
            statusLine_->RequestStop();
        return;
    }
    // A field the user clicked into (the control bar's Opacity and Edge values) takes the keys.
    // Return and Tab leave it for the page, which applies its value: the next keys (Undo, Delete)
    // act on the page again.
    CView* focus = GetKeyFocus();
    for (auto* sub = dynamic_cast<CSubview*>(focus); sub && sub->GetKeyFocus(); sub = dynamic_cast<CSubview*>(focus))
        focus = sub->GetKeyFocus();
    if (auto* edit = dynamic_cast<CNativeTextEdit*>(focus); edit && edit->IsActive() && !key.control) {
        if (key.code == 9 || key.code == K_BTAB || key.code == 13 || key.code == 10) {
            if (WINDOW w = GetOwnXVTWindow())
                xvt_scr_set_focus_vobj(w);
            if (edit->IsActive()) {
                // The toolkit did not move the focus: the field is left here.
                edit->Deactivate();
                edit->DoCommand(edit->GetFocusLostCommand(), nullptr);
            }
            return;
        }
        edit->DispatchKey(key);
        return;
    }
    // While a mode's Apply and Cancel show, the keys are the work area's.
    if (AttributeBarKeyMode()) {
        if (workArea_)
            workArea_->DispatchKey(key);
        return;
    }
    switch (key.code) {
    case '+':
    case 374:
        new OpacityStepAction(document_, 10);
        return;
    case '-':
    case 373:
        new OpacityStepAction(document_, -10);
        return;
    case 8:
    case 127:
    case 317:
        new DeleteObjectsAction(document_);
        return;
    case 9:
        document_->SelectPreviousObject();
        return;
    case 315:
        document_->SelectNextObject();
        return;
    default:
        break;
    }
    if (workArea_)
        workArea_->DispatchKey(key);
}

void TVarnekWin::DoTimer(long timerId)
{
    if (statusLine_ && timerId != 0 && timerId == statusLine_->GetTimerId()) {
        statusLine_->DoTimer(timerId);
        return;
    }
    HookedWindow::DoTimer(timerId);
}

void TVarnekWin::TopBarResized()
{
    auto* mail = dynamic_cast<CView*>(data_.view2170);
    auto* bar = dynamic_cast<CSubview*>(data_.view1535);
    if (!mail || !bar || mail->GetEnclosure() != bar)
        return;
    // The mail button keeps its place at the bar's right end.
    const CRect before = mail->GetFrame();
    const float right = bar->GetSizeRect().right - kMailButtonRightMargin;
    if (std::fabs(before.right - right) < 0.01f)
        return;
    const CRect after(right - before.Width(), before.top, right, before.bottom);
    mail->SetFrame(after);
    if (WINDOW w = GetOwnXVTWindow()) {
        RCT r{};
        CRectToRct(bar->GetGlobalFrame(), &r);
        xvt_dwin_invalidate_rect(w, &r);
    }
}

TProgressMonitor* TVarnekWin::GetProgressMonitor() const { return statusLine_ ? statusLine_->GetMonitor() : nullptr; }

void TVarnekWin::DoSize(int width, int height)
{
    CWindow::DoSize(width, height);
    if (workArea_)
        LayOut();
}

short TVarnekWin::CloseRequest()
{
    if (workArea_ && workArea_->IsBusy())
        return 0;
    return CaptureWindow::CloseRequest();
}

std::string TVarnekWin::GetStatusText() const { return statusText_ ? std::string(statusText_->GetTitle()) : ""; }

void TVarnekWin::UpdateStatusText()
{
    const LengthUnit& unit = TVarnekDoc::UsesInches() ? LengthUnit::Inch : LengthUnit::Centimetre;
    const ProjectModel* model = document_ ? document_->GetModel() : nullptr;
    const double width = model ? model->Settings().Width(unit) : 0, height = model ? model->Settings().Height(unit) : 0;
    const int percent = workArea_ ? ZoomPercent(workArea_->GetZoom()) : 100;
    char text[256];
    std::snprintf(text, sizeof text, ResText(1532).c_str(), width, height, percent);
    if (!statusText_)
        return;
    CRect before = statusText_->GetGlobalFrame();
    statusText_->SetText(CString(text));
    CRect after = statusText_->GetGlobalFrame();
    if (WINDOW w = GetOwnXVTWindow()) {
        RCT r{};
        CRectToRct(CRect(std::min(before.left, after.left), std::min(before.top, after.top),
                         std::max(before.right, after.right), std::max(before.bottom, after.bottom)),
                   &r);
        xvt_dwin_invalidate_rect(w, &r);
    }
    UpdateMenus(GetMenuBar());
}

void TVarnekWin::DoMenuCommand(long command, short shift, short control)
{
    // The Delete key arrives as its accelerator's command; in the control bar's key mode it is
    // the work area's key.
    if (command == 32030 && !busy_ && AttributeBarKeyMode()) {
        if (workArea_)
            workArea_->DispatchKey(KeyEvent(127, shift, control));
        return;
    }
    // While a tools' mode runs only Delete Cutout Shape, which the cutout editor takes then, goes on.
    if (busy_ || (workArea_ && workArea_->IsBusy() && command != 213))
        return;
    switch (command) {
    case 192:
        if (workArea_)
            workArea_->ZoomToFit();
        return;
    case 32030:
        new DeleteObjectsAction(document_);
        return;
    case 32028:
        // Nothing on the page changes: the menus learn of the copy here (Paste).
        if (document_->CopySelection(this, workArea_))
            UpdateMenus(GetMenuBar());
        return;
    case 32029:
        Paste();
        return;
    case 32027:
        new CutAction(document_, workArea_, this);
        return;
    case 173:
        new DuplicateAction(document_, this);
        return;
    case 215:
    case 216:
    case 218:
    case 219:
    case 220:
        if (auto& apply = GetProjectToolSlots().applyPlacementMode)
            apply(this, command <= 216 ? int(command - 215) : int(command - 216));
        return;
    case 20003:
        return;
    case 187:
        RepositionGallery();
        return;
    case 222:
        SubstituteImage();
        return;
    case 32462:
        ShowContextHelp();
        return;
    default:
        break;
    }
    if (command > kScanCommandBase && command < kScanCommandBase + 100) {
        AcquireAndInsert(command);
        return;
    }
    for (const ZoomItem& z : kZoomItems)
        if (command == z.command) {
            if (workArea_)
                workArea_->ZoomAboutCentre(ZoomScaleOf(z.percent));
            return;
        }
    CaptureWindow::DoMenuCommand(command, shift, control);
}

void TVarnekWin::Paste()
{
    BeginBusyCursor();
    SmartPtr<SelectionPayload> content = CollectProjectObjects();
    if (!content.Get()) {
        // A picture another program copied.
        PastePictureAsPhoto(document_);
        return;
    }
    if (!workArea_)
        return;
    // The centre of the page part in sight; one screen pixel as the paste offset's unit.
    const CRect frame = workArea_->GetFrame();
    const CPoint centre = workArea_->ViewToDocPoint(CPoint((frame.right - frame.left) / 2, (frame.bottom - frame.top) / 2));
    const float zoom = workArea_->GetZoom();
    const float unit = zoom > 0 ? 1.0f / zoom : 1.0f;
    new InsertObjectsAction(document_, content.Get(), unit, RealPoint(centre.x, centre.y), this);
}

void TVarnekWin::UpdateMenus(CMenuBar* bar)
{
    CaptureWindow::UpdateMenus(bar);
    if (!bar)
        return;
    const ProjectToolSlots& tools = GetProjectToolSlots();
    bar->SetItemEnabled(175, tools.insertImages && tools.chooseImages);
    bar->SetItemEnabled(192, workArea_ != nullptr);
    bar->SetItemEnabled(281, workArea_ != nullptr);
    const int percent = workArea_ ? ZoomPercent(workArea_->GetZoom()) : -1;
    for (const ZoomItem& z : kZoomItems) {
        bar->SetItemEnabled(z.command, workArea_ != nullptr);
        bar->SetItemChecked(z.command, percent == z.percent);
    }
    bar->SetItemEnabled(183, false);
    // Cut needs the clipboard, the flips and turns the positioning tool.
    const bool selected = document_ && document_->SelectionCount() > 0;
    bar->SetItemEnabled(32027, selected && GetProjectClipboardSlots().copySelection);
    for (short id : {215, 216, 218, 219, 220})
        bar->SetItemEnabled(id, selected && tools.applyPlacementMode);
    UpdateSlotMenus(bar);
}

void TVarnekWin::AddDuplicate()
{
    const GraphicObjectRef copy = document_->GetSelection()->Clone();
    if (!copy.IsSet() || copy.Kind() != 4)
        return;
    CompositeObjectRef copies;
    copies.Assign(copy);
    WorkAreaPort* port = workArea_ ? workArea_->GetFeedbackDrawer() : nullptr;
    const double step = 16 * (port ? port->PixelScale() : 1.0);
    copies->TransformInPage(RealTransform::Translation(step, step), false);
    document_->AddObjects(copies);
}
