/*
 * Checks how a binding object fills its view fields: Bind asks the factory for the instance
 * remembered under each view id in the current creation pass and stores null where there is none.
 * The class descriptor is checked as well.
 */
#include <gtest/gtest.h>

#include "framework/views/PAFactory.h"
#include "layouts/app/TShowBitmapIDData.h"
#include "framework/core/CNotifier.h"

namespace {

TEST(BindingTest, ShowBitmapBindsItsViewsInTheCurrentPassAndNullsTheRest)
{
    PAFactory factory;
    CNotifier a, b, c, d;
    factory.RememberInstance(2562, &a);
    factory.RememberInstance(2565, &b);
    factory.RememberInstance(2567, &c);
    factory.RememberInstance(2572, &d);
    TShowBitmapIDData data;
    data.Bind(&factory);
    EXPECT_EQ(data.view2562, &a);
    EXPECT_EQ(data.view2565, &b);
    EXPECT_EQ(data.view2567, &c);
    EXPECT_EQ(data.view2569, nullptr);  // not created in this pass
    EXPECT_EQ(data.view2572, &d);

    // Ending the pass makes the factory forget the four instances, so the second Bind has to
    // overwrite pointers that were set before.
    factory.EndCreationPass();
    data.Bind(&factory);  // every field written every time
    for (CObjectRWC* field : {data.view2562, data.view2565, data.view2567, data.view2569, data.view2572})
        EXPECT_EQ(field, nullptr);
}

TEST(BindingTest, ShowBitmapDescriptor)
{
    TShowBitmapIDData data;
    EXPECT_EQ(data.GetClassInfo(), TShowBitmapIDData::StaticClassInfo());
    EXPECT_EQ(data.GetClassInfo()->GetId(), 2558);
    EXPECT_STREQ(data.GetClassInfo()->GetName(), "TShowBitmapIDData");
    EXPECT_EQ(data.GetClassInfo()->GetBase(0), CDataMembers::ClassDescriptor());
    // A null second base ends the list, so there is a single direct base.
    EXPECT_EQ(data.GetClassInfo()->GetBase(1), nullptr);
}

}  // namespace
