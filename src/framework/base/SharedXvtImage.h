#pragma once
// Toolkit images of the image resources, shared by id: loaded on first use, destroyed with the last user.

#include "xvt/xvt_defs.h"

class SharedXvtImage {
public:
    // The image of a resource with one more user; fatal error 6104 when the resource has none.
    static XVT_IMAGE Acquire(long resourceId);
    // One user less; at zero the image is destroyed. An id without an entry does nothing.
    static void Release(long resourceId);
    // Users of an id (0 when it has no entry).
    static long CountOf(long resourceId);

    // Tests: where images are loaded from (the toolkit's resources by default; null restores it).
    static void SetLoader(XVT_IMAGE (*loader)(long resourceId));

private:
    static SharedXvtImage* Find(long resourceId);
    long count_ = 1;
    XVT_IMAGE image_ = nullptr;
    long resourceId_ = 0;
    SharedXvtImage* next_ = nullptr;
    SharedXvtImage* previous_ = nullptr;
    static SharedXvtImage* head_;
};
