// The image content: chunks of every version, with and without a picture, and its source.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/FillCalque.h"
#include "engine/render/ImageCalque.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "engine/render/FieldStage.h"

namespace {

// Writes an empty picture chunk and reads it back as an in-memory picture.
class StubService : public TImageFileService {
 public:
  // The service registers itself as the global one while it lives. As a fixture member it outlives
  // the contents declared in a test body, so their pictures can still be closed through it.
  StubService() : TImageFileService(nullptr, nullptr, nullptr, nullptr) { SetGlobal(this); }
  ~StubService() override { SetGlobal(nullptr); }
  // Ignores the picture and writes a header with an empty body, which is why a test may pass
  // nullptr here.
  bool WriteChunk(ChunkStream& s, TImagePicture*) override {
    s.BeginChunk(ChunkTag("TARN"), ChunkTag("0007"));
    s.EndChunk();
    return true;
  }
  // With an empty body, reading the header already leaves the stream after the chunk. The picture
  // pointer is set only when a header was found.
  bool ReadChunk(ChunkStream& s, TImagePicture*& p, SearchObserver*, TProgressMonitor*, ReportSink*) override {
    ChunkInfo* info = s.ReadChunkHeader();
    if (!info) return false;
    s.FreeChunkInfo(info);
    p = Open();
    return true;
  }
  TImagePicture* Open() {
    // The picture has no image behind it. It has to be added to the service's list, because Count
    // walks that list to find pictures that were not closed.
    auto* p = new TImagePicture(nullptr, nullptr, FicNom(), true);
    AddPicture(p);
    return p;
  }
  int Count() const {
    int n = 0;
    for (TImagePicture* p = First(); p; p = p->next) ++n;
    return n;
  }
};

struct Bytes {
  std::vector<uint8_t> data;
  Bytes& B(std::initializer_list<uint8_t> v) {
    data.insert(data.end(), v);
    return *this;
  }
  Bytes& BE32(uint32_t v) { return B({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
};

class ImageCalqueTest : public TempDirTest {
 protected:
  // Writes a "Q003" chunk of the version whose body is made by `body`, then reads it.
  template <typename Body>
  std::unique_ptr<TImageCalque> Read(const char (&version)[5], Body body, bool& wholeBody) {
    {
      // The writing stream lives in its own block, so it is destroyed before the same file is
      // opened for reading.
      ChunkStream s(Ref("q"), BinaryStream::kCreate, 4096);
      s.BeginChunk(ChunkTag("Q003"), ChunkTag(version));
      body(s);
      s.EndChunk();
      s.EndFile();
    }
    ChunkStream s(Ref("q"), BinaryStream::kRead, 4096);
    ChunkInfo* info = s.ReadChunkHeader();
    if (!info) return nullptr;
    std::unique_ptr<OperatorBase> made(CreateCalque(*info));
    if (!made) return nullptr;
    made->ReadChunk(s, info->version);
    // This must come before FreeChunkInfo, since it needs the chunk's end position from the
    // header.
    wholeBody = WholeBody(s, *info);
    s.FreeChunkInfo(info);
    return std::unique_ptr<TImageCalque>(static_cast<TImageCalque*>(made.release()));
  }
  // The body read up to its end, or up to the end-of-level marker a chunk with sub-chunks ends with.
  static bool WholeBody(ChunkStream& s, const ChunkInfo& info) {
    if (s.Tell() == info.end) return true;
    uint32_t tag = 0, version = 1;
    // ReadBE32 answers true on failure, hence the negations. The marker is eight bytes: a tag of
    // any value, then version 0. Checking the position afterwards makes sure that nothing follows
    // it in the chunk.
    return !s.ReadBE32(tag) && !s.ReadBE32(version) && version == 0 && s.Tell() == info.end;
  }
  // A sub-chunk the reader must step over as a whole. If it stopped short, the three junk bytes
  // would be taken for the fields that follow.
  static void Obsolete(ChunkStream& s) {
    s.BeginChunk(ChunkTag("OBSO"), ChunkTag("0001"));
    const uint8_t junk[3] = {9, 9, 9};
    s.Write(junk, 3);
    s.EndChunk();
  }
  StubService service;
};

TEST_F(ImageCalqueTest, FactoryMakesItForItsTagAndIndex) {
  std::unique_ptr<OperatorBase> byIndex(CreateCalqueByIndex(2));
  ASSERT_NE(dynamic_cast<TImageCalque*>(byIndex.get()), nullptr);
  auto* c = static_cast<TImageCalque*>(byIndex.get());
  EXPECT_EQ(c->SourceKind(), 2);
  EXPECT_EQ(c->Query14(), 0);
  EXPECT_TRUE(c->IsEmpty());
  EXPECT_EQ(c->isAffine, 1);
  // A new content's matrix is not the identity: its a is 0, although it already counts as affine.
  // A test that needs a usable mapping has to set one.
  EXPECT_EQ(c->current.a, 0.0f);
}

TEST_F(ImageCalqueTest, OlderVersionsWithoutPicture) {
  // Fields by version: 0001 has just the source byte, 0002 adds a mask byte that becomes a 32-bit
  // tag from 0006, 0003 adds hardEdges and 0005 adds flavour. A field the version lacks must read
  // as 0, so 0004 expects hardEdges 1 and flavour 0.
  struct Case {
    const char* version;
    uint8_t hardEdges, flavour;
  } cases[] = {{"0001", 0, 0}, {"0002", 0, 0}, {"0003", 1, 0}, {"0004", 1, 0},
               {"0005", 1, 1}, {"0006", 1, 1}, {"0008", 1, 1}, {"0009", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // ChunkTag takes a reference to an array of five characters, but the table holds plain
    // pointers. The cast is valid only because each version is a literal of four digits and its
    // terminator. The comparisons below rely on the tags sorting in version order.
    const uint32_t v = ChunkTag(reinterpret_cast<const char(&)[5]>(*c.version));
    auto body = [&](ChunkStream& s) {
      const uint8_t zero = 0, one = 1;
      s.Write(&zero, 1);  // no source
      if (v >= ChunkTag("0006")) s.WriteBE32(0);  // no mask tag
      else if (v >= ChunkTag("0002")) s.Write(&zero, 1);  // no mask
      if (v >= ChunkTag("0003")) s.Write(&one, 1);
      if (v >= ChunkTag("0004") && v <= ChunkTag("0008")) Obsolete(s);
      if (v >= ChunkTag("0005")) s.Write(&one, 1);
    };
    bool whole = false;
    auto made = Read(reinterpret_cast<const char(&)[5]>(*c.version), body, whole);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->readOk);
    EXPECT_TRUE(whole);
    EXPECT_EQ(made->hardEdges, c.hardEdges);
    EXPECT_EQ(made->flavour, c.flavour);
    EXPECT_EQ(made->GetPicture(), nullptr);
  }
}

TEST_F(ImageCalqueTest, WithoutPictureNoMatrixIsWritten) {
  TImageCalque c;
  c.hardEdges = 1;
  c.flavour = 1;
  // A value that would show up in the body if the matrix were written without a picture. The
  // expected seven bytes are one for the source, four for the mask tag and one for each flag.
  c.dispMatrix[0] = 77;
  {
    ChunkStream s(Ref("w"), BinaryStream::kCreate, 4096);
    c.WriteChunk(s);
    s.EndFile();
  }
  ChunkStream s(Ref("w"), BinaryStream::kRead, 4096);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  std::vector<uint8_t> body(info->end - s.Tell());
  // Read answers true on failure, like the other stream reads here.
  ASSERT_FALSE(s.Read(body.data(), uint32_t(body.size())));
  // source presence, mask tag, hardEdges, flavour
  EXPECT_EQ(body, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1}));
  s.FreeChunkInfo(info);
}

TEST_F(ImageCalqueTest, PictureRoundTripKeepsMatrixAndDisplacement) {
  TImageCalque c;
  c.SetPicture(service.Open());
  // The non-zero perspective term 0.001 makes the matrix non-affine, so isAffine must come back as
  // 0 after reading. The negative displacement entry below checks that signs survive the file.
  c.SetTransform(PerspectiveMatrix(2, 0.5f, -1, 3, 10, 20, 0.001f, 0));
  c.dispMatrix[0] = 4096;
  c.dispMatrix[1] = -12;
  c.dispMatrix[2] = 300;
  c.dispMatrix[3] = 8192;
  c.displacementScale = 3.5f;
  c.hardEdges = 1;
  {
    ChunkStream s(Ref("p"), BinaryStream::kCreate, 4096);
    c.WriteChunk(s);
    s.EndFile();
  }
  ChunkStream s(Ref("p"), BinaryStream::kRead, 4096);
  ChunkInfo* info = s.ReadChunkHeader();
  ASSERT_NE(info, nullptr);
  std::unique_ptr<OperatorBase> made(CreateCalque(*info));
  made->ReadChunk(s, info->version);
  EXPECT_TRUE(WholeBody(s, *info));
  s.FreeChunkInfo(info);
  auto* r = static_cast<TImageCalque*>(made.get());
  EXPECT_TRUE(r->readOk);
  ASSERT_NE(r->GetPicture(), nullptr);
  EXPECT_FLOAT_EQ(r->current.c, -1);
  EXPECT_FLOAT_EQ(r->current.px, 0.001f);
  EXPECT_EQ(r->isAffine, 0);
  EXPECT_EQ(r->dispMatrix[1], -12);
  EXPECT_EQ(r->dispMatrix[3], 8192);
  EXPECT_FLOAT_EQ(r->displacementScale, 3.5f);
  // The step is not set by the test: it follows from the scale as scale / 1024 and has to be
  // derived again on reading.
  EXPECT_FLOAT_EQ(r->displacementStep, 3.5f / 1024);
  EXPECT_EQ(r->hardEdges, 1);
  // Both contents must let go of their pictures before the count: the one that was read by being
  // destroyed, the written one by taking nullptr.
  made.reset();
  c.SetPicture(nullptr);
  EXPECT_EQ(service.Count(), 0);  // both pictures closed through the service
}

TEST_F(ImageCalqueTest, ScaleIsRecomputedForOldOrMissingScales) {
  // x' = 2x + 5: one unit maps to 2 page units; 4096 / (2 x 4) = 512.
  // When the first value is 0 the second is used with the y step: 8192 / (4 x 4) = 512.
  struct Case {
    const char* version;
    PerspectiveMatrix m;
    int32_t d0, d1;
    // Version 0006 stores no scale, so its column is unused. In 0007 a stored 0.000001 is too
    // small to use and is recomputed as 512, while 9 is kept even though the same matrix would
    // give 512.
    float stored, scale;
  } cases[] = {
      {"0006", PerspectiveMatrix(2, 0, 0, 2, 5, 7, 0, 0), 4096, 0, 0, 512},
      {"0006", PerspectiveMatrix(0, 4, 0, 2, 5, 7, 0, 0), 0, 8192, 0, 512},
      {"0007", PerspectiveMatrix(2, 0, 0, 2, 5, 7, 0, 0), 4096, 0, 0.000001f, 512},
      {"0007", PerspectiveMatrix(2, 0, 0, 2, 5, 7, 0, 0), 4096, 0, 9, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    const uint32_t v = ChunkTag(reinterpret_cast<const char(&)[5]>(*k.version));
    auto body = [&](ChunkStream& s) {
      // With a picture, the body starts with the picture's chunk and no presence byte. Then come
      // six matrix floats, two more from 0007, four displacement integers and, from 0007, the
      // scale. The rest is laid out as in a body without a picture.
      service.WriteChunk(s, nullptr);
      for (float f : {k.m.a, k.m.b, k.m.c, k.m.d, k.m.x0, k.m.y0}) s.WriteFloat(f);
      if (v >= ChunkTag("0007")) {
        s.WriteFloat(0);
        s.WriteFloat(0);
      }
      for (int32_t d : {k.d0, k.d1, 0, 0}) s.WriteBE32(uint32_t(d));
      if (v >= ChunkTag("0007")) s.WriteFloat(k.stored);
      const uint8_t zero = 0;
      s.Write(&zero, 1);
      s.WriteBE32(0);
      s.Write(&zero, 1);
      // The obsolete chunk sits between hardEdges and flavour, so the last byte is read correctly
      // only if the chunk was skipped exactly.
      Obsolete(s);
      s.Write(&zero, 1);
    };
    bool whole = false;
    auto made = Read(reinterpret_cast<const char(&)[5]>(*k.version), body, whole);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->readOk);
    EXPECT_TRUE(whole);
    EXPECT_FLOAT_EQ(made->displacementScale, k.scale);
    EXPECT_FLOAT_EQ(made->displacementStep, k.scale / 1024);
  }
}

TEST_F(ImageCalqueTest, SourceKindsAndClonesOwnTheirParts) {
  TImageCalque c;
  // An accepted stage belongs to the content from here on, so it is made with new.
  EXPECT_TRUE(c.SetSource(new TDisplacementStage()));
  EXPECT_FALSE(c.IsEmpty());
  // This one can live on the stack because a refused stage stays with the caller; SetSource
  // answers false and keeps the earlier source.
  TColourStage colour;
  EXPECT_FALSE(c.SetSource(&colour));
  c.SetPicture(service.Open());
  c.SetTransform(PerspectiveMatrix(1, 0, 0, 1, 3, 4, 0, 0));
  c.flavour = 1;
  {
    std::unique_ptr<TCalque> copy(c.CloneContent());
    auto* k = static_cast<TImageCalque*>(copy.get());
    // The clone gets its own source and its own picture, so two pictures are open until the block
    // ends and destroys it. The matrix is carried over, but flavour starts again at 0 although the
    // original has 1.
    EXPECT_NE(k->source, c.source);
    EXPECT_NE(k->GetPicture(), c.GetPicture());
    EXPECT_EQ(k->flavour, 0);
    EXPECT_FLOAT_EQ(k->current.x0, 3);
    EXPECT_EQ(service.Count(), 2);
  }
  EXPECT_EQ(service.Count(), 1);
  // Null is accepted and removes the source. The picture is still set at this point, so IsEmpty
  // depends on the source and not on the picture.
  EXPECT_TRUE(c.SetSource(nullptr));
  EXPECT_TRUE(c.IsEmpty());
}

// The image content takes a mask, or a shape content's source, as its source; otherwise the
// content interface's rule holds.
TEST_F(ImageCalqueTest, WhatItCanTakeFrom) {
  TImageCalque image, other;
  TFillCalque fill;
  fill.SetSource(new TPyramidFilter());
  struct Case {
    // Target and which use the same numbers: 0 for the warp map, 1 for the mask. In the answer 0
    // means allowed and 1 refused. Neither image has a source or mask yet, so between images the
    // answer rests on the kind of part, not on its presence.
    int32_t target;
    OperatorBase* from;
    int32_t which;
    int32_t answer;
  } cases[] = {
      {0, &fill, 0, 0},   // a shape source becomes the warp map
      {0, &other, 1, 0},  // a mask too
      {0, &other, 0, 0},  // warp map from warp map
      {1, &fill, 0, 0},   // a shape into the mask
      {1, &other, 0, 1},  // a warp map is no mask
      {1, &other, 1, 0},
      {2, &fill, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image.CanTakeFrom(c.target, c.from, c.which), c.answer) << c.target << c.which;
  // TakeFrom answers true on success, the opposite sense to CanTakeFrom's 0. The source it leaves
  // has kind 2, the same value the image content gives as its SourceKind.
  EXPECT_TRUE(image.TakeFrom(0, &fill, 0));
  ASSERT_NE(image.source, nullptr);
  EXPECT_EQ(image.source->Kind(), 2);
}

TEST_F(ImageCalqueTest, TransformsFromBaseAndSavedStates) {
  TImageCalque c;
  c.SetTransform(PerspectiveMatrix(2, 0, 0, 2, 0, 0, 0, 0));
  c.CommitTransform();
  c.SaveState();
  // The term 0.01 makes the current matrix non-affine. RestoreState must bring back the flag
  // together with the matrix; a restored matrix with a stale flag would be handled as perspective.
  c.SetTransformFromBase(PerspectiveMatrix(1, 0, 0, 1, 0, 0, 0.01f, 0));
  EXPECT_EQ(c.isAffine, 0);
  c.RestoreState();
  EXPECT_EQ(c.isAffine, 1);
  EXPECT_FLOAT_EQ(c.current.a, 2);
  // The order shows in the result: (0, 0) moves to 5 and is doubled to 10, while doubling first
  // would give 5.
  c.ConcatTransform(PerspectiveMatrix(1, 0, 0, 1, 5, 0, 0, 0));
  PerspectivePoint out;
  PerspectiveMatrix::TransformPoint(out, c.current, PerspectivePoint{0, 0});
  EXPECT_FLOAT_EQ(out.x, 10);  // the translation applied first, then the doubling
}

}  // namespace
