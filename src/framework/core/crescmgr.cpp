/*
 * Owns resources in the order they were added and looks them up by the id each one reports, the
 * first match winning when ids repeat.
 */
#include "framework/core/CResourceMgr.h"

PWR_DEFINE_CLASS(CResourceMgr, 20070, "CResourceMgr", CNotifier)

CResourceMgr::~CResourceMgr()
{
    std::vector<CResource*> list;
    // The member list is emptied before the deletes, so a destructor that calls back into this
    // manager finds no half-deleted entries.
    list.swap(resources_);
    for (CResource* r : list)
        delete r;
}

long CResourceMgr::AddResource(CResource* resource)
{
    if (!resource)
        return 0;
    resources_.push_back(resource);
    return resource->GetResourceId();
}

CResource* CResourceMgr::FindById(long id) const
{
    for (CResource* r : resources_)
        if (r->GetResourceId() == id)
            return r;
    return nullptr;
}

bool CResourceMgr::RemoveById(long id, bool destroy)
{
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        if ((*it)->GetResourceId() == id) {
            CResource* r = *it;
            resources_.erase(it);
            // With destroy false the resource survives and the caller takes over its ownership.
            if (destroy)
                delete r;
            return true;
        }
    }
    return false;
}
