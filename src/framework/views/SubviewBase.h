#pragma once
// A container that runs its own initialisation once, through user event 10000, then passes it on
// to the views inside it.

#include "framework/core/CSubview.h"

class SubviewBase : public CSubview {
    PWR_DECLARE_CLASS()
public:
    static constexpr long kInitEvent = 10000;

    SubviewBase(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}
    SubviewBase(const SubviewBase& other) : CSubview(other) {}
    ~SubviewBase() override = default;

    static void InitializeSubviews(CView* view);

    void DoUser(long userId, void* data) override;
    virtual void Initialize();
    virtual void InitializeSelf() {}
    virtual void InitializeDone() {}

    bool IsInitialized() const { return initialised_ != 0; }

private:
    short initialised_ = 0;
};
