/*
 * Keeps the page size and resolution in one held unit, converts them when a caller names another,
 * and passes the size on to the canvas in millimetres after each change of size, resolution, unit
 * or canvas.
 */
#include "graphics/canvas/PageSettings.h"

#include "graphics/canvas/CanvasKinds.h"

const LengthUnit LengthUnit::Millimetre{1.0};
const LengthUnit LengthUnit::Centimetre{10 * LengthUnit::Millimetre.mm};
const LengthUnit LengthUnit::Inch{2.54 * LengthUnit::Centimetre.mm};

void PageSettings::SetPlainCanvasMaker(CanvasMaker maker) {
  SetCanvasClassMaker(CanvasClass::Plain, maker ? CanvasClassMaker(maker) : CanvasClassMaker());
}

PageSettings::PageSettings() : mUnit(LengthUnit::Centimetre), mResolution(float(72 / 2.54)) {
  mCanvas = CreatePageCanvas(kCanvasPortrait, false);
  UpdateCanvas();
}

float PageSettings::Resolution(const LengthUnit& u) const {
  // The default 72 / 2.54 dots a centimetre, asked for in inches, gives 28.35 * 25.4 / 10 = 72.
  if (mResolution != 0) return float(mResolution * u.mm / mUnit.mm);
  return float(72 * u.mm / 25.4);
}

void PageSettings::SetWidth(float x, const LengthUnit& u) {
  // The two other values are converted first, while mUnit still names the unit they are held in.
  mHeight = Height(u);
  mResolution = Resolution(u);
  mWidth = x;
  mUnit = u;
  UpdateCanvas();
}

void PageSettings::SetHeight(float x, const LengthUnit& u) {
  mWidth = Width(u);
  mResolution = Resolution(u);
  mHeight = x;
  mUnit = u;
  UpdateCanvas();
}

void PageSettings::SetResolution(float r, const LengthUnit& u) {
  mWidth = Width(u);
  mHeight = Height(u);
  mResolution = r;
  mUnit = u;
  UpdateCanvas();
}

void PageSettings::SetUnits(const LengthUnit& u) {
  const float w = Width(u), h = Height(u), r = Resolution(u);
  mWidth = w;
  mHeight = h;
  mResolution = r;
  mUnit = u;
  UpdateCanvas();
}

void PageSettings::SetCanvas(std::unique_ptr<PageCanvas> canvas, int32_t kind) {
  mCanvas = std::move(canvas);
  mCanvasKind = kind;
  UpdateCanvas();
}

void PageSettings::UpdateCanvas() {
  // After DetachLayout there is no canvas to tell.
  if (mCanvas) mCanvas->SetPageRect(RealRect(0, 0, Width(LengthUnit::Millimetre), Height(LengthUnit::Millimetre)));
}
