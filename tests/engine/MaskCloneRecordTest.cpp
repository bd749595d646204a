// A picture's clone records as a project file holds them: a chain written and read back, records
// that cannot be used refused as a damaged file, and what stands for a record without a mask.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "MemoryGridTable.h"
#include "engine/images/MaskClone.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/Str255.h"

namespace {

class MaskCloneRecordTest : public ArchiveTest {
 protected:
  // A 2 x 2 cell grid: the first cell full, the second half covered.
  static TCellGrid* Grid() {
    auto* g = new TCellGrid(2, 2);
    g->MarkFull(0, 0);
    std::vector<int16_t> half(121, 2048);
    g->CreateCell(1, 0, 4, half.data(), nullptr);
    return g;
  }
  // The table as a project file's grids leave it: each entry under the index it was written with.
  void AsReadFromFile() {
    for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i].stored = int32_t(i + 1);
  }
  bool Read(const char* name, PSmartPtr& top, uint16_t& error) {
    ChunkStream s(Ref(name), BinaryStream::kRead, 4096);
    const bool ok = MaskClone::Read(s, top);
    error = s.Error();
    return ok;
  }
  // One record with the given fields; the unit as the text the stream stores.
  struct Fields {
    const char* tag = "MCLN";
    const char* version = "0001";
    std::string unit = "4";
    int32_t factor = 256;
    int32_t entry = 1;
    int more = 0;
    bool whole = true;
  };
  void WriteRecords(const char* name, const std::vector<Fields>& records) {
    ChunkStream s(Ref(name), BinaryStream::kCreate, 4096);
    for (const Fields& f : records) {
      s.BeginChunk(ChunkTag(*reinterpret_cast<const char(*)[5]>(f.tag)), ChunkTag(*reinterpret_cast<const char(*)[5]>(f.version)));
      for (int32_t v : {4096, 8192}) s.WriteBE32(uint32_t(v));
      Str255 text;
      text.AppendBytes(f.unit.data(), uint32_t(f.unit.size()));
      s.WritePString(text);
      for (int32_t v : {-4096, 0, f.factor, f.entry}) s.WriteBE32(uint32_t(v));
      const uint8_t more = uint8_t(f.more);
      if (f.whole) s.Write(&more, 1);
      s.EndChunk();
    }
    s.EndFile();
  }

  MemoryGridTable table;
};

TEST_F(MaskCloneRecordTest, ChainWrittenAndReadBackIsTheSame) {
  // The bottom record has no mask (written as entry 0).
  PSmartPtr made(new MaskClone(nullptr, -7, 6, 0.25f, 7, -8, 300));
  for (int32_t factor : {256, 512, 128}) {
    PSmartPtr top(new MaskClone(Grid(), 409 * factor, -20480, 16.0f / 3, 12345, -6789, factor));
    static_cast<MaskClone*>(top.Get())->SetNext(made);
    made = top;
  }
  const auto* first = static_cast<const MaskClone*>(made.Get());
  ASSERT_EQ(table.entries.size(), 3u);
  first->SetMaskFlag(true);
  for (const auto& e : table.entries) EXPECT_TRUE(e.save);
  {
    ChunkStream s(Ref("chain"), BinaryStream::kCreate, 4096);
    ASSERT_TRUE(first->Write(s));
    s.EndFile();
  }
  // Four records whose more bytes are 1, 1, 1, 0.
  std::vector<int> more;
  {
    ChunkStream s(Ref("chain"), BinaryStream::kRead, 4096);
    while (ChunkInfo* info = s.ReadChunkHeader()) {
      uint8_t b = 9;
      s.ReadAt(&b, 1, info->end - 1);
      more.push_back(b);
      s.FreeChunkInfo(info);
    }
  }
  EXPECT_EQ(more, (std::vector<int>{1, 1, 1, 0}));
  AsReadFromFile();
  PSmartPtr read;
  uint16_t error = 1;
  ASSERT_TRUE(Read("chain", read, error));
  EXPECT_EQ(error, 0);
  const auto* a = first;
  const auto* b = dynamic_cast<const MaskClone*>(read.Get());
  for (; a && b; a = dynamic_cast<const MaskClone*>(a->Next().Get()), b = dynamic_cast<const MaskClone*>(b->Next().Get())) {
    EXPECT_EQ(b->MaskEntry(), a->MaskEntry());
    EXPECT_EQ(b->x0, a->x0);
    EXPECT_EQ(b->y0, a->y0);
    EXPECT_EQ(b->scale, a->scale);
    EXPECT_EQ(b->dx, a->dx);
    EXPECT_EQ(b->dy, a->dy);
    EXPECT_EQ(b->factor, a->factor);
    for (int32_t x : {0, 5000, 30000, 60000})
      EXPECT_EQ(b->CoverageAt(x, 10000), a->CoverageAt(x, 10000)) << x;
  }
  EXPECT_TRUE(a == nullptr && b == nullptr) << "chains of different lengths";
  // Each read stage holds its own reference on its grid.
  for (const auto& e : table.entries) EXPECT_EQ(e.refs, 2);
  made = PSmartPtr();
  read = PSmartPtr();
  for (const auto& e : table.entries) EXPECT_EQ(e.grid, nullptr);
}

TEST_F(MaskCloneRecordTest, RecordsThatCannotBeUsedAreRefused) {
  table.AddRef(table.Register(Grid()));
  table.AddRef(table.Register(new DisplacementField()));
  AsReadFromFile();
  auto with = [](auto change) {
    Fields f;
    change(f);
    return std::vector<Fields>{f};
  };
  const std::vector<std::pair<const char*, std::vector<Fields>>> cases = {
      {"another version", with([](Fields& f) { f.version = "0002"; })},
      {"zero unit", with([](Fields& f) { f.unit = "0"; })},
      {"negative unit", with([](Fields& f) { f.unit = "-4"; })},
      {"unit not a number", with([](Fields& f) { f.unit = "nan"; })},
      {"zero factor", with([](Fields& f) { f.factor = 0; })},
      {"negative factor", with([](Fields& f) { f.factor = -256; })},
      {"grid not in the file", with([](Fields& f) { f.entry = 7; })},
      {"grid of another kind", with([](Fields& f) { f.entry = 2; })},
      {"more byte 2", with([](Fields& f) { f.more = 2; })},
      {"cut short", with([](Fields& f) { f.whole = false; })},
      {"more but no record", with([](Fields& f) { f.more = 1; })},
      {"too long", std::vector<Fields>(size_t(MaskClone::kMaxChain) + 1, [] { Fields f; f.more = 1; return f; }())},
  };
  for (const auto& [what, records] : cases) {
    WriteRecords("bad", records);
    PSmartPtr top;
    uint16_t error = 0;
    EXPECT_FALSE(Read("bad", top, error)) << what;
    EXPECT_EQ(error, kErrBadFile) << what;
    EXPECT_EQ(top.Get(), nullptr) << what;
  }
  EXPECT_EQ(table.entries[0].refs, 1) << "a refused record kept its grid";
  // The same record with sound values is read.
  WriteRecords("good", {Fields{}});
  PSmartPtr top;
  uint16_t error = 1;
  EXPECT_TRUE(Read("good", top, error));
  EXPECT_EQ(error, 0);
  ASSERT_NE(top.Get(), nullptr);
  EXPECT_EQ(static_cast<MaskClone*>(top.Get())->CoverageAt(4096 + 100, 8192 + 100), 4096);
}

// A chunk of another tag where a record is expected is passed over and stands for a record
// without a mask that ends the chain; a stored mask entry of 0 is a record without a mask.
TEST_F(MaskCloneRecordTest, RecordsWithoutAMaskCoverNothing) {
  table.AddRef(table.Register(Grid()));
  AsReadFromFile();
  const std::vector<std::pair<const char*, std::vector<Fields>>> cases = {
      {"another tag", {Fields{"MCLX"}, Fields{}}},
      {"entry 0 then a record", {[] { Fields f; f.entry = 0; f.more = 1; return f; }(), Fields{}}},
  };
  for (const auto& [what, records] : cases) {
    WriteRecords("bare", records);
    PSmartPtr top;
    uint16_t error = 1;
    ASSERT_TRUE(Read("bare", top, error)) << what;
    EXPECT_EQ(error, 0) << what;
    const auto* first = static_cast<const MaskClone*>(top.Get());
    EXPECT_EQ(first->MaskEntry(), 0) << what;
    EXPECT_EQ(first->CoverageAt(4096 + 100, 8192 + 100), 0) << what;
    EXPECT_EQ(first->RecordCount(), std::string(what) == "another tag" ? 1 : 2) << what;
  }
  EXPECT_EQ(table.entries[0].refs, 1);
}

}  // namespace
