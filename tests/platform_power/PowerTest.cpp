/*
 * Checks class lookup, unit scaling, geometry, wrapped values, fonts and drawing settings by
 * building small objects and comparing exact results. Most objects live on the stack, and the
 * tests do not depend on one another. Two of them rely on state outside their own bodies: the
 * class lookup expects the descriptors to be registered before it runs, and the colour test flips
 * a static switch that it has to put back. The dictionary test hands heap objects to the
 * collection and frees them through it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "power/CEnvironment.h"
#include "power/CFont.h"
#include "power/CGeometry.h"
#include "power/CTdiValue.h"
#include "power/CUnits.h"
#include "power/CValuesRWC.h"
#include "power/ClassInfo.h"
#include "power/PwrFatal.h"
#include "rw/RWHashDictionary.h"

namespace {

TEST(PowerClassInfo, RegisteredByIdAndDerivationFollowsBases)
{
    const ClassInfo* v = ClassInfo::FindById(20147);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->GetName(), "CTdiIntegerValue");
    EXPECT_TRUE(v->IsKindOf(CTdiValue::ClassDescriptor()));
    EXPECT_TRUE(v->IsKindOf(CObjectRWC::ClassDescriptor()));
    EXPECT_FALSE(CTdiValue::ClassDescriptor()->IsKindOf(v));
    EXPECT_EQ(ClassInfo::FindByName("CTdiListValue")->GetId(), 20145);
    CTdiDateValue date(86400);
    // A date counts as an integer value because the check follows base classes. The cast to the
    // unrelated string class gives null, so callers can test the result.
    EXPECT_TRUE(PwrIsKindOf<CTdiIntegerValue>(&date));
    EXPECT_EQ(PwrCast<CTdiStringValue>(&date), nullptr);
    EXPECT_EQ(date.GetInteger(), 86400);
}

TEST(PowerFatal, ReportText)
{
    char buf[128];
    PwrFormatFatal(buf, sizeof buf, 2200, "XVTPatch/csubview", 754);
    EXPECT_STREQ(buf, "XVT-Power++ Error: #2200, File:XVTPatch/csubview, Line:754");
    // The statement runs in a child process and its error output is matched as a regular
    // expression, which is why the plus signs are escaped here but not above.
    EXPECT_DEATH(PwrFatalError(7, "f", 3), "XVT-Power\\+\\+ Error: #7, File:f, Line:3");
}

TEST(PowerUnits, RectToRctScalesAndTruncates)
{
    CUnits u(2.0, 3.0, 4.0, 5.0);
    RCT r;
    // Each edge is scaled by its own axis and then truncated: x uses 2, so 1.4 gives 2.8 and then
    // 2, while y uses 3, so 2.4 gives 7.2 and then 7.
    u.RectToRct(1.4, 1.4, 2.4, 2.4, &r);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 7);
    EXPECT_EQ(r.right, 4);
    // Set 1 holds the factors 4 and 5, so the same unit edge at 1 now lands on 4 and 5, and 8
    // pixels convert back to 2 units.
    u.SelectFactors(1);
    u.RectToRct(1, 1, 2, 2, &r);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 5);
    EXPECT_FLOAT_EQ(u.PixelsToUnitsX(8), 2.0f);
    u.SelectFactors(0);
    EXPECT_FLOAT_EQ(u.PixelsToUnitsY(6), 2.0f);
    EXPECT_EQ(u.UnitsToPixelsX(2.9), 5);
}

TEST(PowerGeometry, RectOperations)
{
    CRect a(0, 0, 10, 10), b(5, 5, 20, 20), far(30, 30, 40, 40);
    EXPECT_EQ(a.Intersection(b), CRect(5, 5, 10, 10));
    EXPECT_TRUE(a.Intersection(far).IsPoint());
    EXPECT_EQ(a.Union(b), CRect(0, 0, 20, 20));
    EXPECT_TRUE(a.ContainsPoint(CPoint(10, 10)));  // edges inside
    EXPECT_FALSE(a.ContainsPoint(CPoint(10.5, 3)));
    CRect c(a);
    c.Inflate(1, 2);
    EXPECT_EQ(c, CRect(-1, -2, 11, 12));
    c.SetWidth(3);
    EXPECT_FLOAT_EQ(c.Width(), 3);
    RCT r{1, 2, 3, 4};
    // RCT lists top, left, bottom, right, while CRect takes left, top, right, bottom, so the pairs
    // swap on conversion.
    EXPECT_EQ(CRect(r), CRect(2, 1, 4, 3));
}

TEST(PowerValues, CollectablesCompareAndHashByValue)
{
    RWHashDictionary d;
    d.insertKeyAndValue(new CLongRWC(7), new CStringRWC(CString("seven")));
    d.insertKeyAndValue(new CStringRWC(CString("k")), new CFloatRWC(1.5f));
    CLongRWC seven(7);
    CStringRWC k(CString("k"));
    EXPECT_EQ(static_cast<CStringRWC*>(d.findValue(&seven))->value, "seven");
    EXPECT_FLOAT_EQ(static_cast<CFloatRWC*>(d.findValue(&k))->value, 1.5f);
    CLongRWC eight(8);
    EXPECT_LT(seven.compareTo(&eight), 0);
    EXPECT_FALSE(seven.isEqual(&k));
    CRectRWC r1(CRect(1, 2, 3, 4)), r2(CRect(1, 2, 3, 4));
    EXPECT_TRUE(r1.isEqual(&r2));
    // Equal values must hash alike, or a dictionary lookup with a separate probe object would miss
    // the stored key.
    EXPECT_EQ(r1.hash(), r2.hash());
    d.clearAndDestroy();
}

TEST(PowerFont, DescriptorRoundTripAndEquality)
{
    CFont f;
    EXPECT_EQ(f, CFont::Default());
    // Backslashes separate the fields: family, style and size are the second, third and fourth.
    // The last one must survive unchanged for the round trip to match.
    ASSERT_TRUE(f.SetDescriptor("01\\Courier New\\1\\10\\NT_01/x"));
    EXPECT_EQ(f.GetFamily(), "Courier New");
    EXPECT_EQ(f.GetStyle(), 1u);
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(f.GetDescriptor(), "01\\Courier New\\1\\10\\NT_01/x");
    EXPECT_FALSE(f.SetDescriptor("02\\x"));
    CFont g(f);
    EXPECT_EQ(g, f);
    g.SetSize(11);
    EXPECT_NE(g, f);
}

TEST(PowerEnvironment, DrawToolsFollowTheColourSwitch)
{
    // The last four arguments are the colours used while the switch is off: 0x0B0B0B then replaces
    // 0x0A0A0A as background and 0x000013 replaces 0x000003 for the pen.
    CEnvironment e(0x0A0A0A, 0x000001, 0x000002, PAT_SOLID, 0x000003, PAT_SOLID, 2, CFont(), M_XOR, P_DOT, 0,
                   0x0B0B0B, 0x000011, 0x000012, 0x000013);
    DRAW_CTOOLS t = e.GetDrawTools();
    EXPECT_EQ(t.back_color, 0x0A0A0Au);
    EXPECT_EQ(t.brush.color, 0x000002u);
    EXPECT_EQ(t.pen.color, 0x000003u);
    EXPECT_EQ(t.pen.width, 2);
    EXPECT_EQ(t.mode, M_XOR);
    EXPECT_EQ(t.pen.style, P_DOT);
    EXPECT_EQ(t.opaque_text, 0);
    CEnvironment::SetColorSwitch(false);
    t = e.GetDrawTools();
    EXPECT_EQ(t.back_color, 0x0B0B0Bu);
    EXPECT_EQ(t.pen.color, 0x000013u);
    // The switch is static and outlives this test, so leaving it off would change the colours
    // other tests in the process get.
    CEnvironment::SetColorSwitch(true);
}

}  // namespace
