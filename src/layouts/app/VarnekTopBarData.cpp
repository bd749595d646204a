/*
 * Fills the named view pointers of the top bar by asking the factory for each created object by
 * its id. The digits in a member's name are the id it is looked up by, so the two have to be
 * changed together. The lookups do not depend on one another, and the answers are stored as they
 * come, with no check here.
 */
#include "layouts/app/VarnekTopBarData.h"

PWR_DEFINE_CLASS(VarnekTopBarData, 1535, "VarnekTopBarData", CDataMembers)

void VarnekTopBarData::Bind(PAFactory* factory)
{
    // The views have to exist by now, because the factory is asked for objects already created.
    view2170 = factory->FindCreatedObject(2170);
    view1537 = factory->FindCreatedObject(1537);
    view1538 = factory->FindCreatedObject(1538);
    view1569 = factory->FindCreatedObject(1569);
    view1586 = factory->FindCreatedObject(1586);
    view1554 = factory->FindCreatedObject(1554);
    view1555 = factory->FindCreatedObject(1555);
    view1560 = factory->FindCreatedObject(1560);
    view1561 = factory->FindCreatedObject(1561);
    view1567 = factory->FindCreatedObject(1567);
    view1566 = factory->FindCreatedObject(1566);
    view1546 = factory->FindCreatedObject(1546);
    view1545 = factory->FindCreatedObject(1545);
    view1544 = factory->FindCreatedObject(1544);
    view1543 = factory->FindCreatedObject(1543);
    view1577 = factory->FindCreatedObject(1577);
    view1578 = factory->FindCreatedObject(1578);
    view1579 = factory->FindCreatedObject(1579);
    view1580 = factory->FindCreatedObject(1580);
    view1583 = factory->FindCreatedObject(1583);
    view1539 = factory->FindCreatedObject(1539);
    view1540 = factory->FindCreatedObject(1540);
    view1780 = factory->FindCreatedObject(1780);
    view1781 = factory->FindCreatedObject(1781);
    view1542 = factory->FindCreatedObject(1542);
}
