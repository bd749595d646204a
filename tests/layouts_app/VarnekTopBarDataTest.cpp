/*
 * Checks that Bind fills a data object's pointers from the instances a factory remembers during a
 * creation pass, and that the class descriptor gives the expected id, name and base. One table
 * pairs ids with members, so the same pairs feed the factory and check the result. A second Bind,
 * after the pass has ended, must leave those members null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/views/PAFactory.h"
#include "layouts/app/VarnekTopBarData.h"
#include "framework/core/CNotifier.h"

namespace {

using Field = CObjectRWC* VarnekTopBarData::*;
// The pointer to member lets a loop read the field as data.*field.
struct Slot {
    long id;
    Field field;
};
const Slot kSlots[] = {
    {2170, &VarnekTopBarData::view2170}, {1537, &VarnekTopBarData::view1537}, {1538, &VarnekTopBarData::view1538},
    {1569, &VarnekTopBarData::view1569}, {1586, &VarnekTopBarData::view1586}, {1554, &VarnekTopBarData::view1554},
    {1555, &VarnekTopBarData::view1555}, {1560, &VarnekTopBarData::view1560}, {1561, &VarnekTopBarData::view1561},
    {1567, &VarnekTopBarData::view1567}, {1566, &VarnekTopBarData::view1566}, {1546, &VarnekTopBarData::view1546},
    {1545, &VarnekTopBarData::view1545}, {1544, &VarnekTopBarData::view1544}, {1543, &VarnekTopBarData::view1543},
    {1577, &VarnekTopBarData::view1577}, {1578, &VarnekTopBarData::view1578}, {1579, &VarnekTopBarData::view1579},
    {1580, &VarnekTopBarData::view1580}, {1583, &VarnekTopBarData::view1583}, {1539, &VarnekTopBarData::view1539},
    {1540, &VarnekTopBarData::view1540}, {1780, &VarnekTopBarData::view1780}, {1781, &VarnekTopBarData::view1781},
    {1542, &VarnekTopBarData::view1542},
};

TEST(VarnekTopBarDataTest, EachFieldTakesTheObjectOfItsIdAndMissingOnesAreNull)
{
    PAFactory factory;
    std::vector<std::unique_ptr<CNotifier>> objects;
    // Every id but the first created in this pass, each with its own object.
    for (const Slot& s : kSlots) {
        // Id 2170 gets an object too, though it is not remembered, so that objects[i] stays the
        // partner of kSlots[i]; without it objects[0] would belong to 1537.
        objects.push_back(std::make_unique<CNotifier>());
        if (s.id != 2170)
            factory.RememberInstance(s.id, objects.back().get());
    }
    VarnekTopBarData data;
    data.Bind(&factory);
    for (std::size_t i = 0; i < std::size(kSlots); ++i) {
        SCOPED_TRACE(kSlots[i].id);
        EXPECT_EQ(data.*kSlots[i].field, kSlots[i].id == 2170 ? nullptr : objects[i].get());
    }

    // The objects are still alive and data still holds 24 of them, so the nulls below show that
    // Bind overwrites old pointers.
    factory.EndCreationPass();
    data.Bind(&factory);  // outside the pass every field is cleared
    for (const Slot& s : kSlots)
        EXPECT_EQ(data.*s.field, nullptr) << s.id;
}

TEST(VarnekTopBarDataTest, Descriptor)
{
    VarnekTopBarData data;
    EXPECT_EQ(data.GetClassInfo(), VarnekTopBarData::StaticClassInfo());
    EXPECT_EQ(data.GetClassInfo()->GetId(), 1535);
    EXPECT_STREQ(data.GetClassInfo()->GetName(), "VarnekTopBarData");
    // Null at index 1 means the descriptor lists a single base.
    EXPECT_EQ(data.GetClassInfo()->GetBase(0), CDataMembers::ClassDescriptor());
    EXPECT_EQ(data.GetClassInfo()->GetBase(1), nullptr);
}

}  // namespace
