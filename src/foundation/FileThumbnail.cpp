/*
 * Makes small pictures of referenced files, stores them in a chunk stream and keeps them in a
 * singly linked list that owns its entries. An entry is read from a stream, where its pixels may
 * be left out, or drawn from a picture at a size worked out by FitSize. The list frames each entry
 * with a 16-bit 1 and a chunk, and ends with a 0. New entries go in at the front, so reading a
 * list and writing it again turns its order round.
 */
#include "foundation/FileThumbnail.h"

#include <new>

#include "foundation/ChunkStream.h"
#include "foundation/MemoryPool.h"

FileThumbnail::FileThumbnail(ChunkStream& stream, bool loadPixels) {
  uint16_t w, h;
  if (stream.ReadFileRef(mFile, ChunkTag("NEWF")) || stream.ReadBE16(w) || stream.ReadBE16(h)) return;
  mWidth = int16_t(w);
  mHeight = int16_t(h);
  if (!loadPixels || mWidth <= 0 || mHeight <= 0) return;
  // At most 32767 x 32767 x 4 bytes, counted in 64 bits, and only what the file holds.
  const uint64_t bytes = uint64_t(mWidth) * uint64_t(mHeight) * 4;
  const uint32_t here = stream.Tell();
  const uint32_t size = stream.Size();
  // The first test keeps the unsigned subtraction from wrapping when the position lies past the
  // end.
  if (here > size || bytes > size - here) {
    stream.SetError(kErrEndOfFile);
    stream.ReportError();
    return;
  }
  auto* pixels = static_cast<uint32_t*>(PoolAlloc(size_t(bytes)));
  if (!pixels) return;
  if (stream.Read(pixels, uint32_t(bytes))) {
    // The entry then has no pixels but keeps the width and height it read.
    PoolFree(pixels);
    return;
  }
  mPixels = pixels;
}

// The longer side becomes 80 and the other is scaled and cut to a whole number: 400 x 200 gives 80
// x 40. A very narrow picture can reach 0, as 1 x 1000 gives 80 * 1 / 1000 = 0, and its entry then
// gets no pixels.
void FileThumbnail::FitSize(int32_t w, int32_t h, int16_t& width, int16_t& height) {
  width = height = kSide;
  if (w <= 0 || h <= 0) return;
  if (int64_t(kSide) * w < int64_t(kSide) * h)
    width = int16_t(int64_t(kSide) * w / h);
  else
    height = int16_t(int64_t(kSide) * h / w);
}

FileThumbnail::FileThumbnail(ThumbnailPicture& picture) {
  int32_t w = 0, h = 0;
  picture.GetSize(w, h);
  FitSize(w, h, mWidth, mHeight);
  picture.GetFileName(mFile);
  const size_t bytes = size_t(mWidth) * size_t(mHeight) * 4;
  mPixels = bytes ? static_cast<uint32_t*>(PoolAlloc(bytes)) : nullptr;
  if (!mPixels) {
    // A record with sizes above zero is read as having pixels after it, so an entry that failed
    // here must carry zeros.
    mWidth = mHeight = 0;
    return;
  }
  picture.DrawThumbnail(mPixels, mHeight, mHeight, mWidth);
}

FileThumbnail::~FileThumbnail() { PoolFree(mPixels); }

bool FileThumbnail::Write(ChunkStream& stream) const {
  if (stream.WriteFileRef(mFile, ChunkTag("NEWF"))) return true;
  if (stream.WriteBE16(uint16_t(mWidth)) || stream.WriteBE16(uint16_t(mHeight))) return true;
  if (mPixels && mWidth > 0 && mHeight > 0)
    return stream.Write(mPixels, uint32_t(mWidth) * uint32_t(mHeight) * 4);
  return false;
}

void FileThumbnailList::Read(ChunkStream& stream, bool loadPixels) {
  for (;;) {
    uint16_t more;
    if (stream.ReadBE16(more) || more == 0) return;
    ChunkInfo* info = stream.ReadChunkHeader();
    if (!info) return;
    if (info->tag == ChunkTag("TARt")) {
      auto* entry = new (std::nothrow) FileThumbnail(stream, loadPixels);
      // The entry is linked before the stream's error is tested, so one that was only partly read
      // stays in the list.
      if (entry) {
        entry->mNext = mFirst;
        mFirst = entry;
      }
    }
    stream.FreeChunkInfo(info);
    if (stream.Error()) return;
  }
}

bool FileThumbnailList::Write(ChunkStream& stream) const {
  for (FileThumbnail* e = mFirst; e; e = e->mNext) {
    stream.WriteBE16(1);
    stream.BeginChunk(ChunkTag("TARt"), ChunkTag("0001"));
    e->Write(stream);
    stream.EndChunk();
  }
  return stream.WriteBE16(0);
}

uint32_t FileThumbnailList::Count() const {
  uint32_t n = 0;
  for (FileThumbnail* e = mFirst; e; e = e->mNext) ++n;
  return n;
}

FileThumbnail* FileThumbnailList::At(uint32_t index) const {
  FileThumbnail* e = mFirst;
  while (e && index--) e = e->mNext;
  return e;
}

const FileThumbnail* FileThumbnailList::Find(const NFSName& file) const {
  for (FileThumbnail* e = mFirst; e; e = e->mNext)
    if (e->mFile.Equals(file)) return e;
  return nullptr;
}

void FileThumbnailList::Ensure(ThumbnailPicture& picture) {
  FicNom file;
  picture.GetFileName(file);
  for (FileThumbnail* e = mFirst; e; e = e->mNext) {
    if (e->mFile.Equals(file)) {
      if (e->mPixels) return;
      // Remove deletes e, so the loop has to end here before its step reads e->mNext.
      Remove(e);
      break;
    }
  }
  auto* entry = new (std::nothrow) FileThumbnail(picture);
  if (!entry) return;
  entry->mNext = mFirst;
  mFirst = entry;
}

void FileThumbnailList::Remove(FileThumbnail* entry) {
  // Walking the links rather than the entries lets the first one be unlinked like the others. An
  // entry that is not in this list is not deleted.
  for (FileThumbnail** p = &mFirst; *p; p = &(*p)->mNext) {
    if (*p == entry) {
      *p = entry->mNext;
      delete entry;
      return;
    }
  }
}

void FileThumbnailList::Clear() {
  while (mFirst) {
    FileThumbnail* next = mFirst->mNext;
    delete mFirst;
    mFirst = next;
  }
}
