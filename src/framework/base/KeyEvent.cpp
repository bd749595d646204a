/*
 * Builds keystrokes and compares them in two stages: Matches first checks whether differing
 * modifiers are tolerated, then picks an exact or a case-blind comparison of the codes. Both
 * choices come from bits of the caller's mask.
 */
#include "framework/base/KeyEvent.h"

#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {
unsigned gMatchMask = 0x14;
}

unsigned GetKeyMatchMask() { return gMatchMask; }
void SetKeyMatchMask(unsigned mask) { gMatchMask = mask; }

// The high bit of the key state is set while the key is held.
short KeyHeld(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0 ? 1 : 0; }

void GetModifierKeys(bool* shift, bool* control)
{
    if (shift)
        *shift = KeyHeld(VK_SHIFT) != 0;
    if (control)
        *control = KeyHeld(VK_CONTROL) != 0;
}

void KeyEvent::Set(unsigned c, int s, int ctl, int alt, int extra)
{
    code = static_cast<std::uint16_t>(c);
    shift = static_cast<std::int16_t>(s != 0);
    control = static_cast<std::int16_t>(ctl != 0);
    isVirtual = 0;
    // The extra argument sets 0x40 and 0x80 together, which lifts flags above 63, the limit
    // HasExtraModifiers tests.
    flags = (s ? 0x2u : 0u) | (ctl ? 0x4u : 0u) | (alt ? 0x8u : 0u) | (extra ? 0xC0u : 0u);
}

void KeyEvent::SetVirtualKey(unsigned c)
{
    code = static_cast<std::uint16_t>(c);
    shift = 0;
    control = 0;
    isVirtual = 1;
    flags = 0;
}

bool KeyEvent::SameKeyExact(const KeyEvent& o) const
{
    return (isVirtual != 0) == (o.isVirtual != 0) && code == o.code;
}

bool KeyEvent::SameKeyIgnoringCase(const KeyEvent& o) const
{
    if ((isVirtual != 0) != (o.isVirtual != 0))
        return false;
    // Virtual key codes are not characters, so case conversion does not apply to them.
    if (isVirtual)
        return code == o.code;
    return xvt_str_convert_wchar_to_upper(code) == xvt_str_convert_wchar_to_upper(o.code);
}

bool KeyEvent::Matches(const KeyEvent& o, unsigned mask) const
{
    bool ca = IsControl(), cb = o.IsControl();
    bool aa = IsAlt(), ab = o.IsAlt();
    bool xa = HasExtraModifiers(), xb = o.HasExtraModifiers();
    // Each differing modifier adds a bit that indexes kTolerate. If only Control differs, diff is
    // 4 and the mask needs 0x2; the default 0x14 lacks it, so the keys do not match.
    int diff = (ca != cb ? 4 : 0) | (aa != ab ? 2 : 0) | (xa != xb ? 1 : 0);
    static const unsigned kTolerate[8] = {0, 0x80, 0x8, 0x800, 0x2, 0x200, 0x20, 0x2000};
    if (diff && !(mask & kTolerate[diff]))
        return false;
    // Modifiers held in both keys select the case rule. With 0x14, Control alone (index 4, bit
    // 0x4) or Alt alone (index 2, bit 0x10) ignores case, while plain characters compare exactly.
    int both = (ca && cb ? 4 : 0) | (aa && ab ? 2 : 0) | (xa && xb ? 1 : 0);
    static const unsigned kCase[8] = {0x1, 0x100, 0x10, 0x1000, 0x4, 0x400, 0x40, 0x4000};
    return (mask & kCase[both]) ? SameKeyIgnoringCase(o) : SameKeyExact(o);
}
