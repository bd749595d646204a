/*
 * Checks lookup, duplicate ids and ownership in CResourceMgr by counting destructor calls.
 */
#include <gtest/gtest.h>

#include "framework/core/CResourceMgr.h"

namespace {

struct Tracked : CResource {
    explicit Tracked(long id, int* deaths) : CResource(id), deaths_(deaths) {}
    ~Tracked() override { ++*deaths_; }
    int* deaths_;
};

TEST(ResourceMgr, FirstAddedWinsAndRemoveHonoursTheFlag)
{
    int deaths = 0;
    auto* m = new CResourceMgr;
    auto* r1 = new Tracked(5, &deaths);
    auto* r2 = new Tracked(5, &deaths);
    auto* zero = new Tracked(0, &deaths);
    EXPECT_EQ(m->AddResource(r1), 5);
    // A duplicate id is stored behind the first. Null is not stored, and its result of 0 equals
    // that of a resource with id 0.
    EXPECT_EQ(m->AddResource(r2), 5);
    EXPECT_EQ(m->AddResource(zero), 0);
    EXPECT_EQ(m->AddResource(nullptr), 0);
    EXPECT_EQ(m->GetResources().size(), 3u);
    EXPECT_EQ(m->FindById(5), r1);
    // False unlinks r1 without destroying it, so the test owns it and deletes it at the end.
    EXPECT_TRUE(m->RemoveById(5, false));
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(m->FindById(5), r2);
    EXPECT_TRUE(m->RemoveById(5, true));
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(m->RemoveById(5, true));
    delete m;  // destroys the zero-id resource
    EXPECT_EQ(deaths, 2);
    delete r1;
}

}  // namespace
