/*
 * Gives each wrapped value the collectable operations: ordering, equality, hashing and storage.
 * Comparisons first go through Same, which admits only an object of the same class; otherwise
 * compareTo falls back to the base and isEqual answers false. The save and restore methods must
 * use the same field order, and binaryStoreSize must agree with the bytes saved. Texts are stored
 * as a length followed by their characters, and lists as a count followed by such texts.
 */
#include "power/CValuesRWC.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "rw/RWFile.h"

RWDEFINE_COLLECTABLE(CStringRWC, 20112)
RWDEFINE_COLLECTABLE(CFloatRWC, 20107)
RWDEFINE_COLLECTABLE(CLongRWC, 20129)
RWDEFINE_COLLECTABLE(CPointRWC, 20109)
RWDEFINE_COLLECTABLE(CRectRWC, 20108)
RWDEFINE_COLLECTABLE(CStringCollectionRWC, 20115)

namespace {
template <class T>
int Cmp(const T& a, const T& b)
{
    // Needs only operator<, so it serves numbers, strings and whole vectors alike.
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T>
const T* Same(const RWCollectable* self, const RWCollectable* o)
{
    // The class ids must match before the downcast is valid; null and other classes both give
    // null.
    return o && o->isA() == self->isA() ? static_cast<const T*>(o) : nullptr;
}

unsigned HashFloat(float f)
{
    // The two zeros compare equal but differ in their sign bit, and equal values must have equal
    // hashes.
    if (f == 0.0f)
        f = 0.0f;  // +0 and -0 hash alike
    std::uint32_t u;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&u, &f, sizeof u);
    return u * 2654435761u;
}

void WriteText(RWFile& f, const CString& s)
{
    // No terminator is written: "abc" takes 4 + 3 = 7 bytes.
    f.Write(static_cast<std::int32_t>(s.Length()));
    f.Write(s.c_str(), s.Length());
}

constexpr std::int32_t kMaxText = 1 << 20;

bool ReadText(RWFile& f, CString& s)
{
    std::int32_t n = 0;
    // The length is checked before it sizes the buffer, so a damaged count cannot request a huge
    // allocation.
    if (!f.Read(n) || n < 0 || n > kMaxText)
        return false;
    std::string buf(static_cast<std::size_t>(n), '\0');
    // A zero length needs no second read and yields an empty text.
    if (n && !f.Read(buf.data(), buf.size()))
        return false;
    // Assigned only after a full read, so a failure leaves the old text in place.
    s = CString(buf);
    return true;
}

int CmpRect(const CRect& a, const CRect& b)
{
    // Edges decide in the order top, left, bottom, right: top 1, left 9 sorts before top 2, left
    // 0. A later edge counts only when the earlier ones tie.
    if (int c = Cmp(a.top, b.top))
        return c;
    if (int c = Cmp(a.left, b.left))
        return c;
    if (int c = Cmp(a.bottom, b.bottom))
        return c;
    return Cmp(a.right, b.right);
}
}

// Text.
int CStringRWC::compareTo(const RWCollectable* o) const
{
    auto p = Same<CStringRWC>(this, o);
    return p ? Cmp(value.str(), p->value.str()) : RWCollectable::compareTo(o);
}
// std::hash may differ between library implementations, so the result is for use in memory, not
// for storage.
unsigned CStringRWC::hash() const { return static_cast<unsigned>(std::hash<std::string>{}(value.str())); }
bool CStringRWC::isEqual(const RWCollectable* o) const
{
    auto p = Same<CStringRWC>(this, o);
    return p && p->value == value;
}
void CStringRWC::saveGuts(RWFile& f) const { WriteText(f, value); }
void CStringRWC::restoreGuts(RWFile& f) { ReadText(f, value); }

// Float.
int CFloatRWC::compareTo(const RWCollectable* o) const
{
    auto p = Same<CFloatRWC>(this, o);
    return p ? Cmp(value, p->value) : RWCollectable::compareTo(o);
}
unsigned CFloatRWC::hash() const { return HashFloat(value); }
bool CFloatRWC::isEqual(const RWCollectable* o) const
{
    auto p = Same<CFloatRWC>(this, o);
    return p && p->value == value;
}
void CFloatRWC::saveGuts(RWFile& f) const { f.Write(value); }
void CFloatRWC::restoreGuts(RWFile& f) { f.Read(value); }

// 32-bit integer.
int CLongRWC::compareTo(const RWCollectable* o) const
{
    auto p = Same<CLongRWC>(this, o);
    return p ? Cmp(value, p->value) : RWCollectable::compareTo(o);
}
unsigned CLongRWC::hash() const { return static_cast<unsigned>(value) * 2654435761u; }
bool CLongRWC::isEqual(const RWCollectable* o) const
{
    auto p = Same<CLongRWC>(this, o);
    return p && p->value == value;
}
void CLongRWC::saveGuts(RWFile& f) const { f.Write(static_cast<std::int32_t>(value)); }
void CLongRWC::restoreGuts(RWFile& f)
{
    // The stored form is 32 bits even where long is wider; reading into a temporary keeps the sign
    // and leaves value alone on failure.
    std::int32_t v = 0;
    if (f.Read(v))
        value = v;
}

// Point.
int CPointRWC::compareTo(const RWCollectable* o) const
{
    auto p = Same<CPointRWC>(this, o);
    if (!p)
        return RWCollectable::compareTo(o);
    // Rows come first: (9, 1) sorts before (0, 2), and x decides only within the same y.
    if (int c = Cmp(value.y, p->value.y))
        return c;
    return Cmp(value.x, p->value.x);
}
// Without the shift, every point with equal coordinates would hash to zero, and swapping x and y
// would change nothing.
unsigned CPointRWC::hash() const { return HashFloat(value.x) ^ (HashFloat(value.y) << 1); }
bool CPointRWC::isEqual(const RWCollectable* o) const
{
    auto p = Same<CPointRWC>(this, o);
    return p && p->value == value;
}
void CPointRWC::saveGuts(RWFile& f) const
{
    f.Write(value.x);
    f.Write(value.y);
}
void CPointRWC::restoreGuts(RWFile& f)
{
    f.Read(value.x);
    f.Read(value.y);
}

// Rectangle.
int CRectRWC::compareTo(const RWCollectable* o) const
{
    auto p = Same<CRectRWC>(this, o);
    return p ? CmpRect(value, p->value) : RWCollectable::compareTo(o);
}
unsigned CRectRWC::hash() const
{
    // A different shift for each edge makes the hash depend on which edge holds a value.
    return HashFloat(value.left) ^ (HashFloat(value.top) << 1) ^ (HashFloat(value.right) << 2) ^
           (HashFloat(value.bottom) << 3);
}
bool CRectRWC::isEqual(const RWCollectable* o) const
{
    auto p = Same<CRectRWC>(this, o);
    return p && p->value == value;
}
void CRectRWC::saveGuts(RWFile& f) const
{
    // The stored order is left, top, right, bottom, unlike the comparison order; restoreGuts
    // depends on it.
    f.Write(value.left);
    f.Write(value.top);
    f.Write(value.right);
    f.Write(value.bottom);
}
void CRectRWC::restoreGuts(RWFile& f)
{
    f.Read(value.left);
    f.Read(value.top);
    f.Read(value.right);
    f.Read(value.bottom);
}

// List of texts.
int CStringCollectionRWC::compareTo(const RWCollectable* o) const
{
    auto p = Same<CStringCollectionRWC>(this, o);
    // Lists compare element by element, and a prefix sorts first: {"a"}, then {"a", "b"}, then
    // {"b"}.
    return p ? Cmp(value, p->value) : RWCollectable::compareTo(o);
}
unsigned CStringCollectionRWC::hash() const
{
    unsigned h = static_cast<unsigned>(value.size());
    for (const CString& s : value)
        h = h * 31u + static_cast<unsigned>(std::hash<std::string>{}(s.str()));
    return h;
}
bool CStringCollectionRWC::isEqual(const RWCollectable* o) const
{
    auto p = Same<CStringCollectionRWC>(this, o);
    return p && p->value == value;
}
void CStringCollectionRWC::saveGuts(RWFile& f) const
{
    f.Write(static_cast<std::int32_t>(value.size()));
    for (const CString& s : value)
        WriteText(f, s);
}
void CStringCollectionRWC::restoreGuts(RWFile& f)
{
    // Old entries go first, so a failed or out-of-range count leaves an empty list.
    value.clear();
    std::int32_t n = 0;
    if (!f.Read(n) || n < 0 || n > 65536)
        return;
    for (std::int32_t i = 0; i < n; ++i) {
        CString s;
        if (!ReadText(f, s))
            return;
        value.push_back(s);
    }
}

RWspace CStringRWC::binaryStoreSize() const { return 4 + value.Length(); }
RWspace CFloatRWC::binaryStoreSize() const { return 4; }
RWspace CLongRWC::binaryStoreSize() const { return 4; }
RWspace CPointRWC::binaryStoreSize() const { return 8; }
RWspace CRectRWC::binaryStoreSize() const { return 16; }
RWspace CStringCollectionRWC::binaryStoreSize() const
{
    // {"ab", ""} needs 4 for the count, 4 + 2 and 4 + 0, 14 bytes in all.
    RWspace n = 4;
    for (const CString& s : value)
        n += 4 + s.Length();
    return n;
}
