#pragma once
// ChunkStream: a BinaryStream framed as a tree of tagged, versioned, length-prefixed chunks.
// A chunk is tag, version, length L (= 4 + body), body, trailer L; a chunk that had children ends
// its body with "EOFD" and four zero bytes; a file ends with "EOFF" and four zero bytes.
#include <cstdint>

#include "foundation/FileType.h"
#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"

// A chunk tag is a four-character code like a file type's.
constexpr uint32_t ChunkTag(const char (&c)[5]) { return TypeCode(c); }

struct ChunkInfo {
  uint32_t start = 0;  // file position of the length field
  uint32_t end = 0;    // file position of the trailer (start + L)
  ChunkInfo* parent = nullptr;
  bool hasChildren = false;
  uint32_t length = 0;
  uint32_t tag = 0;
  uint32_t version = 0;
};

class ChunkStream : public BinaryStream {
 public:
  static constexpr uint32_t kMaxErrorCount = 5;

  ChunkStream(const FicNom& file, int32_t mode);
  ChunkStream(const FicNom& file, int32_t mode, uint32_t bufferSize);
  // Open chunks are not closed: writers end the file first.
  ~ChunkStream() override;

  // Counts the failed operation (the count stops at 5).
  void ReportError() override { CountError(); }
  virtual uint32_t CountError();
  virtual uint32_t ErrorCount() const { return mErrorCount; }
  // Opens the project file's top chunk "VOXA" "3004".
  virtual uint32_t BeginLayeredFile() { return BeginChunk(ChunkTag("VOXA"), ChunkTag("3004")); }

  // Opens a chunk; returns the position of its body.
  uint32_t BeginChunk(uint32_t tag, uint32_t version);
  void EndChunk();
  // Closes every open chunk, then writes the file marker; the sticky error flag.
  bool EndFile();
  // A new record for the header at the position, or none at a marker, at a bad length or on a
  // read failure (the error code tells which).
  ChunkInfo* ReadChunkHeader();
  // Moves past the chunk (reads its trailer) and frees the record.
  void FreeChunkInfo(ChunkInfo* info);
  // The header of the chunk whose body starts at bodyPosition.
  ChunkInfo* ReadChunkAt(uint32_t bodyPosition);
  bool IsLayeredFile();
  const ChunkInfo* TopChunk() const { return mTopChunk; }
  void FreeCurrentChunk();
  // Reopens the top chunk of an existing file so that new chunks are appended as its children.
  bool ReopenTopChunk();
  const ChunkInfo* OpenChunk() const { return mOpen; }

  bool WriteFloat(float value);   // the sticky error flag
  bool ReadFloat(float& value);   // true on failure

  // File-reference records: kind "OLDF" or any other kind for "NEWF".
  bool WriteFileRef(const FicNom& file, uint32_t kind);  // the failure flag
  bool ReadFileRef(FicNom& file, uint32_t kind);         // true on failure

 protected:
  // For streams over a descriptor the subclass supplies.
  ChunkStream(int32_t callerValue, int32_t mode, uint32_t bufferSize);

 private:
  bool ReadNewRecord(FicNom& file);
  bool ReadOldRecord(FicNom& file);

  ChunkInfo* mOpen = nullptr;
  ChunkInfo* mTopChunk = nullptr;
  uint32_t mErrorCount = 0;
};
