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

private:
    RWCString title_;
    short id_;
    short mnemonic_ = 0;
    unsigned flags_;
    CSubmenu* submenu_ = nullptr;
};

class CSubmenu {
public:
    CSubmenu() = default;
    explicit CSubmenu(const RWCString& title, short id = 0, short mnemonic = 0)
        : title_(title), id_(id), mnemonic_(mnemonic) {}
    // Deep copy.
    CSubmenu(const CSubmenu& o);
    CSubmenu& operator=(const CSubmenu& o);
    virtual ~CSubmenu();

    const std::vector<CMenuItem*>& GetItems() const { return items_; }
    const RWCString& GetTitle() const { return title_; }
    short GetId() const { return id_; }
    // The letter that opens the submenu from the keyboard (0: none).
    short GetMnemonic() const { return mnemonic_; }
    // A top-level menu can be switched off as a whole.
    bool IsEnabled() const { return enabled_; }
    void SetEnabledFlag(bool on) { enabled_ = on; }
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
    RWCString title_;
    short id_ = 0;
    short mnemonic_ = 0;
    bool enabled_ = true;
    std::vector<CMenuItem*> items_;
};

using MenuBarItem = CMenuItem;
