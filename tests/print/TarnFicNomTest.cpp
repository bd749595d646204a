#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileType.h"
#include "foundation/StreamFixture.h"
#include "print/TarnFicNom.h"

namespace {

std::vector<std::string>& Candidates() {
  static std::vector<std::string> c;
  return c;
}
std::vector<std::string>& Asked() {
  static std::vector<std::string> a;
  return a;
}
// SetUp does not reset this, so a test that reaches the question sets it first.
bool gAnswer = false;

// Stands in for the search over every volume: offers each candidate to the observer in turn.
int32_t OfferCandidates(const MBString&, const FileTypePtr&, NFSName& out, SearchObserver* observer) {
  // The first accepted candidate ends the search with 2; when all are refused the result is 1 and
  // the output name is untouched. With no observer the first candidate is taken.
  for (const std::string& path : Candidates()) {
    NFSName candidate(path.c_str());
    if (!observer || observer->Accept(candidate)) {
      out = candidate;
      return 2;
    }
  }
  return 1;
}

// A locator's search with its own dialog: answers as told.
struct Locator : SearchTask {
  int32_t result;
  std::string path;
  int calls = 0;
  Locator(int32_t r, std::string p) : result(r), path(std::move(p)) {}
  int32_t Search(const MBString&, const FileTypePtr&, NFSName& out, ListHandle*, const NFSName& folder) override {
    ++calls;
    EXPECT_FALSE(folder.Get());  // no drive given
    // The name is written for result 2 alone, so the other results cannot change the reference
    // through it.
    if (result == 2) out = NFSName(path.c_str());
    return result;
  }
};

class TarnFicNomTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Candidates().clear();
    Asked().clear();
    SetLocateSearch(&OfferCandidates);
    // Recorded before answering, so refused candidates are counted too.
    SetLocateConfirm([](const char* missing, const char* path) {
      Asked().push_back(std::string(missing) + " -> " + path);
      return gAnswer;
    });
  }
  void TearDown() override {
    SetLocateSearch(nullptr);
    SetLocateConfirm(&AskToUseFoundFile);
    TempDirTest::TearDown();
  }
  // Nothing here creates the "gone" folder, so this name has no file behind it.
  TarnFicNom Missing() {
    return TarnFicNom(NFSName(Path("gone/photo.trn").c_str()), FileTypePtr::ConstructFromCode(TypeCode("TARN")));
  }
};

TEST_F(TarnFicNomTest, PresentOrUnnamedFilesAreNotLocated) {
  TarnFicNom none;
  EXPECT_EQ(none.Locate(nullptr), -43);
  Put("here.trn", B({1}));
  TarnFicNom present(NFSName(Path("here.trn").c_str()), FileTypePtr::ConstructFromCode(TypeCode("TARN")));
  // This locator would succeed if asked, so zero calls shows that Locate stops before the search.
  Locator locator(2, Path("elsewhere.trn"));
  EXPECT_EQ(present.Locate(&locator), -43);
  EXPECT_EQ(locator.calls, 0);
  EXPECT_EQ(present.GetFileType()->GetTypeCode(), TypeCode("TARN"));
}

TEST_F(TarnFicNomTest, LocatorResults) {
  Put("found.trn", B({1}));
  // Only 2 counts as found: the reference then takes the new path and its type code drops to 0.
  // After 0, 1 or 3 both stay as they were.
  for (int32_t result : {0, 1, 3, 2}) {
    TarnFicNom ref = Missing();
    Locator locator(result, Path("found.trn"));
    EXPECT_EQ(ref.Locate(&locator), result == 2 ? 0 : -43) << result;
    EXPECT_EQ(locator.calls, 1);
    MBString path;
    ref->GetNativePath(path);
    EXPECT_EQ(std::string(path.CStr()), result == 2 ? Path("found.trn") : Path("gone/photo.trn")) << result;
    EXPECT_EQ(ref.GetFileType()->GetTypeCode(), result == 2 ? 0u : TypeCode("TARN")) << result;
  }
}

// Without a locator, a same-named file found on some volume is put to the user before it stands
// for the missing one; declined, the reference keeps its name.
TEST_F(TarnFicNomTest, FoundFilesAreNotTakenWithoutAsking) {
  // Neither file is created, so the outcome rests on the answer alone.
  Candidates() = {Path("a/photo.trn"), Path("b/photo.trn")};
  gAnswer = false;
  TarnFicNom ref = Missing();
  EXPECT_EQ(ref.Locate(nullptr), -43);
  // A refusal moves on to the next candidate, hence two questions.
  EXPECT_EQ(Asked().size(), 2u);
  MBString path;
  ref->GetNativePath(path);
  EXPECT_EQ(std::string(path.CStr()), Path("gone/photo.trn"));

  Asked().clear();
  gAnswer = true;
  // The same reference can be located again, because the refusals left it missing.
  EXPECT_EQ(ref.Locate(nullptr), 0);
  ASSERT_EQ(Asked().size(), 1u);
  // The question names the missing file without its folder, but the candidate by its full path.
  EXPECT_EQ(Asked()[0], "photo.trn -> " + Path("a/photo.trn"));
  ref->GetNativePath(path);
  EXPECT_EQ(std::string(path.CStr()), Path("a/photo.trn"));
}

}  // namespace
