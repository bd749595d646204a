/*
 * Declares one wrapper per value type, each overriding the same set of collectable methods around
 * a public value member. Code can read or replace that member directly, while collections work
 * through the base interface. Because hash and order follow the value, it should not change while
 * the object sits in a hashed or sorted collection.
 */
#pragma once
// Collectable wrappers of a text, float, 32-bit integer, point, rectangle and list of texts; they
// compare, hash and order by value.

#include <vector>

#include "power/CGeometry.h"
#include "power/CString.h"
#include "rw/RWCollectable.h"

// Orders texts by character value, so case matters: "B" sorts before "a".
class CStringRWC : public RWCollectable {
    RWDECLARE_COLLECTABLE(CStringRWC)
public:
    CStringRWC() = default;
    explicit CStringRWC(const CString& s) : value(s) {}
    int compareTo(const RWCollectable* o) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* o) const override;
    // Counts the four-byte length as well as the characters.
    RWspace binaryStoreSize() const override;
    void saveGuts(RWFile& f) const override;
    void restoreGuts(RWFile& f) override;
    CString value;
};

// Equality is exact, with no tolerance for rounding.
class CFloatRWC : public RWCollectable {
    RWDECLARE_COLLECTABLE(CFloatRWC)
public:
    CFloatRWC() = default;
    explicit CFloatRWC(float v) : value(v) {}
    int compareTo(const RWCollectable* o) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* o) const override;
    RWspace binaryStoreSize() const override;
    void saveGuts(RWFile& f) const override;
    void restoreGuts(RWFile& f) override;
    float value = 0.0f;
};

// Holds a long but stores it in four bytes.
class CLongRWC : public RWCollectable {
    RWDECLARE_COLLECTABLE(CLongRWC)
public:
    CLongRWC() = default;
    explicit CLongRWC(long v) : value(v) {}
    int compareTo(const RWCollectable* o) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* o) const override;
    RWspace binaryStoreSize() const override;
    void saveGuts(RWFile& f) const override;
    void restoreGuts(RWFile& f) override;
    long value = 0;
};

// Sorts by y, then x, and stores x before y.
class CPointRWC : public RWCollectable {
    RWDECLARE_COLLECTABLE(CPointRWC)
public:
    CPointRWC() = default;
    explicit CPointRWC(const CPoint& p) : value(p) {}
    int compareTo(const RWCollectable* o) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* o) const override;
    RWspace binaryStoreSize() const override;
    void saveGuts(RWFile& f) const override;
    void restoreGuts(RWFile& f) override;
    CPoint value;
};

// Sorts by top, left, bottom, right; its four floats take 16 bytes.
class CRectRWC : public RWCollectable {
    RWDECLARE_COLLECTABLE(CRectRWC)
public:
    CRectRWC() = default;
    explicit CRectRWC(const CRect& r) : value(r) {}
    int compareTo(const RWCollectable* o) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* o) const override;
    RWspace binaryStoreSize() const override;
    void saveGuts(RWFile& f) const override;
    void restoreGuts(RWFile& f) override;
    CRect value;
};

// Equal only when the same texts appear in the same order.
class CStringCollectionRWC : public RWCollectable {
    RWDECLARE_COLLECTABLE(CStringCollectionRWC)
public:
    CStringCollectionRWC() = default;
    explicit CStringCollectionRWC(const std::vector<CString>& v) : value(v) {}
    int compareTo(const RWCollectable* o) const override;
    unsigned hash() const override;
    bool isEqual(const RWCollectable* o) const override;
    RWspace binaryStoreSize() const override;
    void saveGuts(RWFile& f) const override;
    // Replaces the current list, and may keep just the leading texts if reading stops early.
    void restoreGuts(RWFile& f) override;
    std::vector<CString> value;
};
