#pragma once
// A view's entry in a keyboard navigator: the view, an owned child navigator, and shortcut keys.

#include <vector>

#include "framework/base/NavEntry.h"
#include "framework/base/KeyEvent.h"
#include "power/CString.h"

class CView;
class CNAV;
class CWindow;

class ViewCompanion : public NavEntry {
public:
    explicit ViewCompanion(CView* target) : target_(target) {}
    explicit ViewCompanion(CNAV* group) : group_(group) {}
    ViewCompanion(const ViewCompanion&) = delete;
    ViewCompanion& operator=(const ViewCompanion&) = delete;
    ~ViewCompanion() override;

    bool IsOn() const override;
    bool IsNavigable() const override;
    void Activate() override;
    void Deactivate() override;
    void Press(long a, long b, long c, long d) override;

    void AddShortcut(const KeyEvent& key) override;
    bool HasShortcut(const KeyEvent& key) const override;
    bool GetMnemonicKey(KeyEvent& out) const override;

    CView* GetTarget() const override { return target_; }
    CNAV* GetGroup() const override { return group_; }
    // Makes the entry carry a child navigator, which it then owns.
    void SetGroup(CNAV* group) { group_ = group; }
    bool HasShortcutList() const { return shortcuts_ != nullptr; }

private:
    CView* target_ = nullptr;
    CNAV* group_ = nullptr;
    std::vector<KeyEvent>* shortcuts_ = nullptr;
};

// The entry of an enclosure of toggle views: being on is the enclosure's focus flag, which
// activation sets and deactivation clears, each redrawing the enclosure. The entry has no target:
// it links the window's navigator to the group's own, so that the keys go on to the members.
class EnclosureFocusEntry : public ViewCompanion {
public:
    explicit EnclosureFocusEntry(CView* enclosure)
        : ViewCompanion(static_cast<CNAV*>(nullptr)), enclosure_(enclosure)
    {
    }
    ~EnclosureFocusEntry() override = default;

    bool IsOn() const override;
    void Activate() override;
    void Deactivate() override;
    CView* GetEnclosure() const { return enclosure_; }

private:
    void Redraw();

    CView* enclosure_;
};

// A window's own entry in its key navigator: focusing it gives the keyboard to the window itself.
class WindowFocusEntry : public ViewCompanion {
public:
    explicit WindowFocusEntry(CWindow* window);
    ~WindowFocusEntry() override = default;
    bool IsNavigable() const override;
    void Activate() override;
    void Deactivate() override {}

private:
    CWindow* window_;
};

// The character after the first "~" of a title; false when there is none.
bool FindMnemonic(const CString& title, char& out);
