/*
 * Checks the compound file implementation by writing files through its storage interfaces and
 * reading them back twice, with its own reader and with an independent one. Cases of the
 * parameterised suite run at both sector sizes; the others choose their own. The usual path is
 * create, write, release, then compare listings, and the release matters because the file is held
 * exclusively and may only be completed by it. Other cases measure read calls and bytes, cut or
 * hand-build files, or compare raw bytes before and after an operation. Data comes from Pattern
 * with a size and a seed, so a later check can make the same bytes again instead of keeping them.
 */
#include "CompoundFileFixture.h"

namespace {

// The suffix becomes part of the test's name, as in "sectors512", and can be used in a filter.
// Names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, CompoundFileOfSectors, ::testing::Values(512u, 4096u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                           return "sectors" + std::to_string(i.param);
                         });

TEST_P(CompoundFileOfSectors, IndependentReaderSeesWhatWeWrote) {
  IStorage* root = Create("a.cfb");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->SetClass(kRootClass), S_OK);
  std::map<std::vector<std::string>, std::string> expect;
  // The sizes sit on both sides of two limits: 64 bytes, the size of a mini sector, and 4096
  // bytes, from which a stream leaves the mini stream for sectors of its own. The empty stream has
  // no sector at all.
  const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 5000, 100000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string name = "s" + std::to_string(sizes[i]);
    auto data = Pattern(sizes[i], static_cast<uint32_t>(i));
    ASSERT_EQ(PutStream(root, name, data), S_OK);
    expect[{name}] = StreamLine(name, data);
  }
  IStorage* sub = nullptr;
  ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
  ASSERT_EQ(sub->SetClass(kSubClass), S_OK);
  expect[{"Sub"}] = "storage Sub " + ClassText(kSubClass);
  // Enough names for a deep tree, with mixed case and lengths.
  for (int i = 0; i < 60; ++i) {
    // 7919 shares no factor with 1000, so the 60 numbers differ and no name comes twice. They also
    // arrive out of order (0, 919, 838, 757, ...), so the directory tree is not built from sorted
    // input. The largest stream has 59 * 37 = 2183 bytes, so they stay in the mini stream.
    std::string name = (i % 2 ? "item" : "Entry ") + std::to_string(i * 7919 % 1000);
    auto data = Pattern(static_cast<size_t>(i * 37), static_cast<uint32_t>(i + 100));
    ASSERT_EQ(PutStream(sub, name, data), S_OK);
    expect[{"Sub", name}] = StreamLine("Sub/" + name, data);
  }
  IStorage* inner = nullptr;
  ASSERT_EQ(sub->CreateStorage(u"Inner", kCreate, 0, 0, &inner), S_OK);
  // A storage whose class was never set is listed with "-".
  expect[{"Sub", "Inner"}] = "storage Sub/Inner -";
  auto deep = Pattern(9000, 7);
  // The escape ends before "P", which is not a hex digit. A control character at the front is
  // allowed in a name and must come through unchanged.
  ASSERT_EQ(PutStream(inner, "\x05Props", deep), S_OK);
  expect[{"Sub", "Inner", "\x05Props"}] = StreamLine("Sub/Inner/\x05Props", deep);
  inner->Release();
  sub->Release();
  root->Release();

  EXPECT_EQ(OleCheck(dir.File("a.cfb")), Listing(ClassText(kRootClass), expect));

  // Our own reader agrees.
  root = Open("a.cfb", kRead);
  ASSERT_TRUE(root);
  // 5000 is at index 8 of the sizes, and the index was the seed.
  EXPECT_EQ(GetStream(root, "s5000"), Pattern(5000, 8));
  EXPECT_EQ(WalkAll(root), S_OK);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(U8(st.pwcsName), "Root Entry");
  EXPECT_EQ(st.type, STGTY_STORAGE);
  EXPECT_TRUE(st.clsid == kRootClass);
  // STATFLAG_DEFAULT returns the name in task memory that the caller has to free.
  CoTaskMemFree(st.pwcsName);
  root->Release();
}

TEST_P(CompoundFileOfSectors, ResizingAcrossTheMiniStreamCutoffKeepsTheBytes) {
  IStorage* root = Create("r.cfb");
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"x", kCreate, 0, 0, &s), S_OK);
  auto data = Pattern(6000, 3);
  ULARGE_INTEGER size;
  // From 5000 the stream shrinks to 4096, which still has its own sectors, then to 4095, which
  // belongs in the mini stream. Later steps cross the limit upwards again (10 to 6000), empty the
  // stream, and start it anew from nothing.
  const size_t steps[] = {100, 5000, 4096, 4095, 10, 6000, 0, 3000};
  std::vector<uint8_t> model;
  for (size_t n : steps) {
    LARGE_INTEGER zero{};
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    // Growing writes the whole stream again from its start; shrinking writes nothing, so there the
    // bytes left must survive the move between the two kinds of storage. The model follows both.
    if (n > model.size()) {
      ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(n), nullptr), S_OK);
      model.assign(data.begin(), data.begin() + static_cast<long>(n));
    } else {
      size.QuadPart = n;
      ASSERT_EQ(s->SetSize(size), S_OK);
      model.resize(n);
    }
    s->Commit(STGC_DEFAULT);
    // GetStream opens the stream a second time while s is still open, so the change must be
    // visible beyond the pointer that made it.
    EXPECT_EQ(GetStream(root, "x"), model) << "size " << n;
  }
  // Growing by SetSize gives zeros.
  size.QuadPart = 5000;
  ASSERT_EQ(s->SetSize(size), S_OK);
  model.resize(5000, 0);
  s->Release();
  EXPECT_EQ(GetStream(root, "x"), model);
  root->Release();
  std::map<std::vector<std::string>, std::string> expect{{{"x"}, StreamLine("x", model)}};
  EXPECT_EQ(OleCheck(dir.File("r.cfb")), Listing("-", expect));
}

TEST_F(CompoundFile, LargeFilesUseTheDifat) {
  IStorage* root = Create("big.cfb");
  auto data = Pattern(8 << 20, 11);  // 16384 sectors: 129 FAT sectors, beyond the header's 109
  ASSERT_EQ(PutStream(root, "big", data), S_OK);
  // At 300 bytes this goes to the mini stream, so the file needs both kinds of allocation beside
  // the long FAT list.
  auto small = Pattern(300, 12);
  ASSERT_EQ(PutStream(root, "small", small), S_OK);
  root->Release();
  std::map<std::vector<std::string>, std::string> expect{{{"big"}, StreamLine("big", data)},
                                                         {{"small"}, StreamLine("small", small)}};
  EXPECT_EQ(OleCheck(dir.File("big.cfb")), Listing("-", expect));
  root = Open("big.cfb", kRead);
  EXPECT_EQ(GetStream(root, "big"), data);
  root->Release();
}

// StgCreateStorageEx makes a file of the sector size its options ask for. The header says so:
// version 3 with 512-byte sectors, version 4 with 4096-byte ones, whose header sector is zeros
// past its 512 bytes and which counts its directory sectors.
TEST_F(CompoundFile, StgCreateStorageExMakesTheSectorSizeAsked) {
  // One call and what it must give: the result and, when a file is made, the major version in its
  // header. For refused calls major is 0 and not looked at.
  struct Case {
    const char* what;
    DWORD format;
    // Tells whether an options pointer is passed at all; without one the version and sector size
    // below are not used.
    bool options;
    USHORT version;
    ULONG sectorSize;
    const IID* iid;
    HRESULT result;
    uint16_t major;  // of the file made
  };
  const Case cases[] = {
      {"no options", STGFMT_DOCFILE, false, 0, 0, &IID_IStorage, S_OK, 3},
      {"512-byte sectors", STGFMT_DOCFILE, true, 1, 512, &IID_IStorage, S_OK, 3},
      {"4096-byte sectors", STGFMT_DOCFILE, true, 1, 4096, &IID_IStorage, S_OK, 4},
      {"options of version 2", STGFMT_DOCFILE, true, STGOPTIONS_VERSION, 4096, &IID_IUnknown, S_OK, 4},
      {"storage format", STGFMT_STORAGE, false, 0, 0, &IID_IStorage, S_OK, 3},
      {"storage format with options", STGFMT_STORAGE, true, 1, 4096, &IID_IStorage, STG_E_INVALIDPARAMETER, 0},
      {"1024-byte sectors", STGFMT_DOCFILE, true, 1, 1024, &IID_IStorage, STG_E_INVALIDPARAMETER, 0},
      {"options of version 0", STGFMT_DOCFILE, true, 0, 4096, &IID_IStorage, STG_E_INVALIDPARAMETER, 0},
      {"plain file format", STGFMT_FILE, false, 0, 0, &IID_IStorage, STG_E_INVALIDPARAMETER, 0},
      {"stream interface", STGFMT_DOCFILE, true, 1, 4096, &IID_IStream, E_NOINTERFACE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("x.cfb");
    // The cases share one path. Without this a file from an earlier case would make the check that
    // a refused call creates nothing fail.
    std::filesystem::remove(path);
    STGOPTIONS options{};
    options.usVersion = c.version;
    options.ulSectorSize = c.sectorSize;
    // Starts as a pointer that is not null, so the check below proves that a failed call clears
    // it.
    IStorage* root = reinterpret_cast<IStorage*>(1);
    ASSERT_EQ(StgCreateStorageEx(dir.WFile("x.cfb").c_str(), kCreate, c.format, 0, c.options ? &options : nullptr,
                                 nullptr, *c.iid, reinterpret_cast<void**>(&root)),
              c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(root, nullptr);
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    // Enough entries for several directory sectors, in and out of the mini stream.
    std::map<std::vector<std::string>, std::string> expect;
    for (int i = 0; i < 70; ++i) {
      const std::string name = "s" + std::to_string(i);
      // Ten of the 70 streams (0, 7, 14, ...) have 9000 bytes and sectors of their own; the rest
      // have 100 bytes and share the mini stream.
      const auto data = Pattern(i % 7 == 0 ? 9000 : 100, i);
      ASSERT_EQ(PutStream(root, name, data), S_OK);
      expect[{name}] = StreamLine(name, data);
    }
    root->Release();
    const auto bytes = ReadBytes(path);
    const size_t ssz = c.major == 4 ? 4096 : 512;
    // Keeps the header reads and the range of the zero check below inside the buffer.
    ASSERT_GE(bytes.size(), 3 * ssz);
    EXPECT_EQ(Get16At(bytes, 26), c.major);
    // The sector size is stored as a power of two: 1 << 9 is 512 and 1 << 12 is 4096.
    EXPECT_EQ(Get16At(bytes, 30), c.major == 4 ? 12 : 9);
    EXPECT_EQ(bytes.size() % ssz, 0u);
    // 70 streams and the root make 71 entries of 128 bytes, rounded up to whole sectors: (71 + 31)
    // / 32 = 3 with 4096-byte sectors. Version 3 would need 18, but its header keeps the count at
    // 0.
    const uint32_t dirSectors = (71 + ssz / 128 - 1) / (ssz / 128);
    EXPECT_EQ(Get32At(bytes, 40), c.major == 4 ? dirSectors : 0u);
    // With 512-byte sectors the range is empty and the check passes by itself.
    EXPECT_TRUE(std::all_of(bytes.begin() + 512, bytes.begin() + ssz, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(OleCheck(path), Listing("-", expect));
  }
  IStorage* none = nullptr;
  // The argument after the options must be null; any other value is refused before it could matter
  // what it points to.
  EXPECT_EQ(StgCreateStorageEx(dir.WFile("y.cfb").c_str(), kCreate, STGFMT_DOCFILE, 0, nullptr,
                               reinterpret_cast<void*>(8), IID_IStorage, reinterpret_cast<void**>(&none)),
            STG_E_INVALIDPARAMETER);
}

// A file whose FAT sectors follow each other (as other writers lay them out): reaching the
// middle of a stream reads the FAT sectors before it in one read, and none past what the walk
// reaches.
TEST_F(CompoundFile, FatSectorsThatFollowEachOtherAreReadTogether) {
  // Sectors 0 to 64 are the FAT, sector 65 is the directory and the stream fills 66 to 8257. The
  // header takes one more sector's space at the front, so sector n lies at (n + 1) * 512.
  const uint32_t kFat = 65, kDir = 65, kData = 8192;  // 65 FAT sectors map 8320 >= 65 + 1 + 8192
  std::vector<uint8_t> f(size_t(1 + kFat + 1 + kData) * 512, 0);
  Layout l{std::move(f)};
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(l.bytes.data(), sig, 8);
  // A version 3 header: sectors of 1 << 9 = 512 bytes and mini sectors of 1 << 6 = 64.
  l.bytes[24] = 0x3E, l.bytes[26] = 3, l.bytes[28] = 0xFE, l.bytes[29] = 0xFF, l.bytes[30] = 9, l.bytes[32] = 6;
  l.Put32(44, kFat);
  l.Put32(48, kDir);
  l.Put32(56, 4096);
  // 0xFFFFFFFE ends a chain. Here and at offset 68 it says that the mini FAT and the DIFAT have no
  // sectors.
  l.Put32(60, 0xFFFFFFFE);
  l.Put32(68, 0xFFFFFFFE);
  // FAT sector i is file sector i. The 65 fit in the header's 109 slots, and the slots left over
  // are marked free.
  for (uint32_t i = 0; i < 109; ++i) l.Put32(76 + 4 * i, i < kFat ? i : 0xFFFFFFFF);
  // As the FAT starts at sector 0 and has no gaps, the entry of sector s is found by plain
  // arithmetic, without the header's list.
  auto fat = [&](uint32_t s, uint32_t v) { l.Put32(512 + 4 * size_t(s), v); };
  // The order matters: first every entry is set to free, then those in use are overwritten. The 62
  // entries past the stream's end stay free.
  for (uint32_t s = 0; s < kFat * 128; ++s) fat(s, 0xFFFFFFFF);
  // FAT sectors are marked with a value of their own, as they belong to no chain.
  for (uint32_t s = 0; s < kFat; ++s) fat(s, 0xFFFFFFFD);
  fat(kDir, 0xFFFFFFFE);
  // Stream sector k is file sector 66 + k and points to 67 + k; the last one, k = 8191, holds the
  // end mark.
  for (uint32_t k = 0; k < kData; ++k) fat(kDir + 1 + k, k + 1 < kData ? kDir + 2 + k : 0xFFFFFFFE);
  // Fills one 128-byte directory entry. Neither sibling is set, so an entry can be reached only as
  // some storage's child.
  auto entry = [&](uint32_t i, const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    const size_t at = size_t(kDir + 1) * 512 + 128 * i;
    for (size_t k = 0; k < name.size(); ++k) l.bytes[at + 2 * k] = uint8_t(name[k]);
    // The name's length is in bytes and counts the terminator: "Big" gives 2 * (3 + 1) = 8.
    l.bytes[at + 64] = uint8_t(2 * (name.size() + 1));
    l.bytes[at + 66] = type;
    l.bytes[at + 67] = 1;
    l.Put32(at + 68, 0xFFFFFFFF);
    l.Put32(at + 72, 0xFFFFFFFF);
    l.Put32(at + 76, child);
    l.Put32(at + 116, start);
    l.Put32(at + 120, size);
  };
  // The root's child is entry 1, the stream, and its own start is the end mark because there is no
  // mini stream. The two unused entries fill up the directory sector.
  entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
  entry(1, u"Big", 2, 0xFFFFFFFF, kDir + 1, kData * 512);
  entry(2, u"", 0, 0xFFFFFFFF, 0, 0);
  entry(3, u"", 0, 0xFFFFFFFF, 0, 0);
  const auto data = Pattern(size_t(kData) * 512, 4);
  std::copy(data.begin(), data.end(), l.bytes.begin() + size_t(kDir + 2) * 512);
  WriteBytes(dir.File("together.cfb"), l.bytes);
  // The independent reader must accept the file built by hand before its read costs mean anything.
  EXPECT_EQ(OleCheck(dir.File("together.cfb")), Listing("-", {{{"Big"}, StreamLine("Big", data)}}));

  IStorage* root = Open("together.cfb", kRead);
  ASSERT_TRUE(root);
  IStream* s = nullptr;
  ASSERT_EQ(root->OpenStream(u"Big", nullptr, kRead, 0, &s), S_OK);
  LARGE_INTEGER at;
  at.QuadPart = 4096 * 512;  // file sector 4162, mapped by FAT sector 32
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  std::vector<uint8_t> got(1000);
  // Taken after the open and the seek, so that only the read and the counting itself are measured.
  const int64_t calls = ReadCallsSoFar(), bytes = BytesReadSoFar();
  ASSERT_EQ(s->Read(got.data(), 1000, nullptr), S_OK);
  const int64_t callsUsed = ReadCallsSoFar() - calls, bytesUsed = BytesReadSoFar() - bytes;
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + at.QuadPart));
  // FAT sectors 1 to 32 in one read (sector 0 was read to find the directory), then the bytes;
  // the counts read /proc themselves.
  EXPECT_LE(callsUsed, 6);
  // The walk needs 32 FAT sectors, 1 to 32, so 32 * 512 + 1000 = 17384 bytes is the least
  // possible. The upper limit leaves less than one sector for all else, so a read of FAT sector 33
  // would fail it.
  EXPECT_GE(bytesUsed, 32 * 512 + 1000);
  EXPECT_LT(bytesUsed, 33 * 512 + 1000);
  // The last two sectors of the stream: 1000 bytes from there end 24 bytes before the stream does.
  // Their entries are in FAT sector 64, the last one, so the walk goes on from the middle to the
  // end of the FAT.
  at.QuadPart = (kData - 2) * 512;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Read(got.data(), 1000, nullptr), S_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + at.QuadPart));
  s->Release();
  root->Release();
}

// Reaching the middle of a 64 MB stream reads the FAT entries of the sectors before it: 256 KB
// of them with 512-byte sectors, 32 KB with 4096-byte ones. The file keeps its FAT sectors in
// groups, read a group at a time.
TEST_F(CompoundFile, LargeSectorsCutTheFatReadToReachAStreamsMiddle) {
  const auto data = Pattern(64 << 20, 3);
  int64_t cost[2], calls[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k ? "v4.cfb" : "v3.cfb";
    IStorage* root = CreateWith(name, k ? 4096 : 512);
    ASSERT_EQ(PutStream(root, "Tiles", data), S_OK);
    root->Release();
    // Opened afresh, so that FAT entries the writing session held in memory cannot lower the cost.
    root = Open(name, kRead);
    IStream* s = nullptr;
    ASSERT_EQ(root->OpenStream(u"Tiles", nullptr, kRead, 0, &s), S_OK);
    LARGE_INTEGER at;
    // 32 MB is 65536 sectors of 512 bytes or 8192 of 4096, with 4 bytes of FAT for each sector
    // passed.
    at.QuadPart = 32 << 20;
    ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<uint8_t> got(1000);
    const int64_t before = BytesReadSoFar(), callsBefore = ReadCallsSoFar();
    ASSERT_EQ(s->Read(got.data(), 1000, nullptr), S_OK);
    cost[k] = BytesReadSoFar() - before;
    calls[k] = ReadCallsSoFar() - callsBefore;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + at.QuadPart));
    s->Release();
    root->Release();
  }
  // 65536 * 4 bytes is 256 KB of FAT, and the data asked for comes on top.
  EXPECT_GT(cost[0], 256 << 10);
  EXPECT_LT(calls[0], 64);  // 512 FAT sectors in groups of 16
  // 8192 * 4 bytes is 32 KB; the other 8 KB are room for the data, rounding to groups and the
  // counting.
  EXPECT_LT(cost[1], 40 << 10);
  EXPECT_LT(calls[1], 12);
}

// 4096-byte sectors: the header's 109 FAT sectors map 436 MB. A file grown past that in a second
// session, in place and then in a transaction, lists its further FAT sectors in DIFAT sectors.
TEST_F(CompoundFile, LargeSectorFilesGrowPastTheHeadersFatList) {
  IStorage* root = CreateWith("huge.cfb", 4096);
  ASSERT_TRUE(root);
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"Data", kCreate, 0, 0, &s), S_OK);
  // A FAT sector of 1024 entries maps 4 MB, so 430 MB need 108 of them, just inside the header's
  // 109. The first 12 MB added later bring the stream to 442 MB, which needs 111.
  const uint64_t first = uint64_t{430} << 20;
  ULARGE_INTEGER size;
  // The size alone is set, so the test needs no buffer of 430 MB.
  size.QuadPart = first;  // zeros
  ASSERT_EQ(s->SetSize(size), S_OK);
  s->Release();
  root->Release();
  const auto more = Pattern(12 << 20, 5);
  // The second round starts from a file that already has a DIFAT sector and must extend it through
  // a transaction.
  for (DWORD mode : {kRW, kRW | STGM_TRANSACTED}) {
    root = Open("huge.cfb", mode);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->OpenStream(u"Data", nullptr, kRW, 0, &s), S_OK);
    LARGE_INTEGER end{};
    ASSERT_EQ(s->Seek(end, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(s->Write(more.data(), static_cast<ULONG>(more.size()), nullptr), S_OK);
    s->Release();
    // The mode chooses the name and is also the seed, so the checks at the end can make the same
    // bytes again.
    ASSERT_EQ(PutStream(root, mode & STGM_TRANSACTED ? "t" : "d", Pattern(5000, mode)), S_OK);
    // Without this the transacted round would lose its changes at the release.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root->Release();
  }
  const auto bytes = ReadBytes(dir.File("huge.cfb"), 512);
  // Offset 44 counts the FAT sectors and offset 72 the DIFAT sectors.
  EXPECT_GT(Get32At(bytes, 44), 109u);
  EXPECT_GE(Get32At(bytes, 72), 1u);
  root = Open("huge.cfb", kRead);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->OpenStream(u"Data", nullptr, kRead, 0, &s), S_OK);
  std::vector<uint8_t> got(more.size());
  // Where each session's 12 MB begin. Reading just these two runs shows that both are reachable
  // through the longer FAT without loading the zeros before them.
  for (uint64_t at : {first, first + more.size()}) {
    LARGE_INTEGER pos;
    pos.QuadPart = int64_t(at);
    ASSERT_EQ(s->Seek(pos, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Read(got.data(), static_cast<ULONG>(got.size()), &n), S_OK);
    EXPECT_EQ(n, got.size());
    EXPECT_TRUE(got == more) << at;
  }
  s->Release();
  EXPECT_EQ(GetStream(root, "d"), Pattern(5000, kRW));
  EXPECT_EQ(GetStream(root, "t"), Pattern(5000, kRW | STGM_TRANSACTED));
  root->Release();
  const std::string listing = OleCheck(dir.File("huge.cfb"));
  // Only the size is compared, as the whole stream was never in memory to take a checksum of. The
  // space after the number keeps a longer one from matching.
  EXPECT_NE(listing.find("stream Data " + std::to_string(first + 2 * more.size()) + " "), std::string::npos)
      << listing;
}

// Files that grow over several sessions past the header's FAT list and past the first DIFAT
// sector stay readable: each session adds FAT sectors that a DIFAT sector written earlier lists.
TEST_P(CompoundFileOfSectors, FilesGrownOverSeveralSessionsReopen) {
  // With 512-byte sectors a FAT sector maps 64 KB: the header's 109 reach about 6.8 MB, and the
  // first DIFAT sector's 127 more reach 14.75 MB. So 10 MB needs one DIFAT sector and 20 MB a
  // second. With 4096-byte sectors the header's list is enough for both.
  for (size_t total : {size_t{10} << 20, size_t{20} << 20}) {
    const std::string name = "grow" + std::to_string(total >> 20) + ".cfb";
    IStorage* root = Create(name);
    ASSERT_TRUE(root);
    root->Release();
    const auto data = Pattern(total, 21);  // noise, as a compressed photo's tiles are
    const int sessions = 5;
    const size_t part = total / sessions;
    for (int k = 0; k < sessions; ++k) {
      root = Open(name);
      ASSERT_TRUE(root) << name << " session " << k;
      IStream* s = nullptr;
      // The first session makes the stream; the later ones open it and append at its end.
      HRESULT hr = k == 0 ? root->CreateStream(u"Data", kCreate, 0, 0, &s)
                          : root->OpenStream(u"Data", nullptr, kRW, 0, &s);
      ASSERT_EQ(hr, S_OK);
      LARGE_INTEGER end{};
      ASSERT_EQ(s->Seek(end, STREAM_SEEK_END, nullptr), S_OK);
      ASSERT_EQ(s->Write(data.data() + k * part, static_cast<ULONG>(part), nullptr), S_OK);
      s->Release();
      // The sizes go from 3000 to 39000, so the first stream is in the mini stream and the other
      // four have sectors of their own. The mini stream, the directory and the FAT therefore
      // change between parts of "Data".
      ASSERT_EQ(PutStream(root, "s" + std::to_string(k), Pattern(3000 + 9000 * k, k)), S_OK);
      ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
      root->Release();
    }
    std::map<std::vector<std::string>, std::string> expect;
    // Built from the parts written, so it would stay right for a total that the sessions do not
    // divide evenly.
    std::vector<uint8_t> written(data.begin(), data.begin() + static_cast<long>(part * sessions));
    expect[{"Data"}] = StreamLine("Data", written);
    for (int k = 0; k < sessions; ++k) {
      std::string s = "s" + std::to_string(k);
      expect[{s}] = StreamLine(s, Pattern(3000 + 9000 * k, k));
    }
    EXPECT_EQ(OleCheck(dir.File(name)), Listing("-", expect)) << name;
    root = Open(name, kRead);
    ASSERT_TRUE(root) << name;
    EXPECT_TRUE(GetStream(root, "Data") == written) << name;
    EXPECT_EQ(WalkAll(root), S_OK);
    root->Release();
  }
}

// A file cut short reads as damaged where its stream's sectors are missing; only the unused
// tail of the last sector may be absent.
TEST_P(CompoundFileOfSectors, CutFilesReportTheMissingSectors) {
  IStorage* root = Create("c.cfb");
  ASSERT_EQ(PutStream(root, "Tiles", Pattern(70000, 5)), S_OK);
  root->Release();
  // 4096 bytes are eight sectors or one, depending on the size, and 70000 bytes end 368 bytes into
  // the last sector, so the cut takes real data in both cases.
  auto full = ReadBytes(dir.File("c.cfb"));
  // The data stream was written last, so its sectors end the file.
  WriteBytes(dir.File("c.cfb"), std::vector<uint8_t>(full.begin(), full.end() - 4096));
  root = Open("c.cfb", kRead);
  // Open has already recorded a failure if there is no storage; this only avoids using a null
  // pointer.
  if (root) {
    HRESULT hr = S_OK;
    auto got = GetStream(root, "Tiles", &hr);
    EXPECT_TRUE(FAILED(hr)) << "read " << got.size() << " bytes with success";
    EXPECT_NE(WalkAll(root), S_OK);
    root->Release();
  }
  // A last sector short of its unused tail still reads whole.
  IStorage* odd = Create("t.cfb");
  // 69700 bytes fill 136 sectors of 512, or 17 of 4096, and 68 bytes of one more. Cutting 200
  // bytes leaves at least 312 of that sector, so no byte of the stream is lost.
  ASSERT_EQ(PutStream(odd, "Tiles", Pattern(70000 - 300, 6)), S_OK);
  odd->Release();
  full = ReadBytes(dir.File("t.cfb"));
  WriteBytes(dir.File("t.cfb"), std::vector<uint8_t>(full.begin(), full.end() - 200));
  odd = Open("t.cfb", kRead);
  ASSERT_TRUE(odd);
  // Starts as a failure, so S_OK below must have come from the read.
  HRESULT hr = E_FAIL;
  EXPECT_TRUE(GetStream(odd, "Tiles", &hr) == Pattern(70000 - 300, 6));
  EXPECT_EQ(hr, S_OK);
  odd->Release();
}

// A file created over an existing one replaces it only when complete: until then the old file
// stays whole at its name, and a failed write leaves it as it was.
TEST_P(CompoundFileOfSectors, CreatingOverAFileReplacesItWhole) {
  IStorage* root = Create("doc.cfb");
  ASSERT_EQ(PutStream(root, "Old", Pattern(30000, 1)), S_OK);
  root->Release();
  const auto old = ReadBytes(dir.File("doc.cfb"));
  ::chmod(dir.File("doc.cfb").c_str(), 0640);
  // The leftover must neither stop the new writer nor remain once it is done.
  WriteBytes(dir.File("doc.cfb.new"), Pattern(999, 9));  // left by a writer that was stopped

  root = Create("doc.cfb");
  ASSERT_TRUE(root);
  ASSERT_EQ(PutStream(root, "New", Pattern(50000, 2)), S_OK);
  // Even a commit does not put the new file in place; that happens when the root is released.
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(ReadBytes(dir.File("doc.cfb")), old);  // still the old file while the new one is open
  IStorage* other = nullptr;
  // The name still leads to the old file, yet opening it is refused while its replacement is being
  // written.
  EXPECT_EQ(StgOpenStorage(dir.WFile("doc.cfb").c_str(), nullptr, kRead, nullptr, 0, &other),
            STG_E_SHAREVIOLATION);
  root->Release();
  EXPECT_FALSE(std::filesystem::exists(dir.File("doc.cfb.new")));
  // The new file takes over the mode of the one it replaces, here the 0640 set above.
  EXPECT_EQ(std::filesystem::status(dir.File("doc.cfb")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  root = Open("doc.cfb", kRead);
  ASSERT_TRUE(root);
  EXPECT_TRUE(GetStream(root, "New") == Pattern(50000, 2));
  HRESULT gone = S_OK;
  GetStream(root, "Old", &gone);
  EXPECT_EQ(gone, STG_E_FILENOTFOUND);
  root->Release();

  // A write that fails (the disk is full) leaves the last complete file.
  const auto good = ReadBytes(dir.File("doc.cfb"));
  {
    HRESULT hr;
    {
      // The limit lasts until the inner block ends. The storage is released inside it, so closing
      // after the failed write also runs under the limit, and the checks that follow do not.
      FileSizeLimit limit(20000);
      root = Create("doc.cfb");
      hr = root ? PutStream(root, "Big", Pattern(100000, 3)) : E_FAIL;
      if (root) root->Release();
    }
    EXPECT_EQ(hr, STG_E_MEDIUMFULL);
  }
  // Neither the failed write nor the release after it may touch the complete file, and the partial
  // one must be gone.
  EXPECT_EQ(ReadBytes(dir.File("doc.cfb")), good);
  EXPECT_FALSE(std::filesystem::exists(dir.File("doc.cfb.new")));

  // A transacted file never committed leaves the old one too.
  root = CreateWith("doc.cfb", SectorSize(), kCreate | STGM_TRANSACTED);
  ASSERT_TRUE(root);
  ASSERT_EQ(PutStream(root, "T", Pattern(5000, 4)), S_OK);
  // Released without a commit, which drops the transaction.
  root->Release();
  EXPECT_EQ(ReadBytes(dir.File("doc.cfb")), good);
}

TEST_P(CompoundFileOfSectors, ElementsAreDestroyedRenamedAndListedInOrder) {
  IStorage* root = Create("e.cfb");
  std::map<std::vector<std::string>, std::string> expect;
  for (int i = 0; i < 300; ++i) {
    std::string name = "n" + std::to_string(i);
    // The largest has 299 * 13 = 3887 bytes, so all of these are in the mini stream, and n0 is
    // empty.
    auto data = Pattern(static_cast<size_t>(i) * 13, static_cast<uint32_t>(i));
    ASSERT_EQ(PutStream(root, name, data), S_OK);
    expect[{name}] = StreamLine(name, data);
  }
  // Removes the 150 even names, leaving gaps throughout the directory tree and the mini stream.
  for (int i = 0; i < 300; i += 2) {
    std::string name = "n" + std::to_string(i);
    ASSERT_EQ(root->DestroyElement(U16(name).c_str()), S_OK);
    expect.erase({name});
  }
  // 1, 11, ..., 291 are odd, so these 30 streams still exist. The new names are longer and sort
  // elsewhere, so an entry has to change its place in the tree while keeping its data.
  for (int i = 1; i < 300; i += 10) {
    std::string from = "n" + std::to_string(i), to = "renamed" + std::to_string(i);
    ASSERT_EQ(root->RenameElement(U16(from).c_str(), U16(to).c_str()), S_OK);
    auto data = Pattern(static_cast<size_t>(i) * 13, static_cast<uint32_t>(i));
    expect.erase({from});
    expect[{to}] = StreamLine(to, data);
  }
  EXPECT_EQ(root->DestroyElement(u"n0"), STG_E_FILENOTFOUND);
  // Both names are still there, since only numbers ending in 1 were renamed, and a rename must not
  // replace an existing element.
  EXPECT_EQ(root->RenameElement(u"n3", u"n5"), STG_E_FILEALREADYEXISTS);

  // Enumeration: the format's order (length, then case-blind), S_FALSE at the end.
  IEnumSTATSTG* en = nullptr;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &en), S_OK);
  STATSTG st;
  std::vector<std::string> names;
  // Asking for one element allows a null count. The name comes in task memory and is freed for
  // each element.
  while (en->Next(1, &st, nullptr) == S_OK) {
    names.push_back(U8(st.pwcsName));
    EXPECT_EQ(st.type, STGTY_STREAM);
    CoTaskMemFree(st.pwcsName);
  }
  // Starts at 7 to prove that the call at the end sets it to 0.
  ULONG fetched = 7;
  EXPECT_EQ(en->Next(1, &st, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  en->Release();
  EXPECT_EQ(names.size(), expect.size());
  // Shorter names come first, so n99 is before n103. The names are all in lower case, so a plain
  // comparison gives the same order as a case-blind one.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }));
  root->Release();
  EXPECT_EQ(OleCheck(dir.File("e.cfb")), Listing("-", expect));
}

TEST_P(CompoundFileOfSectors, FreeSectorsAreReused) {
  IStorage* root = Create("f.cfb");
  // One stream has sectors of its own and the other lies in the mini stream, so both kinds of free
  // space are tested.
  ASSERT_EQ(PutStream(root, "a", Pattern(200000, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "m", Pattern(2000, 1)), S_OK);
  root->Commit(STGC_DEFAULT);
  auto size1 = std::filesystem::file_size(dir.File("f.cfb"));
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(root->DestroyElement(u"a"), S_OK);
    ASSERT_EQ(root->DestroyElement(u"m"), S_OK);
    // The new streams are as long as those destroyed, so the freed sectors are enough to hold
    // them.
    ASSERT_EQ(PutStream(root, "b", Pattern(200000, 2)), S_OK);
    ASSERT_EQ(PutStream(root, "n", Pattern(2000, 2)), S_OK);
    // Back to the first names, so the next round can destroy them again.
    ASSERT_EQ(root->RenameElement(u"b", u"a"), S_OK);
    ASSERT_EQ(root->RenameElement(u"n", u"m"), S_OK);
    root->Commit(STGC_DEFAULT);
  }
  // Without reuse, five rounds would have added about a million bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.File("f.cfb")), size1);
  root->Release();
}

TEST_P(CompoundFileOfSectors, RewritingPartOfAStreamWritesOnlyThoseSectors) {
  IStorage* root = Create("p.cfb");
  ASSERT_EQ(PutStream(root, "tiles", Pattern(4 << 20, 5)), S_OK);
  ASSERT_EQ(PutStream(root, "other", Pattern(50000, 6)), S_OK);
  root->Release();
  auto before = ReadBytes(dir.File("p.cfb"));

  root = Open("p.cfb");
  IStream* s = nullptr;
  ASSERT_EQ(root->OpenStream(u"tiles", nullptr, kRW, 0, &s), S_OK);
  LARGE_INTEGER at;
  // From offset 100 of a sector, 1000 bytes run to offset 1100: the end of one 512-byte piece, a
  // whole one and the start of a third.
  at.QuadPart = (2 << 20) + 100;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  auto patch = Pattern(1000, 9);
  ASSERT_EQ(s->Write(patch.data(), 1000, nullptr), S_OK);
  ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  s->Release();
  root->Release();
  auto after = ReadBytes(dir.File("p.cfb"));
  // Overwriting in place must not move the stream or add sectors.
  ASSERT_EQ(before.size(), after.size());
  // Compared in pieces of 512 bytes at both sector sizes. A 4096-byte sector written back whole
  // still counts only the pieces whose bytes differ.
  int changed = 0;
  for (size_t off = 0; off < before.size(); off += 512)
    changed += std::memcmp(&before[off], &after[off], 512) != 0;
  EXPECT_LE(changed, 3);  // the 1000 bytes span three sectors; no table changed
  root = Open("p.cfb", kRead);
  auto data = GetStream(root, "tiles");
  EXPECT_TRUE(std::equal(patch.begin(), patch.end(), data.begin() + at.QuadPart));
  root->Release();
}

TEST_P(CompoundFileOfSectors, TransactedChangesWaitForCommitAndRevertDropsThem) {
  IStorage* root = Create("t.cfb");
  ASSERT_EQ(PutStream(root, "keep", Pattern(10000, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "small", Pattern(100, 1)), S_OK);
  root->Release();
  auto original = ReadBytes(dir.File("t.cfb"));
  const DWORD tx = kRW | STGM_TRANSACTED;

  // Not committed: the file is untouched.
  root = Open("t.cfb", tx);
  ASSERT_EQ(PutStream(root, "keep", Pattern(20000, 2)), S_OK);
  ASSERT_EQ(PutStream(root, "new", Pattern(300, 2)), S_OK);
  ASSERT_EQ(root->DestroyElement(u"small"), S_OK);
  // Inside the transaction the storage already shows its own changes.
  EXPECT_EQ(GetStream(root, "keep"), Pattern(20000, 2));
  // Released without a commit, so the new, the longer and the destroyed stream are all forgotten.
  root->Release();
  EXPECT_EQ(ReadBytes(dir.File("t.cfb")), original);

  // Revert drops the changes.
  root = Open("t.cfb", tx);
  ASSERT_EQ(PutStream(root, "new", Pattern(300, 2)), S_OK);
  // The storage stays usable after Revert: the reads and the commit below go through the same
  // pointer.
  ASSERT_EQ(root->Revert(), S_OK);
  HRESULT hr;
  GetStream(root, "new", &hr);
  EXPECT_EQ(hr, STG_E_FILENOTFOUND);
  EXPECT_EQ(GetStream(root, "small"), Pattern(100, 1));

  // Commit writes them.
  ASSERT_EQ(PutStream(root, "keep", Pattern(20000, 3)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
  root = Open("t.cfb", kRead);
  EXPECT_EQ(GetStream(root, "keep"), Pattern(20000, 3));
  EXPECT_EQ(GetStream(root, "small"), Pattern(100, 1));
  root->Release();
  // "new" is missing here because it was reverted before the commit.
  std::map<std::vector<std::string>, std::string> expect{
      {{"keep"}, StreamLine("keep", Pattern(20000, 3))}, {{"small"}, StreamLine("small", Pattern(100, 1))}};
  EXPECT_EQ(OleCheck(dir.File("t.cfb")), Listing("-", expect));
}

TEST_F(CompoundFile, SharingModes) {
  IStorage* w = Create("s.cfb");
  ASSERT_TRUE(w);
  IStorage* other = nullptr;
  auto path = dir.WFile("s.cfb");
  // The creator holds the file exclusively, so a second writer is refused, and so is a reader
  // below.
  EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kRW, nullptr, 0, &other), STG_E_SHAREVIOLATION);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &other),
            STG_E_SHAREVIOLATION);
  w->Release();
  IStorage* r1 = nullptr;
  IStorage* r2 = nullptr;
  // Readers that deny only writers can hold the file together.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &r1), S_OK);
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &r2), S_OK);
  EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, 0x1012, nullptr, 0, &other), STG_E_SHAREVIOLATION);
  IStream* s = nullptr;
  // A storage opened for reading refuses to make elements.
  EXPECT_EQ(r1->CreateStream(u"x", kCreate, 0, 0, &s), STG_E_ACCESSDENIED);
  r1->Release();
  r2->Release();
  // The same kind of open was refused at the start; it works once both readers have let go.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRW, nullptr, 0, &other), S_OK);
  other->Release();
}

TEST_F(CompoundFile, ResultCodes) {
  auto missing = dir.WFile("missing.cfb");
  IStorage* stg = nullptr;
  EXPECT_EQ(StgOpenStorage(missing.c_str(), nullptr, kRead, nullptr, 0, &stg), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgIsStorageFile(missing.c_str()), STG_E_FILENOTFOUND);
  // A missing folder gives the same code as a missing file.
  auto nodir = dir.WFile("none/x.cfb");
  EXPECT_EQ(StgOpenStorage(nodir.c_str(), nullptr, kRead, nullptr, 0, &stg), STG_E_FILENOTFOUND);

  // Longer than a 512-byte header, so it is the content that is refused and not the length.
  std::vector<uint8_t> text(2000, 'a');
  WriteBytes(dir.File("text.txt"), text);
  auto textPath = dir.WFile("text.txt");
  // S_FALSE passes SUCCEEDED, so callers have to compare with S_OK.
  EXPECT_EQ(StgIsStorageFile(textPath.c_str()), S_FALSE);
  EXPECT_EQ(StgOpenStorage(textPath.c_str(), nullptr, kRead, nullptr, 0, &stg), STG_E_INVALIDHEADER);
  EXPECT_EQ(stg, nullptr);

  IStorage* root = Create("c.cfb");
  // The question is answered even while root holds the file exclusively.
  EXPECT_EQ(StgIsStorageFile(dir.WFile("c.cfb").c_str()), S_OK);
  IStorage* again = nullptr;
  // Without STGM_CREATE an existing file is refused, not replaced. Streams follow the same rule
  // below.
  EXPECT_EQ(StgCreateDocfile(dir.WFile("c.cfb").c_str(), kRW, 0, &again), STG_E_FILEALREADYEXISTS);
  IStream* s = nullptr;
  EXPECT_EQ(root->OpenStream(u"nope", nullptr, kRead, 0, &s), STG_E_FILENOTFOUND);
  ASSERT_EQ(root->CreateStream(u"x", kCreate, 0, 0, &s), S_OK);
  s->Release();
  EXPECT_EQ(root->CreateStream(u"x", kRW, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  IStorage* sub = nullptr;
  // A stream asked for as a storage counts as not found.
  EXPECT_EQ(root->OpenStorage(u"x", nullptr, kRead, nullptr, 0, &sub), STG_E_FILENOTFOUND);
  // A directory entry has room for 31 characters and the terminator; this name has 40.
  EXPECT_EQ(root->CreateStream(u"this name is far too long for the format", kCreate, 0, 0, &s),
            STG_E_INVALIDNAME);
  EXPECT_EQ(root->CreateStream(u"a/b", kCreate, 0, 0, &s), STG_E_INVALIDNAME);
  // A stream opened read-only refuses writes.
  ASSERT_EQ(root->OpenStream(u"x", nullptr, kRead, 0, &s), S_OK);
  EXPECT_EQ(s->Write("a", 1, nullptr), STG_E_ACCESSDENIED);
  s->Release();
  // A destroyed element's open stream is reverted.
  ASSERT_EQ(root->OpenStream(u"x", nullptr, kRW, 0, &s), S_OK);
  ASSERT_EQ(root->DestroyElement(u"x"), S_OK);
  // The pointer outlives its element: calls fail with this code, but it must still be released.
  EXPECT_EQ(s->Write("a", 1, nullptr), STG_E_REVERTED);
  s->Release();
  root->Release();

  // Not null at first, so the check shows that the failed call clears it.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kSubClass, nullptr, 5, IID_IUnknown, &obj), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  // The second call on a thread reports S_FALSE but counts too, so two calls to OleUninitialize
  // follow.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
}

TEST_P(CompoundFileOfSectors, SeekIsSixtyFourBitAndGapsReadAsZeros) {
  IStorage* root = Create("k.cfb");
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"x", kCreate, 0, 0, &s), S_OK);
  LARGE_INTEGER at;
  ULARGE_INTEGER pos;
  // Past the end of an empty stream. The seek alone changes no size; the write after it makes the
  // stream 6003 bytes long.
  at.QuadPart = 6000;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6000u);
  ASSERT_EQ(s->Write("xyz", 3, nullptr), S_OK);
  at.QuadPart = 0;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6003u);
  at.QuadPart = -3;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6000u);
  // From 6000 this would lead to -1000, before the start, and is refused.
  at.QuadPart = -7000;
  EXPECT_EQ(s->Seek(at, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  // Far beyond 32 bits, so a position cut to 32 bits would come back as 0.
  at.QuadPart = int64_t{1} << 40;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, uint64_t{1} << 40);
  char c;
  ULONG got = 9;
  // Reading past the end is not an error: it succeeds with no bytes, and the count is set to 0.
  EXPECT_EQ(s->Read(&c, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
  // The stream cannot grow to this size, and the failed write must leave it at 6003 bytes, as
  // checked below.
  EXPECT_EQ(s->Write("a", 1, nullptr), STG_E_MEDIUMFULL);
  s->Release();
  auto data = GetStream(root, "x");
  ASSERT_EQ(data.size(), 6003u);
  // The gap before the three bytes was never written.
  EXPECT_TRUE(std::all_of(data.begin(), data.begin() + 6000, [](uint8_t b) { return b == 0; }));
  root->Release();
}

TEST_P(CompoundFileOfSectors, StorageCopyToAnotherFile) {
  IStorage* a = Create("src.cfb");
  a->SetClass(kRootClass);
  IStorage* sub = nullptr;
  ASSERT_EQ(a->CreateStorage(u"Sub", kCreate, 0, 0, &sub), S_OK);
  sub->SetClass(kSubClass);
  ASSERT_EQ(PutStream(sub, "in", Pattern(7000, 1)), S_OK);
  ASSERT_EQ(PutStream(a, "top", Pattern(70, 2)), S_OK);
  IStorage* b = Create("dst.cfb");
  // The target already has a shorter "top", which the copy must replace.
  ASSERT_EQ(PutStream(b, "top", Pattern(10, 3)), S_OK);
  ASSERT_EQ(a->CopyTo(0, nullptr, nullptr, b), S_OK);
  // A storage cannot be copied into one of its own children.
  EXPECT_EQ(a->CopyTo(0, nullptr, nullptr, sub), STG_E_ACCESSDENIED);
  sub->Release();
  a->Release();
  b->Release();
  // The listings hold the classes, names, sizes and checksums, so equality covers the root's class
  // as well. It also shows that the refused copy left nothing behind in the source.
  EXPECT_EQ(OleCheck(dir.File("src.cfb")), OleCheck(dir.File("dst.cfb")));
}

}  // namespace
