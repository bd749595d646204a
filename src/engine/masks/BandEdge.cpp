/*
 * Turns a strip of 4-byte pixels into an image of row-to-row brightness steps and finds, for each
 * column, the row of the strongest step. BandEdgeImage makes grey levels, runs the row difference
 * once for each sign of step and adds the two results; BandPeakRows then scans that image column
 * by column and can smooth the rows with a median. Working blocks come through BandAllocate, whose
 * allocator is one global pointer.
 */
#include "engine/masks/BandEdge.h"

#include <cstring>

#include "foundation/MemoryPool.h"

namespace {
// A replacement must hand out memory that PoolFree accepts, since blocks are freed there whichever
// allocator made them.
BandEdgeAllocator gAllocator = nullptr;

// Frees the working blocks on every way out.
struct Blocks {
  void* grey = nullptr;
  void* second = nullptr;
  ~Blocks() {
    PoolFree(grey);
    PoolFree(second);
  }
};
}  // namespace

void* BandAllocate(size_t bytes) { return gAllocator ? gAllocator(bytes) : PoolAlloc(bytes); }

void SetBandEdgeAllocator(BandEdgeAllocator allocator) { gAllocator = allocator; }

bool BandGridSizeValid(int32_t W, int32_t H) {
  return W >= 3 && H >= 3 && W <= kBandMaxColumns && H <= kBandMaxRows;
}

void BandGreyLevels(const uint8_t* pixels, int32_t W, int32_t H, float* out) {
  const size_t n = size_t(W) * size_t(H);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = pixels + 4 * i;
    out[i] = 0.1f * float(p[3]) + 0.3f * float(p[1]) + 0.6f * float(p[2]);
  }
}

void BandRowDifference(const float k[6], const float* grey, int32_t W, int32_t H, uint8_t* out) {
  for (int32_t y = 1; y < H; ++y) {
    const float* a = grey + size_t(y - 1) * size_t(W);
    const float* b = grey + size_t(y) * size_t(W);
    uint8_t* o = out + size_t(y) * size_t(W);
    for (int32_t x = 1; x <= W - 2; ++x) {
      float v = k[0] * a[x - 1] + k[1] * a[x] + k[2] * a[x + 1] + k[3] * b[x - 1] + k[4] * b[x] + k[5] * b[x + 1];
      if (v < 0) v = 0;
      if (v > 255) v = 255;
      o[x] = uint8_t(int32_t(v + 0.5f));
    }
  }
  // The outer columns lack a neighbour on one side and copy the one beside them. This comes before
  // the row copies so that the corners are filled too.
  for (int32_t y = 1; y < H; ++y) {
    uint8_t* o = out + size_t(y) * size_t(W);
    o[0] = o[1];
    o[W - 1] = o[W - 2];
  }
  std::memcpy(out, out + W, size_t(W));
  std::memcpy(out + size_t(H - 1) * size_t(W), out + size_t(H - 2) * size_t(W), size_t(W));
}

void AddEdgeImages(uint8_t* into, const uint8_t* other, int32_t W, int32_t H) {
  const size_t n = size_t(W) * size_t(H);
  for (size_t i = 0; i < n; ++i) into[i] = uint8_t(into[i] + other[i]);
}

uint8_t* BandEdgeImage(const uint8_t* pixels, int32_t W, int32_t H) {
  if (!pixels || !BandGridSizeValid(W, H)) return nullptr;
  const size_t n = size_t(W) * size_t(H);
  auto* edge = static_cast<uint8_t*>(BandAllocate(n));
  if (!edge) return nullptr;
  Blocks work;
  work.grey = BandAllocate(n * sizeof(float));
  work.second = BandAllocate(n);
  // The result outlives the call and is therefore not held by Blocks, so this path frees it by
  // hand.
  if (!work.grey || !work.second) {
    PoolFree(edge);
    return nullptr;
  }
  auto* grey = static_cast<float*>(work.grey);
  auto* second = static_cast<uint8_t*>(work.second);
  BandGreyLevels(pixels, W, H, grey);
  // The kernels are negatives of each other, so at each pixel one result is cut to 0 and the byte
  // sum in AddEdgeImages cannot wrap. A step from grey 50 to 60 gives 0 with kDown and 40 with
  // kUp.
  static const float kDown[6] = {1, 2, 1, -1, -2, -1};
  static const float kUp[6] = {-1, -2, -1, 1, 2, 1};
  BandRowDifference(kDown, grey, W, H, edge);
  BandRowDifference(kUp, grey, W, H, second);
  AddEdgeImages(edge, second, W, H);
  return edge;
}

int32_t BandPeakRow(const uint8_t* edge, int32_t W, int32_t H, int32_t column) {
  int32_t best = 0;
  int32_t row = -1;
  for (int32_t y = 1; y <= H - 2; ++y) {
    const int32_t e = edge[size_t(y) * size_t(W) + size_t(column)];
    if (e > best) {
      best = e;
      row = y;
    }
  }
  return row < 0 ? H / 2 : row;
}

bool BandPeakRows(const uint8_t* edge, int32_t W, int32_t H, bool smooth, int32_t* out) {
  if (!edge || !out || !BandGridSizeValid(W, H)) return false;
  if (!smooth) {
    for (int32_t c = 0; c < W; ++c) out[c] = BandPeakRow(edge, W, H, c);
    return true;
  }
  // The median reads src[k-2] after dst[k-2] has been written, so source and destination must not
  // overlap.
  auto* scratch = static_cast<int32_t*>(BandAllocate(size_t(W) * sizeof(int32_t)));
  if (!scratch) return false;
  for (int32_t c = 0; c < W; ++c) scratch[c] = BandPeakRow(edge, W, H, c);
  RunningMedian5(scratch, out, W);
  PoolFree(scratch);
  return true;
}

void SortedInsert(int32_t* list, int32_t value) {
  int32_t count = list[0];
  int32_t at = count;
  while (at > 0 && list[at] > value) {
    list[at + 1] = list[at];
    --at;
  }
  list[at + 1] = value;
  list[0] = count + 1;
}

void RunningMedian5(const int32_t* src, int32_t* dst, int32_t n) {
  if (n < 5) {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  dst[0] = src[0];
  dst[1] = src[1];
  dst[n - 2] = src[n - 2];
  dst[n - 1] = src[n - 1];
  for (int32_t k = 2; k <= n - 3; ++k) {
    int32_t list[6] = {0};
    for (int32_t j = k - 2; j <= k + 2; ++j) SortedInsert(list, src[j]);
    // The third of five sorted values: rows 5, 9, 5, 6, 5 sort to 5, 5, 5, 6, 9 and give 5, so a
    // lone outlier is dropped.
    dst[k] = list[3];
  }
}
