/*
 * Reads a project file only as far as one top-level chunk per request. Each entry point opens its
 * own ChunkStream, lets FindChunk walk to the wanted tag and decodes the body from there, freeing
 * the chunk before it returns. OpenAsSource turns the page settings into resolution and pixel
 * size, FillCentred scales the stored thumbnail into the caller's buffer, and ReadProjectPhotoList
 * collects file names. Drawing does not depend on OpenAsSource having run, since both start again
 * from the file name and type.
 */
#include "exchange/formats/ProjectFileImage.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "document/model/ChunkedDocumentIO.h"
#include "engine/images/ReportSink.h"
#include "foundation/ChunkStream.h"
#include "foundation/FileThumbnail.h"
#include "foundation/Str255.h"

namespace {

constexpr uint32_t kDSET = ChunkTag("DSET");
constexpr uint32_t kTHUM = ChunkTag("THUM");
constexpr uint32_t kIMTH = ChunkTag("IMTH");
constexpr int32_t kNoThumbnail = 12031;

// Walks the file's top-level chunks to the one of the tag; the stream then stands at its body.
// Answers the chunk (the caller frees it), or none with err set.
ChunkInfo* FindChunk(ChunkStream& s, uint32_t tag, int32_t missing, int32_t& err) {
  if (!s.IsLayeredFile() || !s.TopChunk()) {
    err = kErrBadFile;
    return nullptr;
  }
  const uint32_t topEnd = s.TopChunk()->end;
  // The count bounds the walk, so a damaged file whose chunks never advance cannot loop forever.
  for (int n = 0; n < 100000; ++n) {
    ChunkInfo* c = s.ReadChunkHeader();
    if (!c) break;
    if (c->end > topEnd) {
      delete c;
      err = kErrBadFile;
      return nullptr;
    }
    if (c->tag == tag) return c;
    s.FreeChunkInfo(c);
    if (s.Error()) break;
  }
  // Running out of headers, a stream error and the count limit all end here with the code the
  // caller chose.
  err = missing;
  return nullptr;
}

// Numbers are stored as Pascal strings and parsed as text. A NaN or infinity is refused here
// because the caller's "< 0" tests would let it through.
bool ReadReal(ChunkStream& s, uint32_t end, float& v) {
  Str255 text;
  if (ReadPStringWithin(s, text, end)) return false;
  v = text.ToFloat();
  return std::isfinite(v);
}

}  // namespace

TProjectFileImage::TProjectFileImage(const NFSName& file)
    : TFileImageObject(file, FileTypePtr::ConstructFromCode(0x564F5832)) {}

int32_t TProjectFileImage::OpenAsSource() {
  if (fileName.IsNull() || !fileName->Exists()) return kErrFileNotFound;
  ChunkStream s(FicNom(fileName, fileType), BinaryStream::kRead, 0x8000);
  int32_t err = 0;
  ChunkInfo* c = FindChunk(s, kDSET, kErrBadFile, err);
  if (!c) return err;
  float perMm = 0, wMm = 0, hMm = 0;
  // The order is the file's: pixels per millimetre, then width and height in millimetres. The
  // first failure stops the reading.
  const bool ok = ReadReal(s, c->end, perMm) && ReadReal(s, c->end, wMm) && ReadReal(s, c->end, hMm);
  s.FreeChunkInfo(c);
  // A page never given a size (0 by 0) is a project all the same: it prints on the printer's paper.
  if (!ok || perMm < 0 || wMm < 0 || hMm < 0) return kErrBadFile;
  // With 10 pixels per millimetre and a width of 100 mm this gives 254 dpi and 1000 pixels; a
  // density of 0 falls back to 72 dpi.
  const double dpi = perMm > 0 ? 25.4 * perMm : 72.0;
  const double w = std::trunc(dpi * wMm / 25.4), h = std::trunc(dpi * hMm / 25.4);
  // Tested while still double, because converting an out-of-range value to uint32_t is undefined.
  if (w > 1e6 || h > 1e6) return kErrBadFile;
  TImageObject::SetResolution(float(dpi), 0);
  resolutionKnown = 1;
  width = uint32_t(w);
  height = uint32_t(h);
  return 0;
}

int16_t TProjectFileImage::DrawFittedInto(const PixelBuffer& buffer, int32_t& err, TProgressMonitor*,
                                          ReportSink* reporter) {
  return FillCentred(buffer, err, reporter);
}

// Returns 0 after reporting an error, else 1. A thumbnail with a zero side counts as success and
// leaves the buffer untouched.
int16_t TProjectFileImage::FillCentred(const PixelBuffer& buffer, int32_t& err, ReportSink* reporter) {
  err = 0;
  std::vector<uint32_t> thumb;
  uint32_t tw = 0, th = 0;
  {
    ChunkStream s(FicNom(fileName, fileType), BinaryStream::kRead, 0x8000);
    ChunkInfo* c = FindChunk(s, kTHUM, kNoThumbnail, err);
    if (c) {
      // The stored size is checked against the chunk before anything is allocated.
      const uint64_t room = c->end > uint32_t(s.Tell()) ? c->end - uint32_t(s.Tell()) : 0;
      // The products are 64-bit so that huge sides cannot wrap round. The 8 covers the two size
      // fields, as room was measured before they were read: 128 by 96 needs 49152 + 8 bytes.
      if (s.ReadBE32(tw) || s.ReadBE32(th) || uint64_t(tw) * th > kMostThumbnailPixels ||
          uint64_t(tw) * th * 4 + 8 > room) {
        err = kErrBadFile;
      } else if (tw && th) {
        try {
          thumb.resize(size_t(tw) * th);
        } catch (const std::bad_alloc&) {
          // Nothing could be drawn: said as a failure, not passed over.
          err = kErrNoMemory;
        }
        for (size_t i = 0; i < thumb.size() && err == 0; ++i)
          if (s.ReadBE32(thumb[i])) err = kErrBadFile;
      }
      s.FreeChunkInfo(c);
    }
  }
  if (err != 0) {
    ReportError(err, reporter, ReportSink::kReportOnly);
    return 0;
  }
  if (thumb.empty() || buffer.width <= 0 || buffer.height <= 0) return 1;
  PixelBuffer from{thumb.data(), int32_t(tw), int32_t(th), int32_t(tw)};
  PixelBuffer into = buffer;
  into.ResampleFrom(from);
  return 1;
}

// A partly read list is dropped whole, and entries without a file are skipped.
std::vector<NFSName> ReadProjectPhotoList(const NFSName& file) {
  std::vector<NFSName> out;
  if (file.IsNull() || !file->Exists()) return out;
  ChunkStream s(FicNom(file, FileTypePtr::ConstructFromCode(0x564F5832)), BinaryStream::kRead, 0x8000);
  int32_t err = 0;
  ChunkInfo* c = FindChunk(s, kIMTH, kErrBadFile, err);
  if (!c) return out;
  FileThumbnailList list;
  list.Read(s, false);
  const bool ok = s.Error() == 0;
  s.FreeChunkInfo(c);
  if (!ok) return out;
  // The list holds the file's entries last first.
  for (uint32_t i = list.Count(); i-- > 0;)
    if (FileThumbnail* entry = list.At(i); entry && !entry->File().IsNull()) out.push_back(entry->File());
  return out;
}
