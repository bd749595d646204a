/*
 * Shows one picture in a work area and keeps its zoom and position within limits. Taking a picture
 * records its size, fits it to the view and then builds the tile cache that drawing uses. Zoom,
 * scroll and pan requests are adjusted here and then handed to the base class, which carries them
 * out. Drawing puts the tiles down first and lets the base class draw after them.
 */
#include "graphics/workarea/ToolImageView.h"

#include <cmath>
#include <new>

#include "engine/images/Picture.h"
#include "graphics/canvas/ToolImageCache.h"
#include "xvt/xvt.h"

ToolImageView::ToolImageView(CSubview* enclosure, const CRect& frame) : XWorkArea(enclosure, frame) {}

// The cache goes before the members do, because it was given a bare pointer to what shown_ owns.
ToolImageView::~ToolImageView() { delete cache_; }

void ToolImageView::SetSource(TImagePicture* source, uint16_t tileWidth, uint16_t tileHeight,
                              const GraphicObjectRef& photo)
{
    source_ = source;
    shown_.reset();
    if (source && photo.IsSet()) {
        shown_ = std::make_unique<ShownPhoto>(photo);
        // The photo counts only while it shows the same image as source; otherwise the cache gets
        // a null photo.
        if (!shown_->IsSet() || shown_->Picture()->Image() != source->Image())
            shown_.reset();
    }
    imageWidth_ = imageHeight_ = 0;
    if (source)
        source->GetSize(imageHeight_, imageWidth_);
    delete cache_;
    cache_ = nullptr;
    // Fitted while cache_ is null, so a redraw during the fit skips the tiles.
    FitToView();
    MakeCache(tileWidth, tileHeight);
}

void ToolImageView::ResetCache()
{
    delete cache_;
    cache_ = nullptr;
    MakeCache(64, 64);
}

void ToolImageView::MakeCache(uint16_t tileWidth, uint16_t tileHeight)
{
    if (!source_)
        return;
    cache_ = new (std::nothrow) ToolImageCache(this, source_);
    if (!cache_)
        return;
    cache_->SetShownPhoto(shown_.get());
    cache_->SetTiling(tileWidth, tileHeight, nullptr);
    cache_->SetExtent(float(imageWidth_), float(imageHeight_));
}

void ToolImageView::FitToView()
{
    CRect f = GetFrame();
    float w = f.Width(), h = f.Height();
    // Nothing to fit in an empty view, nor an empty picture.
    if (!(w > 0 && h > 0) || imageWidth_ <= 0 || imageHeight_ <= 0)
        return;
    // The margin is taken only where a positive size remains after it.
    if (w > 48 && h > 96) {
        h -= 48;
        w -= 24;
    }
    // Picks the smaller ratio by cross-multiplying: with 400 x 500 units for a 1000 x 1000
    // picture, 500000 exceeds 400000, so the width decides and the zoom is 0.4.
    float zoom = h * imageWidth_ <= w * imageHeight_ ? h / imageHeight_ : w / imageWidth_;
    ZoomAround(CPoint(imageWidth_ / 2.0, imageHeight_ / 2.0), zoom, 1);
}

void ToolImageView::ZoomAtCentre(float zoom)
{
    CRect f = GetFrame();
    ZoomAround(ViewToDocPoint(CPoint(f.Width() / 2, f.Height() / 2)), zoom, 1);
}

void ToolImageView::ZoomAround(const CPoint& centre, float zoom, short redraw)
{
    if (zoom > kMaxZoom) {
        xvt_scr_beep();
        zoom = kMaxZoom;
    }
    int32_t longer = imageWidth_ > imageHeight_ ? imageWidth_ : imageHeight_;
    // With a longer side of 1200 the lowest zoom is 300 / 1200 = 0.25.
    if (longer > 0 && zoom < kMinSpan / float(longer)) {
        xvt_scr_beep();
        zoom = kMinSpan / float(longer);
    } else if (!(zoom > 0)) {
        // An empty picture has no lower limit; a zero or negative zoom keeps the one in force.
        xvt_scr_beep();
        zoom = GetZoom();
    }
    XWorkArea::ZoomAround(centre, zoom, redraw);
}

void ToolImageView::ScrollTo(const CPoint& target, short redraw)
{
    XWorkArea::ScrollTo(CPoint(std::floor(target.x), std::floor(target.y)), redraw);
}

void ToolImageView::PanTo(const CPoint& pointer)
{
    CRect f = GetFrame();
    float z = GetZoom();
    CPoint d = pointer - PanStart();
    // The picture's near edge never passes the view's centre line, nor its far edge.
    d.x = LimitPanAxis(d.x, PanStartOrigin().x, f.Width() / 2, f.Width() / 2 - z * float(imageWidth_));
    // A picture 1000 high at zoom 0.5 in a view 400 high keeps its origin between 200 and -300.
    d.y = LimitPanAxis(d.y, PanStartOrigin().y, f.Height() / 2, f.Height() / 2 - z * float(imageHeight_));
    // The base class takes a pointer position, so the limited displacement is added back to the
    // start.
    XWorkArea::PanTo(PanStart() + d);
}

void ToolImageView::DoDraw(const CRect& clip)
{
    CRect frame = GetGlobalFrame();
    CRect overlap = clip.Intersection(frame);
    if (cache_ && !overlap.IsEmpty()) {
        SetPortClip(clip);
        cache_->Draw(overlap);
        ResetPortClip();
    }
    XWorkArea::DoDraw(clip);
}
