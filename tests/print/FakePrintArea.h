/*
 * Stands in for the printer side of a canvas: a test sets the public fields, passes the Layout to
 * PreparePrint, and the canvas reads the geometry through the getters and takes its sheets from
 * NewSheet. Afterwards Sheet and ExpectRect read back where the items landed.
 */
#pragma once
// A print layout over a fake printer, and helpers for reading the sheets a canvas prepares.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/canvas/PageCanvas.h"
#include "print/PrintItemList.h"

// A print layout over a printer whose printable area is width x height with no margins.
class Layout : public PrintAreaSource {
 public:
  Layout(float w, float h, int16_t mode) : width(w), height(h), mode(mode) {}
  void GetPrintableSizeMm(float* w, float* h) const override {
    *w = width;
    *h = height;
  }
  // The order is top, left, bottom, right, in the parameters as in the array, while
  // GetPaperMargins goes left, top, right, bottom. Equal margins on all sides would hide a mix-up.
  void GetUnprintableMargins(float* t, float* l, float* b, float* r) const override {
    *t = unprintable[0], *l = unprintable[1], *b = unprintable[2], *r = unprintable[3];
  }
  void GetPaperMargins(float* l, float* t, float* r, float* b) const override {
    *l = paper[0], *t = paper[1], *r = paper[2], *b = paper[3];
  }
  void GetPaperSizeMm(float* w, float* h) const override {
    *w = paperSize[0];
    *h = paperSize[1];
  }
  int16_t GetSizingMode() const override { return mode; }
  double GetPosterOverlap() const override { return overlap; }
  int GetOrientedSpacing(double* across, double* down) const override {
    *across = spacing[0];
    *down = spacing[1];
    return 2;
  }
  double GetOrientedMarginLeft() const override { return sheetMargin[0]; }
  double GetOrientedMarginTop() const override { return sheetMargin[1]; }
  double GetSoftShiftX(bool) const override { return shift[0]; }
  double GetSoftShiftY(bool) const override { return shift[1]; }
  std::unique_ptr<PrintSheet> NewSheet() const override {
    // Zero makes the next request fail, which is how a test gets PreparePrint to return false.
    // With 1, the first sheet is made and the second is null.
    if (sheetsLeft == 0) return nullptr;
    --sheetsLeft;
    return std::make_unique<TPrintItemList>(source);
  }

  float width, height;
  int16_t mode;
  float unprintable[4] = {0, 0, 0, 0};  // top, left, bottom, right
  float paper[4] = {0, 0, 0, 0};        // left, top, right, bottom
  double overlap = 0;
  double spacing[2] = {0, 0};
  double sheetMargin[2] = {0, 0};
  double shift[2] = {0, 0};
  float paperSize[2] = {0, 0};
  PageRasterSource* source = nullptr;
  mutable int sheetsLeft = 1000;
};

// The cast is unchecked and holds because Layout::NewSheet makes nothing but TPrintItemList. The
// reference points into the canvas, so it must not outlive it.
inline TPrintItemList& Sheet(PageCanvas& c, size_t i) { return static_cast<TPrintItemList&>(*c.Pages().at(i)); }

inline void ExpectRect(const RealRect& r, double l, double t, double rt, double b, const std::string& what,
                double tolerance = 1e-9) {
  EXPECT_NEAR(r.left, l, tolerance) << what;
  EXPECT_NEAR(r.top, t, tolerance) << what;
  EXPECT_NEAR(r.right, rt, tolerance) << what;
  EXPECT_NEAR(r.bottom, b, tolerance) << what;
}
