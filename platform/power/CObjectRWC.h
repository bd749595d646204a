#pragma once
// Root of the framework classes: a collectable with a class descriptor and two 32-bit words.

#include "power/ClassInfo.h"
#include "rw/RWCollectable.h"

class CObjectRWC : public RWCollectable {
public:
    CObjectRWC() = default;
    CObjectRWC(const CObjectRWC&) = default;
    CObjectRWC& operator=(const CObjectRWC&) = default;
    ~CObjectRWC() override = default;

    static const ClassInfo* ClassDescriptor();
    virtual const ClassInfo* GetClassInfo() const;

    bool IsKindOf(const ClassInfo* info) const { return GetClassInfo()->IsKindOf(info); }

    long GetFirstWord() const { return word1_; }
    long GetSecondWord() const { return word2_; }
    void SetFirstWord(long w) { word1_ = w; }
    void SetSecondWord(long w) { word2_ = w; }

private:
    long word1_ = 0;
    long word2_ = 0;
};
