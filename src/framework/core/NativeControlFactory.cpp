/*
 * Turns the items of registered window resources into native controls. The makers that take a
 * resource id and an item id go through MakeFromItem, which looks the item up, works out its frame
 * in the enclosure and hands frame, text and flags to a lambda that constructs the control.
 * MakeTitled and MakeUntitled serve the two common constructor shapes, while radio buttons, scroll
 * bars, list buttons and scroll texts bring lambdas of their own. The makers of window and menu
 * resources work the other way round: they construct the object first and keep it only if it
 * loaded.
 */
#include "framework/core/NativeControlFactory.h"

#include "Resources.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CSubview.h"
#include "power/CResourceMenu.h"
#include "framework/core/CResourceWindow.h"
#include "framework/core/CTextEdits.h"
#include "power/CUnits.h"

const resources::WindowItem* NativeControlFactory::FindItem(long resourceId, long itemId)
{
    CResourceWindow* w = CResourceItems::FindWindowResource(resourceId);
    return w ? w->FindItem(itemId) : nullptr;
}

CRect NativeControlFactory::ItemFrame(CSubview* enclosure, const resources::WindowItem& item)
{
    CUnits* u = nullptr;
    // The nearest units object counts, starting with the enclosure itself and going outwards. When
    // the whole chain has none, u stays null and the lambdas below take one pixel as one unit.
    for (CView* v = enclosure; v && !u; v = v->GetEnclosure())
        u = v->GetUnits();
    auto x = [u](int px) { return u ? u->PixelsToUnitsX(px) : static_cast<float>(px); };
    auto y = [u](int px) { return u ? u->PixelsToUnitsY(px) : static_cast<float>(px); };
    CRect r(x(item.left), y(item.top), x(item.right), y(item.bottom));
    // An outermost enclosure keeps the item's coordinates as they are; a nested one has its global
    // origin subtracted. Without units, an item at left 120, top 80 in a nested enclosure whose
    // global frame starts at 100, 50 ends up at left 20, top 30.
    if (enclosure && enclosure->GetEnclosure()) {
        CRect g = enclosure->GetGlobalFrame();
        r.Offset(CPoint(-g.left, -g.top));
    }
    return r;
}

namespace {
// The item's frame, title and flags for a control made in the enclosure, or null.
template <class Make>
auto MakeFromItem(CSubview* enclosure, long resourceId, long itemId, Make make)
    -> decltype(make(CRect(), CString(), 0L, resources::WindowItem()))
{
    const resources::WindowItem* item = NativeControlFactory::FindItem(resourceId, itemId);
    // The enclosure is tested here, before make runs, so the lambdas can use it without a test of
    // their own. The trailing return type gives this null the same pointer type as the result of
    // make; plain deduction would reject the two returns.
    if (!item || !enclosure)
        return nullptr;
    return make(NativeControlFactory::ItemFrame(enclosure, *item), CString(item->text), item->flags, *item);
}

// Controls made from (enclosure, frame, title, flags).
template <class Control>
Control* MakeTitled(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeFromItem(enclosure, resourceId, itemId,
                        [&](const CRect& f, const CString& t, long flags, const resources::WindowItem&) {
                            return new Control(enclosure, f, t, flags);
                        });
}

// Controls made from (enclosure, frame, flags); the item's text is not used.
template <class Control>
Control* MakeUntitled(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeFromItem(enclosure, resourceId, itemId,
                        [&](const CRect& f, const CString&, long flags, const resources::WindowItem&) {
                            return new Control(enclosure, f, flags);
                        });
}
}  // namespace

NButton* NativeControlFactory::MakeButton(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeTitled<NButton>(enclosure, resourceId, itemId);
}

// The group serves as enclosure and as group, which the NRadioButton constructor insists on.
NRadioButton* NativeControlFactory::MakeRadioButton(CRadioGroup* group, long resourceId, long itemId)
{
    return MakeFromItem(group, resourceId, itemId,
                        [&](const CRect& f, const CString& t, long flags, const resources::WindowItem&) {
                            // Goes through the virtual overload that takes a frame, so a factory
                            // that overrides that one also changes the buttons made from resource
                            // items.
                            return MakeRadioButton(group, f, group, flags, t);
                        });
}

NCheckBox* NativeControlFactory::MakeCheckBox(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeTitled<NCheckBox>(enclosure, resourceId, itemId);
}

NScrollBar* NativeControlFactory::MakeScrollBar(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeFromItem(enclosure, resourceId, itemId,
                        [&](const CRect& f, const CString&, long flags, const resources::WindowItem& item) {
                            // Only type 15 is tested for; every other type makes a vertical bar.
                            return new NScrollBar(enclosure, f, item.type == 15 ? 1 : 0, flags);
                        });
}

NEditControl* NativeControlFactory::MakeEditControl(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeTitled<NEditControl>(enclosure, resourceId, itemId);
}

NText* NativeControlFactory::MakeText(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeTitled<NText>(enclosure, resourceId, itemId);
}

NListBox* NativeControlFactory::MakeListBox(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeUntitled<NListBox>(enclosure, resourceId, itemId);
}

NIcon* NativeControlFactory::MakeIcon(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeUntitled<NIcon>(enclosure, resourceId, itemId);
}

NListButton* NativeControlFactory::MakeListButton(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeFromItem(enclosure, resourceId, itemId,
                        [&](const CRect& f, const CString&, long flags, const resources::WindowItem&) {
                            return new NListButton(enclosure, f, {}, -1, flags);
                        });
}

NListEdit* NativeControlFactory::MakeListEdit(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeTitled<NListEdit>(enclosure, resourceId, itemId);
}

NGroupBox* NativeControlFactory::MakeGroupBox(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeTitled<NGroupBox>(enclosure, resourceId, itemId);
}

NScrollText* NativeControlFactory::MakeScrollText(CSubview* enclosure, long resourceId, long itemId)
{
    return MakeFromItem(enclosure, resourceId, itemId,
                        [&](const CRect& f, const CString& t, long flags, const resources::WindowItem&) {
                            // Only the low 16 bits of the flags are passed on as edit attributes:
                            // flags of 0x00030040 leave 0x0040.
                            auto attributes = static_cast<unsigned short>(flags & 0xFFFF);
                            auto* edit = new NScrollText(enclosure, f, (attributes & TX_AUTOHSCROLL) ? 1 : 0,
                                                         (attributes & TX_AUTOVSCROLL) ? 1 : 0, attributes);
                            // The constructor takes no text, so the item's text is set afterwards,
                            // and an empty one is skipped.
                            if (!t.IsEmpty())
                                edit->SetText(t);
                            return edit;
                        });
}

// Needs no resource: the frame is passed on unconverted, so it must already be in units and local
// to the enclosure. Enclosure and group must be the same object, or the button's constructor
// reports a fatal error.
NRadioButton* NativeControlFactory::MakeRadioButton(CSubview* enclosure, const CRect& frame, CRadioGroup* group,
                                                    long attributes, const CString& title)
{
    return new NRadioButton(enclosure, frame, group, attributes, title);
}

CResourceWindow* NativeControlFactory::MakeResourceWindow(long id)
{
    auto* r = new CResourceWindow(id);
    // Whether the resource was found shows only after construction. An object that did not load is
    // deleted here, so callers see either a loaded one or null.
    if (r->IsLoaded())
        return r;
    delete r;
    return nullptr;
}

CResourceMenu* NativeControlFactory::MakeResourceMenu(long id)
{
    auto* r = new CResourceMenu(id);
    if (r->IsLoaded())
        return r;
    delete r;
    return nullptr;
}
