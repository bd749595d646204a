#pragma once
// The unit and paper choices offered when a canvas is set up, and matching a page size to a paper.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/canvas/PageSettings.h"

struct CanvasUnitChoice {
  std::string name;
  LengthUnit unit{1.0};
};

class CanvasPaperChoice : public CanvasUnitChoice {
 public:
  // Lengths in unit; a canvas width or height of 0 makes the custom choice.
  CanvasPaperChoice(std::string name, LengthUnit unit, double sheetWidth, double sheetHeight, double canvasWidth,
                    double canvasHeight, int32_t paperId, int32_t defaultKind, uint32_t capabilities);

  bool IsCustom() const { return mCustom; }
  int32_t PaperId() const { return mPaperId; }
  int32_t DefaultKind() const { return mDefaultKind; }
  uint32_t Capabilities() const { return mCapabilities; }
  bool Changed() const { return mChanged; }
  double CanvasWidth(const LengthUnit& u) const { return mCanvasWidth * unit.mm / u.mm; }
  double CanvasHeight(const LengthUnit& u) const { return mCanvasHeight * unit.mm / u.mm; }
  double SheetWidth(const LengthUnit& u) const { return mSheetWidth * unit.mm / u.mm; }
  double SheetHeight(const LengthUnit& u) const { return mSheetHeight * unit.mm / u.mm; }
  bool IsLandscape() const { return mCanvasWidth > mCanvasHeight; }
  // Turns the canvas when its orientation differs.
  void SetLandscape(bool landscape);
  // Each also converts the other length to u and makes u the choice's unit.
  void SetCanvasWidth(double w, const LengthUnit& u);
  void SetCanvasHeight(double h, const LengthUnit& u);

 private:
  double mCanvasWidth, mCanvasHeight, mSheetWidth, mSheetHeight;
  bool mCustom;
  int32_t mPaperId, mDefaultKind;
  uint32_t mCapabilities;
  bool mChanged = false;
};

// Picks the first unit choice of the given unit and the first paper (the custom one skipped) whose
// sheet (bySheet, within 1 mm) or canvas (within 0.0005 mm) is width x height millimetres, upright
// or turned; a turned match turns that paper's canvas. Without a match the custom paper is chosen
// with that canvas size in millimetres. Indexes stay as they were when nothing fits them.
void MatchPaperChoice(const std::vector<CanvasUnitChoice>& units, std::vector<CanvasPaperChoice>& papers,
                      double width, double height, const LengthUnit& unit, bool bySheet, int* currentUnit,
                      int* currentPaper);
