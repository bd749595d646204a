/*
 * Turns one compressed JPEG tile into pixels, and reads shared tables ahead of the tiles that need
 * them. A Decoder walks the bytes from p to end: Run finds the next marker and hands its segment
 * to a parser, and the parsers leave tables, frame and restart interval in the Decoder for a later
 * scan. The scan header ties these together, lays out the component planes and starts the entropy
 * decoding. JpegDecoderParseTables makes the same walk for tables alone and copies them to a
 * cache; JpegDecoderDecodeTile starts from such tables or from the stream's own, and writes the
 * pixels last.
 */
#include "imagekit/jpeg/JpegDecoder.h"

#include <cstring>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/JpegDecoderStages.h"
#include "imagekit/jpeg/JpegKernels.h"

using namespace jpeg;
using namespace jpeg::decode;

namespace jpeg::decode {

// Next marker code (0xE1..0xEF fold to 0xE0, 0xF0..0xFD to 0xF0), or -1 at end of input.
int Decoder::NextMarker() {
  while (end - p >= 2) {
    // FF 00 is a stuffed data byte and FF FF is fill, so neither counts as a marker. For FF FF D8
    // the first FF is stepped over and D8 is returned, with p just after it.
    if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) {
      int m = p[1];
      p += 2;
      if (m >= 0xE0 && m <= 0xFD) m &= 0xF0;
      return m;
    }
    ++p;
  }
  p = end;
  return -1;
}

// Reads a segment length; sets len to the payload size.
int32_t Decoder::Segment(std::size_t& len) {
  // The stored length counts its own two bytes: 00 43 is 67, so len becomes 65. On success p is at
  // the payload and the whole payload lies before end; the caller still has to move p past it.
  if (end - p < 2) return kJpegDecTruncated;
  std::size_t l = (std::size_t(p[0]) << 8) | p[1];
  if (l < 2) return kJpegDecMalformed;
  if (l > std::size_t(end - p)) return kJpegDecTruncated;
  p += 2;
  len = l - 2;
  return 0;
}

// One segment may hold several tables, each 17 + n bytes: a class and id byte, 16 counts by code
// length, then n symbols. Counts that add up to 12 make an entry of 29 bytes.
int32_t Decoder::ParseDHT(std::size_t len) {
  const uint8_t* s = p;
  const uint8_t* e = p + len;
  p = e;
  while (s < e) {
    if (e - s < 17) return kJpegDecMalformed;
    int tc = s[0] >> 4, th = s[0] & 15;
    if (th > 1 || tc > 1) return kJpegDecMalformed;
    int n = 0;
    for (int i = 0; i < 16; ++i) n += s[1 + i];
    if (n > 256 || e - s < 17 + n) return kJpegDecMalformed;
    if (!EnsureOwn()) return kJpegDecNoMemory;
    // Tables from the stream go to the decoder's own storage and the pointer is switched to them,
    // so tables lent by the config are replaced for this decode without being overwritten.
    JpegHuffmanTable& t = tc == 0 ? own->dc[th] : own->ac[th];
    if (!HuffmanFromSegment(t, s, n)) return kJpegDecMalformed;
    (tc == 0 ? dc : ac)[th] = &t;
    ++huffDefined;
    s += 17 + n;
  }
  return 0;
}

int32_t Decoder::ParseDQT(std::size_t len) {
  const uint8_t* s = p;
  p += len;
  std::size_t count = len / 65;
  for (std::size_t i = 0; i < count; ++i, s += 65) {
    int tq = s[0] & 15;
    if (tq > 3) return kJpegDecMalformed;
    if (!EnsureOwn()) return kJpegDecNoMemory;
    DequantFromSegment(own->dq[tq], tq, s);
    dq[tq] = &own->dq[tq];
    // The highest id plus one, not the number of tables: a lone table with id 1 gives 2.
    if (tq + 1 > quantCount) quantCount = tq + 1;
  }
  return 0;
}

int32_t Decoder::ParseSOF(std::size_t len) {
  const uint8_t* s = p;
  p += len;
  if (len < 6) return kJpegDecMalformed;
  if (haveFrame) return kJpegDecMalformed;
  // Filled in locally and copied to f only once every check has passed, so a rejected header
  // leaves no half-set frame.
  Frame fr{};
  fr.precision = s[0];
  fr.height = (s[1] << 8) | s[2];
  fr.width = (s[3] << 8) | s[4];
  fr.count = s[5];
  if (fr.height == 0) return kJpegDecBadHeight;
  if (fr.count < 1 || fr.count > 4) return kJpegDecBadComponentCount;
  if (len < std::size_t(6 + 3 * fr.count)) return kJpegDecMalformed;
  fr.hmax = fr.vmax = 1;
  for (int i = 0; i < fr.count; ++i) {
    Component& c = fr.comp[i];
    c.id = s[6 + 3 * i];
    c.h = s[7 + 3 * i] >> 4;
    c.v = s[7 + 3 * i] & 15;
    c.tq = s[8 + 3 * i];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) return kJpegDecMalformed;
    // ParseSOS finds components by id, so an id may occur only once.
    for (int j = 0; j < i; ++j)
      if (fr.comp[j].id == c.id) return kJpegDecMalformed;
    if (c.h > fr.hmax) fr.hmax = c.h;
    if (c.v > fr.vmax) fr.vmax = c.v;
  }
  for (int i = 0; i < fr.count; ++i) {
    Component& c = fr.comp[i];
    // Rounded up: width 101 with h 1 of hmax 2 gives 51 samples.
    c.width = (fr.width * c.h + fr.hmax - 1) / fr.hmax;
    c.height = (fr.height * c.v + fr.vmax - 1) / fr.vmax;
  }
  // MCUs needed to cover the frame, the last one perhaps in part: width 100 with hmax 2 gives 115
  // / 16 = 7 MCUs, 112 samples across.
  fr.mcuX = (fr.width + 8 * fr.hmax - 1) / (8 * fr.hmax);
  fr.mcuY = (fr.height + 8 * fr.vmax - 1) / (8 * fr.vmax);
  f = fr;
  haveFrame = true;
  return 0;
}

// Frame shapes that have a sample writer; the frame must be the configured tile.
int32_t Decoder::CheckLayout() {
  const JpegDecoderConfig& c = *cfg;
  if (f.width != c.width || f.height != c.height || f.count != c.channels) return kJpegDecNoLayout;
  const int32_t bytes = c.channels == 3 && c.padPixels ? 4 : c.channels;
  if (destSize < std::size_t(c.width) * c.height * bytes) return kJpegDecNoLayout;
  auto is = [&](int i, int h, int v) { return f.comp[i].h == h && f.comp[i].v == v; };
  switch (f.count) {
    // Any factors will do for a single component: they are also the maxima, so its size is the
    // frame's.
    case 1:
      return 0;
    case 2:
      return is(0, 1, 1) && is(1, 1, 1) ? 0 : kJpegDecNoLayout;
    case 3:
    case 4: {
      if (!is(1, 1, 1) || !is(2, 1, 1)) return kJpegDecNoLayout;
      int h = f.comp[0].h, v = f.comp[0].v;
      if (f.count == 4 && !is(3, h, v)) return kJpegDecNoLayout;
      if (h == 1 && v == 1) return 0;
      // With a halved direction the frame's size in that direction must be even, so that each
      // chroma sample covers two whole pixels.
      if (h == 2 && (v == 1 || v == 2)) {
        if ((f.width & 1) || (v == 2 && (f.height & 1))) return kJpegDecNoLayout;
        return 0;
      }
      return kJpegDecNoLayout;
    }
  }
  return kJpegDecNoLayout;
}

// Moves p past the scan header before decoding, since DecodeScan starts reading the coded data at
// p and leaves p where the scan stopped. The frame and the tables the scan names must have been
// read by then.
int32_t Decoder::ParseSOS(std::size_t len) {
  const uint8_t* s = p;
  p += len;
  if (!haveFrame || len < 1) return kJpegDecMalformed;
  int ns = s[0];
  // One count byte, two bytes per component and three closing bytes: 10 for three components.
  if (ns < 1 || ns > f.count || len != std::size_t(4 + 2 * ns)) return kJpegDecMalformed;
  Component* sc[4];
  const JpegHuffmanTable* dcs[4];
  const JpegHuffmanTable* acs[4];
  const JpegDequantTable* dqs[4];
  int blocks = 0;
  for (int i = 0; i < ns; ++i) {
    int id = s[1 + 2 * i];
    int td = s[2 + 2 * i] >> 4, ta = s[2 + 2 * i] & 15;
    Component* c = nullptr;
    for (int j = 0; j < f.count; ++j)
      if (f.comp[j].id == id) c = &f.comp[j];
    if (!c) return kJpegDecMalformed;
    for (int j = 0; j < i; ++j)
      if (sc[j] == c) return kJpegDecMalformed;
    if (td > 1 || ta > 1 || c->tq > 1) return kJpegDecMalformed;
    sc[i] = c;
    blocks += c->h * c->v;
  }
  // The limit on blocks in an interleaved MCU. Four components at 2x2, 1x1, 1x1 and 2x2 just reach
  // it with 4 + 1 + 1 + 4; a scan of one component has one block per MCU and needs no check.
  if (ns > 1 && blocks > 10) return kJpegDecMalformed;
  for (int i = 0; i < ns; ++i) {
    int td = s[2 + 2 * i] >> 4, ta = s[2 + 2 * i] & 15;
    dcs[i] = dc[td];
    acs[i] = ac[ta];
    if (!dcs[i] || !acs[i]) return kJpegDecNoHuffman;
  }
  for (int i = 0; i < ns; ++i) {
    dqs[i] = dq[sc[i]->tq];
    if (!dqs[i]) return kJpegDecNoQuant;
  }
  if (int32_t r = CheckLayout()) return r;
  // Done at the first scan for all components of the frame, so that later scans add theirs to the
  // same memory. Sizes are in whole MCUs because blocks are written whole, even past the frame's
  // edge. A 64 x 64 frame with 2x2 luma takes 4096 + 1024 + 1024 = 6144 bytes.
  if (!planes) {
    std::size_t total = 0;
    for (int i = 0; i < f.count; ++i) {
      Component& c = f.comp[i];
      c.stride = f.mcuX * c.h * 8;
      c.rows = f.mcuY * c.v * 8;
      total += std::size_t(c.stride) * c.rows;
    }
    planes = reuse && total <= reuseSize ? reuse : static_cast<uint8_t*>(CodecAlloc(total));
    if (!planes) return kJpegDecNoMemory;
    uint8_t* q = planes;
    for (int i = 0; i < f.count; ++i) {
      f.comp[i].plane = q;
      q += std::size_t(f.comp[i].stride) * f.comp[i].rows;
    }
  }
  int32_t r = DecodeScan(sc, dcs, acs, dqs, ns);
  if (r == 0) {
    scanDone = true;
    for (int i = 0; i < ns; ++i) decoded[sc[i] - f.comp] = true;
  }
  return r;
}

int32_t Decoder::Run() {
  // With tables from the config the stream need not open with SOI. Otherwise SOI is only checked
  // here; the loop below meets it again and consumes it.
  if (kind != kConfigTables) {
    if (end - p < 2 || p[0] != 0xFF || p[1] != kSOI) return kJpegDecNoSOI;
  }
  for (;;) {
    int m = NextMarker();
    if (m < 0) break;
    std::size_t len = 0;
    int32_t r = 0;
    switch (m) {
      case kSOI:
        restart = 0;
        break;
      case kEOI:
        if (kind == kTablesOnly) return 0;
        if (scanDone) return 0;
        // Tables may come as a complete stream of their own, SOI to EOI, with the image's stream
        // directly behind; the walk then goes on into the image.
        if (!haveFrame && end - p >= 2 && p[0] == 0xFF && p[1] == kSOI) break;
        return kJpegDecEarlyEOI;
      case kDHT:
        if ((r = Segment(len))) return r;
        if ((r = ParseDHT(len))) return r;
        break;
      case kDQT:
        if ((r = Segment(len))) return r;
        if ((r = ParseDQT(len))) return r;
        break;
      case kDRI:
        if ((r = Segment(len))) return r;
        if (len < 2) return kJpegDecMalformed;
        // The interval in MCUs; 0 makes DecodeScan treat the scan as one run without restart
        // markers.
        restart = (p[0] << 8) | p[1];
        p += len;
        break;
      case kSOF0:
        if (kind == kTablesOnly) return 0;
        if ((r = Segment(len))) return r;
        if ((r = ParseSOF(len))) return r;
        break;
      // Frame types other than baseline. 0xC4 is absent from the list because it is DHT, not a
      // frame.
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return kJpegDecNotBaseline;
      case kSOS:
        if (kind == kTablesOnly) return 0;
        if ((r = Segment(len))) return r;
        if ((r = ParseSOS(len))) return r;
        break;
      case kAPP0:
        if (kind == kConfigTables) break;
        if ((r = Segment(len))) return r;
        p += len;
        break;
      default:
        // Restart markers carry no length, so there is no segment to skip.
        if (m >= kRST0 && m <= kRST0 + 7) break;
        if ((r = Segment(len))) return r;
        p += len;
        break;
    }
  }
  if (kind == kTablesOnly) return 0;
  // A missing EOI is accepted once a scan has been decoded.
  return scanDone ? 0 : kJpegDecEarlyEOI;
}

}  // namespace jpeg::decode

JpegDecoderConfig* JpegDecoderInit(JpegDecoderConfig* cfg) {
  if (!cfg) return nullptr;
  std::memset(cfg, 0, sizeof *cfg);
  cfg->width = 64;
  cfg->height = 64;
  cfg->channels = 3;
  cfg->upsampling = 1;
  cfg->colorConversion = 1;
  cfg->colorByte = 1;
  cfg->hFactor = 1;
  cfg->vFactor = 1;
  return cfg;
}

void JpegDecoderEnableUpsampling(JpegDecoderConfig* cfg) { cfg->upsampling = 1; }
void JpegDecoderDisableUpsampling(JpegDecoderConfig* cfg) { cfg->upsampling = 0; }
void JpegDecoderEnableColorConversion(JpegDecoderConfig* cfg) { cfg->colorConversion = 1; }
void JpegDecoderDisableColorConversion(JpegDecoderConfig* cfg) { cfg->colorConversion = 0; }

int32_t JpegDecoderSetTileSize(JpegDecoderConfig* cfg, int32_t width, int32_t height, int32_t channels) {
  if (channels < 1 || channels > 4) return kJpegDecBadChannels;
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return kJpegDecBadChannels;
  cfg->width = width;
  cfg->height = height;
  cfg->channels = channels;
  return 0;
}

int32_t JpegDecoderSetSubtype(JpegDecoderConfig* cfg, uint32_t subtype) {
  uint8_t il = uint8_t(subtype), ss = uint8_t(subtype >> 8), cc = uint8_t(subtype >> 16);
  uint8_t sel = uint8_t(subtype >> 24);
  // All fields are checked before the first is stored, so a rejected subtype leaves cfg as it was.
  // From the low byte up they are interleave, subsampling, colour byte and tables selector:
  // 0x00012201 gives 1, 0x22, 1 and 0, hence factors 2 and 2.
  if (il > 1) return kJpegDecBadInterleave;
  if ((ss >> 4) > 2 || (ss & 15) > 2) return kJpegDecBadFactor;
  if (cc > 1) return kJpegDecBadColorByte;
  cfg->interleave = il;
  cfg->subsampling = ss;
  cfg->colorByte = cc;
  cfg->tablesSelector = sel;
  cfg->hFactor = uint8_t(ss >> 4);
  cfg->vFactor = uint8_t(ss & 15);
  return 0;
}

int32_t JpegDecoderParseTables(JpegTableCache* cache, const uint8_t* tables, std::size_t length,
                               JpegDecoderConfig* cfg, int32_t /*mode*/) {
  Decoder d;
  d.kind = kTablesOnly;
  d.p = tables;
  d.end = tables ? tables + length : tables;
  d.cfg = cfg;
  int32_t r = d.Run();
  if (r) {
    // Tables of an earlier parse must not stand in for the ones that failed.
    if (cfg) {
      for (int i = 0; i < 4; ++i) {
        cfg->dc[i] = cfg->ac[i] = nullptr;
        cfg->dq[i] = nullptr;
      }
      cfg->pairCount = cfg->quantCount = 0;
    }
    return r;
  }
  // Counts definitions, a DC and an AC table making a pair: four tables give 2. Only ids below
  // this number are copied to the cache.
  int pairs = d.huffDefined / 2;
  if (pairs > 4) pairs = 4;
  if (cfg) {
    cfg->pairCount = pairs;
    cfg->quantCount = d.quantCount;
  }
  if (cache && cfg) {
    // Cleared first, so an id this parse did not define cannot keep an earlier pointer. The new
    // pointers lead into cache, which must outlive the use of cfg.
    for (int i = 0; i < 4; ++i) {
      cfg->dc[i] = cfg->ac[i] = nullptr;
      cfg->dq[i] = nullptr;
    }
    for (int i = 0; i < pairs; ++i) {
      if (d.dc[i]) {
        cache->dc[i] = *d.dc[i];
        cfg->dc[i] = &cache->dc[i];
      }
      if (d.ac[i]) {
        cache->ac[i] = *d.ac[i];
        cfg->ac[i] = &cache->ac[i];
      }
    }
    for (int i = 0; i < d.quantCount; ++i) {
      if (d.dq[i]) {
        cache->dq[i] = *d.dq[i];
        cfg->dq[i] = &cache->dq[i];
      }
    }
  }
  return 0;
}

int32_t JpegDecoderDecodeTile(uint8_t* dest, std::size_t destSize, const uint8_t* stream,
                              std::size_t length, JpegDecoderConfig* cfg, int32_t tablesInStream,
                              int32_t /*mode*/) {
  if (!cfg || !dest) return kJpegDecNoLayout;
  Decoder d;
  // A tile's planes (four 64 x 64 planes at most) in memory this thread keeps.
  alignas(64) thread_local uint8_t tilePlanes[4 * 64 * 64];
  d.reuse = tilePlanes;
  d.reuseSize = sizeof tilePlanes;
  d.kind = tablesInStream ? kTablesInStream : kConfigTables;
  d.p = stream;
  d.end = stream ? stream + length : stream;
  d.cfg = cfg;
  d.destSize = destSize;
  if (!tablesInStream) {
    for (int i = 0; i < 4; ++i) {
      d.dc[i] = cfg->dc[i];
      d.ac[i] = cfg->ac[i];
      d.dq[i] = cfg->dq[i];
    }
  }
  // Success here means at least one scan was decoded, so the planes, strides and rows used below
  // are set. The planes may still hold an earlier tile's samples where no scan wrote.
  int32_t r = d.Run();
  if (r) return r;
  // Components no scan covered come out as zero samples.
  for (int i = 0; i < d.f.count; ++i)
    if (!d.decoded[i]) std::memset(d.f.comp[i].plane, 0, std::size_t(d.f.comp[i].stride) * d.f.comp[i].rows);
  Post post;
  // Nothing has been written to dest up to here, so a failed decode leaves it untouched.
  r = ChoosePost(d.f, *cfg, post);
  if (r) return r;
  WriteOutput(d.f, *cfg, post, dest);
  return 0;
}

int32_t JpegDecoderRelease(JpegDecoderConfig* cfg) {
  (void)cfg;
  return 0;
}
