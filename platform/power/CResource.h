#pragma once
// Base of the class library's resource objects (windows, menus): each answers its resource id.

#include "power/CObjectRWC.h"

class CResource : public CObjectRWC {
    PWR_DECLARE_CLASS()
public:
    explicit CResource(long id = 0) : resourceId_(id) {}
    ~CResource() override = default;
    virtual long GetResourceId() const { return resourceId_; }

private:
    long resourceId_;
};
