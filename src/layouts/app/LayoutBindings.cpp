/*
 * Ties data classes to the objects a view factory has created: a Bind asks the factory for objects
 * by number and keeps each answer in the field of the same number. A class that lists another
 * class's number usually repeats that class's numbers too, so several data objects can hold one
 * object. LayoutBindings lists the classes as rows of class info, a number, the bound numbers, a
 * maker and a reader. Control runs from row to maker to Bind to reader; the maker is given no
 * factory, so the lookups wait for Bind.
 */
#include "layouts/app/LayoutBindings.h"

#include "layouts/app/TShowBitmapIDData.h"
#include "layouts/app/VarnekTopBarData.h"

// The macro number and the row number differ for this class: 1002 here, 1 in its LayoutBindings
// row. For the other classes defined with this macro below, the two numbers are equal, so a search
// by number has to know which of the two it is using for this one.
PWR_DEFINE_CLASS(VarnekAppData, 1002, "VarnekAppData", CDataMembers)

void VarnekAppData::Bind(PAFactory* factory)
{
    // Both numbers belong to classes with Binds of their own, VarnekAppDocData for 1003 and
    // AlbumDocData for 1099. Their inner numbers are not repeated here, so reaching 1004 or 1100
    // takes a data object of those classes.
    view1003 = factory->FindCreatedObject(1003);
    view1099 = factory->FindCreatedObject(1099);
}

// Stops one level down, like VarnekAppData: 1004, 1807 and 2743 each have a data class, and what
// those classes bind is left to them. For example 1831 is found through VarnekAboutBoxData, not
// through this class.
PWR_DEFINE_CLASS(VarnekAppDocData, 1003, "VarnekAppDocData", CDataMembers)

void VarnekAppDocData::Bind(PAFactory* factory)
{
    // Whatever the factory answers is stored without a test. If it answers null for a number, the
    // field becomes null, so code that uses a field has to allow for that.
    view1004 = factory->FindCreatedObject(1004);
    view1807 = factory->FindCreatedObject(1807);
    view2743 = factory->FindCreatedObject(2743);
}

// Binds nothing, and the unnamed parameter shows that the factory is not touched, so this Bind
// works with a null factory as well. The Binds that look something up call through the pointer and
// need a real one.
PWR_DEFINE_CLASS(VarnekAppWinData, 1004, "VarnekAppWinData", CDataMembers)

void VarnekAppWinData::Bind(PAFactory*) {}

// A flat list: none of 1151, 1154 and 1155 has a row of its own in LayoutBindings, so this class
// is the only one in the table that binds them.
PWR_DEFINE_CLASS(TTARNSearchWinIDData, 1147, "TTARNSearchWinIDData", CDataMembers)

void TTARNSearchWinIDData::Bind(PAFactory* factory)
{
    view1151 = factory->FindCreatedObject(1151);
    view1154 = factory->FindCreatedObject(1154);
    view1155 = factory->FindCreatedObject(1155);
}

// Gathers two groups in one object: 1274 with the four numbers of CStatusBar1274Data, then 1275
// with the ten of CStatusBar1275Data. That makes 1 + 4 + 1 + 10 = 16 fields, and code holding this
// object needs neither of the smaller ones.
PWR_DEFINE_CLASS(TextToolWindowData, 1268, "TextToolWindowData", CDataMembers)

void TextToolWindowData::Bind(PAFactory* factory)
{
    // The first group runs from here to 1284. 1279 has a data class too, and 1282 to 1284 are its
    // numbers, so those three are bound at three depths: here, in CStatusBar1274Data and in
    // CUserSubview1279Data.
    view1274 = factory->FindCreatedObject(1274);
    view1279 = factory->FindCreatedObject(1279);
    view1282 = factory->FindCreatedObject(1282);
    view1283 = factory->FindCreatedObject(1283);
    view1284 = factory->FindCreatedObject(1284);
    // The second group starts here although 1275 is smaller than the 1279 to 1284 before it. The
    // order follows the grouping, not the size of the numbers, and the table row for 1268 uses the
    // same order.
    view1275 = factory->FindCreatedObject(1275);
    view1276 = factory->FindCreatedObject(1276);
    view1277 = factory->FindCreatedObject(1277);
    view1285 = factory->FindCreatedObject(1285);
    view1287 = factory->FindCreatedObject(1287);
    view1288 = factory->FindCreatedObject(1288);
    view1289 = factory->FindCreatedObject(1289);
    view1290 = factory->FindCreatedObject(1290);
    view1291 = factory->FindCreatedObject(1291);
    view1292 = factory->FindCreatedObject(1292);
    view1295 = factory->FindCreatedObject(1295);
}

// Shares its field names with TextToolWindowData, but both classes derive directly from
// CDataMembers. They are siblings, so a pointer to one can't be cast to the other to reach
// view1279.
PWR_DEFINE_CLASS(CStatusBar1274Data, 1274, "CStatusBar1274Data", CDataMembers)

void CStatusBar1274Data::Bind(PAFactory* factory)
{
    view1279 = factory->FindCreatedObject(1279);
    view1282 = factory->FindCreatedObject(1282);
    view1283 = factory->FindCreatedObject(1283);
    view1284 = factory->FindCreatedObject(1284);
}

// The innermost of the three classes that hold 1282, 1283 and 1284. Each holder does its own
// lookup and keeps its own copy of the pointer, so binding this one again leaves the copies in the
// two outer objects as they were.
PWR_DEFINE_CLASS(CUserSubview1279Data, 1279, "CUserSubview1279Data", CDataMembers)

void CUserSubview1279Data::Bind(PAFactory* factory)
{
    view1282 = factory->FindCreatedObject(1282);
    view1283 = factory->FindCreatedObject(1283);
    view1284 = factory->FindCreatedObject(1284);
}

// Two numbers of its own level, 1276 and 1277, followed by the eight that CUserSubview1277Data
// binds. 1276 has no row in the table, so it is reached only here and through TextToolWindowData.
PWR_DEFINE_CLASS(CStatusBar1275Data, 1275, "CStatusBar1275Data", CDataMembers)

void CStatusBar1275Data::Bind(PAFactory* factory)
{
    view1276 = factory->FindCreatedObject(1276);
    view1277 = factory->FindCreatedObject(1277);
    view1285 = factory->FindCreatedObject(1285);
    view1287 = factory->FindCreatedObject(1287);
    view1288 = factory->FindCreatedObject(1288);
    view1289 = factory->FindCreatedObject(1289);
    view1290 = factory->FindCreatedObject(1290);
    view1291 = factory->FindCreatedObject(1291);
    view1292 = factory->FindCreatedObject(1292);
    view1295 = factory->FindCreatedObject(1295);
}

// The numbers have gaps: 1286, 1293 and 1294 are not bound. A loop from 1285 to 1295 would
// therefore ask for objects this class has no field for; the list has to be written out.
PWR_DEFINE_CLASS(CUserSubview1277Data, 1277, "CUserSubview1277Data", CDataMembers)

void CUserSubview1277Data::Bind(PAFactory* factory)
{
    view1285 = factory->FindCreatedObject(1285);
    view1287 = factory->FindCreatedObject(1287);
    view1288 = factory->FindCreatedObject(1288);
    view1289 = factory->FindCreatedObject(1289);
    view1290 = factory->FindCreatedObject(1290);
    view1291 = factory->FindCreatedObject(1291);
    view1292 = factory->FindCreatedObject(1292);
    view1295 = factory->FindCreatedObject(1295);
}

// The largest of the four align classes: it repeats the numbers of 1312, 1313 and 1330 after each
// of those. The count is 1 for 1311, 4 for the group of 1312, 6 for that of 1313, 4 single ones
// and 6 for that of 1330, 21 in all.
PWR_DEFINE_CLASS(TAlignDialogData, 1308, "TAlignDialogData", CDataMembers)

void TAlignDialogData::Bind(PAFactory* factory)
{
    view1311 = factory->FindCreatedObject(1311);
    // 1312 and the three after it form one group; TPreviewAlignBoxData binds the same three. The
    // number 1337 is passed over in both places.
    view1312 = factory->FindCreatedObject(1312);
    view1336 = factory->FindCreatedObject(1336);
    view1338 = factory->FindCreatedObject(1338);
    view1339 = factory->FindCreatedObject(1339);
    // Starts the group of THorizAlignBoxData, which ends at 1323. The next number, 1315, is
    // outside that group, although it is closer to 1313 than 1319 is.
    view1313 = factory->FindCreatedObject(1313);
    view1319 = factory->FindCreatedObject(1319);
    view1320 = factory->FindCreatedObject(1320);
    view1321 = factory->FindCreatedObject(1321);
    view1322 = factory->FindCreatedObject(1322);
    view1323 = factory->FindCreatedObject(1323);
    // 1315 to 1318 belong to none of the three smaller align classes. They are bound by this class
    // alone, so code that works with them needs the whole dialog's data object.
    view1315 = factory->FindCreatedObject(1315);
    view1316 = factory->FindCreatedObject(1316);
    view1317 = factory->FindCreatedObject(1317);
    view1318 = factory->FindCreatedObject(1318);
    // The group of TVertAlignBoxData, 1330 and its five numbers, closes the list. A number added
    // to that class also belongs here and in both table rows if the outer list is to stay
    // complete.
    view1330 = factory->FindCreatedObject(1330);
    view1331 = factory->FindCreatedObject(1331);
    view1332 = factory->FindCreatedObject(1332);
    view1333 = factory->FindCreatedObject(1333);
    view1334 = factory->FindCreatedObject(1334);
    view1335 = factory->FindCreatedObject(1335);
}

// Holds the inner numbers only. The object 1312 itself is not a field, so code that needs it as
// well has to take it from TAlignDialogData.
PWR_DEFINE_CLASS(TPreviewAlignBoxData, 1312, "TPreviewAlignBoxData", CDataMembers)

void TPreviewAlignBoxData::Bind(PAFactory* factory)
{
    view1336 = factory->FindCreatedObject(1336);
    view1338 = factory->FindCreatedObject(1338);
    view1339 = factory->FindCreatedObject(1339);
}

// Five consecutive numbers, 1319 to 1323, the counterpart of the five in TVertAlignBoxData. The
// two classes share no field, so the same code can't serve both without being told which fields to
// use.
PWR_DEFINE_CLASS(THorizAlignBoxData, 1313, "THorizAlignBoxData", CDataMembers)

void THorizAlignBoxData::Bind(PAFactory* factory)
{
    view1319 = factory->FindCreatedObject(1319);
    view1320 = factory->FindCreatedObject(1320);
    view1321 = factory->FindCreatedObject(1321);
    view1322 = factory->FindCreatedObject(1322);
    view1323 = factory->FindCreatedObject(1323);
}

// Five consecutive numbers again, offset from the class number by one: 1330 + 1 = 1331 up to 1330
// + 5 = 1335. THorizAlignBoxData has no such offset of one, since 1313 is followed by 1319.
PWR_DEFINE_CLASS(TVertAlignBoxData, 1330, "TVertAlignBoxData", CDataMembers)

void TVertAlignBoxData::Bind(PAFactory* factory)
{
    view1331 = factory->FindCreatedObject(1331);
    view1332 = factory->FindCreatedObject(1332);
    view1333 = factory->FindCreatedObject(1333);
    view1334 = factory->FindCreatedObject(1334);
    view1335 = factory->FindCreatedObject(1335);
}

// A flat list without inner data classes. 1595 is not bound, so the fourth field is view1596 and
// not view1595; the position in the list can't be worked out from the number alone.
PWR_DEFINE_CLASS(SimpleSaveAsWindowData, 1591, "SimpleSaveAsWindowData", CDataMembers)

void SimpleSaveAsWindowData::Bind(PAFactory* factory)
{
    view1592 = factory->FindCreatedObject(1592);
    view1593 = factory->FindCreatedObject(1593);
    view1594 = factory->FindCreatedObject(1594);
    view1596 = factory->FindCreatedObject(1596);
    view1597 = factory->FindCreatedObject(1597);
}

// Six single numbers, then 1624 with the two numbers of SAGInterlaceRadioGroupData. The number
// 1623 is passed over between the single ones and the group.
PWR_DEFINE_CLASS(SaveAsGifWindowData, 1599, "SaveAsGifWindowData", CDataMembers)

void SaveAsGifWindowData::Bind(PAFactory* factory)
{
    view1600 = factory->FindCreatedObject(1600);
    view1601 = factory->FindCreatedObject(1601);
    view1602 = factory->FindCreatedObject(1602);
    view1603 = factory->FindCreatedObject(1603);
    view1604 = factory->FindCreatedObject(1604);
    view1622 = factory->FindCreatedObject(1622);
    view1624 = factory->FindCreatedObject(1624);
    view1625 = factory->FindCreatedObject(1625);
    view1626 = factory->FindCreatedObject(1626);
}

// A subset of SaveAsGifWindowData: view1625 and view1626 exist in both. If both data objects are
// in use, each needs its own Bind before its fields can be used.
PWR_DEFINE_CLASS(SAGInterlaceRadioGroupData, 1624, "SAGInterlaceRadioGroupData", CDataMembers)

void SAGInterlaceRadioGroupData::Bind(PAFactory* factory)
{
    view1625 = factory->FindCreatedObject(1625);
    view1626 = factory->FindCreatedObject(1626);
}

// Built like SaveAsGifWindowData: six single numbers, then one group, here 1635 with the three
// numbers of SAJCompressionRadioGroupData. That gives 6 + 1 + 3 = 10 fields.
PWR_DEFINE_CLASS(SaveAsJpegWindowData, 1627, "SaveAsJpegWindowData", CDataMembers)

void SaveAsJpegWindowData::Bind(PAFactory* factory)
{
    view1628 = factory->FindCreatedObject(1628);
    view1629 = factory->FindCreatedObject(1629);
    view1630 = factory->FindCreatedObject(1630);
    view1631 = factory->FindCreatedObject(1631);
    view1632 = factory->FindCreatedObject(1632);
    view1634 = factory->FindCreatedObject(1634);
    view1635 = factory->FindCreatedObject(1635);
    view1636 = factory->FindCreatedObject(1636);
    view1637 = factory->FindCreatedObject(1637);
    view1641 = factory->FindCreatedObject(1641);
}

// The third number is 1641, not 1638: the three between are not bound by this class or by
// SaveAsJpegWindowData. Both lists have to agree on this, since they name the same objects.
PWR_DEFINE_CLASS(SAJCompressionRadioGroupData, 1635, "SAJCompressionRadioGroupData", CDataMembers)

void SAJCompressionRadioGroupData::Bind(PAFactory* factory)
{
    view1636 = factory->FindCreatedObject(1636);
    view1637 = factory->FindCreatedObject(1637);
    view1641 = factory->FindCreatedObject(1641);
}

// A flat list whose last number, 1832, lies far from the others, which run from 1648 to 1655. The
// distance means nothing to Bind, as each number is looked up by itself.
PWR_DEFINE_CLASS(TARNSearchDialogData, 1646, "TARNSearchDialogData", CDataMembers)

void TARNSearchDialogData::Bind(PAFactory* factory)
{
    view1648 = factory->FindCreatedObject(1648);
    view1653 = factory->FindCreatedObject(1653);
    view1654 = factory->FindCreatedObject(1654);
    view1655 = factory->FindCreatedObject(1655);
    view1832 = factory->FindCreatedObject(1832);
}

// Three consecutive numbers that start six above the class number: 1735 + 6 = 1741. None of them
// has a row of its own, so this class alone binds them.
PWR_DEFINE_CLASS(TTipWindowIDData, 1735, "TTipWindowIDData", CDataMembers)

void TTipWindowIDData::Bind(PAFactory* factory)
{
    view1741 = factory->FindCreatedObject(1741);
    view1742 = factory->FindCreatedObject(1742);
    view1743 = factory->FindCreatedObject(1743);
}

// Six single numbers up to 1753, then 1754 with the four of SANCompressionRadioGroupData, 6 + 1 +
// 4 = 11 fields. The numbers 1752 and 1758 are not bound.
PWR_DEFINE_CLASS(SaveAsNiftyWindowData, 1746, "SaveAsNiftyWindowData", CDataMembers)

void SaveAsNiftyWindowData::Bind(PAFactory* factory)
{
    view1747 = factory->FindCreatedObject(1747);
    view1748 = factory->FindCreatedObject(1748);
    view1749 = factory->FindCreatedObject(1749);
    view1750 = factory->FindCreatedObject(1750);
    view1751 = factory->FindCreatedObject(1751);
    view1753 = factory->FindCreatedObject(1753);
    view1754 = factory->FindCreatedObject(1754);
    view1755 = factory->FindCreatedObject(1755);
    view1756 = factory->FindCreatedObject(1756);
    view1757 = factory->FindCreatedObject(1757);
    view1759 = factory->FindCreatedObject(1759);
}

// Repeats the last four fields of SaveAsNiftyWindowData without 1754 itself. Both classes have to
// be changed together when a number of this group changes, and so do their two rows in the table.
PWR_DEFINE_CLASS(SANCompressionRadioGroupData, 1754, "SANCompressionRadioGroupData", CDataMembers)

void SANCompressionRadioGroupData::Bind(PAFactory* factory)
{
    view1755 = factory->FindCreatedObject(1755);
    view1756 = factory->FindCreatedObject(1756);
    view1757 = factory->FindCreatedObject(1757);
    view1759 = factory->FindCreatedObject(1759);
}

// Answers for 1807, which VarnekAppDocData lists as a single number. The three fields here are not
// repeated there, so this object is the way to them.
PWR_DEFINE_CLASS(VarnekAboutBoxData, 1807, "VarnekAboutBoxData", CDataMembers)

void VarnekAboutBoxData::Bind(PAFactory* factory)
{
    view1831 = factory->FindCreatedObject(1831);
    view1843 = factory->FindCreatedObject(1843);
    view1844 = factory->FindCreatedObject(1844);
}

// Has no fields to fill, so Bind is empty. The class still has a table row with an empty number
// list, which lets code that walks the table treat 1837 like the other rows.
PWR_DEFINE_CLASS(TwainWindowData, 1837, "TwainWindowData", CDataMembers)

void TwainWindowData::Bind(PAFactory*) {}

// Six numbers with gaps between them, none with a data class of its own. As in the other flat
// lists, no number can be derived from its neighbour: after 1863 come 1866 and 1876.
PWR_DEFINE_CLASS(TStartWindowIDData, 1853, "TStartWindowIDData", CDataMembers)

void TStartWindowIDData::Bind(PAFactory* factory)
{
    view1854 = factory->FindCreatedObject(1854);
    view1861 = factory->FindCreatedObject(1861);
    view1862 = factory->FindCreatedObject(1862);
    view1863 = factory->FindCreatedObject(1863);
    view1866 = factory->FindCreatedObject(1866);
    view1876 = factory->FindCreatedObject(1876);
}

// Odd numbers only, 2185, 2187 and 2189. The even ones between them are not bound, so the object
// offers no access to them.
PWR_DEFINE_CLASS(TVarnekConverterWinIDData, 2180, "TVarnekConverterWinIDData", CDataMembers)

void TVarnekConverterWinIDData::Bind(PAFactory* factory)
{
    view2185 = factory->FindCreatedObject(2185);
    view2187 = factory->FindCreatedObject(2187);
    view2189 = factory->FindCreatedObject(2189);
}

// Eight single numbers followed by three groups that have data classes: 2419 with three numbers,
// 2460 with two and 2470 with two. The count is 8 + 4 + 3 + 3 = 18 fields.
PWR_DEFINE_CLASS(SaveAsLeadWindowData, 2394, "SaveAsLeadWindowData", CDataMembers)

void SaveAsLeadWindowData::Bind(PAFactory* factory)
{
    view2395 = factory->FindCreatedObject(2395);
    view2396 = factory->FindCreatedObject(2396);
    view2397 = factory->FindCreatedObject(2397);
    view2398 = factory->FindCreatedObject(2398);
    view2399 = factory->FindCreatedObject(2399);
    view2407 = factory->FindCreatedObject(2407);
    view2408 = factory->FindCreatedObject(2408);
    view2409 = factory->FindCreatedObject(2409);
    // Each of the three groups starts with the number of its class, here 2419, then 2460 and 2470
    // further down. The numbers after it up to the next start are the ones that class binds
    // itself.
    view2419 = factory->FindCreatedObject(2419);
    view2420 = factory->FindCreatedObject(2420);
    view2421 = factory->FindCreatedObject(2421);
    view2422 = factory->FindCreatedObject(2422);
    view2460 = factory->FindCreatedObject(2460);
    view2461 = factory->FindCreatedObject(2461);
    view2464 = factory->FindCreatedObject(2464);
    view2470 = factory->FindCreatedObject(2470);
    view2471 = factory->FindCreatedObject(2471);
    view2472 = factory->FindCreatedObject(2472);
}

// The first of the three groups inside SaveAsLeadWindowData. Its numbers follow the class number
// without a gap, 2419 + 1 to 2419 + 3.
PWR_DEFINE_CLASS(CompressionRadioGroupData, 2419, "CompressionRadioGroupData", CDataMembers)

void CompressionRadioGroupData::Bind(PAFactory* factory)
{
    view2420 = factory->FindCreatedObject(2420);
    view2421 = factory->FindCreatedObject(2421);
    view2422 = factory->FindCreatedObject(2422);
}

// The second group; 2462 and 2463 are passed over here and in SaveAsLeadWindowData alike, so the
// pair is 2461 and 2464.
PWR_DEFINE_CLASS(InterlaceRadioGroupData, 2460, "InterlaceRadioGroupData", CDataMembers)

void InterlaceRadioGroupData::Bind(PAFactory* factory)
{
    view2461 = factory->FindCreatedObject(2461);
    view2464 = factory->FindCreatedObject(2464);
}

// The third group. Its two fields are the last two of SaveAsLeadWindowData, and a table reader
// gives them in the same order for both classes.
PWR_DEFINE_CLASS(StampRadioGroupData, 2470, "StampRadioGroupData", CDataMembers)

void StampRadioGroupData::Bind(PAFactory* factory)
{
    view2471 = factory->FindCreatedObject(2471);
    view2472 = factory->FindCreatedObject(2472);
}

// Three pairs, with the second number of each pair two above the first: 2521 and 2523, 2527 and
// 2529, 2554 and 2556. The number between the two is not bound.
PWR_DEFINE_CLASS(ZezudEzoEnterIDData, 2517, "ZezudEzoEnterIDData", CDataMembers)

void ZezudEzoEnterIDData::Bind(PAFactory* factory)
{
    view2521 = factory->FindCreatedObject(2521);
    view2523 = factory->FindCreatedObject(2523);
    view2527 = factory->FindCreatedObject(2527);
    view2529 = factory->FindCreatedObject(2529);
    view2554 = factory->FindCreatedObject(2554);
    view2556 = factory->FindCreatedObject(2556);
}

// Its three numbers are also bound by TShowBitmapIDData, whose row in the table lists 2562, these
// three and then 2572. The rectangle's own object is found there, not here.
PWR_DEFINE_CLASS(CRectangle2562Data, 2562, "CRectangle2562Data", CDataMembers)

void CRectangle2562Data::Bind(PAFactory* factory)
{
    view2565 = factory->FindCreatedObject(2565);
    view2567 = factory->FindCreatedObject(2567);
    view2569 = factory->FindCreatedObject(2569);
}

// The longest of the flat lists below 2700 with 26 fields, and none of its numbers has a row in
// the table. Spelling out each lookup keeps a wrong number visible next to the field it fills.
PWR_DEFINE_CLASS(ZezudEzoBillingIDData, 2574, "ZezudEzoBillingIDData", CDataMembers)

void ZezudEzoBillingIDData::Bind(PAFactory* factory)
{
    view2578 = factory->FindCreatedObject(2578);
    view2580 = factory->FindCreatedObject(2580);
    view2582 = factory->FindCreatedObject(2582);
    view2584 = factory->FindCreatedObject(2584);
    // From here to 2630 the numbers come in pairs whose second is two above the first, but the
    // step to the next pair varies: 2589 to 2593 is four, 2595 to 2598 is three. The pattern can't
    // replace the list.
    view2587 = factory->FindCreatedObject(2587);
    view2589 = factory->FindCreatedObject(2589);
    view2593 = factory->FindCreatedObject(2593);
    view2595 = factory->FindCreatedObject(2595);
    view2598 = factory->FindCreatedObject(2598);
    view2600 = factory->FindCreatedObject(2600);
    view2603 = factory->FindCreatedObject(2603);
    view2605 = factory->FindCreatedObject(2605);
    view2608 = factory->FindCreatedObject(2608);
    view2610 = factory->FindCreatedObject(2610);
    view2613 = factory->FindCreatedObject(2613);
    view2615 = factory->FindCreatedObject(2615);
    view2618 = factory->FindCreatedObject(2618);
    view2620 = factory->FindCreatedObject(2620);
    view2623 = factory->FindCreatedObject(2623);
    view2625 = factory->FindCreatedObject(2625);
    view2628 = factory->FindCreatedObject(2628);
    view2630 = factory->FindCreatedObject(2630);
    // The last four are two apart without the wider step between pairs, 2633, 2635, 2637 and 2639.
    view2633 = factory->FindCreatedObject(2633);
    view2635 = factory->FindCreatedObject(2635);
    view2637 = factory->FindCreatedObject(2637);
    view2639 = factory->FindCreatedObject(2639);
}

// Holds 2652 and 2654 first, then the three numbers of ChooseQualityRadioGroupIDData, then 2667
// and 2669, which lie outside that group. So the inner group sits in the middle of the list here,
// not at its end.
PWR_DEFINE_CLASS(ZezudEzoQualityIDData, 2644, "ZezudEzoQualityIDData", CDataMembers)

void ZezudEzoQualityIDData::Bind(PAFactory* factory)
{
    view2652 = factory->FindCreatedObject(2652);
    view2654 = factory->FindCreatedObject(2654);
    view2656 = factory->FindCreatedObject(2656);
    view2661 = factory->FindCreatedObject(2661);
    view2664 = factory->FindCreatedObject(2664);
    view2667 = factory->FindCreatedObject(2667);
    view2669 = factory->FindCreatedObject(2669);
}

// The fields equal the third to fifth of ZezudEzoQualityIDData. The object 2654 is not among them,
// as a class does not list its own number.
PWR_DEFINE_CLASS(ChooseQualityRadioGroupIDData, 2654, "ChooseQualityRadioGroupIDData", CDataMembers)

void ChooseQualityRadioGroupIDData::Bind(PAFactory* factory)
{
    view2656 = factory->FindCreatedObject(2656);
    view2661 = factory->FindCreatedObject(2661);
    view2664 = factory->FindCreatedObject(2664);
}

// Three consecutive numbers right after the class number, 2672 to 2674, none with a row of its
// own.
PWR_DEFINE_CLASS(TDoubleSidedPrintDialogIDData, 2671, "TDoubleSidedPrintDialogIDData", CDataMembers)

void TDoubleSidedPrintDialogIDData::Bind(PAFactory* factory)
{
    view2672 = factory->FindCreatedObject(2672);
    view2673 = factory->FindCreatedObject(2673);
    view2674 = factory->FindCreatedObject(2674);
}

// Covers three levels at once: 2748, the classes it contains and the numbers those bind. With the
// three single numbers first, the count is 3 + 1 + 17 = 21 fields, and 17 of them are repeated by
// PMSDTabsData.
PWR_DEFINE_CLASS(PMSDData, 2743, "PMSDData", CDataMembers)

void PMSDData::Bind(PAFactory* factory)
{
    // 2766 to 2768 come first although they are the highest numbers. They lie outside the group of
    // 2748, which takes up the rest of the list.
    view2766 = factory->FindCreatedObject(2766);
    view2767 = factory->FindCreatedObject(2767);
    view2768 = factory->FindCreatedObject(2768);
    // From here on the numbers rise without a gap to 2765. The first is the class number of
    // PMSDTabsData, the others are exactly what that class binds.
    view2748 = factory->FindCreatedObject(2748);
    view2749 = factory->FindCreatedObject(2749);
    view2750 = factory->FindCreatedObject(2750);
    view2751 = factory->FindCreatedObject(2751);
    view2752 = factory->FindCreatedObject(2752);
    view2753 = factory->FindCreatedObject(2753);
    view2754 = factory->FindCreatedObject(2754);
    view2755 = factory->FindCreatedObject(2755);
    view2756 = factory->FindCreatedObject(2756);
    view2757 = factory->FindCreatedObject(2757);
    view2758 = factory->FindCreatedObject(2758);
    view2759 = factory->FindCreatedObject(2759);
    view2760 = factory->FindCreatedObject(2760);
    view2761 = factory->FindCreatedObject(2761);
    view2762 = factory->FindCreatedObject(2762);
    view2763 = factory->FindCreatedObject(2763);
    view2764 = factory->FindCreatedObject(2764);
    view2765 = factory->FindCreatedObject(2765);
}

// Joins three inner classes, each led by its own number: 2749 with five, 2755 with five and 2761
// with four, 6 + 6 + 5 = 17 fields. Removing a number from one of these classes touches this list
// and that of PMSDData too.
PWR_DEFINE_CLASS(PMSDTabsData, 2748, "PMSDTabsData", CDataMembers)

void PMSDTabsData::Bind(PAFactory* factory)
{
    view2749 = factory->FindCreatedObject(2749);
    view2750 = factory->FindCreatedObject(2750);
    view2751 = factory->FindCreatedObject(2751);
    view2752 = factory->FindCreatedObject(2752);
    view2753 = factory->FindCreatedObject(2753);
    view2754 = factory->FindCreatedObject(2754);
    view2755 = factory->FindCreatedObject(2755);
    view2756 = factory->FindCreatedObject(2756);
    view2757 = factory->FindCreatedObject(2757);
    view2758 = factory->FindCreatedObject(2758);
    view2759 = factory->FindCreatedObject(2759);
    view2760 = factory->FindCreatedObject(2760);
    // 2761 heads a group that contains two more: 2762 holds 2763, and 2764 holds 2765. The object
    // 2765 is therefore bound by five classes, counting PMSDData down to PMSDVerticalTabTitleData.
    view2761 = factory->FindCreatedObject(2761);
    view2762 = factory->FindCreatedObject(2762);
    view2763 = factory->FindCreatedObject(2763);
    view2764 = factory->FindCreatedObject(2764);
    view2765 = factory->FindCreatedObject(2765);
}

// Five consecutive numbers, 2750 to 2754. The next number, 2755, begins the horizontal group and
// must not be added here as if the run went on.
PWR_DEFINE_CLASS(PMSDVerticalTabData, 2749, "PMSDVerticalTabData", CDataMembers)

void PMSDVerticalTabData::Bind(PAFactory* factory)
{
    view2750 = factory->FindCreatedObject(2750);
    view2751 = factory->FindCreatedObject(2751);
    view2752 = factory->FindCreatedObject(2752);
    view2753 = factory->FindCreatedObject(2753);
    view2754 = factory->FindCreatedObject(2754);
}

// Laid out like PMSDVerticalTabData with each number six higher: 2750 + 6 = 2756 up to 2754 + 6 =
// 2760. The field names differ all the same, so the two are not interchangeable.
PWR_DEFINE_CLASS(PMSDHorizontalTabData, 2755, "PMSDHorizontalTabData", CDataMembers)

void PMSDHorizontalTabData::Bind(PAFactory* factory)
{
    view2756 = factory->FindCreatedObject(2756);
    view2757 = factory->FindCreatedObject(2757);
    view2758 = factory->FindCreatedObject(2758);
    view2759 = factory->FindCreatedObject(2759);
    view2760 = factory->FindCreatedObject(2760);
}

// Lists both title classes and the one number inside each, so all four objects are found without
// making the two smaller data objects.
PWR_DEFINE_CLASS(PMSDTabTitleHandlerViewData, 2761, "PMSDTabTitleHandlerViewData", CDataMembers)

void PMSDTabTitleHandlerViewData::Bind(PAFactory* factory)
{
    view2762 = factory->FindCreatedObject(2762);
    view2763 = factory->FindCreatedObject(2763);
    view2764 = factory->FindCreatedObject(2764);
    view2765 = factory->FindCreatedObject(2765);
}

// One field, and the object it names is 2763, one above the class number. The class's own object
// 2762 is held by PMSDTabTitleHandlerViewData.
PWR_DEFINE_CLASS(PMSDHorizontalTabTitleData, 2762, "PMSDHorizontalTabTitleData", CDataMembers)

void PMSDHorizontalTabTitleData::Bind(PAFactory* factory)
{
    view2763 = factory->FindCreatedObject(2763);
}

// The twin of PMSDHorizontalTabTitleData, two numbers higher throughout: 2764 in place of 2762 and
// 2765 in place of 2763.
PWR_DEFINE_CLASS(PMSDVerticalTabTitleData, 2764, "PMSDVerticalTabTitleData", CDataMembers)

void PMSDVerticalTabTitleData::Bind(PAFactory* factory)
{
    view2765 = factory->FindCreatedObject(2765);
}

// A document class that binds one number, 1009, and leaves that window's many numbers to
// VarnekWinData. AlbumDocData is built in the same way for 1100.
PWR_DEFINE_CLASS(VarnekDocData, 1008, "VarnekDocData", CDataMembers)

void VarnekDocData::Bind(PAFactory* factory)
{
    view1009 = factory->FindCreatedObject(1009);
}

// Flattens four levels into 31 fields: six for the window's own level and the status bar, then the
// 25 of VarnekTopBarData. A slider part such as 1555 can be used from here without the bar or
// slider data objects.
PWR_DEFINE_CLASS(VarnekWinData, 1009, "VarnekWinData", CDataMembers)

void VarnekWinData::Bind(PAFactory* factory)
{
    view1058 = factory->FindCreatedObject(1058);
    view1062 = factory->FindCreatedObject(1062);
    // 1098 is followed by 1243 and 1536, the two numbers of StatusBarData. 1535 then starts the
    // top bar, so the drop from 1536 to 1535 marks the change of group.
    view1098 = factory->FindCreatedObject(1098);
    view1243 = factory->FindCreatedObject(1243);
    view1536 = factory->FindCreatedObject(1536);
    view1535 = factory->FindCreatedObject(1535);
    view2170 = factory->FindCreatedObject(2170);
    // 1537 opens the group of ObjectAttributeBarData; the 23 numbers after it, to the end of the
    // list, are the ones that class binds.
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

// Both numbers are also in VarnekWinData, between 1098 and 1535. Neither has a table row of its
// own, so these are the two holders.
PWR_DEFINE_CLASS(StatusBarData, 1098, "StatusBarData", CDataMembers)

void StatusBarData::Bind(PAFactory* factory)
{
    view1243 = factory->FindCreatedObject(1243);
    view1536 = factory->FindCreatedObject(1536);
}

// Mixes single numbers with five groups that have data classes: 1569, 1554, 1561, 1577 and 1539.
// With 1538 and 1546 to 1543 as the single ones, the count is 1 + 2 + 3 + 3 + 4 + 5 + 5 = 23.
PWR_DEFINE_CLASS(ObjectAttributeBarData, 1537, "ObjectAttributeBarData", CDataMembers)

void ObjectAttributeBarData::Bind(PAFactory* factory)
{
    view1538 = factory->FindCreatedObject(1538);
    // 1569 and 1586 belong together, as ThicknessPopupData binds 1586. The next number, 1554,
    // already starts the slider after it, so this group is two fields long.
    view1569 = factory->FindCreatedObject(1569);
    view1586 = factory->FindCreatedObject(1586);
    view1554 = factory->FindCreatedObject(1554);
    view1555 = factory->FindCreatedObject(1555);
    view1560 = factory->FindCreatedObject(1560);
    view1561 = factory->FindCreatedObject(1561);
    view1567 = factory->FindCreatedObject(1567);
    view1566 = factory->FindCreatedObject(1566);
    // These four run downward from 1546 to 1543 and have no data classes. The table row for 1537
    // lists them downward as well, and the two orders have to match.
    view1546 = factory->FindCreatedObject(1546);
    view1545 = factory->FindCreatedObject(1545);
    view1544 = factory->FindCreatedObject(1544);
    view1543 = factory->FindCreatedObject(1543);
    view1577 = factory->FindCreatedObject(1577);
    view1578 = factory->FindCreatedObject(1578);
    view1579 = factory->FindCreatedObject(1579);
    view1580 = factory->FindCreatedObject(1580);
    view1583 = factory->FindCreatedObject(1583);
    // The last group, 1539 and the four of ColorChooserData. It ends with 1542 after 1781, so the
    // highest number is not the last one.
    view1539 = factory->FindCreatedObject(1539);
    view1540 = factory->FindCreatedObject(1540);
    view1780 = factory->FindCreatedObject(1780);
    view1781 = factory->FindCreatedObject(1781);
    view1542 = factory->FindCreatedObject(1542);
}

// A single field that three larger classes also hold: ObjectAttributeBarData, VarnekTopBarData and
// VarnekWinData. Four lookups for the same number, one in each Bind, keep the objects independent
// of one another.
PWR_DEFINE_CLASS(ThicknessPopupData, 1569, "ThicknessPopupData", CDataMembers)

void ThicknessPopupData::Bind(PAFactory* factory)
{
    view1586 = factory->FindCreatedObject(1586);
}

// 1555 and 1560 only; the four numbers between them are not bound. In ObjectAttributeBarData the
// same two follow 1554 directly.
PWR_DEFINE_CLASS(OpacitySliderData, 1554, "OpacitySliderData", CDataMembers)

void OpacitySliderData::Bind(PAFactory* factory)
{
    view1555 = factory->FindCreatedObject(1555);
    view1560 = factory->FindCreatedObject(1560);
}

// The higher number comes first, 1567 before 1566, and the three larger lists that include this
// slider keep that order. Sorting the pair here alone would break the match with the table row.
PWR_DEFINE_CLASS(FeatheringSliderData, 1561, "FeatheringSliderData", CDataMembers)

void FeatheringSliderData::Bind(PAFactory* factory)
{
    view1567 = factory->FindCreatedObject(1567);
    view1566 = factory->FindCreatedObject(1566);
}

// Four numbers, with 1581 and 1582 passed over. Together with 1577 they make up five of the 23
// fields of ObjectAttributeBarData.
PWR_DEFINE_CLASS(ToolSliderData, 1577, "ToolSliderData", CDataMembers)

void ToolSliderData::Bind(PAFactory* factory)
{
    view1578 = factory->FindCreatedObject(1578);
    view1579 = factory->FindCreatedObject(1579);
    view1580 = factory->FindCreatedObject(1580);
    view1583 = factory->FindCreatedObject(1583);
}

// 1780 and 1781 stand between 1540 and 1542, and 1541 is not bound. The order is that of the
// larger lists, where this group comes last.
PWR_DEFINE_CLASS(ColorChooserData, 1539, "ColorChooserData", CDataMembers)

void ColorChooserData::Bind(PAFactory* factory)
{
    view1540 = factory->FindCreatedObject(1540);
    view1780 = factory->FindCreatedObject(1780);
    view1781 = factory->FindCreatedObject(1781);
    view1542 = factory->FindCreatedObject(1542);
}

// Twenty single numbers, none with a data class. They fall into short runs with gaps, such as 1345
// to 1347 and 1350 to 1352, and then jump from 1366 to 1431 and from 1433 to 1534.
PWR_DEFINE_CLASS(ShadowWindowData, 1340, "ShadowWindowData", CDataMembers)

void ShadowWindowData::Bind(PAFactory* factory)
{
    view1341 = factory->FindCreatedObject(1341);
    view1342 = factory->FindCreatedObject(1342);
    view1345 = factory->FindCreatedObject(1345);
    view1346 = factory->FindCreatedObject(1346);
    view1347 = factory->FindCreatedObject(1347);
    view1350 = factory->FindCreatedObject(1350);
    view1351 = factory->FindCreatedObject(1351);
    view1352 = factory->FindCreatedObject(1352);
    view1354 = factory->FindCreatedObject(1354);
    view1355 = factory->FindCreatedObject(1355);
    view1356 = factory->FindCreatedObject(1356);
    view1357 = factory->FindCreatedObject(1357);
    view1358 = factory->FindCreatedObject(1358);
    view1359 = factory->FindCreatedObject(1359);
    view1365 = factory->FindCreatedObject(1365);
    view1366 = factory->FindCreatedObject(1366);
    view1431 = factory->FindCreatedObject(1431);
    view1432 = factory->FindCreatedObject(1432);
    view1433 = factory->FindCreatedObject(1433);
    view1534 = factory->FindCreatedObject(1534);
}

// 1522 with the four numbers of PrvwLayoutData comes first, then 1523, 1531 and 1532. 1523 has a
// data class too, but that class binds nothing, so no numbers are repeated after it.
PWR_DEFINE_CLASS(VarnekPrvwWinData, 1519, "VarnekPrvwWinData", CDataMembers)

void VarnekPrvwWinData::Bind(PAFactory* factory)
{
    view1522 = factory->FindCreatedObject(1522);
    view1524 = factory->FindCreatedObject(1524);
    view1525 = factory->FindCreatedObject(1525);
    view1526 = factory->FindCreatedObject(1526);
    view1527 = factory->FindCreatedObject(1527);
    // 1523 follows 1527 because the group of 1522 is finished before the next number of the
    // window's own level. Putting it in order of size would split 1522 from its four numbers.
    view1523 = factory->FindCreatedObject(1523);
    view1531 = factory->FindCreatedObject(1531);
    view1532 = factory->FindCreatedObject(1532);
}

// The class number is 1522 and its fields start at 1524, since 1523 is a separate class. All four
// fields are repeated in VarnekPrvwWinData.
PWR_DEFINE_CLASS(PrvwLayoutData, 1522, "PrvwLayoutData", CDataMembers)

void PrvwLayoutData::Bind(PAFactory* factory)
{
    view1524 = factory->FindCreatedObject(1524);
    view1525 = factory->FindCreatedObject(1525);
    view1526 = factory->FindCreatedObject(1526);
    view1527 = factory->FindCreatedObject(1527);
}

// An empty Bind, so a data object of this class carries no pointers. The numbers 1531 and 1532
// after 1523 in VarnekPrvwWinData are held by the window class alone.
PWR_DEFINE_CLASS(PrvwTopBarData, 1523, "PrvwTopBarData", CDataMembers)

void PrvwTopBarData::Bind(PAFactory*) {}

// Two bars with data classes and two single numbers between them: 2233 with four, then 2235 and
// 2237, then 2296 with nine. The total is 5 + 2 + 10 = 17 fields.
PWR_DEFINE_CLASS(VarnekCloningWinData, 2226, "VarnekCloningWinData", CDataMembers)

void VarnekCloningWinData::Bind(PAFactory* factory)
{
    view2233 = factory->FindCreatedObject(2233);
    view2241 = factory->FindCreatedObject(2241);
    view2243 = factory->FindCreatedObject(2243);
    view2245 = factory->FindCreatedObject(2245);
    view2250 = factory->FindCreatedObject(2250);
    // 2235 and 2237 lie outside the group of 2233 even though they are the numbers closest to it;
    // CloningBottomBarData begins at 2241.
    view2235 = factory->FindCreatedObject(2235);
    view2237 = factory->FindCreatedObject(2237);
    view2296 = factory->FindCreatedObject(2296);
    view2298 = factory->FindCreatedObject(2298);
    view2303 = factory->FindCreatedObject(2303);
    view2304 = factory->FindCreatedObject(2304);
    view2312 = factory->FindCreatedObject(2312);
    view2317 = factory->FindCreatedObject(2317);
    view2318 = factory->FindCreatedObject(2318);
    view2326 = factory->FindCreatedObject(2326);
    view2331 = factory->FindCreatedObject(2331);
    view2332 = factory->FindCreatedObject(2332);
}

// The four fields are the second to fifth of VarnekCloningWinData. 2241, 2243 and 2245 are two
// apart, the last, 2250, is five further on.
PWR_DEFINE_CLASS(CloningBottomBarData, 2233, "CloningBottomBarData", CDataMembers)

void CloningBottomBarData::Bind(PAFactory* factory)
{
    view2241 = factory->FindCreatedObject(2241);
    view2243 = factory->FindCreatedObject(2243);
    view2245 = factory->FindCreatedObject(2245);
    view2250 = factory->FindCreatedObject(2250);
}

// Three sliders with two numbers each, so nine fields in three runs of three: 2298, 2303, 2304,
// then 2312, 2317, 2318, then 2326, 2331, 2332. Each run starts with the slider's class number.
PWR_DEFINE_CLASS(CloningTopBarData, 2296, "CloningTopBarData", CDataMembers)

void CloningTopBarData::Bind(PAFactory* factory)
{
    view2298 = factory->FindCreatedObject(2298);
    view2303 = factory->FindCreatedObject(2303);
    view2304 = factory->FindCreatedObject(2304);
    view2312 = factory->FindCreatedObject(2312);
    view2317 = factory->FindCreatedObject(2317);
    view2318 = factory->FindCreatedObject(2318);
    view2326 = factory->FindCreatedObject(2326);
    view2331 = factory->FindCreatedObject(2331);
    view2332 = factory->FindCreatedObject(2332);
}

// The two numbers lie five and six above the class number, 2298 + 5 = 2303 and 2298 + 6 = 2304.
// The two sliders after it keep the same distances.
PWR_DEFINE_CLASS(BrushesSliderData, 2298, "BrushesSliderData", CDataMembers)

void BrushesSliderData::Bind(PAFactory* factory)
{
    view2303 = factory->FindCreatedObject(2303);
    view2304 = factory->FindCreatedObject(2304);
}

// Same shape as BrushesSliderData, 14 higher: 2303 + 14 = 2317 and 2304 + 14 = 2318. The fields
// carry the numbers in their names, so the sliders still need three separate classes.
PWR_DEFINE_CLASS(PressureSliderData, 2312, "PressureSliderData", CDataMembers)

void PressureSliderData::Bind(PAFactory* factory)
{
    view2317 = factory->FindCreatedObject(2317);
    view2318 = factory->FindCreatedObject(2318);
}

// Another 14 above PressureSliderData, at 2331 and 2332. These are also the last two fields of
// CloningTopBarData and of VarnekCloningWinData.
PWR_DEFINE_CLASS(ScaleSliderData, 2326, "ScaleSliderData", CDataMembers)

void ScaleSliderData::Bind(PAFactory* factory)
{
    view2331 = factory->FindCreatedObject(2331);
    view2332 = factory->FindCreatedObject(2332);
}

// The link from VarnekAppData, which holds 1099, to the album window 1100. One lookup is enough
// here, as TAlbumWin1100Data binds the 51 objects that belong to the window.
PWR_DEFINE_CLASS(AlbumDocData, 1099, "AlbumDocData", CDataMembers)

void AlbumDocData::Bind(PAFactory* factory)
{
    view1100 = factory->FindCreatedObject(1100);
}

// The largest list: 1101 followed by the same 50 numbers that XTabbedView1101Data binds. Since
// 1101 is the window's one number at its own level, the two lists differ by that single field.
PWR_DEFINE_CLASS(TAlbumWin1100Data, 1100, "TAlbumWin1100Data", CDataMembers)

void TAlbumWin1100Data::Bind(PAFactory* factory)
{
    view1101 = factory->FindCreatedObject(1101);
    // 1790 starts the first of four blocks. It takes nine fields with its eight inner numbers, and
    // the block of 1796 after it has the same length.
    view1790 = factory->FindCreatedObject(1790);
    view1792 = factory->FindCreatedObject(1792);
    view1793 = factory->FindCreatedObject(1793);
    view1794 = factory->FindCreatedObject(1794);
    view1795 = factory->FindCreatedObject(1795);
    view1791 = factory->FindCreatedObject(1791);
    view2724 = factory->FindCreatedObject(2724);
    view2727 = factory->FindCreatedObject(2727);
    view2726 = factory->FindCreatedObject(2726);
    view1796 = factory->FindCreatedObject(1796);
    view1798 = factory->FindCreatedObject(1798);
    view1799 = factory->FindCreatedObject(1799);
    view1800 = factory->FindCreatedObject(1800);
    view1801 = factory->FindCreatedObject(1801);
    view1797 = factory->FindCreatedObject(1797);
    view2732 = factory->FindCreatedObject(2732);
    view2735 = factory->FindCreatedObject(2735);
    view2734 = factory->FindCreatedObject(2734);
    // The block of 1102 takes five fields: two tab views, 1103 and 1105, each followed by the one
    // number its own class binds.
    view1102 = factory->FindCreatedObject(1102);
    view1103 = factory->FindCreatedObject(1103);
    view1104 = factory->FindCreatedObject(1104);
    view1105 = factory->FindCreatedObject(1105);
    view1106 = factory->FindCreatedObject(1106);
    // 1216 starts the last and longest block, 27 fields to the end of the list. It holds four
    // inner classes with numbers, the ones for 1664, 1472, 1226 and 1657.
    view1216 = factory->FindCreatedObject(1216);
    view1664 = factory->FindCreatedObject(1664);
    view1668 = factory->FindCreatedObject(1668);
    view1666 = factory->FindCreatedObject(1666);
    view1667 = factory->FindCreatedObject(1667);
    view1472 = factory->FindCreatedObject(1472);
    view1473 = factory->FindCreatedObject(1473);
    view1226 = factory->FindCreatedObject(1226);
    view1227 = factory->FindCreatedObject(1227);
    view1779 = factory->FindCreatedObject(1779);
    view1657 = factory->FindCreatedObject(1657);
    view1658 = factory->FindCreatedObject(1658);
    view1659 = factory->FindCreatedObject(1659);
    view1660 = factory->FindCreatedObject(1660);
    view1661 = factory->FindCreatedObject(1661);
    view1663 = factory->FindCreatedObject(1663);
    view1767 = factory->FindCreatedObject(1767);
    view1768 = factory->FindCreatedObject(1768);
    view1769 = factory->FindCreatedObject(1769);
    view2221 = factory->FindCreatedObject(2221);
    view2223 = factory->FindCreatedObject(2223);
    view2681 = factory->FindCreatedObject(2681);
    view2685 = factory->FindCreatedObject(2685);
    view2687 = factory->FindCreatedObject(2687);
    view2691 = factory->FindCreatedObject(2691);
    view2701 = factory->FindCreatedObject(2701);
    view2703 = factory->FindCreatedObject(2703);
}

// Four blocks make up the 50 fields: 1790 with eight numbers, 1796 with eight, 1102 with four and
// 1216 with 26, so 9 + 9 + 5 + 27. A change in any of them has to be made in the block's class,
// here and in TAlbumWin1100Data.
PWR_DEFINE_CLASS(XTabbedView1101Data, 1101, "XTabbedView1101Data", CDataMembers)

void XTabbedView1101Data::Bind(PAFactory* factory)
{
    view1790 = factory->FindCreatedObject(1790);
    view1792 = factory->FindCreatedObject(1792);
    view1793 = factory->FindCreatedObject(1793);
    view1794 = factory->FindCreatedObject(1794);
    view1795 = factory->FindCreatedObject(1795);
    view1791 = factory->FindCreatedObject(1791);
    view2724 = factory->FindCreatedObject(2724);
    view2727 = factory->FindCreatedObject(2727);
    view2726 = factory->FindCreatedObject(2726);
    // 1796 starts the second block, with the same shape as the first: a balloon with three
    // numbers, one single number, and a text with two.
    view1796 = factory->FindCreatedObject(1796);
    view1798 = factory->FindCreatedObject(1798);
    view1799 = factory->FindCreatedObject(1799);
    view1800 = factory->FindCreatedObject(1800);
    view1801 = factory->FindCreatedObject(1801);
    view1797 = factory->FindCreatedObject(1797);
    view2732 = factory->FindCreatedObject(2732);
    view2735 = factory->FindCreatedObject(2735);
    view2734 = factory->FindCreatedObject(2734);
    view1102 = factory->FindCreatedObject(1102);
    view1103 = factory->FindCreatedObject(1103);
    view1104 = factory->FindCreatedObject(1104);
    view1105 = factory->FindCreatedObject(1105);
    view1106 = factory->FindCreatedObject(1106);
    view1216 = factory->FindCreatedObject(1216);
    view1664 = factory->FindCreatedObject(1664);
    view1668 = factory->FindCreatedObject(1668);
    view1666 = factory->FindCreatedObject(1666);
    view1667 = factory->FindCreatedObject(1667);
    view1472 = factory->FindCreatedObject(1472);
    view1473 = factory->FindCreatedObject(1473);
    view1226 = factory->FindCreatedObject(1226);
    view1227 = factory->FindCreatedObject(1227);
    view1779 = factory->FindCreatedObject(1779);
    view1657 = factory->FindCreatedObject(1657);
    view1658 = factory->FindCreatedObject(1658);
    view1659 = factory->FindCreatedObject(1659);
    view1660 = factory->FindCreatedObject(1660);
    view1661 = factory->FindCreatedObject(1661);
    view1663 = factory->FindCreatedObject(1663);
    view1767 = factory->FindCreatedObject(1767);
    view1768 = factory->FindCreatedObject(1768);
    view1769 = factory->FindCreatedObject(1769);
    view2221 = factory->FindCreatedObject(2221);
    view2223 = factory->FindCreatedObject(2223);
    view2681 = factory->FindCreatedObject(2681);
    view2685 = factory->FindCreatedObject(2685);
    view2687 = factory->FindCreatedObject(2687);
    view2691 = factory->FindCreatedObject(2691);
    view2701 = factory->FindCreatedObject(2701);
    view2703 = factory->FindCreatedObject(2703);
}

// Eight fields: 1792 with its three, 1791 by itself, and 2724 with its two. 1791 comes after the
// balloon's numbers although it is the lowest, because the group of 1792 is completed first.
PWR_DEFINE_CLASS(CSubview1790Data, 1790, "CSubview1790Data", CDataMembers)

void CSubview1790Data::Bind(PAFactory* factory)
{
    view1792 = factory->FindCreatedObject(1792);
    view1793 = factory->FindCreatedObject(1793);
    view1794 = factory->FindCreatedObject(1794);
    view1795 = factory->FindCreatedObject(1795);
    view1791 = factory->FindCreatedObject(1791);
    view2724 = factory->FindCreatedObject(2724);
    view2727 = factory->FindCreatedObject(2727);
    view2726 = factory->FindCreatedObject(2726);
}

// 1793 to 1795, also held by the three classes around it: CSubview1790Data, XTabbedView1101Data
// and TAlbumWin1100Data.
PWR_DEFINE_CLASS(PhotoBalloonData, 1792, "PhotoBalloonData", CDataMembers)

void PhotoBalloonData::Bind(PAFactory* factory)
{
    view1793 = factory->FindCreatedObject(1793);
    view1794 = factory->FindCreatedObject(1794);
    view1795 = factory->FindCreatedObject(1795);
}

// 2727 is looked up before 2726, and the outer lists and the table rows have the pair in that
// order too. A reader of this class therefore gives 2727 at index 0.
PWR_DEFINE_CLASS(AddPhotosTextData, 2724, "AddPhotosTextData", CDataMembers)

void AddPhotosTextData::Bind(PAFactory* factory)
{
    view2727 = factory->FindCreatedObject(2727);
    view2726 = factory->FindCreatedObject(2726);
}

// The counterpart of CSubview1790Data: 1798 with three numbers, 1797 by itself, 2732 with two. The
// first five numbers are six higher than there, the last three eight higher, for example 2724 + 8
// = 2732.
PWR_DEFINE_CLASS(CSubview1796Data, 1796, "CSubview1796Data", CDataMembers)

void CSubview1796Data::Bind(PAFactory* factory)
{
    view1798 = factory->FindCreatedObject(1798);
    view1799 = factory->FindCreatedObject(1799);
    view1800 = factory->FindCreatedObject(1800);
    view1801 = factory->FindCreatedObject(1801);
    view1797 = factory->FindCreatedObject(1797);
    view2732 = factory->FindCreatedObject(2732);
    view2735 = factory->FindCreatedObject(2735);
    view2734 = factory->FindCreatedObject(2734);
}

// Three numbers, six above those of PhotoBalloonData. The matching layout makes it easy to copy a
// line from one to the other, and then both the field and the number have to be changed.
PWR_DEFINE_CLASS(ProjectBalloonData, 1798, "ProjectBalloonData", CDataMembers)

void ProjectBalloonData::Bind(PAFactory* factory)
{
    view1799 = factory->FindCreatedObject(1799);
    view1800 = factory->FindCreatedObject(1800);
    view1801 = factory->FindCreatedObject(1801);
}

// Like AddPhotosTextData, the higher number comes first, 2735 and then 2734. The table row for
// 2732 depends on the same order.
PWR_DEFINE_CLASS(AddProjectsTextData, 2732, "AddProjectsTextData", CDataMembers)

void AddProjectsTextData::Bind(PAFactory* factory)
{
    view2735 = factory->FindCreatedObject(2735);
    view2734 = factory->FindCreatedObject(2734);
}

// Two pairs, 1103 with 1104 and 1105 with 1106. The first of each pair has a data class and the
// second is the single number that class binds.
PWR_DEFINE_CLASS(TAlbumTabTitleHandlerView1102Data, 1102, "TAlbumTabTitleHandlerView1102Data", CDataMembers)

void TAlbumTabTitleHandlerView1102Data::Bind(PAFactory* factory)
{
    view1103 = factory->FindCreatedObject(1103);
    view1104 = factory->FindCreatedObject(1104);
    view1105 = factory->FindCreatedObject(1105);
    view1106 = factory->FindCreatedObject(1106);
}

// Binds the second number of the first pair. The tab view 1103 itself is held by
// TAlbumTabTitleHandlerView1102Data.
PWR_DEFINE_CLASS(TAlbumTabView1103Data, 1103, "TAlbumTabView1103Data", CDataMembers)

void TAlbumTabView1103Data::Bind(PAFactory* factory)
{
    view1104 = factory->FindCreatedObject(1104);
}

// Binds the second number of the other pair, two above its twin: 1104 + 2 = 1106. The twin has no
// view1106, so the two tabs can't share a data object.
PWR_DEFINE_CLASS(TAlbumTabView1105Data, 1105, "TAlbumTabView1105Data", CDataMembers)

void TAlbumTabView1105Data::Bind(PAFactory* factory)
{
    view1106 = factory->FindCreatedObject(1106);
}

// The 26 fields are 1664 with three, 1472 with one, 1226 with one, 1779 alone and 1657 with
// sixteen: 4 + 2 + 2 + 1 + 17. They equal the last 26 fields of both larger album lists.
PWR_DEFINE_CLASS(CSubview1216Data, 1216, "CSubview1216Data", CDataMembers)

void CSubview1216Data::Bind(PAFactory* factory)
{
    view1664 = factory->FindCreatedObject(1664);
    view1668 = factory->FindCreatedObject(1668);
    view1666 = factory->FindCreatedObject(1666);
    view1667 = factory->FindCreatedObject(1667);
    // Two scrollers follow each other, 1472 with 1473 and 1226 with 1227. The inner number of each
    // has a data class as well, but an empty one, so the chain ends there.
    view1472 = factory->FindCreatedObject(1472);
    view1473 = factory->FindCreatedObject(1473);
    view1226 = factory->FindCreatedObject(1226);
    view1227 = factory->FindCreatedObject(1227);
    // 1779 belongs to no smaller class. It stands between the second scroller and the edit mode
    // group, and is held by this class and the two larger ones.
    view1779 = factory->FindCreatedObject(1779);
    view1657 = factory->FindCreatedObject(1657);
    view1658 = factory->FindCreatedObject(1658);
    view1659 = factory->FindCreatedObject(1659);
    view1660 = factory->FindCreatedObject(1660);
    view1661 = factory->FindCreatedObject(1661);
    view1663 = factory->FindCreatedObject(1663);
    view1767 = factory->FindCreatedObject(1767);
    view1768 = factory->FindCreatedObject(1768);
    view1769 = factory->FindCreatedObject(1769);
    view2221 = factory->FindCreatedObject(2221);
    view2223 = factory->FindCreatedObject(2223);
    view2681 = factory->FindCreatedObject(2681);
    view2685 = factory->FindCreatedObject(2685);
    view2687 = factory->FindCreatedObject(2687);
    view2691 = factory->FindCreatedObject(2691);
    view2701 = factory->FindCreatedObject(2701);
    view2703 = factory->FindCreatedObject(2703);
}

// The order is 1668, 1666, 1667, which is neither rising nor falling. It is repeated in the three
// larger album lists and in the table rows, so it can't be changed in one place only.
PWR_DEFINE_CLASS(UsageModeData, 1664, "UsageModeData", CDataMembers)

void UsageModeData::Bind(PAFactory* factory)
{
    view1668 = factory->FindCreatedObject(1668);
    view1666 = factory->FindCreatedObject(1666);
    view1667 = factory->FindCreatedObject(1667);
}

// Binds the single object inside the scroller. The contents of 1473 are not listed, since its
// class binds nothing.
PWR_DEFINE_CLASS(CScroller1472Data, 1472, "CScroller1472Data", CDataMembers)

void CScroller1472Data::Bind(PAFactory* factory)
{
    view1473 = factory->FindCreatedObject(1473);
}

// A container with an empty Bind: it has no objects of its own to hold. FolderViewData has a
// separate number, 1474, which none of the album lists contain.
PWR_DEFINE_CLASS(TAlbumFolderContainerView1473Data, 1473, "TAlbumFolderContainerView1473Data", CDataMembers)

void TAlbumFolderContainerView1473Data::Bind(PAFactory*) {}

// No other class here binds 1474, so this data object isn't reached by following numbers from the
// album window. Its fields are two rectangles with one number each, then 1787 and 1479.
PWR_DEFINE_CLASS(FolderViewData, 1474, "FolderViewData", CDataMembers)

void FolderViewData::Bind(PAFactory* factory)
{
    view1475 = factory->FindCreatedObject(1475);
    view1476 = factory->FindCreatedObject(1476);
    view1477 = factory->FindCreatedObject(1477);
    view1478 = factory->FindCreatedObject(1478);
    // 1787 comes before 1479 although it is the higher number. Both are single ones, without a
    // data class.
    view1787 = factory->FindCreatedObject(1787);
    view1479 = factory->FindCreatedObject(1479);
}

// Only the number inside the rectangle is bound. The rectangle 1475 itself is a field of
// FolderViewData, directly before this one.
PWR_DEFINE_CLASS(CRectangle1475Data, 1475, "CRectangle1475Data", CDataMembers)

void CRectangle1475Data::Bind(PAFactory* factory)
{
    view1476 = factory->FindCreatedObject(1476);
}

// The second rectangle of FolderViewData, two higher than the first: 1478 in place of 1476.
PWR_DEFINE_CLASS(CRectangle1477Data, 1477, "CRectangle1477Data", CDataMembers)

void CRectangle1477Data::Bind(PAFactory* factory)
{
    view1478 = factory->FindCreatedObject(1478);
}

// Pairs with CScroller1472Data: one field for the container inside. Both scrollers are bound by
// CSubview1216Data together with what they hold.
PWR_DEFINE_CLASS(CScroller1226Data, 1226, "CScroller1226Data", CDataMembers)

void CScroller1226Data::Bind(PAFactory* factory)
{
    view1227 = factory->FindCreatedObject(1227);
}

// Empty like the class for 1473. ImageViewData, numbered 1228, is a class apart and isn't listed
// by this one.
PWR_DEFINE_CLASS(TAlbumImageContainerView1227Data, 1227, "TAlbumImageContainerView1227Data", CDataMembers)

void TAlbumImageContainerView1227Data::Bind(PAFactory*) {}

// Like FolderViewData, a class whose number no other Bind asks for. The higher pair 1785 and 1786
// comes first, then 1230, 1231 and 1242; 1229 is not bound.
PWR_DEFINE_CLASS(ImageViewData, 1228, "ImageViewData", CDataMembers)

void ImageViewData::Bind(PAFactory* factory)
{
    view1785 = factory->FindCreatedObject(1785);
    view1786 = factory->FindCreatedObject(1786);
    view1230 = factory->FindCreatedObject(1230);
    view1231 = factory->FindCreatedObject(1231);
    view1242 = factory->FindCreatedObject(1242);
}

// Sixteen numbers from four separate ranges, starting at 1658, 1767, 2221 and 2681. None has a
// data class, so this is the lowest level, and CSubview1216Data repeats the list at its end.
PWR_DEFINE_CLASS(EditModeData, 1657, "EditModeData", CDataMembers)

void EditModeData::Bind(PAFactory* factory)
{
    view1658 = factory->FindCreatedObject(1658);
    view1659 = factory->FindCreatedObject(1659);
    view1660 = factory->FindCreatedObject(1660);
    view1661 = factory->FindCreatedObject(1661);
    view1663 = factory->FindCreatedObject(1663);
    view1767 = factory->FindCreatedObject(1767);
    view1768 = factory->FindCreatedObject(1768);
    view1769 = factory->FindCreatedObject(1769);
    view2221 = factory->FindCreatedObject(2221);
    view2223 = factory->FindCreatedObject(2223);
    view2681 = factory->FindCreatedObject(2681);
    view2685 = factory->FindCreatedObject(2685);
    view2687 = factory->FindCreatedObject(2687);
    view2691 = factory->FindCreatedObject(2691);
    view2701 = factory->FindCreatedObject(2701);
    view2703 = factory->FindCreatedObject(2703);
}

// Ten consecutive numbers, 1297 to 1306, and two distant ones, 1644 and 1645. None of the twelve
// has a data class.
PWR_DEFINE_CLASS(TInfoWinIDData, 1296, "TInfoWinIDData", CDataMembers)

void TInfoWinIDData::Bind(PAFactory* factory)
{
    view1297 = factory->FindCreatedObject(1297);
    view1298 = factory->FindCreatedObject(1298);
    view1299 = factory->FindCreatedObject(1299);
    view1300 = factory->FindCreatedObject(1300);
    view1301 = factory->FindCreatedObject(1301);
    view1302 = factory->FindCreatedObject(1302);
    view1303 = factory->FindCreatedObject(1303);
    view1304 = factory->FindCreatedObject(1304);
    view1305 = factory->FindCreatedObject(1305);
    view1306 = factory->FindCreatedObject(1306);
    view1644 = factory->FindCreatedObject(1644);
    view1645 = factory->FindCreatedObject(1645);
}

// Document and window are separate classes, as with RestoreDocumentData, VariationsDocumentData
// and SharpenBlurDocumentData. Each of these documents binds the one window whose number follows
// its own, here 1410 + 1 = 1411.
PWR_DEFINE_CLASS(BrightnessDocumentData, 1410, "BrightnessDocumentData", CDataMembers)

void BrightnessDocumentData::Bind(PAFactory* factory)
{
    view1411 = factory->FindCreatedObject(1411);
}

// Seventeen single numbers. 1414 is passed over, and the last three, 1484, 1763 and 1764, come
// from other ranges, so 2 + 12 + 3 fields.
PWR_DEFINE_CLASS(BrightnessWindowData, 1411, "BrightnessWindowData", CDataMembers)

void BrightnessWindowData::Bind(PAFactory* factory)
{
    view1412 = factory->FindCreatedObject(1412);
    view1413 = factory->FindCreatedObject(1413);
    view1415 = factory->FindCreatedObject(1415);
    view1416 = factory->FindCreatedObject(1416);
    view1417 = factory->FindCreatedObject(1417);
    view1418 = factory->FindCreatedObject(1418);
    view1419 = factory->FindCreatedObject(1419);
    view1420 = factory->FindCreatedObject(1420);
    view1421 = factory->FindCreatedObject(1421);
    view1422 = factory->FindCreatedObject(1422);
    view1423 = factory->FindCreatedObject(1423);
    view1424 = factory->FindCreatedObject(1424);
    view1425 = factory->FindCreatedObject(1425);
    view1426 = factory->FindCreatedObject(1426);
    view1484 = factory->FindCreatedObject(1484);
    view1763 = factory->FindCreatedObject(1763);
    view1764 = factory->FindCreatedObject(1764);
}

// Binds the window 1435 and nothing inside it; the thirteen objects of the window need a
// RestoreWindowData with its own Bind.
PWR_DEFINE_CLASS(RestoreDocumentData, 1434, "RestoreDocumentData", CDataMembers)

void RestoreDocumentData::Bind(PAFactory* factory)
{
    view1435 = factory->FindCreatedObject(1435);
}

// Skips 1437, then runs from 1438 to 1446 without a gap. With 1436 before and three distant
// numbers after, that is 1 + 9 + 3 = 13 fields.
PWR_DEFINE_CLASS(RestoreWindowData, 1435, "RestoreWindowData", CDataMembers)

void RestoreWindowData::Bind(PAFactory* factory)
{
    view1436 = factory->FindCreatedObject(1436);
    view1438 = factory->FindCreatedObject(1438);
    view1439 = factory->FindCreatedObject(1439);
    view1440 = factory->FindCreatedObject(1440);
    view1441 = factory->FindCreatedObject(1441);
    view1442 = factory->FindCreatedObject(1442);
    view1443 = factory->FindCreatedObject(1443);
    view1444 = factory->FindCreatedObject(1444);
    view1445 = factory->FindCreatedObject(1445);
    view1446 = factory->FindCreatedObject(1446);
    view1485 = factory->FindCreatedObject(1485);
    view1761 = factory->FindCreatedObject(1761);
    view1766 = factory->FindCreatedObject(1766);
}

// The window number is again one above the document's, 1486 + 1 = 1487. Binding this class a
// second time replaces the window pointer with the factory's answer at that moment.
PWR_DEFINE_CLASS(VariationsDocumentData, 1486, "VariationsDocumentData", CDataMembers)

void VariationsDocumentData::Bind(PAFactory* factory)
{
    view1487 = factory->FindCreatedObject(1487);
}

// Thirty single numbers with three of them, 1490, 1643 and 1511, placed before the rest. The
// missing 1511 between 1510 and 1512 further down is therefore not a gap in what is bound.
PWR_DEFINE_CLASS(VariationsWindowData, 1487, "VariationsWindowData", CDataMembers)

void VariationsWindowData::Bind(PAFactory* factory)
{
    view1490 = factory->FindCreatedObject(1490);
    view1643 = factory->FindCreatedObject(1643);
    view1511 = factory->FindCreatedObject(1511);
    view1488 = factory->FindCreatedObject(1488);
    view1489 = factory->FindCreatedObject(1489);
    view1492 = factory->FindCreatedObject(1492);
    view1493 = factory->FindCreatedObject(1493);
    view1494 = factory->FindCreatedObject(1494);
    view1495 = factory->FindCreatedObject(1495);
    view1497 = factory->FindCreatedObject(1497);
    view1498 = factory->FindCreatedObject(1498);
    view1501 = factory->FindCreatedObject(1501);
    view1502 = factory->FindCreatedObject(1502);
    view1503 = factory->FindCreatedObject(1503);
    view1504 = factory->FindCreatedObject(1504);
    view1505 = factory->FindCreatedObject(1505);
    view1506 = factory->FindCreatedObject(1506);
    view1507 = factory->FindCreatedObject(1507);
    view1508 = factory->FindCreatedObject(1508);
    view1509 = factory->FindCreatedObject(1509);
    view1510 = factory->FindCreatedObject(1510);
    view1512 = factory->FindCreatedObject(1512);
    view1513 = factory->FindCreatedObject(1513);
    view1514 = factory->FindCreatedObject(1514);
    view1515 = factory->FindCreatedObject(1515);
    view1516 = factory->FindCreatedObject(1516);
    view1517 = factory->FindCreatedObject(1517);
    view1518 = factory->FindCreatedObject(1518);
    view1760 = factory->FindCreatedObject(1760);
    view1765 = factory->FindCreatedObject(1765);
}

// The last of the four document classes that hold one window. It doesn't hold 2482, which has a
// separate class with nothing to bind.
PWR_DEFINE_CLASS(SharpenBlurDocumentData, 2478, "SharpenBlurDocumentData", CDataMembers)

void SharpenBlurDocumentData::Bind(PAFactory* factory)
{
    view2479 = factory->FindCreatedObject(2479);
}

// Nine numbers between 2480 and 2491; 2482, 2485 and 2488 are not bound. 2482 has a class of its
// own, so its data object is not announced by any field here.
PWR_DEFINE_CLASS(SharpenBlurWindowData, 2479, "SharpenBlurWindowData", CDataMembers)

void SharpenBlurWindowData::Bind(PAFactory* factory)
{
    view2480 = factory->FindCreatedObject(2480);
    view2481 = factory->FindCreatedObject(2481);
    view2483 = factory->FindCreatedObject(2483);
    view2484 = factory->FindCreatedObject(2484);
    view2486 = factory->FindCreatedObject(2486);
    view2487 = factory->FindCreatedObject(2487);
    view2489 = factory->FindCreatedObject(2489);
    view2490 = factory->FindCreatedObject(2490);
    view2491 = factory->FindCreatedObject(2491);
}

// Empty Bind for a number that the window class leaves out. Its table row has an empty list, so
// code that compares numbers with fields finds zero of each.
PWR_DEFINE_CLASS(SBSliderFrameData, 2482, "SBSliderFrameData", CDataMembers)

void SBSliderFrameData::Bind(PAFactory*) {}

namespace {
// Gives the makers of all classes one function type, so a row can store any of them as a plain
// pointer. T needs a default constructor and a conversion to CDataMembers*. Each call allocates a
// new object with plain new, and nothing here keeps the pointer, so the caller has to look after
// it.
template <class T>
CDataMembers* Make() { return new T; }
}  // namespace

// Hands out a reference to a const table, so callers share one copy and can't change it. Since no
// row is added or removed after the table is built, a pointer to a row stays usable while the
// table exists.
const std::vector<LayoutBindingEntry>& LayoutBindings()
{
    // Built on the first call, and the language makes concurrent first calls wait for one build.
    // Rows take only the addresses of class infos and makers. The readers capture nothing, which
    // lets them be stored in whatever plain or wrapped function type the row uses.
    static const std::vector<LayoutBindingEntry> entries = {
        {&VarnekAppData::StaticClassInfo, 1, {1003, 1099}, &Make<VarnekAppData>,
         [](const CDataMembers* p) {
             // The cast is not checked at run time. A reader may only be given an object of its
             // own row's class, which holds when the object came from the same row's maker; null
             // is not allowed, because the fields are read at once.
             const auto& o = *static_cast<const VarnekAppData*>(p);
             // Position in this list has to equal position in the row's numbers: index 0 is 1003
             // and view1003, index 1 is 1099 and view1099. The result is a new vector of copied
             // pointers, so a later Bind does not change one already returned.
             return std::vector<CObjectRWC*>{o.view1003, o.view1099};
         }},
        {&VarnekAppDocData::StaticClassInfo, 1003, {1004, 1807, 2743}, &Make<VarnekAppDocData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VarnekAppDocData*>(p);
             // Read before Bind, this reports whatever the constructor left in the fields; read
             // after it, the factory's three answers. The list length is three in both cases, so
             // length says nothing about success.
             return std::vector<CObjectRWC*>{o.view1004, o.view1807, o.view2743};
         }},
        {&VarnekAppWinData::StaticClassInfo, 1004, {}, &Make<VarnekAppWinData>,
         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},
        {&TTARNSearchWinIDData::StaticClassInfo, 1147, {1151, 1154, 1155}, &Make<TTARNSearchWinIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TTARNSearchWinIDData*>(p);
             // All three are listed even when some are null. Leaving out a null would shift the
             // ones after it, and 1155 would no longer be found at index 2.
             return std::vector<CObjectRWC*>{o.view1151, o.view1154, o.view1155};
         }},
        {&TextToolWindowData::StaticClassInfo, 1268, {1274, 1279, 1282, 1283, 1284, 1275, 1276, 1277, 1285, 1287, 1288, 1289, 1290, 1291, 1292, 1295}, &Make<TextToolWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TextToolWindowData*>(p);
             // Order matters most in long rows such as this. 1284 is at index 4, 1275 at 5 and
             // 1285 at 8; sorting only one of the two lists would pair 1275 with view1279.
             return std::vector<CObjectRWC*>{o.view1274, o.view1279, o.view1282, o.view1283, o.view1284, o.view1275, o.view1276, o.view1277, o.view1285, o.view1287, o.view1288, o.view1289, o.view1290, o.view1291, o.view1292, o.view1295};
         }},
        {&CStatusBar1274Data::StaticClassInfo, 1274, {1279, 1282, 1283, 1284}, &Make<CStatusBar1274Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CStatusBar1274Data*>(p);
             // The same four fields appear at indexes 1 to 4 of the row for 1268. There 1274
             // itself comes first, which moves each of them up by one.
             return std::vector<CObjectRWC*>{o.view1279, o.view1282, o.view1283, o.view1284};
         }},
        {&CUserSubview1279Data::StaticClassInfo, 1279, {1282, 1283, 1284}, &Make<CUserSubview1279Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CUserSubview1279Data*>(p);
             // These three sit at indexes 2 to 4 of the row for 1268 and at 1 to 3 of the row for
             // 1274, so an index is only valid within one row.
             return std::vector<CObjectRWC*>{o.view1282, o.view1283, o.view1284};
         }},
        {&CStatusBar1275Data::StaticClassInfo, 1275, {1276, 1277, 1285, 1287, 1288, 1289, 1290, 1291, 1292, 1295}, &Make<CStatusBar1275Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CStatusBar1275Data*>(p);
             // Ten fields, found at indexes 6 to 15 of the row for 1268: index 0 here, 1276, is
             // index 6 there.
             return std::vector<CObjectRWC*>{o.view1276, o.view1277, o.view1285, o.view1287, o.view1288, o.view1289, o.view1290, o.view1291, o.view1292, o.view1295};
         }},
        {&CUserSubview1277Data::StaticClassInfo, 1277, {1285, 1287, 1288, 1289, 1290, 1291, 1292, 1295}, &Make<CUserSubview1277Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CUserSubview1277Data*>(p);
             // Index 1 is 1287, because 1286 is not bound. Working out an index as number minus
             // 1285 goes wrong from the second field on.
             return std::vector<CObjectRWC*>{o.view1285, o.view1287, o.view1288, o.view1289, o.view1290, o.view1291, o.view1292, o.view1295};
         }},
        {&TAlignDialogData::StaticClassInfo, 1308, {1311, 1312, 1336, 1338, 1339, 1313, 1319, 1320, 1321, 1322, 1323, 1315, 1316, 1317, 1318, 1330, 1331, 1332, 1333, 1334, 1335}, &Make<TAlignDialogData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TAlignDialogData*>(p);
             // The groups start at index 1 for 1312, 5 for 1313 and 15 for 1330. The single
             // numbers 1315 to 1318 take indexes 11 to 14 between the last two groups.
             return std::vector<CObjectRWC*>{o.view1311, o.view1312, o.view1336, o.view1338, o.view1339, o.view1313, o.view1319, o.view1320, o.view1321, o.view1322, o.view1323, o.view1315, o.view1316, o.view1317, o.view1318, o.view1330, o.view1331, o.view1332, o.view1333, o.view1334, o.view1335};
         }},
        {&TPreviewAlignBoxData::StaticClassInfo, 1312, {1336, 1338, 1339}, &Make<TPreviewAlignBoxData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TPreviewAlignBoxData*>(p);
             return std::vector<CObjectRWC*>{o.view1336, o.view1338, o.view1339};
         }},
        {&THorizAlignBoxData::StaticClassInfo, 1313, {1319, 1320, 1321, 1322, 1323}, &Make<THorizAlignBoxData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const THorizAlignBoxData*>(p);
             return std::vector<CObjectRWC*>{o.view1319, o.view1320, o.view1321, o.view1322, o.view1323};
         }},
        {&TVertAlignBoxData::StaticClassInfo, 1330, {1331, 1332, 1333, 1334, 1335}, &Make<TVertAlignBoxData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TVertAlignBoxData*>(p);
             return std::vector<CObjectRWC*>{o.view1331, o.view1332, o.view1333, o.view1334, o.view1335};
         }},
        {&SimpleSaveAsWindowData::StaticClassInfo, 1591, {1592, 1593, 1594, 1596, 1597}, &Make<SimpleSaveAsWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SimpleSaveAsWindowData*>(p);
             return std::vector<CObjectRWC*>{o.view1592, o.view1593, o.view1594, o.view1596, o.view1597};
         }},
        {&SaveAsGifWindowData::StaticClassInfo, 1599, {1600, 1601, 1602, 1603, 1604, 1622, 1624, 1625, 1626}, &Make<SaveAsGifWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SaveAsGifWindowData*>(p);
             // 1624 is at index 6 and its two numbers at 7 and 8, the same order in which Bind
             // fills them.
             return std::vector<CObjectRWC*>{o.view1600, o.view1601, o.view1602, o.view1603, o.view1604, o.view1622, o.view1624, o.view1625, o.view1626};
         }},
        {&SAGInterlaceRadioGroupData::StaticClassInfo, 1624, {1625, 1626}, &Make<SAGInterlaceRadioGroupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SAGInterlaceRadioGroupData*>(p);
             return std::vector<CObjectRWC*>{o.view1625, o.view1626};
         }},
        {&SaveAsJpegWindowData::StaticClassInfo, 1627, {1628, 1629, 1630, 1631, 1632, 1634, 1635, 1636, 1637, 1641}, &Make<SaveAsJpegWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SaveAsJpegWindowData*>(p);
             // The group of 1635 fills indexes 6 to 9. 1641 is the last, at index 9, directly
             // after 1637.
             return std::vector<CObjectRWC*>{o.view1628, o.view1629, o.view1630, o.view1631, o.view1632, o.view1634, o.view1635, o.view1636, o.view1637, o.view1641};
         }},
        {&SAJCompressionRadioGroupData::StaticClassInfo, 1635, {1636, 1637, 1641}, &Make<SAJCompressionRadioGroupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SAJCompressionRadioGroupData*>(p);
             return std::vector<CObjectRWC*>{o.view1636, o.view1637, o.view1641};
         }},
        {&TARNSearchDialogData::StaticClassInfo, 1646, {1648, 1653, 1654, 1655, 1832}, &Make<TARNSearchDialogData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TARNSearchDialogData*>(p);
             return std::vector<CObjectRWC*>{o.view1648, o.view1653, o.view1654, o.view1655, o.view1832};
         }},
        {&TTipWindowIDData::StaticClassInfo, 1735, {1741, 1742, 1743}, &Make<TTipWindowIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TTipWindowIDData*>(p);
             return std::vector<CObjectRWC*>{o.view1741, o.view1742, o.view1743};
         }},
        {&SaveAsNiftyWindowData::StaticClassInfo, 1746, {1747, 1748, 1749, 1750, 1751, 1753, 1754, 1755, 1756, 1757, 1759}, &Make<SaveAsNiftyWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SaveAsNiftyWindowData*>(p);
             // Index 6 is 1754 and the rest is its group, so index 7 here and index 0 in the next
             // row name the same object, 1755.
             return std::vector<CObjectRWC*>{o.view1747, o.view1748, o.view1749, o.view1750, o.view1751, o.view1753, o.view1754, o.view1755, o.view1756, o.view1757, o.view1759};
         }},
        {&SANCompressionRadioGroupData::StaticClassInfo, 1754, {1755, 1756, 1757, 1759}, &Make<SANCompressionRadioGroupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SANCompressionRadioGroupData*>(p);
             return std::vector<CObjectRWC*>{o.view1755, o.view1756, o.view1757, o.view1759};
         }},
        {&VarnekAboutBoxData::StaticClassInfo, 1807, {1831, 1843, 1844}, &Make<VarnekAboutBoxData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VarnekAboutBoxData*>(p);
             return std::vector<CObjectRWC*>{o.view1831, o.view1843, o.view1844};
         }},
        {&TwainWindowData::StaticClassInfo, 1837, {}, &Make<TwainWindowData>,
         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},
        {&TStartWindowIDData::StaticClassInfo, 1853, {1854, 1861, 1862, 1863, 1866, 1876}, &Make<TStartWindowIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TStartWindowIDData*>(p);
             return std::vector<CObjectRWC*>{o.view1854, o.view1861, o.view1862, o.view1863, o.view1866, o.view1876};
         }},
        {&TVarnekConverterWinIDData::StaticClassInfo, 2180, {2185, 2187, 2189}, &Make<TVarnekConverterWinIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TVarnekConverterWinIDData*>(p);
             return std::vector<CObjectRWC*>{o.view2185, o.view2187, o.view2189};
         }},
        {&SaveAsLeadWindowData::StaticClassInfo, 2394, {2395, 2396, 2397, 2398, 2399, 2407, 2408, 2409, 2419, 2420, 2421, 2422, 2460, 2461, 2464, 2470, 2471, 2472}, &Make<SaveAsLeadWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SaveAsLeadWindowData*>(p);
             // Single numbers take indexes 0 to 7. The three groups begin at 8, 12 and 15, with
             // 2419, 2460 and 2470.
             return std::vector<CObjectRWC*>{o.view2395, o.view2396, o.view2397, o.view2398, o.view2399, o.view2407, o.view2408, o.view2409, o.view2419, o.view2420, o.view2421, o.view2422, o.view2460, o.view2461, o.view2464, o.view2470, o.view2471, o.view2472};
         }},
        {&CompressionRadioGroupData::StaticClassInfo, 2419, {2420, 2421, 2422}, &Make<CompressionRadioGroupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CompressionRadioGroupData*>(p);
             return std::vector<CObjectRWC*>{o.view2420, o.view2421, o.view2422};
         }},
        {&InterlaceRadioGroupData::StaticClassInfo, 2460, {2461, 2464}, &Make<InterlaceRadioGroupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const InterlaceRadioGroupData*>(p);
             return std::vector<CObjectRWC*>{o.view2461, o.view2464};
         }},
        {&StampRadioGroupData::StaticClassInfo, 2470, {2471, 2472}, &Make<StampRadioGroupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const StampRadioGroupData*>(p);
             return std::vector<CObjectRWC*>{o.view2471, o.view2472};
         }},
        {&ZezudEzoEnterIDData::StaticClassInfo, 2517, {2521, 2523, 2527, 2529, 2554, 2556}, &Make<ZezudEzoEnterIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ZezudEzoEnterIDData*>(p);
             return std::vector<CObjectRWC*>{o.view2521, o.view2523, o.view2527, o.view2529, o.view2554, o.view2556};
         }},
        {&TShowBitmapIDData::StaticClassInfo, 2558, {2562, 2565, 2567, 2569, 2572}, &Make<TShowBitmapIDData>,
         [](const CDataMembers* p) {
             // TShowBitmapIDData gets its definition from its own header, which is why only its
             // row stands here. The cast needs that complete definition, so the header has to stay
             // included.
             const auto& o = *static_cast<const TShowBitmapIDData*>(p);
             // 2562 is at index 0 and its three numbers at 1 to 3, then 2572 at index 4. The next
             // row has those three at 0 to 2.
             return std::vector<CObjectRWC*>{o.view2562, o.view2565, o.view2567, o.view2569, o.view2572};
         }},
        {&CRectangle2562Data::StaticClassInfo, 2562, {2565, 2567, 2569}, &Make<CRectangle2562Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CRectangle2562Data*>(p);
             return std::vector<CObjectRWC*>{o.view2565, o.view2567, o.view2569};
         }},
        {&ZezudEzoBillingIDData::StaticClassInfo, 2574, {2578, 2580, 2582, 2584, 2587, 2589, 2593, 2595, 2598, 2600, 2603, 2605, 2608, 2610, 2613, 2615, 2618, 2620, 2623, 2625, 2628, 2630, 2633, 2635, 2637, 2639}, &Make<ZezudEzoBillingIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ZezudEzoBillingIDData*>(p);
             // Twenty-six fields, index 0 for 2578 and index 25 for 2639. One field left out in
             // the middle would pair every later number with the wrong object, without any
             // complaint from the compiler.
             return std::vector<CObjectRWC*>{o.view2578, o.view2580, o.view2582, o.view2584, o.view2587, o.view2589, o.view2593, o.view2595, o.view2598, o.view2600, o.view2603, o.view2605, o.view2608, o.view2610, o.view2613, o.view2615, o.view2618, o.view2620, o.view2623, o.view2625, o.view2628, o.view2630, o.view2633, o.view2635, o.view2637, o.view2639};
         }},
        {&ZezudEzoQualityIDData::StaticClassInfo, 2644, {2652, 2654, 2656, 2661, 2664, 2667, 2669}, &Make<ZezudEzoQualityIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ZezudEzoQualityIDData*>(p);
             // The inner group fills indexes 2 to 4, between 2654 at 1 and 2667 at 5.
             return std::vector<CObjectRWC*>{o.view2652, o.view2654, o.view2656, o.view2661, o.view2664, o.view2667, o.view2669};
         }},
        {&ChooseQualityRadioGroupIDData::StaticClassInfo, 2654, {2656, 2661, 2664}, &Make<ChooseQualityRadioGroupIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ChooseQualityRadioGroupIDData*>(p);
             return std::vector<CObjectRWC*>{o.view2656, o.view2661, o.view2664};
         }},
        {&TDoubleSidedPrintDialogIDData::StaticClassInfo, 2671, {2672, 2673, 2674}, &Make<TDoubleSidedPrintDialogIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TDoubleSidedPrintDialogIDData*>(p);
             return std::vector<CObjectRWC*>{o.view2672, o.view2673, o.view2674};
         }},
        {&PMSDData::StaticClassInfo, 2743, {2766, 2767, 2768, 2748, 2749, 2750, 2751, 2752, 2753, 2754, 2755, 2756, 2757, 2758, 2759, 2760, 2761, 2762, 2763, 2764, 2765}, &Make<PMSDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDData*>(p);
             // The three high numbers take indexes 0 to 2 and 2748 takes 3. From 2749 on, the
             // index is the number minus 2745: 2755 is at 10, 2761 at 16 and 2765 at 20.
             return std::vector<CObjectRWC*>{o.view2766, o.view2767, o.view2768, o.view2748, o.view2749, o.view2750, o.view2751, o.view2752, o.view2753, o.view2754, o.view2755, o.view2756, o.view2757, o.view2758, o.view2759, o.view2760, o.view2761, o.view2762, o.view2763, o.view2764, o.view2765};
         }},
        {&PMSDTabsData::StaticClassInfo, 2748, {2749, 2750, 2751, 2752, 2753, 2754, 2755, 2756, 2757, 2758, 2759, 2760, 2761, 2762, 2763, 2764, 2765}, &Make<PMSDTabsData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDTabsData*>(p);
             // With no gap in the numbers, the index is the number minus 2749 in this row, so 2755
             // is at 6 and 2765 at 16. That is four less than in the row for 2743.
             return std::vector<CObjectRWC*>{o.view2749, o.view2750, o.view2751, o.view2752, o.view2753, o.view2754, o.view2755, o.view2756, o.view2757, o.view2758, o.view2759, o.view2760, o.view2761, o.view2762, o.view2763, o.view2764, o.view2765};
         }},
        {&PMSDVerticalTabData::StaticClassInfo, 2749, {2750, 2751, 2752, 2753, 2754}, &Make<PMSDVerticalTabData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDVerticalTabData*>(p);
             return std::vector<CObjectRWC*>{o.view2750, o.view2751, o.view2752, o.view2753, o.view2754};
         }},
        {&PMSDHorizontalTabData::StaticClassInfo, 2755, {2756, 2757, 2758, 2759, 2760}, &Make<PMSDHorizontalTabData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDHorizontalTabData*>(p);
             return std::vector<CObjectRWC*>{o.view2756, o.view2757, o.view2758, o.view2759, o.view2760};
         }},
        {&PMSDTabTitleHandlerViewData::StaticClassInfo, 2761, {2762, 2763, 2764, 2765}, &Make<PMSDTabTitleHandlerViewData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDTabTitleHandlerViewData*>(p);
             return std::vector<CObjectRWC*>{o.view2762, o.view2763, o.view2764, o.view2765};
         }},
        {&PMSDHorizontalTabTitleData::StaticClassInfo, 2762, {2763}, &Make<PMSDHorizontalTabTitleData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDHorizontalTabTitleData*>(p);
             return std::vector<CObjectRWC*>{o.view2763};
         }},
        {&PMSDVerticalTabTitleData::StaticClassInfo, 2764, {2765}, &Make<PMSDVerticalTabTitleData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PMSDVerticalTabTitleData*>(p);
             return std::vector<CObjectRWC*>{o.view2765};
         }},
        {&VarnekDocData::StaticClassInfo, 1008, {1009}, &Make<VarnekDocData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VarnekDocData*>(p);
             return std::vector<CObjectRWC*>{o.view1009};
         }},
        {&VarnekWinData::StaticClassInfo, 1009, {1058, 1062, 1098, 1243, 1536, 1535, 2170, 1537, 1538, 1569, 1586, 1554, 1555, 1560, 1561, 1567, 1566, 1546, 1545, 1544, 1543, 1577, 1578, 1579, 1580, 1583, 1539, 1540, 1780, 1781, 1542}, &Make<VarnekWinData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VarnekWinData*>(p);
             // The top bar 1535 is at index 5, and its 25 fields fill 6 to 30. So 1538 is at index
             // 8 here, at 2 in the row for 1535 and at 0 in the row for 1537.
             return std::vector<CObjectRWC*>{o.view1058, o.view1062, o.view1098, o.view1243, o.view1536, o.view1535, o.view2170, o.view1537, o.view1538, o.view1569, o.view1586, o.view1554, o.view1555, o.view1560, o.view1561, o.view1567, o.view1566, o.view1546, o.view1545, o.view1544, o.view1543, o.view1577, o.view1578, o.view1579, o.view1580, o.view1583, o.view1539, o.view1540, o.view1780, o.view1781, o.view1542};
         }},
        {&StatusBarData::StaticClassInfo, 1098, {1243, 1536}, &Make<StatusBarData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const StatusBarData*>(p);
             return std::vector<CObjectRWC*>{o.view1243, o.view1536};
         }},
        {&VarnekTopBarData::StaticClassInfo, 1535, {2170, 1537, 1538, 1569, 1586, 1554, 1555, 1560, 1561, 1567, 1566, 1546, 1545, 1544, 1543, 1577, 1578, 1579, 1580, 1583, 1539, 1540, 1780, 1781, 1542}, &Make<VarnekTopBarData>,
         [](const CDataMembers* p) {
             // As with 2558, the class comes from an included header and only the row is here. Its
             // fields are those of ObjectAttributeBarData with 2170 and 1537 in front.
             const auto& o = *static_cast<const VarnekTopBarData*>(p);
             return std::vector<CObjectRWC*>{o.view2170, o.view1537, o.view1538, o.view1569, o.view1586, o.view1554, o.view1555, o.view1560, o.view1561, o.view1567, o.view1566, o.view1546, o.view1545, o.view1544, o.view1543, o.view1577, o.view1578, o.view1579, o.view1580, o.view1583, o.view1539, o.view1540, o.view1780, o.view1781, o.view1542};
         }},
        {&ObjectAttributeBarData::StaticClassInfo, 1537, {1538, 1569, 1586, 1554, 1555, 1560, 1561, 1567, 1566, 1546, 1545, 1544, 1543, 1577, 1578, 1579, 1580, 1583, 1539, 1540, 1780, 1781, 1542}, &Make<ObjectAttributeBarData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ObjectAttributeBarData*>(p);
             // Twenty-three fields ending with 1542 at index 22. The five groups start at index 1
             // for 1569, 3 for 1554, 6 for 1561, 13 for 1577 and 18 for 1539.
             return std::vector<CObjectRWC*>{o.view1538, o.view1569, o.view1586, o.view1554, o.view1555, o.view1560, o.view1561, o.view1567, o.view1566, o.view1546, o.view1545, o.view1544, o.view1543, o.view1577, o.view1578, o.view1579, o.view1580, o.view1583, o.view1539, o.view1540, o.view1780, o.view1781, o.view1542};
         }},
        {&ThicknessPopupData::StaticClassInfo, 1569, {1586}, &Make<ThicknessPopupData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ThicknessPopupData*>(p);
             return std::vector<CObjectRWC*>{o.view1586};
         }},
        {&OpacitySliderData::StaticClassInfo, 1554, {1555, 1560}, &Make<OpacitySliderData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const OpacitySliderData*>(p);
             return std::vector<CObjectRWC*>{o.view1555, o.view1560};
         }},
        {&FeatheringSliderData::StaticClassInfo, 1561, {1567, 1566}, &Make<FeatheringSliderData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const FeatheringSliderData*>(p);
             // Index 0 is 1567 and index 1 is 1566. The numbers of the row have the same reversed
             // order, so the pair still matches.
             return std::vector<CObjectRWC*>{o.view1567, o.view1566};
         }},
        {&ToolSliderData::StaticClassInfo, 1577, {1578, 1579, 1580, 1583}, &Make<ToolSliderData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ToolSliderData*>(p);
             return std::vector<CObjectRWC*>{o.view1578, o.view1579, o.view1580, o.view1583};
         }},
        {&ColorChooserData::StaticClassInfo, 1539, {1540, 1780, 1781, 1542}, &Make<ColorChooserData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ColorChooserData*>(p);
             return std::vector<CObjectRWC*>{o.view1540, o.view1780, o.view1781, o.view1542};
         }},
        {&ShadowWindowData::StaticClassInfo, 1340, {1341, 1342, 1345, 1346, 1347, 1350, 1351, 1352, 1354, 1355, 1356, 1357, 1358, 1359, 1365, 1366, 1431, 1432, 1433, 1534}, &Make<ShadowWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ShadowWindowData*>(p);
             return std::vector<CObjectRWC*>{o.view1341, o.view1342, o.view1345, o.view1346, o.view1347, o.view1350, o.view1351, o.view1352, o.view1354, o.view1355, o.view1356, o.view1357, o.view1358, o.view1359, o.view1365, o.view1366, o.view1431, o.view1432, o.view1433, o.view1534};
         }},
        {&VarnekPrvwWinData::StaticClassInfo, 1519, {1522, 1524, 1525, 1526, 1527, 1523, 1531, 1532}, &Make<VarnekPrvwWinData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VarnekPrvwWinData*>(p);
             // 1523 is at index 5, after the four numbers of 1522 at indexes 1 to 4. 1531 and 1532
             // close the row at 6 and 7.
             return std::vector<CObjectRWC*>{o.view1522, o.view1524, o.view1525, o.view1526, o.view1527, o.view1523, o.view1531, o.view1532};
         }},
        {&PrvwLayoutData::StaticClassInfo, 1522, {1524, 1525, 1526, 1527}, &Make<PrvwLayoutData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PrvwLayoutData*>(p);
             return std::vector<CObjectRWC*>{o.view1524, o.view1525, o.view1526, o.view1527};
         }},
        {&PrvwTopBarData::StaticClassInfo, 1523, {}, &Make<PrvwTopBarData>,
         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},
        {&VarnekCloningWinData::StaticClassInfo, 2226, {2233, 2241, 2243, 2245, 2250, 2235, 2237, 2296, 2298, 2303, 2304, 2312, 2317, 2318, 2326, 2331, 2332}, &Make<VarnekCloningWinData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VarnekCloningWinData*>(p);
             // The bottom bar fills indexes 0 to 4, the single numbers 5 and 6, and the top bar 7
             // to 16, where 2296 is at 7.
             return std::vector<CObjectRWC*>{o.view2233, o.view2241, o.view2243, o.view2245, o.view2250, o.view2235, o.view2237, o.view2296, o.view2298, o.view2303, o.view2304, o.view2312, o.view2317, o.view2318, o.view2326, o.view2331, o.view2332};
         }},
        {&CloningBottomBarData::StaticClassInfo, 2233, {2241, 2243, 2245, 2250}, &Make<CloningBottomBarData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CloningBottomBarData*>(p);
             return std::vector<CObjectRWC*>{o.view2241, o.view2243, o.view2245, o.view2250};
         }},
        {&CloningTopBarData::StaticClassInfo, 2296, {2298, 2303, 2304, 2312, 2317, 2318, 2326, 2331, 2332}, &Make<CloningTopBarData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CloningTopBarData*>(p);
             // Index 0 here is index 8 in the row for 2226, and the same distance of eight holds
             // for all nine fields.
             return std::vector<CObjectRWC*>{o.view2298, o.view2303, o.view2304, o.view2312, o.view2317, o.view2318, o.view2326, o.view2331, o.view2332};
         }},
        {&BrushesSliderData::StaticClassInfo, 2298, {2303, 2304}, &Make<BrushesSliderData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const BrushesSliderData*>(p);
             return std::vector<CObjectRWC*>{o.view2303, o.view2304};
         }},
        {&PressureSliderData::StaticClassInfo, 2312, {2317, 2318}, &Make<PressureSliderData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PressureSliderData*>(p);
             return std::vector<CObjectRWC*>{o.view2317, o.view2318};
         }},
        {&ScaleSliderData::StaticClassInfo, 2326, {2331, 2332}, &Make<ScaleSliderData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ScaleSliderData*>(p);
             return std::vector<CObjectRWC*>{o.view2331, o.view2332};
         }},
        {&AlbumDocData::StaticClassInfo, 1099, {1100}, &Make<AlbumDocData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const AlbumDocData*>(p);
             return std::vector<CObjectRWC*>{o.view1100};
         }},
        {&TAlbumWin1100Data::StaticClassInfo, 1100, {1101, 1790, 1792, 1793, 1794, 1795, 1791, 2724, 2727, 2726, 1796, 1798, 1799, 1800, 1801, 1797, 2732, 2735, 2734, 1102, 1103, 1104, 1105, 1106, 1216, 1664, 1668, 1666, 1667, 1472, 1473, 1226, 1227, 1779, 1657, 1658, 1659, 1660, 1661, 1663, 1767, 1768, 1769, 2221, 2223, 2681, 2685, 2687, 2691, 2701, 2703}, &Make<TAlbumWin1100Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TAlbumWin1100Data*>(p);
             // The blocks start at index 1 for 1790, 10 for 1796, 19 for 1102 and 24 for 1216, and
             // the row ends at index 50 with 2703. These starts are a quick way to check a changed
             // row.
             return std::vector<CObjectRWC*>{o.view1101, o.view1790, o.view1792, o.view1793, o.view1794, o.view1795, o.view1791, o.view2724, o.view2727, o.view2726, o.view1796, o.view1798, o.view1799, o.view1800, o.view1801, o.view1797, o.view2732, o.view2735, o.view2734, o.view1102, o.view1103, o.view1104, o.view1105, o.view1106, o.view1216, o.view1664, o.view1668, o.view1666, o.view1667, o.view1472, o.view1473, o.view1226, o.view1227, o.view1779, o.view1657, o.view1658, o.view1659, o.view1660, o.view1661, o.view1663, o.view1767, o.view1768, o.view1769, o.view2221, o.view2223, o.view2681, o.view2685, o.view2687, o.view2691, o.view2701, o.view2703};
         }},
        {&XTabbedView1101Data::StaticClassInfo, 1101, {1790, 1792, 1793, 1794, 1795, 1791, 2724, 2727, 2726, 1796, 1798, 1799, 1800, 1801, 1797, 2732, 2735, 2734, 1102, 1103, 1104, 1105, 1106, 1216, 1664, 1668, 1666, 1667, 1472, 1473, 1226, 1227, 1779, 1657, 1658, 1659, 1660, 1661, 1663, 1767, 1768, 1769, 2221, 2223, 2681, 2685, 2687, 2691, 2701, 2703}, &Make<XTabbedView1101Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const XTabbedView1101Data*>(p);
             // Each index is one less than in the row above, since 1101 is not listed: the blocks
             // start at 0, 9, 18 and 23, and 2703 is at 49.
             return std::vector<CObjectRWC*>{o.view1790, o.view1792, o.view1793, o.view1794, o.view1795, o.view1791, o.view2724, o.view2727, o.view2726, o.view1796, o.view1798, o.view1799, o.view1800, o.view1801, o.view1797, o.view2732, o.view2735, o.view2734, o.view1102, o.view1103, o.view1104, o.view1105, o.view1106, o.view1216, o.view1664, o.view1668, o.view1666, o.view1667, o.view1472, o.view1473, o.view1226, o.view1227, o.view1779, o.view1657, o.view1658, o.view1659, o.view1660, o.view1661, o.view1663, o.view1767, o.view1768, o.view1769, o.view2221, o.view2223, o.view2681, o.view2685, o.view2687, o.view2691, o.view2701, o.view2703};
         }},
        {&CSubview1790Data::StaticClassInfo, 1790, {1792, 1793, 1794, 1795, 1791, 2724, 2727, 2726}, &Make<CSubview1790Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CSubview1790Data*>(p);
             // 1791 is at index 4, between the balloon's numbers and the text 2724 at index 5. The
             // last two are 2727 at 6 and 2726 at 7.
             return std::vector<CObjectRWC*>{o.view1792, o.view1793, o.view1794, o.view1795, o.view1791, o.view2724, o.view2727, o.view2726};
         }},
        {&PhotoBalloonData::StaticClassInfo, 1792, {1793, 1794, 1795}, &Make<PhotoBalloonData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const PhotoBalloonData*>(p);
             return std::vector<CObjectRWC*>{o.view1793, o.view1794, o.view1795};
         }},
        {&AddPhotosTextData::StaticClassInfo, 2724, {2727, 2726}, &Make<AddPhotosTextData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const AddPhotosTextData*>(p);
             return std::vector<CObjectRWC*>{o.view2727, o.view2726};
         }},
        {&CSubview1796Data::StaticClassInfo, 1796, {1798, 1799, 1800, 1801, 1797, 2732, 2735, 2734}, &Make<CSubview1796Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CSubview1796Data*>(p);
             return std::vector<CObjectRWC*>{o.view1798, o.view1799, o.view1800, o.view1801, o.view1797, o.view2732, o.view2735, o.view2734};
         }},
        {&ProjectBalloonData::StaticClassInfo, 1798, {1799, 1800, 1801}, &Make<ProjectBalloonData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ProjectBalloonData*>(p);
             return std::vector<CObjectRWC*>{o.view1799, o.view1800, o.view1801};
         }},
        {&AddProjectsTextData::StaticClassInfo, 2732, {2735, 2734}, &Make<AddProjectsTextData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const AddProjectsTextData*>(p);
             return std::vector<CObjectRWC*>{o.view2735, o.view2734};
         }},
        {&TAlbumTabTitleHandlerView1102Data::StaticClassInfo, 1102, {1103, 1104, 1105, 1106}, &Make<TAlbumTabTitleHandlerView1102Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TAlbumTabTitleHandlerView1102Data*>(p);
             return std::vector<CObjectRWC*>{o.view1103, o.view1104, o.view1105, o.view1106};
         }},
        {&TAlbumTabView1103Data::StaticClassInfo, 1103, {1104}, &Make<TAlbumTabView1103Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TAlbumTabView1103Data*>(p);
             return std::vector<CObjectRWC*>{o.view1104};
         }},
        {&TAlbumTabView1105Data::StaticClassInfo, 1105, {1106}, &Make<TAlbumTabView1105Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TAlbumTabView1105Data*>(p);
             return std::vector<CObjectRWC*>{o.view1106};
         }},
        {&CSubview1216Data::StaticClassInfo, 1216, {1664, 1668, 1666, 1667, 1472, 1473, 1226, 1227, 1779, 1657, 1658, 1659, 1660, 1661, 1663, 1767, 1768, 1769, 2221, 2223, 2681, 2685, 2687, 2691, 2701, 2703}, &Make<CSubview1216Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CSubview1216Data*>(p);
             // 1779 is at index 8 and 1657 at 9, so the sixteen edit mode fields fill 10 to 25.
             return std::vector<CObjectRWC*>{o.view1664, o.view1668, o.view1666, o.view1667, o.view1472, o.view1473, o.view1226, o.view1227, o.view1779, o.view1657, o.view1658, o.view1659, o.view1660, o.view1661, o.view1663, o.view1767, o.view1768, o.view1769, o.view2221, o.view2223, o.view2681, o.view2685, o.view2687, o.view2691, o.view2701, o.view2703};
         }},
        {&UsageModeData::StaticClassInfo, 1664, {1668, 1666, 1667}, &Make<UsageModeData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const UsageModeData*>(p);
             return std::vector<CObjectRWC*>{o.view1668, o.view1666, o.view1667};
         }},
        {&CScroller1472Data::StaticClassInfo, 1472, {1473}, &Make<CScroller1472Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CScroller1472Data*>(p);
             return std::vector<CObjectRWC*>{o.view1473};
         }},
        {&TAlbumFolderContainerView1473Data::StaticClassInfo, 1473, {}, &Make<TAlbumFolderContainerView1473Data>,
         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},
        {&FolderViewData::StaticClassInfo, 1474, {1475, 1476, 1477, 1478, 1787, 1479}, &Make<FolderViewData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const FolderViewData*>(p);
             // 1787 is at index 4 and 1479 at 5, in the order of Bind and not by size.
             return std::vector<CObjectRWC*>{o.view1475, o.view1476, o.view1477, o.view1478, o.view1787, o.view1479};
         }},
        {&CRectangle1475Data::StaticClassInfo, 1475, {1476}, &Make<CRectangle1475Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CRectangle1475Data*>(p);
             return std::vector<CObjectRWC*>{o.view1476};
         }},
        {&CRectangle1477Data::StaticClassInfo, 1477, {1478}, &Make<CRectangle1477Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CRectangle1477Data*>(p);
             return std::vector<CObjectRWC*>{o.view1478};
         }},
        {&CScroller1226Data::StaticClassInfo, 1226, {1227}, &Make<CScroller1226Data>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const CScroller1226Data*>(p);
             return std::vector<CObjectRWC*>{o.view1227};
         }},
        {&TAlbumImageContainerView1227Data::StaticClassInfo, 1227, {}, &Make<TAlbumImageContainerView1227Data>,
         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},
        {&ImageViewData::StaticClassInfo, 1228, {1785, 1786, 1230, 1231, 1242}, &Make<ImageViewData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const ImageViewData*>(p);
             return std::vector<CObjectRWC*>{o.view1785, o.view1786, o.view1230, o.view1231, o.view1242};
         }},
        {&EditModeData::StaticClassInfo, 1657, {1658, 1659, 1660, 1661, 1663, 1767, 1768, 1769, 2221, 2223, 2681, 2685, 2687, 2691, 2701, 2703}, &Make<EditModeData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const EditModeData*>(p);
             // Index 0 to 15 here correspond to 10 to 25 in the row for 1216. Both rows end with
             // 2703.
             return std::vector<CObjectRWC*>{o.view1658, o.view1659, o.view1660, o.view1661, o.view1663, o.view1767, o.view1768, o.view1769, o.view2221, o.view2223, o.view2681, o.view2685, o.view2687, o.view2691, o.view2701, o.view2703};
         }},
        {&TInfoWinIDData::StaticClassInfo, 1296, {1297, 1298, 1299, 1300, 1301, 1302, 1303, 1304, 1305, 1306, 1644, 1645}, &Make<TInfoWinIDData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const TInfoWinIDData*>(p);
             return std::vector<CObjectRWC*>{o.view1297, o.view1298, o.view1299, o.view1300, o.view1301, o.view1302, o.view1303, o.view1304, o.view1305, o.view1306, o.view1644, o.view1645};
         }},
        {&BrightnessDocumentData::StaticClassInfo, 1410, {1411}, &Make<BrightnessDocumentData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const BrightnessDocumentData*>(p);
             return std::vector<CObjectRWC*>{o.view1411};
         }},
        {&BrightnessWindowData::StaticClassInfo, 1411, {1412, 1413, 1415, 1416, 1417, 1418, 1419, 1420, 1421, 1422, 1423, 1424, 1425, 1426, 1484, 1763, 1764}, &Make<BrightnessWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const BrightnessWindowData*>(p);
             // 1413 is at index 1 and 1415 at 2, as 1414 is not bound. From there to 1426 at index
             // 13 the index is the number minus 1413.
             return std::vector<CObjectRWC*>{o.view1412, o.view1413, o.view1415, o.view1416, o.view1417, o.view1418, o.view1419, o.view1420, o.view1421, o.view1422, o.view1423, o.view1424, o.view1425, o.view1426, o.view1484, o.view1763, o.view1764};
         }},
        {&RestoreDocumentData::StaticClassInfo, 1434, {1435}, &Make<RestoreDocumentData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const RestoreDocumentData*>(p);
             return std::vector<CObjectRWC*>{o.view1435};
         }},
        {&RestoreWindowData::StaticClassInfo, 1435, {1436, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445, 1446, 1485, 1761, 1766}, &Make<RestoreWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const RestoreWindowData*>(p);
             // After 1436 at index 0, the index is the number minus 1437 up to 1446 at 9. The
             // distant numbers 1485, 1761 and 1766 take 10 to 12.
             return std::vector<CObjectRWC*>{o.view1436, o.view1438, o.view1439, o.view1440, o.view1441, o.view1442, o.view1443, o.view1444, o.view1445, o.view1446, o.view1485, o.view1761, o.view1766};
         }},
        {&VariationsDocumentData::StaticClassInfo, 1486, {1487}, &Make<VariationsDocumentData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VariationsDocumentData*>(p);
             return std::vector<CObjectRWC*>{o.view1487};
         }},
        {&VariationsWindowData::StaticClassInfo, 1487, {1490, 1643, 1511, 1488, 1489, 1492, 1493, 1494, 1495, 1497, 1498, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510, 1512, 1513, 1514, 1515, 1516, 1517, 1518, 1760, 1765}, &Make<VariationsWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const VariationsWindowData*>(p);
             // The three numbers placed in front shift the rest: 1488 is at index 3, 1510 at 20
             // and 1512 at 21, while 1511 is at 2. The row ends with 1765 at index 29.
             return std::vector<CObjectRWC*>{o.view1490, o.view1643, o.view1511, o.view1488, o.view1489, o.view1492, o.view1493, o.view1494, o.view1495, o.view1497, o.view1498, o.view1501, o.view1502, o.view1503, o.view1504, o.view1505, o.view1506, o.view1507, o.view1508, o.view1509, o.view1510, o.view1512, o.view1513, o.view1514, o.view1515, o.view1516, o.view1517, o.view1518, o.view1760, o.view1765};
         }},
        {&SharpenBlurDocumentData::StaticClassInfo, 2478, {2479}, &Make<SharpenBlurDocumentData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SharpenBlurDocumentData*>(p);
             return std::vector<CObjectRWC*>{o.view2479};
         }},
        {&SharpenBlurWindowData::StaticClassInfo, 2479, {2480, 2481, 2483, 2484, 2486, 2487, 2489, 2490, 2491}, &Make<SharpenBlurWindowData>,
         [](const CDataMembers* p) {
             const auto& o = *static_cast<const SharpenBlurWindowData*>(p);
             // The three skipped numbers make the index grow more slowly than the number: 2483 is
             // at index 2, 2486 at 4, 2489 at 6 and 2491 at 8.
             return std::vector<CObjectRWC*>{o.view2480, o.view2481, o.view2483, o.view2484, o.view2486, o.view2487, o.view2489, o.view2490, o.view2491};
         }},
        {&SBSliderFrameData::StaticClassInfo, 2482, {}, &Make<SBSliderFrameData>,
         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},
    };
    // The reference outlives the call because the vector is static. A caller that keeps the
    // reference and does not copy it avoids copying the rows with their number lists.
    return entries;
}
