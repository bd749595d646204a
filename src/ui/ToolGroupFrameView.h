#pragma once
// The frame button of a tool group whose normal and disabled pictures are the group's own: only
// its selected picture and its commands follow the tool that is current in the group.

#include "ui/PictureFrameView.h"

class ToolGroupFrameView : public PictureFrameView {
public:
    ToolGroupFrameView(CSubview* enclosure, const CPoint& position) : PictureFrameView(enclosure, position) {}
    ~ToolGroupFrameView() override = default;

    // Keeps the two picture ids (nothing is loaded until the group is attached), then attaches it.
    void SetUp(ItemContainerView* group, int32_t normalId, int32_t disabledId, int32_t border, COLOR first,
               COLOR second, long spare);
    // The group's own pictures stay.
    void SetNormalPicture(int32_t, CImage*) override {}
    void SetDisabledPicture(int32_t, CImage*) override {}
};

// The palette's name for the same frame.
using FixedPictureFrameView = ToolGroupFrameView;
