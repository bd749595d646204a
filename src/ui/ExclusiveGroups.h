#pragma once
// Exclusive groups of the windows: tab groups, whose members each show a companion panel while
// they are on, and groups that the window's keyboard navigation walks with the arrow keys.

#include <cstddef>

#include "ui/ToggleView.h"

class CNAV;
class CView;
struct KeyEvent;

// A tab group: each member has a page (its companion panel) that is shown only while the member is
// on. Members record the page to show and the page to hide as they change; the group swaps them
// when it redraws its members.
class TTabGroup : public ExclusiveGroup {
public:
    void RefreshMembers(const CRect& clip) override;
    // A tab that turned on grows by 2 on every side and its page is to be shown; one that turned
    // off shrinks back and its page is to be hidden.
    void TabChanged(ToggleView* tab, CView* page);

    void SetPageToShow(CView* page) { newCompanion_ = page; }
    void SetPageToHide(CView* page) { oldCompanion_ = page; }
    CView* GetPageToShow() const { return newCompanion_; }
    CView* GetPageToHide() const { return oldCompanion_; }
    // Hides the page to hide, shows the page to show, redraws both and forgets them.
    void SwitchPages();

private:
    CView* newCompanion_ = nullptr;
    CView* oldCompanion_ = nullptr;
};

// The tiles' group (a row of bevelled tiles switching pages) is a tab group.
using PageSwitchGroup = TTabGroup;

// Text tool option buttons: the four arrows, with Control too, and a focus frame per enclosure.
class TTextOptionGroup : public ExclusiveGroup {
public:
    CNAV* CreateNavigatorGroup() override;
    ViewCompanion* CreateEnclosureEntry(ToggleView* member) override;
    void Select(ToggleView* member) override;
    // A press or a key on a member puts the focus frame round it.
    void MemberClicked(ToggleView* member, short button, short shift, short control) override;
    void RemoveMember(ToggleView* member) override;
};

// The album's entries in the album's own order, as the Gallery's album views give them.
class AlbumEntryOrder {
public:
    virtual ~AlbumEntryOrder() = default;
    virtual std::size_t Count() const = 0;
    virtual ToggleView* EntryAt(std::size_t index) const = 0;
    // The entry's own selection operation.
    virtual void SelectEntry(ToggleView* entry, short on) = 0;
};

// Gallery album items: the text options' arrow keys and focus frame, multi-selection, and ranges
// that follow the album's order rather than the order in which the items joined.
class TAlbumItemGroup : public MultiSelectGroup {
public:
    CNAV* CreateNavigatorGroup() override;
    ViewCompanion* CreateEnclosureEntry(ToggleView* member) override;
    void TurnOnRange(ToggleView* anchor, ToggleView* clicked) override;
    // A press or a key on a member puts the focus frame round it.
    void MemberClicked(ToggleView* member, short button, short shift, short control) override;
    void RemoveMember(ToggleView* member) override;

    // Not owned; without one, ranges follow the group's own order.
    void SetAlbumEntries(AlbumEntryOrder* entries) { entries_ = entries; }
    // Puts the members' navigator entries in the album's order, so that the arrow keys follow
    // the album whatever order the members joined in.
    void FollowAlbumOrder();

private:
    AlbumEntryOrder* entries_ = nullptr;
};

// Album tabs: left and right only.
class TAlbumTabGroup : public TTabGroup {
public:
    CNAV* CreateNavigatorGroup() override;
    ViewCompanion* CreateEnclosureEntry(ToggleView* member) override;
    // A press or a key on a tab gives it the window's key focus.
    void MemberClicked(ToggleView* member, short button, short shift, short control) override;
};

// A hidden focus frame around the member (a hollow rectangle, 3-unit pen) and the navigation
// entry of the member's enclosure, which keeps the frame.
ViewCompanion* MakeFocusFrameEntry(ToggleView* member);
// The focus frame of a group's enclosure: put round a member and shown, hidden when the member
// it surrounds leaves, put round it again after the members moved. Nothing without a frame.
void SurroundWithFocusFrame(const ExclusiveGroup* group, ToggleView* member);
void ForgetFocusFrameMember(const ExclusiveGroup* group, const ToggleView* member);
void RefreshFocusFrame(const ExclusiveGroup* group);
// The member the focus frame surrounds, or none.
ToggleView* FocusFrameMember(const ExclusiveGroup* group);
// The arrow-key navigator of a group: up and down (when asked) and left and right, in degrees.
CNAV* MakeArrowKeyMap(bool upAndDown);
// A key as the toolkit reports it, with the Control modifier when asked.
KeyEvent ArrowKey(unsigned code, bool control);
