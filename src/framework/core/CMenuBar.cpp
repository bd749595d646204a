/*
 * Keeps a window's menus as a list of CSubmenu objects and converts them from and to the toolkit's
 * MENU_ITEM trees. A bar made from a menu id reads the resource tree once, copies it into its own
 * objects and adds shortcut labels; Rebuild and PopUp go the other way and build a temporary
 * native tree. Copied bars point at one MenuItemList, so the methods that edit the list or set an
 * item call Unshare first. The single-item setters also update the native menu at once, while
 * added, replaced or removed submenus reach it through Rebuild.
 */
#include "framework/core/CMenuBar.h"

#include <cstdio>
#include <cstring>

#include "framework/core/CWindow.h"
#include "Resources.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CMenuBar, 20065, "CMenuBar", CNotifier)

namespace {
const char* const kFile = "XVTCustom/CMenuBar";

CSubmenu* SubmenuFromTree(const MENU_ITEM& top);

CMenuItem* ItemFromRecord(const MENU_ITEM& r)
{
    unsigned flags = 0;
    if (r.enabled)
        flags |= CMenuItem::kEnabled;
    if (r.checked)
        flags |= CMenuItem::kChecked;
    if (r.checkable)
        flags |= CMenuItem::kCheckable;
    // Tag -1 marks a separator too. FillFromItem writes the same value, so separators survive the
    // trip to a native tree and back.
    if (r.separator || r.tag == -1)
        flags |= CMenuItem::kSeparator;
    auto* item = new CMenuItem(RWCString(r.text ? r.text : ""), static_cast<short>(r.tag), r.mkey, flags);
    if (r.child)
        item->SetSubmenu(SubmenuFromTree(r));
    return item;
}

// Turns one record and its children into a new submenu that the caller owns. Together with
// ItemFromRecord it recurses through the whole tree; a child array ends at the record whose tag,
// text and child are all zero.
CSubmenu* SubmenuFromTree(const MENU_ITEM& top)
{
    auto* s = new CSubmenu(RWCString(top.text ? top.text : ""), static_cast<short>(top.tag), top.mkey);
    if (top.child)
        for (const MENU_ITEM* c = top.child; c->tag || c->text || c->child; ++c)
            s->AppendItem(ItemFromRecord(*c));
    return s;
}

// The title is copied into toolkit memory because the finished tree is released with
// xvt_res_free_menu_tree.
char* CopyTitle(const RWCString& t)
{
    auto* p = static_cast<char*>(xvt_mem_alloc(t.length() + 1));
    if (!p)
        PwrFatalError(3070, kFile, 210);
    std::memcpy(p, t.data(), t.length());
    p[t.length()] = 0;
    return p;
}

MENU_ITEM* ChildArray(const std::vector<CMenuItem*>& items);

// Expects a zeroed record: child is written only for an item with a submenu and must otherwise
// stay null.
void FillFromItem(MENU_ITEM& r, const CMenuItem& item)
{
    r.tag = item.IsSeparator() ? -1 : item.GetId();
    r.text = CopyTitle(item.GetTitle());
    r.mkey = item.GetMnemonic();
    r.enabled = item.IsEnabled();
    r.checked = item.IsChecked();
    r.checkable = (item.GetFlags() & CMenuItem::kCheckable) != 0;
    r.separator = item.IsSeparator();
    if (CSubmenu* s = item.GetSubmenu())
        r.child = ChildArray(s->GetItems());
}

// Allocates one record more than there are items and zeroes them all, so the extra one ends the
// array. An empty list still gives an array, holding just that end record.
MENU_ITEM* ChildArray(const std::vector<CMenuItem*>& items)
{
    auto* a = static_cast<MENU_ITEM*>(xvt_mem_alloc((items.size() + 1) * sizeof(MENU_ITEM)));
    if (!a)
        PwrFatalError(3075, kFile, 230);
    std::memset(a, 0, (items.size() + 1) * sizeof(MENU_ITEM));
    for (std::size_t i = 0; i < items.size(); ++i)
        FillFromItem(a[i], *items[i]);
    return a;
}

void FillFromSubmenu(MENU_ITEM& r, const CSubmenu& s)
{
    r.tag = s.GetId();
    r.text = CopyTitle(s.GetTitle());
    r.mkey = s.GetMnemonic();
    r.enabled = s.IsEnabled() ? 1 : 0;
    r.child = ChildArray(s.GetItems());
}

// Returns a literal or buf itself, so the result must be used while the caller's buffer lives.
// Keys 112 to 135 give F1 to F24; for 113 the label is 113 - 111, hence F2.
const char* KeyLabel(int key, char* buf, std::size_t size)
{
    if (key >= 'A' && key <= 'Z') {
        std::snprintf(buf, size, "%c", key);
        return buf;
    }
    if (key >= 112 && key <= 135) {
        std::snprintf(buf, size, "F%i", key - 111);
        return buf;
    }
    if (key == 46)
        return "Del";
    return "";
}
}  // namespace

MenuItemList::~MenuItemList()
{
    for (CSubmenu* s : list)
        delete s;
}

CMenuBar::CMenuBar() : items_(new MenuItemList) {}

CMenuBar::CMenuBar(CWindow* window) : window_(window), items_(new MenuItemList) {}

CMenuBar::CMenuBar(CWindow* window, long menuId) : window_(window), items_(new MenuItemList)
{
    if (menuId == 0)
        PwrFatalError(3060, kFile, 60);
    MENU_ITEM* tree = xvt_res_get_menu(menuId);
    if (!tree)
        PwrFatalError(3062, kFile, 66);
    for (const MENU_ITEM* t = tree; t->tag || t->text || t->child; ++t) {
        CSubmenu* s = SubmenuFromTree(*t);
        AppendItem(*s);
        // AppendItem has stored a copy, so the submenu built for this turn is no longer needed.
        delete s;
    }
    xvt_res_free_menu_tree(tree);
    LabelFromAccelerators(9001);
}

// The count holds the owners beyond the first: 0 is a single owner, and a second bar on the list
// makes it 1.
CMenuBar::CMenuBar(const CMenuBar& o) : CNotifier(o), window_(o.window_), items_(o.items_) { ++items_->shares; }

CMenuBar& CMenuBar::operator=(const CMenuBar& o)
{
    if (this == &o || items_ == o.items_)
        return *this;
    // Gives up the old list before taking the other: while other bars hold it only the count
    // drops, and the last holder deletes it.
    if (items_->shares > 0)
        --items_->shares;
    else
        delete items_;
    window_ = o.window_;
    items_ = o.items_;
    ++items_->shares;
    return *this;
}

CMenuBar::~CMenuBar()
{
    if (items_->shares > 0)
        --items_->shares;
    else
        delete items_;
}

// Leaves a shared list to its other holders and goes on with a copy whose count is 0. With three
// bars on one list the count is 2; the bar that changes lowers it to 1, and the other two still
// share. Item pointers fetched through this bar earlier belong to the old list afterwards.
void CMenuBar::Unshare()
{
    if (items_->shares <= 0)
        return;
    --items_->shares;
    auto* copy = new MenuItemList;
    for (CSubmenu* s : items_->list)
        copy->list.push_back(new CSubmenu(*s));
    items_ = copy;
}

// NULL_WIN for a bar without a window; the setters then change the stored items alone.
WINDOW CMenuBar::NativeWindow() const { return window_ ? window_->GetOwnXVTWindow() : NULL_WIN; }

bool CMenuBar::AppendItem(const CSubmenu& s)
{
    Unshare();
    items_->list.push_back(new CSubmenu(s));
    return true;
}

bool CMenuBar::InsertItemBefore(short id, const CSubmenu& s)
{
    Unshare();
    for (auto it = items_->list.begin(); it != items_->list.end(); ++it)
        if ((*it)->GetId() == id) {
            // The insertion invalidates the iterator, so the loop must not go on after it.
            items_->list.insert(it, new CSubmenu(s));
            return true;
        }
    return false;
}

bool CMenuBar::ReplaceItem(short id, const CSubmenu& s)
{
    Unshare();
    for (CSubmenu*& slot : items_->list)
        if (slot->GetId() == id) {
            delete slot;
            slot = new CSubmenu(s);
            return true;
        }
    return false;
}

bool CMenuBar::RemoveItem(short id)
{
    Unshare();
    for (auto it = items_->list.begin(); it != items_->list.end(); ++it)
        if ((*it)->GetId() == id) {
            delete *it;
            items_->list.erase(it);
            return true;
        }
    return false;
}

CSubmenu* CMenuBar::FindItem(short id) const
{
    for (CSubmenu* s : items_->list)
        if (s->GetId() == id)
            return s;
    return nullptr;
}

// Searches in menu order, each top-level submenu before its contents, so the first match wins if
// an id occurs twice. The answer can be a top-level submenu itself; FindItem looks at those alone.
CMenuItem* CMenuBar::FindMenuItem(short id) const
{
    for (CSubmenu* s : items_->list) {
        if (s->GetId() == id)
            return s;
        if (CMenuItem* i = s->FindItem(id))
            return i;
    }
    return nullptr;
}

bool CMenuBar::IsItemEnabled(short id) const
{
    CMenuItem* i = FindMenuItem(id);
    return i && i->IsEnabled();
}

bool CMenuBar::IsItemChecked(short id) const
{
    CMenuItem* i = FindMenuItem(id);
    return i && i->IsChecked();
}

bool CMenuBar::IsItemCheckable(short id) const
{
    CMenuItem* i = FindMenuItem(id);
    return i && (i->GetFlags() & CMenuItem::kCheckable);
}

RWCString CMenuBar::GetItemTitle(short id) const
{
    CMenuItem* i = FindMenuItem(id);
    return i ? i->GetTitle() : RWCString();
}

void CMenuBar::SetItemTitle(short id, const RWCString& title)
{
    // Must come before the lookup: Unshare may swap in copied items, and a pointer found earlier
    // would then change the title in the other bars.
    Unshare();
    if (CMenuItem* i = FindMenuItem(id)) {
        i->SetTitle(title);
        if (WINDOW w = NativeWindow())
            xvt_menu_set_item_title(w, id, title.data());
    }
}

void CMenuBar::SetItemEnabled(short id, bool on)
{
    Unshare();
    if (CMenuItem* i = FindMenuItem(id)) {
        i->SetEnabledFlag(on);
        if (WINDOW w = NativeWindow())
            xvt_menu_set_item_enabled(w, id, on);
    }
}

void CMenuBar::SetItemChecked(short id, bool on)
{
    Unshare();
    if (CMenuItem* i = FindMenuItem(id)) {
        i->SetCheckedFlag(on);
        if (WINDOW w = NativeWindow())
            xvt_menu_set_item_checked(w, id, on);
    }
}

void CMenuBar::LabelFromAccelerators(long tableId)
{
    const std::vector<resources::Accelerator>* table = resources::Accelerators(tableId);
    if (!table)
        return;
    using A = resources::Accelerator;
    // An item takes one label, so the passes set the priority: Ctrl with a letter first, then keys
    // without Ctrl. If a command has both F2 and Ctrl+S, it shows Ctrl+S whatever the table order.
    for (int pass = 1; pass <= 2; ++pass)
        for (const A& a : *table) {
            if (!(a.flags & A::kVirtualKey))
                continue;
            bool ctrl = (a.flags & A::kCtrl) != 0;
            if (pass == 1 && !(ctrl && a.key >= 'A' && a.key <= 'Z'))
                continue;
            if (pass == 2 && ctrl)
                continue;
            if (a.command == 32009)
                continue;
            CMenuItem* item = FindMenuItem(static_cast<short>(a.command));
            // A tab means the title already carries a label, from the resource or an earlier
            // entry.
            if (!item || item->GetTitle().first('\t') != RW_NPOS)
                continue;
            std::string t(item->GetTitle().data());
            t += '\t';
            if (ctrl)
                t += "Ctrl+";
            char buf[16];
            t += KeyLabel(a.key, buf, sizeof buf);
            item->SetTitle(RWCString(t.c_str()));
        }
}

MENU_ITEM* CMenuBar::BuildMenuTree() const
{
    std::size_t n = items_->list.size();
    auto* a = static_cast<MENU_ITEM*>(xvt_mem_alloc((n + 1) * sizeof(MENU_ITEM)));
    if (!a)
        PwrFatalError(3080, kFile, 300);
    std::memset(a, 0, (n + 1) * sizeof(MENU_ITEM));
    for (std::size_t i = 0; i < n; ++i)
        FillFromSubmenu(a[i], *items_->list[i]);
    return a;
}

void CMenuBar::Rebuild()
{
    MENU_ITEM* tree = BuildMenuTree();
    if (!tree)
        PwrFatalError(3065, kFile, 320);
    // The tree is freed below whether or not there was a window to install it on.
    if (WINDOW w = NativeWindow())
        xvt_menu_set_tree(w, tree);
    xvt_res_free_menu_tree(tree);
}

void CMenuBar::PopUp(const CPoint& p, int alignment, short submenuId, short itemId)
{
    CSubmenu* s = FindItem(submenuId);
    if (!s)
        PwrFatalError(3066, kFile, 340);
    // Two records: the submenu and the zeroed one that ends the array for the free call.
    auto* recs = static_cast<MENU_ITEM*>(xvt_mem_alloc(2 * sizeof(MENU_ITEM)));
    if (!recs)
        PwrFatalError(3080, kFile, 343);
    std::memset(recs, 0, 2 * sizeof(MENU_ITEM));
    FillFromSubmenu(recs[0], *s);
    PNT pos;
    // Without a current CUnits the point is taken as pixels, cut to whole numbers.
    CUnits* u = CUnits::GetCurrent();
    pos.h = static_cast<short>(u ? u->UnitsToPixelsX(p.x) : static_cast<long>(p.x));
    pos.v = static_cast<short>(u ? u->UnitsToPixelsY(p.y) : static_cast<long>(p.y));
    // Passing the child array shows the submenu's items without its own title.
    xvt_menu_popup(recs[0].child, NativeWindow(), pos, static_cast<XVT_POPUP_ALIGNMENT>(alignment), itemId);
    xvt_res_free_menu_tree(recs);
}

void CMenuBar::PopUpAligned(const CPoint& p, short submenuId, int alignment)
{
    // Alignment 3 goes with an item id, which this method does not take; PopUpOverItem supplies
    // both.
    if (alignment == 3)
        PwrFatalError(3080, kFile, 360);
    PopUp(p, alignment, submenuId, 0);
}

void CMenuBar::PopUpOverItem(const CPoint& p, short submenuId, short itemId) { PopUp(p, 3, submenuId, itemId); }
