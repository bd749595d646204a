/*
 * Fills five members with the objects the factory has created under the matching ids, so Bind must
 * follow their creation.
 */
#include "layouts/app/TShowBitmapIDData.h"

PWR_DEFINE_CLASS(TShowBitmapIDData, 2558, "TShowBitmapIDData", CDataMembers)

void TShowBitmapIDData::Bind(PAFactory* factory)
{
    view2562 = factory->FindCreatedObject(2562);
    view2565 = factory->FindCreatedObject(2565);
    view2567 = factory->FindCreatedObject(2567);
    view2569 = factory->FindCreatedObject(2569);
    view2572 = factory->FindCreatedObject(2572);
}
