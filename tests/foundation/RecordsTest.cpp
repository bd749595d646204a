/*
 * Checks the thumbnail list, which is saved through a chunk stream, and the data stream, which is
 * shared by file name and reads and writes numbers, strings, volume ids and file types. Most tests
 * write a file, let the stream go out of scope, then read the file again or compare its raw bytes.
 * The temporary folder and the byte helpers come from the fixture header.
 */
#include <gtest/gtest.h>

#include "StreamFixture.h"
#include "foundation/ChunkStream.h"
#include "foundation/DataStream.h"
#include "foundation/FileThumbnail.h"

namespace {

class ThumbnailTest : public TempDirTest {};

// A picture of a chosen size whose thumbnail is one flat value, so a single pixel tells which
// picture an entry came from.
struct Picture : ThumbnailPicture {
  int32_t w, h;
  FicNom file;
  uint32_t fill;
  Picture(int32_t w_, int32_t h_, FicNom f, uint32_t fill_ = 0xAABBCCDD) : w(w_), h(h_), file(f), fill(fill_) {}
  void GetSize(int32_t& ow, int32_t& oh) override {
    ow = w;
    oh = h;
  }
  void DrawThumbnail(uint32_t* pixels, int16_t height, int16_t, int16_t width) override {
    for (int i = 0; i < height * width; ++i) pixels[i] = fill;
  }
  void GetFileName(FicNom& out) override { out = file; }
};

TEST(ThumbnailFitTest, FitsWithin80) {
  struct Case {
    int32_t w, h;
    int16_t tw, th;
  } cases[] = {{160, 40, 80, 20}, {40, 160, 20, 80}, {100, 100, 80, 80}, {3, 1000, 0, 80}};
  for (const auto& c : cases) {
    int16_t w, h;
    // The longer side becomes 80 and the other is scaled with it: 160x40 gives 40 * 80 / 160 = 20.
    // For 3x1000 the width is 0.24, cut to 0, so a fitted side can be zero.
    FileThumbnail::FitSize(c.w, c.h, w, h);
    EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
  }
}

TEST_F(ThumbnailTest, ListRoundTripReversesOrder) {
  FileThumbnailList list;
  Picture a(160, 40, Ref("a.jpg"), 1), b(40, 160, Ref("b.jpg"), 2);
  list.Ensure(a);
  list.Ensure(b);  // b at the front
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_TRUE(list.At(0)->File().Equals(b.file));
  {
    // The block ends the writing stream before the file is opened for reading below.
    ChunkStream s(Ref("list"), BinaryStream::kCreate, 4096);
    EXPECT_FALSE(list.Write(s));
    // A marker right behind the list. Reading it back further down shows that Read took exactly
    // the bytes that Write made.
    s.WriteBE32(0x55AA55AA);
  }
  // Without loading, the entries keep their sizes but have no pixels, and the stream must still
  // end up at the marker.
  for (bool load : {true, false}) {
    ChunkStream r(Ref("list"), BinaryStream::kRead, 4096);
    FileThumbnailList back;
    back.Read(r, load);
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_TRUE(back.At(0)->File().Equals(a.file));  // reversed
    EXPECT_EQ(back.At(0)->Width(), 80);
    EXPECT_EQ(back.At(0)->Height(), 20);
    EXPECT_EQ(back.At(1)->Height(), 80);
    if (load) {
      ASSERT_NE(back.At(0)->Pixels(), nullptr);
      EXPECT_EQ(back.At(0)->Pixels()[0], 1u);
    } else {
      EXPECT_EQ(back.At(0)->Pixels(), nullptr);
    }
    uint32_t after = 0;
    EXPECT_FALSE(r.ReadBE32(after));
    EXPECT_EQ(after, 0x55AA55AAu);
    // Found by file reference, whatever its place in the list: b is 40x160, so its thumbnail is 20
    // wide.
    const FileThumbnail* found = back.Find(b.file);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Width(), 20);
  }
}

TEST_F(ThumbnailTest, EnsureReplacesEntryWithoutPixels) {
  FileThumbnailList list;
  Picture a(100, 100, Ref("a.jpg"), 7);
  list.Ensure(a);
  {
    ChunkStream s(Ref("list"), BinaryStream::kCreate, 4096);
    list.Write(s);
  }
  FileThumbnailList loaded;
  ChunkStream r(Ref("list"), BinaryStream::kRead, 4096);
  // Read without pixels, so the entry is there but has nothing to draw; Ensure must then make a
  // new one.
  loaded.Read(r, false);
  ASSERT_EQ(loaded.Count(), 1u);
  const FileThumbnail* old = loaded.First();
  loaded.Ensure(a);
  ASSERT_EQ(loaded.Count(), 1u);
  // The old pointer is only compared, never followed, as its entry has been replaced.
  EXPECT_NE(loaded.First(), old);
  ASSERT_NE(loaded.First()->Pixels(), nullptr);
  const FileThumbnail* kept = loaded.First();
  loaded.Ensure(a);
  // Now that the entry has pixels, a second Ensure leaves the very same object in place.
  EXPECT_EQ(loaded.First(), kept);
}

TEST_F(ThumbnailTest, HugeDimensionsDoNotAllocate) {
  {
    ChunkStream s(Ref("list"), BinaryStream::kCreate, 4096);
    s.WriteBE16(1);
    s.BeginChunk(ChunkTag("TARt"), ChunkTag("0001"));
    s.WriteFileRef(FicNom(), ChunkTag("NEWF"));
    // 32767 x 32767 pixels of 4 bytes come to 4294705156 bytes, more than a signed 32-bit size can
    // hold, yet the chunk ends right after the two sizes.
    s.WriteBE16(32767);
    s.WriteBE16(32767);
    s.EndChunk();
    s.WriteBE16(0);
  }
  ChunkStream r(Ref("list"), BinaryStream::kRead, 4096);
  FileThumbnailList back;
  back.Read(r, true);
  // The entry keeps its size but no pixels: the file cannot hold them, so none are allocated.
  ASSERT_EQ(back.Count(), 1u);
  EXPECT_EQ(back.First()->Width(), 32767);
  EXPECT_EQ(back.First()->Pixels(), nullptr);
  // The entry is kept, but the stream still records that something was wrong.
  EXPECT_GT(r.ErrorCount(), 0u);
}

class DataStreamTest : public TempDirTest {};

// Gives an opened stream; a failure to open is not returned but shows in the stream's Error.
// Streams are shared by name, so a handle from an earlier call must be gone before the same file
// is opened in another mode.
SmartPtr<DataStream> Open(const NFSName& name, int16_t mode) {
  SmartPtr<DataStream> s(DataStream::FindOrCreate(name));
  s->Open(mode, nullptr, 0);
  return s;
}

TEST_F(DataStreamTest, StreamsAreSharedPerName) {
  NFSName name(Path("shared").c_str());
  // Counts are compared with this start value, as other streams may be registered already.
  const uint32_t before = DataStream::RegisteredCount();
  DataStream* first;
  {
    SmartPtr<DataStream> a(DataStream::FindOrCreate(name));
    // A separate name object with the same path leads to the same stream.
    SmartPtr<DataStream> b(DataStream::FindOrCreate(NFSName(Path("shared").c_str())));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(DataStream::RegisteredCount(), before + 1);
    first = a.Get();
    EXPECT_EQ(a->Open(FileDataStream::kUpdateOrCreate, nullptr, 0), 0);  // creates
    EXPECT_EQ(a->Open(FileDataStream::kUpdateOrCreate, nullptr, 0), kErrAlreadyOpen);
    EXPECT_TRUE(a->IsOpen());
  }
  EXPECT_EQ(DataStream::RegisteredCount(), before);
  // The stream left the registry with its last handle, and Find does not make a new one. The file
  // itself stays on disk.
  EXPECT_EQ(DataStream::Find(name), nullptr);
  EXPECT_EQ(access(Path("shared").c_str(), F_OK), 0);
  (void)first;
}

TEST_F(DataStreamTest, ByteOrdersLeaveCallerValue) {
  {
    auto s = Open(NFSName(Path("o").c_str()), FileDataStream::kCreateTruncate);
    int32_t v = 0x01020304;
    // On a little-endian machine, swapped order puts the high byte first (1 2 3 4) and machine
    // order the low byte first (4 3 2 1). The default order set below also gives high byte first,
    // hence 0A 0B.
    EXPECT_EQ(s->WriteInt32(v, DataStream::kSwapped), 0);
    EXPECT_EQ(s->WriteInt32(v, DataStream::kMachineOrder), 0);
    s->SetDefaultByteOrder(1);
    EXPECT_EQ(s->WriteInt16(0x0A0B, DataStream::kDefaultOrder), 0);
    // Swapping must work on a copy and leave the caller's variable alone.
    EXPECT_EQ(v, 0x01020304);
  }
  EXPECT_EQ(Bytes("o"), B({1, 2, 3, 4, 4, 3, 2, 1, 0x0A, 0x0B}));
  auto r = Open(NFSName(Path("o").c_str()), FileDataStream::kReadOnly);
  int32_t a = 0, b = 0;
  EXPECT_EQ(r->ReadInt32(a, DataStream::kSwapped), 0);
  EXPECT_EQ(r->ReadInt32(b, DataStream::kMachineOrder), 0);
  EXPECT_EQ(a, 0x01020304);
  EXPECT_EQ(b, 0x01020304);
  int32_t c = 5;
  EXPECT_EQ(r->ReadInt32(c, 0), kErrEndOfFile);  // only 2 bytes left
  // A failed read leaves the old value in place.
  EXPECT_EQ(c, 5);
}

TEST_F(DataStreamTest, StringsAndSizes) {
  struct Case {
    const char* text;
    // Plain ASCII text takes its bytes and a closing zero: "abc" is 4. Other text takes a long
    // form: the byte 7, a four-byte length, the UTF-8 text and a zero. For the last case that is 1
    // + 4 + 3 + 1 = 9.
    uint32_t size;
  } cases[] = {{"", 1}, {"abc", 4}, {"a\xC3\xA9", 9}};
  for (const auto& c : cases) EXPECT_EQ(DataStream::StringSize(String(c.text)), c.size) << c.text;
  {
    auto s = Open(NFSName(Path("s").c_str()), FileDataStream::kCreateTruncate);
    for (const auto& c : cases) s->WriteString(String(c.text), 1);
  }
  EXPECT_EQ(Bytes("s"), Cat(B({0, 'a', 'b', 'c', 0, 7, 0, 0, 0, 3}), B({'a', 0xC3, 0xA9, 0})));
  auto r = Open(NFSName(Path("s").c_str()), FileDataStream::kReadOnly);
  for (const auto& c : cases) {
    String back("x");
    EXPECT_EQ(r->ReadString(back, 1), 0);
    EXPECT_STREQ(back.CStr(), c.text);
  }
  String more;
  EXPECT_EQ(r->ReadString(more, 1), kErrEndOfFile);
}

// A long-form string whose length cannot be allocated or read reports an error instead of
// reading as an empty string.
TEST_F(DataStreamTest, LyingStringLengthIsAnError) {
  // The long form claims 0x7FFFFFF0 bytes of text, but only two bytes follow.
  Put("s", B({7, 0x7F, 0xFF, 0xFF, 0xF0, 'a', 0}));
  auto r = Open(NFSName(Path("s").c_str()), FileDataStream::kReadOnly);
  String back;
  EXPECT_NE(r->ReadString(back, 1), 0);
  // Short text without its closing zero.
  Put("t", B({'a', 'b'}));
  auto t = Open(NFSName(Path("t").c_str()), FileDataStream::kReadOnly);
  EXPECT_EQ(t->ReadString(back, 1), kErrEndOfFile);  // no endless loop at the end of the file
  EXPECT_STREQ(back.CStr(), "ab");                   // the text as far as it was read
}

// A volume identifier of another kind, or with a body of another size, is passed over whole and
// leaves the identifier as it was; the one after it is read.
TEST_F(DataStreamTest, VolumeIdsOfAnotherKindAreSkipped) {
  // Lays a number out low byte first, as the tag, the body size and the value are stored.
  auto le = [](uint32_t v) { return B({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  const uint32_t win = 0x57494E20, mac = 0x4D414320;
  const struct {
    const char* what;
    std::vector<unsigned char> first;
  } cases[] = {
      {"other tag, 4-byte body", Cat(Cat(le(mac), le(4)), le(99))},
      {"other tag, 6-byte body", Cat(Cat(le(mac), le(6)), B({1, 2, 3, 4, 5, 6}))},
      {"WIN, 8-byte body", Cat(Cat(le(win), le(8)), Cat(le(99), le(98)))},
  };
  for (const auto& c : cases) {
    // The record to be skipped comes first, then a good one with the value 7.
    Put("v", Cat(c.first, Cat(Cat(le(win), le(4)), le(7))));
    auto r = Open(NFSName(Path("v").c_str()), FileDataStream::kReadOnly);
    VolumeId id(5);
    EXPECT_EQ(id.Read(*r), 0) << c.what;
    EXPECT_EQ(id.Value(), 5) << c.what;
    // The position shows that the skip follows the stated body size: 8 bytes of tag and size plus
    // a body of 4, 6 or 8 bytes gives 12, 14 or 16.
    EXPECT_EQ(r->Tell(), int32_t(c.first.size())) << c.what;
    VolumeId next;
    EXPECT_EQ(next.Read(*r), 0) << c.what;
    EXPECT_EQ(next.Value(), 7) << c.what;
  }
}

TEST_F(DataStreamTest, UpdateOrCreateKeepsExistingContents) {
  Put("k", S("keep"));
  auto s = Open(NFSName(Path("k").c_str()), FileDataStream::kUpdateOrCreate);
  EXPECT_EQ(s->Error(), 0);
  EXPECT_EQ(s->Size(), 4);
  EXPECT_TRUE(s->AtStart());
  uint8_t b = 0;
  EXPECT_EQ(s->ReadByte(b), 0);
  EXPECT_EQ(b, 'k');
  // Origin 2 counts from the end, so offset 0 lands on 4, the file's size.
  EXPECT_EQ(s->Seek(0, 2), 0);
  EXPECT_TRUE(s->AtEnd() || s->Tell() == 4);
}

TEST_F(DataStreamTest, ErrorsAndClosedStreams) {
  auto s = SmartPtr<DataStream>(DataStream::FindOrCreate(NFSName(Path("c").c_str())));
  char b[4];
  EXPECT_EQ(s->Read(b, 1, 4), 0u);
  // Using a stream that was never opened sets an error and reads nothing.
  EXPECT_EQ(s->Error(), kErrNotOpen);
  EXPECT_EQ(s->Tell(), -1);
  // Clearing the current error does not wipe LastError, which still tells what went wrong before.
  EXPECT_EQ(s->SetError(0), 0);
  EXPECT_EQ(s->LastError(), kErrNotOpen);
  // Neither mode creates a file, so both fail while it does not exist.
  EXPECT_EQ(s->Open(FileDataStream::kReadOnly, nullptr, 0), kErrFileNotFound);
  EXPECT_EQ(s->Open(FileDataStream::kUpdateExisting, nullptr, 0), kErrFileNotFound);
  EXPECT_EQ(s->Open(FileDataStream::kCreateTruncate | FileDataStream::kDeleteOnClose, nullptr, 0), 0);
  // 3 is not one of the origins 0, 1 and 2.
  EXPECT_EQ(s->Seek(0, 3), -1);
  EXPECT_EQ(s->Reserved(), 12020);
  s->Close();
  // The file was created by the open above and is removed by Close because of kDeleteOnClose.
  EXPECT_NE(access(Path("c").c_str(), F_OK), 0);
}

// Failed writes, flushes and seeks give their codes: a full device, a file opened for reading,
// a position before the start.
TEST_F(DataStreamTest, WriteFlushAndSeekFailuresGiveTheirCodes) {
  std::vector<char> big(200000, 'x');
  {
    // Linux's /dev/full opens normally but fails writes for lack of space, so the error comes only
    // when data leaves the buffer.
    auto full = Open(NFSName("/dev/full"), FileDataStream::kUpdateExisting);
    ASSERT_EQ(full->Error(), 0);
    EXPECT_EQ(full->Write(big.data(), 1, 10), 10u);  // still in the buffer
    EXPECT_EQ(full->Flush(), kErrDiskFull);
    full->Close();
  }
  {
    auto full = Open(NFSName("/dev/full"), FileDataStream::kUpdateExisting);
    // Far more than the buffer takes, so Write itself meets the full device and no Flush is needed
    // to see the error.
    full->Write(big.data(), 1, uint32_t(big.size()));
    EXPECT_EQ(full->Error(), kErrDiskFull);
    full->Close();
  }
  Put("r", S("read only"));
  {
    auto r = Open(NFSName(Path("r").c_str()), FileDataStream::kReadOnly);
    r->Write(big.data(), 1, uint32_t(big.size()));
    EXPECT_EQ(r->Error(), kErrWrite);
  }
  auto s = Open(NFSName(Path("r").c_str()), FileDataStream::kReadOnly);
  const struct {
    int32_t offset;
    int origin;
    int32_t code;
  } seeks[] = {{-10, 0, kErrSeek}, {-100, 1, kErrSeek}, {-100, 2, kErrSeek}, {3, 0, 0}, {-1, 2, 0}};
  for (const auto& c : seeks) {
    EXPECT_EQ(s->Seek(c.offset, c.origin), c.code) << c.offset << " from " << c.origin;
    // A good seek also clears the code left by the failed one before it.
    EXPECT_EQ(s->Error(), c.code);
  }
  // The last seek went to one before the end of the 9 bytes.
  EXPECT_EQ(s->Tell(), 8);
}

TEST_F(DataStreamTest, FileTypeAndNameForms) {
  FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  NFSName photo(Path("photo.jpg").c_str());
  {
    auto s = Open(NFSName(Path("t").c_str()), FileDataStream::kCreateTruncate);
    EXPECT_EQ(s->WriteFileType(jpeg, 1), 0);
    EXPECT_EQ(s->WriteFileName(photo), 0);
  }
  auto bytes = Bytes("t");
  // The fixed start is JPEG, jpg and a zero (8 bytes), then JPEG and a zero (5 bytes). The rest is
  // checked by reading it back.
  ASSERT_GE(bytes.size(), 13u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 13),
            Cat(Cat(S("JPEGjpg"), B({0})), Cat(S("JPEG"), B({0}))));
  auto r = Open(NFSName(Path("t").c_str()), FileDataStream::kReadOnly);
  FileTypePtr type;
  NFSName name;
  EXPECT_EQ(r->ReadFileType(type, 1), 0);
  // Reading gives the same type object, not an equal copy.
  EXPECT_EQ(type.Get(), jpeg.Get());
  EXPECT_EQ(r->ReadFileName(name), 0);
  EXPECT_TRUE(name.Equals(photo));
}

}  // namespace
