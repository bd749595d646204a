#include "ui/ColorChooser.h"

#include "classlib/CKitViews.h"
#include "foundation/Preferences.h"
#include "power/CObjectRWC.h"
#include "ui/ColorButton.h"
#include "ui/HelpContext.h"
#include "xvt/xvt.h"

namespace {
CString Text(long id)
{
    char buffer[256] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return CString(buffer);
}

void ColorsSection(PrefKeyRef& out) { GetPrefSection(out, "Colors", kPrefUser); }

// The undo name's id, handed on as the command's data.
struct UndoNameData : CObjectRWC {
    int32_t id = 0;
};
UndoNameData gUndoName;
}  // namespace

// The views of its description 1539, made in that description's order.
ColorChooser::ColorChooser(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame)
{
    swatch_ = new ColorDialogSwatch(this, CRect(2, 17, 42, 39));
    swatch_->SetCommand(kChanged);
    colorLabel_ = new CText(this, CRect(4, 0, 31, 15), Text(1762));
    filterLabel_ = new CText(this, CRect(50, 0, 75, 15), Text(1114));
    filterButton_ = new CButton(this, CRect(44, 17, 84, 39), 1);
    filterButton_->SetCommands(kFilterPressed, 20003, 20003, 20003);
    filterButton_->SetTitle(Text(1466));
}

void ColorChooser::LoadColor()
{
    SetSelectedView(nullptr);
    PrefKeyRef colors;
    ColorsSection(colors);
    int32_t value = 0;
    if (colors)
        colors->ReadLong(String("ColorChooserColor"), value, 0);
    filter_ = 0;
    SetColor(static_cast<uint32_t>(value));
    filterButton_->Switch(0);
    if (HelpManagerBase* help = HelpManagerBase::Get()) {
        help->SetHelpContext(swatch_, XHelpContext::FromTexts(19010));
        help->SetHelpContext(filterButton_, XHelpContext::FromTexts(19014));
    }
}

void ColorChooser::SetColor(uint32_t color)
{
    swatch_->SetColor(color, swatch_->GetBorderWidth(), swatch_->GetLightColor(), swatch_->GetDarkColor());
    swatch_->SetFill(1, ToolkitColor(color), 1);
}

uint32_t ColorChooser::GetColor() const { return swatch_->GetColor(); }

void ColorChooser::SetFilterHint(short on)
{
    if (HelpManagerBase* help = HelpManagerBase::Get())
        help->SetHelpContext(filterButton_, XHelpContext::FromTexts(on ? 19012 : 19014));
}

void ColorChooser::SetFilter(short on)
{
    on = on ? 1 : 0;
    if (on == filter_)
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
        undoName_ = gUndoName.id = filter_ ? 17088 : 17086;
        SetFilter(filter_ ? 0 : 1);
        CView::DoCommand(kChanged, &gUndoName);
        return;
    }
    CView::DoCommand(command, data);
}
