#pragma once
// Exclusive groups of the windows: tab groups, whose members each show a companion panel while
// they are on, and groups that the window's keyboard navigation walks with the arrow keys.

#include "ui/ToggleView.h"

class CNAV;
class CView;
struct KeyEvent;

// A tab title calls TabChanged from its state change; the group swaps the panels when it redraws.
class TTabGroup : public ExclusiveGroup {
public:
    void RefreshMembers(const CRect& clip) override;
    // A tab that turned on grows by 2 on every side and its panel is to be shown; one that turned
    // off shrinks back and its panel is to be hidden.
    void TabChanged(ToggleView* tab, CView* companion);

    CView* GetNewCompanion() const { return newCompanion_; }
    CView* GetOldCompanion() const { return oldCompanion_; }

private:
    CView* newCompanion_ = nullptr;
    CView* oldCompanion_ = nullptr;
};

// Text tool option buttons: the four arrows, with Control too, and a focus frame per enclosure.
class TTextOptionGroup : public ExclusiveGroup {
public:
    CNAV* CreateNavigatorGroup() override;
    ViewCompanion* CreateEnclosureEntry(ToggleView* member) override;
    void Select(ToggleView* member) override;
};

// Album tabs: left and right only.
class TAlbumTabGroup : public TTabGroup {
public:
    CNAV* CreateNavigatorGroup() override;
    ViewCompanion* CreateEnclosureEntry(ToggleView* member) override;
};

// The arrow-key navigator of a group: up and down (when asked) and left and right, in degrees.
CNAV* MakeArrowKeyMap(bool upAndDown);
// A key as the toolkit reports it, with the Control modifier when asked.
KeyEvent ArrowKey(unsigned code, bool control);
