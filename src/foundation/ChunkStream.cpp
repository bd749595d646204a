/*
 * Writes and reads nested chunks on top of BinaryStream. Each chunk is a tag, a version, a length,
 * the body and the same length again as a trailer; a chunk with children ends its body with an end
 * marker. Writers pair BeginChunk with EndChunk, which fills in the length once it is known, and
 * finish with EndFile. Readers take a record from ReadChunkHeader and give it to FreeChunkInfo,
 * which moves the stream past that chunk. The open chunks form a list through their parents, and
 * mTopChunk may be one of them after ReopenTopChunk.
 */
#include "foundation/ChunkStream.h"

#include <cstring>

#include "foundation/Str255.h"
#include "foundation/StoredFloat.h"

namespace {
// Both markers are written with 0 in the place of the version, which is how ReadChunkHeader knows
// them from a chunk.
constexpr uint32_t kEndOfLevel = ChunkTag("EOFD");
constexpr uint32_t kEndOfFile = ChunkTag("EOFF");

// A real as the stream stores it.
Str255 FloatText(float value) {
  Str255 text;
  text.FormatFloat(double(value), 9, 0);
  return text;
}
}  // namespace

// Gives the value a WriteFloat and ReadFloat would return, as both go through the same text.
float StoredFloat(float value) { return FloatText(value).ToFloat(); }

ChunkStream::ChunkStream(const FicNom& file, int32_t mode) : BinaryStream(file, mode) {}

ChunkStream::ChunkStream(const FicNom& file, int32_t mode, uint32_t bufferSize)
    : BinaryStream(file, mode, bufferSize, kApplicationSignature) {}

ChunkStream::ChunkStream(int32_t callerValue, int32_t mode, uint32_t bufferSize)
    : BinaryStream(callerValue, mode, bufferSize) {}

ChunkStream::~ChunkStream() {
  // Writers close their chunks; the records are freed either way.
  while (mOpen) {
    ChunkInfo* p = mOpen->parent;
    // The top chunk can be in the open list too, so it is left for the single delete after the
    // loop.
    if (mOpen != mTopChunk) delete mOpen;
    mOpen = p;
  }
  delete mTopChunk;
}

uint32_t ChunkStream::CountError() {
  if (mErrorCount < kMaxErrorCount) ++mErrorCount;
  return mErrorCount;
}

// The version must not be 0, or the reader takes the chunk for an end marker. Returns the position
// of the body, which is what ReadChunkAt expects.
uint32_t ChunkStream::BeginChunk(uint32_t tag, uint32_t version) {
  if (mOpen) mOpen->hasChildren = true;
  auto* info = new ChunkInfo;
  info->parent = mOpen;
  info->tag = tag;
  info->version = version;
  mOpen = info;
  WriteBE32(tag);
  WriteBE32(version);
  // Start is the position of the length field, not of the tag; the 0 written next holds its place
  // until EndChunk.
  info->start = info->end = Tell();
  WriteBE32(0);
  return Tell();
}

// Closes the innermost open chunk. A chunk at 0 has its length field at 8 and its body at 12; with
// 10 bytes of body the end is 22, the length 14, and the trailer fills 22 to 25.
void ChunkStream::EndChunk() {
  ChunkInfo* info = mOpen;
  if (!info) return;
  if (info->hasChildren) {
    WriteBE32(kEndOfLevel);
    WriteBE32(0);
  }
  info->end = Tell();
  info->length = info->end - info->start;
  unsigned char L[4];
  PutBE32(L, info->length);
  // The trailer is written second, which leaves the position right behind the chunk, ready for the
  // next one.
  WriteAt(L, 4, info->start);
  WriteAt(L, 4, info->end);
  mOpen = info->parent;
  if (info == mTopChunk) mTopChunk = nullptr;
  delete info;
}

// The write calls in BeginChunk and EndChunk go unchecked; the sticky flag returned here covers
// them. Buffered bytes may still be unwritten, so Commit has to follow.
bool ChunkStream::EndFile() {
  while (mOpen) EndChunk();
  WriteBE32(kEndOfFile);
  return WriteBE32(0);
}

// Null means either an end marker or a failure, and Error() tells which. The caller owns the
// record.
ChunkInfo* ChunkStream::ReadChunkHeader() {
  uint32_t tag, version, length;
  if (ReadBE32(tag) || ReadBE32(version)) return nullptr;
  if (version == 0) return nullptr;  // "EOFD" or "EOFF": the 8 marker bytes are consumed
  const uint32_t start = Tell();
  if (Error() || ReadBE32(length)) return nullptr;
  // The length counts itself, and the chunk with its trailer must lie within the file.
  const uint64_t trailerEnd = uint64_t(start) + length + 4;
  if (length < 4 || trailerEnd > Size()) {
    Seek(start);
    SetError(kErrEndOfFile);
    ReportError();
    return nullptr;
  }
  auto* info = new ChunkInfo;
  info->tag = tag;
  info->version = version;
  info->start = start;
  info->length = length;
  info->end = start + length;
  return info;
}

// Reading the trailer puts the stream behind the chunk however much of the body was read, so the
// next header can follow. The trailer's value is not compared with the length.
void ChunkStream::FreeChunkInfo(ChunkInfo* info) {
  if (!info) return;
  unsigned char trailer[4];
  ReadAt(trailer, 4, info->end);
  if (info == mTopChunk) mTopChunk = nullptr;
  delete info;
}

ChunkInfo* ChunkStream::ReadChunkAt(uint32_t bodyPosition) {
  unsigned char ignored[4];
  // Goes back over the tag, version and length, 12 bytes, and the 4 bytes before them; reading
  // those 4 leaves the stream at the tag.
  if (bodyPosition < 16 || ReadAt(ignored, 4, bodyPosition - 16)) return nullptr;
  return ReadChunkHeader();
}

// Expects the stream to stand at the top chunk's tag. The record is kept even when the tag is a
// different one.
bool ChunkStream::IsLayeredFile() {
  delete mTopChunk;
  mTopChunk = ReadChunkHeader();
  return mTopChunk && mTopChunk->tag == ChunkTag("VOXA");
}

void ChunkStream::FreeCurrentChunk() {
  ChunkInfo* top = mTopChunk;
  mTopChunk = nullptr;
  FreeChunkInfo(top);
}

// Makes the finished top chunk the open one again, so that further children can be added and
// EndChunk can write a new length and trailer.
bool ChunkStream::ReopenTopChunk() {
  if (!mTopChunk && !IsLayeredFile()) return false;
  if (!mTopChunk) return false;
  ChunkInfo* top = mTopChunk;
  const uint32_t back = top->length < 12 ? top->length : 12;
  unsigned char word[4];
  if (ReadAt(word, 4, top->end - back)) return false;
  // New children go over the old end marker; a top chunk without children keeps its whole body
  // and gets its children after it.
  unsigned char marker[8];
  const unsigned char expected[8] = {'E', 'O', 'F', 'D', 0, 0, 0, 0};
  // Twelve is the length field and the 8-byte marker, the least a chunk with a marker can have.
  // Setting hasChildren makes EndChunk write the marker again after the new children.
  if (top->length >= 12 && !ReadAt(marker, 8, top->end - 8) && std::memcmp(marker, expected, 8) == 0) {
    top->hasChildren = true;
    Seek(top->end - 8);
  } else {
    // A failed read of the marker would otherwise leave an error that blocks later reads. Writing
    // then starts over the old trailer.
    SetError(0);
    Seek(top->end);
  }
  top->parent = mOpen;
  mOpen = top;
  return true;
}

bool ChunkStream::WriteFloat(float value) {
  return WritePString(FloatText(value));
}

bool ChunkStream::ReadFloat(float& value) {
  Str255 text;
  if (ReadPString(text)) return true;
  value = text.ToFloat();
  return false;
}

// The two kinds have different layouts and the record does not say which it is, so ReadFileRef
// must be given the same kind.
bool ChunkStream::WriteFileRef(const FicNom& file, uint32_t kind) {
  FileTypePtr type = file.GetFileType();
  const uint32_t code = type.Get() ? type->GetTypeCode() : 0;
  if (kind == ChunkTag("OLDF")) {
    int16_t volume;
    int32_t folder;
    file.GetVolumeAndFolder(volume, folder);
    MBString own;
    if (!file.IsNull()) file->NativeName(own);
    // At most 255 bytes, never ending inside a multibyte character.
    uint32_t n = own.ByteLength() < 255 ? own.ByteLength() : 255;
    const auto* text = reinterpret_cast<const unsigned char*>(own.CStr());
    // If a three-byte character fills bytes 254 to 256, n starts at 255 on a continuation byte,
    // steps back to 254 and the name ends before that character.
    if (n < own.ByteLength())
      while (n > 0 && (text[n] & 0xC0) == 0x80) --n;
    Str255 name;
    name.AppendBytes(own.CStr(), n);
    return WritePString(name) || WriteBE32(code) || WriteBE32(uint32_t(folder)) || WriteBE16(uint16_t(volume));
  }
  MBString path;
  if (!file.IsNull()) file->GetColonPath(path);
  if (WriteString(path)) return true;
  // A missing type still writes empty strings, so the reader finds the same four fields.
  if (WriteString(type.Get() ? MBString(type->GetName()) : MBString())) return true;
  if (WriteString(type.Get() ? type->GetExtension() : MBString())) return true;
  return WriteBE32(code);
}

bool ChunkStream::ReadNewRecord(FicNom& file) {
  MBString path, typeName, extension;
  uint32_t code;
  // All fields are read before file is touched, so a failed read leaves it as it was.
  if (ReadString(path) || ReadString(typeName) || ReadString(extension) || ReadBE32(code)) return true;
  NFSName name = path.IsEmpty() ? NFSName() : MakeFileName(path, 0, nullptr);
  file.SetName(name);
  file.SetFileType(FileTypePtr::Construct(String(typeName), String(extension), code));
  return false;
}

bool ChunkStream::ReadOldRecord(FicNom& file) {
  Str255 name;
  uint32_t code, folder;
  uint16_t volume;
  // Folder and volume are read only to get past them; the name alone makes the reference.
  if (ReadPString(name) || ReadBE32(code) || ReadBE32(folder) || ReadBE16(volume)) return true;
  NFSName n = name.Length() ? MakeFileName(MBString(name.Text(), name.Length(), 0), 1, nullptr) : NFSName();
  file.SetName(n);
  file.SetFileType(FileTypePtr::ConstructFromCode(code));
  return false;
}

bool ChunkStream::ReadFileRef(FicNom& file, uint32_t kind) {
  return kind == ChunkTag("OLDF") ? ReadOldRecord(file) : ReadNewRecord(file);
}
