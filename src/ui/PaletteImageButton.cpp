/*
 * Shows one of three pictures according to whether the button is on, enabled or disabled, always
 * handing the picture view a copy and keeping the source. Choosing is shared with the enclosing
 * strip: a press goes to the strip's tracking item, turning on makes the button the strip's
 * current item, and RefreshChoice lets the strip commit the result. The plain state methods leave
 * that commit to the caller, while the AndRefresh ones request it. In an enclosure that is not a
 * strip, the strip steps are skipped and only the button changes.
 */
#include "ui/PaletteImageButton.h"

#include "framework/core/CViewGeometry.h"
#include "framework/base/CImage.h"
#include "ui/ItemContainerView.h"

namespace {
// The slot each visual state shows.
constexpr int kSlotOfState[3] = {PaletteImageButton::kSelected, PaletteImageButton::kNormal,
                                 PaletteImageButton::kDisabled};
}  // namespace

PaletteImageButton::PaletteImageButton(CSubview* enclosure, const CPoint& position)
    : TPictureItem(enclosure, CRect(position.x, position.y, position.x, position.y))
{
}

PaletteImageButton::~PaletteImageButton()
{
    // Only pictures loaded here are deleted. One passed in by a caller stays the caller's and must
    // outlive its use here, because ShowState copies from it each time.
    for (int i = 0; i < 3; ++i)
        if (owned_[i])
            delete pictures_[i];
}

ItemContainerView* PaletteImageButton::Container() const { return dynamic_cast<ItemContainerView*>(GetEnclosure()); }

bool PaletteImageButton::SetUp(int32_t normalId, int32_t disabledId, int32_t selectedId, long selectCommand,
                               long deselectCommand, int32_t option, COLOR first, COLOR second, CImage* normal,
                               CImage* disabled, CImage* selected)
{
    ids_[kNormal] = normalId;
    ids_[kDisabled] = disabledId;
    ids_[kSelected] = selectedId;
    selectCommand_ = selectCommand;
    deselectCommand_ = deselectCommand;
    CImage* given[3] = {normal, disabled, selected};
    for (int i = 0; i < 3; ++i) {
        // Without this test an owned picture passed back in would be deleted and then stored
        // again. Skipping also keeps its ownership flag as it was.
        if (pictures_[i] == given[i] && given[i])
            continue;  // set up again with its own pictures
        if (owned_[i])
            delete pictures_[i];
        // A null argument means the picture is loaded by its id and owned; a given one is
        // borrowed.
        owned_[i] = given[i] ? 0 : 1;
        pictures_[i] = given[i] ? given[i] : new CImage(long(ids_[i]));
    }
    // The picture view keeps its own copy of what it shows.
    TPictureItem::SetUp(normalId, option, first, second, new CImage(*pictures_[kNormal]));
    // The base has just been given the normal picture, so only another state needs a change.
    const int32_t state = VisualState();
    if (state != kShowNormal)
        ShowState(state);
    // Setup ends with an enabled button; if it was disabled, this also tells the strip and brings
    // back the normal picture.
    EnableItem();
    return true;
}

int32_t PaletteImageButton::VisualState()
{
    // Being on takes precedence over being disabled.
    if (IsOn())
        return kShowSelected;
    return IsEnabled() ? kShowNormal : kShowDisabled;
}

void PaletteImageButton::ShowState(int32_t state)
{
    if (state < 0 || state > 2)
        return;
    const int slot = kSlotOfState[state];
    // Equal ids count as the same picture, so moving between two states that share an id replaces
    // nothing.
    if (!pictures_[slot] || ids_[slot] == PictureId())
        return;
    SetPicture(ids_[slot], new CImage(*pictures_[slot]));
}

void PaletteImageButton::SetSlotPicture(int slot, int32_t id, CImage* image, bool showNow)
{
    ids_[slot] = id;
    // Passing the picture already held changes only the id and keeps its ownership; otherwise an
    // owned predecessor is deleted first.
    if (pictures_[slot] != image) {
        if (owned_[slot])
            delete pictures_[slot];
        owned_[slot] = image ? 0 : 1;
        pictures_[slot] = image ? image : new CImage(long(id));
    }
    // A picture for a state not on view is just stored: a new disabled picture appears once the
    // button is disabled.
    if (showNow && kSlotOfState[VisualState()] == slot)
        ShowState(VisualState());
}

void PaletteImageButton::SetNormalPicture(int32_t id, CImage* image) { SetSlotPicture(kNormal, id, image, true); }
void PaletteImageButton::SetDisabledPicture(int32_t id, CImage* image) { SetSlotPicture(kDisabled, id, image, true); }
void PaletteImageButton::SetSelectedPicture(int32_t id, CImage* image) { SetSlotPicture(kSelected, id, image, true); }

void PaletteImageButton::SendSelectCommand()
{
    if (selectCommand_ != 0)
        DoCommand(selectCommand_, this);
}

void PaletteImageButton::SendDeselectCommand()
{
    if (deselectCommand_ != 0)
        DoCommand(deselectCommand_, this);
}

void PaletteImageButton::SetOn()
{
    if (!IsEnabled() || !IsVisible())
        return;
    // Set before the strip is told, so that strip code looking at this button finds it already on.
    pressed = 1;
    if (ItemContainerView* c = Container())
        c->SetCurrent(this);
    ShowState(kShowSelected);
}

void PaletteImageButton::SetOff()
{
    if (!IsOn())
        return;
    pressed = 0;
    ShowState(kShowNormal);
}

void PaletteImageButton::EnableItem()
{
    if (IsEnabled())
        return;
    EnableAll();
    if (ItemContainerView* c = Container())
        c->OnItemEnabled(this);
    if (!IsOn())
        ShowState(kShowNormal);
}

void PaletteImageButton::DisableItem()
{
    if (!IsEnabled())
        return;
    DisableAll();
    // Cleared directly because SetOff would show the normal picture on the way to the disabled
    // one.
    pressed = 0;
    if (ItemContainerView* c = Container())
        c->OnItemDisabled(this);
    ShowState(kShowDisabled);
}

void PaletteImageButton::SelectAndRefresh()
{
    // A disabled or hidden button is not turned on, yet the strip still refreshes its choice.
    SetOn();
    if (ItemContainerView* c = Container())
        c->RefreshChoice();
}

void PaletteImageButton::EnableAndRefresh()
{
    EnableItem();
    if (ItemContainerView* c = Container())
        c->RefreshChoice();
}

void PaletteImageButton::DisableAndRefresh()
{
    DisableItem();
    if (ItemContainerView* c = Container())
        c->RefreshChoice();
}

void PaletteImageButton::MouseDown(CPoint p, short button, short, short)
{
    if (button != 0)
        return;
    ItemContainerView* c = Container();
    if (!c || !c->GetTrackItem())
        return;
    // Tracking takes a global point, so the local copy is converted in place. The button does not
    // turn itself on here; that is left to the tracking, which can move on to other items.
    LocalToGlobal(p, this);
    c->GetTrackItem()->BeginTracking(p);
}

void PaletteImageButton::MouseDouble(CPoint p, short button, short shift, short control)
{
    // The second press of a quick pair starts tracking like the first, so rapid clicking loses
    // none.
    MouseDown(p, button, shift, control);
}
