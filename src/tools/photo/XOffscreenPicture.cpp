/*
 * Keeps a picture in an offscreen image and copies it to the window when drawn. A new frame or an
 * assignment discards the image and creates another, so whoever renders into it has to render
 * again afterwards. The image pointer is null after construction and when creation fails, and
 * drawing then copies nothing.
 */
#include "tools/photo/XOffscreenPicture.h"

#include "graphics/render/OffscreenImage.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(XOffscreenPicture, 21004, "XOffscreenPicture", CSubview)

namespace {

RCT ToRct(const CRect& r)
{
    return RCT{Clamp16(int32_t(r.top)), Clamp16(int32_t(r.left)), Clamp16(int32_t(r.bottom)), Clamp16(int32_t(r.right))};
}

}  // namespace

XOffscreenPicture::XOffscreenPicture(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame)
{
    InvalidateFrame();
}

// The copy starts without an image of its own; sharing the other's would make both destructors
// delete it.
XOffscreenPicture::XOffscreenPicture(const XOffscreenPicture& other) : CSubview(other) { InvalidateFrame(); }

XOffscreenPicture& XOffscreenPicture::operator=(const XOffscreenPicture& other)
{
    if (this == &other)
        return *this;
    CSubview::operator=(other);
    RenewOffscreen();
    return *this;
}

XOffscreenPicture::~XOffscreenPicture() { delete offscreen_; }

OffscreenImage* XOffscreenPicture::CreateOffscreen(int width, int height)
{
    // Sizes outside 1 to 32767 give no image, so callers must expect null.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    return OffscreenImage::Create(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
}

void XOffscreenPicture::InvalidateWindowRect(const CRect& windowRect)
{
    if (WINDOW w = GetXVTWindow()) {
        const RCT r = ToRct(windowRect);
        xvt_dwin_invalidate_rect(w, &r);
    }
}

void XOffscreenPicture::RenewOffscreen()
{
    delete offscreen_;
    offscreen_ = nullptr;
    const CRect f = GetFrame();
    offscreen_ = CreateOffscreen(int(f.Width()), int(f.Height()));
    InvalidateFrame();
}

void XOffscreenPicture::SetFrame(const CRect& r)
{
    CSubview::SetFrame(r);
    RenewOffscreen();
}

void XOffscreenPicture::Draw(const CRect& clip)
{
    if (!IsVisible())
        return;
    PrepareToDraw(clip);
    WINDOW w = GetXVTWindow();
    if (!offscreen_ || !w)
        return;
    CRect destination = GetGlobalFrame();
    CRect source = GetSizeRect();
    // A view 200 wide at left = -30 copies source columns 30 to 200 to window columns 0 to 170, so
    // both rectangles stay equally wide.
    if (int(destination.Width()) == int(source.Width()) && int(destination.Height()) == int(source.Height())) {
        // The copy starts inside the image where the window begins.
        if (destination.left < 0) {
            source.left -= destination.left;
            destination.left = 0;
        }
        if (destination.top < 0) {
            source.top -= destination.top;
            destination.top = 0;
        }
    }
    offscreen_->DrawTo(w, ToRct(source), ToRct(destination));
}
