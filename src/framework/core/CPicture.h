#pragma once
// A view showing an image at its natural size.

#include "framework/base/CImage.h"
#include "framework/core/CView.h"

class CPicture : public CView {
    PWR_DECLARE_CLASS()
public:
    // Keeps its own copy of the image; the frame is the image's size at the given top-left point.
    CPicture(CSubview* enclosure, const CPoint& topLeft, const CImage& image);
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
    ~CPicture() override;

    // Takes the image (null for none), deletes the old one and resizes to the new one.
    virtual void SetImage(CImage* image);
    const CImage* GetImage() const { return image_; }
    void Draw(const CRect& clip) override;

private:
    void SizeToImage();
    CImage* image_ = nullptr;
};
