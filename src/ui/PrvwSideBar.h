#pragma once
// The print preview's column of picture buttons: the pan tool, a pop-out group with the zoom-in and
// zoom-out tools and "fit the printed layout", and optionally the printer-margin button. Choosing a
// button sets the preview work area's built-in tool.

#include "ui/ItemContainerView.h"

class PaletteImageButton;
class PictureFrameView;
class XWorkArea;

class PrvwSideBar : public ItemContainerView {
public:
    static constexpr long kMarginCommand = 10507;
    // The panel's items, in the order they are held and deleted.
    enum Item : int { kTool3 = 0, kFrame, kTool1, kTool2, kFit, kCommand, kPicture, kItems };

    PrvwSideBar(CSubview* enclosure, const CRect& frame);
    ~PrvwSideBar() override;

    // Fills the panel again for the work area; withCommand adds the margin button.
    void Build(XWorkArea* target, bool withCommand);
    // Makes the tool-1 button and then the frame current again.
    void ResetSelection();
    void OnChoiceChanged(TPictureItem* choice) override;

    TPictureItem* GetItem(Item i) const { return items_[i]; }
    ItemContainerView* GetInnerGroup() const { return group_; }
    XWorkArea* GetTarget() const { return target_; }

private:
    void DeleteItems();
    void SetTool(int kind);

    TPictureItem* items_[kItems] = {};
    ItemContainerView* group_ = nullptr;
    XWorkArea* target_ = nullptr;
};
