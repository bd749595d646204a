/*
 * A native radio button whose enclosure must be its own group; its action activates it, selects
 * its id in the group and sends its command.
 */
#include "framework/core/CRadioGroup.h"
#include "power/CFont.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(NRadioButton, 20028, "NRadioButton", CNativeView)

NRadioButton::NRadioButton(CSubview* enclosure, const CRect& frame, CRadioGroup* group, long attributes,
                           const CString& title)
    : CNativeView(enclosure, frame, 13, attributes, title), group_(group)
{
    if (!PwrIsKindOf<CRadioGroup>(enclosure) || enclosure != group)
        PwrFatalError(6550, "XVTCustom/NRadioButton", 443);
}

void NRadioButton::NativeAction()
{
    Activate();
    group_->SelectById(GetId());
    // Sent last, so that a command handler runs after the group has been told of the selection.
    DoCommand(GetCommand(), this);
}
