/*
 * Shares loaded resource images through a doubly linked list with one use count per entry. Acquire
 * returns the listed image or loads and lists a new one, and Release drops a count and destroys
 * the image with the last one, so each Acquire needs its own Release.
 */
#include "framework/base/SharedXvtImage.h"

#include "power/PwrFatal.h"
#include "xvt/xvt.h"

SharedXvtImage* SharedXvtImage::head_ = nullptr;

namespace {
XVT_IMAGE (*gLoader)(long) = nullptr;
}

void SharedXvtImage::SetLoader(XVT_IMAGE (*loader)(long)) { gLoader = loader; }

SharedXvtImage* SharedXvtImage::Find(long resourceId)
{
    if (resourceId == 0)
        return nullptr;
    for (SharedXvtImage* e = head_; e; e = e->next_)
        if (e->resourceId_ == resourceId)
            return e;
    return nullptr;
}

XVT_IMAGE SharedXvtImage::Acquire(long resourceId)
{
    if (SharedXvtImage* e = Find(resourceId)) {
        ++e->count_;
        return e->image_;
    }
    // An installed loader replaces the toolkit's resource lookup entirely; there is no fallback
    // when it returns null.
    XVT_IMAGE image = gLoader ? gLoader(resourceId) : xvt_res_get_image(resourceId);
    if (!image)
        PwrFatalError(6104, "XVTCustom/SharedXvtImage", 60);
    auto* e = new SharedXvtImage;
    e->image_ = image;
    e->resourceId_ = resourceId;
    e->next_ = head_;
    if (head_)
        head_->previous_ = e;
    head_ = e;
    return image;
}

void SharedXvtImage::Release(long resourceId)
{
    SharedXvtImage* e = Find(resourceId);
    // Unknown ids are ignored. With a count of 2, the first release leaves 1 and keeps the image.
    if (!e || --e->count_ > 0)
        return;
    if (e->previous_)
        e->previous_->next_ = e->next_;
    else
        head_ = e->next_;
    if (e->next_)
        e->next_->previous_ = e->previous_;
    xvt_image_destroy(e->image_);
    delete e;
}

long SharedXvtImage::CountOf(long resourceId)
{
    SharedXvtImage* e = Find(resourceId);
    return e ? e->count_ : 0;
}
