/*
 * Works out how much of a sheet can be printed on, shades the picture around a canvas's panels and
 * runs the print job over the prepared sheets. The fold gaps and the fit test both rest on the
 * printable area. DrawGuides takes its panels from the virtual GuidePanels and has
 * ShadeOutsideAreas rewrite the picture's pixels in place for each. PrintPages needs the page list
 * filled beforehand; it changes printer settings and a global quality flag for the job and puts
 * them back before returning.
 */
#include "graphics/canvas/PageCanvas.h"

#include "graphics/render/PrinterPort.h"
#include "imagekit/core/ToolkitContext.h"

// The two results have different origins: rect is measured from the corner of the printer's
// printable region, the four margins from the paper's edges. On each side the larger of paper
// margin and unprintable margin wins, and only the excess shrinks the region.
void PageCanvas::ComputePrintableArea(const PrintAreaSource& layout, RealRect* rect, float* outLeft, float* outTop,
                                      float* outRight, float* outBottom) const {
  float W = 0, H = 0, t = 0, l = 0, b = 0, r = 0, pl = 0, pt = 0, pr = 0, pb = 0;
  layout.GetPrintableSizeMm(&W, &H);
  layout.GetUnprintableMargins(&t, &l, &b, &r);
  layout.GetPaperMargins(&pl, &pt, &pr, &pb);
  float L, T, R, B, dl = 0, dt = 0;
  // With l = 5 and pl = 8, L becomes 8, the area starts at 3 and W loses 3.
  if (pl > l) {
    L = pl;
    dl = pl - l;
    W -= dl;
  } else {
    L = l;
  }
  if (pt > t) {
    T = pt;
    dt = pt - t;
    H -= dt;
  } else {
    T = t;
  }
  if (pr > r) {
    R = pr;
    W -= pr - r;
  } else {
    R = r;
  }
  if (pb > b) {
    B = pb;
    H -= pb - b;
  } else {
    B = b;
  }
  float left = dl, right = dl + W, top = dt, bottom = dt + H;
  // The smaller margin of each pair grows to the larger and the area gives up the difference on
  // that side. With W = 200, l = r = 5, pl = 8 and pr = 0, the area runs 3..200 before this step
  // and 3..197 after it, with both margins 8.
  if (mEqualMargins) {
    if (R < L) {
      right = dl + W - (L - R);
      R = L;
    } else {
      left = dl + (R - L);
      L = R;
    }
    if (B < T) {
      bottom = dt + H - (T - B);
      B = T;
    } else {
      top = dt + (B - T);
      T = B;
    }
  }
  // Callers may pass null for whatever they don't need, as DoesNotFit does with the margins.
  if (rect) {
    rect->SetLeftKeepOrder(left);
    rect->SetRightKeepOrder(right);
    rect->SetTopKeepOrder(top);
    rect->SetBottomKeepOrder(bottom);
  }
  if (outLeft) *outLeft = L;
  if (outTop) *outTop = T;
  if (outRight) *outRight = R;
  if (outBottom) *outBottom = B;
}

// The printable area is filled in even when fold gaps are off; a and b must not be null.
void PageCanvas::GapsAcrossFold(const PrintAreaSource& layout, RealRect* printable, bool stacked, double* a,
                                double* b) const {
  float l = 0, t = 0, r = 0, bt = 0;
  ComputePrintableArea(layout, printable, &l, &t, &r, &bt);
  *a = !mFoldGaps ? 0 : stacked ? t : l;
  *b = !mFoldGaps ? 0 : stacked ? bt : r;
}

namespace {
// Squeezes each channel from 0..255 into 122..153, so contrast fades but stays visible. No channel
// can carry into the next, and the top byte is cleared.
uint32_t Dim(uint32_t p) {
  const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return ((r / 8 + 0x7A) << 16) | ((g / 8 + 0x7A) << 8) | (b / 8 + 0x7A);
}
// The same squeeze into the darker, narrower range 70..85.
uint32_t Darken(uint32_t p) {
  const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return ((r / 16 + 0x46) << 16) | ((g / 16 + 0x46) << 8) | (b / 16 + 0x46);
}
uint32_t Invert(uint32_t p) { return (~p) & 0xFFFFFF; }
bool In(const IntRect& r, int32_t x, int32_t y) { return r.ContainsPoint(x, y); }
}  // namespace

void PageCanvas::ShadeOutsideAreas(BandedPicture& picture, const IntRect& panel, const IntRect& shadow,
                                   const IntRect& surround, const IntRect& captionBox, const uint8_t* captionBits,
                                   int32_t captionRowBytes) {
  const IntRect bounds = picture.Bounds();
  if (!bounds.Intersects(surround) || panel.ContainsRect(bounds)) return;
  // When only the surround is touched, the bands are cut to it, so whole rows can be dimmed
  // without testing areas.
  const bool fast = !bounds.Intersects(panel) && !bounds.Intersects(shadow) && !bounds.Intersects(captionBox);
  const IntRect wanted = fast ? bounds.Intersect(surround) : bounds;
  // Runs of like pixels (a page's guides are mostly one colour) reuse the last pixel's result.
  const auto shade = [](uint32_t* p, int32_t n, auto f) {
    uint32_t in = 0, out = 0;
    // Without this flag a first pixel of 0 would match the initial in and be written back
    // unshaded.
    bool known = false;
    for (int32_t i = 0; i < n; ++i) {
      if (!known || p[i] != in) {
        in = p[i];
        out = f(in);
        known = true;
      }
      p[i] = out;
    }
  };
  const auto dim = [](uint32_t p) { return Dim(p); };
  const auto darken = [](uint32_t p) { return Darken(p); };
  const IntRect* const areas[] = {&panel, &shadow, &captionBox, &surround};
  IntRect band;
  uint32_t* first;
  int32_t stride;
  for (int32_t i = 0; picture.Band(i, wanted, &band, &first, &stride); ++i) {
    for (int32_t y = band.top; y < band.bottom; ++y) {
      uint32_t* row = first + ptrdiff_t(y - band.top) * stride;
      if (fast) {
        shade(row, band.right - band.left, dim);
        continue;
      }
      // The row in runs between the areas' edges; within a run every pixel falls in the same area.
      int32_t edges[10] = {band.left, band.right};
      int32_t count = 2;
      // Adds the edges of the areas crossing this row, at most eight besides the band's two ends,
      // keeping the list sorted. A band 0..100 with panel 20..60 and surround 10..90 gives 0, 10,
      // 20, 60, 90, 100.
      for (const IntRect* a : areas)
        if (y >= a->top && y < a->bottom && a->left < a->right)
          for (int32_t e : {a->left, a->right})
            if (e > band.left && e < band.right) {
              int32_t k = count++;
              for (; k > 0 && edges[k - 1] > e; --k) edges[k] = edges[k - 1];
              edges[k] = e;
            }
      for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t x0 = edges[k], x1 = edges[k + 1];
        // Areas sharing an edge leave duplicates in the list, which show up here as empty runs.
        if (x0 >= x1) continue;
        uint32_t* p = row + (x0 - band.left);
        // The order of these tests settles overlaps: panel, shadow, caption box, surround. Panel
        // pixels are left as they are.
        if (In(panel, x0, y)) {
        } else if (In(shadow, x0, y)) {
          shade(p, x1 - x0, darken);
        } else if (In(captionBox, x0, y)) {
          const int32_t cy = y - captionBox.top;
          for (int32_t x = x0; x < x1; ++x) {
            const int32_t cx = x - captionBox.left;
            // The leftmost pixel is the byte's high bit: cx = 10 reads byte 1 with mask 0x20.
            // Without caption bits the whole box is inverted.
            const bool set = captionBits && (captionBits[cy * captionRowBytes + cx / 8] & (0x80 >> (cx % 8)));
            if (!set) p[x - x0] = Invert(p[x - x0]);
          }
        } else if (In(surround, x0, y)) {
          shade(p, x1 - x0, dim);
        }
      }
    }
  }
}

int16_t PageCanvas::PrintPages(const PrintLoopServices& s, const char* documentName) {
  if (!mHasPages || !s.printer || !s.makeJob) return 0;
  PrintLoopPrinter& printer = *s.printer;
  std::unique_ptr<PrintJobSlot> job = s.makeJob();
  std::unique_ptr<PrinterPort> port = s.makePort ? s.makePort() : nullptr;
  // A missing makePort gives the same result as a port that cannot be made.
  if (!job || !port) return kPrintOutOfMemory;
  int16_t keptX = 0, keptY = 0;
  printer.GetResolution(&keptX, &keptY);
  int16_t dpiX = 0, dpiY = 0;
  printer.GetResolution(&dpiX, &dpiY);
  const int16_t renderResolution = printer.ChooseRenderResolution();
  // Sheets are laid out in millimetres, so this scale takes them to device pixels: 600 dpi gives
  // about 23.6 pixels per millimetre.
  RealTransform scale;
  scale.SetScaleXY(dpiX / 25.4, dpiY / 25.4);
  // Saved only after the early returns above, so every path that changes the flag also reaches the
  // line restoring it.
  const uint8_t keptQuality = PrintQualityFlag;
  PrintQualityFlag = 1;

  int16_t devmodeCopies = 0;
  const int16_t userCopies = printer.GetCopies(&devmodeCopies);
  int32_t n = userCopies ? userCopies : 1;
  // Copies of a two-sided job are made by repeating the whole page sequence, so each copy's sides
  // follow one another. With a settings count of 3 the loop runs three times while the printer's
  // own count is held at 1.
  const bool makesOwnCopies = devmodeCopies > 1 && IsTwoSided();
  if (makesOwnCopies) {
    n = devmodeCopies;
    printer.SetCopies(1);
  }

  int16_t err = 0, jobResult = 0;
  bool started = job->StartDoc(documentName);
  if (!started) {
    // A job that cannot start reports its error, not success.
    jobResult = job->Error() ? job->Error() : int16_t(kPrintStartFailed);
  } else {
    bool more = true;
    for (; more && err == 0 && n > 0; --n) {
      for (PrintPage* page = mPages.First(); page && more && err == 0; page = mPages.Next()) {
        if (job->StartPage()) {
          port->Attach(job->DeviceContext());
          err = page->Render(scale, *port, *job, renderResolution);
        }
        more = job->EndPage();
        // After each side but the last, the document is closed so that the sheet can be turned,
        // then a new one is started. A job that keeps both sides skips this.
        if (IsTwoSided() && more && err == 0 && page != Pages().back().get() && !job->KeepsBothSides()) {
          jobResult = job->EndDoc();
          started = false;
          const int16_t answer = s.askNextSide ? s.askNextSide(printer.GetOrientation() == 1) : int16_t(-1);
          // Zero, a negative answer and a missing askNextSide all stop the job. No document is
          // open by then, so neither AbortDoc nor the final EndDoc runs.
          if (answer <= 0) {
            err = kPrintCancelled;
          } else {
            started = job->StartDoc(documentName);
            if (!started) more = false;
          }
        }
      }
    }
    if (err != 0 && started) job->AbortDoc();
    if (started) jobResult = job->EndDoc();
  }
  printer.RestoreResolution(keptX, keptY);
  PrintQualityFlag = keptQuality;
  // A job that made its copies itself gives the user's copy count back.
  if (makesOwnCopies) printer.SetCopies(devmodeCopies);
  // A render error or a cancel takes precedence over what the job itself reported.
  return err != 0 ? err : jobResult;
}

std::vector<GuidePanel> PageCanvas::GuidePanels(const IntRect&, double) const { return {}; }

void PageCanvas::DrawGuides(BandedPicture& picture, const IntRect& visibleRect, double zoom) const {
  // Panels are painted one after another on the same picture, so where two surrounds overlap the
  // later pass shades pixels already shaded.
  for (const GuidePanel& g : GuidePanels(visibleRect, zoom)) {
    ShadeOutsideAreas(picture, g.panel, g.shadow, g.surround, g.captionBox, g.caption ? g.caption->bits : nullptr,
                      g.caption ? g.caption->rowBytes : 0);
  }
}

bool PageCanvas::DoesNotFit(const PrintAreaSource& layout) const {
  // With a label grid in force the page is never reported as too large.
  if (LabelGridInForce()) return false;
  RealRect r;
  ComputePrintableArea(layout, &r, nullptr, nullptr, nullptr, nullptr);
  // Only sizes are compared, without trying the page turned; a page exactly as large as the area
  // fits.
  return mPageRect.Width() > r.Width() || mPageRect.Height() > r.Height();
}
