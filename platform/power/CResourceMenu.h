#pragma once
// A menu resource of the toolkit's compiled resources: its top-level menus and their items.

#include "power/CMenus.h"
#include "power/CResource.h"
#include "xvt/xvt_defs.h"

class CResourceMenu : public CResource {
    PWR_DECLARE_CLASS()
public:
    // Reads the menu resource; IsLoaded is false when there is none.
    explicit CResourceMenu(long id);
    ~CResourceMenu() override;
    CResourceMenu(const CResourceMenu&) = delete;
    CResourceMenu& operator=(const CResourceMenu&) = delete;

    bool IsLoaded() const { return tree_ != nullptr; }
    const MENU_ITEM* GetTree() const { return tree_; }
    // The top-level menus with their items, as one menu whose items open the submenus.
    CSubmenu* MakeSubmenu() const;

private:
    MENU_ITEM* tree_;
};
