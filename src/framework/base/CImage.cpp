/*
 * Manages one toolkit image per object, either private or borrowed from the counted list in
 * SharedXvtImage. The share record decides how Clear gives the image up: a nonzero resource id
 * releases one count, anything else destroys the image. Copying duplicates the pixels, so a copy
 * of a shared image is private and reports resource id 0.
 */
#include "framework/base/CImage.h"

#include <vector>

#include "framework/base/SharedXvtImage.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

namespace {
const char* const kFile = "XVTCustom/CImage";
}

XVT_IMAGE CImage::Copy(XVT_IMAGE source, long error, int line)
{
    short w = 0, h = 0;
    xvt_image_get_dimensions(source, &w, &h);
    XVT_IMAGE image = xvt_image_create(xvt_image_get_format(source), w, h, 0);
    if (!image)
        PwrFatalError(error, kFile, line);
    // Images with a colour table need it in the new image before the transfer, so that pixel
    // indexes refer to the same colours.
    short n = xvt_image_get_ncolors(source);
    if (n > 0) {
        xvt_image_set_ncolors(image, n);
        std::vector<COLOR> clut(static_cast<std::size_t>(n));
        short got = xvt_image_get_clut(source, clut.data(), n);
        xvt_image_set_clut(image, clut.data(), got);
    }
    RCT r{0, 0, h, w};
    xvt_image_transfer(image, source, &r, &r);
    return image;
}

CImage::CImage(XVT_IMAGE_FORMAT format, short width, short height)
{
    image_ = xvt_image_create(format, width, height, 0);
    if (!image_)
        PwrFatalError(6100, kFile, 40);
}

CImage::CImage(XVT_IMAGE source)
{
    image_ = Copy(source, 6103, 47);
    share_ = new ImageShareRecord;
}

CImage::CImage(long resourceId)
{
    image_ = SharedXvtImage::Acquire(resourceId);
    share_ = new ImageShareRecord;
    share_->resourceId = resourceId;
}

// A copy owns a private image (share id 0): it never releases an entry it did not acquire.
CImage::CImage(const CImage& other)
{
    if (other.image_)
        image_ = Copy(other.image_, 6106, 66);
    share_ = new ImageShareRecord;
}

CImage& CImage::operator=(const CImage& other)
{
    // Without this test, Clear would destroy the very image about to be copied.
    if (this == &other)
        return *this;
    Clear();
    if (other.image_) {
        image_ = Copy(other.image_, 6107, 78);
        share_ = new ImageShareRecord;
    }
    return *this;
}

void CImage::Clear()
{
    if (image_) {
        // Images made blank by format and size have no share record and count as private.
        if (share_ && share_->resourceId != 0)
            SharedXvtImage::Release(share_->resourceId);
        else
            xvt_image_destroy(image_);
    }
    delete share_;
    share_ = nullptr;
    image_ = nullptr;
}

short CImage::GetWidth() const
{
    short w = 0, h = 0;
    if (image_)
        xvt_image_get_dimensions(image_, &w, &h);
    return w;
}

short CImage::GetHeight() const
{
    short w = 0, h = 0;
    if (image_)
        xvt_image_get_dimensions(image_, &w, &h);
    return h;
}
