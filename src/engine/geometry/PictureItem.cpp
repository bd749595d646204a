/*
 * Keeps a picture view at the size of its image and joins it to the container that encloses it.
 * SetUp fixes size, look and membership, and the destructor withdraws the item. Draw records that
 * the item has been shown, which Refresh requires before it asks for a redraw. An enclosure that
 * is not an item container is passed over without error.
 */
#include "engine/geometry/PictureItem.h"

#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "xvt/xvt.h"

TPictureItem::TPictureItem(CSubview* enclosure, const CRect& position)
    : CPicture(enclosure, position.TopLeft(), CImage(long(kDefaultPicture))) {
  size = GetFrame();
}

TPictureItem::~TPictureItem() {
  shown = 0;
  if (TPictureItemContainer* c = Container()) c->RemoveItem(this);
}

TPictureItemContainer* TPictureItem::Container() const {
  return dynamic_cast<TPictureItemContainer*>(GetEnclosure());
}

void TPictureItem::SetUp(int32_t id, int32_t b, COLOR first, COLOR second, CImage* image) {
  pictureId = id;
  if (!image) image = new CImage(long(id));
  // The size comes before SetFrame, which builds the new frame from it.
  size = CRect(0, 0, image->GetWidth(), image->GetHeight());
  SetFrame(GetFrame());
  SetImage(image);
  Invalidate(CRect(0, 0, size.Width(), size.Height()));
  border = b;
  firstColor = first;
  secondColor = second;
  if (TPictureItemContainer* c = Container()) c->AddItem(this);
}

// The item keeps the size SetUp gave it, even when the new image has another one.
void TPictureItem::SetPicture(int32_t id, CImage* image) {
  if (id == pictureId) return;
  pictureId = id;
  SetImage(image ? image : new CImage(long(id)));
  Invalidate(CRect(0, 0, size.Width(), size.Height()));
}

void TPictureItem::SetFrame(const CRect& r) {
  CPicture::SetFrame(CRect(r.left, r.top, r.left + size.Width(), r.top + size.Height()));
}

void TPictureItem::Draw(const CRect& clip) {
  CPicture::Draw(clip);
  // Set ahead of the border test, so that a borderless item counts as shown too.
  shown = 1;
  if (border <= 0) return;
  CDrawingContext dc(this);
  if (IsVisible() && IsOn())
    dc.DrawBevelReversed(GetGlobalFrame(), border - 1, firstColor, secondColor);
  else
    dc.DrawBevel(GetGlobalFrame(), border - 1, firstColor, secondColor);
}

// Outside an update the answer is true whatever the area; during one it is false without a window.
bool TPictureItem::NeedsUpdate(const CRect& area) {
  const WINDOW win = GetXVTWindow();
  RCT r;
  CRectToRct(area, &r);
  if (win) xvt_dwin_set_clip(win, &r);
  if (!CSwitchBoard::IsInUpdate()) return true;
  CRect probe = GetGlobalFrame();
  if (GetGlueObject()) {
    probe.Inflate(6, 6);
    RCT client;
    if (win) {
      xvt_vobj_get_client_rect(win, &client);
      probe.IntersectWith(CRect(client));
    }
  }
  CRectToRct(probe, &r);
  return win && xvt_dwin_is_update_needed(win, &r);
}

void TPictureItem::Refresh() {
  if (!shown || !IsVisible()) return;
  if (CSubview* e = GetEnclosure()) e->Invalidate(GetFrame());
}

void TPictureItem::NotifyCurrent() {
  if (TPictureItemContainer* c = Container()) c->TakeUpCurrentItem();
}
