#pragma once
// Named views of the project window's top bar (the bar binds them itself after creating its
// control bar).

#include "framework/views/PAFactory.h"

class VarnekTopBarData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekTopBarData() = default;
    ~VarnekTopBarData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view2170 = nullptr;
    CObjectRWC* view1537 = nullptr;  // the object attribute bar
    CObjectRWC* view1538 = nullptr;
    CObjectRWC* view1569 = nullptr;  // thickness pop-up
    CObjectRWC* view1586 = nullptr;
    CObjectRWC* view1554 = nullptr;  // opacity slider
    CObjectRWC* view1555 = nullptr;
    CObjectRWC* view1560 = nullptr;  // opacity value field
    CObjectRWC* view1561 = nullptr;  // feathering slider
    CObjectRWC* view1567 = nullptr;
    CObjectRWC* view1566 = nullptr;  // feathering value field
    CObjectRWC* view1546 = nullptr;
    CObjectRWC* view1545 = nullptr;
    CObjectRWC* view1544 = nullptr;
    CObjectRWC* view1543 = nullptr;
    CObjectRWC* view1577 = nullptr;  // tool slider
    CObjectRWC* view1578 = nullptr;
    CObjectRWC* view1579 = nullptr;
    CObjectRWC* view1580 = nullptr;
    CObjectRWC* view1583 = nullptr;
    CObjectRWC* view1539 = nullptr;  // colour chooser
    CObjectRWC* view1540 = nullptr;
    CObjectRWC* view1780 = nullptr;
    CObjectRWC* view1781 = nullptr;
    CObjectRWC* view1542 = nullptr;
};
