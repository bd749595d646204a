#include "ui/ExclusiveGroups.h"

#include "framework/core/CNAV.h"
#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CKitViews.h"
#include "ui/ViewCompanion.h"

namespace {
enum : unsigned { kUp = 301, kDown = 302, kRight = 303, kLeft = 304, kControlLeft = 313, kControlRight = 314 };
}  // namespace

KeyEvent ArrowKey(unsigned code, bool control)
{
    KeyEvent key(code);
    if (control) {
        key.control = 1;
        key.flags |= 0x4u;
    }
    return key;
}

CNAV* MakeArrowKeyMap(bool upAndDown)
{
    auto* nav = new CNAV(nullptr);
    if (upAndDown) {
        nav->SetKeyBinding(ArrowKey(kDown, false), NavDirection(270, 1));
        nav->SetKeyBinding(ArrowKey(kRight, false), NavDirection(0, 1));
        nav->SetKeyBinding(ArrowKey(kUp, false), NavDirection(90, 1));
        nav->SetKeyBinding(ArrowKey(kLeft, false), NavDirection(180, 1));
        nav->SetKeyBinding(ArrowKey(kDown, true), NavDirection(270, 1));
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
    ExclusiveGroup::RefreshMembers(clip);
    SwitchPages();
}

void TTabGroup::SwitchPages()
{
    CView* show = newCompanion_;
    CView* hide = oldCompanion_;
    newCompanion_ = oldCompanion_ = nullptr;
    if (show == hide)
        return;
    CRect area;
    bool any = false;
    for (CView* v : {hide, show}) {
        if (!v)
            continue;
        area = any ? area.Union(v->GetGlobalFrame()) : v->GetGlobalFrame();
        any = true;
    }
    if (hide)
        hide->Hide();
    if (show)
        show->Show();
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
    auto* focus = new CRectangle(enclosure, f);
    CEnvironment env(*focus->GetEnvironment());
    env.SetBrushPattern(PAT_HOLLOW);
    env.SetPenWidth(3);
    focus->SetEnvironment(env, 0);
    focus->Hide();
    return new ViewCompanion(static_cast<CNAV*>(nullptr));  // the link that will carry the group's navigator
}

ViewCompanion* TTextOptionGroup::CreateEnclosureEntry(ToggleView* member) { return MakeFocusFrameEntry(member); }

void TTextOptionGroup::Select(ToggleView* member)
{
    ExclusiveGroup::Select(member);
    if (CSubview* enclosure = member->GetEnclosure())
        enclosure->SetKeyFocus(member);
}

// Album items.

CNAV* TAlbumItemGroup::CreateNavigatorGroup() { return MakeArrowKeyMap(true); }

ViewCompanion* TAlbumItemGroup::CreateEnclosureEntry(ToggleView* member) { return MakeFocusFrameEntry(member); }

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
    return member->GetEnclosure() ? new ViewCompanion(static_cast<CNAV*>(nullptr)) : nullptr;
}
