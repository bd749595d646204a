/*
 * Exercises the toolkit's one global context from init to terminate, and then the helpers that
 * need no context: element names, arrays, memory blocks and OLE values. The fixture starts the
 * toolkit before each of its tests and ends it afterwards, so settings made on the context do not
 * carry over. The file error list and its counter are globals beside the context, filled both by
 * direct calls and by image files. Tests that terminate the toolkit themselves start it again
 * before they return, which leaves the fixture a context to end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/Purge.h"
#include "imagekit/core/PImageFile.h"
#include "imagekit/core/TileCodecLink.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

class ToolkitContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ToolkitInit(); }
  void TearDown() override {
    // Terminating comes first because it may still call the uninit function a test has installed.
    // The function pair is global, so it is cleared afterwards to keep it from reaching the next
    // test.
    ToolkitTerminate();
    ToolkitSetOleFunctions(nullptr, nullptr);
  }
};

TEST_F(ToolkitContextTest, StartsWithTheDefaults) {
  ASSERT_NE(gToolkitContext, nullptr);
  EXPECT_EQ(gToolkitContext->tileSide, 256);
  // 256 * 256 pixels at 4 bytes each.
  EXPECT_EQ(gToolkitContext->tileBytes, 262144);
  EXPECT_EQ(gToolkitContext->unit, 3);
  EXPECT_EQ(gToolkitContext->decimationFilter, 1);
  EXPECT_EQ(gToolkitContext->fillOutside, 1);
  EXPECT_FALSE(ToolkitFillsBackground());
  EXPECT_EQ(ToolkitInterpolate, 0);
  EXPECT_EQ(gToolkitContext->OleInitializedHere(), 1);
}

// The side is the largest power of two whose square, at 4 bytes a pixel, fits the given memory.
// 100000 bytes hold 25000 pixels, about 158 a side, so the side becomes 128 and tileBytes drops to
// 128 * 128 * 4 = 65536. The order of the rows matters: the refused 1023 expects the 16 left by
// the row before it.
TEST_F(ToolkitContextTest, TileMemoryGivesPowerOfTwoSides) {
  struct Case {
    int32_t bytes, result, side, tileBytes;
  } cases[] = {
      {65536, 0, 128, 65536}, {262144, 0, 256, 262144}, {100000, 0, 128, 65536},
      {1024, 0, 16, 1024},    {1023, 1, 16, 1024},      {4194304, 0, 1024, 4194304},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gToolkitContext->SetTileMemory(c.bytes), c.result) << c.bytes;
    EXPECT_EQ(gToolkitContext->tileSide, c.side) << c.bytes;
    EXPECT_EQ(gToolkitContext->tileBytes, c.tileBytes) << c.bytes;
  }
  // Refused below 1024 keeps the previous size.
  gToolkitContext->SetTileMemory(262144);
  EXPECT_EQ(gToolkitContext->SetTileMemory(1023), 1);
  EXPECT_EQ(ToolkitGetTileSide(), 256);
}

TEST_F(ToolkitContextTest, UnitsAndConversions) {
  struct Case {
    int32_t code;
    // Millimetres in one unit: with code 0, 2 units are 50.8 mm. Code 7 is stored as given but
    // converts with factor 1.
    float factor;
  } cases[] = {{0, 25.4f}, {1, 1000.0f}, {2, 10.0f}, {3, 1.0f}, {7, 1.0f}};
  for (const Case& c : cases) {
    gToolkitContext->SetUnit(c.code);
    int32_t code = -1;
    gToolkitContext->GetUnit(code);
    EXPECT_EQ(code, c.code);
    EXPECT_FLOAT_EQ(ToolkitUnitsToMillimetres(2.0f), 2.0f * c.factor);
    EXPECT_FLOAT_EQ(ToolkitMillimetresToUnits(2.0f * c.factor), 2.0f);
  }
}

// The logarithm is rounded down, so 1023 gives 9, and 0 gives 0 rather than an error.
TEST_F(ToolkitContextTest, Log2Table) {
  EXPECT_EQ(ToolkitLog2(0), 0);
  EXPECT_EQ(ToolkitLog2(1), 0);
  EXPECT_EQ(ToolkitLog2(2), 1);
  EXPECT_EQ(ToolkitLog2(3), 1);
  EXPECT_EQ(ToolkitLog2(256), 8);
  EXPECT_EQ(ToolkitLog2(1023), 9);
}

TEST_F(ToolkitContextTest, BackgroundColourIsStoredLowByteFirst) {
  ToolkitSetBackgroundColor(0xFFFFFF00u);
  const uint8_t white[4] = {0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(gToolkitContext->background, white, 4), 0);
  EXPECT_EQ(gToolkitContext->GetBackgroundColor(), 0xFFFFFF00u);
  // Type 2 (red, green, blue, alpha) to the context's type 0 moves byte 3 to byte 0.
  gToolkitContext->SetBackgroundColor(0x04030201u, 2);
  EXPECT_EQ(gToolkitContext->GetBackgroundColor(), 0x03020104u);
}

TEST_F(ToolkitContextTest, CompressionKind3NeedsBothParameters) {
  // With a zero parameter the call fails and the earlier kind stays in force; kind 7 below accepts
  // zeros.
  EXPECT_EQ(ToolkitSetCompression(3, 0, 5), -1);
  EXPECT_EQ(gToolkitContext->GetCompression(), 0);
  EXPECT_EQ(ToolkitSetCompression(3, 4, 5), 0);
  EXPECT_EQ(gToolkitContext->GetCompression(), 3);
  EXPECT_EQ(gToolkitContext->compressionParams[0], 4);
  EXPECT_EQ(ToolkitSetCompression(7, 0, 0), 0);
  EXPECT_EQ(gToolkitContext->GetCompression(), 7);
  ToolkitMemoryBlock block;
  EXPECT_EQ(ToolkitGetCompressionOptions(block), 0);
  EXPECT_TRUE(block.IsEmpty());
}

TEST_F(ToolkitContextTest, ProgressCallsTheFunction) {
  // With no function set the answer is 0; once set, the function's own return value is passed
  // through.
  EXPECT_EQ(gToolkitContext->CallProgress(), 0);
  ToolkitProgress record;
  gToolkitContext->progressRecord = &record;
  gToolkitContext->progressFunc = [](ToolkitProgress* p) { return p->remaining == 3 ? 42 : 0; };
  record.remaining = 3;
  EXPECT_EQ(gToolkitContext->CallProgress(), 42);
  EXPECT_EQ(gToolkitContext->GetProgress(), &record);
  // The record lives on this test's stack while the context lasts until TearDown, so the pointer
  // must not stay behind.
  gToolkitContext->progressRecord = nullptr;
  gToolkitContext->progressFunc = nullptr;
}

// Walks the links themselves, so the list's real length can be checked independently of
// gToolkitFileErrorCount.
int CountEntries() {
  int n = 0;
  for (ToolkitFileError* e = ToolkitGetFileList(); e; e = e->next) ++n;
  return n;
}

TEST_F(ToolkitContextTest, FileErrorListKeepsFiveEntries) {
  // Codes 100 to 106 are reported, but the list stops growing at five and the first error stays at
  // its head.
  for (int i = 0; i < 7; ++i) gToolkitContext->RecordFileError(int16_t(100 + i), nullptr);
  EXPECT_EQ(CountEntries(), 5);
  EXPECT_EQ(gToolkitFileErrorCount, 5);
  EXPECT_EQ(ToolkitGetFileList()->code, 100);
  ToolkitReleaseFileList();
  EXPECT_EQ(ToolkitGetFileList(), nullptr);
  EXPECT_EQ(gToolkitFileErrorCount, 0);
  // Releasing also resets the counter; otherwise the full list would still count as full here.
  gToolkitContext->RecordFileError(9, nullptr);
  EXPECT_EQ(gToolkitFileErrorCount, 1);
}

TEST_F(ToolkitContextTest, SecondInitReplacesTheContext) {
  gToolkitContext->RecordFileError(5, nullptr);
  gToolkitContext->SetUnit(0);
  // Init without a terminate in between must drop the old errors and settings, not add to them.
  ToolkitInit();
  ASSERT_NE(gToolkitContext, nullptr);
  EXPECT_EQ(ToolkitGetFileList(), nullptr);
  EXPECT_EQ(gToolkitFileErrorCount, 0);
  EXPECT_EQ(gToolkitContext->unit, 3);
}

// The memory pool's purge reaches the codec table's work buffers while the toolkit runs.
TEST_F(ToolkitContextTest, MemoryPurgeReleasesTheCodecBuffers) {
  std::vector<uint8_t> pixels(16 * 16 * 4, 7);
  uint8_t* packed = nullptr;
  int32_t length = 0;
  // Packing is done for its side effect: it leaves work buffers in the codec table for the purge
  // to release.
  ASSERT_TRUE(ToolkitCodecPack(gToolkitContext->GetCodecTable(), pixels.data(), 16, 16, 3, false, &packed, &length));
  SetPurgeMode(3);  // the mode that asks the codecs alone
  EXPECT_TRUE(PurgeMemory(1, 1000));
  EXPECT_FALSE(PurgeMemory(2, 1000));  // nothing left to give back
  ResetPurgeState();
  // Terminating must withdraw the purge callback, since the codec table it reaches belongs to the
  // context.
  ToolkitTerminate();
  EXPECT_EQ(GetPurgeClients().purgeCodecs, nullptr);
  ToolkitInit();
  EXPECT_NE(GetPurgeClients().purgeCodecs, nullptr);
}

// A global, because the lambdas handed over as OLE functions capture nothing.
int gUninitCalls = 0;

TEST_F(ToolkitContextTest, OleAnswersDecideTheContext) {
  ToolkitTerminate();
  gUninitCalls = 0;
  // An answer of 1 is a success that leaves OLE's shutdown to someone else: the context exists,
  // but terminating it must not call uninit.
  ToolkitSetOleFunctions([] { return int32_t(1); }, [] { ++gUninitCalls; });
  ToolkitInit();
  ASSERT_NE(gToolkitContext, nullptr);
  EXPECT_EQ(gToolkitContext->OleInitializedHere(), 0);
  ToolkitTerminate();
  EXPECT_EQ(gUninitCalls, 0);

  // As a signed 32-bit result this is negative, meaning failure, so no context is created.
  ToolkitSetOleFunctions([] { return int32_t(0x80004005); }, [] { ++gUninitCalls; });
  ToolkitInit();
  EXPECT_EQ(gToolkitContext, nullptr);

  // Only the answer 0 makes this context responsible for OLE, hence exactly one uninit call.
  ToolkitSetOleFunctions([] { return int32_t(0); }, [] { ++gUninitCalls; });
  ToolkitInit();
  ASSERT_NE(gToolkitContext, nullptr);
  gToolkitContext->MarkOleInitialized(0);  // only sets while clear
  EXPECT_EQ(gToolkitContext->OleInitializedHere(), 1);
  ToolkitTerminate();
  EXPECT_EQ(gUninitCalls, 1);
  ToolkitInit();
}

TEST(FlashPixNames, WriteTheElementNames) {
  char buf[64];
  FPXNameResolution(buf, 7);
  EXPECT_STREQ(buf, "Resolution 0007");
  FPXNameDataObject(buf, 12);
  // The prefix byte is checked apart from the text: in one literal, the D and a of "Data" would be
  // read as further hex digits of the escape.
  EXPECT_EQ(buf[0], 0x05);
  EXPECT_STREQ(buf + 1, "Data Object 000012");
  FPXNameSummaryInformation(buf);
  EXPECT_STREQ(buf, "\x05SummaryInformation");
  FPXNameSubimageHeader(buf, 3);
  EXPECT_STREQ(buf, "Subimage 0003 Header");
  FPXNameSubimageData(buf, 3);
  EXPECT_STREQ(buf, "Subimage 0003 Data");
  FPXNameDataObjectStore(buf, 1);
  EXPECT_STREQ(buf, "Data Object Store 000001");
  FPXNameTransform(buf, 2);
  EXPECT_STREQ(buf, "\x05Transform 000002");
  FPXNameOperation(buf, 2);
  EXPECT_STREQ(buf, "\x05Operation 000002");
  FPXNameImageContents(buf);
  EXPECT_STREQ(buf, "\x05Image Contents");
  FPXNameImageInfo(buf);
  EXPECT_STREQ(buf, "\x05Image Info");
  FPXNameGlobalInfo(buf);
  EXPECT_STREQ(buf, "\x05Global Info");
  FPXNameExtensionList(buf);
  // The literal is split because E is a hex digit and would otherwise join the escape.
  EXPECT_STREQ(buf, "\x05" "Extension List");
  FPXNameExtensionList(nullptr);  // ignored
}

TEST(FlashPixArrays, AllocateWidenAndFree) {
  FPXLongArray longs;
  EXPECT_EQ(FPXInitLongArray(&longs, 4), 0);
  EXPECT_EQ(longs.length, 4u);
  EXPECT_EQ(longs.ptr[3], 0u);
  FPXFreeArray(&longs);
  EXPECT_EQ(longs.ptr, nullptr);
  EXPECT_EQ(longs.length, 0u);
  EXPECT_EQ(FPXInitLongArray(nullptr, 4), 26);

  FPXWideArray wide;
  // Three characters and the terminator make four. Each byte is widened unsigned, so 0xE9 stays
  // 0xE9 and does not become 0xFFE9.
  EXPECT_EQ(FPXWideFromString(&wide, "ab\xE9"), 0);
  ASSERT_EQ(wide.length, 4u);
  EXPECT_EQ(wide.ptr[0], u'a');
  EXPECT_EQ(wide.ptr[2], 0xE9);
  EXPECT_EQ(wide.ptr[3], 0);
  FPXFreeArray(&wide);
  EXPECT_EQ(FPXInitWideArray(nullptr, 1), 26);

  FPXFileTime t;
  FPXCurrentFileTime(&t);
  EXPECT_GT(t.high, 0x01D00000u);  // after 2014
}

TEST(ToolkitMemoryBlockTest, CopyAndAssign) {
  ToolkitMemoryBlock a;
  auto* data = static_cast<uint8_t*>(ToolkitNew(3));
  data[0] = 1;
  data[1] = 2;
  data[2] = 3;
  // The buffer is handed over to the block; the test does not free it itself.
  a.Set(data, 3);
  ToolkitMemoryBlock b(a);
  ASSERT_EQ(b.Size(), 3);
  // A copy has its own buffer, so b stays usable when a is cleared.
  EXPECT_NE(b.Data(), a.Data());
  EXPECT_EQ(static_cast<uint8_t*>(b.Data())[2], 3);
  ToolkitMemoryBlock empty;
  b = empty;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Size(), 0);
  b = a;
  b = b;  // self-assignment keeps the data
  EXPECT_EQ(b.Size(), 3);
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
}

class TestFile : public PImageFile {
 public:
  int32_t GetError() override { return 13032; }
};

TEST_F(ToolkitContextTest, ImageFileReportsIntoTheList) {
  TestFile f;
  // The file's own counter takes all six errors, while the shared list stops at five.
  for (int i = 0; i < 6; ++i) f.SignalError();
  EXPECT_EQ(f.errorCount, 6);
  EXPECT_EQ(CountEntries(), 5);
  EXPECT_EQ(ToolkitGetFileList()->code, int16_t(13032));
  ToolkitReleaseFileList();
  // A data error is listed with code -1 but does not raise the file's errorCount.
  f.SignalDataError();
  EXPECT_EQ(f.errorCount, 6);
  ASSERT_NE(ToolkitGetFileList(), nullptr);
  EXPECT_EQ(ToolkitGetFileList()->code, -1);
  EXPECT_EQ(f.GetFileSize(), 0);
}

}  // namespace

#include "imagekit/ole/OLEValues.h"

namespace {

TEST(FlashPixValues, FreeValueReleasesRecordAndData) {
  auto* v = static_cast<OLEValue*>(OLEAlloc(sizeof(OLEValue)));
  ASSERT_NE(v, nullptr);
  // The type tag tells the free call that pszVal holds a string to release along with the record.
  v->vt = VT_LPSTR;
  v->pszVal = OLEDuplicateString("Resolution 0007");
  EXPECT_EQ(FPXFreeValue(v), 0);  // the leak checker sees both go
  EXPECT_EQ(FPXFreeValue(nullptr), 0);
}

}  // namespace
