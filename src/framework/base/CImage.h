#pragma once
// A toolkit image held by value: blank, a private copy, or shared from the image resources.

#include "xvt/xvt_defs.h"

struct ImageShareRecord {
    long resourceId = 0;  // 0 for a private image
};

class CImage {
public:
    CImage() = default;
    CImage(XVT_IMAGE_FORMAT format, short width, short height);
    // A private copy of a toolkit image.
    explicit CImage(XVT_IMAGE source);
    // The shared image of a resource.
    explicit CImage(long resourceId);
    // Copies get a private image of their own.
    CImage(const CImage& other);
    CImage& operator=(const CImage& other);
    ~CImage() { Clear(); }

    void Clear();
    XVT_IMAGE GetXVTImage() const { return image_; }
    short GetWidth() const;
    short GetHeight() const;
    // The resource id of a shared image, 0 otherwise.
    long GetResourceId() const { return share_ ? share_->resourceId : 0; }

private:
    static XVT_IMAGE Copy(XVT_IMAGE source, long error, int line);
    XVT_IMAGE image_ = nullptr;
    ImageShareRecord* share_ = nullptr;
};
