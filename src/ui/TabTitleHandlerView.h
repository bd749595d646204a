#pragma once
// The strip holding the titles of a set of tabs: on initialisation it lines its titles up from left
// to right along its bottom edge, in the order of their left edges, and it draws its background and
// a bevelled ledge along the bottom on which the titles stand.

#include <memory>

#include "framework/views/SubviewBase.h"
#include "ui/BevelPainters.h"

class TabTitleHandlerView : public SubviewBase {
public:
    TabTitleHandlerView(CSubview* enclosure, const CRect& frame);
    ~TabTitleHandlerView() override;

    void Draw(const CRect& clip) override;
    void InitializeSelf() override;

private:
    std::unique_ptr<BevelBottomPainter> ledge_;
};
