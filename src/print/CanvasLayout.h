#pragma once
// The print layouts of the plain canvas and of the card printed on both sides (outer faces side
// by side, the inside below them).
#include "graphics/canvas/PageCanvas.h"

class TCanvasLayout : public PageCanvas {
 public:
  // Renders the "Canvas" caption once for every canvas.
  TCanvasLayout();
  // By the layout's sizing mode: 0 actual size, 1 fitted, 2 poster tiles, 3 repeated or labels.
  bool PreparePrint(const PrintAreaSource& layout) override;
  // "Canvas" centred at the bottom.
  void DrawCaptions(WINDOW view, const IntRect& viewRect, double scale) const override;

 protected:
  // The page alone: its shadow, the surround dimmed all round and "Canvas" centred below.
  std::vector<GuidePanel> GuidePanels(const IntRect& visibleRect, double zoom) const override;
};

class TCardLayout : public PageCanvas {
 public:
  TCardLayout();
  // Front = right half of the page, back = left half, inside = a page-sized face below it; the
  // card's own page is twice as tall.
  void SetPageRect(const RealRect& r) override;
  bool IsTwoSided() const override { return true; }
  bool AllowsSizingMode(int m) const override { return m != 2; }
  uint16_t SheetRows() const override { return 1; }
  uint16_t SheetColumns() const override { return 2; }
  bool DoesNotFit(const PrintAreaSource& layout) const override;
  // The outer faces on the first sheet, the inside on the second.
  bool PreparePrint(const PrintAreaSource& layout) override;
  // "Front" and "Back" at the bottom of their faces, "Inside" at the top of its face.
  void DrawCaptions(WINDOW view, const IntRect& viewRect, double scale) const override;

  const RealRect& Front() const { return mFront; }
  const RealRect& Back() const { return mBack; }
  const RealRect& Inside() const { return mInside; }

 protected:
  // Back and front side by side, captioned above them, the inside below them captioned under
  // its shadow.
  std::vector<GuidePanel> GuidePanels(const IntRect& visibleRect, double zoom) const override;

 private:
  bool PlaceOuterFaces(const PrintAreaSource& layout, const RealRect& A, double a, double b, int16_t mode);
  RealRect mFront, mBack, mInside;
};

// The plain canvas and the two-sided card become the canvases of their kinds.
void RegisterCanvasLayouts();
