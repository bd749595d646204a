#pragma once
// Control delegates (one per view, persistent) and attachment windows (with an owner or owner-less).

#include "power/CObjectRWC.h"

class CView;
class CWindow;

class CControlDelegate : public CObjectRWC {
    RWDECLARE_COLLECTABLE(CControlDelegate)
    PWR_DECLARE_CLASS()
public:
    CControlDelegate() = default;
    explicit CControlDelegate(CView* view) : view_(view) {}
    CView* GetView() const { return view_; }

private:
    CView* view_ = nullptr;
};

class CAttachmentWindow {
public:
    // Owner-less form.
    CAttachmentWindow(long first, long second) : first_(first), second_(second) {}
    CAttachmentWindow(CWindow* owner, long first, long second) : owner_(owner), first_(first), second_(second) {}
    virtual ~CAttachmentWindow() = default;
    CWindow* GetOwner() const { return owner_; }
    long GetFirst() const { return first_; }
    long GetSecond() const { return second_; }

private:
    CWindow* owner_ = nullptr;
    long first_ = 0;
    long second_ = 0;
};

// The second attachment-window class, in the same two forms.
class CAttachmentWindowVariant : public CAttachmentWindow {
public:
    using CAttachmentWindow::CAttachmentWindow;
};
