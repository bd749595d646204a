// The decoder's output: the frame's samples in the plain layout, or upsampled and colour-converted.
#include <cstring>

#include "imagekit/jpeg/JpegDecodeKernels.h"
#include "imagekit/jpeg/JpegDecoderStages.h"
#include "imagekit/jpeg/JpegKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace jpeg;

namespace jpeg::decode {
namespace {

// Three-byte groups of the first count into four bytes each, a zero first, last first (in place).
void PadInPlace(uint8_t* p, std::size_t count) {
  // Going backwards keeps unread groups intact, as group i is written from byte 4i and the groups
  // still to come end at byte 3i - 1. The three bytes are taken into locals first because a group
  // can overlap its own target: group 1 is read from bytes 3 to 5 and written to 4 to 7. The
  // buffer must hold 4 * count bytes.
  for (std::size_t i = count; i-- > 0;) {
    const uint8_t a = p[i * 3], b = p[i * 3 + 1], c = p[i * 3 + 2];
    p[i * 4] = 0;
    p[i * 4 + 1] = a;
    p[i * 4 + 2] = b;
    p[i * 4 + 3] = c;
  }
}

}  // namespace

// Writes the frame's samples into dest: the plain layout, or pixels after post-processing.
void WriteOutput(const Frame& f, const JpegDecoderConfig& cfg, Post post, uint8_t* dest) {
  const int w = f.width, h = f.height, n = f.count;
  const Component* c = f.comp;
  // The first component's factors stand for the whole frame's sub-sampling; with fewer than three
  // components there is no chroma to share, so both count as 1.
  const int hs = n >= 3 ? c[0].h : 1, vs = n >= 3 ? c[0].v : 1;
  const bool sub = hs == 2;
  const bool planar = cfg.interleave != 0;
  const std::size_t area = std::size_t(w) * h;
  // Interleaved pixels of n bytes by the vector converter.
  const bool vector = post == kColorUpsample && n == 3 && hs == 2 && vs == 2;
  // The formats without a padded path of their own are written as three-byte pixels, then widened
  // in place. Clearing padPixels in the copy is what ends the recursion.
  if (cfg.padPixels && n == 3 && !vector) {
    JpegDecoderConfig plain = cfg;
    plain.padPixels = 0;
    WriteOutput(f, plain, post, dest);
    PadInPlace(dest, area);
    return;
  }
  if (post == kNone) {
    // Rows are copied one by one because a component's stride may be larger than the width, while
    // the output is packed.
    if (!sub) {
      if (planar) {
        for (int i = 0; i < n; ++i)
          for (int y = 0; y < h; ++y)
            std::memcpy(dest + i * area + std::size_t(y) * w, c[i].plane + std::size_t(y) * c[i].stride, w);
      } else if (n == 1) {
        for (int y = 0; y < h; ++y)
          std::memcpy(dest + std::size_t(y) * w, c[0].plane + std::size_t(y) * c[0].stride, w);
      } else {
        uint8_t* o = dest;
        for (int y = 0; y < h; ++y) {
          const uint8_t* r[4];
          for (int i = 0; i < n; ++i) r[i] = c[i].plane + std::size_t(y) * c[i].stride;
          for (int x = 0; x < w; ++x)
            for (int i = 0; i < n; ++i) *o++ = r[i][x];
        }
      }
      return;
    }
    // Both sub-sampled layouts count on an even width, and on an even height when vs is 2: the
    // halves are whole numbers and the loop below reads columns x and x + 1. A planar 16 x 16
    // frame with vs = 2 takes 256 + 64 + 64 bytes, plus 256 for a fourth component at full size.
    const int cw = w / 2, chh = h / vs;
    if (planar) {
      // One plane per component; chroma planes at their own size.
      uint8_t* o = dest;
      for (int y = 0; y < h; ++y, o += w) std::memcpy(o, c[0].plane + std::size_t(y) * c[0].stride, w);
      for (int i = 1; i < 3; ++i)
        for (int y = 0; y < chh; ++y, o += cw) std::memcpy(o, c[i].plane + std::size_t(y) * c[i].stride, cw);
      if (n == 4)
        for (int y = 0; y < h; ++y, o += w) std::memcpy(o, c[3].plane + std::size_t(y) * c[3].stride, w);
      return;
    }
    uint8_t* o = dest;
    // Each step writes one group per chroma sample: four luma bytes by rows, then Cb and Cr, 6
    // bytes for 2 x 2 pixels, or 10 with the fourth component. With vs = 1 a group covers two
    // pixels in 4 or 6 bytes.
    for (int y = 0; y < h; y += vs) {
      const uint8_t* y0 = c[0].plane + std::size_t(y) * c[0].stride;
      const uint8_t* y1 = y0 + c[0].stride;
      const uint8_t* cb = c[1].plane + std::size_t(y / vs) * c[1].stride;
      const uint8_t* cr = c[2].plane + std::size_t(y / vs) * c[2].stride;
      const uint8_t* a0 = n == 4 ? c[3].plane + std::size_t(y) * c[3].stride : nullptr;
      const uint8_t* a1 = a0 ? a0 + c[3].stride : nullptr;
      for (int x = 0; x < w; x += 2) {
        *o++ = y0[x];
        *o++ = y0[x + 1];
        if (vs == 2) {
          *o++ = y1[x];
          *o++ = y1[x + 1];
        }
        *o++ = cb[x / 2];
        *o++ = cr[x / 2];
        if (a0) {
          *o++ = a0[x];
          *o++ = a0[x + 1];
          if (vs == 2) {
            *o++ = a1[x];
            *o++ = a1[x + 1];
          }
        }
      }
    }
    return;
  }
  // ChoosePost gives kColor only for frames without sub-sampling, so chroma is indexed like luma.
  // With four components the colours are stored inverted, while the fourth plane is copied as it
  // is.
  if (post == kColor && planar) {
    for (int y = 0; y < h; ++y) {
      const std::size_t row = std::size_t(y) * w;
      JpegYccToRgb(c[0].plane + std::size_t(y) * c[0].stride, c[1].plane + std::size_t(y) * c[1].stride,
                   c[2].plane + std::size_t(y) * c[2].stride, w, false, n == 4, dest + row, dest + area + row,
                   dest + 2 * area + row);
      if (n == 4) std::memcpy(dest + 3 * area + row, c[3].plane + std::size_t(y) * c[3].stride, w);
    }
    return;
  }
  if (vector) {
    // Two rows at a time with the chroma row they share; padded pixels take a zero row first.
    alignas(16) uint8_t pr[2][64], pg[2][64], pb[2][64];
    alignas(16) static const uint8_t zero[64] = {};
    const JpegKernels& kern = JpegKernelsActive();
    const int bytes = cfg.padPixels ? 4 : 3;
    const std::size_t line = std::size_t(w) * bytes;
    for (int y = 0; y < h; y += 2) {
      const uint8_t* y0 = c[0].plane + std::size_t(y) * c[0].stride;
      // An odd last row has no partner; the null pointer keeps both the conversion and the second
      // interleave from touching a row beyond the frame.
      const uint8_t* y1 = y + 1 < h ? y0 + c[0].stride : nullptr;
      const uint8_t* cb = c[1].plane + std::size_t(y / 2) * c[1].stride;
      const uint8_t* cr = c[2].plane + std::size_t(y / 2) * c[2].stride;
      uint8_t* o = dest + std::size_t(y) * line;
      // The step matches the 64-byte row buffers, and being even it keeps x0 / 2 on the chroma
      // sample of the chunk's first pixel.
      for (int x0 = 0; x0 < w; x0 += 64) {
        const int count = w - x0 < 64 ? w - x0 : 64;
        JpegYcc420ToRgb(y0 + x0, y1 ? y1 + x0 : nullptr, cb + x0 / 2, cr + x0 / 2, count, pr[0], pg[0], pb[0],
                        pr[1], pg[1], pb[1]);
        uint8_t* o0 = o + std::size_t(x0) * bytes;
        if (cfg.padPixels) {
          kern.interleave(zero, pr[0], pg[0], pb[0], count, o0);
          if (y1) kern.interleave(zero, pr[1], pg[1], pb[1], count, o0 + line);
        } else {
          kern.interleave(pr[0], pg[0], pb[0], nullptr, count, o0);
          if (y1) kern.interleave(pr[1], pg[1], pb[1], nullptr, count, o0 + line);
        }
      }
    }
    return;
  }
  // What is left is interleaved output: upsampling without colour, colour without upsampling, and
  // both together for four components or for vs = 1. Chroma rows repeat through y / vs and columns
  // through the shift sh, which is 0 or 1.
  uint8_t* o = dest;
  for (int y = 0; y < h; ++y) {
    const uint8_t* yy = c[0].plane + std::size_t(y) * c[0].stride;
    const uint8_t* cb = c[1].plane + std::size_t(y / vs) * c[1].stride;
    const uint8_t* cr = c[2].plane + std::size_t(y / vs) * c[2].stride;
    const uint8_t* a = n == 4 ? c[3].plane + std::size_t(y) * c[3].stride : nullptr;
    const int sh = hs - 1;
    if (post == kUpsample) {
      for (int x = 0; x < w; ++x) {
        *o++ = yy[x];
        *o++ = cb[x >> sh];
        *o++ = cr[x >> sh];
        if (a) *o++ = a[x];
      }
      continue;
    }
    // Converts up to 64 pixels at a time into planar rows, then interleaves them.
    alignas(16) uint8_t ub[64], vr[64], pr[64], pg[64], pb[64];
    const JpegKernels& kern = JpegKernelsActive();
    for (int x0 = 0; x0 < w; x0 += 64) {
      const int count = w - x0 < 64 ? w - x0 : 64;
      const uint8_t* u = cb + x0;
      const uint8_t* v = cr + x0;
      if (sh) {
        // Chroma doubled across.
        int i = 0;
#if defined(__SSE2__)
        // Eight chroma bytes are doubled into sixteen. At x0 = 64 and i = 16 they come from
        // samples 40 to 47, the same ones the scalar loop would pick.
        for (; i + 16 <= count; i += 16) {
          const __m128i cu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + ((x0 + i) >> 1)));
          const __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + ((x0 + i) >> 1)));
          _mm_store_si128(reinterpret_cast<__m128i*>(ub + i), _mm_unpacklo_epi8(cu, cu));
          _mm_store_si128(reinterpret_cast<__m128i*>(vr + i), _mm_unpacklo_epi8(cv, cv));
        }
#endif
        for (; i < count; ++i) {
          ub[i] = cb[(x0 + i) >> 1];
          vr[i] = cr[(x0 + i) >> 1];
        }
        u = ub;
        v = vr;
      }
      // The vector case has returned by now, so centred is false here and the uncentred rounding
      // applies. A fourth component switches on inversion, so a computed 241 is stored as 14.
      JpegYccToRgb(yy + x0, u, v, count, vector, a != nullptr, pr, pg, pb);
      kern.interleave(pr, pg, pb, a ? a + x0 : nullptr, count, o);
      o += std::size_t(count) * n;
    }
  }
}

// Chooses the post-processing; 0 or an error code.
int32_t ChoosePost(const Frame& f, const JpegDecoderConfig& cfg, Post& post) {
  // Set before any check, so each error return leaves post at kNone; it changes only just before a
  // successful return.
  post = kNone;
  const int n = f.count;
  if (n < 3 || (!cfg.upsampling && !cfg.colorConversion)) return 0;
  // Only doubling across, with or without doubling down, counts as upsampling; other factors leave
  // up false.
  const bool upFactors = cfg.hFactor == 2 && (cfg.vFactor == 2 || cfg.vFactor == 1);
  const bool up = cfg.upsampling && upFactors;
  const bool color = cfg.colorConversion && cfg.colorByte == 1;
  const int fh = f.comp[0].h, fv = f.comp[0].v;
  const bool planar = cfg.interleave != 0;
  if (!up && !color) {
    // Factors of 1 x 1 ask for no change and are accepted as plain output. Other unsupported
    // factors, or a conversion with a colorByte other than 1, are refused rather than ignored when
    // nothing else is to be done.
    const bool upNothing = cfg.upsampling && cfg.hFactor == 1 && cfg.vFactor == 1;
    if ((cfg.upsampling && !upNothing) || cfg.colorConversion) return kJpegDecNoLayout;
    return 0;
  }
  if (up) {
    // The factors asked for must be the frame's own, since WriteOutput takes its steps from the
    // frame and not from the configuration.
    if (fh != cfg.hFactor || fv != cfg.vFactor) return kJpegDecNoLayout;
    // Upsampling into planes is refused in either case; only the code differs, with one of its own
    // for three-component 2 x 2 colour.
    if (planar) return (color && n == 3 && fv == 2) ? kJpegDecPlanarColor : kJpegDecNoLayout;
    post = color ? kColorUpsample : kUpsample;
    return 0;
  }
  // Colour alone: the frame must not be sub-sampled.
  if (fh != 1 || fv != 1) return kJpegDecNoLayout;
  post = kColor;
  return 0;
}


}  // namespace jpeg::decode
