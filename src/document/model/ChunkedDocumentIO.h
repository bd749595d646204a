#pragma once
// The project file: a tree of big-endian chunks under one top chunk "VOXA" "3004". This base owns
// the order of the top-level chunks, the "VERS" header, the "MGVT" chunk (background colour and
// the shared objects) and the end markers; documents fill in the rest through the hooks.
#include <cstdint>

#include "engine/render/Layers.h"
#include "engine/render/RenderContext.h"
#include "foundation/FicNom.h"
#include "foundation/Search.h"

class ChunkStream;
struct ChunkInfo;
class ChunkedDocumentIO;
class Str255;

// Handed to a read by callers that want to know which document is being read.
struct DocumentReadContext {
  ChunkedDocumentIO* document = nullptr;
};

// The "VERS" header.
namespace VoxaHeader {
// The signature text, byte-exact.
extern const char kSignature[];
void Write(ChunkStream& stream);
// Reads the header of a chunk that ends (its trailer) at end. Level 1 warns and goes on, level 2
// shows an error and clears ok; a header that does not fit its chunk clears ok too.
void Read(ChunkStream& stream, const FicNom& file, bool* ok, uint32_t end);
}  // namespace VoxaHeader

// Bytes left before a chunk's trailer at end.
uint32_t ChunkBytesLeft(ChunkStream& stream, uint32_t end);
// Records a damaged-file error unless the stream already has one.
void MarkDamaged(ChunkStream& stream);

// A length-prefixed string read only when its bytes lie before end; true on failure (a length
// past end leaves the stream at the length byte with a damaged-file error).
bool ReadPStringWithin(ChunkStream& stream, Str255& out, uint32_t end);

class ChunkedDocumentIO : public ProjectBeingRead {
 public:
  ChunkedDocumentIO();
  ChunkedDocumentIO(const ChunkedDocumentIO&) = delete;
  ChunkedDocumentIO& operator=(const ChunkedDocumentIO&) = delete;
  virtual ~ChunkedDocumentIO();

  // The whole file; 0 or the first error (13032 for a file that is not a project).
  virtual uint16_t Read(ChunkStream& stream, DocumentReadContext* context);
  // A top-level child the base does not handle; the stream is at its body.
  virtual uint16_t HandleChunk(ChunkStream& stream, const ChunkInfo& chunk);
  virtual void BeginRead() {}
  virtual void EndRead();
  // A "LAYL" body read into a new list.
  virtual LayerRef ReadLayerList(ChunkStream& stream, const ChunkInfo& chunk);
  // The "MGVT" body; the list of loose layer contents of older files (empty for current ones).
  virtual LayerRef ReadMGVT(ChunkStream& stream, const ChunkInfo& chunk, uint16_t* error);
  virtual uint16_t Write(ChunkStream& stream);
  // Chunks between "VERS" and "MGVT", and after "MGVT".
  virtual uint16_t WriteBody(ChunkStream&) { return 0; }
  virtual uint16_t WriteTail(ChunkStream&) { return 0; }
  virtual void BeginWrite() {}
  virtual void EndWrite();
  virtual void WriteMGVT(ChunkStream& stream);
  // Stores the words and gives the image toolkit its background colour.
  virtual void SetBackgroundColor(const ColorValue& colour);
  virtual void MarkModified() {}

  // While it is read, the document is the photo locator's context project.
  NFSName ProjectFile() const override { return mFile; }
  void FileRelocated() override { MarkModified(); }

  const FicNom& File() const { return mFile; }
  RenderContext& Context() { return mContext; }
  const RenderContext& Context() const { return mContext; }

 protected:
  FicNom mFile;
  RenderContext mContext;
};
