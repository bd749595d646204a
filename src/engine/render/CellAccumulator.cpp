/*
 * Collects what is painted on each 16-pixel output cell as a chain of colours, weighted picture
 * samples and colour operations, and works out the pixels only when asked. A blend scales what the
 * chain already holds by a weight and adds the new term; Resolve then walks the chain from first
 * to last. Nodes, terms, samples and operations live in one shared arena, and the background is
 * one shared value. OutputCells sets the background and starts the arena before its cells are
 * reset, and its destructor empties the arena, so only one grid can be in use at a time.
 */
#include "engine/render/CellAccumulator.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Null when the arena gives no memory. Objects made here are not freed one by one; they end when
// the arena is reset.
template <typename T>
T* ArenaNew() {
  void* p = CellScratchArena().Alloc(sizeof(T));
  return p ? new (p) T() : nullptr;
}

inline int16_t MmxScale(int32_t w, int32_t v) { return Shl4(MulHigh(w, v)); }

// Colour term (MMX-form scaling when mmx) plus t; overflow when a sum leaves -16384..16383.
void ScaleAddTerm(Pixel4& term, int32_t w, const Pixel4* t, bool mmx, bool* overflow) {
  for (int k = 0; k < 4; ++k) {
    const int32_t scaled = mmx ? MmxScale(w, term.lane[k]) : ScaleValue(w, term.lane[k], nullptr);
    const int32_t sum = scaled + (t ? t->lane[k] : 0);
    // The limit is half the 16-bit range, so the flag goes up before Saturate16 has to cut
    // anything. It is only raised here, never cleared, and so gathers over lanes and calls.
    if (sum > 16383 || sum < -16384) *overflow = true;
    term.lane[k] = Saturate16(sum);
  }
}

// Lanes 1..3 of a colour term added to the 16 pixels of a cell, saturated.
static_assert(sizeof(Pixel4) == 8, "a cell's pixels are 64 packed 16-bit lanes");

void AddToCell(Pixel4 out[16], const Pixel4& colour) {
#if defined(__SSE2__)
  // Each register holds two pixels. The zeros in lane 0 leave that lane of the cell unchanged, as
  // in the plain loop.
  const __m128i c = _mm_setr_epi16(0, colour.lane[1], colour.lane[2], colour.lane[3], 0, colour.lane[1],
                                   colour.lane[2], colour.lane[3]);
  auto* o = reinterpret_cast<__m128i*>(out);
  for (int q = 0; q < 8; ++q) _mm_storeu_si128(o + q, _mm_adds_epi16(_mm_loadu_si128(o + q), c));
#else
  const int32_t c[4] = {0, colour.lane[1], colour.lane[2], colour.lane[3]};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k) out[i].lane[k] = Saturate16(out[i].lane[k] + c[k]);
#endif
}

// 16 picture pixels (alpha, red, green, blue) under a 4.12 weight w added to lanes 1..3 of a
// cell as Evaluate adds one: (w x byte) >> 8, saturated.
void AddSamplesToCell(Pixel4 out[16], const uint8_t argb[64], int32_t w) {
#if defined(__SSE2__)
  // The vector form needs a weight that fits a signed 16-bit lane; other weights take the plain
  // loop below.
  if (w >= -32768 && w <= 32767) {
    // (w x byte) >> 8 fits 16 bits: the low half's upper byte and the high half's lower byte.
    const __m128i weight = _mm_setr_epi16(0, int16_t(w), int16_t(w), int16_t(w), 0, int16_t(w), int16_t(w), int16_t(w));
    const __m128i zero = _mm_setzero_si128();
    auto* o = reinterpret_cast<__m128i*>(out);
    for (int q = 0; q < 4; ++q) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + 16 * q));
      for (int h = 0; h < 2; ++h) {
        const __m128i v = h ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
        const __m128i lo = _mm_mullo_epi16(v, weight), hi = _mm_mulhi_epi16(v, weight);
        // Joins the middle 16 bits of the 32-bit product. Weight 4096 and byte 255 give 0xFF000:
        // low half 0xF000 yields 0xF0, high half 0x000F yields 0xF00, together 4080, the same as
        // 1044480 >> 8.
        const __m128i term = _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8));
        __m128i* d = o + 2 * q + h;
        _mm_storeu_si128(d, _mm_adds_epi16(_mm_loadu_si128(d), term));
      }
    }
    return;
  }
#endif
  const int32_t wl[4] = {0, w, w, w};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k) out[i].lane[k] = Saturate16(out[i].lane[k] + ((wl[k] * argb[4 * i + k]) >> 8));
}

}  // namespace

Pixel4& BackgroundPixel() {
  static Pixel4 background;
  return background;
}

ScratchArena& CellScratchArena() {
  static ScratchArena arena;
  return arena;
}

void* CellColorOp::operator new(size_t n) { return CellScratchArena().Alloc(n); }

// 4.12 fixed-point product: weight 2048 on value 4096 gives 2048. The result saturates at 16 bits,
// but overflow is already raised when it leaves -16384..16383; the flag is never cleared here.
int16_t ScaleValue(int32_t w, int32_t v, bool* overflow) {
  const int64_t p = int64_t(w) * v;
  if (overflow && (p > (int64_t(1) << 26) - 1 || p < -(int64_t(1) << 26))) *overflow = true;
  if (p >= (int64_t(1) << 27)) return 32767;
  if (p < -(int64_t(1) << 27)) return -32768;
  return int16_t(p >> 12);
}

// Entry value 0 is how much of the pixel is kept, in 4096ths, and values 1 to 3 are added. An
// entry of 2048 and 1000 turns a lane of 3000 into 1000 + 1500 = 2500. The index is held to
// 0..4095, so the table needs 4096 entries; lane 0 of the pixel is left alone.
void ApplyTableEntry(const int16_t (*table)[4], int32_t index, Pixel4& p) {
  const int16_t* e = table[index < 0 ? 0 : (index > 4095 ? 4095 : index)];
  for (int k = 1; k < 4; ++k) {
    int32_t v;
    if (e[0] == 0)
      v = e[k];
    else if (e[0] == 4096)
      v = p.lane[k] + e[k];
    else
      v = e[k] + ((e[0] * p.lane[k]) >> 12);
    p.lane[k] = int16_t(v > 32767 ? 32767 : (v < -32767 ? -32768 : v));
  }
}

void CellTableOp::ApplyPixel(Pixel4& p) const {
  // The block form's rule, so refined and uniform cells agree.
  ApplyTableEntry(table, index, p);
  // The gain carries the weights of later blends. It is applied after the table because scaling
  // the table's input would select a different result.
  if (gain != 4096)
    for (int k = 1; k < 4; ++k) p.lane[k] = int16_t((p.lane[k] * gain) >> 12);
}

void CellTableOp::ApplyCell(Pixel4 pixels[16]) const {
  for (int i = 0; i < 16; ++i) ApplyTableEntry(table, index, pixels[i]);
  if (gain != 4096)
    for (int i = 0; i < 16; ++i)
      for (int k = 1; k < 4; ++k) pixels[i].lane[k] = int16_t((pixels[i].lane[k] * gain) >> 12);
}

// Each pixel has its own index here; the operation's stored index and its gain are not used.
void CellTableOp::ApplyBlock(Pixel4* pixels, const int16_t* indexes, int32_t n) const {
  for (int32_t j = 0; j < n * n; ++j) ApplyTableEntry(table, indexes[j], pixels[j]);
}

void CellColorAddOp::ApplyPixel(Pixel4& p) const {
  for (int k = 1; k < 4; ++k) {
    // Shifting down by 16 and up by 4 clears the low four bits: colour 4095 at weight 2048 adds
    // 127 << 4 = 2032, where a plain >> 12 would add 2047.
    p.lane[k] = Saturate16(p.lane[k] + (((colour.lane[k] * weight) >> 16) << 4));
    if (gain != 4096) p.lane[k] = MmxScale(gain, p.lane[k]);
  }
}

void CellColorAddOp::ApplyBlock(Pixel4* pixels, const int16_t*, int32_t n) const {
  for (int32_t j = 0; j < n * n; ++j) ApplyPixel(pixels[j]);
}

// Adds onto the value p comes in with. An operation acts on everything gathered up to its node, so
// the order of nodes matters.
void CellChain::Evaluate(CellChainNode* node, Pixel4& p) {
  for (; node; node = node->next) {
    if (node->colour)
      for (int k = 1; k < 4; ++k) p.lane[k] = Saturate16(p.lane[k] + node->colour->lane[k]);
    for (WeightedSample* s = node->firstSample; s; s = s->next) {
      // Weights 0 to 3 would add at most 2 to a lane (3 x 255 >> 8). Through the cast a small
      // negative weight such as -1 becomes 65535 and is kept.
      if (uint16_t(s->weight) <= 3) continue;
      // 0x7fff marks a sample whose picture has not been read yet. Bytes end at 255 and cannot be
      // mistaken for it, so the picture is read once per sample.
      if (s->cached.lane[1] == 0x7fff) {
        uint8_t argb[4] = {0, 0, 0, 0};
        if (s->picture) s->picture->ReadPixel(s->x, s->y, argb);
        for (int k = 0; k < 4; ++k) s->cached.lane[k] = argb[k];
      }
      // The byte as a 12-bit lane (c << 4) scaled by the 4.12 weight, all eight bits kept, as
      // exact cells blend it.
      for (int k = 1; k < 4; ++k)
        p.lane[k] = Saturate16(p.lane[k] + ((s->weight * s->cached.lane[k]) >> 8));
    }
    if (node->op) node->op->ApplyPixel(p);
  }
}

// Must keep the order of Evaluate (colour, samples, operation) so that both forms agree. The 16
// pixels are worked separately only if some sample can differ across the cell; otherwise one
// result is computed and repeated.
void CellChain::EvaluateCell(CellChainNode* first, Pixel4 out[16]) {
  bool spread = false;
  for (CellChainNode* node = first; node && !spread; node = node->next)
    for (WeightedSample* s = node->firstSample; s && !spread; s = s->next)
      spread = s->corners && s->picture && uint16_t(s->weight) > 3;
  if (!spread) {
    Pixel4 p;
    Evaluate(first, p);
    for (int i = 0; i < 16; ++i) out[i] = p;
    return;
  }
  for (int i = 0; i < 16; ++i) out[i] = Pixel4();
  for (CellChainNode* node = first; node; node = node->next) {
    if (node->colour) AddToCell(out, *node->colour);
    for (WeightedSample* s = node->firstSample; s; s = s->next) {
      if (uint16_t(s->weight) <= 3) continue;
      uint8_t argb[64];
      const int32_t* c = s->corners;
      bool read = false;
      if (c && s->picture) {
        // The sample's own point followed by the three further points in corners, as x, y pairs.
        const int32_t at[8] = {s->x, s->y, c[0], c[1], c[2], c[3], c[4], c[5]};
        read = s->picture->ReadPixels16(at, argb);
      }
      if (!read) {
        // One colour for the cell, as without corners.
        if (s->cached.lane[1] == 0x7fff) {
          uint8_t one[4] = {0, 0, 0, 0};
          if (s->picture) s->picture->ReadPixel(s->x, s->y, one);
          for (int k = 0; k < 4; ++k) s->cached.lane[k] = one[k];
        }
        for (int i = 0; i < 16; ++i)
          for (int k = 0; k < 4; ++k) argb[4 * i + k] = uint8_t(s->cached.lane[k]);
      }
      AddSamplesToCell(out, argb, s->weight);
    }
    if (node->op) node->op->ApplyCell(out);
  }
}

// A null node stands for a failed allocation and sets failed, which stays set until Reset.
bool CellAccumulator::Append(CellChainNode* node) {
  if (!node) {
    failed = true;
    return false;
  }
  node->previous = last;
  if (last)
    last->next = node;
  else
    first = node;
  last = node;
  return true;
}

// Only the pixel block and the alternate block are heap memory. The chain is just dropped, since
// its objects belong to the arena. The pointers are cleared, so a second call does no harm.
void CellAccumulator::Release() {
  ::operator delete(pixelBlock);
  ::operator delete(static_cast<void*>(alternate));
  pixelBlock = nullptr;
  pixels = nullptr;
  alternate = nullptr;
  first = last = nullptr;  // arena objects
}

// The chain starts with one node holding a copy of the background, so a later blend has something
// to scale.
bool CellAccumulator::Reset() {
  Release();
  failed = false;
  CellChainNode* node = ArenaNew<CellChainNode>();
  Pixel4* term = ArenaNew<Pixel4>();
  if (!node || !term) {
    failed = true;
    return false;
  }
  *term = BackgroundPixel();
  node->colour = term;
  return Append(node);
}

// The uniform blend: what lies in the chain is scaled by w and the new term and sample added.
bool CellAccumulator::Blend(int32_t w, const Pixel4* t, bool mmxScale, WeightedSample* sample) {
  // The result reports overflow only. A failed allocation also answers false, so failed has to be
  // checked separately.
  CellChainNode* L = last;
  if (!L) {
    failed = true;
    return false;
  }
  // New terms must not pass through an operation that is already in place. Its output is weighted
  // through the gain, and a fresh node behind it takes the term and sample.
  if (L->op) {
    L->op->gain = ScaleValue(w, L->op->gain, nullptr);
    CellChainNode* node = ArenaNew<CellChainNode>();
    Pixel4* term = t ? ArenaNew<Pixel4>() : nullptr;
    if (!node || (t && !term)) {
      failed = true;
      return false;
    }
    if (t) *term = *t;
    node->colour = term;
    node->firstSample = node->lastSample = sample;
    Append(node);
    return false;
  }
  bool overflow = false;
  // Everything before the last node reaches the result through this operation, so scaling its gain
  // covers all earlier nodes. Weights multiply up: a gain of 4096 blended at 2048 and then at 1024
  // becomes 2048 and then 512.
  if (L->previous && L->previous->op)
    L->previous->op->gain = ScaleValue(w, L->previous->op->gain, &overflow);
  if (L->colour) {
    ScaleAddTerm(*L->colour, w, t, mmxScale, &overflow);
  } else if (t) {
    L->colour = ArenaNew<Pixel4>();
    if (!L->colour) {
      failed = true;
      return false;
    }
    *L->colour = *t;
  }
  // A sample whose weight reached 0 stays at 0 and adds nothing: it leaves the chain, so that a
  // stack of opaque pictures does not rescale every picture beneath it again.
  WeightedSample** link = &L->firstSample;
  WeightedSample* kept = nullptr;
  for (WeightedSample* e = L->firstSample; e; e = e->next) {
    e->weight = ScaleValue(w, e->weight, &overflow);
    if (e->weight == 0) {
      *link = e->next;
      continue;
    }
    link = &e->next;
    kept = e;
  }
  // The old tail may just have been unlinked; appending to it would lose the new sample.
  L->lastSample = kept;
  // The new sample joins after the scaling loop, so it keeps its own weight and is not multiplied
  // by w.
  if (sample) {
    if (L->lastSample)
      L->lastSample->next = sample;
    else
      L->firstSample = sample;
    L->lastSample = sample;
  }
  return overflow;
}

// Nothing is read from the picture yet. The corners are kept as a pointer, so the caller's six
// values, like the picture, must live until the cell is resolved.
WeightedSample* CellAccumulator::NewSample(CellPicture* picture, int32_t x, int32_t y, int32_t s,
                                           int32_t depth, const int32_t* corners) {
  WeightedSample* sample = ArenaNew<WeightedSample>();
  if (!sample) {
    failed = true;
    return nullptr;
  }
  *sample = WeightedSample{picture, {}, x, y, s, depth, nullptr, corners};
  sample->cached.lane[1] = 0x7fff;
  return sample;
}

// Unlike the other two blends, this one scales the colour term with ScaleValue and keeps the low
// bits that the MMX form drops.
bool CellAccumulator::BlendTintedPicture(int32_t w, const Pixel4& t, CellPicture* picture,
                                         int32_t x, int32_t y, int32_t s, int32_t depth,
                                         const int32_t* corners) {
  WeightedSample* sample = NewSample(picture, x, y, s, depth, corners);
  return sample ? Blend(w, &t, false, sample) : false;
}

bool CellAccumulator::BlendPicture(int32_t w, CellPicture* picture, int32_t x, int32_t y,
                                   int32_t s, int32_t depth, const int32_t* corners) {
  WeightedSample* sample = NewSample(picture, x, y, s, depth, corners);
  return sample ? Blend(w, nullptr, true, sample) : false;
}

bool CellAccumulator::BlendColor(int32_t w, const Pixel4& p) { return Blend(w, &p, true, nullptr); }

// A node holds one operation, so a second in a row gets a node of its own and they run in the
// order appended. The answer is false on success too, as an operation raises no overflow; failed
// tells the difference.
bool CellAccumulator::AppendOp(CellColorOp* op) {
  if (!op || !last) {
    failed = true;
    return false;
  }
  if (last->op) {
    CellChainNode* node = ArenaNew<CellChainNode>();
    if (!node) {
      failed = true;
      return false;
    }
    node->op = op;
    Append(node);
  } else {
    last->op = op;
  }
  return false;
}

// The operation refers to the caller's table, which must stay in place until the cell is resolved.
bool CellAccumulator::BlendTable(const int16_t (*table)[4], int16_t index, int16_t depth) {
  CellTableOp* op = new CellTableOp();
  if (op) {
    op->table = table;
    op->index = index;
    op->depth = depth;
  }
  return AppendOp(op);
}

bool CellAccumulator::BlendColorAdd(const Pixel4& colour, CellPicture* source, int16_t weight,
                                    int16_t depth) {
  CellColorAddOp* op = new CellColorAddOp();
  if (op) {
    op->colour = colour;
    op->source = source;
    op->weight = weight;
    op->depth = depth;
  }
  return AppendOp(op);
}

// From the first call on, Resolve answers from this block and ignores the chain. The block starts
// as plain background; blends already in the chain are not carried into it.
Pixel4* CellAccumulator::Pixels() {
  if (pixels) return pixels;
  // 16 pixels of 8 bytes are 128, plus 8 spare so that the start can be moved up to a multiple of
  // 8, by 7 at most. The raw pointer is kept for freeing.
  pixelBlock = ::operator new(136, std::nothrow);
  if (!pixelBlock) {
    failed = true;
    return nullptr;
  }
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(pixelBlock) + 7) & ~uintptr_t(7);
  pixels = reinterpret_cast<Pixel4*>(aligned);
  for (int i = 0; i < 16; ++i) pixels[i] = BackgroundPixel();
  return pixels;
}

// Made on first use with 4096 and four zeros in each of the 16 rows; Release frees it.
int16_t (*CellAccumulator::Alternate())[5] {
  if (alternate) return alternate;
  void* block = ::operator new(16 * 5 * sizeof(int16_t), std::nothrow);
  if (!block) {
    failed = true;
    return nullptr;
  }
  alternate = static_cast<int16_t(*)[5]>(block);
  for (int i = 0; i < 16; ++i) {
    alternate[i][0] = 4096;
    for (int k = 1; k < 5; ++k) alternate[i][k] = 0;
  }
  return alternate;
}

void CellAccumulator::Resolve(Pixel4 out[16]) const {
  if (pixels) {
    for (int i = 0; i < 16; ++i) out[i] = pixels[i];
    return;
  }
  CellChain::EvaluateCell(first, out);
}

OutputCells::OutputCells(int32_t rows, int32_t cols, const Pixel4& background)
    : mRows(rows), mCols(cols) {
  // Set before the cells are reset, since each Reset copies the background into its first node.
  BackgroundPixel() = background;
  if (!CellScratchArena().Init() || rows <= 0 || cols <= 0) {
    mFailed = true;
    return;
  }
  const size_t n = size_t(rows) * size_t(cols);
  mCells = new (std::nothrow) CellAccumulator[n];
  if (!mCells) {
    mFailed = true;
    return;
  }
  for (size_t i = 0; i < n; ++i)
    if (!mCells[i].Reset()) mFailed = true;
}

// Cells let go of their heap blocks and chain pointers first; after the arena reset those pointers
// would refer to memory that can be handed out again.
OutputCells::~OutputCells() {
  if (mCells) {
    const size_t n = size_t(mRows) * size_t(mCols);
    for (size_t i = 0; i < n; ++i) mCells[i].Release();
    delete[] mCells;
  }
  CellScratchArena().Reset();
}

// Covers the set-up, the arena and each cell. Blending also allocates, so the answer holds only
// for what has been done so far and is worth asking again after painting.
bool OutputCells::Ok() const {
  if (mFailed || !mCells || CellScratchArena().Failed()) return false;
  const size_t n = size_t(mRows) * size_t(mCols);
  for (size_t i = 0; i < n; ++i)
    if (mCells[i].failed) return false;
  return true;
}
