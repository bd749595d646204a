// Writers stopped at every file-changing call (before it, or after half of its bytes) leave a file
// that opens with an error or holds exactly the old or the new content: never a mix that reads
// as good.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "OleTestUtil.h"
#include "ole/ole.h"
#include "support/StopShim.h"

using namespace oletest;

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

using Content = std::map<std::string, std::vector<uint8_t>>;

void Put(IStorage* stg, const char* name, const std::vector<uint8_t>& data) {
  IStream* s = nullptr;
  if (FAILED(stg->CreateStream(U16(name).c_str(), kCreate, 0, 0, &s))) return;
  s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  s->Release();
}

void WriteAt(IStorage* stg, const char* name, uint64_t at, const std::vector<uint8_t>& data) {
  IStream* s = nullptr;
  if (FAILED(stg->OpenStream(U16(name).c_str(), nullptr, kRW, 0, &s))) return;
  LARGE_INTEGER pos;
  pos.QuadPart = static_cast<decltype(pos.QuadPart)>(at);
  s->Seek(pos, STREAM_SEEK_SET, nullptr);
  s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  s->Release();
}

// Every top-level stream of the file, or false when it does not open or read without error.
bool Read(const std::string& path, Content* out) {
  out->clear();
  IStorage* root = nullptr;
  if (FAILED(StgOpenStorage(U16(path).c_str(), nullptr, kRead, nullptr, 0, &root))) return false;
  IEnumSTATSTG* en = nullptr;
  bool ok = SUCCEEDED(root->EnumElements(0, nullptr, 0, &en));
  STATSTG st;
  while (ok && en->Next(1, &st, nullptr) == S_OK) {
    IStream* s = nullptr;
    std::vector<uint8_t> bytes(st.cbSize.QuadPart);
    ULONG got = 0;
    ok = SUCCEEDED(root->OpenStream(st.pwcsName, nullptr, kRead, 0, &s)) &&
         SUCCEEDED(s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)) && got == bytes.size();
    if (s) s->Release();
    (*out)[U8(st.pwcsName)] = bytes;
    CoTaskMemFree(st.pwcsName);
  }
  if (en) en->Release();
  root->Release();
  return ok;
}

class StopPoint : public ::testing::Test {
 protected:
  std::string File() const { return dir.File("doc.cfb"); }

  void MakeOld() {
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfile(U16(File()).c_str(), kCreate, 0, &root), S_OK);
    Put(root, "Photo", Pattern(40000, 1));
    Put(root, "Small", Pattern(300, 2));
    Put(root, "Props", Pattern(2000, 3));
    root->Release();
    old = ReadBytes(File());
    ASSERT_TRUE(Read(File(), &oldContent));
  }

  void Restore() {
    WriteBytes(File(), old);
    std::filesystem::remove(File() + ".new");
  }

  // Runs the writer unstopped for the new content, then stopped at each call (sampled when
  // there are many), and tallies what a fresh reader finds.
  stopshim::Tally Run(const std::function<void()>& writer) {
    Restore();
    const long calls = stopshim::RunStopped(writer, 0, false);
    EXPECT_GT(calls, 0);
    Content fresh;
    EXPECT_TRUE(Read(File(), &fresh));
    EXPECT_NE(fresh, oldContent);
    return stopshim::Sweep(writer, calls, 200, [&] { Restore(); }, [&] {
      Content got;
      return !Read(File(), &got) ? stopshim::kError
             : got == oldContent ? stopshim::kOld
             : got == fresh      ? stopshim::kNew
                                 : stopshim::kMixed;
    });
  }

  TempDir dir;
  std::vector<uint8_t> old;
  Content oldContent;
};

TEST_F(StopPoint, CreatingOverAnExistingFile) {
  MakeOld();
  stopshim::Tally t = Run([&] {
    IStorage* root = nullptr;
    if (FAILED(StgCreateDocfile(U16(File()).c_str(), kCreate, 0, &root))) return;
    Put(root, "Photo", Pattern(60000, 4));
    Put(root, "Small", Pattern(500, 5));
    root->Release();
  });
  EXPECT_EQ(t.mixed, 0);
  EXPECT_EQ(t.errors, 0);  // the old file stays whole until the new one replaces it
}

TEST_F(StopPoint, TransactedCommit) {
  MakeOld();
  stopshim::Tally t = Run([&] {
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorage(U16(File()).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root))) return;
    WriteAt(root, "Photo", 10000, Pattern(15000, 6));
    WriteAt(root, "Small", 100, Pattern(100, 7));
    root->DestroyElement(u"Props");
    Put(root, "Added", Pattern(9000, 8));
    Put(root, "Mini", Pattern(700, 9));
    root->Commit(STGC_DEFAULT);
    root->Release();
  });
  EXPECT_EQ(t.mixed, 0);
}

// Writing in place without a transaction stays in place; a stop before its tables are complete
// leaves a file that opens with an error, never one that reads as good with a mix of both.
TEST_F(StopPoint, DirectModify) {
  MakeOld();
  const auto t = Run([&] {
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorage(U16(File()).c_str(), nullptr, kRW, nullptr, 0, &root))) return;
    WriteAt(root, "Photo", 10000, Pattern(15000, 6));
    Put(root, "Added", Pattern(9000, 8));
    root->Release();
  });
  EXPECT_EQ(t.mixed, 0);
  EXPECT_GT(t.olds, 0);
}

// A direct session that writes nothing leaves the file as it was, and one that completes leaves
// no mark: the next reader and writer open it.
TEST_F(StopPoint, DirectSessionsLeaveNoMark) {
  MakeOld();
  IStorage* root = nullptr;
  ASSERT_EQ(StgOpenStorage(U16(File()).c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
  root->Release();
  EXPECT_EQ(ReadBytes(File()), old);
  for (int session = 0; session < 3; ++session) {
    ASSERT_EQ(StgOpenStorage(U16(File()).c_str(), nullptr, kRW, nullptr, 0, &root), S_OK);
    WriteAt(root, "Photo", 1000u * session, Pattern(5000, 10 + session));
    root->Release();
    Content got;
    ASSERT_TRUE(Read(File(), &got)) << "session " << session;
  }
}

}  // namespace
