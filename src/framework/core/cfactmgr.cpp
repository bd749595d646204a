/*
 * Keeps, for each numeric kind, a linked stack of factory pointers with the newest first. Kinds 0
 * to 31 sit in a fixed array and other kinds in a map, a split that Head hides. GetFactory returns
 * the newest entry and GetNextFactory steps to older ones, both through a one-entry cache that
 * installing or removing a factory of the same kind clears.
 */
#include "framework/core/CFactoryMgr.h"

#include "power/PwrFatal.h"

namespace {
const char* const kFile = "XVTPatch/cfactmgr";
}

PWR_DEFINE_CLASS(CFactoryMgr, 20175, "CFactoryMgr", CNotifier)

CFactoryMgr::CFactoryMgr() = default;

CFactoryMgr::~CFactoryMgr()
{
    for (FactoryEntry*& e : slots_) {
        delete e;
        e = nullptr;
    }
    for (auto& kv : dict_)
        delete kv.second;
}

// Returns the head pointer by reference so that callers can replace it: kind 31 refers to
// slots_[31], kind 32 to a map value.
FactoryEntry*& CFactoryMgr::Head(long kind)
{
    if (kind >= 0 && kind < 32)
        return slots_[kind];
    return dict_[kind];  // an empty holder is made on the first look-up
}

void CFactoryMgr::InstallFactory(long kind, void* factory)
{
    if (!factory)
        PwrFatalError(0, kFile, 195);
    FactoryEntry*& head = Head(kind);
    FactoryEntry* e = new FactoryEntry;
    e->factory = factory;
    e->next = head;
    head = e;
    if (cacheValid_ && cachedKind_ == kind)
        ClearCache();
}

void* CFactoryMgr::GetFactory(long kind)
{
    // GetNextFactory can leave an older entry in the cache, so a hit also needs cacheIsHead_.
    if (cacheValid_ && cacheIsHead_ && cachedKind_ == kind)
        return cachedFactory_;
    FactoryEntry* head = Head(kind);
    if (!head)
        return nullptr;
    cacheValid_ = 1;
    cacheIsHead_ = 1;
    cachedKind_ = kind;
    cachedEntry_ = head;
    cachedFactory_ = head->factory;
    return head->factory;
}

void* CFactoryMgr::GetNextFactory(long kind, const void* factory)
{
    FactoryEntry* found = nullptr;
    if (cacheValid_ && cachedKind_ == kind && cachedFactory_ == factory) {
        found = cachedEntry_;
    } else {
        for (FactoryEntry* e = Head(kind); e; e = e->next)
            if (e->factory == factory) {
                found = e;
                break;
            }
    }
    if (!found || !found->next)
        return nullptr;
    cacheValid_ = 1;
    cacheIsHead_ = 0;
    cachedKind_ = kind;
    cachedEntry_ = found->next;
    cachedFactory_ = found->next->factory;
    return cachedFactory_;
}

void CFactoryMgr::RemoveFactory(long kind, void* factory)
{
    if (!factory)
        PwrFatalError(0, kFile, 205);
    FactoryEntry*& head = Head(kind);
    // link points at the pointer leading to the entry, so a head and a middle entry are unlinked
    // the same way.
    FactoryEntry** link = &head;
    while (*link && (*link)->factory != factory)
        link = &(*link)->next;
    FactoryEntry* e = *link;
    if (e) {
        *link = e->next;
        e->next = nullptr;
        if (cacheValid_ && cachedKind_ == kind)
            ClearCache();
        delete e;
    }
    // head refers into dict_, so nothing may use it after this erase.
    if (!head && !(kind >= 0 && kind < 32))
        dict_.erase(kind);
}
