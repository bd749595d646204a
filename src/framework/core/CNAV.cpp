/*
 * Moves the keyboard focus between the views of a window in answer to keys. A CNAV holds an
 * ordered list of entries, each for a view or a nested CNAV, and a table that binds keys to
 * directions. WindowHandlerRegistry picks the navigator for the focused window and calls DoKey,
 * which finds the focused entry, turns the key into a direction, lets Navigate find the
 * destination down in groups or up through parents, and then shifts the focus. The current_
 * entries of the nested navigators form a path to the last position. SetMakers must have run
 * before entries are made.
 */
#include "framework/core/CNAV.h"

#include <algorithm>

#include "framework/core/CRadioGroup.h"
#include "framework/core/CSubview.h"
#include "framework/core/CWindow.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CNativeView.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

// Directions.

bool NavDirection::IsBackward() const
{
    // Kind 1 is a step from an entry, and angles 180 and 90 step back. Kind 2 starts from an end
    // of the list, so the sense turns round: 180 searches from the front and finds the first
    // entry, 0 searches from the back and finds the last.
    bool back = angle == 180 || angle == 90;
    if (kind == 1)
        return back;
    if (kind == 2)
        return !back;
    return false;
}

NavDirection NavDirection::ForChild() const
{
    // A step into a group becomes a start from the end it is entered by: forward with (0, 1) gives
    // (180, 2), which searches the group from its front.
    if (kind == 1)
        return NavDirection(angle + 180, 2);
    if (kind == 2)
        return *this;
    return Empty();
}

// Stands for no binding: FindKeyDirection returns it for an unknown key, and SetKeyBinding takes
// it as a request to remove one.
const NavDirection& NavDirection::Empty()
{
    static const NavDirection empty;
    return empty;
}

// Tests.

bool CNAV::CanTakeFocusTest(NavEntry* e, const void*) { return e->IsNavigable(); }
bool CNAV::IsActiveTest(NavEntry* e, const void*) { return e->IsOn(); }
bool CNAV::ViewIsTest(NavEntry* e, const void* view) { return e->GetTarget() && e->GetTarget() == view; }

bool CNAV::ViewInWindowTest(NavEntry* e, const void* window)
{
    // A null window must match nothing, or a view without a toolkit window of its own would count
    // as a hit.
    WINDOW w = *static_cast<const WINDOW*>(window);
    if (!w)
        return false;
    // The walk goes outwards from the target, so a view also matches when the window belongs to
    // something that encloses it.
    for (CView* v = e->GetTarget(); v; v = v->GetEnclosure())
        if (v->GetOwnXVTWindow() == w)
            return true;
    return false;
}

bool CNAV::HasMnemonicTest(NavEntry* e, const void* key) { return e->HasShortcut(*static_cast<const KeyEvent*>(key)); }

namespace {
bool ButtonIdTest(NavEntry* e, const void* id) { return e->GetTarget() && e->GetTarget()->GetId() == *static_cast<const long*>(id); }
}

// Construction.

CNAV::CNAV(CView* owner) : owner_(owner) {}

CNAV::~CNAV()
{
    ClearEntries();
    for (KeyBinding* b : bindings_)
        delete b;
    bindings_.clear();
}

NavDirection CNAV::FindKeyDirection(const KeyEvent& key) const
{
    for (const KeyBinding* b : bindings_)
        if (b->key.Matches(key, 20))
            return b->direction;
    return NavDirection::Empty();
}

// Deletes every binding that matches the key before adding the new one, so a key never has two.
// With the empty direction the key just ends up unbound.
void CNAV::SetKeyBinding(const KeyEvent& key, const NavDirection& dir)
{
    KeyBinding* nb = new KeyBinding{dir, key};
    for (auto it = bindings_.begin(); it != bindings_.end();) {
        if ((*it)->key.Matches(key, 20)) {
            delete *it;
            it = bindings_.erase(it);
        } else {
            ++it;
        }
    }
    if (dir == NavDirection::Empty())
        delete nb;
    else
        bindings_.push_back(nb);
}

// Positions count from 0: in a list of three, 1 makes the entry the second and 3 or more appends
// it. A negative position puts it at the front.
void CNAV::InsertEntry(long position, NavEntry* entry)
{
    if (!entry)
        PwrFatalError(6970, "XVTPatch/CNAV", 220);
    // An entry at or past the end is appended without a walk of the list.
    auto it = entries_.end();
    if (position < long(entries_.size())) {
        it = entries_.begin();
        for (long i = 0; i < position; ++i)
            ++it;
    }
    entries_.insert(it, entry);
    // These links let the group hand a key or a step up to this navigator, which then goes on from
    // the group's entry.
    if (CNAV* child = entry->GetGroup()) {
        child->parent_ = this;
        child->parentEntry_ = entry;
    }
}

// The position counts after the entry has been taken out: moving A to 1 in A, B, C gives B, A, C.
// The current entry stays current even if it is the one moved, and an entry not in the list is
// ignored.
void CNAV::MoveEntry(long position, NavEntry* entry)
{
    NavEntry* cur = current_;
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end())
        return;
    entries_.erase(it);
    InsertEntry(position, entry);
    current_ = cur;
}

// Takes the entry out without deleting it, so it is the caller's from here on. current_ is cleared
// so that it cannot point at an entry outside the list.
void CNAV::RemoveEntry(NavEntry* entry)
{
    entries_.remove(entry);
    if (current_ == entry)
        current_ = nullptr;
}

void CNAV::ClearEntries()
{
    // The list is emptied and current_ cleared before the first delete, so code reached from an
    // entry's destructor finds an empty navigator and no half-deleted entries.
    std::list<NavEntry*> old;
    old.swap(entries_);
    current_ = nullptr;
    for (NavEntry* e : old)
        delete e;
}

namespace {
NavEntry::ViewEntryMaker gViewEntryMaker = nullptr;
NavEntry::GroupEntryMaker gGroupEntryMaker = nullptr;
}  // namespace

void NavEntry::SetMakers(ViewEntryMaker forView, GroupEntryMaker forGroup)
{
    gViewEntryMaker = forView;
    gGroupEntryMaker = forGroup;
}

NavEntry* NavEntry::Make(CView* view)
{
    // The entry classes are plugged in through SetMakers; making an entry before that is a fatal
    // error.
    if (!gViewEntryMaker)
        PwrFatalError(2700, "XVTPatch/CNAV", 141);
    return gViewEntryMaker(view);
}

NavEntry* NavEntry::Make(CNAV* group)
{
    if (!gGroupEntryMaker)
        PwrFatalError(2700, "XVTPatch/CNAV", 140);
    return gGroupEntryMaker(group);
}

NavEntry* CNAV::CreateNavigatorEntry(CNAV* child) { return NavEntry::Make(child); }
NavEntry* CNAV::CreateViewEntry(CView* view) { return NavEntry::Make(view); }
CNAV* CNAV::CreateRadioNavigator(CRadioGroup* group) { return new NRADNAV(group); }

CView* CNAV::GetOwner() const
{
    // A navigator may have no owner of its own, as with radio groups, and then answers with the
    // nearest owner up its parents, or null.
    if (owner_)
        return owner_;
    return parent_ ? parent_->GetOwner() : nullptr;
}

void CNAV::UnfocusEntry(NavEntry* entry)
{
    if (entry)
        entry->Deactivate();
}

void CNAV::FocusEntry(NavEntry* entry)
{
    if (!entry)
        return;
    current_ = entry;
    entry->Activate();
}

// Searching.

bool CNAV::TestEntry(bool backward, NavEntry* entry, CNAV** nav, NavEntry** out, bool setCurrent, NavTest test,
                     const void* testData, NavDescendTest descend, const void* descendData)
{
    if (!entry)
        return false;
    // An entry is tested before the group in it, so a group entry that passes is returned without
    // a look inside. A null test accepts the first entry.
    if (!test || test(entry, testData)) {
        if (nav)
            *nav = this;
        if (out)
            *out = entry;
        if (setCurrent)
            current_ = entry;
        return true;
    }
    CNAV* child = entry->GetGroup();
    // Without a descend test the search stays on this level.
    if (child && descend && descend(child, descendData)) {
        if (child->SearchEntries(backward, 0, nullptr, nav, out, setCurrent, test, testData, descend, descendData)) {
            // The inner search has set the group's current entry; setting this one too leaves a
            // path from here to the match, which FollowCurrent can walk.
            if (setCurrent)
                current_ = entry;
            return true;
        }
    }
    return false;
}

// Looks for the first entry that passes, in list order or reversed. Start mode 0 tries all
// entries, mode 2 begins just after from, and another mode begins with from itself. With A, B, C
// and from = B, mode 2 tries C going forward and A going backward. If from is not in the list
// nothing is tried and the answer is false.
bool CNAV::SearchEntries(bool backward, int startMode, NavEntry* from, CNAV** nav, NavEntry** out, bool setCurrent,
                         NavTest test, const void* testData, NavDescendTest descend, const void* descendData)
{
    if (entries_.empty())
        return false;
    std::vector<NavEntry*> order(entries_.begin(), entries_.end());
    if (backward)
        std::reverse(order.begin(), order.end());
    bool examining = startMode == 0;
    for (NavEntry* e : order) {
        if (!examining) {
            if (e == from) {
                examining = true;
                if (startMode == 2)
                    continue;
            } else {
                continue;
            }
        }
        if (TestEntry(backward, e, nav, out, setCurrent, test, testData, descend, descendData))
            return true;
    }
    return false;
}

// Prefers the remembered entry and falls back to the first that passes. The result is this
// navigator's own entry even when the match lies deeper in a group.
NavEntry* CNAV::RestoreOrFirstEntry(NavTest test, const void* testData, NavDescendTest descend, const void* descendData)
{
    CNAV* n = nullptr;
    NavEntry* e = nullptr;
    if (current_ && TestEntry(false, current_, &n, &e, true, test, testData, descend, descendData))
        return current_;
    if (SearchEntries(false, 0, nullptr, &n, &e, true, test, testData, descend, descendData))
        return current_;
    return nullptr;
}

// Walks down the chain of current entries and stops at the first that passes. The outputs are left
// alone on failure, so callers can go on to a full search with them.
bool CNAV::FollowCurrent(CNAV** nav, NavEntry** entry, NavTest test, const void* data)
{
    CNAV* n = this;
    NavEntry* e = current_;
    while (e) {
        if (!test || test(e, data)) {
            *nav = n;
            *entry = e;
            return true;
        }
        CNAV* child = e->GetGroup();
        if (!child || !child->current_)
            return false;
        n = child;
        e = child->current_;
    }
    return false;
}

bool CNAV::FindFocusEntry(CNAV** nav, NavEntry** entry)
{
    // Three sources are asked in turn: the toolkit's focus window, the deepest key focus among the
    // owner's views, and an entry that is on. For the first two the current path is tried before
    // the full search, so the last position wins where several entries match.
    WINDOW focus = xvt_scr_get_focus_vobj();
    if (focus) {
        if (FollowCurrent(nav, entry, ViewInWindowTest, &focus))
            return true;
        if (SearchEntries(false, 0, nullptr, nav, entry, false, ViewInWindowTest, &focus, AlwaysDescend, nullptr))
            return true;
    }
    CView* owner = GetOwner();
    CView* deepest = owner ? CSubview::GetDeepestKeyFocus(owner) : nullptr;
    // The owner itself or a group box does not tell which entry has the focus, so such an answer
    // is passed over.
    if (deepest && deepest != owner && !PwrIsKindOf<NGroupBox>(deepest)) {
        if (FollowCurrent(nav, entry, ViewIsTest, deepest))
            return true;
        if (SearchEntries(false, 0, nullptr, nav, entry, true, ViewIsTest, deepest, AlwaysDescend, nullptr))
            return true;
    }
    return SearchEntries(false, 0, nullptr, nav, entry, true, IsActiveTest, nullptr, AlwaysDescend, nullptr);
}

bool CNAV::FindMnemonicEntry(const KeyEvent& key, CNAV** nav, NavEntry** entry)
{
    return SearchEntries(false, 0, nullptr, nav, entry, false, HasMnemonicTest, &key, AlwaysDescend, nullptr);
}

NavEntry* CNAV::FindEntryForView(CView* view)
{
    CNAV* n = nullptr;
    NavEntry* e = nullptr;
    if (SearchEntries(false, 0, nullptr, &n, &e, false, ViewIsTest, view, AlwaysDescend, nullptr))
        return e;
    return nullptr;
}

void CNAV::AddKeyToView(const KeyEvent& key, CView* view)
{
    if (NavEntry* e = FindEntryForView(view))
        e->AddShortcut(key);
}

// Moving.

bool CNAV::Navigate(const NavDirection& dir, const KeyEvent& key, NavEntry* from, CNAV** nav, NavEntry** entry)
{
    // Gives the destination as a navigator and its entry, and moves current_ on the way;
    // activating the entry is left to the caller. It answers true only for an entry with a target
    // view.
    NavEntry* next = nullptr;
    bool backward = dir.IsBackward();
    CNAV* n = nullptr;
    NavEntry* e = nullptr;
    switch (dir.kind) {
    case 0:
        // The key is not bound here, so the parent may know it; it continues from the entry that
        // holds this group.
        return parent_ ? parent_->HandleKey(key, parentEntry_, nav, entry) : false;
    case 1:
        if (SearchEntries(backward, 2, from, &n, &e, true, CanTakeFocusTest, nullptr, AlwaysDescend, nullptr)) {
            // current_ is taken, not e: e may lie inside a group, while the code below needs the
            // entry on this level to enter that group itself.
            next = current_;
        } else if (wrapMode_ == 1 || (wrapMode_ == 2 && !parent_)) {
            if (SearchEntries(backward, 0, nullptr, &n, &e, true, CanTakeFocusTest, nullptr, AlwaysDescend, nullptr))
                next = current_;
        } else if (wrapMode_ == 0) {
            next = from;
        } else {
            return parent_->Navigate(dir, key, parentEntry_, nav, entry);
        }
        break;
    case 2:
        // A null from means the navigator is being entered from outside, and it may then return to
        // its remembered entry. A key pressed inside has a from, so it goes to the end its
        // direction asks for.
        if (!from && !restartOnEntry_) {
            next = RestoreOrFirstEntry(CanTakeFocusTest, nullptr, nullptr, nullptr);
        } else if (SearchEntries(backward, 0, nullptr, &n, &e, true, CanTakeFocusTest, nullptr, AlwaysDescend,
                                 nullptr)) {
            next = current_;
        }
        break;
    default:
        break;
    }
    if (!next)
        return false;
    current_ = next;
    // A group gets the first chance to place the focus inside itself; if it finds nothing, the
    // entry's own target serves, if it has one.
    if (CNAV* child = next->GetGroup())
        if (child->Navigate(dir.ForChild(), key, nullptr, nav, entry))
            return true;
    if (next->GetTarget()) {
        *nav = this;
        *entry = next;
        return true;
    }
    return false;
}

bool CNAV::HandleKey(const KeyEvent& key, NavEntry* from, CNAV** nav, NavEntry** entry)
{
    return Navigate(FindKeyDirection(key), key, from, nav, entry);
}

bool CNAV::DoKey(const KeyEvent& key)
{
    CNAV* fnav = nullptr;
    NavEntry* fentry = nullptr;
    // Without a starting entry the key is refused, mnemonics included.
    if (!FindFocusEntry(&fnav, &fentry))
        return false;
    CNAV* tnav = nullptr;
    NavEntry* tentry = nullptr;
    // Bound keys come before mnemonics, so a key that is both moves the focus and presses nothing.
    if (fnav->HandleKey(key, fentry, &tnav, &tentry)) {
        // The old entry is released before the new one is activated, and the pending events are
        // then handled before the key is reported as taken.
        fnav->UnfocusEntry(fentry);
        tnav->FocusEntry(tentry);
        xvt_app_process_pending_events();
        return true;
    }
    if (FindMnemonicEntry(key, &tnav, &tentry)) {
        fnav->UnfocusEntry(fentry);
        tnav->FocusEntry(tentry);
        tentry->PressDefault();
        xvt_app_process_pending_events();
        return true;
    }
    return false;
}

void CNAV::RefreshFocus()
{
    CNAV* n = nullptr;
    NavEntry* e = nullptr;
    if (FindFocusEntry(&n, &e))
        n->UnfocusEntry(e);
    // Direction (180, 2) without a from enters the navigator anew: at the remembered entry if
    // restartOnEntry_ is off, else at the first that can take the focus.
    if (Navigate(NavDirection(180, 2), KeyEvent(), nullptr, &n, &e))
        n->FocusEntry(e);
}

void CNAV::UnfocusCurrent()
{
    CNAV* n = nullptr;
    NavEntry* e = nullptr;
    if (FindFocusEntry(&n, &e))
        n->UnfocusEntry(e);
}

// Makes entries for the direct subviews in their order. A view that cannot take the focus, such as
// a label, hands its mnemonic to the next one that can: a label with the key N before an edit
// makes N lead to the edit. A radio group in between drops the waiting key.
void CNAV::AddSubviews(CView* view)
{
    RWOrdered* subs = view ? view->GetSubviews() : nullptr;
    if (!subs)
        return;
    bool pending = false;
    KeyEvent pendingKey;
    // The loop runs on a copy, so changes to the view's own list do not disturb it.
    RWOrdered copy(*subs);
    for (std::size_t i = 0; i < copy.entries(); ++i) {
        CView* sub = static_cast<CView*>(static_cast<CObjectRWC*>(copy.at(i)));
        if (CRadioGroup* group = PwrCast<CRadioGroup>(sub)) {
            AppendEntry(CreateNavigatorEntry(CreateRadioNavigator(group)));
            pending = false;
            continue;
        }
        NavEntry* entry = CreateViewEntry(sub);
        if (!pending)
            pending = entry->GetMnemonicKey(pendingKey);
        if (sub->CanTakeFocus()) {
            if (pending) {
                entry->AddShortcut(pendingKey);
                pending = false;
            }
            AppendEntry(entry);
        } else {
            // This entry served only to read the mnemonic.
            delete entry;
        }
    }
}

// Window navigator.

namespace {
// The view's own toolkit window (a window answers its print window while printing).
WINDOW OwnWindow(const CView* v)
{
    if (!v)
        return NULL_WIN;
    return v->GetOwnXVTWindow() ? v->GetOwnXVTWindow() : v->GetXVTWindow();
}

bool OwnWindowTest(NavEntry* e, const void* window)
{
    // Compares the target's own window alone. ViewInWindowTest would accept the first control as
    // soon as the window around it had the focus.
    return e->GetTarget() && e->GetTarget()->GetOwnXVTWindow() == *static_cast<const WINDOW*>(window);
}
}  // namespace

WindowKeyNavigator::WindowKeyNavigator(CSubview* window) : CNAV(window)
{
    if (WINDOW w = OwnWindow(window))
        xvt_vobj_set_attr(w, 603, 1);
    // Tab steps forward and key 315 steps back. With wrap mode 2 and no parent, the step past the
    // last control returns to the first.
    SetKeyBinding(KeyEvent(9u, 0, 0), NavDirection(0, 1));
    SetKeyBinding(KeyEvent(315u), NavDirection(180, 1));
    wrapMode_ = 2;
    restartOnEntry_ = 1;
    CGlobalClassLib::Require().GetWindowHandlerRegistry()->Register(OwnWindow(GetOwner()), this);
    AddSubviews(window);
    // Made at the window's first key: a control the user has already put the focus on (a click)
    // keeps it, and the key moves on from there; so does one in a view of the window's own, which
    // has no entry here (a radio button of a nested group).
    WINDOW focus = xvt_scr_get_focus_vobj();
    CNAV* n = nullptr;
    NavEntry* e = nullptr;
    const CNativeView* clicked = focus ? CNativeView::FromControl(focus) : nullptr;
    const bool kept = clicked && clicked->GetWindow() == window && clicked->CanTakeFocus();
    // The search also matters for its effect: it makes the focused control's entry current, so the
    // next step starts there. RefreshFocus runs when nothing or just the window has the focus, or
    // when the focused control neither has an entry nor is to be kept.
    if (!focus || focus == OwnWindow(window) ||
        (!SearchEntries(false, 0, nullptr, &n, &e, true, OwnWindowTest, &focus, AlwaysDescend, nullptr) && !kept))
        RefreshFocus();
}

RegisteredNavigator::~RegisteredNavigator()
{
    // Removes the registry's pointer to this navigator before it dies; without the class library
    // object there is nothing to remove it from.
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        g->GetWindowHandlerRegistry()->Unregister(this);
}

void RegisteredNavigator::RegisterFor(WINDOW win)
{
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        g->GetWindowHandlerRegistry()->Register(win, this);
}

WindowKeyNavigator::~WindowKeyNavigator()
{
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        g->GetWindowHandlerRegistry()->Unregister(this);
}

ArrowKeyNavigator::ArrowKeyNavigator(CView* owner) : CNAV(owner)
{
    // Keys 302 and 303 step forward, 301 and 304 back, 309 goes to the first entry and 310 to the
    // last. Wrap mode 1 keeps the steps inside the group, and with restartOnEntry_ off a later
    // visit returns to the remembered entry.
    SetKeyBinding(KeyEvent(302u), NavDirection(270, 1));
    SetKeyBinding(KeyEvent(303u), NavDirection(0, 1));
    SetKeyBinding(KeyEvent(301u), NavDirection(90, 1));
    SetKeyBinding(KeyEvent(304u), NavDirection(180, 1));
    SetKeyBinding(KeyEvent(309u), NavDirection(180, 2));
    SetKeyBinding(KeyEvent(310u), NavDirection(0, 2));
    wrapMode_ = 1;
    restartOnEntry_ = 0;
}

// Spatial navigator.

namespace {
bool IsTabOrBackTab(const KeyEvent& key)
{
    return key.Matches(KeyEvent(9u, 0, 0), 20) || key.Matches(KeyEvent(315u), 20);
}

// Whether the toolkit focus object is the edit of a visible text edit among the views under v.
bool VisibleEditHolds(CView* v, WINDOW focus)
{
    if (auto* edit = dynamic_cast<CNativeTextEdit*>(v))
        if (edit->GetFocusObject() == focus)
            return edit->IsVisible() != 0;
    if (auto* sub = dynamic_cast<CSubview*>(v))
        for (std::size_t i = 0; i < sub->SubviewCount(); ++i)
            if (VisibleEditHolds(sub->SubviewAt(i), focus))
                return true;
    return false;
}

// The key stays with a visible text edit that holds the toolkit focus in the navigator's window.
bool TextEditHoldsFocus(CView* owner)
{
    const WINDOW focus = xvt_scr_get_focus_vobj();
    if (!focus || !owner)
        return false;
    // Starts from the window, so an edit outside the navigator's owner counts as well.
    CView* top = owner->GetWindow();
    return VisibleEditHolds(top ? top : owner, focus);
}
}  // namespace

bool SpatialNavigator::FindFocusEntry(CNAV** nav, NavEntry** entry)
{
    // Trusts its own current entry before asking the toolkit, unlike the base class; a group in
    // that entry may name a more exact one.
    if (current_) {
        if (CNAV* child = current_->GetGroup())
            if (child->FindFocusEntry(nav, entry))
                return true;
        *nav = this;
        *entry = current_;
        return true;
    }
    if (SearchEntries(false, 0, nullptr, nav, entry, true, IsActiveTest, nullptr, AlwaysDescend, nullptr))
        return true;
    return CNAV::FindFocusEntry(nav, entry);
}

bool SpatialNavigator::Navigate(const NavDirection& dir, const KeyEvent& key, NavEntry* from, CNAV** nav,
                                NavEntry** entry)
{
    // The arrows move the caret in a text edit, so they are refused here; Tab and back-tab still
    // leave it.
    if (TextEditHoldsFocus(GetOwner()) && !IsTabOrBackTab(key))
        return false;
    if (!from)
        return false;
    if (dir.kind == 0)
        return parent_ ? parent_->HandleKey(key, parentEntry_, nav, entry) : false;
    NavEntry* best = nullptr;
    // Keeps the nearest entry in the direction. The starting entry has distance 0 and so never
    // wins.
    for (NavEntry* e : entries_)
        if (IsCloser(from, dir, best, e))
            best = e;
    if (!best) {
        // With nothing ahead an arrow is refused, while Tab and back-tab stay on the entry and can
        // still count as taken.
        if (!IsTabOrBackTab(key))
            return false;
        best = from;
    }
    if (current_ && current_ != best)
        current_->Deactivate();
    current_ = best;
    if (best->GetTarget()) {
        *nav = this;
        *entry = best;
        return true;
    }
    return false;
}

// Compares frames by their top-left corners: first by the distance ahead, then by the offset to
// the side. With from at (0, 0) and angle 0, a candidate at (50, 10) beats a best at (50, 30), and
// one at (40, 90) beats both. On a full tie the earlier entry stays.
bool SpatialNavigator::IsCloser(NavEntry* from, const NavDirection& dir, NavEntry* best, NavEntry* cand)
{
    if (!from || !from->GetTarget() || !cand || !cand->GetTarget() || (best && !best->GetTarget()))
        return false;
    CRect f = from->GetTarget()->GetGlobalFrame();
    auto offsets = [&](NavEntry* e, double& ahead, double& side) {
        double dx = 0, dy = 0;
        if (e) {
            CRect r = e->GetTarget()->GetGlobalFrame();
            dx = r.left - f.left;
            dy = r.top - f.top;
        }
        // Turns the offsets so that dx is the distance ahead. For angle 90 an entry whose top is
        // 20 less has dy = -20; swapped and negated it is 20 ahead.
        if (dir.angle == 90 || dir.angle == 270)
            std::swap(dx, dy);
        if (dir.angle == 180 || dir.angle == 90)
            dx = -dx;
        ahead = dx;
        long s = static_cast<long>(dy);
        side = static_cast<double>(s < 0 ? -s : s);
    };
    double ca, cs, ba, bs;
    offsets(cand, ca, cs);
    // Entries level with the start or behind it are out, however near they are.
    if (ca <= 0)
        return false;
    if (!best)
        return true;
    offsets(best, ba, bs);
    if (ca < ba)
        return true;
    return ca == ba && cs < bs;
}

// Radio group navigator.

NRADNAV::NRADNAV(CRadioGroup* group) : ArrowKeyNavigator(nullptr), group_(group)
{
    if (!group)
        PwrFatalError(6980, "XVTCustom/NRADNAV", 33);
    // Every button gets an entry, even one that cannot take the focus now; Navigate tests that at
    // each move.
    for (std::size_t i = 0; i < group->SubviewCount(); ++i) {
        NavEntry* e = CreateViewEntry(group->SubviewAt(i));
        KeyEvent k;
        if (e->GetMnemonicKey(k))
            e->AddShortcut(k);
        AppendEntry(e);
    }
}

void NRADNAV::FocusEntry(NavEntry* entry)
{
    if (!entry)
        return;
    if (CView* button = entry->GetTarget()) {
        // Focusing a radio button also marks it and sends its command, whichever route led here,
        // RefreshFocus included. The mark is set first, so the command's receiver already finds
        // the new selection.
        group_->SelectById(button->GetId());
        button->DoCommand(button->GetCommand(), button);
    }
    CNAV::FocusEntry(entry);
}

NavEntry* NRADNAV::RestoreOrFirstEntry(NavTest test, const void* testData, NavDescendTest descend,
                                       const void* descendData)
{
    long id = group_->GetSelectedId();
    // Entering the group goes to the marked button if it passes the test; -1 means that none is
    // marked, and the base rule applies.
    if (id != -1) {
        CNAV* n = nullptr;
        NavEntry* e = nullptr;
        if (SearchEntries(false, 0, nullptr, &n, &e, true, ButtonIdTest, &id, nullptr, nullptr) &&
            (!test || test(e, testData)))
            return e;
    }
    return CNAV::RestoreOrFirstEntry(test, testData, descend, descendData);
}

// Registry.

void WindowHandlerRegistry::Register(WINDOW win, CNAV* nav)
{
    // Drops the navigator's earlier window first, so that it is registered for one window at a
    // time.
    Unregister(nav);
    byWindow_[win] = nav;
    byNavigator_[nav] = win;
}

void WindowHandlerRegistry::Unregister(CNAV* nav)
{
    auto it = byNavigator_.find(nav);
    if (it == byNavigator_.end())
        return;
    auto w = byWindow_.find(it->second);
    // The window may have been given to another navigator since; that registration must stay.
    if (w != byWindow_.end() && w->second == nav)
        byWindow_.erase(w);
    byNavigator_.erase(it);
}

CNAV* WindowHandlerRegistry::Find(WINDOW win) const
{
    auto it = byWindow_.find(win);
    return it == byWindow_.end() ? nullptr : it->second;
}

bool WindowHandlerRegistry::DispatchKey(const KeyEvent& key)
{
    // DoKey processes pending events, which can bring another key while the first is still being
    // handled. Such a key is refused instead of starting a second move.
    if (dispatching_)
        return false;
    const WINDOW focus = xvt_scr_get_focus_vobj();
    CNAV* first = Find(focus);
    CNAV* second = Find(xvt_scr_get_focus_topwin());
    // A radio button the user clicked in a group that the window's navigator does not reach (the
    // group lies in a view of the window's own) moves the mark within that group.
    if (!first && second)
        if (auto* button = PwrCast<NRadioButton>(CNativeView::FromControl(focus)))
            if (button->GetGroup() && !second->FindEntryForView(button)) {
                // A navigator just for this key. It has no parent, so a key it does not bind goes
                // no further up, and the usual order below follows if it is not taken.
                NRADNAV group(button->GetGroup());
                dispatching_ = true;
                const bool taken = group.DoKey(key);
                dispatching_ = false;
                if (taken)
                    return true;
            }
    // The navigator of the focused window is asked before that of the top window, and one that
    // serves both is asked once.
    CNAV* order[2] = {first, second == first ? nullptr : second};
    for (CNAV* nav : order) {
        if (!nav)
            continue;
        dispatching_ = true;
        bool taken = nav->DoKey(key);
        dispatching_ = false;
        if (taken)
            return true;
    }
    return false;
}
