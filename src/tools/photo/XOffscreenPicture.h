#pragma once
// A view that shows a picture kept in an offscreen image of exactly the view's size; derived views
// render into the image, this view keeps its size equal to the frame and copies it to the window.

#include "framework/core/CSubview.h"
#include "power/ClassInfo.h"

class OffscreenImage;

class XOffscreenPicture : public CSubview {
    PWR_DECLARE_CLASS()
public:
    XOffscreenPicture(CSubview* enclosure, const CRect& frame);
    XOffscreenPicture(const XOffscreenPicture& other);
    XOffscreenPicture& operator=(const XOffscreenPicture& other);
    ~XOffscreenPicture() override;

    void Draw(const CRect& clip) override;
    void SetFrame(const CRect& r) override;
    // A new offscreen image of that size (derived views may make their own kind); none without memory.
    virtual OffscreenImage* CreateOffscreen(int width, int height);

    OffscreenImage* Offscreen() const { return offscreen_; }

protected:
    // Replaces the offscreen image with one of the frame's size and invalidates the frame.
    void RenewOffscreen();
    void InvalidateFrame() { InvalidateWindowRect(GetGlobalFrame()); }
    void InvalidateWindowRect(const CRect& windowRect);

    OffscreenImage* offscreen_ = nullptr;
};
