/*
 * Keeps on/off views in groups, one group per enclosing view, and sends presses through the group.
 * A view joins in InitializeSelf, which makes the group on first use and records it in a shared
 * dictionary; its destructor leaves, and the last member to leave removes the record and deletes
 * the group. A click travels from the view to its group, which changes states first and then
 * redraws the changed members. Members may also have entries in a keyboard navigator, whose
 * activation comes back as a click.
 */
#include "ui/ToggleView.h"

#include "framework/base/KeyEvent.h"
#include "framework/core/CWindow.h"
#include "framework/core/CNAV.h"
#include "framework/core/CGlobalClassLib.h"
#include "rw/RWBTreeDictionary.h"
#include "framework/views/ViewCompanion.h"
#include "xvt/xvt_native.h"

namespace {
// The groups by enclosing view; neither keys nor values are owned.
RWBTreeDictionary& Groups()
{
    static RWBTreeDictionary groups;
    return groups;
}

// Lookups start from a const view while the dictionary takes non-const keys, hence the cast.
RWCollectable* Key(const CView* view) { return const_cast<CView*>(view); }
}  // namespace

// Toggle views.

ToggleView::~ToggleView()
{
    // RemoveMember deletes the group when this was its last member, so group_ must not be used
    // after the call.
    if (group_)
        group_->RemoveMember(this);
    group_ = nullptr;
}

void ToggleView::InitializeSelf()
{
    SubviewBase::InitializeSelf();
    // Stays null when CreateGroup gives no group; such a view ignores clicks but can still be
    // switched by code.
    group_ = JoinExclusiveGroup(this);
}

void ToggleView::Toggle()
{
    state_ = state_ ? 0 : 1;
    // Marked before the hook runs, so a StateChanged that refreshes at once finds the mark. Two
    // toggles before a refresh leave the mark set although the state is back where it began.
    changed_ = 1;
    StateChanged();
}

void ToggleView::TurnOn()
{
    // Going through Toggle only on a real change keeps a repeated call from marking the view or
    // calling StateChanged.
    if (!state_)
        Toggle();
}

void ToggleView::TurnOff()
{
    if (state_)
        Toggle();
}

void ToggleView::MouseDown(CPoint, short button, short shift, short control) { Clicked(button, shift, control); }

void ToggleView::Clicked(short button, short shift, short control)
{
    if (group_)
        group_->MemberClicked(this, button, shift, control);
}

void ToggleView::Draw(const CRect& clip)
{
    if (state_)
        DrawOn(clip);
    else
        DrawOff(clip);
}

CView* ToggleView::FindMouseTarget(const CPoint&) { return this; }

void ToggleView::RefreshIfChanged(const CRect& clip, CView* drawer)
{
    if (!changed_)
        return;
    // Cleared before the visibility test, so a change made while the window is hidden is not
    // redrawn by a later call.
    changed_ = 0;
    CView* window = GetWindow();
    // Without a window the outermost enclosure stands in for it in the visibility test.
    if (!window)
        for (window = this; window->GetEnclosure();)
            window = window->GetEnclosure();
    if (!window->IsVisible())
        return;
    // The null rectangle means that no clip was given, so the whole visible frame is drawn.
    const CRect area = clip == CGlobalClassLib::GetNullRect() ? GetVisibleFrame() : clip;
    (drawer ? drawer : this)->DoDraw(area);
}

// The group dictionary.

ExclusiveGroup* FindExclusiveGroup(const CView* enclosure)
{
    return static_cast<ExclusiveGroup*>(Groups().findValue(Key(enclosure)));
}

ExclusiveGroup* JoinExclusiveGroup(ToggleView* view)
{
    CSubview* key = view->GetEnclosure();
    ExclusiveGroup* group = FindExclusiveGroup(key);
    if (!group) {
        group = view->CreateGroup();
        if (!group)
            return nullptr;
        // Recorded under the enclosure, so the next toggle view of the same enclosure finds this
        // group instead of making another.
        Groups().insertKeyAndValue(Key(key), group);
    }
    group->AddMember(view);
    return group;
}

// Exclusive groups.

ToggleView* ExclusiveGroup::MemberAt(std::size_t i) const { return dynamic_cast<ToggleView*>(at(i)); }

namespace {
// The entry of an enclosure: one whose target it is, its focus entry, or a link without a target
// that carries the navigator of the enclosure's toggle views.
bool IsEnclosureEntry(NavEntry* e, const void* enclosure)
{
    // A focus entry is decided here alone: it must belong to the enclosure and also carry a
    // navigator group.
    if (auto* focus = dynamic_cast<EnclosureFocusEntry*>(e))
        return focus->GetEnclosure() == enclosure && focus->GetGroup();
    if (e->GetTarget())
        return e->GetTarget() == enclosure;
    // Only entries without a target get this far; they match when one of their toggle entries sits
    // in the enclosure.
    if (!e->GetGroup())
        return false;
    for (NavEntry* member : e->GetGroup()->GetEntries())
        if (auto* t = dynamic_cast<ToggleNavigatorEntry*>(member))
            if (t->GetToggle() && t->GetToggle()->GetEnclosure() == enclosure)
                return true;
    return false;
}
}  // namespace

NavEntry* ExclusiveGroup::FindEnclosureEntry(ToggleView* member)
{
    CWindow* window = member->GetWindow();
    CNAV* nav = window ? window->GetKeyHandler() : nullptr;
    if (!nav)
        return nullptr;
    CNAV* found = nullptr;
    NavEntry* entry = nullptr;
    if (nav->SearchEntries(false, 0, nullptr, &found, &entry, false, IsEnclosureEntry, member->GetEnclosure(),
                           CNAV::AlwaysDescend, nullptr))
        return entry;
    return nullptr;
}

NavEntry* ExclusiveGroup::EntryFor(ToggleView* member) const
{
    if (!navigator_)
        return nullptr;
    for (NavEntry* e : navigator_->GetEntries())
        if (auto* t = dynamic_cast<ToggleNavigatorEntry*>(e); t && t->GetToggle() == member)
            return e;
    return nullptr;
}

void ExclusiveGroup::AddMember(ToggleView* member)
{
    // While the group has no navigator, each join tries again: first an entry already present in
    // the window, then one made by the two hooks. If neither gives a navigator, the member still
    // joins the list and works by mouse alone.
    if (!navigator_) {
        if (NavEntry* entry = FindEnclosureEntry(member)) {
            navigator_ = entry->GetGroup();
        } else if (CNAV* group = CreateNavigatorGroup()) {
            if (ViewCompanion* made = CreateEnclosureEntry(member)) {
                made->SetGroup(group);
                navigator_ = group;
                CWindow* window = member->GetWindow();
                if (CNAV* keys = window ? window->GetKeyHandler() : nullptr) {
                    keys->AppendEntry(made);
                    // The first entry of an empty window navigator also becomes its current one.
                    if (keys->GetEntryCount() == 1)
                        keys->SetCurrent(made);
                } else {
                    delete made;  // deletes the group with it
                    navigator_ = nullptr;
                }
            } else {
                delete group;
            }
        }
    }
    if (navigator_)
        navigator_->AppendEntry(new ToggleNavigatorEntry(member, this));
    append(member);
    ++count_;
}

void ExclusiveGroup::RemoveMember(ToggleView* member)
{
    if (NavEntry* e = EntryFor(member)) {
        navigator_->RemoveEntry(e);
        // The entry's destructor would otherwise call NavigatorGone and cut the remaining members
        // off from a navigator that still exists.
        static_cast<ToggleNavigatorEntry*>(e)->ForgetGroup();
        delete e;
    }
    // A view that is not in the list leaves the count alone.
    if (!removeReference(member))
        return;
    --count_;
    if (count_ == 0) {
        RWCollectable* value = nullptr;
        // Looked up by the enclosure the member reports now, so it must still be the one it joined
        // under.
        Groups().removeKeyAndValue(Key(member->GetEnclosure()), value);
        delete this;
    }
}

void ExclusiveGroup::MemberClicked(ToggleView* member, short button, short, short)
{
    if (button != 0)
        return;
    Select(member);
    RefreshMembers(CGlobalClassLib::GetNullRect());
}

void ExclusiveGroup::Select(ToggleView* member)
{
    // The others go off before the member goes on, so two are not on together in between. With A
    // on, selecting B turns A off and then B on; selecting A again changes nothing.
    for (std::size_t i = 0; i < entries(); ++i)
        if (ToggleView* m = MemberAt(i); m && m != member)
            TurnOffMember(m);
    TurnOnMember(member);
}

void ExclusiveGroup::MoveNavigatorTo(ToggleView* member)
{
    auto* e = static_cast<ToggleNavigatorEntry*>(EntryFor(member));
    if (!e)
        return;
    // With no target, Activate returns at once, so focusing the entry cannot click the member
    // again; the target is put back afterwards.
    e->SetTarget(nullptr);
    navigator_->FocusEntry(e);
    e->SetTarget(member);
}

void ExclusiveGroup::TurnOnMember(ToggleView* member)
{
    // Read before TurnOn, because the navigator follows only a change from off to on.
    const bool wasOn = member->IsOn() != 0;
    member->TurnOn();
    if (!wasOn)
        MoveNavigatorTo(member);
}

void ExclusiveGroup::TurnOffMember(ToggleView* member) { member->TurnOff(); }

void ExclusiveGroup::ToggleMember(ToggleView* member)
{
    member->Toggle();
    if (member->IsOn())
        MoveNavigatorTo(member);
}

void ExclusiveGroup::RefreshMembers(const CRect& clip)
{
    // Members that are off are redrawn in pass 0 and those that are on in pass 1, so an on member
    // is painted last where frames overlap.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < entries(); ++i)
            if (ToggleView* m = MemberAt(i); m && (m->IsOn() != 0) == (pass == 1))
                m->RefreshIfChanged(clip, nullptr);
}

void ExclusiveGroup::SetOnMembers(const RWCollection& collection)
{
    for (std::size_t i = 0; i < entries(); ++i) {
        ToggleView* m = MemberAt(i);
        if (collection.contains(m))
            TurnOnMember(m);
        else
            TurnOffMember(m);
    }
}

void ExclusiveGroup::TurnOnMembersIn(const RWCollection& collection)
{
    for (std::size_t i = 0; i < entries(); ++i)
        if (collection.contains(at(i)))
            TurnOnMember(MemberAt(i));
}

void ExclusiveGroup::TurnOffMembersIn(const RWCollection& collection)
{
    for (std::size_t i = 0; i < entries(); ++i)
        if (collection.contains(at(i)))
            TurnOffMember(MemberAt(i));
}

void ExclusiveGroup::ToggleMembersIn(const RWCollection& collection)
{
    for (std::size_t i = 0; i < entries(); ++i)
        if (collection.contains(at(i)))
            ToggleMember(MemberAt(i));
}

long ExclusiveGroup::CountOn() const
{
    long n = 0;
    for (std::size_t i = 0; i < entries(); ++i)
        if (ToggleView* m = MemberAt(i); m && m->IsOn())
            ++n;
    return n;
}

// Multi-select groups.

ToggleView* MultiSelectGroup::GetCurrent()
{
    if (current_)
        return current_;
    // With no anchor remembered, the first member in join order that is on becomes the anchor and
    // is kept.
    for (std::size_t i = 0; i < entries(); ++i)
        if (ToggleView* m = MemberAt(i); m && m->IsOn())
            return current_ = m;
    return nullptr;
}

void MultiSelectGroup::MemberClicked(ToggleView* member, short button, short shift, short control)
{
    if (button != 0)
        return;
    // Shift leaves the anchor where it is. With members A to E, a press on B and then Shift on D
    // turns on B, C and D; Shift on A afterwards leaves just A and B on.
    ToggleView* anchor = shift ? GetCurrent() : nullptr;
    if (anchor) {
        // With Control held as well, members outside the range keep their state.
        if (!control)
            for (std::size_t i = 0; i < entries(); ++i)
                if (ToggleView* m = MemberAt(i); m && m != member)
                    TurnOffMember(m);
        TurnOnRange(member, anchor);
    } else {
        // Also reached with Shift when nothing is on, which then acts like a press without it. The
        // pressed member becomes the anchor even if Control has just turned it off.
        if (control)
            ToggleMember(member);
        else
            Select(member);
        current_ = member;
    }
    RefreshMembers(CGlobalClassLib::GetNullRect());
}

void MultiSelectGroup::RemoveMember(ToggleView* member)
{
    // Must come before the base call, which may delete this group.
    if (current_ == member)
        current_ = nullptr;
    ExclusiveGroup::RemoveMember(member);
}

void MultiSelectGroup::TurnOnRange(ToggleView* a, ToggleView* b)
{
    // The ends may come in either order: the first one met starts the range and the other ends it.
    // When both are the same view, that one member is turned on. TurnOn is called directly, so the
    // navigator does not move along the range.
    std::size_t i = 0;
    ToggleView* other = nullptr;
    for (; i < entries(); ++i) {
        ToggleView* m = MemberAt(i);
        if (m == a || m == b) {
            other = m == a ? b : a;
            break;
        }
    }
    for (; i < entries(); ++i) {
        ToggleView* m = MemberAt(i);
        m->TurnOn();
        if (m == other)
            break;
    }
}

// Navigator entries.

ToggleNavigatorEntry::~ToggleNavigatorEntry()
{
    // Null after ForgetGroup, so a member leaving its group in the normal way does not report the
    // navigator as gone.
    if (group_)
        group_->NavigatorGone();
}

bool ToggleNavigatorEntry::IsNavigable() const { return target_ && target_->IsEnabled() && target_->IsVisible(); }

void ToggleNavigatorEntry::Activate()
{
    if (!target_)
        return;
    bool shift = false, control = false;
    GetModifierKeys(&shift, &control);
    target_->Clicked(0, shift ? 1 : 0, control ? 1 : 0);
}
