/*
 * Holds window definitions as resource objects and gives read access to them by resource id.
 * CResourceWindow keeps its own copy of a definition, and CResourceItems looks such an object up
 * once, in its constructor, and answers every later question from it. When the lookup finds
 * nothing, the getters return zeros or empty values instead of failing.
 */
#include "framework/core/CResourceWindow.h"

#include "framework/core/CResourceMgr.h"
#include "framework/core/CGlobalClassLib.h"

PWR_DEFINE_CLASS(CResourceWindow, 20977, "CResourceWindow", CResource)

CResourceWindow::CResourceWindow(long id) : CResource(id)
{
    // An unknown id leaves the definition as it was default-made and does not set the loaded mark.
    if (const resources::WindowResource* def = resources::Window(id)) {
        definition_ = *def;
        loaded_ = true;
    }
}

CResourceWindow::CResourceWindow(const resources::WindowResource& definition)
    : CResource(definition.id), definition_(definition), loaded_(true)
{
}

// The result points into this object's own definition, so it must not be used after the object is
// gone. With duplicate ids the first item wins.
const resources::WindowItem* CResourceWindow::FindItem(long itemId) const
{
    for (const resources::WindowItem& item : definition_.items)
        if (item.id == itemId)
            return &item;
    return nullptr;
}

// Null covers three cases alike: no class library, no resource manager, or no window resource with
// this id.
CResourceWindow* CResourceItems::FindWindowResource(long resourceId)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CResourceMgr* mgr = g ? g->GetResourceMgr() : nullptr;
    if (!mgr)
        return nullptr;
    // A menu may carry the same id: only window resources count.
    for (CResource* r : mgr->GetResources())
        if (r->GetResourceId() == resourceId)
            if (auto* w = PwrCast<CResourceWindow>(r))
                return w;
    return nullptr;
}

// The pointer is borrowed from the resource manager, which owns the resource, so this object must
// not be used once that resource is destroyed.
CResourceItems::CResourceItems(long resourceId) : resource_(FindWindowResource(resourceId)) {}

long CResourceItems::GetWindowType() const { return resource_ ? resource_->GetDefinition().type : 0; }

RCT CResourceItems::GetFrame() const
{
    RCT r{};
    if (resource_) {
        const resources::WindowResource& d = resource_->GetDefinition();
        // Coordinates are narrowed to short, so they must fit that range.
        r.left = static_cast<short>(d.left);
        r.top = static_cast<short>(d.top);
        r.right = static_cast<short>(d.right);
        r.bottom = static_cast<short>(d.bottom);
    }
    return r;
}

CString CResourceItems::GetTitle() const
{
    return resource_ ? CString(resource_->GetDefinition().title.c_str()) : CString();
}

long CResourceItems::GetAttributes() const { return resource_ ? resource_->GetDefinition().attributes : 0; }

long CResourceItems::GetMenuBarId() const { return resource_ ? resource_->GetDefinition().menuBarId : 0; }

std::size_t CResourceItems::CountItems() const { return resource_ ? resource_->GetDefinition().items.size() : 0; }

const resources::WindowItem* CResourceItems::ItemAt(std::size_t i) const
{
    // Without a resource the count is 0, so the bounds test also keeps the null pointer from being
    // followed.
    return i < CountItems() ? &resource_->GetDefinition().items[i] : nullptr;
}

long CResourceItems::GetItemType(std::size_t i) const
{
    const resources::WindowItem* item = ItemAt(i);
    return item ? item->type : 0;
}

// 0 stands for an index past the end, so a caller walking the items should stop at CountItems.
long CResourceItems::GetItemId(std::size_t i) const
{
    const resources::WindowItem* item = ItemAt(i);
    return item ? item->id : 0;
}
