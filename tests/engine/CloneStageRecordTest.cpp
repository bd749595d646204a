// A picture's clone stages as the records of a project file: a chain written and read back, and
// records that cannot be a stage refused as a damaged file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "MemoryGridTable.h"
#include "engine/images/CloneStage.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "foundation/Str255.h"

namespace {

// Gives each test its own grid table and the helpers to write stage records by hand and read them
// through CloneStage::ReadChain. WriteRecords can produce records that CloneStage itself would not
// write, which is what the refusal test needs.
class CloneStageRecordTest : public ArchiveTest {
 protected:
  // A 2 x 2 cell grid: the first cell full, the second half covered.
  static TCellGrid* Grid() {
    auto* g = new TCellGrid(2, 2);
    g->MarkFull(0, 0);
    // 2048 is half of 4096, the value of full coverage.
    std::vector<int16_t> half(121, 2048);
    g->CreateCell(1, 0, 4, half.data(), nullptr);
    return g;
  }
  // The table as a project file's grids leave it: each entry under the index it was written with.
  void AsReadFromFile() {
    // Stored indexes start at 1, which leaves 0 in a record to mean no grid. ReadChain finds a
    // record's grid through this index, so call this after the grids are registered and before
    // Read.
    for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i].stored = int32_t(i + 1);
  }
  bool Read(const char* name, PSmartPtr& top, uint16_t& error) {
    ChunkStream s(Ref(name), BinaryStream::kRead, 4096);
    const bool ok = CloneStage::ReadChain(s, top);
    error = s.Error();
    return ok;
  }
  // One record with the given fields; the unit as the text the stream stores.
  struct Fields {
    // The defaults form a sound single record, provided a cell grid is stored under index 1. A
    // case then changes one field only.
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
      // ChunkTag takes an array of five chars, so tag and version must point to texts of four
      // letters and the closing zero.
      s.BeginChunk(ChunkTag(*reinterpret_cast<const char(*)[5]>(f.tag)), ChunkTag(*reinterpret_cast<const char(*)[5]>(f.version)));
      // The order is fixed by the format: origin x and y, the unit as text, offset x and y,
      // factor, grid entry, and last the byte that says whether another record follows.
      for (int32_t v : {4096, 8192}) s.WriteBE32(uint32_t(v));
      Str255 text;
      text.AppendBytes(f.unit.data(), uint32_t(f.unit.size()));
      s.WritePString(text);
      for (int32_t v : {-4096, 0, f.factor, f.entry}) s.WriteBE32(uint32_t(v));
      const uint8_t more = uint8_t(f.more);
      // Leaving out the last byte gives a record that ends too early.
      if (f.whole) s.Write(&more, 1);
      s.EndChunk();
    }
    s.EndFile();
  }

  MemoryGridTable table;
};

TEST_F(CloneStageRecordTest, ChainWrittenAndReadBackIsTheSame) {
  // The unit 16 / 3 has no short decimal form, so the exact comparison further down also checks
  // that its stored text keeps enough digits.
  PSmartPtr made(new CloneStage(Grid(), 4096, 8192, 16.0f / 3, -81920, 4096, 256));
  for (int32_t factor : {512, 128}) {
    PSmartPtr top(new CloneStage(Grid(), 409, -20480, 4.0f, 12345, -6789, factor));
    // Each new stage goes on top of the chain, so the finished order of factors is 128, 512, 256.
    static_cast<CloneStage*>(top.Get())->SetNext(made);
    made = top;
  }
  // A plain pointer that owns nothing: it is good only while made holds the chain.
  const auto* first = static_cast<const CloneStage*>(made.Get());
  ASSERT_EQ(table.entries.size(), 3u);
  // Called on the top stage alone, yet the grids of all three stages must end up marked.
  first->MarkForSave(true);
  for (const auto& e : table.entries) EXPECT_TRUE(e.save);
  {
    ChunkStream s(Ref("chain"), BinaryStream::kCreate, 4096);
    ASSERT_TRUE(first->WriteChain(s, false));
    s.EndFile();
  }
  // Three records whose more bytes are 1, 1, 0.
  std::vector<int> more;
  {
    ChunkStream s(Ref("chain"), BinaryStream::kRead, 4096);
    while (ChunkInfo* info = s.ReadChunkHeader()) {
      uint8_t b = 9;
      // The more byte is the last one of the record, directly before its end.
      s.ReadAt(&b, 1, info->end - 1);
      more.push_back(b);
      s.FreeChunkInfo(info);
    }
  }
  EXPECT_EQ(more, (std::vector<int>{1, 1, 0}));
  AsReadFromFile();
  PSmartPtr read;
  uint16_t error = 1;
  ASSERT_TRUE(Read("chain", read, error));
  EXPECT_EQ(error, 0);
  const auto* a = first;
  const auto* b = dynamic_cast<const CloneStage*>(read.Get());
  // The casts give null at the end of a chain, so the loop stops with the shorter one; the check
  // after it then catches a difference in length.
  for (; a && b; a = dynamic_cast<const CloneStage*>(a->Next().Get()), b = dynamic_cast<const CloneStage*>(b->Next().Get())) {
    EXPECT_EQ(b->GridEntry(), a->GridEntry());
    EXPECT_EQ(b->originX, a->originX);
    EXPECT_EQ(b->originY, a->originY);
    EXPECT_EQ(b->unit, a->unit);
    EXPECT_EQ(b->offsetX, a->offsetX);
    EXPECT_EQ(b->offsetY, a->offsetY);
    EXPECT_EQ(b->factor, a->factor);
    for (int32_t x : {0, 5000, 30000, 60000})
      EXPECT_EQ(b->CoverageAt(x, 10000), a->CoverageAt(x, 10000)) << x;
  }
  EXPECT_TRUE(a == nullptr && b == nullptr) << "chains of different lengths";
  // Each read stage holds its own reference on its grid.
  for (const auto& e : table.entries) EXPECT_EQ(e.refs, 2);
  // Dropping both chains gives up the two references on each grid. The entries stay in the table,
  // but their grid pointers become null.
  made = PSmartPtr();
  read = PSmartPtr();
  for (const auto& e : table.entries) EXPECT_EQ(e.grid, nullptr);
}

TEST_F(CloneStageRecordTest, RecordsThatCannotBeAStageAreRefused) {
  // The test keeps a reference of its own, so a refused stage that lets go of the grid does not
  // delete it. This grid becomes index 1 and the displacement field index 2, the grid of the wrong
  // kind.
  table.AddRef(table.Register(Grid()));
  table.AddRef(table.Register(new DisplacementField()));
  AsReadFromFile();
  // Builds a list of one record that differs from a sound one only in the given change, so that
  // change is what causes the refusal.
  auto with = [](auto change) {
    Fields f;
    change(f);
    return std::vector<Fields>{f};
  };
  const std::vector<std::pair<const char*, std::vector<Fields>>> cases = {
      {"another tag", with([](Fields& f) { f.tag = "MCLX"; })},
      {"another version", with([](Fields& f) { f.version = "0002"; })},
      {"zero unit", with([](Fields& f) { f.unit = "0"; })},
      {"negative unit", with([](Fields& f) { f.unit = "-4"; })},
      {"unit not a number", with([](Fields& f) { f.unit = "nan"; })},
      {"zero factor", with([](Fields& f) { f.factor = 0; })},
      {"negative factor", with([](Fields& f) { f.factor = -256; })},
      {"no grid", with([](Fields& f) { f.entry = 0; })},
      {"grid not in the file", with([](Fields& f) { f.entry = 7; })},
      {"grid of another kind", with([](Fields& f) { f.entry = 2; })},
      {"more byte 2", with([](Fields& f) { f.more = 2; })},
      {"cut short", with([](Fields& f) { f.whole = false; })},
      {"more but no record", with([](Fields& f) { f.more = 1; })},
      {"too long", std::vector<Fields>(size_t(CloneStage::kMaxChain) + 1, [] { Fields f; f.more = 1; return f; }())},
  };
  for (const auto& [what, records] : cases) {
    WriteRecords("bad", records);
    PSmartPtr top;
    uint16_t error = 0;
    EXPECT_FALSE(Read("bad", top, error)) << what;
    EXPECT_EQ(error, kErrBadFile) << what;
    // Nothing is handed out, not even the sound records that came before the faulty one.
    EXPECT_EQ(top.Get(), nullptr) << what;
  }
  // Some records fail only after their grid was found, such as the one with more byte 2; the count
  // must then be back at the test's own reference.
  EXPECT_EQ(table.entries[0].refs, 1) << "a refused stage kept its grid";
  // The same record with sound values is read.
  WriteRecords("good", {Fields{}});
  PSmartPtr top;
  uint16_t error = 1;
  EXPECT_TRUE(Read("good", top, error));
  EXPECT_EQ(error, 0);
  ASSERT_NE(top.Get(), nullptr);
  // A point 100 units past the origin on both axes lies in the first cell, which is marked full,
  // so the coverage is 4096.
  EXPECT_EQ(static_cast<CloneStage*>(top.Get())->CoverageAt(4096 + 100, 8192 + 100), 4096);
}

}  // namespace
