#pragma once
// A window's menu bar: top-level submenus from a menu resource, labelled with their shortcuts,
// turned into the toolkit's native menus on demand. Copies share one item list until changed.

#include "power/CGeometry.h"
#include "power/CMenus.h"
#include "framework/core/CNotifier.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt_defs.h"

class CWindow;

// The top-level submenus shared by copies of a bar.
struct MenuItemList {
    std::vector<CSubmenu*> list;
    short shares = 0;
    ~MenuItemList();
};

class CMenuBar : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    CMenuBar();
    explicit CMenuBar(CWindow* window);
    CMenuBar(CWindow* window, long menuId);
    CMenuBar(const CMenuBar& other);
    CMenuBar& operator=(const CMenuBar& other);
    ~CMenuBar() override;

    CWindow* GetWindow() const { return window_; }
    const std::vector<CSubmenu*>& GetItems() const { return items_->list; }
    bool AppendItem(const CSubmenu& submenu);
    bool InsertItemBefore(short id, const CSubmenu& submenu);
    bool ReplaceItem(short id, const CSubmenu& submenu);
    bool RemoveItem(short id);
    CSubmenu* FindItem(short id) const;
    CMenuItem* FindMenuItem(short id) const;
    bool HasItem(short id) const { return FindMenuItem(id) != nullptr; }
    bool IsItemEnabled(short id) const;
    bool IsItemChecked(short id) const;
    bool IsItemCheckable(short id) const;
    RWCString GetItemTitle(short id) const;
    void SetItemTitle(short id, const RWCString& title);
    void SetItemEnabled(short id, bool on);
    void SetItemChecked(short id, bool on);
    // Builds the native tree and installs it on the owner's toolkit window.
    void Rebuild();
    // The native tree (free with xvt_res_free_menu_tree).
    MENU_ITEM* BuildMenuTree() const;
    void PopUp(const CPoint& p, int alignment, short submenuId, short itemId);
    void PopUpAligned(const CPoint& p, short submenuId, int alignment);
    void PopUpOverItem(const CPoint& p, short submenuId, short itemId);

    // Adds the shortcut labels of an accelerator table to the items' titles.
    void LabelFromAccelerators(long tableId);
    // Gives this bar its own copy of the menus before they are changed in place.
    void Unshare();

private:
    WINDOW NativeWindow() const;
    CWindow* window_ = nullptr;
    MenuItemList* items_ = nullptr;
};
