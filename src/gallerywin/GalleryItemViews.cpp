// The Gallery's item views: folders, images and their thumbnails.
#include "gallerywin/GalleryViews.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CScroller.h"
#include "framework/core/CWindow.h"
#include "framework/core/CController.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "exchange/transfer/DragManager.h"
#include "gallerywin/GalleryDropTarget.h"
#include "foundation/String.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "power/CEnvironment.h"
#include "xvt/xvt.h"
#include "gallerywin/GalleryViewsShared.h"

using namespace galleryviews;

TAlbumItemView::~TAlbumItemView()
{
    if (node_ && node_->GetView() == static_cast<TAlbumNodeView*>(this))
        node_->ForgetView();
}

void TAlbumItemView::Bind(TAlbumNode* node)
{
    node_ = node;
    text_ = dynamic_cast<CText*>(FindTitled(this, "Text"));
    edit_ = dynamic_cast<CNativeTextEdit*>(FindTitled(this, "Edit Text"));
    selected_ = FindTitled(this, "Selected");
    notSelected_ = FindTitled(this, "NonSelected");
    if (edit_) {
        edit_->Hide();
        edit_->SetCommand(kEndTitleEdit);
    }
    if (node_ && node_->IsOpen() != (IsOn() != 0)) {
        if (node_->IsOpen())
            TurnOn();
        else
            TurnOff();
    }
    UpdateLook();
}

void TAlbumItemView::ShowOpen(bool open)
{
    if (open == (IsOn() != 0))
        return;
    if (open)
        TurnOn();
    else
        TurnOff();
}

void TAlbumItemView::Redraw()
{
    if (WINDOW w = GetXVTWindow()) {
        CRect g = GetGlobalFrame();
        if (CSubview* e = GetEnclosure())
            g = g.Intersection(e->GetVisibleFrame());
        if (g.IsEmpty())
            return;
        const RCT r = ToRct(g);
        xvt_dwin_invalidate_rect(w, &r);
    }
}

void TAlbumItemView::UpdateLook()
{
    const bool on = IsOn() != 0;
    if (selected_)
        on ? selected_->Show() : selected_->Hide();
    if (notSelected_)
        on ? notSelected_->Hide() : notSelected_->Show();
    if (text_ && node_) {
        text_->SetText(CString(node_->GetTitle().CStr()));
        LayoutTitle();
    }
    if (!on && edit_ && edit_->IsVisible())
        EndTitleEdit();
    if (node_)
        node_->SetOpen(on);
    Redraw();
}

void TAlbumItemView::LayoutTitle() {}

void TAlbumItemView::BeginTitleEdit()
{
    if (!edit_ || !node_)
        return;
    edit_->SetText(CString(node_->GetTitle().CStr()));
    edit_->Show();
    edit_->Activate();
    edit_->SelectAll();
}

void TAlbumItemView::EndTitleEdit()
{
    if (!edit_ || !edit_->IsVisible())
        return;
    edit_->Hide();
    // The keys go to the window again, not to the hidden field.
    if (CWindow* w = GetWindow()) {
        if (w->GetSelectedView() == edit_)
            w->SetSelectedView(nullptr);
        if (WINDOW native = w->GetOwnXVTWindow())
            xvt_scr_set_focus_vobj(native);
    }
    const std::string text = edit_->GetText().str();
    if (!text.empty() && node_) {
        node_->SetTitle(String(text.c_str()));
        if (text_) {
            text_->SetText(CString(text.c_str()));
            LayoutTitle();
        }
    }
    Redraw();
}

void TAlbumItemView::DoCommand(long command, CObjectRWC* data)
{
    if (command == kEndTitleEdit) {
        EndTitleEdit();
        return;
    }
    ToggleView::DoCommand(command, data);
}

void TAlbumItemView::Clicked(short button, short shift, short control)
{
    if (button != 0)
        return;
    ToggleView::Clicked(button, shift, control);
    if (auto* c = dynamic_cast<TAlbumContainerView*>(GetEnclosure()))
        c->ScrollIntoView(this);
}

TAlbumFolderView::TAlbumFolderView(CSubview* enclosure, const CRect& frame)
    : TAlbumItemView(enclosure, frame),
      offLook_(this, 0x0BFFFFFF, 0x676767, 0x09808080, 0x07000000),
      onLook_(this, 0x07000000, 0x09808080, 0x676767, 0x0BFFFFFF)
{
    dropSite_.reset(MakeDropSite());
}

TAlbumFolderView::~TAlbumFolderView() { dropSite_.reset(); }

DropTarget* TAlbumFolderView::MakeDropSite() { return MakeFolderViewDropSite(this); }

ExclusiveGroup* TAlbumFolderView::CreateGroup() { return new ExclusiveGroup; }

void TAlbumFolderView::MouseDown(CPoint p, short button, short shift, short control)
{
    if (button != 0)
        return;
    if (edit_ && edit_->IsVisible() && edit_->GetFrame().ContainsPoint(p)) {
        edit_->DoMouseDown(p, button, shift, control);
        return;
    }
    const bool onTitle = text_ && text_->IsVisible() && text_->GetFrame().ContainsPoint(p);
    Clicked(button, shift, control);
    if (onTitle)
        BeginTitleEdit();
    StartDrag(p, shift, control);
}

void TAlbumFolderView::Clicked(short button, short shift, short control)
{
    if (button != 0)
        return;
    // Any click, with or without Shift or Control, makes this the one open folder.
    if (ExclusiveGroup* g = GetGroup())
        g->Select(this);
    else
        TurnOn();
    if (auto* c = dynamic_cast<TAlbumContainerView*>(GetEnclosure()))
        c->ScrollIntoView(this);
    if (TAlbumDoc* doc = AlbumDocOf(this))
        doc->RefreshAllViews();
    (void)shift;
    (void)control;
}

void TAlbumFolderView::Draw(const CRect& clip)
{
    TAlbumItemView::Draw(clip);
    SubviewBase::Draw(clip);
    (IsOn() ? onLook_ : offLook_).Paint();
}

void TAlbumFolderView::LayoutTitle()
{
    if (!text_)
        return;
    // A title longer than the field ends in "..." where it is cut.
    const float room = edit_ ? edit_->GetFrame().Width() : GetFrame().Width();
    if (node_ && room > 0 && text_->GetTextWidth() > room) {
        std::string title = node_->GetTitle().CStr();
        while (!title.empty()) {
            // The last character, with all its bytes.
            while (title.size() > 1 && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80)
                title.pop_back();
            title.pop_back();
            text_->SetText(CString((title + "...").c_str()));
            if (text_->GetTextWidth() <= room)
                break;
        }
    }
    const float width = text_->GetTextWidth();
    CRect r = text_->GetFrame();
    float left = (GetFrame().Width() - width) / 2;
    float right = left + width;
    if (edit_) {
        left = std::max(left, edit_->GetFrame().left);
        right = std::min(right, edit_->GetFrame().right);
    }
    text_->SetFrame(CRect(left, r.top, std::max(left, right), r.bottom));
    text_->Show();
}

void ImageView::Bind(TAlbumNode* node)
{
    info_ = FindTitled(this, ResText(1284).CStr());
    TAlbumItemView::Bind(node);
}

TAlbumEntry* ImageView::GetEntry() const { return dynamic_cast<TAlbumEntry*>(node_); }

CView* ImageView::FindMouseTarget(const CPoint& p)
{
    // Points of the mouse-target search are window points.
    if (info_ && info_->IsVisible() && info_->GetGlobalFrame().ContainsPoint(p))
        return info_;
    return this;
}

void ImageView::MouseDown(CPoint p, short button, short shift, short control)
{
    if (button != 0)
        return;
    pressed_ = p;
    pressPending_ = true;
    if (!shift && !control && !IsOn()) {
        Clicked(button, shift, control);
        pressPending_ = false;
    }
    // A drag's click tracker takes the pointer and turns a press released in place into the click.
    if (StartDrag(p, shift, control)) {
        pressPending_ = false;
        return;
    }
    if (shift || control) {
        Clicked(button, shift, control);
        pressPending_ = false;
    }
    if (CWindow* w = GetWindow())
        w->TrapPointer(this);
}

void ImageView::MouseUp(CPoint p, short button, short shift, short control)
{
    if (CWindow* w = GetWindow())
        w->ReleasePointer();
    // A press on a selected item released in place selects it alone.
    if (pressPending_ && std::fabs(p.x - pressed_.x) < 2 && std::fabs(p.y - pressed_.y) < 2 && !shift && !control)
        Clicked(button, shift, control);
    pressPending_ = false;
}

void ImageView::MouseDouble(CPoint, short button, short shift, short control)
{
    Clicked(button, shift, control);
    TAlbumDoc* doc = AlbumDocOf(this);
    if (TAlbumEntry* e = GetEntry(); doc && e)
        doc->OpenEntries(e);
}

void ImageView::DoCommand(long command, CObjectRWC* data)
{
    if (command == kInfoPressed || command == kInfoReleased) {
        if (auto* win = dynamic_cast<TAlbumWin*>(GetWindow()))
            win->InfoButton(this, command == kInfoPressed);
        return;
    }
    TAlbumItemView::DoCommand(command, data);
}

void ImageView::Draw(const CRect& clip) { SubviewBase::Draw(clip); }

namespace {

class WindowThumbnailTarget : public TThumbnailTarget {
public:
    WindowThumbnailTarget(WINDOW w, const RCT& frame) : w_(w), frame_(frame) {}
    void DrawImage(const TThumbnailImage& image, int x, int y) override
    {
        if (image.width <= 0 || image.height <= 0)
            return;
        XVT_IMAGE img = xvt_image_create(XVT_IMAGE_RGB, image.width, image.height, 0);
        if (!img)
            return;
        for (short row = 0; row < image.height; ++row)
            for (short col = 0; col < image.width; ++col)
                xvt_image_set_pixel(img, col, row, image.pixels[size_t(row) * size_t(image.width) + size_t(col)]);
        RCT src{0, 0, image.height, image.width};
        RCT dst{short(frame_.top + y), short(frame_.left + x), short(frame_.top + y + image.height),
                short(frame_.left + x + image.width)};
        xvt_dwin_draw_image(w_, img, &dst, &src);
        xvt_image_destroy(img);
    }

private:
    WINDOW w_;
    RCT frame_;
};

}  // namespace

TThumbnailView::TThumbnailView(CSubview* enclosure, const CRect& frame) : CView(enclosure, frame) {}

long& TThumbnailView::DrawnCount()
{
    static long count = 0;
    return count;
}

void TThumbnailView::Draw(const CRect& clip)
{
    (void)clip;
    auto* item = dynamic_cast<ImageView*>(GetEnclosure());
    TAlbumEntry* entry = item ? item->GetEntry() : nullptr;
    TAlbumDoc* doc = AlbumDocOf(this);
    WINDOW w = GetXVTWindow();
    if (!entry || !doc || !w)
        return;
    const CRect g = GetGlobalFrame();
    const RCT frame = ToRct(g);
    const auto width = int16_t(g.Width()), height = int16_t(g.Height());
    WindowThumbnailTarget target(w, frame);
    if (entry->DrawThumbnail(target, width, height, doc->GetFileStore()))
        ++DrawnCount();
    doc->RequestThumbnail(entry, width, height);
}
