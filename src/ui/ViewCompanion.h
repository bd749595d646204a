#pragma once
// A view's entry in a keyboard navigator: the view, an owned child navigator, and shortcut keys.

#include <vector>

#include "graphics/KeyEvent.h"
#include "power/CString.h"

class CView;
class CNAV;

class ViewCompanion {
public:
    explicit ViewCompanion(CView* target) : target_(target) {}
    explicit ViewCompanion(CNAV* group) : group_(group) {}
    ViewCompanion(const ViewCompanion&) = delete;
    ViewCompanion& operator=(const ViewCompanion&) = delete;
    virtual ~ViewCompanion();

    virtual bool IsOn() const;
    virtual bool IsNavigable() const;
    virtual void Activate();
    virtual void Deactivate();
    virtual void Press(long a, long b, long c, long d);
    virtual void PressDefault() { Press(0, 0, 0, 0); }

    void AddShortcut(const KeyEvent& key);
    bool HasShortcut(const KeyEvent& key) const;
    bool GetMnemonicKey(KeyEvent& out) const;

    CView* GetTarget() const { return target_; }
    CNAV* GetGroup() const { return group_; }
    bool HasShortcutList() const { return shortcuts_ != nullptr; }

private:
    CView* target_ = nullptr;
    CNAV* group_ = nullptr;
    std::vector<KeyEvent>* shortcuts_ = nullptr;
};

// The character after the first "~" of a title; false when there is none.
bool FindMnemonic(const CString& title, char& out);
