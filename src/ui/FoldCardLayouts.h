#pragma once
// Cards printed on one side of one sheet and folded: the quarter-fold card (front and back side by
// side above the inside) and the card folded in thirds (front, back and inside from the top).
#include "graphics/canvas/CanvasKinds.h"

// The three faces of a card folded from one sheet, labelled Front, Back and Inside.
class FoldedCardFaces : public BrochureCanvas {
 public:
  const RealRect& Front() const { return mPanels[0]; }
  const RealRect& Back() const { return mPanels[1]; }
  const RealRect& Inside() const { return mPanels[2]; }

 protected:
  FoldedCardFaces();
};

class TQuarterFoldCardLayout : public FoldedCardFaces {
 public:
  // Front the top-left quarter, back the top-right quarter, inside the bottom half.
  void SetPageRect(const RealRect& r) override;
  bool AllowsSizingMode(int) const override { return true; }
  // The page with the printable area's side margins across it and its top and bottom margins down it.
  bool DoesNotFit(const PrintAreaSource& layout) const override;
  // Front and back turned above the horizontal centre line of the printable area, the inside below
  // it; by sizing mode: 0 actual size, 1 each face fitted, 2 poster tiles, 3 repeated.
  bool PreparePrint(const PrintAreaSource& layout) override;

 protected:
  const Row* Rows() const override;
};

class TThirdsFoldCardLayout : public FoldedCardFaces {
 public:
  // Front, back and inside: the top, middle and bottom thirds.
  void SetPageRect(const RealRect& r) override;

 protected:
  const Row* Rows() const override;
  bool InRows() const override { return true; }
  bool TurnsFirstPanel() const override { return true; }
};

// The two cards become the canvases of the four-fold kind and the one-sided portrait brochure.
void RegisterFoldCardLayouts();
