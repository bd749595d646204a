/*
 * Runs the album's tabs and holds helpers that the Gallery's views share. On initialization a tab
 * ties itself to the album's tab of the same title, making one if needed, and takes its on state
 * from it. From then on the state flows the other way: StateChanged writes it to the model, and a
 * click also informs the controller and refreshes the document's views. AlbumDocOf finds the
 * document through the window on each call, so the callers here cope with null.
 */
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

// Null for a null view, a view outside any window, or a window whose document is of another class.
TAlbumDoc* AlbumDocOf(const CView* view)
{
    CWindow* w = view ? view->GetWindow() : nullptr;
    return w ? dynamic_cast<TAlbumDoc*>(w->GetDocument()) : nullptr;
}

// Files are welcome everywhere, even with no document; the other two kinds need an open tab. An
// AIMG drag with fromProjects set is taken by the tab titled with string 1300 and refused by the
// others; without the flag it is the other way round. SOSL is taken by that tab freely, and by the
// others if singleImage is set.
bool TAlbumDropSite::AcceptsKind(TAlbumDoc* doc, uint32_t kind, bool fromProjects, bool singleImage)
{
    if (kind == FourCharCode("FILE"))
        return true;
    if (kind != FourCharCode("SOSL") && kind != FourCharCode("AIMG"))
        return false;
    TAlbumNode* tab = doc ? doc->GetOpenTab() : nullptr;
    if (!tab)
        return false;
    // The tab is told by its title alone, so title and string must stay identical.
    if (std::string(tab->GetTitle().CStr()) == ResText(1300).CStr())
        return kind == FourCharCode("SOSL") || fromProjects;
    return kind == FourCharCode("AIMG") ? !fromProjects : singleImage;
}

// Folder view.
// Image view.
// Thumbnail view.
TAlbumTabView::TAlbumTabView(CSubview* enclosure, const CRect& frame) : ToggleView(enclosure, frame)
{
    if (TAlbumDoc* doc = AlbumDocOf(this)) {
        controller_ = doc->GetController();
        if (controller_)
            controller_->AddSource(this);
    }
}

TAlbumTabView::~TAlbumTabView()
{
    // Undoes the AddSource of the constructor, so that the controller keeps no pointer to a dead
    // view. The controller must still exist at this point.
    if (controller_)
        controller_->RemoveSource(this);
}

void TAlbumTabView::InitializeSelf()
{
    ToggleView::InitializeSelf();
    TAlbumDoc* doc = AlbumDocOf(this);
    if (!doc)
        return;
    const String title(GetTitle().c_str());
    TAlbum& album = doc->GetAlbum();
    tab_ = album.FindChildByTitle(title);
    // A title the album lacks gets a new tab at the end: with two children it goes in at index 2.
    if (!tab_) {
        tab_ = new TAlbumTab(title);
        album.InsertAt(tab_, album.ChildCount());
    }
    // tab_ has to be set before the view is turned on, because StateChanged writes through it.
    if (tab_->IsOpen()) {
        if (ExclusiveGroup* g = GetGroup())
            g->Select(this);
        else
            TurnOn();
        if (ExclusiveGroup* g = GetGroup())
            g->RefreshMembers(CGlobalClassLib::GetNullRect());
    }
}

void TAlbumTabView::StateChanged()
{
    // Before InitializeSelf there may be no tab yet. The model is updated ahead of ShowModeViews,
    // so the window can rely on it.
    if (tab_)
        tab_->SetOpen(IsOn() != 0);
    Invalidate(GetSizeRect());
    if (auto* win = dynamic_cast<TAlbumWin*>(GetWindow()))
        win->ShowModeViews(true);
}

void TAlbumTabView::Clicked(short button, short shift, short control)
{
    // The toggle changes first; controller and views are told afterwards and so meet the new
    // state.
    ToggleView::Clicked(button, shift, control);
    if (controller_)
        controller_->Update(this, 0, controller_->GetModel());
    if (TAlbumDoc* doc = AlbumDocOf(this))
        doc->RefreshAllViews();
}

COLOR TAlbumTabView::GetFrameColor() const { return mark_ ? 0x01FF0000 : 0x07000000; }

void TAlbumTabView::Draw(const CRect& clip)
{
    ToggleView::Draw(clip);
    SubviewBase::Draw(clip);
}

namespace {

// A darker shade of a plain RGB colour: each channel at four fifths.
COLOR Shade(COLOR c)
{
    // Works on each channel apart, so none spills into its neighbour, and the top byte is kept as
    // it is. 0xA0A0C0 gives 0x808099: 160 becomes 128 and 192 becomes 153.
    const auto part = [c](int shift) { return ((((c >> shift) & 0xFF) * 4 / 5) & 0xFF) << shift; };
    return (c & 0xFF000000) | part(16) | part(8) | part(0);
}

}  // namespace

void TAlbumTabView::DrawTab(const CRect& clip)
{
    (void)clip;
    WINDOW w = GetXVTWindow();
    if (!w)
        return;
    const auto* win = dynamic_cast<const TAlbumWin*>(GetWindow());
    const COLOR background = win ? win->GetBackgroundColor() : 0xA0A0C0;
    // The tab in front is the page's colour and full height; the one behind is 2 units lower, in
    // a shade of it, and closed at its foot by the page's edge.
    const CRect whole = GetGlobalFrame();
    const bool front = IsOn() != 0;
    // A tab from 0 to 20 is drawn from 2 to 20 when behind, which leaves the strip from 0 to 2 to
    // be filled below.
    const CRect g = front ? whole : CRect(whole.left, whole.top + 2, whole.right, whole.bottom);
    DRAW_CTOOLS tools = GetEnvironment()->GetDrawTools();
    tools.mode = M_COPY;
    // No outline from the rectangle calls; the edges are the bevel painter's work.
    tools.pen.pat = PAT_HOLLOW;
    tools.brush.pat = PAT_SOLID;
    if (!front) {
        // What lies above the lowered tab is the bar's own ground.
        tools.brush.color = GetEnvironment()->GetBackgroundColor();
        xvt_dwin_set_draw_ctools(w, &tools);
        const RCT above = ToRct(CRect(whole.left, whole.top, whole.right, g.top));
        xvt_dwin_draw_rect(w, &above);
    }
    tools.brush.color = front ? background : Shade(background);
    xvt_dwin_set_draw_ctools(w, &tools);
    const RCT r = ToRct(g);
    xvt_dwin_draw_rect(w, &r);
    BevelTabPainter(this, 0x0BFFFFFF, 0x0BFFFFFF, 0x09808080, GetFrameColor()).Paint(g);
    // Drawn after the bevel so that it lies on top. It runs one unit above the bottom edge, at 19
    // for a bottom of 20, and PNT takes the vertical value first.
    if (!front) {
        CPEN pen{};
        pen.width = 1;
        pen.pat = PAT_SOLID;
        pen.style = P_SOLID;
        pen.color = 0x0BFFFFFF;
        xvt_dwin_set_cpen(w, &pen);
        const PNT foot[2] = {PNT{short(g.bottom - 1), short(g.left)}, PNT{short(g.bottom - 1), short(g.right)}};
        xvt_dwin_draw_polyline(w, foot, 2);
    }
}

// Ties the class names used by layouts to the functions that build the views, so it must run
// before such a layout is built. The strings are keys of their own: "AlbumThumbnailView" makes a
// TThumbnailView, and renaming a class must leave its string alone.
void RegisterGalleryViewClasses()
{
    RegisterLayoutClass("TAlbumFolderContainerView", &MakeLayoutView<TAlbumFolderContainerView>);
    RegisterLayoutClass("TAlbumImageContainerView", &MakeLayoutView<TAlbumImageContainerView>);
    RegisterLayoutClass("TAlbumFolderView", &MakeLayoutView<TAlbumFolderView>);
    RegisterLayoutClass("ImageView", &MakeLayoutView<ImageView>);
    RegisterLayoutClass("AlbumThumbnailView", &MakeLayoutView<TThumbnailView>);
    RegisterLayoutClass("TAlbumTabView", &MakeLayoutView<TAlbumTabView>);
    RegisterLayoutClass("TAlbumTabTitleHandlerView", &MakeLayoutView<TAlbumTabTitleHandlerView>);
}
