/*
 * Grows a chain of view pixels from one page point toward another by moving to the strongest
 * colour edge nearby, then averages and smooths the chain into page points. Trace seeds the chain
 * and loops over TraceEdgeStep, which scores neighbours with EdgeStrength and lets PickBest choose
 * among the three facing the target. The steps share count_, the index about to be written, so the
 * current pixel is at count_ - 1 and the one before it at count_ - 2.
 */
#include "graphics/geometry/EdgeTracer.h"

#include <cmath>
#include <cstdlib>

namespace {

// Neighbour offsets clockwise from up (y grows downward); numbers beyond 8 wrap.
constexpr int32_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int32_t ClampToShort(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The direction number 3..10 of a quantised offset.
int32_t DirectionOf(int32_t qx, int32_t qy) {
  for (int32_t d = 3; d <= 10; ++d)
    if (kDx[(d - 1) % 8] == qx && kDy[(d - 1) % 8] == qy) return d;
  return 3;
}

TracePixel Floored(const RealPoint& p) { return {int32_t(std::floor(p.x)), int32_t(std::floor(p.y))}; }

}  // namespace

TracePixel EdgeTracer::Step(const TracePixel& p, int32_t direction) {
  const int32_t i = ((direction - 1) % 8 + 8) % 8;
  return {ClampToShort(p.x + kDx[i]), ClampToShort(p.y + kDy[i])};
}

int32_t EdgeTracer::EdgeStrength(int32_t x, int32_t y) {
  uint32_t px[3][3];
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i) px[j][i] = surface_->PixelAt(x - 1 + i, y - 1 + j);
  int32_t sum = 0;
  for (int32_t shift = 0; shift <= 16; shift += 8) {
    auto c = [&](int32_t j, int32_t i) { return int32_t((px[j][i] >> shift) & 0xFF); };
    // The weights sum to zero, so flat colour scores 0. A centre 4 levels off eight equal
    // neighbours in one channel gives an L of size 48, and 2304 / 9 = 256 just reaches the
    // threshold.
    const int32_t L = 2 * (c(0, 1) + c(2, 1) + c(1, 0) + c(1, 2)) + (c(0, 0) + c(0, 2) + c(2, 0) + c(2, 2)) -
                      12 * c(1, 1);
    sum += L * L;
  }
  const int32_t s = sum / 9;
  return s >= kThreshold ? s : 0;
}

bool EdgeTracer::IsPrevious(const TracePixel& p) const {
  return count_ >= 2 && pixels_[count_ - 2] == p;
}

int32_t EdgeTracer::PickBest(const int32_t scores[3], const TracePixel& current, int32_t direction) const {
  int32_t order[3] = {0, 1, 2};
  auto swap = [&](int32_t a, int32_t b) {
    const int32_t t = order[a];
    order[a] = order[b];
    order[b] = t;
  };
  if (scores[1] > scores[0]) swap(0, 1);
  if (scores[order[1]] < scores[order[2]]) swap(1, 2);
  if (scores[order[1]] > scores[order[0]]) swap(0, 1);
  // The best candidate that does not step back onto the previous pixel wins, so the chain cannot
  // bounce between two strong pixels.
  for (int32_t k = 0; k < 2; ++k)
    if (!IsPrevious(Step(current, direction - 1 + order[k]))) return order[k];
  return order[2];
}

int32_t EdgeTracer::TraceEdgeStep(const TracePixel& currentRef, const TracePixel& target) {
  const TracePixel current = currentRef;  // the chain may be rewritten below
  const int32_t dx = target.x - current.x, dy = target.y - current.y;
  const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const double ax = std::abs(double(dx)), ay = std::abs(double(dy));
  // 0.4142 is about the tangent of 22.5 degrees, which splits offsets into eight equal sectors:
  // (10, 3) becomes straight right, (10, 5) the diagonal.
  int32_t qx = ax > 0.4142 * ay ? sx : 0;
  const int32_t qy = ay > 0.4142 * ax ? sy : 0;
  if (qx == 0 && qy == 0) qx = sx;
  const int32_t D = DirectionOf(qx, qy);

  int32_t scores[3];
  scores[0] = EdgeStrength(Step(current, D - 1).x, Step(current, D - 1).y);
  scores[1] = int32_t(double(EdgeStrength(Step(current, D).x, Step(current, D).y)) * 1.41);
  scores[2] = EdgeStrength(Step(current, D + 1).x, Step(current, D + 1).y);
  const int32_t index = PickBest(scores, current, D);
  if (scores[index] != 0) {
    pixels_[count_] = Step(current, D - 1 + index);
    blindSteps_ = 0;
    return scores[index];
  }

  const TracePixel left = Step(current, D - 2), right = Step(current, D + 2);
  const int32_t l = EdgeStrength(left.x, left.y), r = EdgeStrength(right.x, right.y);
  if (l > r && !IsPrevious(left)) {
    pixels_[count_] = left;
    blindSteps_ = 0;
    return l;
  }
  if (r != 0 && !IsPrevious(right)) {
    pixels_[count_] = right;
    blindSteps_ = 0;
    return r;
  }

  if (count_ < 3 && start_) {
    // On the first step of an anchor path with no edge around, the seed pixel itself moves one
    // step toward the target instead of the chain growing.
    --count_;
    pixels_[count_] = Step(current, D);
    return kThreshold;
  }
  if (blindSteps_ < 3) {
    pixels_[count_] = Step(current, D);
    ++blindSteps_;
    return kThreshold;
  }
  // After three blind steps in a row the trace gives up and drops them: failing at count_ 10 sets
  // it back to 7, the index of the first blind pixel.
  count_ -= 3;
  return 0;
}

bool EdgeTracer::Trace(const RealPoint& from, const RealPoint& to, int32_t passes) {
  const TracePixel P = Floored(surface_->DocToView(from));
  const TracePixel T = Floored(surface_->DocToView(to));
  pixels_[0] = pixels_[1] = P;
  count_ = 1;
  blindSteps_ = 0;
  while (count_ < kMaxPixels - 2) {
    const int64_t dx = std::llabs(int64_t(T.x) - pixels_[count_].x);
    const int64_t dy = std::llabs(int64_t(T.y) - pixels_[count_].y);
    ++count_;
    if (dx < 7 && dy < 7) break;
    if (TraceEdgeStep(pixels_[count_ - 1], T) == 0) break;
    if (start_) {
      buffer_->startPoint = surface_->ViewToDoc(RealPoint(pixels_[1].x, pixels_[1].y));
      start_ = 0;
    }
  }
  count_ -= 2;
  if (count_ < 4) return false;
  ConvertAndSmooth(passes);
  return true;
}

void EdgeTracer::ConvertAndSmooth(int32_t passes) {
  const int32_t m = count_ + 1;
  RealPoint* b = buffer_->points;
  for (int32_t i = 1; i <= m - 1; ++i) {
    const RealPoint mid((double(pixels_[i - 1].x) + pixels_[i].x) / 2, (double(pixels_[i - 1].y) + pixels_[i].y) / 2);
    b[i - 1] = surface_->ViewToDoc(mid);
  }
  for (int32_t pass = 0; pass < passes; ++pass) {
    // Holds the unsmoothed left neighbour, because b[i - 1] is already overwritten when b[i] is
    // computed. Values 0, 4, 0 give (0 + 8 + 0) / 4 = 2 in the middle.
    RealPoint previous = b[0];
    for (int32_t i = 1; i <= m - 3; ++i) {
      const RealPoint old = b[i];
      b[i] = RealPoint((previous.x + 2 * b[i].x + b[i + 1].x) / 4, (previous.y + 2 * b[i].y + b[i + 1].y) / 4);
      previous = old;
    }
  }
  // The last midpoint serves only as a right neighbour while smoothing and is left out of the
  // count.
  buffer_->count = m - 2;
}
