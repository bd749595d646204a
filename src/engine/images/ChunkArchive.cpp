/*
 * Passes values to or from a chunk stream, with one class for each direction. The value operations
 * answer true on failure, whereas Take and CountFits answer true when the data fits. The reader
 * keeps a stack of end positions: OpenChunk pushes the child's end, CloseChunk pops it, and Take
 * measures a read against the top before the stream is touched. Scopes must therefore be closed
 * innermost first. Once the stream has an error, further reads fail and leave their targets alone.
 */
#include "engine/images/ChunkArchive.h"

#include <cstring>
#include <memory>

#include "engine/render/Layers.h"
#include "foundation/ChunkStream.h"
#include "foundation/Str255.h"

bool ChunkArchive::CountFits(int32_t count, uint32_t minBytes) {
  if (!IsReading()) return true;
  // The product is formed in 64 bits, so a large count cannot wrap round to a small one.
  if (count >= 0 && uint64_t(count) * minBytes <= Remaining()) return true;
  mStream.SetError(kErrBadFile);
  return false;
}

// Writer

bool ChunkArchiveWriter::String(::String* s) {
  // The text abc takes 9 bytes: 4 for the length, the length byte 3, three characters and a zero.
  // An empty or null string takes 6.
  const uint32_t n = s ? s->ByteLength() : 0;
  mStream.WriteBE32(n);
  if (n == 0) {
    const unsigned char zeros[2] = {0, 0};
    return mStream.Write(zeros, 2);
  }
  // This byte stops at 255 for longer text; the reader skips it and relies on the 32-bit length.
  const unsigned char len = n >= 255 ? 255 : uint8_t(n);
  mStream.Write(&len, 1);
  mStream.Write(s->CStr(), n);
  const unsigned char zero = 0;
  return mStream.Write(&zero, 1);
}

bool ChunkArchiveWriter::Bytes(void* data, uint32_t count) { return count ? mStream.Write(data, count) : mStream.Error() != 0; }
bool ChunkArchiveWriter::Int32(int32_t* v) { return mStream.WriteBE32(uint32_t(*v)); }
bool ChunkArchiveWriter::Int32Alt(int32_t* v) { return mStream.WriteBE32(uint32_t(*v)); }
bool ChunkArchiveWriter::Int16(int16_t* v) { return mStream.WriteBE16(uint16_t(*v)); }

bool ChunkArchiveWriter::Real(double* v) {
  Str255 text;
  // Narrowing to float means that a double comes back with float precision only.
  text.FormatFloat(double(float(*v)), 20, 0);
  return mStream.WritePString(text);
}

bool ChunkArchiveWriter::LayerList(::LayerList* list) { return list->Write(mStream); }

bool ChunkArchiveWriter::Layer(LayerRef* layer) { return layer->Get() ? (*layer)->Write(mStream) : mStream.Error() != 0; }

ChunkScope* ChunkArchiveWriter::OpenChunk(uint32_t tag, uint32_t version) {
  mStream.BeginChunk(tag, version);
  return new ChunkScope(tag, version, nullptr);
}

void ChunkArchiveWriter::CloseChunk(ChunkScope* scope) {
  if (!scope) return;
  mStream.EndChunk();
  delete scope;
}

// Reader

ChunkArchiveReader::ChunkArchiveReader(ChunkStream& stream) : ChunkArchive(stream) {
  mLimits.push_back(stream.Size());
}

ChunkArchiveReader::ChunkArchiveReader(ChunkStream& stream, uint32_t limit) : ChunkArchive(stream) {
  const uint32_t size = stream.Size();
  mLimits.push_back(limit < size ? limit : size);
}

uint32_t ChunkArchiveReader::Remaining() const {
  const uint32_t pos = mStream.Tell();
  return pos < mLimits.back() ? mLimits.back() - pos : 0;
}

void ChunkArchiveReader::Damaged() {
  // An earlier error is kept, as it tells the first cause.
  if (!mStream.Error()) mStream.SetError(kErrBadFile);
}

bool ChunkArchiveReader::Take(uint32_t n) {
  if (mStream.Error()) return false;
  if (n > Remaining()) {
    Damaged();
    return false;
  }
  return true;
}

bool ChunkArchiveReader::String(::String* s) {
  uint32_t n;
  if (!Take(4) || mStream.ReadBE32(n)) return true;
  unsigned char skip[2];
  if (n == 0) {
    if (!Take(2) || mStream.Read(skip, 2)) return true;
    if (s) *s = ::String();
    return false;
  }
  // The length byte, the text and its zero must lie within the chunk before any allocation.
  if (n > UINT32_MAX - 2) {
    // For such a length n + 2 would wrap to 0 or 1 and pass the check below.
    Damaged();
    return true;
  }
  if (!Take(n + 2) || mStream.Read(skip, 1)) return true;
  std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(n) + 1]);
  if (!text) {
    // Without memory the text and its zero are still skipped, so the next value starts at its
    // right place.
    mStream.Seek(mStream.Tell() + n + 1);
    return true;
  }
  if (mStream.Read(text.get(), n + 1)) return true;
  text[n] = 0;
  if (s) *s = ::String(text.get(), n, 0);
  return false;
}

bool ChunkArchiveReader::Bytes(void* data, uint32_t count) {
  if (!Take(count)) return true;
  return count ? mStream.Read(data, count) : false;
}

bool ChunkArchiveReader::Int32(int32_t* v) {
  uint32_t u;
  if (!Take(4) || mStream.ReadBE32(u)) return true;
  *v = int32_t(u);
  return false;
}

bool ChunkArchiveReader::Int32Alt(int32_t* v) { return Int32(v); }

bool ChunkArchiveReader::Int16(int16_t* v) {
  uint16_t u;
  if (!Take(2) || mStream.ReadBE16(u)) return true;
  *v = int16_t(u);
  return false;
}

bool ChunkArchiveReader::Real(double* v) {
  unsigned char len;
  if (!Take(1) || mStream.Read(&len, 1)) return true;
  char text[256];
  if (!Take(len) || (len && mStream.Read(text, len))) return true;
  // A length of at most 255 leaves room for this zero.
  text[len] = 0;
  *v = double(float(numtext::ParseC(text)));
  return false;
}

bool ChunkArchiveReader::LayerList(::LayerList* list) {
  ChunkScope* scope = OpenChunk(0, 0);
  // Another tag, or no chunk, leaves the list unchanged.
  if (scope->Tag() == ChunkTag("LAYL")) {
    *list = ::LayerList();
    list->Read(mStream, scope->Version(), scope->Info()->end);
  }
  CloseChunk(scope);
  return mStream.Error() != 0;
}

bool ChunkArchiveReader::Layer(LayerRef* layer) {
  ChunkScope* scope = OpenChunk(0, 0);
  if (scope->Tag() == ChunkTag("LAYF")) {
    *layer = LayerRef(new VOXALayer(0));
    (*layer)->Read(mStream, scope->Version(), scope->Info()->end);
  }
  CloseChunk(scope);
  return mStream.Error() != 0;
}

ChunkScope* ChunkArchiveReader::OpenChunk(uint32_t, uint32_t) {
  ChunkInfo* info = nullptr;
  if (!mStream.Error() && Remaining() >= 8) {
    const uint32_t at = mStream.Tell();
    info = mStream.ReadChunkHeader();
    // A child must end, trailer included, within the chunk that holds it.
    if (info && uint64_t(info->end) + 4 > mLimits.back()) {
      // With a limit of 1000 an end of 997 arrives here, 996 does not.
      delete info;
      info = nullptr;
      mStream.Seek(at);
      Damaged();
    }
  }
  // Callers get a scope in either case; tag 0 and no info mark the one that opened nothing.
  if (!info) return new ChunkScope(0, 0, nullptr);
  mLimits.push_back(info->end);
  return new ChunkScope(info->tag, info->version, info);
}

void ChunkArchiveReader::CloseChunk(ChunkScope* scope) {
  if (!scope) return;
  if (ChunkInfo* info = scope->Info()) {
    // Only a scope with info pushed a limit, so only such a scope pops one.
    mLimits.pop_back();
    // Unread bytes are skipped; a damaged body does not shift the chunks after it.
    const uint16_t error = mStream.Error();
    if (error == kErrBadFile) mStream.SetError(0);
    mStream.FreeChunkInfo(info);
    // The error lifted above is put back, unless skipping raised another one.
    if (error && !mStream.Error()) mStream.SetError(error);
  }
  delete scope;
}
