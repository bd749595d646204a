/*
 * Lays out a heading, four radio buttons and a number field with its unit text, and keeps the
 * buttons and the field in step. Commands from either side arrive in DoCommand, which updates the
 * other side and then sends on the chooser's own command, so the enclosing window can read the new
 * value with GetResolution. The last function registers this class and the exchange windows with
 * the layouts.
 */
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/dialogs/PhotoSearch.h"

#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/ServiceWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/core/CNAV.h"
#include "framework/core/CRadioGroup.h"
#include "framework/views/EditField.h"
#include "framework/core/CKitViews.h"
#include "layouts/app/LayoutCatalogue.h"
#include "power/CString.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(TResolutionChooser, 1002, "TResolutionChooser", CSubview)

namespace {

// Commands of the choices and of an edit of the number field; the chooser keeps them.
constexpr long kFirstChoiceCommand = 18340;
constexpr long kFieldEditedCommand = 18344;
constexpr long kNoCommand = 20003;

constexpr long kTitleString = 1834;
constexpr long kChoiceStrings[4] = {1028, 1084, 1122, 1030};
constexpr long kDpiString = 1098;
constexpr long kTooLargeString = 20092;

constexpr float kChoiceDpi[3] = {72.0f, 150.0f, 300.0f};

// Equal within a thousandth of the value; values of 0.00001 or less equal only each other.
bool SameResolution(float value, float dpi)
{
    const float tiny = 0.00001f;
    if (std::fabs(value) <= tiny || std::fabs(dpi) <= tiny)
        return std::fabs(value) <= tiny && std::fabs(dpi) <= tiny;
    // The first argument sets the tolerance: 150.1 against 150 differs by 0.1, within 0.1501, and
    // matches; 72.1 against 72 differs by 0.1, over 0.0721, and does not.
    return std::fabs(value - dpi) <= 0.001f * std::fabs(value);
}

}  // namespace

TResolutionChooser::TResolutionChooser(CSubview* enclosure, const CRect& frame, float dpi)
    : CSubview(enclosure, frame)
{
    // The group comes first so that the texts over its area draw after it.
    group_ = new CRadioGroup(this, CPoint(0, 0), 0);
    title_ = new CText(this, CPoint(0, 0), CString(kTitleString));
    // The heading takes its whole text line; the four choices share the frame's height below it,
    // one under the other (a frame too low for them grows).
    float line = title_->GetTextHeight();
    if (line <= 0)
        line = 12;
    CRect titleFrame = title_->GetFrame();
    titleFrame.bottom = titleFrame.top + line;
    title_->SetFrame(titleFrame);
    long box = xvt_vobj_get_attr(xvt_vobj_get_attr(NULL_WIN, 300), 205);
    if (box <= 0)
        box = 13;
    const float choice = GetUnits() ? GetUnits()->PixelsToUnitsY(box) : static_cast<float>(box);
    const float first = line + 2;
    float step = 2 * line;
    if (frame.Height() > 0)
        step = std::max(choice + 4, (frame.Height() - first - (line + 2)) / 3);  // the last row holds the field
    for (int i = 0; i < 4; ++i)
        buttonIds_[i] = group_->AddButton(CPoint(20, first + i * step), CString(kChoiceStrings[i]),
                                          kFirstChoiceCommand + i, 0, 0);
    // The button's frame is relative to the group, so the group's origin is added to place the
    // field beside Custom.
    CRect custom = group_->FindSubviewById(buttonIds_[kCustom])->GetFrame();
    const CRect g = group_->GetFrame();
    const float x = g.left + custom.right + 4;
    const float y = g.top + custom.top - 2;
    field_ = new RealField(this, CRect(x, y, x + 60, y + line + 2));
    field_->SetChangeCommand(kFieldEditedCommand);
    unit_ = new CText(this, CPoint(x + 64, g.top + custom.top), CString(kDpiString));
    // Comes last because it uses both the buttons and the field.
    SetResolution(dpi);
}

CNAV* TResolutionChooser::CreateNavigator()
{
    auto* nav = new CNAV(this);
    nav->AddSubviews(this);
    nav->SetKeyBinding(KeyEvent(9u, 0, 0), NavDirection(0, 1));
    nav->SetKeyBinding(KeyEvent(315u), NavDirection(180, 1));
    nav->SetWrapMode(2);
    nav->SetRestartOnEntry(1);
    return nav;
}

float TResolutionChooser::ChoiceResolution(int choice)
{
    // Custom and numbers out of range give 0, which is no usable resolution.
    return choice >= 0 && choice < 3 ? kChoiceDpi[choice] : 0.0f;
}

int TResolutionChooser::ChoiceFor(float dpi)
{
    for (int i = 0; i < 3; ++i)
        if (SameResolution(dpi, kChoiceDpi[i]))
            return i;
    return kCustom;
}

void TResolutionChooser::Select(int choice) { group_->SelectById(buttonIds_[choice]); }

int TResolutionChooser::GetChoice() const
{
    // The id -1 stands for no selection and must not match an entry of buttonIds_ still at its
    // initial -1.
    const long id = group_->GetSelectedId();
    for (int i = 0; i < 4; ++i)
        if (id != -1 && buttonIds_[i] == id)
            return i;
    return -1;
}

void TResolutionChooser::SetResolution(float dpi)
{
    Select(ChoiceFor(dpi));
    // The field gets the exact value: 299.8 selects the 300 choice but still shows 299.8.
    field_->SetValue(dpi);
}

float TResolutionChooser::GetResolution()
{
    const float dpi = field_->GetValue();
    // Written as a negation so that NaN is refused too; exactly 5000 passes. Zero and negative
    // values also pass, and the caller has to sort them out.
    if (!(dpi <= kMaxResolution)) {
        field_->SetValue(0);
        std::string text = CString(kTooLargeString).str();
        const std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, "5000");
        // The text goes in as an argument, so a percent sign in it is not read as a format.
        xvt_dm_post_error("%s", text.c_str());
        return 0;
    }
    return dpi;
}

void TResolutionChooser::DoCommand(long command, CObjectRWC* data)
{
    if (command >= kFirstChoiceCommand && command < kFirstChoiceCommand + 3) {
        // The field must hold the new value before Changed runs, because the window reads the
        // resolution from it. Command 18342, for example, writes 300.
        field_->SetValue(kChoiceDpi[command - kFirstChoiceCommand]);
        Changed(data);
        return;
    }
    // Choosing Custom leaves the number as it is, so there is no change to report.
    if (command == kFirstChoiceCommand + kCustom)
        return;
    if (command == kFieldEditedCommand) {
        // Any edit selects Custom, even when the number typed equals a fixed choice.
        if (GetChoice() != kCustom)
            Select(kCustom);
        Changed(data);
        return;
    }
    CSubview::DoCommand(command, data);
}

void TResolutionChooser::Changed(CObjectRWC* data)
{
    // The chooser's own command (3 in the save-as windows) tells its window the resolution changed.
    if (GetCommand() != kNoCommand)
        CSubview::DoCommand(GetCommand(), data);
}

void TResolutionChooser::Enable()
{
    CSubview::Enable();
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->EnableAll();
}

void TResolutionChooser::Disable()
{
    CSubview::Disable();
    for (std::size_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->DisableAll();
}

void RegisterExchangeLayoutClasses()
{
    RegisterSaveAsWindows();
    RegisterPhotoSearchWindows();
    RegisterConverterWindow();
    RegisterServiceWindows();
    RegisterLayoutClass("TResolutionChooser", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        auto* e = dynamic_cast<CSubview*>(enclosure);
        // Without an argument the chooser starts at 300; text that is no number gives 0, which
        // selects Custom.
        const float dpi = d.args.empty() ? 300.0f : std::strtof(d.args[0].c_str(), nullptr);
        return e ? new TResolutionChooser(e, CRect(d.place[0], d.place[1], d.place[2], d.place[3]), dpi) : nullptr;
    });
}
