/*
 * Converts the toolkit's menu tree, held from construction to destruction, into a separate
 * CSubmenu tree by recursion.
 */
#include "power/CResourceMenu.h"

#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CResourceMenu, 20976, "CResourceMenu", CResource)

namespace {
void Fill(CSubmenu* menu, const MENU_ITEM* items)
{
    // An entry with no tag, text, child or separator ends the array; a null array adds nothing.
    for (const MENU_ITEM* m = items; m && (m->tag || m->text || m->child || m->separator); ++m) {
        unsigned flags = (m->enabled ? CMenuItem::kEnabled : 0u) | (m->checked ? CMenuItem::kChecked : 0u) |
                         (m->checkable ? CMenuItem::kCheckable : 0u) | (m->separator ? CMenuItem::kSeparator : 0u);
        auto* item = new CMenuItem(m->text ? m->text : "", static_cast<short>(m->tag), m->mkey, flags);
        if (m->child) {
            // Item and submenu share one tag, so FindItem returns the item.
            auto* sub = new CSubmenu(m->text ? m->text : "", static_cast<short>(m->tag), m->mkey);
            Fill(sub, m->child);
            item->SetSubmenu(sub);
        }
        menu->AppendItem(item);
    }
}
}

CResourceMenu::CResourceMenu(long id) : CResource(id), tree_(xvt_res_get_menu(id)) {}

CResourceMenu::~CResourceMenu()
{
    if (tree_)
        xvt_res_free_menu_tree(tree_);
}

CSubmenu* CResourceMenu::MakeSubmenu() const
{
    // The caller owns the result, which is empty when nothing was loaded.
    auto* menu = new CSubmenu("", static_cast<short>(GetResourceId()));
    Fill(menu, tree_);
    return menu;
}
