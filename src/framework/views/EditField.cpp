/*
 * Implements entry fields that check text twice. TranslateKey first filters the typed character,
 * then Reformat tests the whole text and puts back the copy DoKey took before the key. Subclasses
 * supply FilterChar and IsValidText for whole numbers, percentages and reals, and convert values
 * through the global locale. Enter reports the same command as losing the focus.
 */
#include "framework/views/EditField.h"

#include "framework/core/CApplication.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "rw/RWLocale.h"
#include "xvt/xvt.h"

namespace {
bool ReadLong(const CString& text, long* value) { return RWLocale::global().stringToNum(RWCString(text.c_str()), value); }
bool ReadDouble(const CString& text, double* value)
{
    return RWLocale::global().stringToNum(RWCString(text.c_str()), value);
}
// An empty text or a lone minus is not a number yet but must pass, or typing "-5" would be undone
// at the first character.
bool EntryInProgress(const CString& text) { return text.IsEmpty() || text == "-"; }
}  // namespace

// Edit field.

EditField::EditField(CSubview* enclosure, const CRect& frame, short selectOnFocus)
    : CNativeTextEdit(enclosure, frame, 0x10, 1000.0f, 1000)
{
    Init(selectOnFocus, 0x10 | 0x80, 1000.0f, 1000);
}

EditField::EditField(CSubview* enclosure, const CRect& frame, short selectOnFocus, unsigned short extra, float margin,
                     long limit)
    : CNativeTextEdit(enclosure, frame, static_cast<unsigned short>(0x10 | extra), margin, limit)
{
    Init(selectOnFocus, static_cast<unsigned short>(0x10 | 0x80 | extra), margin, limit);
}

void EditField::Init(short selectOnFocus, unsigned short attributes, float margin, long limit)
{
    // The field is set up a second time with its final attributes; the current text, visibility
    // and glue are passed back in so that they carry over.
    Deactivate();
    SetUp(attributes, margin, limit, GetText(), selectOnFocus, IsVisible(), GetGlue());
    // Replaces the event handler with this class's own, and has to follow SetUp so that it acts on
    // the text edit in use afterwards.
    if (TXEDIT tx = GetTextEdit())
        xvt_win_set_handler(tx, &EditField::HandleEvent);
}

long EditField::HandleEvent(WINDOW win, EVENT* ev)
{
    long result = CNativeTextEdit::HandleEvent(win, ev);
    // After a character the application's queued messages are processed at once, once the base
    // class has handled the key.
    if (ev && ev->type == E_CHAR)
        if (CGlobalClassLib* g = CGlobalClassLib::Get())
            if (CApplication* app = g->GetApplication())
                app->ProcessQueuedMessages();
    return result;
}

void EditField::DoKey(const KeyEvent& key)
{
    // Must be taken before the key changes the text; Reformat falls back to it.
    previous_ = GetText();
    CNativeTextEdit::DoKey(key);
}

void EditField::SetCommand(long command)
{
    // The view's own command is fixed at 20003. The caller's command goes into the focus-lost slot
    // instead, where TranslateKey finds it for Enter.
    CView::SetCommand(20003);
    SetFocusCommands(GetFocusGainedCommand(), command);
}

unsigned short EditField::SetAttribute(unsigned short bits, short on)
{
    // Keeps bit 0x80 set whatever the caller asks: switching 0x10 on passes 0x90, and switching
    // 0x90 off passes only 0x10.
    if (on)
        return CNativeTextEdit::SetAttribute(static_cast<unsigned short>(bits | 0x80), 1);
    return CNativeTextEdit::SetAttribute(static_cast<unsigned short>(bits & ~0x80), 0);
}

unsigned EditField::TranslateKey(const KeyEvent& key)
{
    unsigned code = key.GetCode();
    if (key.control)
        return code;
    // Enter sends the command without leaving the field, and the code is still passed on.
    if (code == 13 || code == 3) {
        SendCommand(GetFocusLostCommand());
        return code;
    }
    // Tab and back-tab are refused as text.
    if (code == 9 || (code == K_BTAB && key.isVirtual))
        return 0;
    return FilterChar(code, key.isVirtual);
}

void EditField::Reformat()
{
    CNativeTextEdit::Reformat();
    CString t = GetText();
    // Empty text is left alone without asking IsValidText, so a field can always be cleared.
    if (!t.IsEmpty() && !IsValidText(t))
        SetText(previous_);
}

CString EditField::GetValueText()
{
    if (!IsValidText(GetText()))
        SetText("0");
    return GetText();
}

// Numeric fields.

NumericField::NumericField(CSubview* enclosure, const CRect& frame, float margin, long limit)
    : EditField(enclosure, frame, 1, 0xF00, margin, limit)
{
}

void NumericField::DoKey(const KeyEvent& key)
{
    // The Insert key is swallowed before the base class sees it.
    if (key.GetCode() == K_INS && key.isVirtual)
        return;
    EditField::DoKey(key);
}

unsigned short NumericField::SetAttribute(unsigned short bits, short on)
{
    // Works like the base method for the bits 0xF00, and both layers apply: switching 0x10 on ends
    // as 0xF90, switching 0xFFF off ends as 0x07F.
    if (on)
        return EditField::SetAttribute(static_cast<unsigned short>(bits | 0xF00), 1);
    return EditField::SetAttribute(static_cast<unsigned short>(bits & ~0xF00), 0);
}

void NumericField::ShowText(const CString& text)
{
    TXEDIT tx = GetTextEdit();
    if (IsActive() && tx) {
        T_PNUM p1, p2;
        T_LNUM l1, l2;
        T_CNUM c1, c2;
        // The selection is read before the text is replaced and set again afterwards, so a rewrite
        // during typing does not move the user's caret.
        xvt_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
        SetText(text);
        xvt_tx_set_sel(tx, p1, l1, c1, p2, l2, c2);
    } else {
        SetText(text);
    }
}

unsigned NumberEditField::FilterChar(unsigned code, short virtualKey)
{
    // Keypad digits become characters, K_KP0 + 7 giving '7', and other virtual keys such as arrows
    // pass. Among plain characters only digits, backspace and delete get through; a minus gives 0.
    if (virtualKey)
        return code >= K_KP0 && code <= K_KP0 + 9 ? code - K_KP0 + '0' : code;
    if (code == 127 || code == 8 || (code >= '0' && code <= '9'))
        return code;
    return 0;
}

short NumberEditField::IsValidText(const CString& text)
{
    long v;
    return ReadLong(text, &v) || EntryInProgress(text);
}

void NumberEditField::SetValue(float value)
{
    // The cast drops the fraction, so 7.9 shows as 7 and -7.9 as -7.
    ShowText(CString(RWLocale::global().asString(static_cast<long>(value)).data()));
}

float NumberEditField::GetValue()
{
    if (!IsValidText(GetText()))
        SetText("0");
    long v = 0;
    // Empty text and a lone minus count as valid but cannot be read, so they answer 0 and stay in
    // the field.
    if (!ReadLong(GetText(), &v))
        return 0;
    return static_cast<float>(v);
}

// Checking also corrects: "150" makes the field show 100 and still answers valid, so Reformat does
// not bring back the previous text. Unlike the base class, a lone minus is refused.
short PercentIntegerField::IsValidText(const CString& text)
{
    long v;
    if (ReadLong(text, &v)) {
        if (v < 0)
            SetValue(0);
        else if (v > 100)
            SetValue(100);
        return 1;
    }
    return text.IsEmpty();
}

unsigned RealField::FilterChar(unsigned code, short virtualKey)
{
    if (virtualKey && code >= K_KP0 && code <= K_KP0 + 9)
        return code - K_KP0 + '0';
    if (virtualKey && code == K_KP_SUB)
        return '-';
    // Other characters pass unfiltered; a wrong one is caught when Reformat tests the whole text.
    return code;
}

short RealField::IsValidText(const CString& text)
{
    double v;
    return ReadDouble(text, &v) || EntryInProgress(text);
}

void RealField::SetValue(float value)
{
    // Shows one digit after the decimal separator, so 12.34 appears as 12.3 and the field no
    // longer holds the full value.
    ShowText(CString(RWLocale::global().asString(static_cast<double>(value), 1, false).data()));
}

float RealField::GetValue()
{
    if (!IsValidText(GetText()))
        SetText("0");
    double v = 0;
    if (!ReadDouble(GetText(), &v))
        return 0;
    return static_cast<float>(v);
}
