#pragma once
// A photo object's picture shown as the page shows it: the picture's pixels with the object's
// cloning, sharpness, distortion, correction layers (red eyes and the like) and cutout, in the
// picture's own pixel grid. The picture's colour state is left out, since the previews apply a
// colour state of their own.

#include <memory>

#include "graphics/objects/GraphicObject.h"
#include "graphics/objects/ShownPhoto.h"
#include "tools/photo/ZoomImageView.h"

class LayeredPhotoSource : public ToolkitZoomSource {
public:
    // photo: a placed photo (object kind 2) whose picture's image is image.
    LayeredPhotoSource(PHierarchicalImage* image, const GraphicObjectRef& photo);
    ~LayeredPhotoSource() override;
    LayeredPhotoSource(const LayeredPhotoSource&) = delete;
    LayeredPhotoSource& operator=(const LayeredPhotoSource&) = delete;

    // False when the photo could not be laid out for rendering; the image alone is shown then.
    bool HasLayers() const { return shown_ != nullptr; }
    // The sharpness the photo is shown with (the photo's own at first).
    void SetFiltering(float value);

    void ReadRectangle(int32_t pageWidth, int32_t pageHeight, float zoom, float originX, float originY,
                       const IntRect& r, uint32_t* first, int32_t stride) override;

private:
    std::unique_ptr<ShownPhoto> shown_;
};
