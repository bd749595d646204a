/*
 * Runs the window in which the user marks a source point in a photo and paints a scaled copy of
 * its surroundings elsewhere. OpenCloningWindow checks the selection, and SetUp hands the picture
 * to the view and fills the panel, whose buttons swap the view's tool. An accepted source click
 * goes through the window to the panel, which enables and selects the clone brush. The brush
 * collects strokes in a group that is previewed offscreen until EndGroup commits it. OK, Cancel
 * and Reset therefore stop the tool before they read or replace the picture's cloning overlay.
 */
#include "tools/edit/CloningWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/CNAV.h"
#include "framework/core/CGlobalClassLib.h"
#include "engine/images/Picture.h"
#include "graphics/render/OffscreenImage.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "layouts/app/LayoutCreators.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/PhotoPictureActions.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/ToolPalette.h"
#include "ui/CloningToolBar.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"
#include "ui/ToolPanelParts.h"
#include "framework/views/ViewCompanion.h"
#include "xvt/xvt.h"

namespace {

std::string Text(long id)
{
    char buffer[512] = {};
    // A string that cannot be read gives an empty text, not whatever the failed call left in the
    // buffer.
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// The brush's preview: an offscreen image drawn into the view's window at an offset.
class WindowPreviewTarget : public ClonePreviewTarget {
public:
    WindowPreviewTarget(WINDOW window, int32_t x, int32_t y) : window_(window), x_(x), y_(y) {}
    ~WindowPreviewTarget() override { delete image_; }
    // There is no image until Resize has run, and this does not test for one, so Resize must come
    // first.
    uint8_t* RowAddress(int32_t row) override { return image_->Row(row); }
    void Show(int32_t l, int32_t t, int32_t r, int32_t b) override
    {
        if (!window_ || !image_ || r <= l || b <= t)
            return;
        // RCT lists top, left, bottom, right, hence the order. With x_ 100 and y_ 50, the part
        // from (10, 20) to (30, 40) is drawn from (110, 70) to (130, 90).
        image_->DrawTo(window_, RCT{short(t), short(l), short(b), short(r)},
                       RCT{short(t + y_), short(l + x_), short(b + y_), short(r + x_)});
    }
    void Resize(int32_t w, int32_t h) override
    {
        delete image_;
        // An empty painted area has the size 0 x 0; at least one pixel each way keeps the image
        // valid.
        image_ = new OffscreenImage(uint16_t(std::max(w, 1)), uint16_t(std::max(h, 1)));
    }

private:
    WINDOW window_;
    int32_t x_, y_;
    OffscreenImage* image_ = nullptr;
};

RealPoint ToDoc(const XWorkArea* area, float x, float y)
{
    const CPoint p = area->ViewToDocPoint(CPoint(x, y));
    return RealPoint(p.x, p.y);
}

}  // namespace

// The picture view.

CloningView::CloningView(CSubview* enclosure, const CRect& frame) : ToolImageView(enclosure, frame) {}

CloningView::~CloningView()
{
    // The tool is deleted while the view is still whole: the brush detaches itself from it.
    SetToolMode(0, nullptr, 1);
    brush_ = nullptr;
}

// The marker belongs on screen while a source is set and no stroke has begun, and toggling it a
// second time takes it away. The old one must go before source_ changes, because it is drawn from
// source_.
void CloningView::SetSource(const CPoint& point)
{
    if (!sourceSet_)
        sourceSet_ = true;
    else if (!strokeStarted_)
        ToggleSourceMarker();
    strokeStarted_ = false;
    // The source lies 16 view units right of and below the given point: a click at (100, 80) marks
    // (116, 96), which is then turned into document coordinates.
    source_ = ToDoc(this, point.x + 16, point.y + 16);
    ToggleSourceMarker();
}

// The first stroke after a new source fixes the anchor and removes the marker. Later strokes
// return at once, so they all copy with the same offset until SetSource is called again.
void CloningView::BeginStroke(const CPoint& point)
{
    if (strokeStarted_)
        return;
    strokeStarted_ = true;
    anchor_ = ToDoc(this, point.x, point.y);
    if (sourceSet_)
        ToggleSourceMarker();
}

void CloningView::StopTool()
{
    if (brush_)
        brush_->EndGroup();
}

void CloningView::BrushChanged()
{
    // The running group was set up with the old scale. Ending it lets the next mouse press start a
    // group with the new one.
    if (brush_)
        brush_->EndGroup();
}

void CloningView::DrawBrushOutline(const RealPoint& centre, float radius)
{
    if (WorkAreaPort* port = GetFeedbackDrawer())
        port->DrawCircle(centre, double(radius), 0);
}

void CloningView::ToggleSourceMarker()
{
    WorkAreaPort* port = GetFeedbackDrawer();
    if (!port)
        return;
    const CPoint c = DocToViewPoint(CPoint(float(source_.x), float(source_.y)));
    // The marker's size is fixed in view units and changed to document units for drawing, so it
    // looks the same at any zoom. Where one view unit is half a document unit, the 11 become a
    // radius of 5.5.
    const RealPoint edge = ToDoc(this, c.x + 11, c.y);
    port->DrawCircle(source_, edge.x - source_.x, 0);
    const RealPoint l = ToDoc(this, c.x - 14, c.y), r = ToDoc(this, c.x + 14, c.y);
    const RealPoint t = ToDoc(this, c.x, c.y - 14), b = ToDoc(this, c.x, c.y + 14);
    port->MoveToPage(l);
    port->LineToPage(r, 0);
    port->MoveToPage(t);
    port->LineToPage(b, 0);
}

void CloningView::Draw(const CRect&)
{
    // The whole view is drawn in DoDraw.
}

void CloningView::DoDraw(const CRect& clip)
{
    ToolImageView::DoDraw(clip);
    // The running group is not committed yet, so it is drawn again over the picture; the marker
    // comes last, on top.
    if (brush_)
        brush_->RedrawPainted();
    if (sourceSet_ && !strokeStarted_)
        ToggleSourceMarker();
}

// The tool panel.

CloningToolPanel::CloningToolPanel(CSubview* enclosure, const CRect& frame) : ItemContainerView(enclosure, frame) {}

CloningToolPanel::~CloningToolPanel() { DeleteItems(); }

// Runs from SetUp as well as from the destructor, so the pointers are set to null for the next
// pass. The zoom buttons are in items_ too and are deleted before their group.
void CloningToolPanel::DeleteItems()
{
    for (TPictureItem*& item : items_) {
        delete item;
        item = nullptr;
    }
    tool_panel::DeleteZoomGroup(this, group_);
}

void CloningToolPanel::SetUp(CloningView* view, CloningToolBar* topBar)
{
    DeleteItems();
    // Set before a button is selected, since a selection can lead to ToolChosen, which does
    // nothing without a view.
    view_ = view;
    topBar_ = topBar;
    items_[kSource] = tool_panel::MakeButton(this, 10168, 10169);
    items_[kClone] = tool_panel::MakeButton(this, 10170, 10171);
    items_[kHand] = tool_panel::MakeButton(this, 10040, 10041);
    const tool_panel::ZoomGroup zoom = tool_panel::MakeZoomGroup(this);
    group_ = zoom.group;
    items_[kZoomIn] = zoom.zoomIn;
    items_[kZoomOut] = zoom.zoomOut;
    items_[kFit] = zoom.fit;
    items_[kFrame] = zoom.frame;
    Setup(0, 3, 1, 2.0f, tool_panel::kFill, tool_panel::kLight, tool_panel::kDark);
    for (Item i : {kSource, kHand, kZoomIn, kZoomOut, kFit})
        if (items_[i])
            items_[i]->EnableAndRefresh();
    // The brush has nothing to copy before a source is set, so its button stays disabled until
    // EnableCloneBrush, and the source tool is selected first.
    if (items_[kClone])
        items_[kClone]->DisableAndRefresh();
    if (items_[kSource])
        items_[kSource]->SelectAndRefresh();
    Invalidate(CGlobalClassLib::GetNullRect());
}

void CloningToolPanel::OnChoiceChanged(TPictureItem* choice)
{
    ItemContainerView::OnChoiceChanged(choice);
    ToolChosen(choice ? choice->GetChoice() : nullptr);
}

// Finds the button by its address; a null item, or one that is not in items_, changes nothing. The
// tools made here are handed to the view, which replaces its current one.
void CloningToolPanel::ToolChosen(TPictureItem* item)
{
    int index = -1;
    for (int i = 0; item && i < kItems; ++i)
        if (items_[i] == item)
            index = i;
    if (index < 0 || !view_)
        return;
    switch (index) {
    case kSource:
        view_->SetToolMode(0, new SourcePointTool(view_, dynamic_cast<TCloningWin*>(GetWindow())), 1);
        break;
    case kClone:
        // A new brush is made each time, but the source and the anchor are kept by the view.
        // Zooming and coming back to the brush therefore continues with the same offset.
        view_->SetToolMode(0, new CloneBrushTool(view_, this, topBar_), 1);
        break;
    case kHand:
        view_->SetToolMode(3, nullptr, 1);
        break;
    case kZoomIn:
        view_->SetToolMode(1, nullptr, 1);
        break;
    case kZoomOut:
        view_->SetToolMode(2, nullptr, 1);
        break;
    case kFit:
        // Fitting is done once and is not a mode to stay in, so zooming in becomes current and its
        // button is selected to match.
        view_->FitToView();
        view_->SetToolMode(1, nullptr, 1);
        if (items_[kZoomIn])
            items_[kZoomIn]->SelectAndRefresh();
        if (items_[kFrame])
            items_[kFrame]->SelectAndRefresh();
        Invalidate(CGlobalClassLib::GetNullRect());
        view_->Invalidate(CGlobalClassLib::GetNullRect());
        break;
    default:
        break;
    }
}

// Called after a source was accepted. Selecting the button puts the clone brush in place of the
// source tool that is still handling the click.
void CloningToolPanel::EnableCloneBrush()
{
    if (!items_[kClone])
        return;
    items_[kClone]->EnableAndRefresh();
    items_[kClone]->SelectAndRefresh();
}

// The source tool.

void SourcePointTool::MouseDown(CPoint& where, short, short, short)
{
    // The picture's frame is brought into view coordinates to compare it with the click. A click
    // outside only beeps, and an earlier source stays.
    const CRect r = view_->DocToViewRect(view_->GetImageRect());
    if (!view_->GetPicture() || where.x < r.left || where.x > r.right || where.y < r.top || where.y > r.bottom) {
        xvt_scr_beep();
        return;
    }
    view_->SetSource(where);
    // Choosing the brush replaces this tool: nothing of it is used after.
    if (window_)
        window_->SourceChosen();
}

// The clone brush.

CloneBrushTool::CloneBrushTool(CloningView* view, CloningToolPanel* panel, CloningToolBar* topBar)
    : BrushStrokeHandler(view), view_(view), panel_(panel), topBar_(topBar)
{
}

CloneBrushTool::~CloneBrushTool()
{
    // Without this the view would call a deleted brush at its next redraw. The test leaves a newer
    // brush attached.
    if (view_->GetBrush() == this)
        view_->AttachBrush(nullptr);
}

void CloneBrushTool::ReadSliders()
{
    settings_ = ReadCloneBrush(topBar_ ? topBar_->GetBrushSize() : 0, topBar_ ? topBar_->GetPressure() : 0,
                               topBar_ ? topBar_->GetScale() : 0);
    // The painter gets the size here and the pressure with each dab, so both can change within a
    // group; the scale is given only when the group is set up.
    painter_.SetBrush(settings_.size);
}

int32_t CloneBrushTool::BrushRadius()
{
    const float scale = settings_.scale;
    // Reads the bar again, so a size changed since the last dab counts at once.
    ReadSliders();
    // The scale of a running group stays.
    if (active_)
        settings_.scale = scale;
    // A dab reaches as far as the brush size from its centre.
    return settings_.size;
}

void CloneBrushTool::MouseDown(CPoint& where, short button, short shift, short control)
{
    if (active_) {
        const float scale = settings_.scale;
        ReadSliders();
        settings_.scale = scale;
    } else {
        source_ = view_->SourcePoint();
        // Must come before StrokeAnchor: after a new source this is the call that sets the anchor.
        // A press while a group is running skips all this and joins that group.
        view_->BeginStroke(where);
        anchor_ = view_->StrokeAnchor();
        BeginGroup();
    }
    BrushStrokeHandler::MouseDown(where, button, shift, control);
}

void CloneBrushTool::BeginGroup()
{
    ReadSliders();
    if (active_)
        return;
    const float s = settings_.scale;
    const CRect picture = view_->GetImageRect();
    // The offset that brings the scaled source onto the anchor. With source (10, 10), anchor (50,
    // 30) and scale 2 it is (30, 10), so a 100 x 100 picture at (0, 0) is copied to (30, 10) to
    // (230, 210).
    const float mx = float(anchor_.x) - s * float(source_.x), my = float(anchor_.y) - s * float(source_.y);
    const CRect moved(picture.left + mx, picture.top + my, picture.left + mx + picture.Width() * s,
                      picture.top + my + picture.Height() * s);
    const CRect pv = view_->DocToViewRect(picture);
    const CRect mv = view_->DocToViewRect(moved);
    const CRect size = view_->GetSizeRect();
    // Paint can land only where the picture, its moved copy and the view's own area overlap. In
    // the example above, the first two share (30, 10) to (100, 100) in document units. No overlap
    // gives an empty area.
    CRect p(std::max({pv.left, mv.left, size.left}), std::max({pv.top, mv.top, size.top}),
            std::min({pv.right, mv.right, size.right}), std::min({pv.bottom, mv.bottom, size.bottom}));
    if (p.right <= p.left || p.bottom <= p.top)
        p = CRect(0, 0, 0, 0);
    painted_ = p;
    const CRect frame = view_->GetGlobalFrame();
    target_ = std::make_unique<WindowPreviewTarget>(view_->GetXVTWindow(), int32_t(frame.left + p.left),
                                                    int32_t(frame.top + p.top));
    // The picture's place is given relative to the painted area's corner, and 1 / zoom turns view
    // units into document units. The painter gets a plain pointer to target_, which must live
    // until the group is committed.
    painter_.Setup(view_->GetPicture(), pv.left - p.left, pv.top - p.top, 1.0f / view_->GetZoom(), int32_t(p.Width()),
                   int32_t(p.Height()), float(source_.x), float(source_.y), float(anchor_.x), float(anchor_.y), s,
                   target_.get());
    active_ = true;
    // From here the view can redraw the group, and end it when the tool stops or the scale
    // changes.
    view_->AttachBrush(this);
}

void CloneBrushTool::DrawBrush(DrawingPort* drawer, const RealPoint& centre, float radius, int erase)
{
    const CPoint v = view_->DocToViewPoint(CPoint(float(centre.x), float(centre.y)));
    int32_t x = int32_t(v.x - painted_.left), y = int32_t(v.y - painted_.top);
    if (active_)
        painter_.StrokeTo(x, y, int32_t(settings_.pressure));
    // The outline is drawn from x and y as they stand after the dab, not from centre, so it lies
    // on the whole pixel that was painted.
    const RealPoint p = ToDoc(view_, painted_.left + float(x), painted_.top + float(y));
    BrushStrokeHandler::DrawBrush(drawer, p, radius, erase);
    const float s = settings_.scale;
    // The way back from the brush to the place it copies from. With source (10, 10), anchor (50,
    // 30) and scale 2, a brush at (70, 50) reads at (20, 20), and the second outline has half the
    // radius.
    const RealPoint src((p.x - anchor_.x) / s + source_.x, (p.y - anchor_.y) / s + source_.y);
    view_->DrawBrushOutline(src, radius / s);
}

void CloneBrushTool::RedrawPainted()
{
    if (active_)
        painter_.RenderPainted();
}

void CloneBrushTool::EndGroup()
{
    // Makes repeated calls harmless: StopTool and a change of scale may both come when no group is
    // running.
    if (!active_)
        return;
    // Committed while target_ still exists, because the painter was given its address.
    painter_.Commit();
    target_.reset();
    active_ = false;
    // The picture changed under the view's tiles.
    view_->ResetCache();
    view_->Invalidate(CGlobalClassLib::GetNullRect());
}

// The window.

TCloningWin::TCloningWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                         long windowType, long menuBarId)
    : TToolDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

TCloningWin::~TCloningWin() = default;

CloningView* TCloningWin::GetView() const { return dynamic_cast<CloningView*>(binder_.view2237); }
CloningToolPanel* TCloningWin::GetPanel() const { return dynamic_cast<CloningToolPanel*>(binder_.view2235); }
CloningToolBar* TCloningWin::GetTopBar() const { return dynamic_cast<CloningToolBar*>(binder_.view2296); }

void TCloningWin::SourceChosen()
{
    if (CloningToolPanel* panel = GetPanel())
        panel->EnableCloneBrush();
}

bool TCloningWin::SetUp(TVarnekDoc* document, const GraphicObjectRef& photo)
{
    document_ = document;
    target_ = photo;
    picture_ = document ? PictureOfGroup(document->GetSelection()) : nullptr;
    // Kept for the whole run: Cancel puts this overlay back, and OK and Reset hand it to their
    // action as the earlier state.
    atOpening_ = picture_ ? picture_->cloningOverlay : PSmartPtr();
    if (CloningToolBar* bar = GetTopBar())
        bar->SetUp();
    if (CloningView* view = GetView()) {
        // The view has its picture before the panel selects a first tool for it.
        view->SetSource(picture_, 64, 64, photo);
        if (CloningToolPanel* panel = GetPanel())
            panel->SetUp(view, GetTopBar());
    }
    if (CNAV* keys = GetKeyHandler())
        keys->RefreshFocus();
    return true;
}

CNAV* TCloningWin::CreateNavigator()
{
    auto* nav = new RegisteredNavigator(this);
    nav->AppendEntry(new WindowFocusEntry(this));
    if (CloningToolBar* bar = GetTopBar())
        if (CNAV* fields = bar->CreateNavigator())
            nav->AppendEntry(nav->CreateNavigatorEntry(fields));
    // Tab (character 9) and key 315 move in opposite directions, 0 and 180.
    nav->SetKeyBinding(KeyEvent(9u, 0, 0), NavDirection(0, 1));
    nav->SetKeyBinding(KeyEvent(315u), NavDirection(180, 1));
    nav->SetWrapMode(2);
    nav->SetRestartOnEntry(1);
    nav->RegisterFor(GetOwnXVTWindow());
    return nav;
}

void TCloningWin::StopTool()
{
    if (CloningView* view = GetView())
        view->StopTool();
}

void TCloningWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kOk:
        DoOk(1);
        return;
    case kCancel:
        DoCancel(1);
        return;
    case kReset:
        Reset();
        return;
    case kScale:
        if (CloningView* view = GetView())
            view->BrushChanged();
        return;
    case 20002:
    case 20003:
        // These two codes end here and do not reach the base class.
        return;
    default:
        TToolDialog::DoCommand(command, data);
    }
}

short TCloningWin::DoOk(short close)
{
    // A second command while the window closes is turned away, so no second action is made.
    if (IsClosing())
        return 0;
    // Commits the strokes still in preview; otherwise the overlay stored below would lack them.
    StopTool();
    if (picture_ && document_) {
        atOk_ = picture_->cloningOverlay;
        new CloningAction(document_, atOpening_, atOk_, 17102);
    }
    return TToolDialog::DoOk(close);
}

short TCloningWin::DoCancel(short close)
{
    if (IsClosing())
        return 0;
    // The group is ended before the old overlay is put back, so a late commit cannot follow it.
    StopTool();
    if (picture_)
        picture_->cloningOverlay = atOpening_;
    return TToolDialog::DoCancel(close);
}

void TCloningWin::Reset()
{
    if (IsClosing())
        return;
    StopTool();
    const std::string text = Text(1754);
    // Any answer but 0 leaves the window open. The text goes in through "%s", so a percent sign in
    // it is not taken as a format.
    if (xvt_dm_post_ask(Text(1716).c_str(), Text(1188).c_str(), nullptr, "%s", text.c_str()) != 0)
        return;
    atOk_ = PSmartPtr();
    if (picture_ && document_) {
        picture_->cloningOverlay = PSmartPtr();
        new CloningAction(document_, atOpening_, PSmartPtr(), 17104);
    }
    // The base class's DoCancel is called on purpose: the window's own would put the opening
    // overlay back and undo the reset.
    TToolDialog::DoCancel(1);
}

void OpenCloningWindow(TVarnekDoc* document)
{
    if (!document || !PictureOfGroup(document->GetSelection()))
        return;
    // The photo is passed along only for a selection of exactly one object; otherwise the
    // reference is empty.
    const GraphicObjectRef photo = document->SelectionCount() == 1
                                       ? GraphicObjectList::At(document->GetSelection()->Children(), 0)
                                       : GraphicObjectRef();
    const std::string title = Text(1706) + document->GetTitle();
    auto* window = new TCloningWin(document, CRect(50, 50, 690, 530), CString(title.c_str()), 0);
    // The view is missing when the layout did not make a CloningView. The window is deleted before
    // the pool is switched off, so nothing else has to be undone.
    if (!window->GetView()) {
        delete window;
        return;
    }
    // The work area's offscreen pixmaps are given back while the window runs.
    OffscreenPool::Instance().SetActive(0);
    window->SetUp(document, photo);
    window->Open(1);
    // Reached when Open returns; the window pointer is not used after that call.
    OffscreenPool::Instance().SetActive(1);
}

// This tool has no panel in the bar: building it runs the window.
void CloningWindowTool::BuildPanel() { OpenCloningWindow(GetDocument()); }

// The two layout classes must be registered before a window is made; without the CloningView class
// GetView would be null and OpenCloningWindow would give up. The window can then be reached
// through the palette tool or the project slot.
void RegisterCloningWindow()
{
    RegisterPaletteTool(CloningWindowTool::kKind, [](int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*) -> TTool* {
        return new CloningWindowTool(area, bar);
    });
    RegisterLayoutClass("CloningItemContainer", &MakeLayoutView<CloningToolPanel>);
    RegisterLayoutClass("CloningWorkArea", &MakeLayoutView<CloningView>);
    GetProjectToolSlots().openCloning = &OpenCloningWindow;
}
