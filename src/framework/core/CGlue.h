#pragma once
// A view's glue: which edges follow the enclosure's edges when the enclosure is resized.
// Bytes of the word from the least significant: bottom, right, top, left; non-zero glues that edge.

#include "power/CGeometry.h"

class CView;

class CGlue {
public:
    static constexpr long kKeep = static_cast<long>(0xF0F0F0F0u);

    explicit CGlue(CView* view) : view_(view) {}
    virtual ~CGlue() = default;

    long GetKind() const { return kind_; }
    // Stores the kind (kKeep keeps it) and records the distances to the enclosure's edges.
    virtual void Set(long kind);
    // Re-places the view in its enclosure after the enclosure changed size.
    virtual void Apply();
    // The frame the view gets inside an enclosure of the given size.
    CRect Placed(const CRect& enclosureSize, const CRect& frame) const;

private:
    CView* view_;
    long kind_ = 0;
    float left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};
