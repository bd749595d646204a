/*
 * Lets only digits, minus and the two erase codes through as typed characters, then checks the
 * whole text and pulls a number beyond -100 or 100 back to that limit.
 */
#include "framework/views/SignedNumberField.h"

#include "rw/RWLocale.h"
#include "xvt/xvt.h"

namespace {
bool ReadLong(const CString& text, long* value) { return RWLocale::global().stringToNum(RWCString(text.c_str()), value); }
}  // namespace

unsigned SignedNumberField::FilterChar(unsigned code, short virtualKey)
{
    if (virtualKey) {
        // Keypad keys become plain characters: K_KP0 + 7 gives '7'.
        if (code >= K_KP0 && code <= K_KP0 + 9)
            return code - K_KP0 + '0';
        return code == K_KP_SUB ? '-' : code;
    }
    if (code == 127 || code == 8 || (code >= '0' && code <= '9') || code == '-')
        return code;
    return 0;
}

short SignedNumberField::IsValidText(const CString& text)
{
    long v;
    if (ReadLong(text, &v)) {
        if (v < -100)
            SetValue(-100);
        else if (v > 100)
            SetValue(100);
        return 1;
    }
    // A lone minus is a number still being typed.
    return text.IsEmpty() || text == "-";
}
