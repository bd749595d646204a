#pragma once
// Named views of the "Internet" picture window.

#include "framework/views/PAFactory.h"

class TShowBitmapIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TShowBitmapIDData() = default;
    ~TShowBitmapIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view2562 = nullptr;  // the rectangle holding the explanations
    CObjectRWC* view2565 = nullptr;
    CObjectRWC* view2567 = nullptr;
    CObjectRWC* view2569 = nullptr;
    CObjectRWC* view2572 = nullptr;  // the picture
};
