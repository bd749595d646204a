/*
 * Gives code direct pointers to the views of the application's layouts. Each class stands for one
 * layout view (the application, a document, a window or a pane inside one), and its Bind fills the
 * pointers. Inside a window a class lists its whole named subtree depth first: a container's id,
 * then the ids of that container's own class, then the next sibling. One view can therefore be
 * reached from several binding objects, and none of them owns it. The listing stops at the outer
 * levels: the application names documents but not their windows, and a document names windows but
 * not their contents. LayoutBindings() offers the classes as a table.
 */
#pragma once
// The binding classes of the application set's layouts: one field per named view, filled by Bind from
// the views the factory made in the current pass, in the order of the fields.

#include <vector>

#include "XVTPatch/PAFactory.h"

// application 1.
class VarnekAppData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    // Takes no arguments, so an object can exist before its views do. Until Bind has run, the
    // pointers hold the null given by their initialisers, and code that may run earlier has to
    // test for that.
    VarnekAppData() = default;
    // The override compiles only because the destructor of CDataMembers is virtual, so deleting a
    // binding through a CDataMembers pointer, such as one from LayoutBindingEntry::make, is well
    // defined. Destroying raw pointer members leaves the views themselves alone: their lifetime is
    // settled elsewhere, and a pointer kept here does not turn null when its view goes away.
    ~VarnekAppData() override = default;
    // Makes the descriptor available without an object. It takes nothing and returns a pointer to
    // const, which is the type LayoutBindingEntry::descriptor holds, so its address fits the table
    // directly. Each class writes its own because a static function is not virtual: an inherited
    // body would go on calling the ClassDescriptor of the class it was written in.
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // Is virtual, so code holding a CDataMembers pointer can bind a layout without knowing its
    // class. It returns nothing, so what was bound shows in the fields. As the views come from the
    // factory's current pass, the call belongs after the layout has been built and before that
    // pass is replaced by another.
    void Bind(PAFactory* factory) override;

    // Two of the seven documents in view 1 that have a class below are bound here: 1003 and 1099.
    // Documents 1008, 1410, 1434, 1486 and 2478 have classes of their own but no pointer in this
    // one, so code holding the application's binding cannot get to them through it.
    CObjectRWC* view1003 = nullptr;
    CObjectRWC* view1099 = nullptr;
};

// document 1003, in 1.
class VarnekAppDocData : public CDataMembers {
    // Stands for the document that holds most of the dialogs below. Its windows are bound one by
    // one, each through its own class, so a window's contents are not found here.
    PWR_DECLARE_CLASS()
public:
    VarnekAppDocData() = default;
    ~VarnekAppDocData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Of the windows in 1003 only 1004, 1807 and 2743 get a pointer. The others, such as 1268 or
    // 1308, are reached through their own classes. The contents of a bound window are left out as
    // well: 2766, the first view of window 2743, is a field of PMSDData and not of this class.
    CObjectRWC* view1004 = nullptr;
    CObjectRWC* view1807 = nullptr;
    CObjectRWC* view2743 = nullptr;
};

// window 1004, in 1003.
class VarnekAppWinData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekAppWinData() = default;
    ~VarnekAppWinData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // With no fields there is no pointer to fill, yet the class still has a descriptor and a Bind,
    // so window 1004 can be handled like the other layouts.
    void Bind(PAFactory* factory) override;
};

// window 1147, in 1003.
class TTARNSearchWinIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TTARNSearchWinIDData() = default;
    ~TTARNSearchWinIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The three views are siblings as far as these classes tell, since none of 1151, 1154 and 1155
    // has a class of its own. The gaps in the numbering are normal: only named views get a field,
    // so an id cannot be worked out by counting on from its neighbour.
    CObjectRWC* view1151 = nullptr;
    CObjectRWC* view1154 = nullptr;
    CObjectRWC* view1155 = nullptr;
};

// window 1268, in 1003.
class TextToolWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TextToolWindowData() = default;
    ~TextToolWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Sixteen fields in two runs. The first is 1274 with the four views of CStatusBar1274Data, the
    // second is 1275 with the ten of CStatusBar1275Data: 1 + 4 + 1 + 10 = 16. A view added to
    // either status bar has to be added here too, at the same place within its run.
    CObjectRWC* view1274 = nullptr;
    CObjectRWC* view1279 = nullptr;
    CObjectRWC* view1282 = nullptr;
    CObjectRWC* view1283 = nullptr;
    CObjectRWC* view1284 = nullptr;
    // The subtree of 1274 ended with 1284, so the list steps back to the window's level and to a
    // lower number. Sorting the fields by id would put 1275 to 1277 between 1274 and 1279 and
    // break the match with the order of creation.
    CObjectRWC* view1275 = nullptr;
    CObjectRWC* view1276 = nullptr;
    // Opens the innermost run: the eight fields from 1285 to 1295 lie inside 1277, which itself
    // lies inside 1275. Each of them therefore appears in three classes, this one,
    // CStatusBar1275Data and CUserSubview1277Data.
    CObjectRWC* view1277 = nullptr;
    CObjectRWC* view1285 = nullptr;
    CObjectRWC* view1287 = nullptr;
    CObjectRWC* view1288 = nullptr;
    CObjectRWC* view1289 = nullptr;
    CObjectRWC* view1290 = nullptr;
    CObjectRWC* view1291 = nullptr;
    CObjectRWC* view1292 = nullptr;
    CObjectRWC* view1295 = nullptr;
};

// view 1274 (status bar), in 1268.
class CStatusBar1274Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CStatusBar1274Data() = default;
    ~CStatusBar1274Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // View 1279 holds the three that follow it, so this class has one child plus three
    // grandchildren. After binding, view1282 here, in TextToolWindowData and in
    // CUserSubview1279Data are three separate pointers, and changing one of them leaves the other
    // two as they were.
    CObjectRWC* view1279 = nullptr;
    CObjectRWC* view1282 = nullptr;
    CObjectRWC* view1283 = nullptr;
    CObjectRWC* view1284 = nullptr;
};

// view 1279 (container), in 1274.
class CUserSubview1279Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CUserSubview1279Data() = default;
    ~CUserSubview1279Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Innermost level of the 1274 branch. The same three ids, in the same order, close the list of
    // CStatusBar1274Data and sit third to fifth in TextToolWindowData.
    CObjectRWC* view1282 = nullptr;
    CObjectRWC* view1283 = nullptr;
    CObjectRWC* view1284 = nullptr;
};

// view 1275 (status bar), in 1268.
class CStatusBar1275Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CStatusBar1275Data() = default;
    ~CStatusBar1275Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // View 1276 stands alone ahead of container 1277: it has no class, and it is missing from
    // CUserSubview1277Data. That makes ten fields here against the eight inside the container, the
    // difference being 1276 and 1277 themselves.
    CObjectRWC* view1276 = nullptr;
    CObjectRWC* view1277 = nullptr;
    CObjectRWC* view1285 = nullptr;
    CObjectRWC* view1287 = nullptr;
    CObjectRWC* view1288 = nullptr;
    CObjectRWC* view1289 = nullptr;
    CObjectRWC* view1290 = nullptr;
    CObjectRWC* view1291 = nullptr;
    CObjectRWC* view1292 = nullptr;
    CObjectRWC* view1295 = nullptr;
};

// view 1277 (container), in 1275.
class CUserSubview1277Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CUserSubview1277Data() = default;
    ~CUserSubview1277Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // These eight ids are the tail of both CStatusBar1275Data and TextToolWindowData. Numbers
    // 1286, 1293 and 1294 have no field in any of the three, so the lists have to be kept equal by
    // id and not by range.
    CObjectRWC* view1285 = nullptr;
    CObjectRWC* view1287 = nullptr;
    CObjectRWC* view1288 = nullptr;
    CObjectRWC* view1289 = nullptr;
    CObjectRWC* view1290 = nullptr;
    CObjectRWC* view1291 = nullptr;
    CObjectRWC* view1292 = nullptr;
    CObjectRWC* view1295 = nullptr;
};

// window 1308, in 1003.
class TAlignDialogData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlignDialogData() = default;
    ~TAlignDialogData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Twenty-one fields: three containers with their contents (1312 with three views, 1313 with
    // five, 1330 with five), and the five views 1311 and 1315 to 1318, which belong to none of the
    // three container classes. 3 + 13 + 5 = 21.
    CObjectRWC* view1311 = nullptr;
    CObjectRWC* view1312 = nullptr;
    CObjectRWC* view1336 = nullptr;
    CObjectRWC* view1338 = nullptr;
    CObjectRWC* view1339 = nullptr;
    // Container 1313 comes after 1339 because the contents of 1312 are finished first. Its own
    // five views, 1319 to 1323, follow directly and must stay together, as they repeat the list of
    // THorizAlignBoxData.
    CObjectRWC* view1313 = nullptr;
    CObjectRWC* view1319 = nullptr;
    CObjectRWC* view1320 = nullptr;
    CObjectRWC* view1321 = nullptr;
    CObjectRWC* view1322 = nullptr;
    CObjectRWC* view1323 = nullptr;
    // Back at the level of the dialog: 1315 to 1318 are not in THorizAlignBoxData, although they
    // come right after its last view and carry lower numbers than its contents. Where a container
    // ends can be read from that container's class, not from the numbers.
    CObjectRWC* view1315 = nullptr;
    CObjectRWC* view1316 = nullptr;
    CObjectRWC* view1317 = nullptr;
    CObjectRWC* view1318 = nullptr;
    // The last container; everything from here to the end of the list is 1330 and the five views
    // of TVertAlignBoxData.
    CObjectRWC* view1330 = nullptr;
    CObjectRWC* view1331 = nullptr;
    CObjectRWC* view1332 = nullptr;
    CObjectRWC* view1333 = nullptr;
    CObjectRWC* view1334 = nullptr;
    CObjectRWC* view1335 = nullptr;
};

// view 1312 (container), in 1308.
class TPreviewAlignBoxData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TPreviewAlignBoxData() = default;
    ~TPreviewAlignBoxData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Repeats the third to fifth fields of TAlignDialogData. The container's own id, 1312, is not
    // among them: a class lists what is inside its view, and the pointer to the view itself is
    // kept by the parent's class.
    CObjectRWC* view1336 = nullptr;
    CObjectRWC* view1338 = nullptr;
    CObjectRWC* view1339 = nullptr;
};

// view 1313 (container), in 1308.
class THorizAlignBoxData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    THorizAlignBoxData() = default;
    ~THorizAlignBoxData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Five views, the same number as in TVertAlignBoxData, but the ids do not overlap. Code
    // written for one box cannot take the other's binding, since the two classes share no base
    // other than CDataMembers.
    CObjectRWC* view1319 = nullptr;
    CObjectRWC* view1320 = nullptr;
    CObjectRWC* view1321 = nullptr;
    CObjectRWC* view1322 = nullptr;
    CObjectRWC* view1323 = nullptr;
};

// view 1330 (container), in 1308.
class TVertAlignBoxData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TVertAlignBoxData() = default;
    ~TVertAlignBoxData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // These are the last five fields of TAlignDialogData, so a view appended inside box 1330 also
    // goes at the end of the dialog's list.
    CObjectRWC* view1331 = nullptr;
    CObjectRWC* view1332 = nullptr;
    CObjectRWC* view1333 = nullptr;
    CObjectRWC* view1334 = nullptr;
    CObjectRWC* view1335 = nullptr;
};

// window 1591, in 1003.
class SimpleSaveAsWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SimpleSaveAsWindowData() = default;
    ~SimpleSaveAsWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // A flat window: none of its five views has a class, so each is reached from here and from no
    // other binding. Number 1595 has no field.
    CObjectRWC* view1592 = nullptr;
    CObjectRWC* view1593 = nullptr;
    CObjectRWC* view1594 = nullptr;
    CObjectRWC* view1596 = nullptr;
    CObjectRWC* view1597 = nullptr;
};

// window 1599, in 1003.
class SaveAsGifWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SaveAsGifWindowData() = default;
    ~SaveAsGifWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Nine fields, of which the last three are radio group 1624 and its two members. The six
    // before it, 1600 to 1604 and 1622, have no class of their own.
    CObjectRWC* view1600 = nullptr;
    CObjectRWC* view1601 = nullptr;
    CObjectRWC* view1602 = nullptr;
    CObjectRWC* view1603 = nullptr;
    CObjectRWC* view1604 = nullptr;
    CObjectRWC* view1622 = nullptr;
    CObjectRWC* view1624 = nullptr;
    CObjectRWC* view1625 = nullptr;
    CObjectRWC* view1626 = nullptr;
};

// view 1624 (radio group), in 1599.
class SAGInterlaceRadioGroupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SAGInterlaceRadioGroupData() = default;
    ~SAGInterlaceRadioGroupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Holds only the members of the group. The group's own pointer is view1624 in
    // SaveAsGifWindowData, where the two members are bound a second time right after it.
    CObjectRWC* view1625 = nullptr;
    CObjectRWC* view1626 = nullptr;
};

// window 1627, in 1003.
class SaveAsJpegWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SaveAsJpegWindowData() = default;
    ~SaveAsJpegWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Built like SaveAsGifWindowData but with other ids: six plain views, then group 1635 with
    // three members, ten fields in all. The matching shape does not make the classes
    // interchangeable, because the members are named by id.
    CObjectRWC* view1628 = nullptr;
    CObjectRWC* view1629 = nullptr;
    CObjectRWC* view1630 = nullptr;
    CObjectRWC* view1631 = nullptr;
    CObjectRWC* view1632 = nullptr;
    CObjectRWC* view1634 = nullptr;
    CObjectRWC* view1635 = nullptr;
    CObjectRWC* view1636 = nullptr;
    CObjectRWC* view1637 = nullptr;
    CObjectRWC* view1641 = nullptr;
};

// view 1635 (radio group), in 1627.
class SAJCompressionRadioGroupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SAJCompressionRadioGroupData() = default;
    ~SAJCompressionRadioGroupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The members are numbered 1636, 1637 and 1641, so a member's position in the group cannot be
    // had by subtracting the first id: the third member would come out as 5 and not 2. Use the
    // order of the fields for that.
    CObjectRWC* view1636 = nullptr;
    CObjectRWC* view1637 = nullptr;
    CObjectRWC* view1641 = nullptr;
};

// window 1646, in 1003.
class TARNSearchDialogData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TARNSearchDialogData() = default;
    ~TARNSearchDialogData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The first four ids lie close together and the last, 1832, far off, yet it is in the same
    // window. An id says nothing about which window a view belongs to; the class that lists it
    // does.
    CObjectRWC* view1648 = nullptr;
    CObjectRWC* view1653 = nullptr;
    CObjectRWC* view1654 = nullptr;
    CObjectRWC* view1655 = nullptr;
    CObjectRWC* view1832 = nullptr;
};

// window 1735, in 1003.
class TTipWindowIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TTipWindowIDData() = default;
    ~TTipWindowIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Three views without classes of their own, found only through this window's binding.
    CObjectRWC* view1741 = nullptr;
    CObjectRWC* view1742 = nullptr;
    CObjectRWC* view1743 = nullptr;
};

// window 1746, in 1003.
class SaveAsNiftyWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SaveAsNiftyWindowData() = default;
    ~SaveAsNiftyWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Eleven fields: six plain views, then group 1754 with its four members. 1752 and 1758 have no
    // field, so the run from 1747 to 1759 holds eleven bound views out of thirteen numbers.
    CObjectRWC* view1747 = nullptr;
    CObjectRWC* view1748 = nullptr;
    CObjectRWC* view1749 = nullptr;
    CObjectRWC* view1750 = nullptr;
    CObjectRWC* view1751 = nullptr;
    CObjectRWC* view1753 = nullptr;
    CObjectRWC* view1754 = nullptr;
    CObjectRWC* view1755 = nullptr;
    CObjectRWC* view1756 = nullptr;
    CObjectRWC* view1757 = nullptr;
    CObjectRWC* view1759 = nullptr;
};

// view 1754 (radio group), in 1746.
class SANCompressionRadioGroupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SANCompressionRadioGroupData() = default;
    ~SANCompressionRadioGroupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // One member more than SAJCompressionRadioGroupData has, so code that goes through the members
    // of such a group should take their number from the class or from the table's ids and not
    // assume three.
    CObjectRWC* view1755 = nullptr;
    CObjectRWC* view1756 = nullptr;
    CObjectRWC* view1757 = nullptr;
    CObjectRWC* view1759 = nullptr;
};

// window 1807, in 1003.
class VarnekAboutBoxData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekAboutBoxData() = default;
    ~VarnekAboutBoxData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Window 1807 is one of the three that VarnekAppDocData points to. That gives the window
    // alone; its contents are to be had here, once this class has been bound for the window.
    CObjectRWC* view1831 = nullptr;
    CObjectRWC* view1843 = nullptr;
    CObjectRWC* view1844 = nullptr;
};

// window 1837, in 1003.
class TwainWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TwainWindowData() = default;
    ~TwainWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // Nothing in window 1837 has a field, so binding it fills no pointer. A view that gains a name
    // later needs a field here and its id in the table entry.
    void Bind(PAFactory* factory) override;
};

// window 1853, in 1003.
class TStartWindowIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TStartWindowIDData() = default;
    ~TStartWindowIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Six views in rising order, none of them a container with a class. The order here agrees with
    // the numbers, but this is a property of this window and not a rule to rely on in the others.
    CObjectRWC* view1854 = nullptr;
    CObjectRWC* view1861 = nullptr;
    CObjectRWC* view1862 = nullptr;
    CObjectRWC* view1863 = nullptr;
    CObjectRWC* view1866 = nullptr;
    CObjectRWC* view1876 = nullptr;
};

// window 2180, in 1003.
class TVarnekConverterWinIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TVarnekConverterWinIDData() = default;
    ~TVarnekConverterWinIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Only 2185, 2187 and 2189 are named. The numbers between them have no field anywhere in these
    // classes.
    CObjectRWC* view2185 = nullptr;
    CObjectRWC* view2187 = nullptr;
    CObjectRWC* view2189 = nullptr;
};

// window 2394, in 1003.
class SaveAsLeadWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SaveAsLeadWindowData() = default;
    ~SaveAsLeadWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Eighteen fields. The first eight, up to 2409, are plain views; then come three radio groups
    // with their members, 2419 with three, 2460 with two and 2470 with two: 8 + 4 + 3 + 3 = 18.
    CObjectRWC* view2395 = nullptr;
    CObjectRWC* view2396 = nullptr;
    CObjectRWC* view2397 = nullptr;
    CObjectRWC* view2398 = nullptr;
    CObjectRWC* view2399 = nullptr;
    CObjectRWC* view2407 = nullptr;
    CObjectRWC* view2408 = nullptr;
    CObjectRWC* view2409 = nullptr;
    // From here on the list is made of groups alone. Each group's pointer is followed by its
    // members, so the entry after the last member is the next group: 2460 comes straight after
    // 2422, and 2470 straight after 2464.
    CObjectRWC* view2419 = nullptr;
    CObjectRWC* view2420 = nullptr;
    CObjectRWC* view2421 = nullptr;
    CObjectRWC* view2422 = nullptr;
    CObjectRWC* view2460 = nullptr;
    CObjectRWC* view2461 = nullptr;
    CObjectRWC* view2464 = nullptr;
    CObjectRWC* view2470 = nullptr;
    CObjectRWC* view2471 = nullptr;
    CObjectRWC* view2472 = nullptr;
};

// view 2419 (radio group), in 2394.
class CompressionRadioGroupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CompressionRadioGroupData() = default;
    ~CompressionRadioGroupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The same three pointers appear in SaveAsLeadWindowData between 2419 and 2460. A fourth
    // member would go after 2422 in both classes and before view2460 in the window's.
    CObjectRWC* view2420 = nullptr;
    CObjectRWC* view2421 = nullptr;
    CObjectRWC* view2422 = nullptr;
};

// view 2460 (radio group), in 2394.
class InterlaceRadioGroupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    InterlaceRadioGroupData() = default;
    ~InterlaceRadioGroupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The two ids are 2461 and 2464, not neighbours, so the second member cannot be found by
    // adding one to the first.
    CObjectRWC* view2461 = nullptr;
    CObjectRWC* view2464 = nullptr;
};

// view 2470 (radio group), in 2394.
class StampRadioGroupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    StampRadioGroupData() = default;
    ~StampRadioGroupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The members of group 2470 end the list of SaveAsLeadWindowData, so here the group's tail and
    // the window's tail are the same two views.
    CObjectRWC* view2471 = nullptr;
    CObjectRWC* view2472 = nullptr;
};

// window 2517, in 1003.
class ZezudEzoEnterIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ZezudEzoEnterIDData() = default;
    ~ZezudEzoEnterIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Six plain views in one flat window. The ids fall into pairs with gaps between, but the
    // fields stay separate pointers and nothing in the type ties one to another.
    CObjectRWC* view2521 = nullptr;
    CObjectRWC* view2523 = nullptr;
    CObjectRWC* view2527 = nullptr;
    CObjectRWC* view2529 = nullptr;
    CObjectRWC* view2554 = nullptr;
    CObjectRWC* view2556 = nullptr;
};

// view 2562 (rectangle), in 2558.
class CRectangle2562Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CRectangle2562Data() = default;
    ~CRectangle2562Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The parent, 2558, has no binding class here, so this rectangle's three views are not
    // repeated in an enclosing window's list as the contents of other containers are. This class
    // is the one place to get at them.
    CObjectRWC* view2565 = nullptr;
    CObjectRWC* view2567 = nullptr;
    CObjectRWC* view2569 = nullptr;
};

// window 2574, in 1003.
class ZezudEzoBillingIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ZezudEzoBillingIDData() = default;
    ~ZezudEzoBillingIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Twenty-six fields, the longest list here without a nested container. With names that carry
    // only a number, two swapped lines are easy to miss, so a change is best compared id by id
    // with this window's entry in LayoutBindings().
    CObjectRWC* view2578 = nullptr;
    CObjectRWC* view2580 = nullptr;
    CObjectRWC* view2582 = nullptr;
    CObjectRWC* view2584 = nullptr;
    CObjectRWC* view2587 = nullptr;
    CObjectRWC* view2589 = nullptr;
    CObjectRWC* view2593 = nullptr;
    CObjectRWC* view2595 = nullptr;
    CObjectRWC* view2598 = nullptr;
    CObjectRWC* view2600 = nullptr;
    CObjectRWC* view2603 = nullptr;
    CObjectRWC* view2605 = nullptr;
    CObjectRWC* view2608 = nullptr;
    CObjectRWC* view2610 = nullptr;
    CObjectRWC* view2613 = nullptr;
    CObjectRWC* view2615 = nullptr;
    CObjectRWC* view2618 = nullptr;
    CObjectRWC* view2620 = nullptr;
    CObjectRWC* view2623 = nullptr;
    CObjectRWC* view2625 = nullptr;
    CObjectRWC* view2628 = nullptr;
    CObjectRWC* view2630 = nullptr;
    CObjectRWC* view2633 = nullptr;
    CObjectRWC* view2635 = nullptr;
    CObjectRWC* view2637 = nullptr;
    CObjectRWC* view2639 = nullptr;
};

// window 2644, in 1003.
class ZezudEzoQualityIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ZezudEzoQualityIDData() = default;
    ~ZezudEzoQualityIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Seven fields: 2652, then group 2654 with its three members, then 2667 and 2669, which are
    // outside the group. Unlike in the windows for saving, the group is not at the end, so a new
    // member goes before view2667 and not at the end of the list.
    CObjectRWC* view2652 = nullptr;
    CObjectRWC* view2654 = nullptr;
    CObjectRWC* view2656 = nullptr;
    CObjectRWC* view2661 = nullptr;
    CObjectRWC* view2664 = nullptr;
    CObjectRWC* view2667 = nullptr;
    CObjectRWC* view2669 = nullptr;
};

// view 2654 (radio group), in 2644.
class ChooseQualityRadioGroupIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ChooseQualityRadioGroupIDData() = default;
    ~ChooseQualityRadioGroupIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Members 2656, 2661 and 2664 are the third to fifth fields of ZezudEzoQualityIDData. The
    // steps between them are 5 and 3, so neither a range nor a fixed step finds the members.
    CObjectRWC* view2656 = nullptr;
    CObjectRWC* view2661 = nullptr;
    CObjectRWC* view2664 = nullptr;
};

// window 2671, in 1003.
class TDoubleSidedPrintDialogIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TDoubleSidedPrintDialogIDData() = default;
    ~TDoubleSidedPrintDialogIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // A flat window with three consecutive ids, each bound in this class only.
    CObjectRWC* view2672 = nullptr;
    CObjectRWC* view2673 = nullptr;
    CObjectRWC* view2674 = nullptr;
};

// window 2743, in 1003.
class PMSDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDData() = default;
    ~PMSDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The three highest ids come first and 2748 follows them, because the views are listed in the
    // order they are made. After these three, the rest is container 2748 with its seventeen views:
    // 3 + 1 + 17 = 21 fields.
    CObjectRWC* view2766 = nullptr;
    CObjectRWC* view2767 = nullptr;
    CObjectRWC* view2768 = nullptr;
    // Everything below this pointer is inside 2748 and repeats PMSDTabsData. The nesting goes
    // further down: view2763, for example, lies in 2762, in 2761, in 2748, in window 2743, and so
    // is bound in four classes here.
    CObjectRWC* view2748 = nullptr;
    CObjectRWC* view2749 = nullptr;
    CObjectRWC* view2750 = nullptr;
    CObjectRWC* view2751 = nullptr;
    CObjectRWC* view2752 = nullptr;
    CObjectRWC* view2753 = nullptr;
    CObjectRWC* view2754 = nullptr;
    CObjectRWC* view2755 = nullptr;
    CObjectRWC* view2756 = nullptr;
    CObjectRWC* view2757 = nullptr;
    CObjectRWC* view2758 = nullptr;
    CObjectRWC* view2759 = nullptr;
    CObjectRWC* view2760 = nullptr;
    CObjectRWC* view2761 = nullptr;
    CObjectRWC* view2762 = nullptr;
    CObjectRWC* view2763 = nullptr;
    CObjectRWC* view2764 = nullptr;
    CObjectRWC* view2765 = nullptr;
};

// view 2748 (container), in 2743.
class PMSDTabsData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDTabsData() = default;
    ~PMSDTabsData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Three containers end to end, with no view between them: 2749 with five views, 2755 with five
    // and 2761 with four, so 3 + 14 = 17 fields.
    CObjectRWC* view2749 = nullptr;
    CObjectRWC* view2750 = nullptr;
    CObjectRWC* view2751 = nullptr;
    CObjectRWC* view2752 = nullptr;
    CObjectRWC* view2753 = nullptr;
    CObjectRWC* view2754 = nullptr;
    CObjectRWC* view2755 = nullptr;
    CObjectRWC* view2756 = nullptr;
    CObjectRWC* view2757 = nullptr;
    CObjectRWC* view2758 = nullptr;
    CObjectRWC* view2759 = nullptr;
    CObjectRWC* view2760 = nullptr;
    CObjectRWC* view2761 = nullptr;
    CObjectRWC* view2762 = nullptr;
    CObjectRWC* view2763 = nullptr;
    CObjectRWC* view2764 = nullptr;
    CObjectRWC* view2765 = nullptr;
};

// view 2749 (container), in 2748.
class PMSDVerticalTabData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDVerticalTabData() = default;
    ~PMSDVerticalTabData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The pane's five views are 2750 to 2754. The next id, 2755, already belongs to the
    // neighbouring container and must not be added here, even though it follows directly in the
    // list of PMSDTabsData.
    CObjectRWC* view2750 = nullptr;
    CObjectRWC* view2751 = nullptr;
    CObjectRWC* view2752 = nullptr;
    CObjectRWC* view2753 = nullptr;
    CObjectRWC* view2754 = nullptr;
};

// view 2755 (container), in 2748.
class PMSDHorizontalTabData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDHorizontalTabData() = default;
    ~PMSDHorizontalTabData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Same number of views as PMSDVerticalTabData, each id higher by six: 2750 matches 2756, and
    // 2754 matches 2760. The classes are still unrelated types, so code that serves both panes has
    // to pick the fields for each.
    CObjectRWC* view2756 = nullptr;
    CObjectRWC* view2757 = nullptr;
    CObjectRWC* view2758 = nullptr;
    CObjectRWC* view2759 = nullptr;
    CObjectRWC* view2760 = nullptr;
};

// view 2761 (container), in 2748.
class PMSDTabTitleHandlerViewData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDTabTitleHandlerViewData() = default;
    ~PMSDTabTitleHandlerViewData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Two containers with one view each, listed as pairs: 2762 then 2763, 2764 then 2765. Of the
    // four pointers, the first and third are the containers and the second and fourth their
    // contents.
    CObjectRWC* view2762 = nullptr;
    CObjectRWC* view2763 = nullptr;
    CObjectRWC* view2764 = nullptr;
    CObjectRWC* view2765 = nullptr;
};

// view 2762 (container), in 2761.
class PMSDHorizontalTabTitleData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDHorizontalTabTitleData() = default;
    ~PMSDHorizontalTabTitleData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The single view inside 2762. To get at the container itself, use view2762 of the enclosing
    // classes.
    CObjectRWC* view2763 = nullptr;
};

// view 2764 (container), in 2761.
class PMSDVerticalTabTitleData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PMSDVerticalTabTitleData() = default;
    ~PMSDVerticalTabTitleData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Last view of the whole window 2743: it closes the lists of this class,
    // PMSDTabTitleHandlerViewData, PMSDTabsData and PMSDData alike.
    CObjectRWC* view2765 = nullptr;
};

// document 1008, in 1.
class VarnekDocData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekDocData() = default;
    ~VarnekDocData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Window 1009 is the only one bound here. Windows 1340, 1519 and 2226 are in the same document
    // but have to be bound through their own classes.
    CObjectRWC* view1009 = nullptr;
};

// window 1009, in 1008.
class VarnekWinData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekWinData() = default;
    ~VarnekWinData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Thirty-one fields: 1058, 1062, status bar 1098 with two views, then 1535, 2170 and container
    // 1537 with its twenty-three. 2 + 3 + 3 + 23 = 31.
    CObjectRWC* view1058 = nullptr;
    CObjectRWC* view1062 = nullptr;
    CObjectRWC* view1098 = nullptr;
    CObjectRWC* view1243 = nullptr;
    CObjectRWC* view1536 = nullptr;
    // View 1535 is bound but has no class of its own, although container 1537 lies in it. Its
    // contents are therefore found through this window or, from 1537 down, through
    // ObjectAttributeBarData.
    CObjectRWC* view1535 = nullptr;
    CObjectRWC* view2170 = nullptr;
    // From 1538 to the end, the fields repeat ObjectAttributeBarData in its order. A change inside
    // that container has to be made in both lists, and in the list of the inner container too if
    // it falls within one.
    CObjectRWC* view1537 = nullptr;
    CObjectRWC* view1538 = nullptr;
    CObjectRWC* view1569 = nullptr;
    CObjectRWC* view1586 = nullptr;
    CObjectRWC* view1554 = nullptr;
    CObjectRWC* view1555 = nullptr;
    CObjectRWC* view1560 = nullptr;
    CObjectRWC* view1561 = nullptr;
    CObjectRWC* view1567 = nullptr;
    CObjectRWC* view1566 = nullptr;
    CObjectRWC* view1546 = nullptr;
    CObjectRWC* view1545 = nullptr;
    CObjectRWC* view1544 = nullptr;
    CObjectRWC* view1543 = nullptr;
    CObjectRWC* view1577 = nullptr;
    CObjectRWC* view1578 = nullptr;
    CObjectRWC* view1579 = nullptr;
    CObjectRWC* view1580 = nullptr;
    CObjectRWC* view1583 = nullptr;
    CObjectRWC* view1539 = nullptr;
    CObjectRWC* view1540 = nullptr;
    CObjectRWC* view1780 = nullptr;
    CObjectRWC* view1781 = nullptr;
    CObjectRWC* view1542 = nullptr;
};

// view 1098 (status bar), in 1009.
class StatusBarData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    StatusBarData() = default;
    ~StatusBarData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The ids 1243 and 1536 lie far apart but are the whole content of this bar. In VarnekWinData
    // they stand between view1098 and view1535.
    CObjectRWC* view1243 = nullptr;
    CObjectRWC* view1536 = nullptr;
};

// view 1537 (container), in 1535.
class ObjectAttributeBarData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ObjectAttributeBarData() = default;
    ~ObjectAttributeBarData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Twenty-three fields: five containers with their contents, 1569 with one view, 1554 with two,
    // 1561 with two, 1577 with four and 1539 with four, and five views in no inner class, 1538 and
    // 1543 to 1546. 5 + 13 + 5 = 23.
    CObjectRWC* view1538 = nullptr;
    CObjectRWC* view1569 = nullptr;
    CObjectRWC* view1586 = nullptr;
    CObjectRWC* view1554 = nullptr;
    CObjectRWC* view1555 = nullptr;
    CObjectRWC* view1560 = nullptr;
    CObjectRWC* view1561 = nullptr;
    CObjectRWC* view1567 = nullptr;
    CObjectRWC* view1566 = nullptr;
    // Four views at the level of the bar, made in falling order from 1546 to 1543. They stand
    // between the contents of 1561 and container 1577, and they are not part of
    // FeatheringSliderData.
    CObjectRWC* view1546 = nullptr;
    CObjectRWC* view1545 = nullptr;
    CObjectRWC* view1544 = nullptr;
    CObjectRWC* view1543 = nullptr;
    CObjectRWC* view1577 = nullptr;
    CObjectRWC* view1578 = nullptr;
    CObjectRWC* view1579 = nullptr;
    CObjectRWC* view1580 = nullptr;
    CObjectRWC* view1583 = nullptr;
    // Begins the last container, 1539, whose four views end the list. The following id, 1540, is
    // inside it, while 1538 at the top of the class is outside, so closeness in number does not
    // show nesting.
    CObjectRWC* view1539 = nullptr;
    CObjectRWC* view1540 = nullptr;
    CObjectRWC* view1780 = nullptr;
    CObjectRWC* view1781 = nullptr;
    CObjectRWC* view1542 = nullptr;
};

// view 1569 (container), in 1537.
class ThicknessPopupData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ThicknessPopupData() = default;
    ~ThicknessPopupData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Only one view is named inside 1569. It is bound again in ObjectAttributeBarData and
    // VarnekWinData, each time directly after view1569.
    CObjectRWC* view1586 = nullptr;
};

// view 1554 (container), in 1537.
class OpacitySliderData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    OpacitySliderData() = default;
    ~OpacitySliderData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Two views in rising order. FeatheringSliderData has its two the other way round, so code
    // written for both sliders must go by the id and not by taking the first field of each.
    CObjectRWC* view1555 = nullptr;
    CObjectRWC* view1560 = nullptr;
};

// view 1561 (container), in 1537.
class FeatheringSliderData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    FeatheringSliderData() = default;
    ~FeatheringSliderData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // 1567 comes before 1566. The outer two classes keep the same reversed order, and putting it
    // right by number in one place only would make the lists disagree.
    CObjectRWC* view1567 = nullptr;
    CObjectRWC* view1566 = nullptr;
};

// view 1577 (container), in 1537.
class ToolSliderData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ToolSliderData() = default;
    ~ToolSliderData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Four views, twice as many as the other two sliders of the same bar have, so the three slider
    // classes cannot be treated as one form.
    CObjectRWC* view1578 = nullptr;
    CObjectRWC* view1579 = nullptr;
    CObjectRWC* view1580 = nullptr;
    CObjectRWC* view1583 = nullptr;
};

// view 1539 (container), in 1537.
class ColorChooserData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ColorChooserData() = default;
    ~ColorChooserData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // 1780 and 1781 stand between 1540 and 1542. The order is that of creation; the numbers 1780
    // and 1781 are far from the container's own, 1539, yet the views are inside it.
    CObjectRWC* view1540 = nullptr;
    CObjectRWC* view1780 = nullptr;
    CObjectRWC* view1781 = nullptr;
    CObjectRWC* view1542 = nullptr;
};

// window 1340, in 1008.
class ShadowWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ShadowWindowData() = default;
    ~ShadowWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Twenty plain views, none with a class of its own, so this is the only binding that reaches
    // them. Here the ids rise from 1341 to 1534, with gaps.
    CObjectRWC* view1341 = nullptr;
    CObjectRWC* view1342 = nullptr;
    CObjectRWC* view1345 = nullptr;
    CObjectRWC* view1346 = nullptr;
    CObjectRWC* view1347 = nullptr;
    CObjectRWC* view1350 = nullptr;
    CObjectRWC* view1351 = nullptr;
    CObjectRWC* view1352 = nullptr;
    CObjectRWC* view1354 = nullptr;
    CObjectRWC* view1355 = nullptr;
    CObjectRWC* view1356 = nullptr;
    CObjectRWC* view1357 = nullptr;
    CObjectRWC* view1358 = nullptr;
    CObjectRWC* view1359 = nullptr;
    CObjectRWC* view1365 = nullptr;
    CObjectRWC* view1366 = nullptr;
    CObjectRWC* view1431 = nullptr;
    CObjectRWC* view1432 = nullptr;
    CObjectRWC* view1433 = nullptr;
    CObjectRWC* view1534 = nullptr;
};

// window 1519, in 1008.
class VarnekPrvwWinData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekPrvwWinData() = default;
    ~VarnekPrvwWinData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Eight fields: container 1522 with four views, then 1523, 1531 and 1532. The jump from 1527
    // back to 1523 marks the end of the first container.
    CObjectRWC* view1522 = nullptr;
    CObjectRWC* view1524 = nullptr;
    CObjectRWC* view1525 = nullptr;
    CObjectRWC* view1526 = nullptr;
    CObjectRWC* view1527 = nullptr;
    CObjectRWC* view1523 = nullptr;
    // 1531 and 1532 come after 1523, but PrvwTopBarData has no fields, so these two are bound in
    // this class alone. Looking for them through the binding of 1523 finds nothing.
    CObjectRWC* view1531 = nullptr;
    CObjectRWC* view1532 = nullptr;
};

// view 1522 (container), in 1519.
class PrvwLayoutData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PrvwLayoutData() = default;
    ~PrvwLayoutData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The whole of 1524 to 1527, repeated from the window's list. 1523 is the sibling container
    // and not part of this range.
    CObjectRWC* view1524 = nullptr;
    CObjectRWC* view1525 = nullptr;
    CObjectRWC* view1526 = nullptr;
    CObjectRWC* view1527 = nullptr;
};

// view 1523 (container), in 1519.
class PrvwTopBarData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PrvwTopBarData() = default;
    ~PrvwTopBarData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // Container 1523 has a class but no named content. The pointer to the container itself is
    // view1523 of VarnekPrvwWinData.
    void Bind(PAFactory* factory) override;
};

// window 2226, in 1008.
class VarnekCloningWinData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VarnekCloningWinData() = default;
    ~VarnekCloningWinData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Seventeen fields: bar 2233 with four views, then 2235 and 2237 on their own, then bar 2296
    // with nine. 1 + 4 + 2 + 1 + 9 = 17.
    CObjectRWC* view2233 = nullptr;
    CObjectRWC* view2241 = nullptr;
    CObjectRWC* view2243 = nullptr;
    CObjectRWC* view2245 = nullptr;
    CObjectRWC* view2250 = nullptr;
    // 2235 and 2237 belong to the window and to neither bar, since CloningBottomBarData and
    // CloningTopBarData both leave them out. They follow 2250 because the contents of 2233 are
    // listed in full first.
    CObjectRWC* view2235 = nullptr;
    CObjectRWC* view2237 = nullptr;
    CObjectRWC* view2296 = nullptr;
    CObjectRWC* view2298 = nullptr;
    CObjectRWC* view2303 = nullptr;
    CObjectRWC* view2304 = nullptr;
    CObjectRWC* view2312 = nullptr;
    CObjectRWC* view2317 = nullptr;
    CObjectRWC* view2318 = nullptr;
    CObjectRWC* view2326 = nullptr;
    CObjectRWC* view2331 = nullptr;
    CObjectRWC* view2332 = nullptr;
};

// view 2233 (status bar), in 2226.
class CloningBottomBarData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CloningBottomBarData() = default;
    ~CloningBottomBarData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Four views that take the second to fifth place in VarnekCloningWinData; a fifth one would
    // have to go before view2235 there.
    CObjectRWC* view2241 = nullptr;
    CObjectRWC* view2243 = nullptr;
    CObjectRWC* view2245 = nullptr;
    CObjectRWC* view2250 = nullptr;
};

// view 2296 (container), in 2226.
class CloningTopBarData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CloningTopBarData() = default;
    ~CloningTopBarData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Three sliders of the same shape, each a container followed by two views: 2298 with 2303 and
    // 2304, 2312 with 2317 and 2318, 2326 with 2331 and 2332. So the containers are the first,
    // fourth and seventh fields.
    CObjectRWC* view2298 = nullptr;
    CObjectRWC* view2303 = nullptr;
    CObjectRWC* view2304 = nullptr;
    CObjectRWC* view2312 = nullptr;
    CObjectRWC* view2317 = nullptr;
    CObjectRWC* view2318 = nullptr;
    CObjectRWC* view2326 = nullptr;
    CObjectRWC* view2331 = nullptr;
    CObjectRWC* view2332 = nullptr;
};

// view 2298 (container), in 2296.
class BrushesSliderData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    BrushesSliderData() = default;
    ~BrushesSliderData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // In each of the three sliders of bar 2296, the two views are numbered five and six above the
    // container: 2298 + 5 = 2303 and 2298 + 6 = 2304. This is how the ids happen to fall; the
    // slider containers of window 1009 do not follow it.
    CObjectRWC* view2303 = nullptr;
    CObjectRWC* view2304 = nullptr;
};

// view 2312 (container), in 2296.
class PressureSliderData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PressureSliderData() = default;
    ~PressureSliderData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Same layout as BrushesSliderData with its own ids. Each of the two views is bound in three
    // classes: this one, CloningTopBarData and VarnekCloningWinData.
    CObjectRWC* view2317 = nullptr;
    CObjectRWC* view2318 = nullptr;
};

// view 2326 (container), in 2296.
class ScaleSliderData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ScaleSliderData() = default;
    ~ScaleSliderData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The last two views of the window; a view added to this slider after them also ends the lists
    // of CloningTopBarData and VarnekCloningWinData.
    CObjectRWC* view2331 = nullptr;
    CObjectRWC* view2332 = nullptr;
};

// document 1099, in 1.
class AlbumDocData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    AlbumDocData() = default;
    ~AlbumDocData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Points to the album window only. Window 1296, also in this document, is bound through
    // TInfoWinIDData.
    CObjectRWC* view1100 = nullptr;
};

// window 1100, in 1099.
class TAlbumWin1100Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlbumWin1100Data() = default;
    ~TAlbumWin1100Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Fifty-one fields, because the window has one bound child, 1101, and the list then takes in
    // all fifty views of XTabbedView1101Data. A single view added deep down, for instance in 1657,
    // has to be entered in four classes: EditModeData, CSubview1216Data, XTabbedView1101Data and
    // this one.
    CObjectRWC* view1101 = nullptr;
    CObjectRWC* view1790 = nullptr;
    CObjectRWC* view1792 = nullptr;
    CObjectRWC* view1793 = nullptr;
    CObjectRWC* view1794 = nullptr;
    CObjectRWC* view1795 = nullptr;
    CObjectRWC* view1791 = nullptr;
    CObjectRWC* view2724 = nullptr;
    CObjectRWC* view2727 = nullptr;
    CObjectRWC* view2726 = nullptr;
    CObjectRWC* view1796 = nullptr;
    CObjectRWC* view1798 = nullptr;
    CObjectRWC* view1799 = nullptr;
    CObjectRWC* view1800 = nullptr;
    CObjectRWC* view1801 = nullptr;
    CObjectRWC* view1797 = nullptr;
    CObjectRWC* view2732 = nullptr;
    CObjectRWC* view2735 = nullptr;
    CObjectRWC* view2734 = nullptr;
    // The first two branches are done at this point, and container 1102 with its four views
    // begins, ahead of 1216. Its ids are lower than those above it, which again follows the order
    // of creation.
    CObjectRWC* view1102 = nullptr;
    CObjectRWC* view1103 = nullptr;
    CObjectRWC* view1104 = nullptr;
    CObjectRWC* view1105 = nullptr;
    CObjectRWC* view1106 = nullptr;
    // Everything from here to the end is container 1216 with its twenty-six views.
    CObjectRWC* view1216 = nullptr;
    CObjectRWC* view1664 = nullptr;
    CObjectRWC* view1668 = nullptr;
    CObjectRWC* view1666 = nullptr;
    CObjectRWC* view1667 = nullptr;
    CObjectRWC* view1472 = nullptr;
    CObjectRWC* view1473 = nullptr;
    CObjectRWC* view1226 = nullptr;
    CObjectRWC* view1227 = nullptr;
    CObjectRWC* view1779 = nullptr;
    CObjectRWC* view1657 = nullptr;
    CObjectRWC* view1658 = nullptr;
    CObjectRWC* view1659 = nullptr;
    CObjectRWC* view1660 = nullptr;
    CObjectRWC* view1661 = nullptr;
    CObjectRWC* view1663 = nullptr;
    CObjectRWC* view1767 = nullptr;
    CObjectRWC* view1768 = nullptr;
    CObjectRWC* view1769 = nullptr;
    CObjectRWC* view2221 = nullptr;
    CObjectRWC* view2223 = nullptr;
    CObjectRWC* view2681 = nullptr;
    CObjectRWC* view2685 = nullptr;
    CObjectRWC* view2687 = nullptr;
    CObjectRWC* view2691 = nullptr;
    CObjectRWC* view2701 = nullptr;
    CObjectRWC* view2703 = nullptr;
};

// view 1101 (container), in 1100.
class XTabbedView1101Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    XTabbedView1101Data() = default;
    ~XTabbedView1101Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Four branches fill the list: 1790 with eight views, 1796 with eight, 1102 with four and 1216
    // with twenty-six. 4 + 46 = 50 fields, and each branch has a class that repeats its part.
    CObjectRWC* view1790 = nullptr;
    CObjectRWC* view1792 = nullptr;
    CObjectRWC* view1793 = nullptr;
    CObjectRWC* view1794 = nullptr;
    CObjectRWC* view1795 = nullptr;
    CObjectRWC* view1791 = nullptr;
    CObjectRWC* view2724 = nullptr;
    CObjectRWC* view2727 = nullptr;
    CObjectRWC* view2726 = nullptr;
    CObjectRWC* view1796 = nullptr;
    CObjectRWC* view1798 = nullptr;
    CObjectRWC* view1799 = nullptr;
    CObjectRWC* view1800 = nullptr;
    CObjectRWC* view1801 = nullptr;
    CObjectRWC* view1797 = nullptr;
    CObjectRWC* view2732 = nullptr;
    CObjectRWC* view2735 = nullptr;
    CObjectRWC* view2734 = nullptr;
    CObjectRWC* view1102 = nullptr;
    CObjectRWC* view1103 = nullptr;
    CObjectRWC* view1104 = nullptr;
    CObjectRWC* view1105 = nullptr;
    CObjectRWC* view1106 = nullptr;
    // Start of the largest branch. The twenty-six fields after it must match CSubview1216Data one
    // for one.
    CObjectRWC* view1216 = nullptr;
    CObjectRWC* view1664 = nullptr;
    CObjectRWC* view1668 = nullptr;
    CObjectRWC* view1666 = nullptr;
    CObjectRWC* view1667 = nullptr;
    CObjectRWC* view1472 = nullptr;
    CObjectRWC* view1473 = nullptr;
    CObjectRWC* view1226 = nullptr;
    CObjectRWC* view1227 = nullptr;
    CObjectRWC* view1779 = nullptr;
    CObjectRWC* view1657 = nullptr;
    CObjectRWC* view1658 = nullptr;
    CObjectRWC* view1659 = nullptr;
    CObjectRWC* view1660 = nullptr;
    CObjectRWC* view1661 = nullptr;
    CObjectRWC* view1663 = nullptr;
    CObjectRWC* view1767 = nullptr;
    CObjectRWC* view1768 = nullptr;
    CObjectRWC* view1769 = nullptr;
    CObjectRWC* view2221 = nullptr;
    CObjectRWC* view2223 = nullptr;
    CObjectRWC* view2681 = nullptr;
    CObjectRWC* view2685 = nullptr;
    CObjectRWC* view2687 = nullptr;
    CObjectRWC* view2691 = nullptr;
    CObjectRWC* view2701 = nullptr;
    CObjectRWC* view2703 = nullptr;
};

// view 1790 (container), in 1101.
class CSubview1790Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CSubview1790Data() = default;
    ~CSubview1790Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Eight fields: 1792 with three views, 1791 alone, then 2724 with two. 1791 comes after 1795
    // because the contents of 1792 are finished before its next sibling.
    CObjectRWC* view1792 = nullptr;
    CObjectRWC* view1793 = nullptr;
    CObjectRWC* view1794 = nullptr;
    CObjectRWC* view1795 = nullptr;
    CObjectRWC* view1791 = nullptr;
    CObjectRWC* view2724 = nullptr;
    CObjectRWC* view2727 = nullptr;
    CObjectRWC* view2726 = nullptr;
};

// view 1792 (container), in 1790.
class PhotoBalloonData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    PhotoBalloonData() = default;
    ~PhotoBalloonData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // These three are grandchildren of 1790 and are bound in four classes in all, up to the album
    // window.
    CObjectRWC* view1793 = nullptr;
    CObjectRWC* view1794 = nullptr;
    CObjectRWC* view1795 = nullptr;
};

// view 2724 (container), in 1790.
class AddPhotosTextData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    AddPhotosTextData() = default;
    ~AddPhotosTextData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // 2727 comes before 2726, and the three enclosing classes have the same order. The rule is the
    // order of creation, so the pair must not be sorted.
    CObjectRWC* view2727 = nullptr;
    CObjectRWC* view2726 = nullptr;
};

// view 1796 (container), in 1101.
class CSubview1796Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CSubview1796Data() = default;
    ~CSubview1796Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Same shape as CSubview1790Data, field for field: container 1798 matches 1792, 1797 matches
    // 1791, and 2732 matches 2724. The numbers differ by six in the first five fields and by eight
    // in the last three.
    CObjectRWC* view1798 = nullptr;
    CObjectRWC* view1799 = nullptr;
    CObjectRWC* view1800 = nullptr;
    CObjectRWC* view1801 = nullptr;
    CObjectRWC* view1797 = nullptr;
    CObjectRWC* view2732 = nullptr;
    CObjectRWC* view2735 = nullptr;
    CObjectRWC* view2734 = nullptr;
};

// view 1798 (container), in 1796.
class ProjectBalloonData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ProjectBalloonData() = default;
    ~ProjectBalloonData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Counterpart of PhotoBalloonData with ids six higher; being a class of its own, it cannot
    // stand in for the other.
    CObjectRWC* view1799 = nullptr;
    CObjectRWC* view1800 = nullptr;
    CObjectRWC* view1801 = nullptr;
};

// view 2732 (container), in 1796.
class AddProjectsTextData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    AddProjectsTextData() = default;
    ~AddProjectsTextData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Keeps the higher id first, as AddPhotosTextData does with its pair.
    CObjectRWC* view2735 = nullptr;
    CObjectRWC* view2734 = nullptr;
};

// view 1102 (container), in 1101.
class TAlbumTabTitleHandlerView1102Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlbumTabTitleHandlerView1102Data() = default;
    ~TAlbumTabTitleHandlerView1102Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Two tabs of one view each, as container and content in turn: 1103 holds 1104, and 1105 holds
    // 1106.
    CObjectRWC* view1103 = nullptr;
    CObjectRWC* view1104 = nullptr;
    CObjectRWC* view1105 = nullptr;
    CObjectRWC* view1106 = nullptr;
};

// view 1103 (container), in 1102.
class TAlbumTabView1103Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlbumTabView1103Data() = default;
    ~TAlbumTabView1103Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view1104 = nullptr;
};

// view 1105 (container), in 1102.
class TAlbumTabView1105Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlbumTabView1105Data() = default;
    ~TAlbumTabView1105Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view1106 = nullptr;
};

// view 1216 (container), in 1101.
class CSubview1216Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CSubview1216Data() = default;
    ~CSubview1216Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Twenty-six fields: 1664 with three views, scroller 1472 with 1473, scroller 1226 with 1227,
    // then 1779 alone, and 1657 with sixteen. 4 + 2 + 2 + 1 + 17 = 26. The contents of 1473 and
    // 1227 are not listed, here or in the outer classes.
    CObjectRWC* view1664 = nullptr;
    CObjectRWC* view1668 = nullptr;
    CObjectRWC* view1666 = nullptr;
    CObjectRWC* view1667 = nullptr;
    CObjectRWC* view1472 = nullptr;
    CObjectRWC* view1473 = nullptr;
    CObjectRWC* view1226 = nullptr;
    CObjectRWC* view1227 = nullptr;
    CObjectRWC* view1779 = nullptr;
    CObjectRWC* view1657 = nullptr;
    CObjectRWC* view1658 = nullptr;
    CObjectRWC* view1659 = nullptr;
    CObjectRWC* view1660 = nullptr;
    CObjectRWC* view1661 = nullptr;
    CObjectRWC* view1663 = nullptr;
    CObjectRWC* view1767 = nullptr;
    CObjectRWC* view1768 = nullptr;
    CObjectRWC* view1769 = nullptr;
    CObjectRWC* view2221 = nullptr;
    CObjectRWC* view2223 = nullptr;
    CObjectRWC* view2681 = nullptr;
    CObjectRWC* view2685 = nullptr;
    CObjectRWC* view2687 = nullptr;
    CObjectRWC* view2691 = nullptr;
    CObjectRWC* view2701 = nullptr;
    CObjectRWC* view2703 = nullptr;
};

// view 1664 (container), in 1216.
class UsageModeData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    UsageModeData() = default;
    ~UsageModeData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // 1668 is made before 1666 and 1667, so it comes first here and in the three enclosing lists.
    CObjectRWC* view1668 = nullptr;
    CObjectRWC* view1666 = nullptr;
    CObjectRWC* view1667 = nullptr;
};

// view 1472 (scroller), in 1216.
class CScroller1472Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CScroller1472Data() = default;
    ~CScroller1472Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Names the container inside the scroller and stops there. Views 1474 and below are bound
    // through FolderViewData, so this class gives access to the holder but not to what it holds.
    CObjectRWC* view1473 = nullptr;
};

// view 1473 (container), in 1472.
class TAlbumFolderContainerView1473Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlbumFolderContainerView1473Data() = default;
    ~TAlbumFolderContainerView1473Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // No fields, although view 1474 is in this container and has a class. Code that needs a folder
    // view's parts has to bind a FolderViewData for it.
    void Bind(PAFactory* factory) override;
};

// view 1474 (container), in 1473.
class FolderViewData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    FolderViewData() = default;
    ~FolderViewData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Six fields: rectangle 1475 with 1476, rectangle 1477 with 1478, then 1787 and 1479. None of
    // these ids occurs in the classes of the album window, so a change here stops at this class
    // and its two rectangles.
    CObjectRWC* view1475 = nullptr;
    CObjectRWC* view1476 = nullptr;
    CObjectRWC* view1477 = nullptr;
    CObjectRWC* view1478 = nullptr;
    CObjectRWC* view1787 = nullptr;
    CObjectRWC* view1479 = nullptr;
};

// view 1475 (rectangle), in 1474.
class CRectangle1475Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CRectangle1475Data() = default;
    ~CRectangle1475Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The view inside the rectangle, also bound as view1476 of FolderViewData right after the
    // rectangle itself.
    CObjectRWC* view1476 = nullptr;
};

// view 1477 (rectangle), in 1474.
class CRectangle1477Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CRectangle1477Data() = default;
    ~CRectangle1477Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Same arrangement as in CRectangle1475Data, for the second rectangle of view 1474.
    CObjectRWC* view1478 = nullptr;
};

// view 1226 (scroller), in 1216.
class CScroller1226Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    CScroller1226Data() = default;
    ~CScroller1226Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // As with scroller 1472, only the inner container is named, and the views placed in that
    // container are bound by another class, ImageViewData.
    CObjectRWC* view1227 = nullptr;
};

// view 1227 (container), in 1226.
class TAlbumImageContainerView1227Data : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TAlbumImageContainerView1227Data() = default;
    ~TAlbumImageContainerView1227Data() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // Empty for the same reason as TAlbumFolderContainerView1473Data: view 1228, which lies in
    // this container, is bound by ImageViewData and not listed here.
    void Bind(PAFactory* factory) override;
};

// view 1228 (container), in 1227.
class ImageViewData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    ImageViewData() = default;
    ~ImageViewData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The parts of one image view. 1785 and 1786 come first in spite of their high numbers, and no
    // enclosing class repeats any of the five.
    CObjectRWC* view1785 = nullptr;
    CObjectRWC* view1786 = nullptr;
    CObjectRWC* view1230 = nullptr;
    CObjectRWC* view1231 = nullptr;
    CObjectRWC* view1242 = nullptr;
};

// view 1657 (container), in 1216.
class EditModeData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    EditModeData() = default;
    ~EditModeData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Sixteen views, none a container with a class. They also end the lists of CSubview1216Data,
    // XTabbedView1101Data and TAlbumWin1100Data, so a view appended here goes at the end of those
    // three as well.
    CObjectRWC* view1658 = nullptr;
    CObjectRWC* view1659 = nullptr;
    CObjectRWC* view1660 = nullptr;
    CObjectRWC* view1661 = nullptr;
    CObjectRWC* view1663 = nullptr;
    CObjectRWC* view1767 = nullptr;
    CObjectRWC* view1768 = nullptr;
    CObjectRWC* view1769 = nullptr;
    CObjectRWC* view2221 = nullptr;
    CObjectRWC* view2223 = nullptr;
    CObjectRWC* view2681 = nullptr;
    CObjectRWC* view2685 = nullptr;
    CObjectRWC* view2687 = nullptr;
    CObjectRWC* view2691 = nullptr;
    CObjectRWC* view2701 = nullptr;
    CObjectRWC* view2703 = nullptr;
};

// window 1296, in 1099.
class TInfoWinIDData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    TInfoWinIDData() = default;
    ~TInfoWinIDData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Twelve plain views. The last two, 1644 and 1645, are numbered far from the first ten, so the
    // window's views do not form one range of ids.
    CObjectRWC* view1297 = nullptr;
    CObjectRWC* view1298 = nullptr;
    CObjectRWC* view1299 = nullptr;
    CObjectRWC* view1300 = nullptr;
    CObjectRWC* view1301 = nullptr;
    CObjectRWC* view1302 = nullptr;
    CObjectRWC* view1303 = nullptr;
    CObjectRWC* view1304 = nullptr;
    CObjectRWC* view1305 = nullptr;
    CObjectRWC* view1306 = nullptr;
    CObjectRWC* view1644 = nullptr;
    CObjectRWC* view1645 = nullptr;
};

// document 1410, in 1.
class BrightnessDocumentData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    BrightnessDocumentData() = default;
    ~BrightnessDocumentData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // The document names its window only; the seventeen views inside are in BrightnessWindowData.
    CObjectRWC* view1411 = nullptr;
};

// window 1411, in 1410.
class BrightnessWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    BrightnessWindowData() = default;
    ~BrightnessWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Seventeen fields in rising order without nested containers. 1414 has no field, and the last
    // three ids are well apart from the rest.
    CObjectRWC* view1412 = nullptr;
    CObjectRWC* view1413 = nullptr;
    CObjectRWC* view1415 = nullptr;
    CObjectRWC* view1416 = nullptr;
    CObjectRWC* view1417 = nullptr;
    CObjectRWC* view1418 = nullptr;
    CObjectRWC* view1419 = nullptr;
    CObjectRWC* view1420 = nullptr;
    CObjectRWC* view1421 = nullptr;
    CObjectRWC* view1422 = nullptr;
    CObjectRWC* view1423 = nullptr;
    CObjectRWC* view1424 = nullptr;
    CObjectRWC* view1425 = nullptr;
    CObjectRWC* view1426 = nullptr;
    CObjectRWC* view1484 = nullptr;
    CObjectRWC* view1763 = nullptr;
    CObjectRWC* view1764 = nullptr;
};

// document 1434, in 1.
class RestoreDocumentData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    RestoreDocumentData() = default;
    ~RestoreDocumentData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view1435 = nullptr;
};

// window 1435, in 1434.
class RestoreWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    RestoreWindowData() = default;
    ~RestoreWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Thirteen plain views. Nothing here is shared with BrightnessWindowData, though the two
    // windows are built alike: no id appears in both.
    CObjectRWC* view1436 = nullptr;
    CObjectRWC* view1438 = nullptr;
    CObjectRWC* view1439 = nullptr;
    CObjectRWC* view1440 = nullptr;
    CObjectRWC* view1441 = nullptr;
    CObjectRWC* view1442 = nullptr;
    CObjectRWC* view1443 = nullptr;
    CObjectRWC* view1444 = nullptr;
    CObjectRWC* view1445 = nullptr;
    CObjectRWC* view1446 = nullptr;
    CObjectRWC* view1485 = nullptr;
    CObjectRWC* view1761 = nullptr;
    CObjectRWC* view1766 = nullptr;
};

// document 1486, in 1.
class VariationsDocumentData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VariationsDocumentData() = default;
    ~VariationsDocumentData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view1487 = nullptr;
};

// window 1487, in 1486.
class VariationsWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    VariationsWindowData() = default;
    ~VariationsWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Thirty fields that do not start in numeric order: 1490, 1643 and 1511 come before 1488. From
    // 1488 on they rise, but since those three are already listed, 1490 and 1511 are absent from
    // their numeric place; adding them there would bind them twice.
    CObjectRWC* view1490 = nullptr;
    CObjectRWC* view1643 = nullptr;
    CObjectRWC* view1511 = nullptr;
    CObjectRWC* view1488 = nullptr;
    CObjectRWC* view1489 = nullptr;
    CObjectRWC* view1492 = nullptr;
    CObjectRWC* view1493 = nullptr;
    CObjectRWC* view1494 = nullptr;
    CObjectRWC* view1495 = nullptr;
    CObjectRWC* view1497 = nullptr;
    CObjectRWC* view1498 = nullptr;
    CObjectRWC* view1501 = nullptr;
    CObjectRWC* view1502 = nullptr;
    CObjectRWC* view1503 = nullptr;
    CObjectRWC* view1504 = nullptr;
    CObjectRWC* view1505 = nullptr;
    CObjectRWC* view1506 = nullptr;
    CObjectRWC* view1507 = nullptr;
    CObjectRWC* view1508 = nullptr;
    CObjectRWC* view1509 = nullptr;
    CObjectRWC* view1510 = nullptr;
    CObjectRWC* view1512 = nullptr;
    CObjectRWC* view1513 = nullptr;
    CObjectRWC* view1514 = nullptr;
    CObjectRWC* view1515 = nullptr;
    CObjectRWC* view1516 = nullptr;
    CObjectRWC* view1517 = nullptr;
    CObjectRWC* view1518 = nullptr;
    CObjectRWC* view1760 = nullptr;
    CObjectRWC* view1765 = nullptr;
};

// document 2478, in 1.
class SharpenBlurDocumentData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SharpenBlurDocumentData() = default;
    ~SharpenBlurDocumentData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    CObjectRWC* view2479 = nullptr;
};

// window 2479, in 2478.
class SharpenBlurWindowData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SharpenBlurWindowData() = default;
    ~SharpenBlurWindowData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    void Bind(PAFactory* factory) override;

    // Nine fields. 2482 is not among them, although it is in this window and has a class,
    // SBSliderFrameData. To hold a pointer to that rectangle, code would need a field here as
    // well.
    CObjectRWC* view2480 = nullptr;
    CObjectRWC* view2481 = nullptr;
    CObjectRWC* view2483 = nullptr;
    CObjectRWC* view2484 = nullptr;
    CObjectRWC* view2486 = nullptr;
    CObjectRWC* view2487 = nullptr;
    CObjectRWC* view2489 = nullptr;
    CObjectRWC* view2490 = nullptr;
    CObjectRWC* view2491 = nullptr;
};

// view 2482 (rectangle), in 2479.
class SBSliderFrameData : public CDataMembers {
    PWR_DECLARE_CLASS()
public:
    SBSliderFrameData() = default;
    ~SBSliderFrameData() override = default;
    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }
    // A rectangle with no named content. No class here has a field for view 2482, so this binding
    // does not give a pointer to the rectangle either.
    void Bind(PAFactory* factory) override;
};

// Every binding class with the view ids of its fields in field order, for checks over all of them.
struct LayoutBindingEntry {
    // Holds a function and not its result, so the descriptor is asked for when the entry is used
    // and not when the table is built. The StaticClassInfo of each class has the right type for
    // it.
    const ClassInfo* (*descriptor)();
    long layoutId;  // the view id of the layout (1 for the application)
    // Goes with the fields by position: for CUserSubview1279Data it would read 1282, 1283, 1284.
    // The container's own id is not in it but in layoutId. For a class without fields, such as
    // VarnekAppWinData, it is empty, so code must not take the first element unasked.
    std::vector<long> ids;
    // Creates an object of the entry's class but hands it back as a CDataMembers pointer, so the
    // caller can bind and delete it without naming the type. Bind still has to be called before
    // the view pointers mean anything.
    CDataMembers* (*make)();
    // Reads the pointers out as a list, so they can be set against ids by index. The fields belong
    // to the derived class while the parameter has the base type, so the object has to be of this
    // entry's class, for instance one from the same entry's make. The result is a copy of the
    // pointers: a later Bind does not change it.
    std::vector<CObjectRWC*> (*fields)(const CDataMembers* object);
};
// Returns a reference to const, so callers share one table without copying it and cannot alter it.
// A new binding class, or a field added to or moved within an old one, calls for the same change
// in its entry, since ids are written down separately from the class.
const std::vector<LayoutBindingEntry>& LayoutBindings();
