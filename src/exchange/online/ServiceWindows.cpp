/*
 * Runs the modal windows that ask for the user's name and film, the picture quality and the
 * billing data. Each dialog is built from a layout whose views are reached through binder_, and
 * the entries go into static values that outlive the window. Field commands store entries as they
 * change, and CollectFields reads the views once more on OK. The answer travels through a pointer
 * to a local of RunModal, written by the destructor, because the dialog no longer exists when the
 * modal loop returns.
 */
#include "exchange/online/ServiceWindows.h"

#include <cstdlib>

#include "framework/core/CRadioGroup.h"
#include "framework/views/EditField.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/views/PAFactory.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "foundation/Preferences.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "ui/TShowBitmap.h"
#include "ui/TipsFolder.h"
#include "xvt/xvt.h"

namespace {

// A null view or one of another class gives an empty text, the same as an empty field.
std::string FieldText(CObjectRWC* view)
{
    if (auto* field = dynamic_cast<CNativeTextEdit*>(view))
        return field->GetText().c_str();
    return {};
}

}  // namespace

// ---- the base ----

ServiceDialog::~ServiceDialog()
{
    // Null unless RunModal started the window; a dialog opened another way has nobody waiting for
    // the answer.
    if (result_)
        *result_ = answer_;
}

// No member may be touched after Open, since the object has been destroyed by then; only the local
// result is left to return.
short ServiceDialog::RunModal()
{
    short result = 0;
    result_ = &result;
    Open(1);  // the window is gone when this returns
    return result;
}

// The fields are read and the answer set before the base class closes the window, because the
// views and this object may be gone afterwards. A second OK during closing is ignored.
short ServiceDialog::DoOk(short close)
{
    if (IsClosing())
        return 0;
    CollectFields();
    answer_ = 1;
    return TModalDialog::DoOk(close);
}

short ServiceDialog::DoCancel(short close)
{
    // While the window is already closing, a late cancel must not overwrite an accepted answer.
    if (!IsClosing())
        answer_ = 0;
    return TModalDialog::DoCancel(close);
}

void ServiceDialog::DoCommand(long command, CObjectRWC* data)
{
    if (command == okCommand_) {
        DoOk(1);
        return;
    }
    if (command == cancelCommand_) {
        DoCancel(1);
        return;
    }
    if (command == 20002 || command == 20003)
        return;
    TModalDialog::DoCommand(command, data);
}

// Code 20003 is dropped silently; other codes that arrive here are shown to the user with the
// window's title.
void ServiceDialog::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

// ---- name and film id ----

std::string& ZezudEzoEnter::KeptName()
{
    // Lives until the program ends, so the next window and the callers can still read the last
    // entry.
    static std::string kept;
    return kept;
}

std::string& ZezudEzoEnter::KeptFilmId()
{
    static std::string kept;
    return kept;
}

ZezudEzoEnter::ZezudEzoEnter(CDocument* document, const CRect& frame, const CString& title, long attributes,
                                   long windowType, long menuBarId)
    : ServiceDialog(document, frame, title, attributes, windowType, menuBarId)
{
    SetButtons(kOk, kCancel);
    // Fills binder_ with the created views; until then the fields cannot be read.
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

void ZezudEzoEnter::CollectFields()
{
    // A field left as the layout shows it keeps the text of the previous use.
    const std::string name = FieldText(binder_.view2554), film = FieldText(binder_.view2556);
    if (!name.empty())
        KeptName() = name;
    if (!film.empty())
        KeptFilmId() = film;
}

// An emptied field is stored as empty here, unlike in CollectFields, which skips empty texts.
// Entries are kept at once, so Cancel does not take them back.
void ZezudEzoEnter::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kNameChanged:
        KeptName() = FieldText(binder_.view2554);
        break;
    case kFilmChanged:
        KeptFilmId() = FieldText(binder_.view2556);
        break;
    default:
        ServiceDialog::DoCommand(command, data);
        break;
    }
}

// ---- picture quality ----

int32_t& ZezudEzoQuality::ChosenQuality()
{
    static int32_t quality = 1;
    return quality;
}

ZezudEzoQuality::ZezudEzoQuality(CDocument* document, const CRect& frame, const CString& title,
                                       long attributes, long windowType, long menuBarId)
    : ServiceDialog(document, frame, title, attributes, windowType, menuBarId)
{
    SetButtons(kOk, kCancel);
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    // Each window starts at 1 again, whatever was chosen before, and the matching button is
    // selected so that display and value agree.
    ChosenQuality() = 1;
    if (auto* group = dynamic_cast<CRadioGroup*>(binder_.view2654))
        if (auto* medium = dynamic_cast<CView*>(binder_.view2661))
            group->SelectById(medium->GetId());
}

// Translates the selected button's id into its position in the array: 0, 1 or 2. If no button
// matches, the choice made so far stays.
void ZezudEzoQuality::CollectFields()
{
    auto* group = dynamic_cast<CRadioGroup*>(binder_.view2654);
    if (!group)
        return;
    const long selected = group->GetSelectedId();
    const CObjectRWC* buttons[] = {binder_.view2656, binder_.view2661, binder_.view2664};
    for (int q = 0; q < 3; ++q)
        if (auto* b = dynamic_cast<const CView*>(buttons[q]); b && b->GetId() == selected)
            ChosenQuality() = q;
}

void ZezudEzoQuality::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kLow:
    case kMedium:
    case kHigh:
        // Relies on the three commands being numbered consecutively from kLow: the one two above
        // it gives quality 2.
        ChosenQuality() = int32_t(command - kLow);
        break;
    default:
        ServiceDialog::DoCommand(command, data);
        break;
    }
}

// ---- billing ----

BillingValues& BillingValues::Get()
{
    // One set of values for the whole run, shared by the billing window and its callers.
    static BillingValues values;
    return values;
}

// Copies the card data to the kept fields or clears them. The current card fields stay as they
// are, so a running order can still use them; the next LoadFields replaces them with the kept
// ones.
void BillingValues::KeepCard(bool keep)
{
    keptCard = keep ? creditCard : std::string();
    keptMonth = keep ? expMonth : 0;
    keptYear = keep ? expYear : 0;
}

// The record points into this object's strings and owns nothing. It is valid only while these
// values exist unchanged, so it should be made just before use and not stored.
OpcBillingRecord BillingValues::MakeRecord() const
{
    OpcBillingRecord r;
    r.name = name.c_str();
    r.phone = phone.c_str();
    r.email = email.c_str();
    r.street = street.c_str();
    r.city = city.c_str();
    r.state = state.c_str();
    r.country = country.c_str();
    r.zipCode = zipCode.c_str();
    r.creditCard = creditCard.c_str();
    r.expMonth = expMonth;
    r.expYear = expYear;
    r.kind = 2;
    return r;
}

namespace {

// The text values in the order of their field commands (17505 on).
std::string* TextValue(BillingValues& v, long command)
{
    // Commands outside 17505 to 17513 give null. Callers that dereference the result have to stay
    // inside that range.
    switch (command) {
    case 17505: return &v.name;
    case 17506: return &v.city;
    case 17507: return &v.street;
    case 17508: return &v.state;
    case 17509: return &v.zipCode;
    case 17510: return &v.country;
    case 17511: return &v.phone;
    case 17512: return &v.email;
    case 17513: return &v.creditCard;
    default: return nullptr;
    }
}

// Runs in parallel with the command list below, so both must change together: index 1 pairs
// "Street" with 17507 and index 2 "City" with 17506. The card number has no entry, which keeps it
// out of the stored texts.
const char* const kStoredTexts[] = {"Name", "Street", "City", "State", "ZipCode", "Country", "Phone", "EMail"};
const long kStoredTextCommands[] = {17505, 17507, 17506, 17508, 17509, 17510, 17511, 17512};

}  // namespace

ZezudEzoBilling::ZezudEzoBilling(CDocument* document, const CRect& frame, const CString& title,
                                         long attributes, long windowType, long menuBarId)
    : ServiceDialog(document, frame, title, attributes, windowType, menuBarId)
{
    SetButtons(kOk, kCancel);
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

// Finds the edit field for a command. The result is null for an unknown command or a view of
// another class, so callers test it.
EditField* ZezudEzoBilling::Field(long command) const
{
    CObjectRWC* view = nullptr;
    switch (command) {
    case 17505: view = binder_.view2582; break;
    case 17506: view = binder_.view2593; break;
    case 17507: view = binder_.view2587; break;
    case 17508: view = binder_.view2598; break;
    case 17509: view = binder_.view2603; break;
    case 17510: view = binder_.view2608; break;
    case 17511: view = binder_.view2613; break;
    case 17512: view = binder_.view2618; break;
    case 17513: view = binder_.view2623; break;
    case 17514: view = binder_.view2628; break;
    case 17515: view = binder_.view2633; break;
    default: break;
    }
    return dynamic_cast<EditField*>(view);
}

// Takes the contact texts from the user's preferences and the card data from the kept fields, then
// shows them. Texts missing in the section become empty; without a section the present ones stay.
void ZezudEzoBilling::LoadFields()
{
    BillingValues& v = BillingValues::Get();
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefUser);
    if (section) {
        for (std::size_t i = 0; i < std::size(kStoredTexts); ++i) {
            String text;
            section->ReadString(String(kStoredTexts[i]), text, String(""));
            *TextValue(v, kStoredTextCommands[i]) = text.CStr();
        }
        // Card data stored in the clear by an earlier version is taken into this run and removed.
        bool stored = false;
        // Looks for the names first, because reading absent values would replace a card kept
        // during this run with empty defaults. Deleting waits until the loop is over, as it would
        // shift the indexes.
        for (uint32_t i = 0; i < section->CountValues(); ++i) {
            String n;
            section->ValueName(n, i);
            const std::string name = n.CStr();
            stored = stored || name == "CreditCard" || name == "ExpMonth" || name == "ExpYear";
        }
        if (stored) {
            String card;
            section->ReadString(String("CreditCard"), card, String(""));
            section->ReadLong(String("ExpMonth"), v.keptMonth, 0);
            section->ReadLong(String("ExpYear"), v.keptYear, 0);
            v.keptCard = card.CStr();
            for (const char* name : {"CreditCard", "ExpMonth", "ExpYear"})
                section->DeleteValue(String(name));
        }
    }
    // A card that was entered but not kept through KeepCard disappears here. The box starts
    // checked if any of the three kept values is set.
    v.creditCard = v.keptCard;
    v.expMonth = v.keptMonth;
    v.expYear = v.keptYear;
    v.keepCard = (!v.creditCard.empty() || v.expMonth != 0 || v.expYear != 0) ? 1 : 0;
    ShowValues();
}

void ZezudEzoBilling::ShowValues()
{
    const BillingValues& v = BillingValues::Get();
    for (long c = 17505; c <= 17513; ++c)
        if (EditField* f = Field(c))
            f->SetText(CString(TextValue(const_cast<BillingValues&>(v), c)->c_str()));
    if (EditField* f = Field(kExpMonth))
        f->SetText(CString(std::to_string(v.expMonth).c_str()));
    if (EditField* f = Field(kExpYear))
        f->SetText(CString(std::to_string(v.expYear).c_str()));
    if (auto* box = dynamic_cast<NCheckBox*>(binder_.view2639))
        box->SetChecked(v.keepCard != 0);
}

// Copies the views into the shared values; a field that cannot be found leaves its value alone.
void ZezudEzoBilling::CollectFields()
{
    BillingValues& v = BillingValues::Get();
    for (long c = 17505; c <= 17513; ++c)
        if (EditField* f = Field(c))
            *TextValue(v, c) = f->GetText().c_str();
    // Base 10 is explicit so that "08" reads as 8 and not as an octal number. Text without leading
    // digits gives 0.
    if (EditField* f = Field(kExpMonth))
        v.expMonth = int32_t(std::strtol(f->GetText().c_str(), nullptr, 10));
    if (EditField* f = Field(kExpYear))
        v.expYear = int32_t(std::strtol(f->GetText().c_str(), nullptr, 10));
    if (auto* box = dynamic_cast<NCheckBox*>(binder_.view2639))
        v.keepCard = box->IsChecked() ? 1 : 0;
}

void ZezudEzoBilling::DoCommand(long command, CObjectRWC* data)
{
    BillingValues& v = BillingValues::Get();
    // Must match the range for which TextValue returns a pointer, as the result is dereferenced
    // unchecked. Changes reach the shared values at once and remain after Cancel.
    if (command >= 17505 && command <= 17513) {
        if (EditField* f = Field(command))
            *TextValue(v, command) = f->GetText().c_str();
        return;
    }
    switch (command) {
    case kExpMonth:
    case kExpYear:
        if (EditField* f = Field(command))
            (command == kExpMonth ? v.expMonth : v.expYear) = int32_t(std::strtol(f->GetText().c_str(), nullptr, 10));
        break;
    // Only notes the wish; the card is copied or cleared when KeepCard is called.
    case kKeepCard:
        v.keepCard = 1;
        break;
    case kForgetCard:
        v.keepCard = 0;
        break;
    default:
        ServiceDialog::DoCommand(command, data);
        break;
    }
}

// With load false the window shows the values as they stand, including an unkept card that
// LoadFields would drop.
short ZezudEzoBilling::RunModal(bool load)
{
    if (load)
        LoadFields();
    else
        ShowValues();
    return ServiceDialog::RunModal();
}

// ---- running them ----

short RunEnterWindow()
{
    // The dialog destroys itself in RunModal, so it is not deleted here. A window that could not
    // be made returns 0, the same as Cancel.
    auto* w = MakeDialog<ZezudEzoEnter>(ZezudEzoEnter::kLayoutId);
    return w ? w->RunModal() : 0;
}

short RunQualityWindow()
{
    auto* w = MakeDialog<ZezudEzoQuality>(ZezudEzoQuality::kLayoutId);
    return w ? w->RunModal() : 0;
}

short RunBillingWindow(bool load)
{
    auto* w = MakeDialog<ZezudEzoBilling>(ZezudEzoBilling::kLayoutId);
    return w ? w->RunModal(load) : 0;
}

// The picture is loaded once just to learn whether it exists, and freed at once. Without it there
// is nothing to confirm and the answer is 1; if the dialog cannot be made the answer is 0.
short ShowInternetConfirmWindow()
{
    const String picture("aiaa");
    if (XVT_IMAGE image = LoadTipsFolderBitmap(picture))
        xvt_image_destroy(image);
    else
        return 1;
    auto* confirm = MakeDialog<TShowBitmap>(TShowBitmap::kLayoutId);
    if (!confirm)
        return 0;
    // "OK" and Cancel, as the text in the picture says.
    confirm->SetVariant(1);
    return confirm->Run(picture);
}

void RegisterServiceWindows()
{
    // Pairs each class name with the function that makes its window; a further service window
    // needs its own entry to be found by name.
    RegisterLayoutClass("ZezudEzoEnter", &MakeLayoutWindow<ZezudEzoEnter>);
    RegisterLayoutClass("ZezudEzoQuality", &MakeLayoutWindow<ZezudEzoQuality>);
    RegisterLayoutClass("ZezudEzoBilling", &MakeLayoutWindow<ZezudEzoBilling>);
}
