#pragma once
// Menus: items with a title, a 16-bit tag, a mnemonic and flags, and submenus that hold them.

#include <vector>

#include "rw/RWCString.h"

class CSubmenu;

class CMenuItem {
public:
    enum : unsigned { kEnabled = 1, kChecked = 2, kCheckable = 4, kSeparator = 8 };

    CMenuItem(const RWCString& title, short id, short mnemonic = 0, unsigned flags = kEnabled);
    CMenuItem(const CMenuItem& o);
    CMenuItem& operator=(const CMenuItem& o);
    virtual ~CMenuItem();

    const RWCString& GetTitle() const { return title_; }
    void SetTitle(const RWCString& t);
    short GetId() const { return id_; }
    short GetMnemonic() const { return mnemonic_; }
    unsigned GetFlags() const { return flags_; }
    bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
    bool IsChecked() const { return (flags_ & kChecked) != 0; }
    bool IsSeparator() const { return (flags_ & kSeparator) != 0; }
    void SetEnabledFlag(bool on) { flags_ = on ? (flags_ | kEnabled) : (flags_ & ~kEnabled); }
    void SetCheckedFlag(bool on) { flags_ = on ? (flags_ | kChecked) : (flags_ & ~kChecked); }
    // The submenu this item opens (owned), or null.
    CSubmenu* GetSubmenu() const { return submenu_; }
    void SetSubmenu(CSubmenu* s);

protected:
    // A top-level menu keeps the mnemonic it was given.
    void KeepMnemonic(short mnemonic) { mnemonic_ = mnemonic; }

private:
    RWCString title_;
    short id_;
    short mnemonic_ = 0;
    unsigned flags_;
    CSubmenu* submenu_ = nullptr;
};

// A submenu is itself an item: a menu bar finds a top-level menu by its tag like any item,
// and a top-level menu can be switched off as a whole through its enabled flag.
class CSubmenu : public CMenuItem {
public:
    CSubmenu() : CMenuItem(RWCString(), 0) {}
    explicit CSubmenu(const RWCString& title, short id = 0, short mnemonic = 0) : CMenuItem(title, id)
    {
        KeepMnemonic(mnemonic);
    }
    // Deep copy.
    CSubmenu(const CSubmenu& o);
    CSubmenu& operator=(const CSubmenu& o);
    ~CSubmenu() override;

    const std::vector<CMenuItem*>& GetItems() const { return items_; }
    // Takes the item.
    void AppendItem(CMenuItem* item);
    // Before the item with that id, nested submenus searched depth first; true when placed
    // (otherwise the caller keeps the item).
    bool InsertItemBefore(short id, CMenuItem* item);
    CMenuItem* FindItem(short id) const;
    // Removes and deletes; true when found.
    bool RemoveItem(short id);

private:
    void Clear();
    std::vector<CMenuItem*> items_;
};

using MenuBarItem = CMenuItem;
