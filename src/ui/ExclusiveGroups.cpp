/*
 * Adds page switching, arrow keys and a focus frame to the exclusive groups. The focus frame is
 * found from a group through its navigator's parent entry, a FocusFrameEntry that also remembers
 * the surrounded member. Clicks run the base group's handling first, then move the key focus and,
 * for text options and album items, the frame. Tabs only record their pages while they change; the
 * swap waits until the group refreshes its members.
 */
#include "ui/ExclusiveGroups.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "framework/core/CNAV.h"
#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CKitViews.h"
#include "framework/views/ViewCompanion.h"

namespace {
enum : unsigned { kUp = 301, kDown = 302, kRight = 303, kLeft = 304, kControlLeft = 313, kControlRight = 314 };

class FocusFrameEntry;

// A frame drawn round a member; presses go through it to what lies below.
class FocusFrame : public CRectangle {
public:
    using CRectangle::CRectangle;
    ~FocusFrame() override;
    short ContainsPoint(const CPoint&) const override { return 0; }

    // The frame and its entry point at each other, and whichever is destroyed first clears the
    // other's pointer.
    FocusFrameEntry* entry = nullptr;
};

// The enclosure's entry, which keeps the focus frame and the member it surrounds.
class FocusFrameEntry : public EnclosureFocusEntry {
public:
    FocusFrameEntry(CView* enclosure, FocusFrame* frame) : EnclosureFocusEntry(enclosure), frame_(frame)
    {
        frame_->entry = this;
    }
    ~FocusFrameEntry() override
    {
        if (frame_)
            frame_->entry = nullptr;
    }

    void FrameGone()
    {
        frame_ = nullptr;
        // Without a frame there is nothing to surround, so the member is forgotten as well.
        member_ = nullptr;
    }
    ToggleView* GetMember() const { return member_; }
    void Surround(ToggleView* member)
    {
        member_ = member;
        Place();
    }
    // Invalidates the old place before moving the frame and the new one after, so that no trace of
    // the pen stays behind. A member spanning 10 to 50 gets a frame from 8 to 52 and a redrawn
    // area from 6 to 54. Calling it again after the member moved picks up its new place.
    void Place()
    {
        if (!frame_)
            return;
        CSubview* enclosure = frame_->GetEnclosure();
        if (frame_->IsVisible())
            enclosure->Invalidate(Outline(frame_->GetFrame()));
        if (!member_) {
            frame_->Hide();
            return;
        }
        CRect f = member_->GetFrame();
        f.Inflate(2, 2);
        frame_->SetFrame(f);
        frame_->Show();
        enclosure->Invalidate(Outline(f));
    }

private:
    // The area the 3-unit pen covers.
    static CRect Outline(CRect r)
    {
        r.Inflate(2, 2);
        return r;
    }

    FocusFrame* frame_;
    ToggleView* member_ = nullptr;
};

FocusFrame::~FocusFrame()
{
    if (entry)
        entry->FrameGone();
}

// The member a press or a key acted on takes its window's key focus and becomes the current entry
// of the window's navigator, so that the arrow keys go to the group last used.
void TakeKeyFocus(const ExclusiveGroup* group, ToggleView* member)
{
    if (CSubview* enclosure = member->GetEnclosure())
        enclosure->SetKeyFocus(member);
    CNAV* nav = group->GetNavigatorGroup();
    if (!nav)
        return;
    for (NavEntry* e : nav->GetEntries())
        if (auto* t = dynamic_cast<ToggleNavigatorEntry*>(e); t && t->GetToggle() == member)
            nav->SetCurrent(e);
    // Each navigator up the chain must have the branch below it as its current entry; setting only
    // the innermost one would leave an outer navigator pointing at another group.
    for (; nav->GetParent(); nav = nav->GetParent())
        nav->GetParent()->SetCurrent(nav->GetParentEntry());
}

// Gives null for a group without a navigator or with another kind of parent entry, which turns the
// focus frame functions below into no-ops.
FocusFrameEntry* FrameEntryOf(const ExclusiveGroup* group)
{
    CNAV* nav = group ? group->GetNavigatorGroup() : nullptr;
    return nav ? dynamic_cast<FocusFrameEntry*>(nav->GetParentEntry()) : nullptr;
}
}  // namespace

void SurroundWithFocusFrame(const ExclusiveGroup* group, ToggleView* member)
{
    if (FocusFrameEntry* e = FrameEntryOf(group))
        e->Surround(member);
}

void ForgetFocusFrameMember(const ExclusiveGroup* group, const ToggleView* member)
{
    // Only the surrounded member's leaving hides the frame; removing any other member leaves it
    // where it is.
    if (FocusFrameEntry* e = FrameEntryOf(group); e && e->GetMember() == member)
        e->Surround(nullptr);
}

void RefreshFocusFrame(const ExclusiveGroup* group)
{
    if (FocusFrameEntry* e = FrameEntryOf(group))
        e->Place();
}

ToggleView* FocusFrameMember(const ExclusiveGroup* group)
{
    FocusFrameEntry* e = FrameEntryOf(group);
    return e ? e->GetMember() : nullptr;
}

KeyEvent ArrowKey(unsigned code, bool control)
{
    KeyEvent key(code);
    if (control) {
        // Control is recorded twice, in its own field and as bit 0x4 of the flags; keep the two in
        // step.
        key.control = 1;
        key.flags |= 0x4u;
    }
    return key;
}

CNAV* MakeArrowKeyMap(bool upAndDown)
{
    auto* nav = new CNAV(nullptr);
    if (upAndDown) {
        // Directions run counterclockwise from the right: 0 is right, 90 up, 180 left and 270
        // down.
        nav->SetKeyBinding(ArrowKey(kDown, false), NavDirection(270, 1));
        nav->SetKeyBinding(ArrowKey(kRight, false), NavDirection(0, 1));
        nav->SetKeyBinding(ArrowKey(kUp, false), NavDirection(90, 1));
        nav->SetKeyBinding(ArrowKey(kLeft, false), NavDirection(180, 1));
        nav->SetKeyBinding(ArrowKey(kDown, true), NavDirection(270, 1));
        // With Control, left and right arrive under codes of their own, 313 and 314, while up and
        // down keep 302 and 301.
        nav->SetKeyBinding(ArrowKey(kControlRight, true), NavDirection(0, 1));
        nav->SetKeyBinding(ArrowKey(kUp, true), NavDirection(90, 1));
        nav->SetKeyBinding(ArrowKey(kControlLeft, true), NavDirection(180, 1));
    } else {
        nav->SetKeyBinding(ArrowKey(kRight, false), NavDirection(0, 1));
        nav->SetKeyBinding(ArrowKey(kLeft, false), NavDirection(180, 1));
    }
    return nav;
}

// Tab groups.

void TTabGroup::TabChanged(ToggleView* tab, CView* page)
{
    // The size is worked out from the current frame, so this must run once per change: a tab 100
    // wide goes to 104 when on and back to 100 when off, but two calls while on would give 108.
    CRect f = tab->GetFrame();
    if (tab->IsOn()) {
        f.Inflate(2, 2);
        SetPageToShow(page);
    } else {
        f.Inflate(-2, -2);
        SetPageToHide(page);
    }
    tab->Resize(f);
}

void TTabGroup::RefreshMembers(const CRect& clip)
{
    // The base refresh comes first, and the recorded pages are swapped after it.
    ExclusiveGroup::RefreshMembers(clip);
    SwitchPages();
}

void TTabGroup::SwitchPages()
{
    CView* show = newCompanion_;
    CView* hide = oldCompanion_;
    // Cleared before the swap, so a refresh without a new change finds two nulls and returns
    // below.
    newCompanion_ = oldCompanion_ = nullptr;
    // Also covers two tabs that share one page: it stays visible without being hidden and shown
    // again.
    if (show == hide)
        return;
    CRect area;
    bool any = false;
    for (CView* v : {hide, show}) {
        if (!v)
            continue;
        // The first page sets the area and the second widens it, so a single invalidation covers
        // both even when their sizes differ.
        area = any ? area.Union(v->GetGlobalFrame()) : v->GetGlobalFrame();
        any = true;
    }
    if (hide)
        hide->Hide();
    if (show)
        show->Show();
    // When no page is to be shown, the hidden one supplies the drawing context. Nothing is redrawn
    // while the painter has no toolkit window.
    CView* painter = show ? show : hide;
    if (any && !area.IsPoint() && painter->GetXVTWindow()) {
        CDrawingContext dc(painter);
        dc.Invalidate(area);
    }
}

// Text options.

CNAV* TTextOptionGroup::CreateNavigatorGroup() { return MakeArrowKeyMap(true); }

ViewCompanion* MakeFocusFrameEntry(ToggleView* member)
{
    CSubview* enclosure = member->GetEnclosure();
    if (!enclosure)
        return nullptr;
    CRect f = member->GetFrame();
    f.Inflate(2, 2);
    // Placed in the same enclosure as the member, because the frame is later positioned with the
    // member's own coordinates.
    auto* focus = new FocusFrame(enclosure, f);
    CEnvironment env(*focus->GetEnvironment());
    // A hollow brush keeps the member visible inside the frame.
    env.SetBrushPattern(PAT_HOLLOW);
    env.SetPenWidth(3);
    // In the foreground colour: an enclosure whose pen is the colour of its own ground (the Text
    // window's bar) would hide the frame.
    env.SetPenColor(env.GetForegroundColor());
    focus->SetEnvironment(env, 0);
    // Stays hidden until a member is surrounded.
    focus->Hide();
    return new FocusFrameEntry(enclosure, focus);  // carries the group's navigator
}

ViewCompanion* TTextOptionGroup::CreateEnclosureEntry(ToggleView* member) { return MakeFocusFrameEntry(member); }

// Selecting moves the key focus but not the focus frame; only MemberClicked moves that.
void TTextOptionGroup::Select(ToggleView* member)
{
    ExclusiveGroup::Select(member);
    if (CSubview* enclosure = member->GetEnclosure())
        enclosure->SetKeyFocus(member);
}

void TTextOptionGroup::MemberClicked(ToggleView* member, short button, short shift, short control)
{
    ExclusiveGroup::MemberClicked(member, button, shift, control);
    // Other buttons get the base handling alone and move neither focus nor frame.
    if (button != 0)
        return;
    TakeKeyFocus(this, member);
    SurroundWithFocusFrame(this, member);
}

void TTextOptionGroup::RemoveMember(ToggleView* member)
{
    // Must come before the base removal, while the navigator still leads to the frame; otherwise
    // the entry could keep a pointer to a member that is gone.
    ForgetFocusFrameMember(this, member);
    ExclusiveGroup::RemoveMember(member);
}

// Album items.

CNAV* TAlbumItemGroup::CreateNavigatorGroup() { return MakeArrowKeyMap(true); }

ViewCompanion* TAlbumItemGroup::CreateEnclosureEntry(ToggleView* member) { return MakeFocusFrameEntry(member); }

void TAlbumItemGroup::MemberClicked(ToggleView* member, short button, short shift, short control)
{
    MultiSelectGroup::MemberClicked(member, button, shift, control);
    if (button != 0)
        return;
    TakeKeyFocus(this, member);
    // The frame follows the press whether it turned the item on or off.
    SurroundWithFocusFrame(this, member);
}

void TAlbumItemGroup::RemoveMember(ToggleView* member)
{
    ForgetFocusFrameMember(this, member);
    MultiSelectGroup::RemoveMember(member);
}

void TAlbumItemGroup::FollowAlbumOrder()
{
    CNAV* nav = GetNavigatorGroup();
    if (!entries_ || !nav)
        return;
    std::unordered_map<const CView*, NavEntry*> entryOf;
    // Only toggle entries with a target are mapped; other entries of the navigator are never
    // moved.
    for (NavEntry* e : nav->GetEntries())
        if (dynamic_cast<ToggleNavigatorEntry*>(e) && e->GetTarget())
            entryOf[e->GetTarget()] = e;
    std::vector<NavEntry*> order;
    for (std::size_t i = 0; i < entries_->Count(); ++i)
        if (const auto it = entryOf.find(entries_->EntryAt(i)); it != entryOf.end())
            order.push_back(it->second);
    // Avoids needless moves when the navigator already holds exactly this order.
    if (std::equal(order.begin(), order.end(), nav->GetEntries().begin(), nav->GetEntries().end()))
        return;
    long at = 0;
    // Positions are filled from the front. With C, A, B in the navigator and A, B, C in the album,
    // moving A to 0 gives A, C, B, and moving B to 1 gives A, B, C. Entries outside the album end
    // up behind.
    for (NavEntry* e : order)
        nav->MoveEntry(at++, e);
}

// Walks the album and turns on everything from whichever of the two members comes first to the
// other, so the direction of the click does not matter. With the anchor at 5 and the click at 2,
// the range starts at 2, the anchor becomes the end, and 2 to 5 are turned on. If both are the
// same member, only that one is. If the second is not in the album, the range runs to the album's
// end.
void TAlbumItemGroup::TurnOnRange(ToggleView* anchor, ToggleView* clicked)
{
    if (!entries_) {
        MultiSelectGroup::TurnOnRange(anchor, clicked);
        return;
    }
    ToggleView* other = nullptr;
    for (std::size_t i = 0; i < entries_->Count(); ++i) {
        ToggleView* entry = entries_->EntryAt(i);
        if (!other) {
            if (entry != anchor && entry != clicked)
                continue;
            other = entry == anchor ? clicked : anchor;
        }
        entries_->SelectEntry(entry, 1);
        if (entry == other)
            break;
    }
}

// Album tabs.

CNAV* TAlbumTabGroup::CreateNavigatorGroup() { return MakeArrowKeyMap(false); }

ViewCompanion* TAlbumTabGroup::CreateEnclosureEntry(ToggleView* member)
{
    // A plain companion without a focus frame. The cast on the null picks the constructor that
    // takes a navigator.
    return member->GetEnclosure() ? new ViewCompanion(static_cast<CNAV*>(nullptr)) : nullptr;
}

void TAlbumTabGroup::MemberClicked(ToggleView* member, short button, short shift, short control)
{
    TTabGroup::MemberClicked(member, button, shift, control);
    // Album tabs take the key focus only, as they have no frame to move.
    if (button == 0)
        TakeKeyFocus(this, member);
}
