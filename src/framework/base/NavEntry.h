#pragma once
// A keyboard navigator's entry as the navigator uses it: a view, or a child navigator, with its
// shortcut keys. The controls layer supplies the entry class and registers its makers.

struct KeyEvent;
class CView;
class CNAV;

class NavEntry {
public:
    virtual ~NavEntry() = default;

    virtual bool IsOn() const = 0;
    virtual bool IsNavigable() const = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void Press(long a, long b, long c, long d) = 0;
    virtual void PressDefault() { Press(0, 0, 0, 0); }
    virtual void AddShortcut(const KeyEvent& key) = 0;
    virtual bool HasShortcut(const KeyEvent& key) const = 0;
    virtual bool GetMnemonicKey(KeyEvent& out) const = 0;
    virtual CView* GetTarget() const = 0;
    virtual CNAV* GetGroup() const = 0;

    using ViewEntryMaker = NavEntry* (*)(CView* view);
    using GroupEntryMaker = NavEntry* (*)(CNAV* group);
    // Installed once by the class that implements entries.
    static void SetMakers(ViewEntryMaker forView, GroupEntryMaker forGroup);
    // A new entry; fatal when no maker is installed.
    static NavEntry* Make(CView* view);
    static NavEntry* Make(CNAV* group);
};
