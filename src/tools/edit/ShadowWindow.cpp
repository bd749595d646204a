/*
 * Runs the shadow dialog: a preview composed in memory, the controls that change it, and the
 * action that gives the result to the selection. OpenShadowWindow creates the window from its
 * layout and fills it from the selection's own shadow or from the last used values.
 * ShadowMaker::SetUp prepares the scene, matte, silhouette and colour table; later changes alter
 * the silhouette, the table or the offset, Compose writes the result to the offscreen image and
 * DrawBuffer copies it to the window. Offsets are multiplied by the work area's zoom on the way
 * into the preview and divided by it on OK, when DoOk also remembers the values for the next
 * window.
 */
#include "tools/edit/ShadowWindow.h"

#include "tools/edit/PositioningTool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CViewGeometry.h"
#include "graphics/render/OffscreenImage.h"
#include "graphics/workarea/XWorkArea.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "projectwin/PageActions.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ToolPalette.h"
#include "tools/photo/ShadowPreview.h"
#include "ui/ColorButton.h"
#include "ui/SmallViews.h"
#include "xvt/xvt.h"

namespace {

// How far outside the preview the pointer may go before the shadow returns to where it was.
constexpr float kDragMargin = 20;
// The sample pictures: the figure's silhouette, the ground, the ground's matte, the figure and
// the figure's matte.
constexpr long kSilhouette = 11008, kGroundPicture = 11009, kGroundMatte = 11010, kFigure = 11011,
               kFigureMatte = 11012;
// The origin before the first fit.
constexpr float kNotFitted = -10000;

// A resource picture's pixels (0x00RRGGBB), or false when it cannot be loaded.
bool LoadPicture(long id, std::vector<uint32_t>& pixels, int& width, int& height)
{
    XVT_IMAGE image = xvt_res_get_image(id);
    if (!image)
        return false;
    short w = 0, h = 0;
    xvt_image_get_dimensions(image, &w, &h);
    width = w;
    height = h;
    pixels.assign(size_t(std::max(0, width)) * size_t(std::max(0, height)), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = xvt_image_get_pixel(image, short(x), short(y)) & 0xFFFFFFu;
    xvt_image_destroy(image);
    // A picture without any area counts as a failure, so after true a caller may read pixel 0 and
    // divide by the sizes.
    return width > 0 && height > 0;
}

// A picture drawn scaled into a rectangle of a canvas (nearest pixel), replacing its pixels there.
template <typename T, typename Convert>
void DrawScaled(std::vector<T>& canvas, int canvasWidth, int canvasHeight, const std::vector<uint32_t>& picture,
                int pw, int ph, int left, int top, int w, int h, Convert convert)
{
    // The loops are clipped to the canvas, so the rectangle may hang over its edges; with w or h
    // at 0 they make no step and the divisions below are not reached.
    for (int y = std::max(0, top); y < std::min(canvasHeight, top + h); ++y)
        for (int x = std::max(0, left); x < std::min(canvasWidth, left + w); ++x) {
            // Example: a picture 4 wide drawn 10 wide from left 0 reads column 5 x 4 / 10 = 2 at x
            // = 5 and column 3 at x = 9.
            const int u = std::min(pw - 1, (x - left) * pw / w), v = std::min(ph - 1, (y - top) * ph / h);
            canvas[size_t(y) * size_t(canvasWidth) + size_t(x)] = convert(picture[size_t(v) * size_t(pw) + size_t(u)]);
        }
}

// Takes bits 16 to 23 as the grey level. PlaceMatte shifts its bytes to the same bits, so they
// come back unchanged.
uint8_t Grey(uint32_t c) { return uint8_t(c >> 16); }
uint32_t Same(uint32_t c) { return c; }

// Floors, so -0.5 gives -1 and not 0, and clamps before the cast, since converting a value out of
// the integer's range is undefined.
long Floor32(float v) { return long(std::clamp<double>(std::floor(double(v)), INT32_MIN, INT32_MAX)); }

// The parts of the union of two rectangles: three bands when they overlap (above the overlap as
// wide as the upper one, the overlap's rows across both, below it as wide as the lower one), else
// the two rectangles. Empty parts are left out.
std::vector<CRect> UnionBands(const CRect& a, const CRect& b)
{
    // Example as left, top, right, bottom: (0, 0, 10, 10) and (5, 5, 15, 15) overlap in (5, 5, 10,
    // 10) and give (0, 0, 10, 5), (0, 5, 15, 10) and (5, 10, 15, 15). The parts do not overlap, so
    // no pixel is handled twice.
    std::vector<CRect> parts;
    const CRect i = a.Intersection(b);
    if (i.Width() <= 0 || i.Height() <= 0) {
        parts = {a, b};
    } else {
        // With equal tops or bottoms it does not matter which rectangle is chosen: that band has
        // no height and is dropped below.
        const CRect& upper = a.top < b.top ? a : b;
        const CRect& lower = a.bottom > b.bottom ? a : b;
        parts = {CRect(upper.left, upper.top, upper.right, i.top),
                 CRect(std::min(a.left, b.left), i.top, std::max(a.right, b.right), i.bottom),
                 CRect(lower.left, i.bottom, lower.right, lower.bottom)};
    }
    std::vector<CRect> out;
    for (const CRect& r : parts)
        if (r.Width() > 0 && r.Height() > 0)
            out.push_back(r);
    return out;
}

}  // namespace

// The preview.

ShadowMaker::ShadowMaker(CSubview* enclosure, const CRect& frame) : ValueTrack(enclosure, frame)
{
    // SetEdge recognises this value and does the one-time centring and fitting; once origin_ is
    // set, later edge changes keep the same fit.
    origin_ = CPoint(kNotFitted, kNotFitted);
    std::fill(std::begin(table_), std::end(table_), 0u);
}

ShadowMaker::~ShadowMaker() = default;

namespace {
// The pad's thumb: it marks where the shadow's centre stands and draws nothing.
class ShadowThumb : public CView {
public:
    explicit ShadowThumb(ShadowMaker* pad) : CView(pad, CRect(0, 0, 0, 0), CGlobalClassLib::GetNullString()) {}
    void Draw(const CRect&) override {}
};
}  // namespace

ShadowPreviewContent::ShadowPreviewContent(ShadowMaker* preview, const CRect& frame)
    : CView(preview, frame), preview_(preview)
{
}

// The content view covers the preview, so mouse hits on it are passed to the preview, whose
// MouseDown starts the drag.
CView* ShadowPreviewContent::FindMouseTarget(const CPoint&) { return preview_; }

int ShadowMaker::FrameWidth() const { return int(GetFrame().Width()); }
int ShadowMaker::FrameHeight() const { return int(GetFrame().Height()); }

// Returns false as soon as a needed picture or the offscreen image is missing; TShadowWin::SetUp
// then leaves the window unopened. The offset comes in preview pixels, already multiplied by the
// zoom.
bool ShadowMaker::SetUp(const CPoint& offset, int16_t edge, int16_t opacity, uint32_t colour)
{
    offset_ = offset;
    offsetAtPress_ = offset;
    if (!content_)
        content_ = new ShadowPreviewContent(this, GetSizeRect());
    // The track: the thumb's place over the whole preview, 0 to 180 on both axes; a drag sends
    // nothing (the window reads the offset at OK) and is no step of its own.
    if (!GetThumb()) {
        const CRect bounds = GetGlobalFrame();
        const CPoint hot(0, 0);
        Glue glue;
        glue.bottom = glue.right = glue.left = 0xFF;
        ValueTrack::SetUp(nullptr, &bounds, new ShadowThumb(this), &hot, glue, 0, 0, 180, 180, 0.1f, 0.1f,
                          kNoCommand, 0, 0, 1, 0xA6A6A6u, 0x0BFFFFFFu, 0x09808080u, 7.0f, 1, 0x666699u);
    }
    const int fw = FrameWidth(), fh = FrameHeight();
    // The ground, whose top-left grey is the ground level, and its matte.
    std::vector<uint32_t> picture;
    int pw = 0, ph = 0;
    if (fw <= 0 || fh <= 0 || !LoadPicture(kGroundPicture, picture, pw, ph))
        return false;
    // Must be known before SetEdge, which fills and blurs the silhouette with it, and before the
    // colour table is built. LoadPicture has refused an empty picture, so pixel 0 exists.
    ground_ = Grey(picture[0]);
    scene_.assign(size_t(fw) * size_t(fh), 0);
    DrawScaled(scene_, fw, fh, picture, pw, ph, 0, 0, fw, fh, Same);
    if (!LoadPicture(kGroundMatte, picture, pw, ph))
        return false;
    matte_.assign(size_t(fw) * size_t(fh), 0);
    DrawScaled(matte_, fw, fh, picture, pw, ph, 0, 0, fw, fh, Grey);
    display_.reset(OffscreenImage::Create(uint16_t(fw), uint16_t(fh)));
    if (!display_)
        return false;
    // Comes after display_, without which SetEdge returns early, and before the figure is placed,
    // because SetEdge works out the fit_ that scales the figure and its matte.
    SetEdge(edge, false);
    if (!PlacePicture(scene_, kFigure) || !PlaceMatte(kFigureMatte))
        return false;
    colour_ = colour;
    opacity_ = opacity;
    BuildColourTable(false);
    // Uses offset_ and not the parameter, since SetEdge may have shortened it to fit.
    PutHotSpotAt(Centre() + offset_);
    // The one composition of the whole preview; later ones cover only the shadow's old and new
    // places.
    Compose(CRect(0, 0, float(fw), float(fh)));
    return true;
}

// Example: with fit_ 0.25 the root is 0.5, so a 100 by 80 picture in a 200 by 200 preview is drawn
// 50 by 40 with its corner at (75, 80). Returns false with the canvas untouched when the picture
// fails to load or shrinks to nothing.
bool ShadowMaker::PlacePicture(std::vector<uint32_t>& canvas, long id)
{
    std::vector<uint32_t> picture;
    int pw = 0, ph = 0;
    if (!LoadPicture(id, picture, pw, ph))
        return false;
    // Centred, its size grown or shrunk by the square root of the fit.
    const float s = std::sqrt(fit_);
    const int w = int(float(pw) * s), h = int(float(ph) * s);
    const int left = (FrameWidth() - w) / 2, top = (FrameHeight() - h) / 2;
    if (w <= 0 || h <= 0)
        return false;
    DrawScaled(canvas, FrameWidth(), FrameHeight(), picture, pw, ph, left, top, w, h, Same);
    return true;
}

// Widens the matte to the pixel format PlacePicture writes and narrows it again. The picture
// replaces the matte inside its own rectangle, and the ground's matte stays around it; on failure
// matte_ is unchanged.
bool ShadowMaker::PlaceMatte(long id)
{
    std::vector<uint32_t> grey(matte_.size());
    for (size_t i = 0; i < matte_.size(); ++i)
        grey[i] = uint32_t(matte_[i]) << 16;
    if (!PlacePicture(grey, id))
        return false;
    for (size_t i = 0; i < matte_.size(); ++i)
        matte_[i] = Grey(grey[i]);
    return true;
}

// In the global frame's coordinates, as the thumb's position is, so that thumb position minus
// centre is the shadow's offset.
CPoint ShadowMaker::Centre() const
{
    const CRect f = GetGlobalFrame();
    return CPoint(f.left + f.Width() / 2, f.top + f.Height() / 2);
}

// Rebuilds the silhouette from its picture at each call, because the blur overwrites the pixels:
// blurring the present one again would add the new edge to the old.
void ShadowMaker::SetEdge(int16_t edge, bool redraw)
{
    edge_ = edge;
    const int32_t passes = ShadowBlurPasses(edge);
    if (!display_)
        return;
    // Emptied before loading, so that after a failure Compose finds no silhouette and leaves the
    // image as it is.
    silhouette_.clear();
    silWidth_ = silHeight_ = 0;
    std::vector<uint32_t> picture;
    int w = 0, h = 0;
    if (!LoadPicture(kSilhouette, picture, w, h))
        return;
    const float fw = float(FrameWidth()), fh = float(FrameHeight());
    // The first time: the silhouette centred, and a shadow longer than half the preview shrinks
    // the whole scene so that it stays inside (lengths by the fit, pictures by its square root).
    if (origin_.x == kNotFitted && origin_.y == kNotFitted) {
        origin_ = CPoint((fw - float(w)) / 2, (fh - float(h)) / 2);
        const float dist = std::hypot(offset_.x, offset_.y);
        fit_ = 1.0f;
        if (fw / 2 < dist) {
            // Example: in a preview 200 wide, the offset (160, 120) is 200 long against a limit of
            // 100. The fit becomes 0.5, the offset (80, 60), just 100 long, and the pictures are
            // drawn at about 0.71 of their size.
            fit_ = (fw / 2) / dist;
            const float s = std::sqrt(fit_);
            origin_ = CPoint((fw - s * float(w)) / 2, (fh - s * float(h)) / 2);
            offset_ = CPoint(offset_.x * fit_, offset_.y * fit_);
            // The value to which a drag returns has to shrink too, or it would lie outside the
            // fitted scene.
            offsetAtPress_ = offset_;
        }
    }
    const float s = std::sqrt(fit_);
    const int sw = fit_ == 1.0f ? w : int(s * float(w)), sh = fit_ == 1.0f ? h : int(s * float(h));
    if (sw <= 0 || sh <= 0)
        return;
    silhouette_.assign(size_t(sw) * size_t(sh), ground_);
    DrawScaled(silhouette_, sw, sh, picture, w, h, 0, 0, sw, sh, Grey);
    silWidth_ = sw;
    silHeight_ = sh;
    if (passes > 0) {
        std::vector<uint8_t> scratch(silhouette_.size());
        // The passes work on the same buffer, so each one blurs the result of the one before.
        for (int32_t i = 0; i < passes; ++i)
            ShadowBlur5Tap(silhouette_.data(), scratch.data(), sw, sh, sw, ground_);
    }
    if (redraw)
        Redraw();
}

void ShadowMaker::BuildColourTable(bool redraw)
{
    // The table is indexed by the silhouette's grey level in Compose, so a new colour or opacity
    // needs only this rebuild and no new blur.
    ShadowColourTable(table_, ground_, int32_t(opacity_) >> 4, uint8_t(colour_ >> 16), uint8_t(colour_ >> 8),
                      uint8_t(colour_));
    if (redraw)
        Redraw();
}

void ShadowMaker::SetOpacity(int16_t opacity, bool redraw)
{
    opacity_ = opacity;
    BuildColourTable(redraw);
}

void ShadowMaker::SetColour(uint32_t colour, bool redraw)
{
    colour_ = colour;
    BuildColourTable(redraw);
}

CRect ShadowMaker::ShadowRect() const
{
    // Origin and offset are floored separately, so 10.6 and 5.6 give 10 + 5 = 15, not 16. The
    // result is a whole pixel position, which Compose relies on when it casts it to an integer.
    const float x = float(Floor32(origin_.x) + Floor32(offset_.x)), y = float(Floor32(origin_.y) + Floor32(offset_.y));
    return CRect(x, y, x + float(silWidth_), y + float(silHeight_));
}

// Recomposes the given area and, in addition, the shadow's present place, in the offscreen image
// only; the caller still has to draw it. After a move it is therefore enough to pass the old
// place.
void ShadowMaker::Compose(const CRect& area)
{
    if (silhouette_.empty() || !display_)
        return;
    const int fw = FrameWidth(), fh = FrameHeight();
    const CRect buffer(0, 0, float(fw), float(fh));
    const CRect shadow = ShadowRect();
    const long sx = long(shadow.left), sy = long(shadow.top);
    for (CRect part : UnionBands(area, shadow.Intersection(buffer))) {
        // The area may reach beyond the preview, as a shadow near the edge does; without this
        // clipping rows and pixels outside the buffers would be addressed.
        part = part.Intersection(buffer);
        const int l = int(part.left), t = int(part.top), r = int(part.right), b = int(part.bottom);
        for (int y = t; y < b; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(display_->Row(y));
            for (int x = l; x < r; ++x) {
                const long u = x - sx, v = y - sy;
                // Outside the silhouette the ground level is used, which is what wipes the shadow
                // from the place it has left.
                const uint8_t value = u >= 0 && v >= 0 && u < silWidth_ && v < silHeight_
                                          ? silhouette_[size_t(v) * size_t(silWidth_) + size_t(u)]
                                          : ground_;
                const size_t at = size_t(y) * size_t(fw) + size_t(x);
                out[x] = ShadowComposePixel(scene_[at], matte_[at], table_[value]);
            }
        }
    }
}

void ShadowMaker::DrawBuffer(const CRect& area)
{
    if (!display_)
        return;
    const CRect part = area.Intersection(CRect(0, 0, float(FrameWidth()), float(FrameHeight())));
    if (part.Width() <= 0 || part.Height() <= 0)
        return;
    const CRect f = GetGlobalFrame();
    // RCT takes top, left, bottom, right, unlike CRect. The source is in the preview's own pixels,
    // the destination is shifted by the global frame.
    const RCT source{short(part.top), short(part.left), short(part.bottom), short(part.right)};
    const RCT dest{short(f.top + part.top), short(f.left + part.left), short(f.top + part.bottom),
                   short(f.left + part.right)};
    display_->DrawTo(GetXVTWindow(), source, dest);
}

// The shadow's own rectangle is enough here: a new edge, opacity or colour changes neither its
// place nor its size.
void ShadowMaker::Redraw()
{
    const CRect shadow = ShadowRect();
    Compose(shadow);
    DrawBuffer(shadow);
}

void ShadowMaker::DrawChange(const CRect& before, const CRect& after)
{
    // The old place and the new one, each point once, in window coordinates.
    const CRect f = GetGlobalFrame();
    CRect a = before, b = after;
    a.Offset(f.TopLeft());
    b.Offset(f.TopLeft());
    RedrawUnionBands(this, a, b);
}

void ShadowMaker::SetOffset(const CPoint& offset)
{
    // An unchanged offset ends here, so if moving the thumb below leads back through ThumbMoved
    // with the same offset, nothing is composed twice.
    if (!display_ || (offset.x == offset_.x && offset.y == offset_.y))
        return;
    // Taken before offset_ changes, since ShadowRect is computed from it and the old place could
    // not be found afterwards.
    const CRect before = ShadowRect();
    offset_ = offset;
    const CRect after = ShadowRect();
    if (GetThumb())
        PutHotSpotAt(Centre() + offset_);
    Compose(before);
    DrawChange(before, after);
}

void ShadowMaker::ThumbMoved()
{
    if (!GetThumb())
        return;
    SetOffset(GetThumbPosition() - Centre());
}

// Copies what Compose has already put in the offscreen image and composes nothing itself. A null
// rectangle as clip stands for the whole preview.
void ShadowMaker::Draw(const CRect& clip)
{
    // The clip in the preview's own pixels.
    const CRect f = GetGlobalFrame();
    const bool whole = clip == CGlobalClassLib::GetNullRect();
    CRect local = whole ? GetSizeRect() : clip;
    if (!whole)
        local.Offset(CPoint(-f.left, -f.top));
    // Rounded outwards so that partly covered pixels are drawn too: 10.4 to 20.2 becomes 10 to 21.
    DrawBuffer(CRect(std::floor(local.left), std::floor(local.top), std::ceil(local.right), std::ceil(local.bottom)));
    ValueTrack::Draw(clip);
}

void ShadowMaker::MouseDown(CPoint p, short button, short shift, short control)
{
    // BeginThumbDrag keeps this point, and ConstrainPoint subtracts it from later ones and
    // compares those with the global frame, so it has to be converted first.
    LocalToGlobal(p, this);
    // No slop: a drag that ends where it began leaves the shadow where it is.
    BeginThumbDrag(p, button, shift, control, 1);
}

void ShadowMaker::BeginThumbDrag(const CPoint& point, short button, short shift, short control, short noSlop)
{
    // Has to come before the fields are set, because CancelThumbDrag clears dragging_.
    if (GetTracker())
        CancelThumbDrag();
    // Point, offset and flag are set before the base class starts tracking, so that ConstrainPoint
    // finds them from its first call on.
    pressPoint_ = point;
    offsetAtPress_ = offset_;
    dragging_ = GetThumb() != nullptr;
    ValueTrack::BeginThumbDrag(point, button, shift, control, noSlop);
}

void ShadowMaker::EndThumbDrag()
{
    // From here on ConstrainPoint leaves points to the base class again.
    dragging_ = false;
    ValueTrack::EndThumbDrag();
}

void ShadowMaker::CancelThumbDrag()
{
    dragging_ = false;
    ValueTrack::CancelThumbDrag();
}

// Called before the window closes by OK, Cancel or Remove, so that no tracker is still running
// then; without a drag it does nothing.
void ShadowMaker::StopDrag()
{
    if (GetTracker())
        EndThumbDrag();
}

CPoint ShadowMaker::ConstrainPoint(const CPoint& p, short shift, short control)
{
    if (!dragging_)
        return ValueTrack::ConstrainPoint(p, shift, control);
    const CRect f = GetGlobalFrame();
    const CPoint centre = Centre();
    // Well outside the preview the shadow goes back to where it was when the drag began.
    if (p.x < f.left - kDragMargin || p.y < f.top - kDragMargin || p.x > f.right + kDragMargin ||
        p.y > f.bottom + kDragMargin)
        return centre + offsetAtPress_;
    // The shadow moves by the pointer's travel since the press, so it can be taken hold of
    // anywhere in the preview without jumping to the pointer.
    CPoint d = offsetAtPress_ + (p - pressPoint_);
    // No further from the figure than half the preview.
    const float half = f.Width() / 2, length = std::hypot(d.x, d.y);
    // Shortens the offset and keeps its direction. Example: in a preview 200 wide, (120, 160) is
    // 200 long and becomes (60, 80), which is 100 long.
    if (half > 0 && length > half)
        d = CPoint(d.x * half / length, d.y * half / length);
    return centre + d;
}

// The window.

TShadowWin::TShadowWin(CDocument* document, const CRect& frame, const CString& title, long attributes,
                       long windowType, long menuBarId)
    : TToolDialog(document, frame, title, attributes, windowType, menuBarId)
{
    // Fills binder_ with the layout's views, from which the getters below take theirs.
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
}

TShadowWin::~TShadowWin() = default;

// One set of values shared by all windows of this class for as long as the program runs; DoOk
// writes it and SetUpFromLastUsed reads it.
TShadowWin::LastUsed& TShadowWin::Last()
{
    static LastUsed last;
    return last;
}

// This and the next four getters return null when the view is missing or of another class, which
// is why their results are tested before use.
ShadowMaker* TShadowWin::GetPreview() const { return dynamic_cast<ShadowMaker*>(binder_.view1432); }
PopupChoiceButton* TShadowWin::GetPresets() const { return dynamic_cast<PopupChoiceButton*>(binder_.view1366); }
GreyArrowSlider* TShadowWin::GetOpacitySlider() const { return dynamic_cast<GreyArrowSlider*>(binder_.view1433); }
GreyArrowSlider* TShadowWin::GetEdgeSlider() const { return dynamic_cast<GreyArrowSlider*>(binder_.view1431); }
ColorButton* TShadowWin::GetColourWell() const { return dynamic_cast<ColorButton*>(binder_.view1365); }

float TShadowWin::Zoom() const
{
    const float z = area_ ? area_->GetZoom() : 1.0f;
    // Falls back to 1 without a work area or a positive zoom, because callers divide by the
    // result.
    return z > 0 ? z : 1.0f;
}

void TShadowWin::SetSliderPercent(GreyArrowSlider* slider, int16_t value, long command)
{
    if (!slider)
        return;
    // The range must be set before the value: the slider runs from 0 to 100, and the fixed value
    // is turned into a percentage for it. GetSliderFixed converts back.
    slider->SetUp(nullptr, slider->GetFrame(), 0, 100, 1.0f, 5.0f, command, 0, 1, 0);
    slider->SetSliderValue(float(FixedToPercent(value)));
}

int16_t TShadowWin::GetSliderFixed(GreyArrowSlider* slider)
{
    return slider ? PercentToFixed(slider->GetSliderValue()) : 0;
}

bool TShadowWin::SetUpFromLastUsed(XWorkArea* area)
{
    // Set before the first call of Zoom(), which reads it.
    area_ = area;
    const LastUsed& last = Last();
    CPoint offset = last.offset;
    // The pair -300, -300 counts as no offset yet. 5 / zoom is multiplied by the zoom again in
    // SetUp, so the shadow starts 5 preview pixels right and down at any zoom; at zoom 2 that is
    // 2.5, then 5.
    if (offset.x == -300 && offset.y == -300)
        offset = CPoint(5 / Zoom(), 5 / Zoom());
    return SetUp(offset, last.edge, last.opacity, last.colour, area);
}

bool TShadowWin::SetUp(const CPoint& offset, int16_t edge, int16_t opacity, uint32_t colour, XWorkArea* area)
{
    area_ = area;
    SetSliderPercent(GetOpacitySlider(), opacity, kOpacity);
    SetSliderPercent(GetEdgeSlider(), edge, kEdge);
    if (PopupChoiceButton* presets = GetPresets())
        presets->Build();
    if (ColorButton* well = GetColourWell())
        well->SetColor(colour, 1.0f, 0x0BFFFFFF, 0x09808080);
    ShadowMaker* preview = GetPreview();
    // The offset arrives in document units and is turned into preview pixels here. On false the
    // window is not opened, and OpenShadowWindow deletes it.
    if (!preview || !preview->SetUp(CPoint(offset.x * Zoom(), offset.y * Zoom()), edge, opacity, colour))
        return false;
    Open(1);
    return true;
}

void TShadowWin::ApplyPreset(long command)
{
    ShadowPresetValues values;
    const bool known = ShadowPreset(command, values);
    if (GreyArrowSlider* s = GetOpacitySlider())
        s->SetSliderValue(float(values.opacitySlider));
    if (GreyArrowSlider* s = GetEdgeSlider())
        s->SetSliderValue(float(values.edgeSlider));
    if (ShadowMaker* preview = GetPreview()) {
        preview->SetOpacity(int16_t(values.opacity), false);
        preview->SetEdge(int16_t(values.edge), false);
        // A preset's offset goes in as preview pixels, without the zoom factor that SetUp applies;
        // a command that ShadowPreset does not know puts the shadow at the centre.
        preview->SetOffset(known ? CPoint(values.offsetX, values.offsetY) : CPoint(0, 0));
    }
}

void TShadowWin::DoCommand(long command, CObjectRWC* data)
{
    ShadowMaker* preview = GetPreview();
    switch (command) {
    case kColour:
        if (preview && GetColourWell())
            preview->SetColour(GetColourWell()->GetColor(), true);
        return;
    case kOk:
        if (preview)
            preview->StopDrag();
        DoOk(1);
        return;
    case kCancel:
        if (preview)
            preview->StopDrag();
        DoCancel(1);
        return;
    case kEdge:
        if (preview)
            preview->SetEdge(GetSliderFixed(GetEdgeSlider()), true);
        return;
    case kOpacity:
        if (preview)
            preview->SetOpacity(GetSliderFixed(GetOpacitySlider()), true);
        return;
    case kRemove:
        // A window already closing must not post a second reset.
        if (IsClosing())
            return;
        if (preview)
            preview->StopDrag();
        // The window's closing first, then the reset, each posted.
        TToolDialog::DoCancel(1);
        if (auto* doc = dynamic_cast<TVarnekDoc*>(GetDocument()))
            new ShadowResetAction(doc);
        return;
    case 2000:
    case 2001:
    case 2002:
    case 2003:
        // The presets view's choice, which the command names too while the strip is still
        // tracking; it is cleared once applied.
        if (PopupChoiceButton* presets = GetPresets()) {
            // A negative choice means the view has none to report, so the command number gives it:
            // 2002 becomes 2.
            int32_t chosen = presets->GetChoice();
            if (chosen < 0)
                chosen = int32_t(command - 2000);
            ApplyPreset(2000 + chosen);
            presets->ResetToTrigger();
        } else {
            ApplyPreset(command);
        }
        return;
    // Swallowed here, so they do not reach the base class.
    case 20002:
    case 20003:
        return;
    default:
        TToolDialog::DoCommand(command, data);
    }
}

short TShadowWin::DoOk(short close)
{
    // Keeps a second OK from posting a second action while the window is closing.
    if (IsClosing())
        return 0;
    // The controls are read after this call, so it must leave the window and its views alive until
    // the method returns.
    const short done = TToolDialog::DoOk(close);
    LastUsed& last = Last();
    // Undoes the zoom factor of SetUp: an offset of 10 preview pixels at zoom 2 is kept as 5
    // document units.
    if (ShadowMaker* preview = GetPreview())
        last.offset = CPoint(preview->GetOffset().x / Zoom(), preview->GetOffset().y / Zoom());
    last.edge = GetSliderFixed(GetEdgeSlider());
    last.opacity = GetSliderFixed(GetOpacitySlider());
    if (ColorButton* well = GetColourWell())
        last.colour = well->GetColor();
    if (auto* doc = dynamic_cast<TVarnekDoc*>(GetDocument())) {
        ShadowSpec shadow;
        shadow.opacity = last.opacity;
        shadow.softness = last.edge;
        // The low byte goes first: 0x112233 is stored as 0x33, 0x22, 0x11. OpenShadowWindow puts
        // the colour together in the same order, so both places must change together.
        shadow.colour[0] = uint8_t(last.colour), shadow.colour[1] = uint8_t(last.colour >> 8);
        shadow.colour[2] = uint8_t(last.colour >> 16), shadow.colour[3] = 0;
        shadow.offset = RealPoint(last.offset.x, last.offset.y);
        new SetShadowAction(doc, shadow);
    }
    return done;
}

short TShadowWin::DoCancel(short close)
{
    if (IsClosing())
        return 0;
    return TToolDialog::DoCancel(close);
}

short TShadowWin::GetDefaultCursor(const CPoint& p, short shift, short control)
{
    if (ShadowMaker* preview = GetPreview()) {
        const CRect f = preview->GetGlobalFrame();
        // The right and bottom edges do not belong to the preview, so a point on them gets the
        // base class's cursor.
        if (p.x >= f.left && p.x < f.right && p.y >= f.top && p.y < f.bottom)
            return 245;
    }
    return TToolDialog::GetDefaultCursor(p, shift, control);
}

void OpenShadowWindow(TVarnekDoc* document, XWorkArea* area)
{
    if (!document || document->SelectionCount() == 0)
        return;
    // The window of the layout: its frame, attributes, caption, font and colours come from description 1340.
    CWindow* made = EnsureViewFactory()->CreateWindow(document, TShadowWin::kLayoutId);
    auto* window = dynamic_cast<TShadowWin*>(made);
    // A layout that yields another class or has no preview is of no use here; made is deleted and
    // not window, which is null when the cast fails.
    if (!window || !window->GetPreview()) {
        delete made;
        return;
    }
    const ShadowSpec own = document->GetSelectionShadow();
    bool shown;
    // Only a single selected object with a shadow of its own supplies the values; with several
    // objects selected the last used ones are shown.
    if (document->SelectionCount() == 1 && own.IsSet()) {
        const uint32_t colour = uint32_t(own.colour[2]) << 16 | uint32_t(own.colour[1]) << 8 | own.colour[0];
        shown = window->SetUp(CPoint(own.offset.x, own.offset.y), own.softness, own.opacity, colour, area);
    } else {
        shown = window->SetUpFromLastUsed(area);
    }
    // SetUp returned before Open, so the window is still this function's to delete.
    if (!shown)
        delete window;
}

void TShadowTool::BuildPanel()
{
    // The bar shows the selection's attributes, not the panel of the tool chosen before.
    if (TPositioningTool* p = GetPositioningTool()) {
        p->SetPanelOwner(1);
        p->UpdateBar();
    }
    OpenShadowWindow(GetDocument(), GetWorkArea());
}

void RegisterShadowTool()
{
    // OpenShadowWindow has its window built from a layout that refers to classes by these names,
    // so this registration has to run before the tool is used.
    RegisterLayoutClass("TShadowWin", &MakeLayoutWindow<TShadowWin>);
    // The tables name both sliders "ShadowToolFrame": the edge slider is view 1431.
    RegisterLayoutClass("ShadowToolFrame", [](const ViewDescription& d, CObjectRWC* enclosure) {
        return d.id == 1431 ? MakeLayoutView<ShadowEdgeSlider>(d, enclosure)
                            : MakeLayoutView<ShadowOpacitySlider>(d, enclosure);
    });
    RegisterLayoutClass("ShadowEdgeSlider", &MakeLayoutView<ShadowEdgeSlider>);
    RegisterLayoutClass("ShadowOpacitySlider", &MakeLayoutView<ShadowOpacitySlider>);
    RegisterLayoutClass("ShadowPreviewView", &MakeLayoutView<ShadowDirectionView>);
    RegisterLayoutClass("ShadowDirectionView", &MakeLayoutView<ShadowDirectionView>);
    // The name "ShadowPreview" makes the preset palette, not the preview; the direction view is
    // made under the two names above.
    RegisterLayoutClass("ShadowPreview", &MakeLayoutView<ShadowPresetPalette>);
    RegisterLayoutClass("ShadowPresetPalette", &MakeLayoutView<ShadowPresetPalette>);
    RegisterPaletteTool(23, [](int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*) -> TTool* {
        return new TShadowTool(area, bar);
    });
}
