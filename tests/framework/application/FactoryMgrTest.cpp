/*
 * Checks how CFactoryMgr keeps its factories in chains, one per integer kind, with the newest at
 * the head. Each test builds its own manager, installs the addresses of local ints and compares
 * the pointers that lookups return, so the ints need no value. Lookups are mixed with installs and
 * removals because an answer given earlier must not survive a change to its chain.
 */
#include <gtest/gtest.h>

#include "framework/core/CFactoryMgr.h"

namespace {

TEST(FactoryMgr, ChainsAreNewestFirstAndPassOnToOlder)
{
    CFactoryMgr m;
    int f1, f2, f3, g1;
    m.InstallFactory(3, &f1);
    m.InstallFactory(3, &f2);
    m.InstallFactory(3, &f3);
    m.InstallFactory(4, &g1);
    EXPECT_EQ(m.GetFactory(3), &f3);
    EXPECT_EQ(m.GetNextFactory(3, &f3), &f2);
    EXPECT_EQ(m.GetNextFactory(3, &f2), &f1);
    EXPECT_EQ(m.GetNextFactory(3, &f1), nullptr);
    EXPECT_EQ(m.GetNextFactory(3, &g1), nullptr);  // not in the chain
    EXPECT_EQ(m.GetFactory(5), nullptr);
}

TEST(FactoryMgr, AlternatingKindsNeverMixUp)
{
    CFactoryMgr m;
    int a1, a2, b1, b2;
    m.InstallFactory(1, &a1);
    m.InstallFactory(1, &a2);
    m.InstallFactory(40, &b1);
    m.InstallFactory(40, &b2);
    for (int round = 0; round < 3; ++round) {
        // The calls switch between kinds 1 and 40, so an answer remembered from one kind would
        // show up as a wrong result for the other.
        EXPECT_EQ(m.GetFactory(1), &a2);
        EXPECT_EQ(m.GetFactory(40), &b2);
        EXPECT_EQ(m.GetNextFactory(40, &b2), &b1);
        EXPECT_EQ(m.GetNextFactory(1, &a2), &a1);
        EXPECT_EQ(m.GetFactory(40), &b2);
        // b2 is linked under kind 40 only, so it has no successor under kind 1.
        EXPECT_EQ(m.GetNextFactory(1, &b2), nullptr);
    }
}

TEST(FactoryMgr, InstallAfterLookupReturnsTheNewHead)
{
    CFactoryMgr m;
    int a, b;
    m.InstallFactory(2, &a);
    EXPECT_EQ(m.GetFactory(2), &a);
    m.InstallFactory(2, &b);
    EXPECT_EQ(m.GetFactory(2), &b);
}

TEST(FactoryMgr, DictionaryKindsForNegativeAndLarge)
{
    CFactoryMgr m;
    int a, b;
    EXPECT_EQ(m.GetFactory(20265), nullptr);
    EXPECT_EQ(m.DictionaryKinds(), 1u);  // an empty holder stays behind
    m.InstallFactory(-7, &a);
    m.InstallFactory(-7, &b);
    EXPECT_EQ(m.GetFactory(-7), &b);
    EXPECT_EQ(m.GetNextFactory(-7, &b), &a);
    m.RemoveFactory(-7, &b);
    EXPECT_EQ(m.GetFactory(-7), &a);
    m.RemoveFactory(-7, &a);
    EXPECT_EQ(m.GetFactory(-7), nullptr);
}

TEST(FactoryMgr, RemoveUnlinksWithoutTouchingOthers)
{
    CFactoryMgr m;
    int a, b, c, stranger;
    m.InstallFactory(0, &a);
    m.InstallFactory(0, &b);
    m.InstallFactory(0, &c);
    EXPECT_EQ(m.GetNextFactory(0, &c), &b);  // cached
    // Taking out the middle link turns c, b, a into c, a, so the successor of c found above is out
    // of date.
    m.RemoveFactory(0, &b);
    EXPECT_EQ(m.GetNextFactory(0, &c), &a);
    m.RemoveFactory(0, &stranger);
    EXPECT_EQ(m.GetFactory(0), &c);
    m.RemoveFactory(0, &c);
    EXPECT_EQ(m.GetFactory(0), &a);
}

TEST(FactoryMgr, NullFactoryIsFatal)
{
    CFactoryMgr m;
    // The death test runs its statement in a child process, so m stays unchanged here.
    EXPECT_DEATH(m.InstallFactory(1, nullptr), "#0, File:XVTPatch/cfactmgr, Line:195");
    EXPECT_DEATH(m.RemoveFactory(1, nullptr), "#0, File:XVTPatch/cfactmgr, Line:205");
}

}  // namespace
