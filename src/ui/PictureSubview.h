#pragma once
// A view that draws a bitmap chosen at run time, unscaled, at its frame's top-left corner.

#include "framework/core/CSubview.h"
#include "xvt/xvt_defs.h"

class PictureSubview : public CSubview {
public:
    PictureSubview(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}
    ~PictureSubview() override = default;

    // The image is not owned: the caller keeps it valid while the view can draw, and redraws itself.
    bool SetImage(XVT_IMAGE image)
    {
        image_ = image;
        return true;
    }
    XVT_IMAGE GetImage() const { return image_; }
    void Draw(const CRect& clip) override;

private:
    XVT_IMAGE image_ = nullptr;
};
