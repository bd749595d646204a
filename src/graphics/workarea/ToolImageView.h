#pragma once
// The work area of the photo tools that work on one picture: the picture scaled to the view, the
// zoom limited, and the picture kept over the view's centre while panning.

#include <cstdint>
#include <memory>

#include "graphics/objects/GraphicObject.h"
#include "graphics/objects/ShownPhoto.h"
#include "graphics/workarea/XWorkArea.h"

class TImagePicture;
class ToolImageCache;

class ToolImageView : public XWorkArea {
public:
    // The largest zoom.
    static constexpr float kMaxZoom = 28.3465f;
    // The picture's longer side spans at least this many view units.
    static constexpr float kMinSpan = 300.0f;

    ToolImageView(CSubview* enclosure, const CRect& frame);
    ~ToolImageView() override;

    // Takes the picture (not owned), fits it and makes its tile cache. With the photo the picture
    // belongs to, the view shows the photo as the page shows it (its corrections over the picture).
    void SetSource(TImagePicture* source, uint16_t tileWidth, uint16_t tileHeight,
                   const GraphicObjectRef& photo = GraphicObjectRef());
    // A new cache of 64 x 64 tiles for the same picture.
    void ResetCache();
    void FitToView();
    void ZoomAtCentre(float zoom);
    CRect GetImageRect() const { return CRect(0, 0, float(imageWidth_), float(imageHeight_)); }
    TImagePicture* GetSource() const { return source_; }
    ToolImageCache* GetCache() const { return cache_; }

    void DoDraw(const CRect& clip) override;
    void ScrollTo(const CPoint& target, short redraw) override;
    void PanTo(const CPoint& pointer) override;
    void ZoomAround(const CPoint& centre, float zoom, short redraw) override;

private:
    void MakeCache(uint16_t tileWidth, uint16_t tileHeight);

    TImagePicture* source_ = nullptr;
    int32_t imageWidth_ = 0;
    int32_t imageHeight_ = 0;
    ToolImageCache* cache_ = nullptr;
    std::unique_ptr<ShownPhoto> shown_;
};
