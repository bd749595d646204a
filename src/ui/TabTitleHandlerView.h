#pragma once
// The strip holding the titles of a set of tabs: on initialisation it lines its titles up from left
// to right along its bottom edge, in the order of their left edges, and it draws its background and
// a bevelled ledge along the bottom on which the titles stand.

#include <memory>

#include "framework/views/SubviewBase.h"

// Draws the bevelled ledge along the bottom edge of its owner view.
class BottomLedgeDrawer {
public:
    BottomLedgeDrawer(CView* owner, COLOR c1, COLOR c2, COLOR c3, COLOR c4)
        : owner_(owner), colours_{c1, c2, c3, c4}
    {
    }
    virtual ~BottomLedgeDrawer() = default;
    virtual void Draw();

private:
    CView* owner_;
    COLOR colours_[4];
};

class TabTitleHandlerView : public SubviewBase {
public:
    TabTitleHandlerView(CSubview* enclosure, const CRect& frame);
    ~TabTitleHandlerView() override;

    void Draw(const CRect& clip) override;
    void InitializeSelf() override;

private:
    std::unique_ptr<BottomLedgeDrawer> ledge_;
};
