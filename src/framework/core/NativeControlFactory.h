#pragma once
// The class library's native-control factory (factory kind 2): native controls made from the items of
// a window resource, a radio button in its group, and the resource objects of windows and menus.

#include "power/CGeometry.h"
#include "framework/core/CNativeView.h"
#include "power/CString.h"

class CRadioGroup;
class CResourceMenu;
class CResourceWindow;
class CSubview;
class NRadioButton;
class NScrollText;

namespace resources {
struct WindowItem;
}

// The operations that make a control take its enclosure, the window resource's id and the item's id;
// they answer null when no registered window resource holds that item. The control's frame is the
// item's frame converted to units and made local to the enclosure.
class NativeControlFactory {
public:
    virtual ~NativeControlFactory() = default;
    virtual NButton* MakeButton(CSubview* enclosure, long resourceId, long itemId);
    virtual NRadioButton* MakeRadioButton(CSubview* enclosure, const CRect& frame, CRadioGroup* group, long attributes,
                                          const CString& title);
    virtual NCheckBox* MakeCheckBox(CSubview* enclosure, long resourceId, long itemId);
    // Item type 15 is horizontal, 16 vertical.
    virtual NScrollBar* MakeScrollBar(CSubview* enclosure, long resourceId, long itemId);
    virtual NEditControl* MakeEditControl(CSubview* enclosure, long resourceId, long itemId);
    virtual NText* MakeText(CSubview* enclosure, long resourceId, long itemId);
    virtual NListBox* MakeListBox(CSubview* enclosure, long resourceId, long itemId);
    virtual NIcon* MakeIcon(CSubview* enclosure, long resourceId, long itemId);
    virtual NListButton* MakeListButton(CSubview* enclosure, long resourceId, long itemId);
    virtual NListEdit* MakeListEdit(CSubview* enclosure, long resourceId, long itemId);
    virtual NGroupBox* MakeGroupBox(CSubview* enclosure, long resourceId, long itemId);
    // The item's flags are the text-edit attributes; their automatic-scroll bits give the bars.
    virtual NScrollText* MakeScrollText(CSubview* enclosure, long resourceId, long itemId);
    // One button of a radio run, inside its group, placed at the item's frame relative to the group.
    virtual NRadioButton* MakeRadioButton(CRadioGroup* group, long resourceId, long itemId);
    // Null when there is no window resource with that id.
    virtual CResourceWindow* MakeResourceWindow(long id);
    // Null when there is no menu resource with that id.
    virtual CResourceMenu* MakeResourceMenu(long id);

    // The item of a registered window resource, or null.
    static const resources::WindowItem* FindItem(long resourceId, long itemId);
    // The item's frame in units, local to the enclosure.
    static CRect ItemFrame(CSubview* enclosure, const resources::WindowItem& item);
};
