#pragma once
// How large the project's page is, at what resolution it renders, its canvas kind and paper: sizes
// are held in the page's own length unit and converted on demand.
#include <cstdint>
#include <memory>

#include "graphics/canvas/PageCanvas.h"

struct LengthUnit {
  double mm;  // the unit's size in millimetres
  static const LengthUnit Millimetre;
  static const LengthUnit Centimetre;
  static const LengthUnit Inch;
};

class PageSettings {
 public:
  // A plain canvas; the page empty; 72 dots an inch held per centimetre.
  PageSettings();

  float Width(const LengthUnit& u) const { return float(mWidth * mUnit.mm / u.mm); }
  float Height(const LengthUnit& u) const { return float(mHeight * mUnit.mm / u.mm); }
  // Dots per unit; 72 dots an inch when no resolution is set.
  float Resolution(const LengthUnit& u) const;
  void SetWidth(float x, const LengthUnit& u);
  void SetHeight(float x, const LengthUnit& u);
  void SetResolution(float r, const LengthUnit& u);
  // Takes the canvas (the old one is deleted) and its kind number.
  void SetCanvas(std::unique_ptr<PageCanvas> canvas, int32_t kind);
  // Holds the same page size and resolution in another unit.
  void SetUnits(const LengthUnit& u);
  // Gives up the canvas without deleting it (the caller takes it).
  std::unique_ptr<PageCanvas> DetachLayout() { return std::move(mCanvas); }

  PageCanvas* Canvas() const { return mCanvas.get(); }
  int32_t CanvasKind() const { return mCanvasKind; }
  int32_t PaperFormat() const { return mPaperFormat; }
  void SetPaperFormat(int32_t f) { mPaperFormat = f; }
  int16_t OptionFlag() const { return mOptionFlag; }
  void SetOptionFlag(int16_t f) { mOptionFlag = f; }
  double CanvasWidth() const { return mCanvas ? mCanvas->PageRect().Width() : 0; }
  double CanvasHeight() const { return mCanvas ? mCanvas->PageRect().Height() : 0; }
  const LengthUnit& Unit() const { return mUnit; }

  // Maker of the plain canvas of a new project (the printing code's canvas layout fills it).
  using CanvasMaker = std::unique_ptr<PageCanvas> (*)();
  static void SetPlainCanvasMaker(CanvasMaker maker);

 private:
  void UpdateCanvas();

  LengthUnit mUnit;
  float mWidth = 0;
  float mHeight = 0;
  float mResolution;
  int32_t mCanvasKind = 0;
  std::unique_ptr<PageCanvas> mCanvas;
  int32_t mPaperFormat = 0;
  int16_t mOptionFlag = 0;
};
