/*
 * Builds and edits a menu tree in which an item owns the submenu it opens and a submenu owns its
 * items. Copying an item also copies the submenu beneath it, and deleting an item deletes that
 * submenu. The id searches run depth first and test an item before the contents of its submenu, so
 * the first match in that order wins when ids repeat.
 */
#include "power/CMenus.h"

#include <algorithm>

CMenuItem::CMenuItem(const RWCString& title, short id, short mnemonic, unsigned flags)
    : title_(title), id_(id), flags_(flags)
{
    // The mnemonic is kept only when the title holds that character.
    if (mnemonic && title_.first(static_cast<char>(mnemonic)) != RW_NPOS)
        mnemonic_ = mnemonic;
}

CMenuItem::CMenuItem(const CMenuItem& o)
    : title_(o.title_), id_(o.id_), mnemonic_(o.mnemonic_), flags_(o.flags_),
      submenu_(o.submenu_ ? new CSubmenu(*o.submenu_) : nullptr)
{
}

CMenuItem& CMenuItem::operator=(const CMenuItem& o)
{
    if (this != &o) {
        title_ = o.title_;
        id_ = o.id_;
        mnemonic_ = o.mnemonic_;
        flags_ = o.flags_;
        // The copy is complete before SetSubmenu deletes the old submenu.
        SetSubmenu(o.submenu_ ? new CSubmenu(*o.submenu_) : nullptr);
    }
    return *this;
}

CMenuItem::~CMenuItem() { delete submenu_; }

void CMenuItem::SetTitle(const RWCString& t)
{
    title_ = t;
    // A mnemonic the new title lacks is cleared, even one set through KeepMnemonic: 'O' from
    // "Open" is dropped when the title becomes "Quit".
    if (mnemonic_ && title_.first(static_cast<char>(mnemonic_)) == RW_NPOS)
        mnemonic_ = 0;
}

void CMenuItem::SetSubmenu(CSubmenu* s)
{
    // Passing the submenu already held must leave it alive.
    if (submenu_ != s)
        delete submenu_;
    submenu_ = s;
}

CSubmenu::CSubmenu(const CSubmenu& o) : CMenuItem(o)
{
    for (const CMenuItem* i : o.items_)
        items_.push_back(new CMenuItem(*i));
}

CSubmenu& CSubmenu::operator=(const CSubmenu& o)
{
    if (this != &o) {
        Clear();
        CMenuItem::operator=(o);
        for (const CMenuItem* i : o.items_)
            items_.push_back(new CMenuItem(*i));
    }
    return *this;
}

CSubmenu::~CSubmenu() { Clear(); }

void CSubmenu::Clear()
{
    for (CMenuItem* i : items_)
        delete i;
    items_.clear();
}

void CSubmenu::AppendItem(CMenuItem* item)
{
    if (item)
        items_.push_back(item);
}

bool CSubmenu::InsertItemBefore(short id, CMenuItem* item)
{
    if (!item)
        return false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->GetId() == id) {
            // The new item joins the list that holds the match, perhaps a nested one: before id 2
            // in 1, 2 gives 1, new, 2.
            items_.insert(items_.begin() + static_cast<long>(i), item);
            return true;
        }
        if (CSubmenu* s = items_[i]->GetSubmenu())
            if (s->InsertItemBefore(id, item))
                return true;
    }
    return false;
}

CMenuItem* CSubmenu::FindItem(short id) const
{
    for (CMenuItem* i : items_) {
        if (i->GetId() == id)
            return i;
        if (CSubmenu* s = i->GetSubmenu())
            if (CMenuItem* f = s->FindItem(id))
                return f;
    }
    return nullptr;
}

bool CSubmenu::RemoveItem(short id)
{
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if ((*it)->GetId() == id) {
            delete *it;
            // The erase invalidates the iterator, so the loop must end here.
            items_.erase(it);
            return true;
        }
        if (CSubmenu* s = (*it)->GetSubmenu())
            if (s->RemoveItem(id))
                return true;
    }
    return false;
}
