/*
 * Renders a private clone of a placed photo in its picture's pixel grid. The constructor moves the
 * clone into picture pixels and links its layers into the render context, which both render
 * methods then use. RenderOver renders over black and then over white, and works out from the
 * difference how much of the underlying pixel to mix in. It changes the context's background
 * colour meanwhile, so renders on one object must not overlap.
 */
#include "graphics/objects/ShownPhoto.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/images/Picture.h"
#include "engine/render/Layers.h"
#include "engine/render/MeshRenderer.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/render/MeshPixelBufferTarget.h"

ShownPhoto::ShownPhoto(const GraphicObjectRef& photo, bool withColourState)
{
    if (!photo.IsSet() || photo.Kind() != 2)
        return;
    GraphicObjectRef copy = photo->Clone();
    auto* object = dynamic_cast<LayeredImageObject*>(copy.Get());
    if (!object)
        return;
    TImagePicture* picture = nullptr;
    RealTransform pageToPixels;
    object->GetPictureInfo(&picture, &pageToPixels);
    if (!picture || !picture->Image())
        return;
    if (!withColourState) {
        picture->curves = PickedColorSet();
        picture->matrix = CombinMatrix();
    }
    object->RemoveShadow();
    // Page units become the picture's pixels.
    object->TransformInPage(pageToPixels, false);
    LayerList layers;
    object->CollectLayers(&layers, 4096);
    layers.LinkContent(context_.head, context_.tail);
    // Set last, so that an early return above leaves the handle empty: IsSet is then false and
    // both render methods refuse.
    copy_ = copy;
    picture_ = picture;
}

namespace {

bool Usable(const PixelBuffer& target, double x, double y, double scale)
{
    // A NaN scale fails the comparison with 0; an infinite one needs the separate test.
    return target.pixels && target.width > 0 && target.height > 0 && scale > 0 && std::isfinite(scale) &&
           std::isfinite(x) && std::isfinite(y);
}

}  // namespace

bool ShownPhoto::Render(const PixelBuffer& target, double x, double y, double scale)
{
    if (!copy_.IsSet() || !Usable(target, x, y, scale))
        return false;
    // Pixels the renderer does not write stay white.
    for (int32_t j = 0; j < target.height; ++j)
        std::fill_n(target.RowAddress(j), target.width, 0xFFFFFFu);
    MeshPixelBufferTarget mesh(&context_, target);
    return RenderAll(mesh, float(x), float(y), float(scale));
}

bool ShownPhoto::RenderOver(const PixelBuffer& target, double x, double y, double scale,
                            const std::function<uint32_t(int32_t, int32_t)>& under)
{
    if (!copy_.IsSet() || !Usable(target, x, y, scale))
        return false;
    // Once over white and once over black: where the two differ the page shows the photo only
    // partly (by that much), and what lies under shows through there.
    std::vector<uint32_t> dark(std::size_t(target.width) * std::size_t(target.height), 0);
    const PixelBuffer black{dark.data(), target.width, target.height, target.width};
    // The background is saved here and put back before the result is tested, so a failed black
    // render cannot leave later renders with a black background.
    const TBackgroundSettings background = context_.colour;
    for (int c = 0; c < 3; ++c)
        context_.colour.values[c] = 0;
    bool rendered = false;
    {
        MeshPixelBufferTarget mesh(&context_, black);
        rendered = RenderAll(mesh, float(x), float(y), float(scale));
    }
    context_.colour = background;
    // The white render comes second and goes straight into the target, which the loop below then
    // blends in place.
    if (!rendered || !Render(target, x, y, scale))
        return false;
    for (int32_t j = 0; j < target.height; ++j) {
        uint32_t* row = target.RowAddress(j);
        const uint32_t* dim = dark.data() + std::size_t(j) * std::size_t(target.width);
        for (int32_t i = 0; i < target.width; ++i) {
            const uint32_t w = row[i] & 0xFFFFFFu, b = dim[i] & 0xFFFFFFu;
            // Equal results mean the background did not show through, so the photo's pixel stands
            // and under is not called for it.
            if (w == b) {
                row[i] = w;
                continue;
            }
            const uint32_t own = under(i, j);
            uint32_t out = 0;
            // For one channel with 178 over white, 50 over black and 100 under: (128 x 100 + 127)
            // / 255 gives 50, and 50 + 50 = 100. The 127 rounds to nearest, and the max keeps a
            // channel that came out darker over white from subtracting.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int wc = int(w >> shift & 0xFF), bc = int(b >> shift & 0xFF), oc = int(own >> shift & 0xFF);
                // Over white: shown + (1 - k) x 255; over black: shown. What is left, (1 - k), is under's.
                const int v = bc + (std::max(wc - bc, 0) * oc + 127) / 255;
                out |= uint32_t(std::clamp(v, 0, 255)) << shift;
            }
            row[i] = out;
        }
    }
    return true;
}

uint32_t ShownPhoto::PicturePixel(int32_t x, int32_t y) const
{
    if (!picture_)
        return 0xFFFFFFu;
    // The picture's level is switched to 0 for the read and then restored, since renders use the
    // same picture.
    const int32_t level = picture_->Level();
    picture_->SetLevel(0);
    uint8_t p[4] = {0, 255, 255, 255};
    picture_->ReadPixel(x, y, p);
    picture_->SetLevel(level);
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
