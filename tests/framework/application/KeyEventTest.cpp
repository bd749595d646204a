#include <gtest/gtest.h>

#include "framework/base/KeyEvent.h"

namespace {

TEST(KeyEvent, SettersFillCodeAndFlags)
{
    KeyEvent k;
    k.Set('a', 1, 1, 1, 1);
    EXPECT_EQ(k.flags, 0x2u | 0x4u | 0x8u | 0xC0u);
    EXPECT_TRUE(k.IsShift() && k.IsControl() && k.IsAlt() && k.HasExtraModifiers());
    EXPECT_EQ(k.isVirtual, 0);
    k.SetVirtualKey(315);
    EXPECT_EQ(k.isVirtual, 1);
    EXPECT_EQ(k.flags, 0u);
    EXPECT_EQ(k.GetCode(), 315u);
    k.Clear();
    EXPECT_EQ(k.code, 0);
}

TEST(KeyEvent, MatchTable)
{
    const KeyEvent ctrlA('A', 0, 1), ctrla('a', 0, 1), A('A', 0, 0), a('a', 0, 0), shiftA('A', 1, 0);
    const KeyEvent altN('N', 0, 0, 1), altn('n', 1, 0, 1), altCtrln('n', 0, 1, 1);
    const KeyEvent tab(9u, 0, 0), shiftTab(9u, 1, 0), vTab(9u);
    struct Case {
        KeyEvent x, y;
        unsigned mask;
        bool match;
    } cases[] = {
        {ctrlA, ctrla, 0x14, true},    // Control in both: case ignored
        {A, a, 0x14, false},           // no modifier in common: exact
        {A, A, 0x14, true},
        {ctrlA, A, 0x14, false},       // Control differs
        {shiftA, A, 0x14, true},       // Shift never compared
        {shiftTab, tab, 0x14, true},
        {tab, vTab, 0x14, false},      // a virtual key never equals a character
        {altN, altn, 0x14, true},      // mnemonic in either case, with or without Shift
        {altN, altCtrln, 0x14, false},
        {altN, KeyEvent('n', 0, 0), 0x14, false},
        {ctrlA, ctrla, 0, false},      // mask 0: exact and equal modifiers
        {ctrlA, A, 0x2, true},         // Control difference tolerated
        {A, a, 0x1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.x.Matches(c.y, c.mask), c.match) << c.x.code << " " << c.y.code << " " << c.mask;
        EXPECT_EQ(c.y.Matches(c.x, c.mask), c.match);
    }
}

TEST(KeyEvent, DefaultMask)
{
    EXPECT_EQ(GetKeyMatchMask(), 0x14u);
    SetKeyMatchMask(0);
    EXPECT_EQ(GetKeyMatchMask(), 0u);
    SetKeyMatchMask(0x14);
}

}  // namespace
