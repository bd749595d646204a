/*
 * Chooses and creates the canvas for a kind, and works out how its panels lie on the page and in
 * the on-screen guide. SetPageRect splits the given rectangle into panels in millimetres and hands
 * the base class the rectangle that encloses them, so it must run before the fit tests and guides
 * mean anything. GuidePanels then turns the panels into pixels, pulls them back from shared edges
 * and adds a shadow, a caption box and a surround to each. Captions, their renderer and the
 * registered class makers are shared by the whole process.
 */
#include "graphics/canvas/CanvasKinds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "xvt/xvt.h"

namespace {

// These are the limits pixel values are clamped to, and also the open sides of the guide
// surrounds.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

CanvasClassMaker& Maker(CanvasClass c) {
  // The array is sized by the last enumerator, so a class added after DoubleSidedLandscapeBrochure
  // needs a new bound here. Being local to the function, it is ready even for makers registered
  // during static initialisation.
  static CanvasClassMaker makers[int(CanvasClass::DoubleSidedLandscapeBrochure) + 1];
  return makers[int(c)];
}

CaptionRenderer& Renderer() {
  static CaptionRenderer renderer;
  return renderer;
}

int32_t ToPixel(double mm, double zoom) {
  // Truncates towards zero, then clamps, because converting an out-of-range double to int32_t is
  // undefined. The negated test below also sends NaN to kMin.
  const double v = std::trunc(mm * zoom);
  if (!(v > double(kMin))) return kMin;
  if (v >= double(kMax)) return kMax;
  return int32_t(v);
}

// Subtracts in 64 bits and clamps, so an edge already at a limit cannot wrap round when the scroll
// origin is taken off.
int32_t Sub(int32_t a, int32_t b) { return int32_t(std::clamp(int64_t(a) - b, int64_t(kMin), int64_t(kMax))); }

// A panel's rectangle in picture pixels.
IntRect PixelRect(const RealRect& r, const IntRect& visible, double zoom) {
  // Each edge is converted on its own, not as origin plus size, so panels that share a millimetre
  // edge also share the pixel edge. With zoom 2.5 and visible.left 5, an edge at 10 mm lands on 25
  // - 5 = 20.
  return IntRect(Sub(ToPixel(r.left, zoom), visible.left), Sub(ToPixel(r.top, zoom), visible.top),
                 Sub(ToPixel(r.right, zoom), visible.left), Sub(ToPixel(r.bottom, zoom), visible.top));
}

IntRect Offset(const IntRect& r, int32_t dx, int32_t dy) {
  return IntRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}


// Places the caption against one edge of the panel, then shifts it to the centre if it is smaller
// than the panel or always is set. For a panel 100..200 and a caption 40 wide, kAboveRightAligned
// starts at 160 and moves by -30 to 130..170. A wider caption without always keeps its aligned
// edge and spills over the other one. A placement not listed leaves the box at the origin.
IntRect CaptionBox(const IntRect& p, const IntRect& shadow, int32_t gx, const CaptionImage& c, int placement,
                   bool always) {
  const int32_t w = c.width, h = c.height, pw = p.right - p.left, ph = p.bottom - p.top;
  int32_t x = 0, y = 0, dx = 0, dy = 0;
  const bool centreX = always || w < pw, centreY = always || h < ph;
  switch (placement) {
    // The extra 1 leaves one free pixel row between the caption's exclusive bottom and the panel.
    case kAboveRightAligned: x = p.right - w, y = p.top - h - 1, dx = centreX ? -(pw - w) / 2 : 0; break;
    case kAboveFromLeft: x = p.left, y = p.top - h - 1, dx = centreX ? (pw - w) / 2 : 0; break;
    case kBelowRightAligned: x = p.right - w, y = p.bottom + 1, dx = centreX ? -(pw - w) / 2 : 0; break;
    case kBelowFromLeft: x = p.left, y = p.bottom + 1, dx = centreX ? (pw - w) / 2 : 0; break;
    case kBelowShadowFromLeft: x = p.left, y = shadow.bottom + 1, dx = centreX ? (pw - w) / 2 : 0; break;
    case kLeftFromTop: x = p.left - w - 1, y = p.top, dy = centreY ? (ph - h) / 2 : 0; break;
    case kLeftFromBottom: x = p.left - w - 1, y = p.bottom - h, dy = centreY ? -(ph - h) / 2 : 0; break;
    // gx is the panel's pull-back, which makes room for a shadow to the right; kRightFromBottom
    // uses a fixed 5 instead.
    case kRightFromTop: x = p.right + gx + 1, y = p.top, dy = centreY ? (ph - h) / 2 : 0; break;
    case kRightFromBottom: x = p.right + 5, y = p.bottom - h, dy = centreY ? -(ph - h) / 2 : 0; break;
  }
  return IntRect(x + dx, y + dy, x + dx + w, y + dy + h);
}

// At most half the extent, so a small panel shrinks but never turns inside out: 20 gives 4, 6
// gives 3, 1 gives 0.
int32_t PullBack(int32_t extent) { return std::min(4, extent / 2); }

// Asks for the captions early so that they are rendered when the canvas is made. Without a
// renderer this does nothing lasting, and a later request renders them.
void ClaimCaptions(std::initializer_list<CanvasCaption> captions) {
  for (CanvasCaption c : captions) GetCanvasCaption(c);
}

}  // namespace

IntRect GuidePixelRect(const RealRect& r, const IntRect& visibleRect, double zoom) {
  return PixelRect(r, visibleRect, zoom);
}

int32_t GuidePullBack(int32_t extent) { return PullBack(extent); }

IntRect GuideCaptionBox(const IntRect& panel, const IntRect& shadow, const CaptionImage& caption,
                        CaptionPlacement placement, bool alwaysCentred) {
  // gx is 0 here, so kRightFromTop starts one pixel beyond the panel's own right edge.
  return CaptionBox(panel, shadow, 0, caption, placement, alwaysCentred);
}

CanvasClass CanvasClassFor(int16_t kind, bool twoSided) {
  switch (kind) {
    case kCanvasTwoFoldVertical: return twoSided ? CanvasClass::DoubleSidedVerticalFold : CanvasClass::VerticalFold;
    case kCanvasTwoFoldHorizontal:
      return twoSided ? CanvasClass::DoubleSidedHorizontalFold : CanvasClass::HorizontalFold;
    case kCanvasFourFold: return CanvasClass::FourFold;
    case kCanvasPortraitBrochure:
      return twoSided ? CanvasClass::DoubleSidedPortraitBrochure : CanvasClass::PortraitBrochure;
    case kCanvasLandscapeBrochure:
      return twoSided ? CanvasClass::DoubleSidedLandscapeBrochure : CanvasClass::LandscapeBrochure;
    default: return twoSided ? CanvasClass::DoubleSided : CanvasClass::Plain;
  }
}

// A later call replaces the earlier maker, and an empty one brings back the built-in fallback.
void SetCanvasClassMaker(CanvasClass c, CanvasClassMaker maker) { Maker(c) = std::move(maker); }

std::unique_ptr<PageCanvas> CreatePageCanvas(int16_t kind, bool twoSided) {
  const CanvasClass c = CanvasClassFor(kind, twoSided);
  // Only lack of memory becomes null; other exceptions from a constructor or a registered maker
  // reach the caller.
  try {
    switch (c) {
      case CanvasClass::DoubleSided: return std::make_unique<DoubleSidedCanvas>();
      case CanvasClass::VerticalFold: return std::make_unique<VerticalFoldCard>();
      case CanvasClass::HorizontalFold: return std::make_unique<HorizontalFoldCard>();
      case CanvasClass::DoubleSidedHorizontalFold:
        // A registered maker takes precedence over the built-in card. Makers are consulted here
        // and in the default branch only, so one registered for a class with its own return above
        // or below has no effect.
        if (Maker(c)) return Maker(c)();
        return std::make_unique<CardFaceCanvas>();
      case CanvasClass::LandscapeBrochure: return std::make_unique<LandscapeBrochure>();
      case CanvasClass::DoubleSidedLandscapeBrochure: return std::make_unique<DoubleSidedLandscapeBrochure>();
      case CanvasClass::DoubleSidedPortraitBrochure: return std::make_unique<DoubleSidedPortraitBrochure>();
      default:
        if (Maker(c)) return Maker(c)();
        return std::make_unique<PageCanvas>();
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint32_t CanvasCaptionStringId(CanvasCaption c) {
  // Indexed by the enumerator's value, so the order must follow CanvasCaption: Front is 1 and
  // gives 1156.
  static const uint32_t ids[] = {1234, 1156, 1744, 1830, 18972, 18974, 18976, 18978, 18980};
  return ids[int(c)];
}

void SetCaptionRenderer(CaptionRenderer renderer) { Renderer() = std::move(renderer); }

const CaptionImage* GetCanvasCaption(CanvasCaption c) {
  static CaptionImage images[9];
  static bool rendered[9] = {};
  const int i = int(c);
  // Until a renderer is set, callers get a pointer to an empty image and the caption stays
  // unrendered, so a later call fills the same element and earlier pointers see the result.
  // Changing the renderer afterwards does not redo captions already rendered.
  if (!rendered[i] && Renderer()) {
    images[i] = Renderer()(CanvasCaptionStringId(c));
    rendered[i] = true;
  }
  return &images[i];
}

void DrawFaceCaption(WINDOW view, const IntRect& viewRect, double scale, const RealRect& face, CanvasCaption c,
                     bool atTop) {
  if (view == NULL_WIN) return;
  // Rounds to the nearest pixel, unlike ToPixel, which truncates.
  const auto px = [&](double mm, int32_t origin) { return origin + int32_t(std::lround(mm * scale)); };
  IntRect r(px(face.left, viewRect.left), px(face.top, viewRect.top), px(face.right, viewRect.left),
            px(face.bottom, viewRect.top));
  // Both insets are taken from the full size before r is replaced; half the size is the limit, so
  // the face cannot invert.
  const int32_t dx = std::min(4, r.Width() / 2), dy = std::min(4, r.Height() / 2);
  r = IntRect(r.left + dx, r.top + dy, r.right - dx, r.bottom - dy);
  char text[64];
  xvt_res_get_str(long(CanvasCaptionStringId(c)), text, sizeof text);
  XVT_FNTID font = xvt_font_create();
  if (!font) return;
  xvt_font_set_family(font, "system");
  xvt_font_set_size(font, 12);
  xvt_dwin_set_font(view, font);
  xvt_font_destroy(font);
  // The font must be set on the window first, because the metrics and the text width are measured
  // with the window's current font.
  int leading = 0, ascent = 0, descent = 0;
  xvt_dwin_get_font_metrics(view, &leading, &ascent, &descent);
  const int width = xvt_dwin_get_text_width(view, text, -1);
  // A text wider than the face gives a negative remainder and spills over both sides about
  // equally.
  const int x = r.left + (r.Width() - width) / 2;
  // Text is placed by its baseline, so the ascent or descent is needed to keep it inside: bottom
  // 100 with descent 3 gives baseline 96.
  const int baseline = atTop ? r.top + 1 + ascent : r.bottom - 1 - descent;
  xvt_dwin_draw_text(view, x, baseline, text, -1);
}

bool PosterTileCount(double piece, double area, double overlap, int32_t* count) {
  // An overlap as wide as the area would never move the tiles on.
  if (!(area - overlap > 0)) return false;
  // The first tile covers area and each further one adds area - overlap. Piece 500, area 200 and
  // overlap 20 give 300 / 180, rounded up to 2, so 3 tiles reach 560. A piece smaller than the
  // area gives a negative value, which the clamp turns into one tile; the upper bound leaves room
  // for the added 1.
  const double extra = std::ceil((piece - area) / (area - overlap));
  *count = 1 + int32_t(std::clamp(extra, 0.0, double(kMax - 1)));
  return true;
}

// --- Two panels -----------------------------------------------------------------------------

std::vector<GuidePanel> TwoPanelCanvas::GuidePanels(const IntRect& visible, double zoom) const {
  // The unreduced rectangles p1 and p2 are kept, because the surrounds must meet at the true
  // shared edge while the panels are pulled back from it.
  const IntRect p1 = PixelRect(mFirst, visible, zoom), p2 = PixelRect(mSecond, visible, zoom);
  const CaptionImage& front = *GetCanvasCaption(CanvasCaption::Front);
  const CaptionImage& back = *GetCanvasCaption(CanvasCaption::Back);
  GuidePanel a, b;
  a.caption = &front;
  b.caption = &back;
  a.panel = p1;
  b.panel = p2;
  if (Stacked()) {
    const int32_t d1 = PullBack(p1.bottom - p1.top), d2 = PullBack(p2.bottom - p2.top);
    a.surround = IntRect(kMin, kMin, kMax, p1.bottom);
    a.panel.bottom -= d1;
    // Shifting by the pull-back makes the shadow end exactly on the shared edge: a panel bottom of
    // 100 becomes 96 and the shadow ends at 100, so it does not run into the second panel's
    // surround.
    a.shadow = Offset(a.panel, 4, d1);
    a.captionBox = CaptionBox(a.panel, a.shadow, 0, front, kAboveFromLeft, true);
    b.surround = IntRect(kMin, p1.bottom, kMax, kMax);
    b.panel.top += d2;
    // The outer edges have free space beyond them, so the shadow takes the full 4 pixels both
    // ways.
    b.shadow = Offset(b.panel, 4, 4);
    b.captionBox = CaptionBox(b.panel, b.shadow, 0, back, kBelowShadowFromLeft, true);
  } else {
    // The same scheme turned by a quarter: the shared edge is now vertical, and both captions go
    // above their panels.
    const int32_t d1 = PullBack(p1.right - p1.left), d2 = PullBack(p2.right - p2.left);
    a.surround = IntRect(kMin, kMin, p1.right, kMax);
    a.panel.right -= d1;
    a.shadow = Offset(a.panel, d1, 4);
    a.captionBox = CaptionBox(a.panel, a.shadow, 0, front, kAboveRightAligned, false);
    b.surround = IntRect(p1.right, kMin, kMax, kMax);
    b.panel.left += d2;
    b.shadow = Offset(b.panel, 4, 4);
    b.captionBox = CaptionBox(b.panel, b.shadow, 0, back, kAboveFromLeft, false);
  }
  return {a, b};
}

DoubleSidedCanvas::DoubleSidedCanvas() { ClaimCaptions({CanvasCaption::Front, CanvasCaption::Back}); }

void DoubleSidedCanvas::SetPageRect(const RealRect& r) {
  // r is one face, and the second is laid along its longer side. A face 297 by 210 is stacked into
  // a page 297 by 420, one of 210 by 297 gives 420 by 297, and a square goes side by side.
  mFacesStacked = r.Height() < r.Width();
  mFirst = r;
  if (mFacesStacked) {
    mSecond = RealRect(r.left, r.bottom, r.right, r.bottom + r.Height());
  } else {
    mSecond = RealRect(r.right, r.top, r.right + r.Width(), r.bottom);
  }
  PageCanvas::SetPageRect(RealRect(mFirst.left, mFirst.top, mSecond.right, mSecond.bottom));
}

bool DoubleSidedCanvas::DoesNotFit(const PrintAreaSource& layout) const {
  // With a label grid in force the paper size is not looked at.
  if (LabelGridInForce()) return false;
  RealRect r;
  ComputePrintableArea(layout, &r, nullptr, nullptr, nullptr, nullptr);
  // Only one face is measured, since the two are printed on separate sheets.
  return mFirst.Width() > r.Width() || mFirst.Height() > r.Height();
}

// --- Fold cards -----------------------------------------------------------------------------

FoldCard::FoldCard() { ClaimCaptions({CanvasCaption::Front, CanvasCaption::Back}); }

void FoldCard::SetPageRect(const RealRect& r) {
  // Unlike DoubleSidedCanvas, r is the whole opened card and is halved at the fold: stacked, a
  // height of 210 gives 0..105 and 105..210.
  if (Stacked()) {
    const double mid = r.top + r.Height() / 2;
    mFirst = RealRect(r.left, r.top, r.right, mid);
    mSecond = RealRect(r.left, mid, r.right, r.bottom);
  } else {
    const double mid = r.left + r.Width() / 2;
    mFirst = RealRect(r.left, r.top, mid, r.bottom);
    mSecond = RealRect(mid, r.top, r.right, r.bottom);
  }
  PageCanvas::SetPageRect(r);
}

void FoldCard::FoldGapsFor(const PrintAreaSource& layout, RealRect* printable, double* a, double* b) const {
  GapsAcrossFold(layout, printable, Stacked(), a, b);
}

void FoldCard::PieceSize(double a, double b, double* width, double* height) const {
  // The gaps lengthen the piece only across the fold; the other dimension is the page's own.
  if (Stacked()) {
    *width = mPageRect.Width();
    *height = mFirst.Height() + mSecond.Height() + a + b;
  } else {
    *width = mFirst.Width() + mSecond.Width() + a + b;
    *height = mPageRect.Height();
  }
}

RealPoint FoldCard::FirstPanelMove(double a, double b) const {
  // Side by side, the panels change places. With panels 0..100 and 100..200 and gaps of 5 and 5,
  // the first moves by 110 to 110..210 and the second by -100 to 0..100, leaving 10 between them.
  // Stacked, they keep their order and only the second moves, down by the gaps.
  return Stacked() ? RealPoint{0, 0} : RealPoint{mSecond.Width() + a + b, 0};
}

RealPoint FoldCard::SecondPanelMove(double a, double b) const {
  return Stacked() ? RealPoint{0, a + b} : RealPoint{-mSecond.Width(), 0};
}

void FoldCard::FoldAreas(const RealRect& R, double a, double b, RealRect* first, RealRect* second) const {
  *first = *second = R;
  // The fold lies in the middle of the printable rectangle: top 10 and height 280 put it at 150,
  // and gaps of 5 leave areas ending at 145 and starting at 155. Here first means the upper or
  // left area, although side by side FirstPanelMove puts the first panel on the right.
  if (Stacked()) {
    const double f = R.top + R.Height() / 2;
    first->bottom = f - a;
    second->top = f + b;
  } else {
    const double f = R.left + R.Width() / 2;
    first->right = f - a;
    second->left = f + b;
  }
}

void FoldCard::RepeatSpacing(double sx, double sy, double a, double b, double* gapX, double* gapY) const {
  const double across = Stacked() ? sy : sx;
  // With gaps of 3 and 4, a spacing of 5 gives 7 and a spacing of 10 gives 3. Without fold gaps
  // the layout's spacing is used unchanged.
  const double g = a + b > across ? a + b : across - (a + b);
  *gapX = Stacked() ? sx : g;
  *gapY = Stacked() ? g : sy;
}

bool FoldCard::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect R;
  double a, b;
  FoldGapsFor(layout, &R, &a, &b);
  // Both panels share one sheet, so the gaps count against the printable size across the fold: a
  // page 200 wide with gaps of 5 and 5 needs 210.
  if (Stacked()) return R.Width() < mPageRect.Width() || R.Height() < mPageRect.Height() + a + b;
  return R.Width() < mPageRect.Width() + a + b || R.Height() < mPageRect.Height();
}

// --- Folded card with face labels ----------------------------------------------------------

CardFaceCanvas::CardFaceCanvas() {
  ClaimCaptions({CanvasCaption::Front, CanvasCaption::Back, CanvasCaption::Inside});
}

void CardFaceCanvas::SetPageRect(const RealRect& P) {
  // P is the outside alone. For 0,0 to 100,200 the front is the upper 100, the back the lower 100,
  // the inside spans 100..200 across, and the page becomes 200 by 200. Passing that page rectangle
  // back in would therefore widen the card again. The max calls keep a face from inverting when P
  // itself is inverted.
  const double mid = P.top + P.Height() / 2;
  mFront = RealRect::Raw(P.left, P.top, P.right, std::max(P.top, mid));
  mBack = RealRect::Raw(P.left, mFront.bottom, P.right, std::max(mFront.bottom, P.bottom));
  mInside = RealRect::Raw(P.right, P.top, std::max(P.right, P.right + P.Width()), P.bottom);
  PageCanvas::SetPageRect(RealRect::Raw(P.left, P.top, mInside.right, P.bottom));
}

bool CardFaceCanvas::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect A;
  double a = 0, b = 0;
  GapsAcrossFold(layout, &A, true, &a, &b);
  // Compared as float, so sizes that differ only by double rounding still count as fitting.
  return float(A.Width()) < float(mBack.Width() + mFront.Width()) ||
         float(A.Height()) < float(mBack.Height() + mFront.Height() + a + b);
}

bool CardFaceCanvas::PreparePrint(const PrintAreaSource& layout) {
  // The outside is the one-sided card folded across: its placement of the two faces.
  HorizontalFoldCard outside;
  // The temporary card starts with its own settings, so each one that affects placement has to be
  // copied before it prepares the pages.
  outside.SetEqualMargins(mEqualMargins);
  outside.SetFoldGaps(mFoldGaps);
  outside.SetUsePrintOffsets(mUsePrintOffsets);
  // Front and back together are the outside again, without the inside that the page rectangle
  // includes.
  outside.SetPageRect(RealRect::Raw(mFront.left, mFront.top, mBack.right, mBack.bottom));
  ResetPageList();
  bool ok = outside.PreparePrint(layout);
  if (ok)
    for (auto& page : outside.Pages()) Pages().push_back(std::move(page));
  if (ok) {
    RealRect A;
    ComputePrintableArea(layout, &A, nullptr, nullptr, nullptr, nullptr);
    ok = PlaceLoneFace(layout, A, mInside);
  }
  SetSheetGrid(1, 2);
  // If placing the inside fails, the outside pages already taken over are dropped too, so a
  // half-prepared card is not left behind.
  if (!ok) DropPageList();
  return ok;
}

std::vector<GuidePanel> CardFaceCanvas::GuidePanels(const IntRect& visible, double zoom) const {
  const CaptionImage& front = *GetCanvasCaption(CanvasCaption::Front);
  const CaptionImage& back = *GetCanvasCaption(CanvasCaption::Back);
  const CaptionImage& inside = *GetCanvasCaption(CanvasCaption::Inside);
  const IntRect f = PixelRect(mFront, visible, zoom), b = PixelRect(mBack, visible, zoom),
                i = PixelRect(mInside, visible, zoom);
  // A label centred over the face when narrower, else aligned at the given edge.
  const auto label = [](const IntRect& face, const CaptionImage& c, int32_t top, bool rightAligned) {
    // Follows the centring of CaptionBox, but the caller gives the top edge.
    const int32_t pw = face.right - face.left, w = c.width;
    int32_t x = rightAligned ? face.right - w : face.left;
    if (w < pw) x += rightAligned ? -(pw - w) / 2 : (pw - w) / 2;
    return IntRect(x, top, x + w, top + c.height);
  };
  GuidePanel a, m, n;
  a.caption = &front;
  m.caption = &back;
  n.caption = &inside;
  // The front touches the inside on its right and the back below, so it is pulled back on both
  // sides, and its shadow ends on those two edges.
  const int32_t fd = PullBack(f.right - f.left), fe = PullBack(f.bottom - f.top);
  a.panel = IntRect(f.left, f.top, f.right - fd, f.bottom - fe);
  a.shadow = Offset(a.panel, fd, fe);
  a.captionBox = label(a.panel, front, a.panel.top - front.height - 1, true);
  a.surround = IntRect(kMin, kMin, f.right, f.bottom);
  const int32_t bd = PullBack(b.right - b.left), be = PullBack(b.bottom - b.top);
  // The back is pulled back at the top, towards the front, and on the right, towards the inside;
  // its bottom is free.
  m.panel = IntRect(b.left, b.top + be, b.right - bd, b.bottom);
  m.shadow = Offset(m.panel, bd, 4);
  m.captionBox = label(m.panel, back, m.shadow.bottom + 1, true);
  m.surround = IntRect(kMin, f.bottom, b.right, kMax);
  const int32_t id = PullBack(i.right - i.left);
  n.panel = IntRect(i.left + id, i.top, i.right, i.bottom);
  n.shadow = Offset(n.panel, 4, 4);
  n.captionBox = label(n.panel, inside, n.panel.top - inside.height - 1, false);
  // The surrounds meet without overlapping: front and back split everything left of b.right at
  // f.bottom, and the inside takes the rest. This relies on front and back having the same right
  // edge.
  n.surround = IntRect(b.right, kMin, kMax, kMax);
  return {a, m, n};
}

// --- Brochures ------------------------------------------------------------------------------

void BrochureCanvas::ThirdAreas(const RealRect& R, double L, double m, bool acrossX, RealRect areas[3]) {
  // Fold positions are measured from the paper's edge, so the start margin m is taken off once. A
  // length of 297 with margin 6 puts the folds at 93 and 192; the middle area is 99 wide, and the
  // outer two end at the printable edges.
  const double d1 = L / 3 - m, d2 = d1 + L / 3;
  areas[0] = areas[1] = areas[2] = R;
  if (acrossX) {
    areas[0].right = d1, areas[1].left = d1, areas[1].right = d2, areas[2].left = d2;
  } else {
    areas[0].bottom = d1, areas[1].top = d1, areas[1].bottom = d2, areas[2].top = d2;
  }
}

bool BrochureCanvas::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect R;
  ComputePrintableArea(layout, &R, nullptr, nullptr, nullptr, nullptr);
  return mPageRect.Width() > R.Width() || mPageRect.Height() > R.Height();
}

std::vector<GuidePanel> BrochureCanvas::GuidePanels(const IntRect& visible, double zoom) const {
  std::vector<GuidePanel> out;
  const Row* rows = Rows();
  // Rows are matched to panels by index, so the table from Rows must have a row for each panel, in
  // the order SetPageRect adds them. Without panels the result is empty.
  for (size_t i = 0; i < mPanels.size(); ++i) {
    const Row& row = rows[i];
    const IntRect p = PixelRect(mPanels[i], visible, zoom);
    const int32_t gx = PullBack(p.right - p.left), gy = PullBack(p.bottom - p.top);
    GuidePanel g;
    g.caption = GetCanvasCaption(row.caption);
    // A flag of 0 opens that side to the limit, while 1 stops it at the panel's edge before the
    // pull-back, so neighbouring surrounds meet there.
    g.surround = IntRect(row.sl ? p.left : kMin, row.st ? p.top : kMin, row.sr ? p.right : kMax,
                         row.sb ? p.bottom : kMax);
    g.panel = IntRect(p.left + (row.pl ? gx : 0), p.top + (row.pt ? gy : 0), p.right - (row.pr ? gx : 0),
                      p.bottom - (row.pb ? gy : 0));
    // Beside a neighbour the shadow moves by the pull-back and ends on the shared edge; towards
    // free space it moves by 4.
    g.shadow = Offset(g.panel, row.shadowX ? gx : 4, row.shadowY ? gy : 4);
    g.captionBox = CaptionBox(g.panel, g.shadow, gx, *g.caption, row.placement, row.alwaysCentred);
    out.push_back(g);
  }
  return out;
}

namespace {
// Three strips of r, across x (columns) or down y (rows); the last ends at r's edge.
void Thirds(const RealRect& r, bool columns, std::vector<RealRect>& out) {
  // Adds to out without clearing it, so a second call can append another face. Neighbouring strips
  // use the same expression for their common edge and so meet exactly, and the last takes r's own
  // edge instead of a rounded sum. A width of 99 gives 0..33, 33..66 and 66..99.
  if (columns) {
    const double w = r.Width();
    out.push_back(RealRect(r.left, r.top, r.left + w / 3, r.bottom));
    out.push_back(RealRect(r.left + w / 3, r.top, r.left + 2 * w / 3, r.bottom));
    out.push_back(RealRect(r.left + 2 * w / 3, r.top, r.right, r.bottom));
  } else {
    const double h = r.Height();
    out.push_back(RealRect(r.left, r.top, r.right, r.top + h / 3));
    out.push_back(RealRect(r.left, r.top + h / 3, r.right, r.top + 2 * h / 3));
    out.push_back(RealRect(r.left, r.top + 2 * h / 3, r.right, r.bottom));
  }
}

using C = CanvasCaption;
}  // namespace

LandscapeBrochure::LandscapeBrochure() { ClaimCaptions({C::Front, C::Back, C::Inside}); }

void LandscapeBrochure::SetPageRect(const RealRect& r) {
  // Clearing first keeps repeated calls at three panels, the number of rows in the table.
  mPanels.clear();
  Thirds(r, true, mPanels);
  PageCanvas::SetPageRect(r);
}

const BrochureCanvas::Row* LandscapeBrochure::Rows() const {
  // Rows run from left to right. The outer panels are open on their outer side, and the middle one
  // is bounded and pulled back on both sides.
  static const Row rows[] = {
      {C::Inside, 0, 0, 1, 0, 0, 0, 1, 0, true, false, kAboveRightAligned, false},
      {C::Back, 1, 0, 1, 0, 1, 0, 1, 0, true, false, kAboveFromLeft, true},
      {C::Front, 1, 0, 0, 0, 1, 0, 0, 0, false, false, kAboveFromLeft, false},
  };
  return rows;
}

DoubleSidedLandscapeBrochure::DoubleSidedLandscapeBrochure() {
  ClaimCaptions({C::Front, C::Back, C::Inside, C::Left, C::Right, C::Middle});
}

void DoubleSidedLandscapeBrochure::SetPageRect(const RealRect& r) {
  mPanels.clear();
  // r is one face; the second lies directly below it. For 297 by 210 the page becomes 297 by 420,
  // with panels 0 to 2 on the first face and 3 to 5 on the second.
  const double h = r.Height();
  Thirds(r, true, mPanels);
  Thirds(RealRect(r.left, r.bottom, r.right, r.bottom + h), true, mPanels);
  PageCanvas::SetPageRect(RealRect(r.left, r.top, r.right, r.bottom + h));
}

bool DoubleSidedLandscapeBrochure::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect R;
  ComputePrintableArea(layout, &R, nullptr, nullptr, nullptr, nullptr);
  // Before SetPageRect there are no panels to measure, and the canvas reports that it fits.
  // Afterwards only the first face is compared, because the page rectangle holds both.
  if (mPanels.size() < 3) return false;
  return mPanels[2].right - mPanels[0].left > R.Width() || mPanels[2].Height() > R.Height();
}

const BrochureCanvas::Row* DoubleSidedLandscapeBrochure::Rows() const {
  // The first three rows are bounded at the bottom and the last three at the top, where the faces
  // meet. Captions therefore go above the upper face and below the lower one, away from the shared
  // edge.
  static const Row rows[] = {
      {C::Inside, 0, 0, 1, 1, 0, 0, 1, 1, true, true, kAboveRightAligned, false},
      {C::Back, 1, 0, 1, 1, 1, 0, 1, 1, true, true, kAboveFromLeft, true},
      {C::Front, 1, 0, 0, 1, 1, 0, 0, 1, false, false, kAboveFromLeft, false},
      {C::Left, 0, 1, 1, 0, 0, 1, 1, 0, true, true, kBelowRightAligned, false},
      {C::Middle, 1, 1, 1, 0, 1, 1, 1, 0, true, true, kBelowFromLeft, true},
      {C::Right, 1, 1, 0, 0, 1, 1, 0, 0, false, false, kBelowFromLeft, false},
  };
  return rows;
}

DoubleSidedPortraitBrochure::DoubleSidedPortraitBrochure() {
  ClaimCaptions({C::Front, C::Back, C::Inside, C::Top, C::Bottom, C::Middle});
}

void DoubleSidedPortraitBrochure::SetPageRect(const RealRect& r) {
  mPanels.clear();
  // The second face stands to the right of the first, each cut into strips from top to bottom, so
  // the page is twice as wide as r.
  const double w = r.Width();
  Thirds(r, false, mPanels);
  Thirds(RealRect(r.right, r.top, r.right + w, r.bottom), false, mPanels);
  PageCanvas::SetPageRect(RealRect(r.left, r.top, r.right + w, r.bottom));
}

bool DoubleSidedPortraitBrochure::DoesNotFit(const PrintAreaSource& layout) const {
  RealRect R;
  ComputePrintableArea(layout, &R, nullptr, nullptr, nullptr, nullptr);
  if (mPanels.size() < 3) return false;
  // The first face is one column: the width of one strip and the height from the first strip's top
  // to the third's bottom.
  return mPanels[0].Width() > R.Width() || mPanels[2].bottom - mPanels[0].top > R.Height();
}

const BrochureCanvas::Row* DoubleSidedPortraitBrochure::Rows() const {
  // Rows go down the left face, then down the right one. The shared edge is vertical here, so
  // captions stand to the left of the first face and to the right of the second.
  static const Row rows[] = {
      {C::Front, 0, 0, 1, 1, 0, 0, 1, 1, true, true, kLeftFromTop, false},
      {C::Back, 0, 1, 1, 1, 0, 1, 1, 1, true, true, kLeftFromTop, true},
      {C::Inside, 0, 1, 1, 0, 0, 1, 1, 0, false, false, kLeftFromBottom, false},
      {C::Top, 1, 0, 0, 1, 1, 0, 0, 1, true, true, kRightFromTop, false},
      {C::Middle, 1, 1, 0, 1, 1, 1, 0, 1, true, true, kRightFromTop, true},
      {C::Bottom, 1, 1, 0, 0, 1, 1, 0, 0, false, false, kRightFromBottom, false},
  };
  return rows;
}
