#pragma once
// The canvas kinds: the factory, the shared captions and the kinds' panel geometry.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/canvas/PageCanvas.h"

enum CanvasKind : int16_t {
  kCanvasPortrait = 13,
  kCanvasLandscape = 14,
  kCanvasTwoFoldVertical = 16,
  kCanvasTwoFoldHorizontal = 17,
  kCanvasFourFold = 18,
  kCanvasPortraitBrochure = 21,
  kCanvasLandscapeBrochure = 22,
};

// The canvas class a kind and two-sided choice make.
enum class CanvasClass {
  Plain,                          // kinds 13, 14 and any other, one side
  DoubleSided,                    // kinds 13, 14 and any other, both sides
  VerticalFold,                   // 16
  DoubleSidedVerticalFold,        // 16, both sides
  HorizontalFold,                 // 17
  DoubleSidedHorizontalFold,      // 17, both sides
  FourFold,                       // 18 either way
  PortraitBrochure,               // 21
  DoubleSidedPortraitBrochure,    // 21, both sides
  LandscapeBrochure,              // 22
  DoubleSidedLandscapeBrochure,   // 22, both sides
};

CanvasClass CanvasClassFor(int16_t kind, bool twoSided);

// Classes made by later parts of the program (the plain canvas, the four-fold card, the one-side
// portrait brochure, the two-sided fold cards) register their makers here.
using CanvasClassMaker = std::function<std::unique_ptr<PageCanvas>()>;
void SetCanvasClassMaker(CanvasClass c, CanvasClassMaker maker);

// A new canvas of the kind, without a page rectangle; null when memory is short. A class whose
// maker is not registered gets the canvas base.
std::unique_ptr<PageCanvas> CreatePageCanvas(int16_t kind, bool twoSided);

// The nine captions shared by every canvas.
enum class CanvasCaption { Canvas, Front, Back, Inside, Top, Middle, Bottom, Left, Right };
uint32_t CanvasCaptionStringId(CanvasCaption c);
// The renderer of a caption's text (string id) into a one-bit image; each caption is rendered
// once, on first use, and kept until the program ends.
using CaptionRenderer = std::function<CaptionImage(uint32_t stringId)>;
void SetCaptionRenderer(CaptionRenderer renderer);
const CaptionImage* GetCanvasCaption(CanvasCaption c);
// Draws a caption in the "system" font at size 12, centred across the face (millimetres from the
// page's corner, shown in viewRect at scale view pixels per millimetre), 4 pixels in from the face
// (half its size when smaller) and one pixel off the bottom edge, or off the top edge with atTop.
void DrawFaceCaption(WINDOW view, const IntRect& viewRect, double scale, const RealRect& face, CanvasCaption c,
                     bool atTop);

// Poster tiles along one direction: 1 + max(0, ceil((piece - area) / (area - overlap))).
// False (and no count) when the overlap is at least as wide as the area.
bool PosterTileCount(double piece, double area, double overlap, int32_t* count);

// Where a panel's caption box starts, next to the panel (after its pull-back).
enum CaptionPlacement {
  kAboveRightAligned,
  kAboveFromLeft,
  kBelowRightAligned,
  kBelowFromLeft,
  kLeftFromTop,
  kLeftFromBottom,
  kRightFromTop,     // beyond the shadow
  kRightFromBottom,  // 5 pixels off
  kBelowShadowFromLeft,
};

// Guide geometry for the kinds of other parts of the program: a rectangle (millimetres) in picture
// pixels, the pull-back from a shared edge, and where a panel's caption box lies.
IntRect GuidePixelRect(const RealRect& r, const IntRect& visibleRect, double zoom);
int32_t GuidePullBack(int32_t extent);
IntRect GuideCaptionBox(const IntRect& panel, const IntRect& shadow, const CaptionImage& caption,
                        CaptionPlacement placement, bool alwaysCentred);
// The open side of a surround.
constexpr int32_t kGuideOpenLow = INT32_MIN;
constexpr int32_t kGuideOpenHigh = INT32_MAX;

// Two panels sharing one edge: the second below the first (stacked) or to its right.
class TwoPanelCanvas : public PageCanvas {
 public:
  const RealRect& FirstPanel() const { return mFirst; }
  const RealRect& SecondPanel() const { return mSecond; }

 protected:
  std::vector<GuidePanel> GuidePanels(const IntRect& visibleRect, double zoom) const override;
  virtual bool Stacked() const = 0;
  RealRect mFirst, mSecond;
};

// Plain canvas printed on both sides: the page holds the two faces.
class DoubleSidedCanvas : public TwoPanelCanvas {
 public:
  DoubleSidedCanvas();
  void SetPageRect(const RealRect& r) override;
  bool IsTwoSided() const override { return true; }
  bool AllowsSizingMode(int m) const override { return m != 2; }
  uint16_t SheetRows() const override { return mFacesStacked ? 2 : 1; }
  uint16_t SheetColumns() const override { return mFacesStacked ? 1 : 2; }
  bool DoesNotFit(const PrintAreaSource& layout) const override;
  // One sheet per face, first face first.
  bool PreparePrint(const PrintAreaSource& layout) override;
  bool FacesStacked() const { return mFacesStacked; }

 protected:
  bool Stacked() const override { return mFacesStacked; }

 private:
  bool mFacesStacked = false;
};

// Card folded once; printed on one side, the two panels go either side of a fold in the middle
// of the printable area.
class FoldCard : public TwoPanelCanvas {
 public:
  void SetPageRect(const RealRect& r) override;
  bool DoesNotFit(const PrintAreaSource& layout) const override;
  // The two panels either side of a fold in the middle of the sheet, by sizing mode.
  bool PreparePrint(const PrintAreaSource& layout) override;
  // The gaps before and after the fold on the sheet (0 when fold gaps are off), and the piece
  // (both panels and the gaps).
  void FoldGapsFor(const PrintAreaSource& layout, RealRect* printable, double* a, double* b) const;
  void PieceSize(double a, double b, double* width, double* height) const;
  // Where each panel moves within the piece, from its place on the page.
  RealPoint FirstPanelMove(double a, double b) const;
  RealPoint SecondPanelMove(double a, double b) const;
  // The two areas of the printable rectangle either side of the fold line.
  void FoldAreas(const RealRect& printable, double a, double b, RealRect* first, RealRect* second) const;
  // Spacing of repeated pieces: across the fold the gaps when they exceed the layout's spacing,
  // else that spacing less the gaps.
  void RepeatSpacing(double spacingX, double spacingY, double a, double b, double* gapX, double* gapY) const;

 protected:
  FoldCard();
};

class HorizontalFoldCard : public FoldCard {
 protected:
  bool Stacked() const override { return true; }
};

class VerticalFoldCard : public FoldCard {
 protected:
  bool Stacked() const override { return false; }
};

// A folded card with its face labels (kind 17, made with the two-sided option): front the upper
// half of the outside, back the lower half, the inside of the same size to the right; the page is
// the outside widened by its own width.
class CardFaceCanvas : public PageCanvas {
 public:
  CardFaceCanvas();
  void SetPageRect(const RealRect& outside) override;
  bool IsTwoSided() const override { return true; }
  // A card is never printed as poster tiles.
  bool AllowsSizingMode(int m) const override { return m != 2; }
  uint16_t SheetRows() const override { return 1; }
  uint16_t SheetColumns() const override { return 2; }
  // True when the printable area is narrower than back and front side by side, or lower than
  // their heights and the two spacings (0 without fold gaps).
  bool DoesNotFit(const PrintAreaSource& layout) const override;
  // Front and back together on the first sheet (as the one-sided folded card places them), then
  // the inside alone: at actual size (mode 0), repeated (mode 3) or fitted.
  bool PreparePrint(const PrintAreaSource& layout) override;

  const RealRect& Front() const { return mFront; }
  const RealRect& Back() const { return mBack; }
  const RealRect& Inside() const { return mInside; }

 protected:
  // Front, back and inside, each with its shadow and label.
  std::vector<GuidePanel> GuidePanels(const IntRect& visibleRect, double zoom) const override;

 private:
  RealRect mFront, mBack, mInside;
};

// Brochures folded in three.
class BrochureCanvas : public PageCanvas {
 public:
  bool AllowsSizingMode(int m) const override { return m != 2 && m != 3; }
  // No label-grid exception: brochures are never printed as labels.
  bool DoesNotFit(const PrintAreaSource& layout) const override;
  const std::vector<RealRect>& Panels() const { return mPanels; }
  // Each face on its own sheet, its three panels in the thirds of the paper: at actual size
  // (mode 0) or all scaled by the one scale that fits each in its third.
  bool PreparePrint(const PrintAreaSource& layout) override;
  // The three areas of the printable rectangle between the folds, which lie at a third and two
  // thirds of the paper's length along the brochure (paperLength), less the device's unprintable
  // margin at its start.
  static void ThirdAreas(const RealRect& printable, double paperLength, double unprintableStart, bool acrossX,
                         RealRect areas[3]);

 protected:
  std::vector<GuidePanel> GuidePanels(const IntRect& visibleRect, double zoom) const override;
  // One guide row per panel.
  struct Row {
    CanvasCaption caption;
    // Surround edges: 0 the open side, 1 the panel's own edge.
    bool sl, st, sr, sb;
    // Pull-backs.
    bool pl, pt, pr, pb;
    bool shadowX, shadowY;  // true: offset by the pull-back amount, else 4
    int placement;          // where the caption box lies
    bool alwaysCentred;
  };
  virtual const Row* Rows() const = 0;
  // Panels in rows (one above the other) instead of columns.
  virtual bool InRows() const { return false; }
  // Whether the first face's first panel is printed turned.
  virtual bool TurnsFirstPanel() const { return false; }
  std::vector<RealRect> mPanels;
};

class LandscapeBrochure : public BrochureCanvas {
 public:
  LandscapeBrochure();
  void SetPageRect(const RealRect& r) override;

 protected:
  const Row* Rows() const override;
};

class DoubleSidedLandscapeBrochure : public BrochureCanvas {
 public:
  DoubleSidedLandscapeBrochure();
  void SetPageRect(const RealRect& r) override;
  bool IsTwoSided() const override { return true; }
  uint16_t SheetRows() const override { return 2; }
  uint16_t SheetColumns() const override { return 1; }
  bool DoesNotFit(const PrintAreaSource& layout) const override;

 protected:
  const Row* Rows() const override;
};

class DoubleSidedPortraitBrochure : public BrochureCanvas {
 public:
  bool InRows() const override { return true; }
  bool TurnsFirstPanel() const override { return true; }
  DoubleSidedPortraitBrochure();
  void SetPageRect(const RealRect& r) override;
  bool IsTwoSided() const override { return true; }
  uint16_t SheetRows() const override { return 1; }
  uint16_t SheetColumns() const override { return 2; }
  bool DoesNotFit(const PrintAreaSource& layout) const override;

 protected:
  const Row* Rows() const override;
};
