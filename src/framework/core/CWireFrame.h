/*
 * Declares the frame that lets a user drag its owner view; the owner is held by plain pointer and
 * is not deleted here. Both options start off, so a press does nothing until one is set.
 */
#pragma once
// Move and size frame of a view: handles in a 6-pixel margin; a drag moves or resizes the view.

#include "framework/core/CView.h"

class CWireFrame : public CView {
    PWR_DECLARE_CLASS()
public:
    CWireFrame(CView* owner, long flags);
    ~CWireFrame() override = default;

    short IsMovableOption() const { return movable_; }
    short IsSizableOption() const { return sizable_; }
    void SetMovableOption(short f) { movable_ = f ? 1 : 0; }
    void SetSizableOption(short f) { sizable_ = f ? 1 : 0; }
    void CopyOptions(const CWireFrame& o)
    {
        movable_ = o.movable_;
        sizable_ = o.sizable_;
    }
    bool IsShown() const { return shown_; }
    // Sets the flag alone; the selection in the enclosures changes only through Select.
    void SetShown(bool s) { shown_ = s; }
    CView* GetOwner() const { return owner_; }

    void Draw(const CRect& clip) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseMove(CPoint p, short button, short shift, short control) override;
    void MouseUp(CPoint p, short button, short shift, short control) override;
    void SetEnclosure(CSubview* enclosure) override;
    WINDOW GetXVTWindow() const override;

private:
    void Select(bool on);

    CView* owner_;
    short movable_ = 0;
    short sizable_ = 0;
    bool shown_ = false;
    int mode_ = 0;  // 1 moving, 2 sizing
    // Point of the last press. MouseUp subtracts it from the release point, so it must stay
    // unchanged during the drag.
    CPoint press_;
};
