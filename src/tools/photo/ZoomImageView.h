#pragma once
// A view that shows a source image zoomed and scrolled, with a colour correction applied to every
// rendered pixel. It renders into an offscreen image of its own size; a change of origin alone moves
// the offscreen content and renders only the strips that scroll into view.

#include <cstdint>

#include "graphics/CursorQuery.h"
#include "foundation/IntRect.h"
#include "imagekit/core/CombinMatrix.h"
#include "engine/images/PickedColorSet.h"
#include "tools/photo/XOffscreenPicture.h"

class OffscreenImage;
class PHierarchicalImage;

// What the view needs of the image it shows.
class ZoomSource {
public:
    virtual ~ZoomSource() = default;
    // Pixel size (of the crop rectangle when there is one).
    virtual int32_t PixelWidth() = 0;
    virtual int32_t PixelHeight() = 0;
    // Source pixels per source unit.
    virtual float ResolutionFactor() = 0;
    virtual void SetRenderOption(uint8_t /*option*/) {}
    // Renders the rectangle r of a page of pageWidth x pageHeight pixels that shows the source at
    // `zoom` view pixels per source unit from the source point (originX, originY), into 32-bit pixels
    // at `first`, `stride` pixels apart, each in the byte order opposite to the offscreen image's.
    virtual void ReadRectangle(int32_t pageWidth, int32_t pageHeight, float zoom, float originX, float originY,
                               const IntRect& r, uint32_t* first, int32_t stride) = 0;
};

// A multi-resolution image of the image toolkit, rendered through the toolkit's page renderer.
class ToolkitZoomSource : public ZoomSource {
public:
    explicit ToolkitZoomSource(PHierarchicalImage* image) : image_(image) {}
    int32_t PixelWidth() override;
    int32_t PixelHeight() override;
    float ResolutionFactor() override;
    void ReadRectangle(int32_t pageWidth, int32_t pageHeight, float zoom, float originX, float originY,
                       const IntRect& r, uint32_t* first, int32_t stride) override;

private:
    PHierarchicalImage* image_;
};

// Adds the colour correction and the cursor answer to the offscreen view.
class PreviewPane : public XOffscreenPicture {
public:
    PreviewPane(CSubview* enclosure, const CRect& frame) : XOffscreenPicture(enclosure, frame) {}

    void DoUser(long userId, void* data) override;
    virtual void SetCorrection(const PickedColorSet& /*tables*/, const CombinMatrix& /*matrix*/) {}
    virtual void QueryCursor(CursorQuery& /*query*/, const CPoint& /*where*/, short /*shift*/, short /*control*/) {}
};

// Zoom equality used to tell a scroll from a zoom.
bool NearlyEqualZoom(float a, float b);

class ZoomImageView : public PreviewPane {
public:
    ZoomImageView(CSubview* enclosure, const CRect& frame, ZoomSource* source, uint8_t option,
                  const PickedColorSet& tables, const CombinMatrix& matrix);

    void SetSource(ZoomSource* source, uint8_t option, const PickedColorSet& tables, const CombinMatrix& matrix);
    // The origin actually used (clamped to the source, centred where the source is smaller).
    CPoint SetView(const CPoint& origin, float zoom, uint8_t drawNow);
    // The source point shown at the view's top-left (not the view's own position origin).
    CPoint GetImageOrigin() const { return origin_; }
    float GetZoom() const { return zoom_; }
    float GetFitZoom() const { return fitZoom_; }

    void SetCorrection(const PickedColorSet& tables, const CombinMatrix& matrix) override;
    void SetFrame(const CRect& r) override;

    void Render(OffscreenImage* image, const IntRect& r);
    static void ApplyCorrection(OffscreenImage* target, OffscreenImage* source, const IntRect& r,
                                const PickedColorSet& tables, const CombinMatrix& matrix);
    void RenderCorrected(const IntRect& r);
    OffscreenImage* GetOffscreen();

    ZoomSource* Source() const { return source_; }

private:
    ZoomSource* source_ = nullptr;
    uint8_t option_ = 0;
    PickedColorSet tables_;
    CombinMatrix matrix_;
    CPoint origin_;
    float zoom_ = 0;
    float fitZoom_ = 0;

    // The source's extent in source units; false when the source has no pixels to show.
    bool SourceExtent(float* width, float* height);
    void ShowChange(uint8_t drawNow);
};
