#pragma once
// Views that are on or off and belong to an exclusive group: all toggle views of one enclosing
// view form one group; a primary press (or a keyboard activation) on a member turns it on and the
// others off. A multi-select group adds Shift ranges and Control additions. Groups register their
// members with the window's keyboard navigation when the enclosure takes part in it.

#include <cstdint>

#include "framework/views/SubviewBase.h"
#include "framework/base/NavEntry.h"
#include "rw/RWSlistCollectables.h"

class CNAV;
class ExclusiveGroup;
class ViewCompanion;

class ToggleView : public SubviewBase {
public:
    ToggleView(CSubview* enclosure, const CRect& frame) : SubviewBase(enclosure, frame) {}
    // The state is not copied.
    ToggleView(const ToggleView& other) : SubviewBase(other) {}
    ~ToggleView() override;

    void MouseDown(CPoint p, short button, short shift, short control) override;
    void Draw(const CRect& clip) override;
    // A press anywhere inside goes to the toggle view itself.
    CView* FindMouseTarget(const CPoint& p) override;
    void InitializeSelf() override;

    virtual void Clicked(short button, short shift, short control);
    // Redraws the view (or has the drawer draw it) when its state changed since the last time.
    virtual void RefreshIfChanged(const CRect& clip, CView* drawer);
    virtual ExclusiveGroup* CreateGroup() = 0;
    virtual void DrawOn(const CRect& clip) = 0;
    virtual void DrawOff(const CRect& clip) = 0;
    virtual void StateChanged() = 0;

    int16_t IsOn() const { return state_; }
    void Toggle();
    void TurnOn();
    void TurnOff();
    void MarkChanged() { changed_ = 1; }
    bool IsChanged() const { return changed_ != 0; }
    ExclusiveGroup* GetGroup() const { return group_; }

private:
    int16_t state_ = 0;
    int16_t changed_ = 0;
    ExclusiveGroup* group_ = nullptr;
};

// The members of one enclosure, in join order; at most one is on.
class ExclusiveGroup : public RWDlistCollectables {
public:
    ExclusiveGroup() = default;
    ExclusiveGroup(const ExclusiveGroup&) = delete;
    ExclusiveGroup& operator=(const ExclusiveGroup&) = delete;
    ~ExclusiveGroup() override = default;

    virtual void RefreshMembers(const CRect& clip);
    virtual void MemberClicked(ToggleView* member, short button, short shift, short control);
    virtual void RemoveMember(ToggleView* member);
    virtual void AddMember(ToggleView* member);
    // Hooks of the keyboard navigation: none here.
    virtual CNAV* CreateNavigatorGroup() { return nullptr; }
    virtual ViewCompanion* CreateEnclosureEntry(ToggleView* member)
    {
        (void)member;
        return nullptr;
    }
    // The window navigator's entry for the member's enclosure (the enclosure's own, or a link
    // that carries the navigator of its toggle views), or none.
    virtual NavEntry* FindEnclosureEntry(ToggleView* member);
    virtual void Select(ToggleView* member);

    void TurnOnMember(ToggleView* member);
    void TurnOffMember(ToggleView* member);
    void ToggleMember(ToggleView* member);
    // Each member on when the collection holds it, off otherwise.
    void SetOnMembers(const RWCollection& collection);
    void TurnOnMembersIn(const RWCollection& collection);
    void TurnOffMembersIn(const RWCollection& collection);
    void ToggleMembersIn(const RWCollection& collection);
    long CountOn() const;

    ToggleView* MemberAt(std::size_t i) const;
    // Called by a member's entry when its navigator deletes it.
    void NavigatorGone() { navigator_ = nullptr; }
    long GetCount() const { return count_; }
    CNAV* GetNavigatorGroup() const { return navigator_; }

protected:
    // Makes the member's navigator entry current without clicking the member again.
    void MoveNavigatorTo(ToggleView* member);
    NavEntry* EntryFor(ToggleView* member) const;

private:
    long count_ = 0;
    CNAV* navigator_ = nullptr;
};

// Keeps an anchor member: Shift extends a range from it, Control toggles one member.
class MultiSelectGroup : public ExclusiveGroup {
public:
    void MemberClicked(ToggleView* member, short button, short shift, short control) override;
    void RemoveMember(ToggleView* member) override;
    virtual void TurnOnRange(ToggleView* a, ToggleView* b);

    void SetCurrent(ToggleView* member) { current_ = member; }
    ToggleView* GetCurrent();

private:
    ToggleView* current_ = nullptr;
};

// Joins the group of the view's enclosure, making it (through the view) when there is none.
ExclusiveGroup* JoinExclusiveGroup(ToggleView* view);
// The group of an enclosure, or none.
ExclusiveGroup* FindExclusiveGroup(const CView* enclosure);

// A member's entry in its group's navigator.
class ToggleNavigatorEntry : public NavEntry {
public:
    ToggleNavigatorEntry(ToggleView* target, ExclusiveGroup* group) : target_(target), group_(group) {}
    // A navigator deleting its entries leaves the group without one.
    ~ToggleNavigatorEntry() override;

    bool IsOn() const override { return target_ && target_->IsOn(); }
    bool IsNavigable() const override;
    // Keyboard activation acts as a primary press, with the modifiers held at that moment.
    void Activate() override;
    void Deactivate() override {}
    void Press(long, long, long, long) override { Activate(); }
    void AddShortcut(const KeyEvent&) override {}
    bool HasShortcut(const KeyEvent&) const override { return false; }
    bool GetMnemonicKey(KeyEvent&) const override { return false; }
    CView* GetTarget() const override { return target_; }
    CNAV* GetGroup() const override { return nullptr; }

    void SetTarget(ToggleView* target) { target_ = target; }
    void ForgetGroup() { group_ = nullptr; }
    ToggleView* GetToggle() const { return target_; }

private:
    ToggleView* target_;
    ExclusiveGroup* group_;
};
