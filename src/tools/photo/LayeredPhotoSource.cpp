#include "tools/photo/LayeredPhotoSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/images/Picture.h"
#include "engine/images/PixelBuffer.h"
#include "imagekit/core/PHierarchicalImage.h"

LayeredPhotoSource::LayeredPhotoSource(PHierarchicalImage* image, const GraphicObjectRef& photo)
    : ToolkitZoomSource(image)
{
    float resolution = 1.0f;
    if (image)
        image->GetResolution(resolution);
    if (!image || !(resolution > 0))
        return;
    // The previews add the colour state themselves.
    auto shown = std::make_unique<ShownPhoto>(photo, false);
    if (shown->IsSet() && shown->Picture()->Image() == image)
        shown_ = std::move(shown);
}

LayeredPhotoSource::~LayeredPhotoSource() = default;

void LayeredPhotoSource::SetFiltering(float value)
{
    if (shown_)
        shown_->Picture()->SetFilteringValue(value);
}

void LayeredPhotoSource::ReadRectangle(int32_t pageWidth, int32_t pageHeight, float zoom, float originX,
                                       float originY, const IntRect& r, uint32_t* first, int32_t stride)
{
    // The image alone first: it gives the background around the picture.
    ToolkitZoomSource::ReadRectangle(pageWidth, pageHeight, zoom, originX, originY, r, first, stride);
    if (!shown_ || r.IsEmpty() || !(zoom > 0))
        return;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFFFFFFu);
    PixelBuffer buffer{pixels.data(), width, height, width};
    // Source units are the picture's pixels over its resolution.
    const float units = ResolutionFactor();
    if (!shown_->Render(buffer, double(originX + float(r.left) / zoom) * units,
                        double(originY + float(r.top) / zoom) * units, double(zoom) / units))
        return;
    // Only the pixels inside the picture: the rest keeps the background.
    const double pictureWidth = double(PixelWidth()) / units, pictureHeight = double(PixelHeight()) / units;
    // Pixel x is inside when its centre, origin + (x + 0.5) / zoom, lies in [0, extent).
    const auto span = [zoom](double origin, double extent, int32_t from, int32_t to, int32_t* begin, int32_t* end) {
        *begin = int32_t(std::clamp(std::ceil(-origin * zoom - 0.5), double(from), double(to)));
        *end = int32_t(std::clamp(std::ceil((extent - origin) * zoom - 0.5), double(from), double(to)));
    };
    int32_t x0, x1, y0, y1;
    span(originX, pictureWidth, r.left, r.right, &x0, &x1);
    span(originY, pictureHeight, r.top, r.bottom, &y0, &y1);
    for (int32_t y = y0; y < y1; ++y) {
        const uint32_t* from = pixels.data() + size_t(y - r.top) * size_t(width);
        uint32_t* to = first + ptrdiff_t(y - r.top) * stride;
        // The source's byte order: 0, red, green, blue from the lowest byte.
        for (int32_t x = x0; x < x1; ++x)
            to[x - r.left] = __builtin_bswap32(from[x - r.left] & 0xFFFFFFu);
    }
}
