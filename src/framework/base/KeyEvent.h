#pragma once
// A keystroke: code (character or virtual key), Shift, Control, virtual flag and modifier bits,
// compared under a mask of tolerated differences.

#include <cstdint>

struct KeyEvent {
    std::uint16_t code = 0;
    std::int16_t shift = 0;
    std::int16_t control = 0;
    std::int16_t isVirtual = 0;
    std::uint32_t flags = 0;  // 0x2 Shift, 0x4 Control, 0x8 Alt, 0x40/0x80 extra

    KeyEvent() = default;
    // A character key.
    KeyEvent(unsigned code, int shift, int control, int alt = 0, int extra = 0) { Set(code, shift, control, alt, extra); }
    // A virtual key without modifiers.
    explicit KeyEvent(unsigned virtualCode) { SetVirtualKey(virtualCode); }

    void Clear() { *this = KeyEvent(); }
    void Assign(const KeyEvent& o) { *this = o; }
    void Set(unsigned code, int shift, int control, int alt = 0, int extra = 0);
    void SetVirtualKey(unsigned code);

    unsigned GetCode() const { return code; }
    bool IsShift() const { return (flags & 0x2u) != 0; }
    bool IsControl() const { return (flags & 0x4u) != 0; }
    bool IsAlt() const { return (flags & 0x8u) != 0; }
    bool HasExtraModifiers() const { return flags > 63u; }

    // True when the two count as the same key under the mask (Shift is never compared).
    bool Matches(const KeyEvent& other, unsigned mask = 0x14) const;
    bool SameKeyExact(const KeyEvent& other) const;
    bool SameKeyIgnoringCase(const KeyEvent& other) const;
};

// The shared default match mask, 0x14 at start.
unsigned GetKeyMatchMask();
void SetKeyMatchMask(unsigned mask);

// Whether Shift and Control are held at the moment of the call (the keyboard's state, not an event's).
void GetModifierKeys(bool* shift, bool* control);
// 1 while the virtual key is held at the moment of the call, else 0.
short KeyHeld(int virtualKey);
