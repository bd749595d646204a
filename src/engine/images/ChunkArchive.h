#pragma once
// The typed chunk archive: one serialize routine per persistent class, run against a writer that
// encodes each value into the chunk stream or a reader that decodes it back into the variable.
#include <cstdint>
#include <vector>

#include "foundation/String.h"

class ChunkStream;
struct ChunkInfo;
class LayerList;
class LayerRef;

// A chunk opened by ChunkArchive::OpenChunk; handed back to ChunkArchive::CloseChunk.
class ChunkScope {
 public:
  ChunkScope(uint32_t tag, uint32_t version, ChunkInfo* info) : mTag(tag), mVersion(version), mInfo(info) {}
  uint32_t Tag() const { return mTag; }
  uint32_t Version() const { return mVersion; }
  // False when a reader found no further chunk (an end marker, a damaged header or the end of
  // the enclosing chunk); tag and version are then 0.
  bool IsChunk() const { return mTag != 0; }
  ChunkInfo* Info() const { return mInfo; }

 private:
  uint32_t mTag;
  uint32_t mVersion;
  ChunkInfo* mInfo;
};

class ChunkArchive {
 public:
  explicit ChunkArchive(ChunkStream& stream) : mStream(stream) {}
  ChunkArchive(const ChunkArchive&) = delete;
  ChunkArchive& operator=(const ChunkArchive&) = delete;
  virtual ~ChunkArchive() = default;

  // int32 length; 0 -> two zero bytes; else min(n, 255), the n bytes and a zero.
  virtual bool String(::String* s) = 0;
  virtual bool Bytes(void* data, uint32_t count) = 0;
  virtual bool Int32(int32_t* v) = 0;
  virtual bool Int32Alt(int32_t* v) = 0;
  virtual bool Int16(int16_t* v) = 0;
  // Length-prefixed "%g" text of the value narrowed to single precision.
  virtual bool Real(double* v) = 0;
  // A whole "LAYL" chunk; reading replaces the list by the stored one.
  virtual bool LayerList(::LayerList* list) = 0;
  virtual bool Layer(LayerRef* layer) = 0;
  virtual ChunkScope* OpenChunk(uint32_t tag, uint32_t version) = 0;
  virtual void CloseChunk(ChunkScope* scope) = 0;

  virtual bool IsReading() const = 0;
  // Bytes a reader may still take from the innermost chunk it is in (unbounded for a writer).
  virtual uint32_t Remaining() const { return UINT32_MAX; }
  // A reader's count of records of at least minBytes each: false (and a damaged-file error on
  // the stream) when the chunk cannot hold that many; always true for a writer.
  bool CountFits(int32_t count, uint32_t minBytes);
  ChunkStream& Stream() const { return mStream; }

 protected:
  ChunkStream& mStream;
};

class ChunkArchiveWriter : public ChunkArchive {
 public:
  using ChunkArchive::ChunkArchive;
  bool String(::String* s) override;
  bool Bytes(void* data, uint32_t count) override;
  bool Int32(int32_t* v) override;
  bool Int32Alt(int32_t* v) override;
  bool Int16(int16_t* v) override;
  bool Real(double* v) override;
  bool LayerList(::LayerList* list) override;
  bool Layer(LayerRef* layer) override;
  ChunkScope* OpenChunk(uint32_t tag, uint32_t version) override;
  void CloseChunk(ChunkScope* scope) override;
  bool IsReading() const override { return false; }
};

// Reads within a limit: the end of the chunk it was made in (or the end of the stream). A value
// that would run past the innermost open chunk is not read; the variable keeps its value and the
// stream records a damaged-file error.
class ChunkArchiveReader : public ChunkArchive {
 public:
  explicit ChunkArchiveReader(ChunkStream& stream);
  ChunkArchiveReader(ChunkStream& stream, uint32_t limit);
  bool String(::String* s) override;
  bool Bytes(void* data, uint32_t count) override;
  bool Int32(int32_t* v) override;
  bool Int32Alt(int32_t* v) override;
  bool Int16(int16_t* v) override;
  bool Real(double* v) override;
  bool LayerList(::LayerList* list) override;
  bool Layer(LayerRef* layer) override;
  ChunkScope* OpenChunk(uint32_t tag, uint32_t version) override;
  void CloseChunk(ChunkScope* scope) override;
  bool IsReading() const override { return true; }
  uint32_t Remaining() const override;

 private:
  // False (and the error set) when n bytes are not left.
  bool Take(uint32_t n);
  void Damaged();
  std::vector<uint32_t> mLimits;
};
