#pragma once
// A bevelled, colour-filled tile that is on or off in the exclusive group of its enclosure and is
// paired with a page: the view beside the tile row (among the subviews of the enclosure's
// enclosure) whose title equals the tile's. Turning a tile on shows its page and hides the page of
// the tile that went off; the tile on grows by 2 on every side and shows a dotted inner frame.

#include <memory>

#include "framework/views/BevelPanelView.h"
#include "ui/ExclusiveGroups.h"

class BevelToggleView : public ToggleView {
public:
    static constexpr COLOR kFocusColour = 0x07000000;

    BevelToggleView(CSubview* enclosure, const CRect& frame);
    ~BevelToggleView() override;

    void InitializeSelf() override;
    void RefreshIfChanged(const CRect& clip, CView* drawer) override;
    ExclusiveGroup* CreateGroup() override;
    void DrawOn(const CRect& clip) override;
    void DrawOff(const CRect& clip) override;
    void StateChanged() override;
    virtual COLOR FocusColour() const { return kFocusColour; }

    // The first view among the enclosure's enclosure's subviews with this tile's title, or none.
    CView* FindPage() const;
    CView* GetPage() const { return page_; }
    // The dotted frame of the on look, in window coordinates.
    CRect GetFocusRect() const;

private:
    void DrawBackground(const CRect& clip);

    std::unique_ptr<RaisedBevelDrawer> painter_;
    CView* page_ = nullptr;  // not owned
};
