#pragma once
// A window resource of the compiled-in resources: the window's own definition and its controls.

#include <cstddef>

#include "Resources.h"
#include "power/CResource.h"
#include "power/CString.h"
#include "xvt/xvt_defs.h"

class CResourceWindow : public CResource {
    PWR_DECLARE_CLASS()
public:
    // Reads the window resource; IsLoaded is false when there is none.
    explicit CResourceWindow(long id);
    // A definition held in memory.
    explicit CResourceWindow(const resources::WindowResource& definition);
    CResourceWindow(const CResourceWindow&) = delete;
    CResourceWindow& operator=(const CResourceWindow&) = delete;
    ~CResourceWindow() override = default;

    bool IsLoaded() const { return loaded_; }
    const resources::WindowResource& GetDefinition() const { return definition_; }
    // The control item with that id, or null.
    const resources::WindowItem* FindItem(long itemId) const;

private:
    resources::WindowResource definition_;
    bool loaded_ = false;
};

// Walks a window resource registered with the resource manager: the window's definition, then its
// control items in order.
class CResourceItems {
public:
    explicit CResourceItems(long resourceId);

    // The registered window resource with that id, or null.
    static CResourceWindow* FindWindowResource(long resourceId);

    bool IsOpen() const { return resource_ != nullptr; }
    CResourceWindow* GetResource() const { return resource_; }

    long GetWindowType() const;
    RCT GetFrame() const;  // pixels
    CString GetTitle() const;
    long GetAttributes() const;
    long GetMenuBarId() const;

    std::size_t CountItems() const;
    const resources::WindowItem* ItemAt(std::size_t i) const;  // null past the end
    long GetItemType(std::size_t i) const;                        // 0 past the end
    long GetItemId(std::size_t i) const;                          // 0 past the end

private:
    CResourceWindow* resource_;
};
