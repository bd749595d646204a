/*
 * Edits a font description and its text in a dialog whose text field doubles as the sample. Init
 * fills the controls from a description and copies the font into sample_; commands from the
 * controls change sample_, and UpdateSample applies it to the field. DoOk reads the controls back
 * into target_, copies that to the application font, saves the preferences and tells the owner.
 * The functions at the end register the window and its alignment button with the layout code,
 * which creates both by class name.
 */
#include "ui/TextToolWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/KeyEvent.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CPicture.h"
#include "framework/views/SubviewBase.h"
#include "power/CUnits.h"
#include "ui/ApplicationFont.h"
#include "xvt/xvt.h"

namespace {

// The installed families the text can be drawn in at any size (no bitmap faces), in descending
// order, each once.
std::vector<CString> FaceNames()
{
    std::vector<std::string> names;
    std::vector<char*> families(1024, nullptr);
    const int n = xvt_fmap_get_families(nullptr, families.data(), int(families.size()));
    for (int i = 0; i < n; ++i) {
        XVT_BOOLEAN scalable = FALSE;
        int sizes = 0;
        if (families[std::size_t(i)] &&
            xvt_fmap_get_family_sizes(nullptr, families[std::size_t(i)], nullptr, &scalable, 0, &sizes) && scalable)
            names.emplace_back(families[std::size_t(i)]);
        // The library allocated each name, so it is freed whether or not it was taken; names holds
        // its own copy.
        xvt_mem_free(families[std::size_t(i)]);
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    // unique removes only neighbouring duplicates, so it relies on the sort above.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<CString> out;
    for (const std::string& s : names)
        out.emplace_back(s);
    return out;
}

// A place in a text edit as (paragraph, characters from the paragraph's start), which stays the
// same when the paragraph wraps differently.
struct TextPlace {
    T_PNUM par = 0;
    long offset = 0;
};

TextPlace PlaceOf(TXEDIT tx, T_PNUM par, T_LNUM line, T_CNUM ch)
{
    long offset = long(ch);
    for (T_LNUM l = 0; l < line; ++l)
        offset += long(xvt_tx_get_num_chars(tx, par, l));
    return {par, offset};
}

void PlaceToTriple(TXEDIT tx, const TextPlace& place, T_LNUM* line, T_CNUM* ch)
{
    const T_LNUM lines = xvt_tx_get_num_par_lines(tx, place.par);
    long left = place.offset;
    for (T_LNUM l = 0; l < lines; ++l) {
        const long n = long(xvt_tx_get_num_chars(tx, place.par, l));
        if (left <= n && (left < n || l + 1 == lines)) {
            *line = l;
            *ch = T_CNUM(left);
            return;
        }
        left -= n;
    }
    *line = 0;
    *ch = 0;
}

float PxX(const CView* v, double px) { return v->GetUnits() ? v->GetUnits()->PixelsToUnitsX(px) : float(px); }

// Gives 0 for text that does not start with a number, which ChosenSize takes as no choice.
int SizeOf(const std::string& text)
{
    int size = 0;
    std::sscanf(text.c_str(), "%d", &size);
    return size;
}

}  // namespace

TextToolWin::TextToolWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                                 long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    // The alignment buttons join their group, which links itself into the window's keyboard
    // navigation.
    SubviewBase::InitializeSubviews(this);
}

TextToolWin::~TextToolWin() = default;

// These getters give null when the layout has no such view or one of another class, so callers
// test the result.
CNativeTextEdit* TextToolWin::GetField() const { return dynamic_cast<CNativeTextEdit*>(binder_.view1284); }
NListButton* TextToolWin::GetFaceList() const { return dynamic_cast<NListButton*>(binder_.view1285); }
NListButton* TextToolWin::GetSizeList() const { return dynamic_cast<NListButton*>(binder_.view1295); }

CButton* TextToolWin::GetButton(long command) const
{
    switch (command) {
    case kBold:
        return dynamic_cast<CButton*>(binder_.view1287);
    case kItalic:
        return dynamic_cast<CButton*>(binder_.view1288);
    case kUnderline:
        return dynamic_cast<CButton*>(binder_.view1289);
    default:
        return nullptr;
    }
}

TextOptionButton* TextToolWin::GetAlignButton(long command) const
{
    switch (command) {
    case kAlignLeft:
        return dynamic_cast<TextOptionButton*>(binder_.view1290);
    case kAlignCentre:
        return dynamic_cast<TextOptionButton*>(binder_.view1291);
    case kAlignRight:
        return dynamic_cast<TextOptionButton*>(binder_.view1292);
    default:
        return nullptr;
    }
}

void TextToolWin::SelectListItem(NListButton* list, const std::string& text)
{
    if (!list)
        return;
    const std::vector<CString>& items = list->GetItems();
    // Where "Courier New" is not installed, the system's common sans face stands in for it.
    char sans[256] = {};
    if (!xvt_font_map_family("sans-serif", sans, sizeof sans))
        sans[0] = '\0';
    for (const std::string& wanted : {text, std::string("Courier New"), std::string(sans)})
        for (std::size_t i = 0; i < items.size(); ++i)
            if (wanted == items[i].c_str()) {
                list->SelectIndex(long(i));
                return;
            }
    list->SelectIndex(-1);
}

std::string TextToolWin::SelectedText(NListButton* list) const
{
    if (!list)
        return {};
    const long i = list->GetSelectedIndex();
    const std::vector<CString>& items = list->GetItems();
    return i >= 0 && std::size_t(i) < items.size() ? std::string(items[std::size_t(i)].c_str()) : std::string();
}

short TextToolWin::Init(TextWindowOwner* owner, FontDescription* description, bool useApplicationFont)
{
    // Read first, because the application font may serve below both as the target and as the
    // source of the settings shown.
    ReadApplicationFontPreferences();
    owner_ = owner;
    target_ = description ? description : &ApplicationFont();
    // Only the font settings come from shown. The text is still taken from target_, and DoOk still
    // writes to target_.
    const FontDescription& shown = useApplicationFont ? ApplicationFont() : *target_;
    // Kept for ChosenFace and ChosenSize, which return them when the lists have no selection.
    shownFace_ = shown.face.CStr();
    shownSize_ = shown.size;
    if (NListButton* faces = GetFaceList())
        faces->SetItems(FaceNames(), 0);
    // The size list holds the layout's own sizes.
    SelectListItem(GetFaceList(), shown.face.CStr());
    char size[16];
    std::snprintf(size, sizeof size, "%d", int(shown.size));
    SelectListItem(GetSizeList(), size);
    const long styles[3] = {kBold, kItalic, kUnderline};
    for (int i = 0; i < 3; ++i)
        if (CButton* b = GetButton(styles[i]))
            b->Switch(shown.switches[i] ? 1 : 0);
    // The order matches the stored choice and GetAlignment: 0 left, 1 centre, 2 right.
    const long aligns[3] = {kAlignLeft, kAlignCentre, kAlignRight};
    for (int i = 0; i < 3; ++i)
        if (TextOptionButton* b = GetAlignButton(aligns[i]); b && b->GetGroup()) {
            if (shown.choice == i)
                b->GetGroup()->TurnOnMember(b);
            else
                b->GetGroup()->TurnOffMember(b);
        }
    sample_.SetFamily(CString(ChosenFace()));
    sample_.SetSize(ChosenSize());
    // 0x13 covers the three bits handled here, 0x1, 0x2 and 0x10; other style bits are kept. Bold
    // with underline sets 0x11.
    sample_.SetStyle((sample_.GetStyle() & ~0x13ul) | (shown.switches[0] ? 0x1ul : 0) |
                     (shown.switches[1] ? 0x2ul : 0) | (shown.switches[2] ? 0x10ul : 0));
    UpdateSample();
    std::string text;
    for (int32_t i = 0; i < target_->LineCount(); ++i) {
        text += target_->Line(i).CStr();
        if (i + 1 < target_->LineCount())
            text += "\n";
    }
    if (CNativeTextEdit* field = GetField()) {
        // An empty text leaves the field's contents as the layout made them.
        if (!text.empty())
            field->SetText(CString(text));
    }
    Open(0);
    // Follows Open because UpdateSample does not set the focus while the window is hidden.
    FocusField();
    return 1;
}

// The list's selection, or the face Init was given when nothing is selected.
std::string TextToolWin::ChosenFace() const
{
    const std::string face = SelectedText(GetFaceList());
    return face.empty() ? shownFace_ : face;
}

int TextToolWin::ChosenSize() const
{
    // A size of 0 would leave the text with nothing drawn.
    const int size = SizeOf(SelectedText(GetSizeList()));
    // A selected "24" gives 24. With no selection, a shown size of 13 is kept, and one of 0 or
    // less becomes the default.
    if (size > 0)
        return size;
    return shownSize_ > 0 ? shownSize_ : kApplicationFontDefaultSize;
}

void TextToolWin::FocusField()
{
    // The text field takes the keys typed next.
    if (CNativeTextEdit* field = GetField()) {
        field->Activate();
        if (WINDOW tx = field->GetFocusObject())
            xvt_scr_set_focus_vobj(tx);
    }
}

// Changing the font can wrap the text differently, which would make line numbers stale. The
// selection is therefore saved as paragraph offsets before SetFont and turned back into lines
// after it.
void TextToolWin::UpdateSample()
{
    CNativeTextEdit* field = GetField();
    if (!field)
        return;
    const TXEDIT tx = field->GetTextEdit();
    T_PNUM p1 = 0, p2 = 0;
    T_LNUM l1 = 0, l2 = 0;
    T_CNUM c1 = 0, c2 = 0;
    TextPlace from, to;
    if (tx) {
        xvt_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
        from = PlaceOf(tx, p1, l1, c1);
        to = PlaceOf(tx, p2, l2, c2);
    }
    field->SetFont(sample_, 0);
    if (tx) {
        PlaceToTriple(tx, from, &l1, &c1);
        PlaceToTriple(tx, to, &l2, &c2);
        xvt_tx_set_sel(tx, from.par, l1, c1, to.par, l2, c2);
    }
    // Clicking a list or button takes the focus from the text, so it is handed back; during Init
    // the window is not yet visible and this is skipped.
    if (IsVisible())
        FocusField();
}

void TextToolWin::SetSampleStyleBit(unsigned long bit, bool on)
{
    sample_.SetStyle(on ? (sample_.GetStyle() | bit) : (sample_.GetStyle() & ~bit));
    UpdateSample();
}

void TextToolWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case kFaceList:
        sample_.SetFamily(CString(ChosenFace()));
        UpdateSample();
        return;
    case kSizeList:
        sample_.SetSize(ChosenSize());
        UpdateSample();
        return;
    case kBold:
    case kItalic:
    case kUnderline: {
        CButton* b = GetButton(command);
        // The button has already changed when its command arrives, so its state is read, not
        // toggled.
        SetSampleStyleBit(command == kBold ? 0x1ul : command == kItalic ? 0x2ul : 0x10ul, b && b->IsOn());
        return;
    }
    case 20002:
    case 20003:
        return;
    case kOk:
        DoOk(1);
        return;
    case kCancel:
        DoCancel(1);
        return;
    case kAlignLeft:
    case kAlignCentre:
    case kAlignRight:
        // The buttons' group keeps one of them on; the sample does not change.
        return;
    default:
        TModalDialog::DoCommand(command, data);
    }
}

int32_t TextToolWin::GetAlignment() const
{
    if (TextOptionButton* b = GetAlignButton(kAlignCentre); b && b->IsOn())
        return 1;
    if (TextOptionButton* b = GetAlignButton(kAlignRight); b && b->IsOn())
        return 2;
    // Left is also the answer when no alignment button is on.
    return 0;
}

// Returns the lines as they are wrapped on screen, not the paragraphs. DoOk stores them, so a
// wrapped paragraph comes back as several when Init next loads the text.
std::vector<std::string> TextToolWin::DisplayLines() const
{
    std::vector<std::string> lines;
    const CNativeTextEdit* field = GetField();
    const TXEDIT tx = field ? field->GetTextEdit() : NULL_TXEDIT;
    if (!tx || field->GetText().IsEmpty())
        return lines;
    // Line i of the whole text: the paragraphs' own line counts are walked until it falls in one.
    const T_LNUM n = xvt_tx_get_num_lines(tx);
    const T_PNUM pars = xvt_tx_get_num_pars(tx);
    for (T_LNUM i = 0; i < n; ++i) {
        T_LNUM left = i;
        std::string line;
        for (T_PNUM p = 0; p < pars; ++p) {
            const T_LNUM k = xvt_tx_get_num_par_lines(tx, p);
            if (left < k) {
                // If the library gives no text, an empty line is still added, so later lines keep
                // their positions.
                if (const char* text = xvt_tx_get_line(tx, p, left))
                    line = text;
                break;
            }
            left -= k;
        }
        lines.push_back(line);
    }
    return lines;
}

short TextToolWin::DoOk(short close)
{
    // A second OK during closing does nothing, so the description is not written and the owner not
    // told twice.
    if (IsClosing() || !target_)
        return 0;
    target_->SetFace(MBString(ChosenFace().c_str()));
    target_->SetSize(ChosenSize());
    const long styles[3] = {kBold, kItalic, kUnderline};
    for (int i = 0; i < 3; ++i) {
        CButton* b = GetButton(styles[i]);
        target_->SetSwitch(i, b && b->IsOn() ? 1 : 0);
    }
    target_->SetChoice(GetAlignment());
    const std::vector<std::string> lines = DisplayLines();
    target_->SetLineCount(int32_t(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty())
            target_->SetLine(int32_t(i), MBString(lines[i].c_str()));
    // The whole description is copied, its text lines included, so the saved preferences match
    // what was accepted.
    if (target_ != &ApplicationFont())
        ApplicationFont() = *target_;
    WriteApplicationFontPreferences();
    // The owner is copied to a local and the member cleared before closing, since the window may
    // be gone once the base class returns. Only locals are used after that, and the owner hears of
    // it last.
    TextWindowOwner* owner = owner_;
    owner_ = nullptr;
    const short result = TModalDialog::DoOk(close);
    if (owner)
        owner->TextWindowAccepted();
    return result;
}

short TextToolWin::DoCancel(short close)
{
    if (IsClosing())
        return 0;
    // Same order as in DoOk: after the base class has closed the window, only the local copy is
    // used.
    TextWindowOwner* owner = owner_;
    owner_ = nullptr;
    const short result = TModalDialog::DoCancel(close);
    if (owner)
        owner->TextWindowCancelled();
    return result;
}

void TextToolWin::DispatchKey(const KeyEvent& key)
{
    const unsigned code = key.GetCode();
    const bool shift = key.shift != 0 || key.IsShift();
    const bool tab = !key.isVirtual && code == 9 && !shift;
    const bool shiftEnter = !key.isVirtual && (code == 10 || code == 13) && shift;
    // Tab is swallowed and Shift+Enter acts as OK. Shift+Tab and plain Enter fall through to the
    // base class.
    if (tab || shiftEnter) {
        // The field types neither.
        if (CNativeTextEdit* field = GetField())
            field->RefuseKey();
        if (shiftEnter)
            DoOk(1);
        // Returns at once, as DoOk may have closed the window.
        return;
    }
    TModalDialog::DispatchKey(key);
}

TextToolWin* OpenTextToolWindow(TextWindowOwner* owner, FontDescription* description, bool useApplicationFont)
{
    CWindow* window = MakeDialogWindow(TextToolWin::kLayoutId);
    auto* text = dynamic_cast<TextToolWin*>(window);
    if (!text) {
        // A window of another class is closed here, as the caller gets null and could not close
        // it.
        if (window)
            window->Close();
        return nullptr;
    }
    text->Init(owner, description, useApplicationFont);
    return text;
}

void TextOptionButton::StateChanged()
{
    const long command = GetCommand();
    // Only the button going on reports, so a change within the group sends one command and not a
    // second for the button going off.
    if (IsOn() && command != 20003)
        DoCommand(command, this);
}

void TextOptionButton::SetFace(CView* face, bool fitted)
{
    if (!face || !fitted)
        return;
    // The button is sized round its picture with a border of 7 pixels in all, half on each side.
    // Where units equal pixels, a 20 by 16 picture sits at 3.5, 3.5 in a button of 27 by 23.
    const float border = PxX(this, 7);
    CRect f = face->GetFrame();
    const float width = f.right - f.left, height = f.bottom - f.top;
    face->Resize(CRect(border / 2, border / 2, border / 2 + width, border / 2 + height));
    const CRect own = GetFrame();
    SetFrame(CRect(own.left, own.top, own.left + width + border, own.top + height + border));
}

void TextOptionButton::DrawFace(const CRect& clip, bool on)
{
    // The button's own face goes first and the subviews after it, so the picture lies on top.
    CButton::DrawFace(this, on);
    CSubview::Draw(clip);
}

void RegisterTextOptionButtonClass()
{
    RegisterLayoutClass(
        "TextOptionButton", &MakeLayoutView<TextOptionButton>,
        [](const ViewDescription& d, CObjectRWC* object, PAFactory*) {
            auto* button = dynamic_cast<TextOptionButton*>(object);
            // The picture is created as the button's subview, and SetFace then fits the button to
            // it only if the description asks for that.
            if (button && !d.faceNone && d.facePicture)
                button->SetFace(MakeLayoutPicture(button, CPoint(d.faceAt[0], d.faceAt[1]), d.facePicture), d.fitted);
        });
}

void RegisterTextToolWindowClass()
{
    RegisterLayoutClass("TextToolWin", [](const ViewDescription& d, CObjectRWC* document) -> CObjectRWC* {
        // The creator is handed a plain object; unless it is a document no window is made, and
        // OpenTextToolWindow then returns null.
        auto* doc = dynamic_cast<CDocument*>(document);
        if (!doc)
            return nullptr;
        return new TextToolWin(doc, CRect(d.place[0], d.place[1], d.place[2], d.place[3]),
                                   CGlobalClassLib::GetNullString(), d.attributes, d.windowType, d.menuBar);
    });
}
