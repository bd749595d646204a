#pragma once
// Writes archive values into a "TEST" chunk of a real file and reads them back.
#include <functional>

#include "engine/images/ChunkArchive.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"

class ArchiveTest : public TempDirTest {
 protected:
  // The file holds one chunk "TEST" "0001" whose body the function writes.
  void WriteChunk(const char* name, const std::function<void(ChunkArchive&)>& body) {
    ChunkStream s(Ref(name), BinaryStream::kCreate, 4096);
    s.BeginChunk(ChunkTag("TEST"), ChunkTag("0001"));
    ChunkArchiveWriter w(s);
    body(w);
    s.EndChunk();
    ASSERT_EQ(s.Error(), 0);
  }
  // Runs the function with a reader inside the file's first chunk; the stream's error after it.
  uint16_t ReadChunk(const char* name, const std::function<void(ChunkArchive&)>& body) {
    ChunkStream s(Ref(name), BinaryStream::kRead, 4096);
    ChunkInfo* top = s.ReadChunkHeader();
    EXPECT_NE(top, nullptr);
    if (!top) return s.Error();
    ChunkArchiveReader r(s, top->end);
    body(r);
    const uint16_t error = s.Error();
    delete top;
    return error;
  }
  // The body bytes of the file's single chunk.
  std::vector<unsigned char> Body(const char* name) {
    std::vector<unsigned char> all = Bytes(name);
    if (all.size() < 16) return {};
    return std::vector<unsigned char>(all.begin() + 12, all.end() - 4);
  }
};
