// Locating a missing file through a TARN file reference: the search, the questions and the result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/FileType.h"
#include "foundation/Search.h"
#include "foundation/StreamFixture.h"
#include "imagekit/core/TarnFileName.h"

namespace {

std::vector<std::string>& Candidates() {
  static std::vector<std::string> c;
  return c;
}
std::vector<std::string>& Asked() {
  static std::vector<std::string> a;
  return a;
}
std::deque<short>& Answers() {
  static std::deque<short> a;
  return a;
}
int gSearches = 0;

// Stands in for the search over every volume: offers each candidate to the observer in turn.
int32_t OfferCandidates(const MBString&, const FileTypePtr&, NFSName& out, SearchObserver* observer) {
  ++gSearches;
  for (const std::string& path : Candidates()) {
    NFSName candidate(path.c_str());
    if (!observer || observer->Accept(candidate)) {
      out = candidate;
      return 2;
    }
  }
  return 1;
}

// The user: each question is recorded with its buttons and answered from the queue (the second
// button when it is empty).
short Prompt(const String& message, const String& first, const String& second) {
  Asked().push_back(std::string(message.CStr()) + " [" + first.CStr() + "/" + second.CStr() + "]");
  if (Answers().empty()) return 1;
  const short a = Answers().front();
  Answers().pop_front();
  return a;
}

// A locator's search with its own window: answers as told.
struct Locator : TMissingFileResolver {
  int32_t result;
  std::string path;
  int calls = 0;
  Locator(int32_t r, std::string p) : result(r), path(std::move(p)) {}
  int32_t Search(const MBString&, const FileTypePtr&, NFSName& out, ListHandle*, const NFSName& folder) override {
    ++calls;
    EXPECT_FALSE(folder.Get());  // no drive given
    if (result == 2) out = NFSName(path.c_str());
    return result;
  }
};

class TarnFileNameTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Candidates().clear();
    Asked().clear();
    Answers().clear();
    gSearches = 0;
    SetLocateSearch(&OfferCandidates);
    SetLocatePrompt(&Prompt);
  }
  void TearDown() override {
    SetLocateSearch(nullptr);
    SetLocatePrompt(nullptr);
    TempDirTest::TearDown();
  }
  TarnFileName Missing() {
    return TarnFileName(NFSName(Path("gone/photo.trn").c_str()), FileTypePtr::ConstructFromCode(TypeCode("TARN")));
  }
  static std::string NativePath(const FicNom& f) {
    MBString path;
    f->GetNativePath(path);
    return path.CStr();
  }
};

TEST_F(TarnFileNameTest, PresentOrUnnamedFilesAreNotLocated) {
  TarnFileName none;
  EXPECT_EQ(none.GetFileType()->GetTypeCode(), TypeCode("TARN"));  // a TARN reference from the start
  EXPECT_EQ(none.Locate(nullptr), -43);
  Put("here.trn", B({1}));
  TarnFileName present(NFSName(Path("here.trn").c_str()));
  Locator locator(2, Path("elsewhere.trn"));
  EXPECT_EQ(present.Locate(&locator), -43);
  EXPECT_EQ(present.Locate(nullptr), -43);
  EXPECT_EQ(locator.calls, 0);
  EXPECT_EQ(gSearches, 0);
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(present.GetFileType()->GetTypeCode(), TypeCode("TARN"));
}

// A search window's find is still put to the user; only "Use" takes it, with the found file's type.
TEST_F(TarnFileNameTest, LocatorResultsAndTheQuestion) {
  Put("found.trn", B({1}));
  Put("found.dat", B({1}));
  struct Case {
    int32_t result;
    short answer;  // 0 Use, 1 Skip
    const char* file;
    bool taken;
    uint32_t type;  // after the call
  } cases[] = {{0, 0, "found.trn", false, TypeCode("TARN")}, {1, 0, "found.trn", false, TypeCode("TARN")},
               {3, 0, "found.trn", false, TypeCode("TARN")}, {2, 1, "found.trn", false, TypeCode("TARN")},
               {2, 0, "found.trn", true, TypeCode("TARN")},  {2, 0, "found.dat", true, 0}};
  for (const Case& c : cases) {
    Asked().clear();
    Answers() = {c.answer};
    TarnFileName ref = Missing();
    Locator locator(c.result, Path(c.file));
    EXPECT_EQ(ref.Locate(&locator), c.taken ? 0 : -43) << c.result << " " << c.answer;
    EXPECT_EQ(locator.calls, 1);
    EXPECT_EQ(Asked().size(), c.result == 2 ? 1u : 0u);
    EXPECT_EQ(NativePath(ref), c.taken ? Path(c.file) : Path("gone/photo.trn"));
    EXPECT_EQ(ref.GetFileType()->GetTypeCode(), c.type) << c.file;
  }
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0], "The file \"photo.trn\" was not found. Use \"" + Path("found.dat") + "\" instead? [Use/Skip]");
  // Names are put into the question as they are.
  Asked().clear();
  TarnFileName percent(NFSName(Path("gone/100%s.trn").c_str()), FileTypePtr::ConstructFromCode(TypeCode("TARN")));
  Locator locator(2, Path("found.trn"));
  EXPECT_EQ(percent.Locate(&locator), -43);
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0], "The file \"100%s.trn\" was not found. Use \"" + Path("found.trn") + "\" instead? [Use/Skip]");
}

// Without a search window the volumes are searched only when the user agrees, and every file
// found is put to the user before it stands for the missing one.
TEST_F(TarnFileNameTest, WithoutAWindowTheUserIsAskedFirst) {
  Put("a/photo.trn", B({1}));
  Put("b/photo.trn", B({1}));
  Candidates() = {Path("a/photo.trn"), Path("b/photo.trn")};
  TarnFileName ref = Missing();
  EXPECT_EQ(ref.Locate(nullptr), -43);  // no answer: nothing searched
  EXPECT_EQ(gSearches, 0);
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0], "The file \"photo.trn\" was not found. Search the disks for it? [Search/Skip]");

  Asked().clear();
  Answers() = {0, 1, 1};  // search; skip both
  EXPECT_EQ(ref.Locate(nullptr), -43);
  EXPECT_EQ(Asked().size(), 3u);
  EXPECT_EQ(NativePath(ref), Path("gone/photo.trn"));

  Asked().clear();
  Answers() = {0, 1, 0};  // search; skip the first, use the second
  EXPECT_EQ(ref.Locate(nullptr), 0);
  EXPECT_EQ(Asked().size(), 3u);
  EXPECT_EQ(NativePath(ref), Path("b/photo.trn"));
}

// A search that goes on asks, now and then, whether to go on; "Stop" ends it with nothing taken.
TEST_F(TarnFileNameTest, ALongSearchCanBeStopped) {
  SetLocateSearch([](const MBString&, const FileTypePtr&, NFSName&, SearchObserver* observer) -> int32_t {
    for (int i = 0; i < 1000; ++i) {
      usleep(1000);
      if (!observer->ShouldContinue()) return 3;
    }
    return 0;
  });
  SetLocatePatience(5);
  Answers() = {0, 0, 1};  // search; keep searching; stop
  TarnFileName ref = Missing();
  EXPECT_EQ(ref.Locate(nullptr), -43);
  ASSERT_EQ(Asked().size(), 3u);
  EXPECT_EQ(Asked()[2], "Still looking for \"photo.trn\". Keep searching? [Keep searching/Stop]");
  SetLocatePatience(0);
}

}  // namespace
