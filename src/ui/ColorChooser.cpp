/*
 * Joins a colour swatch and a filter button into one control and reports both as a single kind of
 * change. The constructor makes the child views, and LoadColor then brings in the remembered
 * colour and puts the filter off. Commands reach DoCommand, which updates the preference or the
 * filter, records the undo name's id and passes the change on.
 */
#include "ui/ColorChooser.h"

#include "framework/core/CKitViews.h"
#include "foundation/Preferences.h"
#include "layouts/app/AppViewFactory.h"
#include "power/CObjectRWC.h"
#include "ui/ColorButton.h"
#include "ui/HelpContext.h"
#include "xvt/xvt.h"

namespace {
CString Text(long id)
{
    // The buffer starts zeroed, so a lookup that writes nothing gives an empty string.
    char buffer[256] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return CString(buffer);
}

void ColorsSection(PrefKeyRef& out) { GetPrefSection(out, "Colors", kPrefUser); }

// The undo name's id, handed on as the command's data.
struct UndoNameData : CObjectRWC {
    int32_t id = 0;
};
// One object serves every chooser, so its address stays valid after the command, but the next
// command overwrites the id.
UndoNameData gUndoName;
}  // namespace

// The views of its description 1539, made one by one in that description's order. Each creation is
// a pass of its own, so each view is bound as it is made.
ColorChooser::ColorChooser(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame)
{
    AppViewFactory* factory = EnsureViewFactory();
    binder_.view1540 = factory->CreateSubview(this, kSwatchId);
    binder_.view1780 = factory->CreateSubview(this, kColorLabelId);
    binder_.view1781 = factory->CreateSubview(this, kFilterLabelId);
    binder_.view1542 = factory->CreateSubview(this, kFilterButtonId);
    // Either pointer is null if the creation failed or gave another type, which is why the methods
    // below test them.
    swatch_ = dynamic_cast<ColorDialogSwatch*>(binder_.view1540);
    filterButton_ = dynamic_cast<CButton*>(binder_.view1542);
}

void ColorChooser::Show()
{
    CSubview::Show();
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->Show();
}

void ColorChooser::Enable()
{
    CSubview::Enable();
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->Enable();
}

void ColorChooser::Disable()
{
    CSubview::Disable();
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->Disable();
}

void ColorChooser::LoadColor()
{
    SetSelectedView(nullptr);
    PrefKeyRef colors;
    ColorsSection(colors);
    // With no stored colour the value stays 0, which is black.
    int32_t value = 0;
    if (colors)
        colors->ReadLong(String("ColorChooserColor"), value, 0);
    filter_ = 0;
    SetColor(static_cast<uint32_t>(value));
    if (!swatch_ || !filterButton_)
        return;
    // Switched directly, since SetFilter returns early when the filter is already recorded as off.
    // No command is sent from here.
    filterButton_->Switch(0);
    if (HelpManagerBase* help = HelpManagerBase::Get()) {
        help->SetHelpContext(swatch_, XHelpContext::FromTexts(19010));
        help->SetHelpContext(filterButton_, XHelpContext::FromTexts(19014));
    }
}

void ColorChooser::SetColor(uint32_t color)
{
    if (!swatch_)
        return;
    // The first call stores the colour and look without drawing; the second sets the same fill
    // again to have the inner area redrawn.
    swatch_->SetColor(color, swatch_->GetBorderWidth(), swatch_->GetLightColor(), swatch_->GetDarkColor());
    swatch_->SetFill(1, ToolkitColor(color), 1);
}

uint32_t ColorChooser::GetColor() const { return swatch_ ? swatch_->GetColor() : 0; }

void ColorChooser::SetFilterHint(short on)
{
    if (HelpManagerBase* help = HelpManagerBase::Get())
        help->SetHelpContext(filterButton_, XHelpContext::FromTexts(on ? 19012 : 19014));
}

void ColorChooser::SetFilter(short on)
{
    // Reduced to 0 or 1 so the comparison with filter_ holds: 5 counts as 1 and changes nothing if
    // the filter is on.
    on = on ? 1 : 0;
    if (on == filter_ || !filterButton_)
        return;
    filterButton_->Switch(on);
    filterButton_->SetTitle(Text(on ? 1736 : 1466));
    SetFilterHint(on);
    filter_ = on;
    DoDraw(filterButton_->GetGlobalFrame());
}

void ColorChooser::DoCommand(long command, CObjectRWC* data)
{
    if (command == kChanged) {
        PrefKeyRef colors;
        ColorsSection(colors);
        if (colors)
            colors->WriteLong(String("ColorChooserColor"), static_cast<int32_t>(GetColor()));
        undoName_ = gUndoName.id = 17084;
        CView::DoCommand(kChanged, &gUndoName);
        return;
    }
    if (command == kFilterPressed) {
        // Chosen from the state before the switch: an off filter gives 17086 and is then turned
        // on, an on filter gives 17088 and is then turned off.
        undoName_ = gUndoName.id = filter_ ? 17088 : 17086;
        SetFilter(filter_ ? 0 : 1);
        // Goes on as kChanged, so enclosing views handle one command and tell the two actions
        // apart by the id.
        CView::DoCommand(kChanged, &gUndoName);
        return;
    }
    CView::DoCommand(command, data);
}
