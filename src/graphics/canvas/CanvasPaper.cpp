/*
 * Holds the size arithmetic behind the paper list of a canvas setup: turning a canvas, retyping
 * one of its lengths in another unit, and finding the paper that fits a given size. Each length is
 * stored as a number in the choice's own unit, so a setter that switches the unit has to convert
 * the other canvas length first. MatchPaperChoice builds on the setters, turning a matched paper
 * or giving the size to the custom one.
 */
#include "graphics/canvas/CanvasPaper.h"

#include <cmath>
#include <utility>

CanvasPaperChoice::CanvasPaperChoice(std::string n, LengthUnit u, double sheetWidth, double sheetHeight,
                                     double canvasWidth, double canvasHeight, int32_t paperId, int32_t defaultKind,
                                     uint32_t capabilities)
    : CanvasUnitChoice{std::move(n), u},
      mCanvasWidth(canvasWidth),
      mCanvasHeight(canvasHeight),
      mSheetWidth(sheetWidth),
      mSheetHeight(sheetHeight),
      mCustom(canvasWidth == 0 || canvasHeight == 0),
      mPaperId(paperId),
      mDefaultKind(defaultKind),
      mCapabilities(capabilities) {}

void CanvasPaperChoice::SetLandscape(bool landscape) {
  if (IsLandscape() == landscape) return;
  std::swap(mCanvasWidth, mCanvasHeight);
  mChanged = true;
}

void CanvasPaperChoice::SetCanvasWidth(double w, const LengthUnit& u) {
  // Converted while unit still holds the old unit; after the assignment below, the old number
  // would be read in the new unit.
  mCanvasHeight = CanvasHeight(u);
  mCanvasWidth = w;
  unit = u;
  mChanged = true;
}

void CanvasPaperChoice::SetCanvasHeight(double h, const LengthUnit& u) {
  mCanvasWidth = CanvasWidth(u);
  mCanvasHeight = h;
  unit = u;
  mChanged = true;
}

void MatchPaperChoice(const std::vector<CanvasUnitChoice>& units, std::vector<CanvasPaperChoice>& papers,
                      double width, double height, const LengthUnit& unit, bool bySheet, int* currentUnit,
                      int* currentPaper) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].unit.mm == unit.mm) {
      *currentUnit = int(i);
      break;
    }
  }
  const double tolerance = bySheet ? 1.0 : 0.0005;
  const LengthUnit& mm = LengthUnit::Millimetre;
  int custom = -1;
  for (size_t i = 0; i < papers.size(); ++i) {
    CanvasPaperChoice& p = papers[i];
    if (p.IsCustom()) {
      if (custom < 0) custom = int(i);
      continue;
    }
    const double w = bySheet ? p.SheetWidth(mm) : p.CanvasWidth(mm);
    const double h = bySheet ? p.SheetHeight(mm) : p.CanvasHeight(mm);
    const bool upright = std::fabs(w - width) < tolerance && std::fabs(h - height) < tolerance;
    // A 297 x 210 page misses a 210 x 297 paper upright but matches it turned; a matching square
    // counts as upright.
    const bool turned = !upright && std::fabs(w - height) < tolerance && std::fabs(h - width) < tolerance;
    if (upright || turned) {
      if (turned) p.SetLandscape(!p.IsLandscape());
      *currentPaper = int(i);
      return;
    }
  }
  if (custom < 0) return;
  papers[size_t(custom)].SetCanvasWidth(width, mm);
  papers[size_t(custom)].SetCanvasHeight(height, mm);
  *currentPaper = custom;
}
