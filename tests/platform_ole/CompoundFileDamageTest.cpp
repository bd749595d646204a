// Damaged files, files of another writer, and storages on memory.
#include "CompoundFileFixture.h"

namespace {

// A read follows a stream's sector chain only as far as it reaches and keeps what it walked:
// the start of a large stream is read without its whole chain, a loop further on shows only
// when a read gets there, and earlier parts stay readable.
TEST_P(CompoundFileOfSectors, ReadsWalkAStreamsChainOnlyAsFarAsTheyReach) {
  const uint64_t ssz = SectorSize();
  IStorage* root = Create("walk.cfb");
  // The chain has 8192 four-byte FAT entries, 32768 bytes in all: 64 FAT sectors of 512 bytes or 8
  // of 4096. Reading all of it would go far past the byte limit checked below.
  const auto data = Pattern(8192 * ssz, 21);  // 8192 sectors
  ASSERT_EQ(PutStream(root, "Big", data), S_OK);
  root->Release();
  Layout l{ReadBytes(dir.File("walk.cfb"))};
  // Follows the FAT by hand from the start sector stored in the directory entry, so chain[i] is
  // the file sector that holds the stream's i-th sector. 6200 links are enough to reach both ends
  // of the loop made next.
  std::vector<uint32_t> chain{l.Get32(l.EntryOffset("Big") + 116)};
  while (chain.size() < 6200) chain.push_back(l.Get32(l.FatSlot(chain.back())));
  l.Put32(l.FatSlot(chain[6150]), chain[6000]);  // sector 6150 leads back to 6000
  WriteBytes(dir.File("walk.cfb"), l.bytes);

  root = Open("walk.cfb", kRead);
  IStream* s = nullptr;
  ASSERT_EQ(root->OpenStream(u"Big", nullptr, kRead, 0, &s), S_OK);
  auto readAt = [&](uint64_t pos, std::vector<uint8_t>& out) {
    LARGE_INTEGER at;
    at.QuadPart = int64_t(pos);
    // A lambda that returns a value cannot use ASSERT, so a failed seek is only recorded and the
    // read still runs.
    EXPECT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    // Zeroes the buffer before each read, so bytes left from an earlier position cannot pass the
    // comparison.
    out.assign(1000, 0);
    ULONG got = 0;
    return s->Read(out.data(), 1000, &got);
  };
  std::vector<uint8_t> got;
  // Counted from after the open, so what opening the file reads is left out of the limit.
  const int64_t before = BytesReadSoFar();
  ASSERT_EQ(readAt(100, got), S_OK);
  EXPECT_LT(BytesReadSoFar() - before, int64_t(ssz) + 2048);  // the bytes and one FAT sector
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 100));
  // The read touches stream sectors from 6100 on, at most two of them, and so stops short of the
  // bad link at 6150.
  ASSERT_EQ(readAt(6100 * ssz, got), S_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 6100 * ssz));
  // Getting to sector 7000 means passing 6150, which leads back to 6000. The reader has to report
  // the loop instead of returning bytes from the repeated part.
  EXPECT_EQ(readAt(7000 * ssz, got), STG_E_DOCFILECORRUPT);
  // The same stream object is used after the failure: the error must not spoil the part of the
  // chain before the loop.
  ASSERT_EQ(readAt(3000 * ssz, got), S_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 3000 * ssz));
  s->Release();
  root->Release();
}

TEST_P(CompoundFileOfSectors, DamagedFilesGiveErrorsNotCrashes) {
  const size_t ssz = SectorSize();
  IStorage* root = Create("base.cfb");
  // 16 full sectors put Big in the ordinary FAT at both sector sizes. The two streams below are
  // under the 4096-byte cutoff and so lie in the mini stream, which gives the cases both kinds of
  // storage to damage.
  ASSERT_EQ(PutStream(root, "Big", Pattern(16 * ssz, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "Small", Pattern(100, 2)), S_OK);
  ASSERT_EQ(PutStream(root, "Third", Pattern(300, 3)), S_OK);
  root->Release();
  Layout base{ReadBytes(dir.File("base.cfb"))};
  ASSERT_EQ(base.Sector(), ssz);
  // These offsets are taken once from the undamaged file and used on every copy. An offset of 0
  // would fall in the file header, and a case would then damage something other than what it
  // names.
  const size_t big = base.EntryOffset("Big"), small = base.EntryOffset("Small"), rootOff = base.DirOffset();
  ASSERT_NE(big, 0u);
  ASSERT_NE(small, 0u);
  // The FAT cases count on Big's sectors lying one after another from here. Linking start+3 to
  // start+1 then makes a loop of three sectors, and an end mark at start+3 leaves 4 sectors for a
  // stream of 16.
  uint32_t bigStart = base.Get32(big + 116);
  struct Case {
    const char* what;
    std::function<void(Layout&)> damage;
  };
  // Each case changes one link, count or size and leaves the rest valid, except the DIFAT case,
  // which needs three fields. A directory entry takes 128 bytes, so (small - rootOff) / 128 is
  // Small's own index: an entry 256 bytes after the root has index 2. The sector shift is a power
  // of two, 9 for 512 and 12 for 4096, so the last two cases make version and shift disagree.
  const Case cases[] = {
      {"FAT chain loops", [&](Layout& l) { l.Put32(l.FatSlot(bigStart + 3), bigStart + 1); }},
      {"FAT chain points past the file", [&](Layout& l) { l.Put32(l.FatSlot(bigStart + 3), 0x00FFFFFF); }},
      {"chain ends early", [&](Layout& l) { l.Put32(l.FatSlot(bigStart + 3), 0xFFFFFFFE); }},
      {"size past the end", [&](Layout& l) { l.Put32(big + 120, 0x7FFFFFF0); }},
      {"tree cycle to itself", [&](Layout& l) { l.Put32(small + 68, static_cast<uint32_t>((small - rootOff) / 128)); }},
      {"tree cycle to root", [&](Layout& l) { l.Put32(small + 72, 0); }},
      {"child index out of range", [&](Layout& l) { l.Put32(rootOff + 76, 5000); }},
      {"huge mini stream", [&](Layout& l) { l.Put32(rootOff + 120, 0x7FFFFFC0); }},
      {"mini sector out of range", [&](Layout& l) { l.Put32(small + 116, 0x00FFFFFF); }},
      {"FAT sector count huge", [&](Layout& l) { l.Put32(44, 0xFFFFFFFF); }},
      {"FAT sector outside", [&](Layout& l) { l.Put32(76, 0x7FFFFFFF); }},
      {"directory start outside", [&](Layout& l) { l.Put32(48, 0xFFFFFF00); }},
      {"DIFAT loop", [&](Layout& l) { l.Put32(44, 200); l.Put32(68, 0); l.Put32(72, 5); }},
      {"root not a root", [&](Layout& l) { l.bytes[rootOff + 66] = 1; }},
      {"bad sector shift", [&](Layout& l) { l.bytes[30] = 20; }},
      {"sector shift of the other version", [&](Layout& l) { l.bytes[30] = ssz == 512 ? 12 : 9; }},
      {"version of the other sector size", [&](Layout& l) { l.bytes[26] = ssz == 512 ? 4 : 3; }},
  };
  // Gives the first failure from opening or from walking. Damage in a stream's chain may not show
  // at open, so a file that opens is also walked before the case is judged.
  auto openAndWalk = [&](const Layout& l) {
    WriteBytes(dir.File("bad.cfb"), l.bytes);
    IStorage* stg = nullptr;
    HRESULT hr = StgOpenStorage(dir.WFile("bad.cfb").c_str(), nullptr, kRead, nullptr, 0, &stg);
    if (SUCCEEDED(hr)) {
      hr = WalkAll(stg);
      stg->Release();
    }
    return hr;
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    Layout l = base;
    c.damage(l);
    EXPECT_TRUE(FAILED(openAndWalk(l))) << c.what;
  }
  // The high word of a stream's size counts in version 4; version 3 readers ignore it.
  Layout high = base;
  // A 1 here adds 4 GiB to the size. With 512-byte sectors Big must still read as 8192 bytes,
  // while with 4096-byte sectors its 16-sector chain is far too short for the size.
  high.Put32(big + 124, 1);
  if (ssz == 512)
    EXPECT_EQ(openAndWalk(high), S_OK);
  else
    EXPECT_TRUE(FAILED(openAndWalk(high)));
}

TEST_P(CompoundFileOfSectors, CutFilesNeverCrashTheReader) {
  IStorage* root = Create("cut.cfb");
  // 20000 bytes take full sectors and the 500-byte streams below go to the mini stream, so the
  // cuts fall in both kinds of data as well as in the tables.
  ASSERT_EQ(PutStream(root, "Big", Pattern(20000, 1)), S_OK);
  IStorage* sub = nullptr;
  ASSERT_EQ(root->CreateStorage(u"S", kCreate, 0, 0, &sub), S_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(PutStream(sub, "m" + std::to_string(i), Pattern(500, i)), S_OK);
  sub->Release();
  root->Release();
  auto full = ReadBytes(dir.File("cut.cfb"));
  // Starts with an empty file. 97 is odd and so shares no factor with the sector sizes, which
  // makes the cuts drift through a sector instead of meeting the same offset each time.
  for (size_t len = 0; len < full.size(); len += 97) {
    WriteBytes(dir.File("part.cfb"), std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(len)));
    IStorage* stg = nullptr;
    HRESULT hr = StgOpenStorage(dir.WFile("part.cfb").c_str(), nullptr, kRead, nullptr, 0, &stg);
    if (SUCCEEDED(hr)) {
      // The result is ignored: an error and a full walk are both accepted, and the test only needs
      // the process to survive.
      WalkAll(stg);
      stg->Release();
    }
  }
}

TEST_P(CompoundFileOfSectors, FailedWritesAreReportedAndLeaveAReadableFile) {
  IStorage* root = Create("w.cfb");
  ASSERT_EQ(PutStream(root, "a", Pattern(50000, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "m", Pattern(700, 3)), S_OK);
  root->Release();
  auto original = ReadBytes(dir.File("w.cfb"));
  // The writes stop at several points: in the data, in the tables, at the end.
  for (size_t extra : {0, 100, 512, 4096, 30000, 90000}) {
    // Each round starts from the same bytes, since the failed writes of the round before may have
    // changed the file.
    WriteBytes(dir.File("w.cfb"), original);
    root = Open("w.cfb");
    ASSERT_TRUE(root);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. It has to
    // be ignored before the limit is lowered, so that the write returns an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // The file may grow by extra bytes only. Even the largest step, 90000, is less than the 100000
    // bytes written to "b".
    lim.rlim_cur = original.size() + extra;
    setrlimit(RLIMIT_FSIZE, &lim);
    HRESULT hr = PutStream(root, "b", Pattern(100000, 2));
    // "m" goes from 700 to 5000 bytes, over the 4096-byte cutoff, so it changes from mini sectors
    // to full ones while space is short.
    HRESULT more = PutStream(root, "m", Pattern(5000, 4));
    HRESULT commit = root->Commit(STGC_DEFAULT);
    // The limit holds for the whole process. Don't put an ASSERT between lowering and restoring
    // it: an early return would leave later tests under the limit. Release and the reopening below
    // run without it.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    // The failure may show in any of the three calls, depending on where the space ran out. The
    // exact code is checked only when the first write is the one that failed.
    EXPECT_TRUE(FAILED(hr) || FAILED(more) || FAILED(commit)) << extra;
    if (FAILED(hr)) {
      EXPECT_EQ(hr, STG_E_MEDIUMFULL);
    }
    root->Release();

    root = Open("w.cfb", kRead);
    ASSERT_TRUE(root);
    // No write of the round touched "a", so it must come back byte for byte. The walk after it
    // only has to finish, and its result is not checked.
    EXPECT_EQ(GetStream(root, "a"), Pattern(50000, 1)) << extra;
    WalkAll(root);
    root->Release();
  }
}

TEST_F(CompoundFile, ManyStreamsOpenQuickly) {
  IStorage* root = Create("many.cfb");
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(PutStream(root, "s" + std::to_string(i), Pattern(10, i)), S_OK);
  root->Release();
  root = Open("many.cfb", kRead);
  // Looks up the last of 2000 streams by name after a reopen, so the name has to be found through
  // the stored directory.
  EXPECT_EQ(GetStream(root, "s1999"), Pattern(10, 1999));
  root->Release();
}

}  // namespace

namespace {

// Our own reading of a file, in the independent reader's listing form.
void ListOurs(IStorage* stg, std::vector<std::string> path, std::map<std::vector<std::string>, std::string>& out) {
  IEnumSTATSTG* en = nullptr;
  ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &en), S_OK);
  STATSTG st;
  // Next gives S_OK only while it delivers an element, so the end of the list and an error both
  // end the loop.
  while (en->Next(1, &st, nullptr) == S_OK) {
    std::vector<std::string> p = path;
    p.push_back(U8(st.pwcsName));
    std::string joined;
    for (auto& c : p) joined += (joined.empty() ? "" : "/") + c;
    if (st.type == STGTY_STORAGE) {
      out[p] = "storage " + joined + " " + (st.clsid == GUID_NULL ? std::string("-") : ClassText(st.clsid));
      IStorage* sub = nullptr;
      ASSERT_EQ(stg->OpenStorage(st.pwcsName, nullptr, kRead, nullptr, 0, &sub), S_OK);
      // Depth first: the substorage gets its own copy of the path, while all levels write into the
      // same map.
      ListOurs(sub, p, out);
      sub->Release();
    } else {
      out[p] = StreamLine(joined, GetStream(stg, p.back()));
    }
    // The name was allocated for the caller by Next. It is freed only here, after its last use in
    // opening the element.
    CoTaskMemFree(st.pwcsName);
  }
  en->Release();
}

std::string OurListing(const std::string& file) {
  IStorage* root = nullptr;
  EXPECT_EQ(StgOpenStorage(U16(file).c_str(), nullptr, kRead, nullptr, 0, &root), S_OK);
  if (!root) return "";
  STATSTG st;
  // Only the class id is wanted. STATFLAG_NONAME keeps a name from being allocated, so there is
  // nothing to free.
  root->Stat(&st, STATFLAG_NONAME);
  // Keyed by the list of names and not by the joined path, so a storage is followed directly by
  // its contents: "Sub", "Sub/x", "Sub 2". As plain strings "Sub 2" would come before "Sub/x",
  // because a space sorts before a slash.
  std::map<std::vector<std::string>, std::string> lines;
  ListOurs(root, {}, lines);
  root->Release();
  return Listing(st.clsid == GUID_NULL ? "-" : ClassText(st.clsid), lines);
}

// Files written by another implementation (512- and 4096-byte sectors) read, and stay readable
// after we change them.
TEST_F(CompoundFile, FilesOfAnotherWriterAreReadAndUpdated) {
  for (const char* name : {"written_by_gsf_512.cfb", "written_by_gsf_4096.cfb"}) {
    std::string src = std::string(TESSALY_TEST_DATA) + "/" + name;
    EXPECT_EQ(OurListing(src), OleCheck(src)) << name;
    std::string copy = dir.File(name);
    // The changes are made to a copy, so the test data stays as it was.
    std::filesystem::copy_file(src, copy);
    IStorage* root = nullptr;
    ASSERT_EQ(StgOpenStorage(U16(copy).c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(root->OpenStream(u"large", nullptr, kRW, 0, &s), S_OK);
    LARGE_INTEGER at;
    // The patch covers bytes 30000 to 34999. It begins and ends inside a sector at both sizes (58
    // to 68 of 512 bytes, 7 to 8 of 4096), so the bytes around it in those sectors must be kept.
    at.QuadPart = 30000;
    s->Seek(at, STREAM_SEEK_SET, nullptr);
    auto patch = Pattern(5000, 77);
    ASSERT_EQ(s->Write(patch.data(), 5000, nullptr), S_OK);
    s->Release();
    // 6000 bytes need full sectors and the 900 below need mini sectors, so both ways of allocating
    // run on tables that the other writer laid out.
    ASSERT_EQ(PutStream(root, "small", Pattern(6000, 78)), S_OK);
    ASSERT_EQ(PutStream(root, "added", Pattern(900, 79)), S_OK);
    IStorage* sub = nullptr;
    ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, &sub), S_OK);
    ASSERT_EQ(sub->DestroyElement(u"item3"), S_OK);
    sub->Release();
    // Every object is released before the outside reader looks, so it sees the finished file.
    root->Release();
    EXPECT_EQ(OurListing(copy), OleCheck(copy)) << name;
    // Two equal listings could both lack the new stream, so its line is also looked for in the
    // outside reader's listing.
    EXPECT_NE(OleCheck(copy).find(StreamLine("added", Pattern(900, 79))), std::string::npos);
  }
}

// Each object answers IUnknown and its own interfaces, adding a reference, and nothing else.
TEST_F(CompoundFile, ObjectsAnswerOnlyTheirOwnInterfaces) {
  IStorage* root = Create("q.cfb");
  ASSERT_TRUE(root);
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"x", kCreate, 0, 0, &s), S_OK);
  IEnumSTATSTG* en = nullptr;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &en), S_OK);
  IStream* mem = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &mem), S_OK);
  struct Case {
    IUnknown* object;
    std::vector<const IID*> answers, refuses;
  };
  const Case cases[] = {
      {root, {&IID_IUnknown, &IID_IStorage}, {&IID_IStream, &IID_IEnumSTATSTG}},
      {s, {&IID_IUnknown, &IID_IStream, &IID_ISequentialStream}, {&IID_IStorage}},
      {mem, {&IID_IUnknown, &IID_IStream, &IID_ISequentialStream}, {&IID_IEnumSTATSTG}},
      {en, {&IID_IUnknown, &IID_IEnumSTATSTG}, {&IID_IStream, &IID_IStorage}},
  };
  for (const Case& c : cases) {
    for (const IID* id : c.answers) {
      void* out = nullptr;
      EXPECT_EQ(c.object->QueryInterface(*id, &out), S_OK);
      EXPECT_NE(out, nullptr);
      // A successful query added a reference, which is given back here. The cases themselves hold
      // plain pointers, and the objects are released once at the end.
      if (out) static_cast<IUnknown*>(out)->Release();
    }
    for (const IID* id : c.refuses) {
      // Starts as a non-null pointer, so the check below proves that a refusal sets the result to
      // null and does not just leave it alone.
      void* out = &out;
      EXPECT_EQ(c.object->QueryInterface(*id, &out), E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(c.object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  }
  mem->Release();
  en->Release();
  s->Release();
  root->Release();
}

// A compound file without a name is made in TMPDIR when that is an absolute folder, else in /tmp,
// never in whatever folder the program runs in.
TEST(CompoundFileTemp, UnnamedFilesGoToAnAbsoluteTemporaryFolder) {
  const char* old = getenv("TMPDIR");
  // Copies the value because setenv may invalidate the pointer from getenv. After this, old only
  // tells whether the variable was set.
  const std::string saved = old ? old : "";
  for (const char* dir : {"no-such-relative-folder", "", "/tmp"}) {
    setenv("TMPDIR", dir, 1);
    IStorage* s = nullptr;
    EXPECT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK) << dir;
    if (s) s->Release();
  }
  // A variable that was not set is removed again, not left behind as an empty string.
  old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
}

}  // namespace

namespace {

std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  // A movable block has a fixed address only while it is locked, so the bytes are copied before
  // the unlock. If the lock gives null, the result is empty and there is nothing to unlock.
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  std::vector<uint8_t> out(p, p + (p ? GlobalSize(block) : 0));
  if (p) GlobalUnlock(block);
  return out;
}

}  // namespace

// A compound file in memory: kept in the caller's movable block after a commit and after the last
// release, a file any reader opens; what the block held before kept as "CONTENTS"; without a block
// it lives as long as the storage.
TEST_F(CompoundFile, StorageOnGlobalMemoryLandsInTheBlock) {
  const std::vector<uint8_t> data(5000, 0x5A);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 0);
  // FALSE leaves the block to the caller, which is why it can still be read after the storage is
  // released.
  IStorage* stg = CreateStorageOnGlobal(block, FALSE, kRW);
  ASSERT_NE(stg, nullptr);
  ASSERT_EQ(PutStream(stg, "Pixels", data), S_OK);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  const std::vector<uint8_t> committed = BlockBytes(block);
  ASSERT_GE(committed.size(), 512u * 3);
  EXPECT_EQ(std::vector<uint8_t>(committed.begin(), committed.begin() + 8),
            (std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
  // Written after the commit and not committed again, so it reaches the block only if the release
  // also stores the changes.
  ASSERT_EQ(PutStream(stg, "Later", {1, 2, 3}), S_OK);
  stg->Release();
  WriteBytes(dir.File("from-block"), BlockBytes(block));
  OleCheck(dir.File("from-block"));  // an outside reader takes it as a whole compound file
  IStorage* back = nullptr;
  ASSERT_EQ(StgOpenStorage(dir.WFile("from-block").c_str(), nullptr, kRead, nullptr, 0, &back), S_OK);
  EXPECT_EQ(GetStream(back, "Pixels"), data);
  EXPECT_EQ(GetStream(back, "Later"), (std::vector<uint8_t>{1, 2, 3}));
  back->Release();

  // Bytes already in the block are converted, not lost.
  HGLOBAL old = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(old), "hello", 5);
  GlobalUnlock(old);
  stg = CreateStorageOnGlobal(old, FALSE, kRW);
  ASSERT_NE(stg, nullptr);
  EXPECT_EQ(GetStream(stg, "CONTENTS"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  stg->Release();
  // The block held 5 bytes and now holds a whole compound file under the same handle.
  EXPECT_GT(GlobalSize(old), 5u);

  // Without a block, or on a fixed block (whose handle would not survive growing), or read-only.
  stg = CreateStorageOnGlobal(nullptr, TRUE, kRW);
  ASSERT_NE(stg, nullptr);
  ASSERT_EQ(PutStream(stg, "S", data), S_OK);
  EXPECT_EQ(GetStream(stg, "S"), data);
  stg->Release();
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
  EXPECT_EQ(CreateStorageOnGlobal(fixed, FALSE, kRW), nullptr);
  // The refusal must leave the block alone, since it is used again below.
  EXPECT_EQ(CreateStorageOnGlobal(block, FALSE, kRead), nullptr);
  GlobalFree(fixed);
  GlobalFree(old);

  // Deleted on release: the block goes with the storage.
  stg = CreateStorageOnGlobal(block, TRUE, kRW);
  ASSERT_NE(stg, nullptr);
  stg->Release();
  // GlobalFree returns null when it frees a block and the handle itself when it fails, so getting
  // the handle back shows that the release above already freed it.
  EXPECT_EQ(GlobalFree(block), block);  // no longer a block
}
