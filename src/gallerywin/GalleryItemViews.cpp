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
    // Only the node's own view tells it that its view goes.
    if (node_ && node_->GetView() != static_cast<TAlbumNodeView*>(this))
        SetItem(nullptr);
}

// Attaches the view to its node first and binds its child views last. The toggle is corrected in
// one direction only: a closed node turns it off, while an open or null node leaves it as it
// stands.
void TAlbumItemView::Bind(TAlbumNode* node)
{
    node_ = node;
    SetItem(node);
    if (node_ && !node_->IsOpen())
        TurnOff();
    BindChildren();
}

void TAlbumItemView::BindChildren()
{
    EditableItemView::BindChildren();
    if (CNativeTextEdit* edit = GetEditField()) {
        // Out of sight once bound. Its command comes back to DoCommand, which redraws the item
        // when the edit ends.
        edit->Hide();
        edit->SetCommand(kEndTitleEdit);
    }
}

void TAlbumItemView::ShowOpen(bool open)
{
    // IsOn gives a number, so it is compared with 0 before it meets the bool. A view already in
    // the wanted state returns here, and TurnOn or TurnOff runs on a real change alone.
    if (open == (IsOn() != 0))
        return;
    if (open)
        TurnOn();
    else
        TurnOff();
}

// Marks the item's area for a later repaint instead of drawing at once. The invalidation is made
// on the window in window coordinates, so the frame is first cut to the visible part of the
// enclosure; an item scrolled out of sight leaves an empty rectangle and costs nothing.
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

void TAlbumItemView::RefreshLook()
{
    EditableItemView::RefreshLook();
    Redraw();
}

void TAlbumItemView::SetLabel(const std::string& name)
{
    EditableItemView::SetLabel(name);
    // Must follow the base call, because the layout measures the text that is now in the label.
    LayoutTitle();
}

// Labels stay where they are by default; TAlbumFolderView overrides this to shorten and centre its
// own.
void TAlbumItemView::LayoutTitle() {}

void TAlbumItemView::BeginRename()
{
    EditableItemView::BeginRename();
    CNativeTextEdit* edit = GetEditField();
    // The base call may leave the view not renaming, so the state is asked for again before the
    // field is filled.
    if (!node_ || !IsRenaming())
        return;
    // The label may show the title cut short.
    edit->SetText(CString(node_->GetTitle().CStr()));
    edit->SelectAll();
}

void TAlbumItemView::DoCommand(long command, CObjectRWC* data)
{
    EditableItemView::DoCommand(command, data);
    if (command == kEndTitleEdit)
        Redraw();
}

void TAlbumItemView::Clicked(short button, short shift, short control)
{
    if (button != 0)
        return;
    // Names ToggleView directly, so no Clicked of a class between the two takes part. Scrolling
    // comes after the state has changed.
    ToggleView::Clicked(button, shift, control);
    if (auto* c = dynamic_cast<TAlbumContainerView*>(GetEnclosure()))
        c->ScrollIntoView(this);
}

// The on look takes the four colours of the off look in reverse order, so light and dark edges
// change places when the folder is turned on.
TAlbumFolderView::TAlbumFolderView(CSubview* enclosure, const CRect& frame)
    : TAlbumItemView(enclosure, frame),
      offLook_(this, 0x0BFFFFFF, 0x676767, 0x09808080, 0x07000000),
      onLook_(this, 0x07000000, 0x09808080, 0x676767, 0x0BFFFFFF)
{
    dropSite_.reset(MakeDropSite());
}

// Released in the body, while the view the site was made for is still whole; members and bases go
// afterwards.
TAlbumFolderView::~TAlbumFolderView() { dropSite_.reset(); }

DropTarget* TAlbumFolderView::MakeDropSite() { return MakeFolderViewDropSite(this); }

ExclusiveGroup* TAlbumFolderView::CreateGroup() { return new ExclusiveGroup; }

void TAlbumFolderView::MouseDown(CPoint p, short button, short shift, short control)
{
    if (button != 0)
        return;
    // Worked out before the base call, which may itself change the renaming state. A press inside
    // the field belongs to the text being edited and must not start a drag.
    const bool onField = IsRenaming() && GetEditField()->GetFrame().ContainsPoint(p);
    EditableItemView::MouseDown(p, button, shift, control);
    if (!onField)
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
    // Comes last, so that the views refreshed here find the new folder already open.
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

// Fits the label to the edit field, or to the whole folder when there is no field, then centres
// it. It can shorten text but not lengthen it: a label already cut gets its full title back
// through SetLabel, which puts the text in before calling here.
void TAlbumFolderView::LayoutTitle()
{
    auto* text = dynamic_cast<CText*>(GetLabel());
    CNativeTextEdit* edit = GetEditField();
    if (!text)
        return;
    // A title longer than the field ends in "..." where it is cut.
    const float room = edit ? edit->GetFrame().Width() : GetFrame().Width();
    if (node_ && room > 0 && text->GetTextWidth() > room) {
        std::string title = node_->GetTitle().CStr();
        while (!title.empty()) {
            // The last character, with all its bytes.
            while (title.size() > 1 && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80)
                title.pop_back();
            // Takes the lead byte, or the whole of a one-byte character. For the bytes C3 A9 the
            // inner loop drops A9 and this drops C3. The size test above leaves one byte for this
            // call. If not even "..." fits, the loop ends with an empty title and the label keeps
            // the dots.
            title.pop_back();
            text->SetText(CString((title + "...").c_str()));
            if (text->GetTextWidth() <= room)
                break;
        }
    }
    // Measured again, since the text may just have been cut. In a folder 100 wide a title of 40
    // runs from 30 to 70; a field from 50 to 100 trims that to 50 to 70. The max below keeps the
    // width from going negative when text and field don't overlap.
    const float width = text->GetTextWidth();
    CRect r = text->GetFrame();
    float left = (GetFrame().Width() - width) / 2;
    float right = left + width;
    if (edit) {
        left = std::max(left, edit->GetFrame().left);
        right = std::min(right, edit->GetFrame().right);
    }
    text->SetFrame(CRect(left, r.top, std::max(left, right), r.bottom));
    text->Show();
}

void ImageView::Bind(TAlbumNode* node)
{
    // FindMouseTarget tests this pointer before use, so it may be null.
    info_ = FindTitled(this, ResText(1284).CStr());
    TAlbumItemView::Bind(node);
}

// Null when there is no node or the node is of another kind; callers test for it.
TAlbumEntry* ImageView::GetEntry() const { return dynamic_cast<TAlbumEntry*>(node_); }

CView* ImageView::FindMouseTarget(const CPoint& p)
{
    // Points of the mouse-target search are window points.
    if (info_ && info_->IsVisible() && info_->GetGlobalFrame().ContainsPoint(p))
        return info_;
    // Points on the thumbnail or the title end here too, so their presses reach this view's
    // MouseDown.
    return this;
}

// Decides whether a press selects now or on release. A plain press on an unselected item selects
// it at once, so a drag carries it. A plain press on a selected item waits, so that a drag can
// take the whole selection; pressPending_ leaves that click to MouseUp. With Shift or Control the
// click is made here only if no drag has begun.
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
    // With the pointer trapped, MouseUp arrives here even if the button is released outside the
    // item.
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
    // Selects before opening. A node that is not an entry, or a view without an album document,
    // gets the click and nothing more.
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
        // The info commands end here, even in a window that is not a TAlbumWin; the base class
        // doesn't see them.
        return;
    }
    TAlbumItemView::DoCommand(command, data);
}

void ImageView::Draw(const CRect& clip) { SubviewBase::Draw(clip); }

namespace {

// Lets an entry draw its thumbnail without knowing about windows: pixels are copied into a
// temporary XVT image, which is drawn at an offset from the view's frame and then destroyed.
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
        // Pixels lie row after row, so in an image 100 wide, row 2, column 5 is pixel 205.
        for (short row = 0; row < image.height; ++row)
            for (short col = 0; col < image.width; ++col)
                xvt_image_set_pixel(img, col, row, image.pixels[size_t(row) * size_t(image.width) + size_t(col)]);
        // RCT lists top, left, bottom, right. Both rectangles have the image's size, so nothing is
        // scaled. With the frame at top 40, left 10, an image at x 3, y 5 starts at top 45, left
        // 13.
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

// Counts the draws in which DrawThumbnail reported success. The reference lets a caller set the
// count as well as read it.
long& TThumbnailView::DrawnCount()
{
    static long count = 0;
    return count;
}

void TThumbnailView::Draw(const CRect& clip)
{
    (void)clip;
    // The entry comes from the enclosing ImageView; under any other enclosure there is nothing to
    // draw.
    auto* item = dynamic_cast<ImageView*>(GetEnclosure());
    TAlbumEntry* entry = item ? item->GetEntry() : nullptr;
    TAlbumDoc* doc = AlbumDocOf(this);
    WINDOW w = GetXVTWindow();
    if (!entry || !doc || !w)
        return;
    const CRect g = GetGlobalFrame();
    const RCT frame = ToRct(g);
    // The casts drop fractions, so a width of 63.8 becomes 63.
    const auto width = int16_t(g.Width()), height = int16_t(g.Height());
    WindowThumbnailTarget target(w, frame);
    if (entry->DrawThumbnail(target, width, height, doc->GetFileStore()))
        ++DrawnCount();
    doc->RequestThumbnail(entry, width, height);
}
