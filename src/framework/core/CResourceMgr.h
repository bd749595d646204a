#pragma once
// Keeps the loaded resource objects, found again by id; owns them.

#include <vector>

#include "framework/core/CNotifier.h"
#include "power/CResource.h"

class CResourceMgr : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    CResourceMgr() = default;
    CResourceMgr(const CResourceMgr&) = delete;
    CResourceMgr& operator=(const CResourceMgr&) = delete;
    ~CResourceMgr() override;

    // Appends the resource; answers its id (0 for a null resource).
    long AddResource(CResource* resource);
    CResource* FindById(long id) const;
    bool RemoveById(long id, bool destroy);
    const std::vector<CResource*>& GetResources() const { return resources_; }

private:
    std::vector<CResource*> resources_;
};
