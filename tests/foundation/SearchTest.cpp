/*
 * Runs the name search over a small folder tree on disk and checks which names come back.
 * SearchTest builds the tree afresh in SetUp, the tests start FindAll, FindFirst, List or
 * ListByType from one of its folders, and Natives turns the hits into a set of native paths, so
 * the order in which a folder is read does not matter. Recorder is handed in as the observer where
 * a test has to count notifications, stop the search or refuse a name. The last tests use the
 * search to redirect a reference to a moved file, and check the path worked out for a file beside
 * a moved project.
 */
#include <set>
#include <string>

#include "NameFixture.h"
#include "foundation/FileType.h"
#include "foundation/FicNom.h"
#include "foundation/Search.h"

namespace {

// A set drops duplicates as well as order, so a name listed twice shows up only in a check of
// Count().
std::set<std::string> Natives(const ListHandle& list) {
  std::set<std::string> out;
  for (uint32_t i = 0; i < list.Count(); ++i) out.insert(NativeOf(NameAt(list, i)));
  return out;
}

// Counts every notification in calls and then passes folder begins and ends on to the base.
// Nesting() is not defined here, so without the base calls its check in the tests would say
// nothing about the search.
class Recorder : public SearchObserver {
 public:
  std::vector<std::string> folders;
  int calls = 0;
  int stopAfter = -1;  // ShouldContinue answers 0 once this many folders have begun
  std::string reject;
  void BeginItem(const MBString& item) override {
    ++calls;
    folders.push_back(S(item));
    SearchObserver::BeginItem(item);
  }
  void EndItem() override {
    ++calls;
    SearchObserver::EndItem();
  }
  // Refuses exactly one leaf name, extension included: with reject set to "photo.jpg", photo.tif
  // and photo still pass.
  int32_t Accept(const NFSName& n) override {
    ++calls;
    MBString name;
    n->Name(name);
    return S(name) != reject;
  }
  int32_t ShouldContinue() override {
    ++calls;
    // With stopAfter 0 the first question is already answered 0, because 0 < 0 is false; with -1
    // the answer is 1 however many folders have begun.
    return stopAfter < 0 || static_cast<int>(folders.size()) < stopAfter;
  }
};

class SearchTest : public NameTest {
 protected:
  void SetUp() override {
    NameTest::SetUp();
    // Parents stand before their children, since each call makes one folder of the path.
    for (const char* d : {"t", "t/a", "t/a/b", "t/.hidden", "t/c"}) Mkdir(d);
    // Nine files, seven of them ending in jpg in small or capital letters and two of those seven
    // in the dot folder. The counts in the tests below depend on this, so a file added here
    // changes them.
    for (const char* f : {"t/photo.jpg", "t/photo.tif", "t/photo", "t/photo1.jpg", "t/a/photo.JPG", "t/a/b/deep.jpg",
                          "t/.hidden/deep.jpg", "t/.hidden/photo.jpg", "t/c/deep.jpg"})
      Write(f);
    jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  }
  FileTypePtr jpeg;
};

TEST_F(SearchTest, FindAllMatchesNameWithAnyExtension) {
  ListHandle hits;
  // The third argument chooses the depth: 0 stays in the folder itself, 1 goes down into its
  // subfolders.
  N("t")->FindAll(hits, MBString("photo"), 0, nullptr);
  // The name without its extension must match as a whole, so photo1.jpg is not a hit for "photo".
  EXPECT_EQ(Natives(hits), (std::set<std::string>{P("t/photo.jpg"), P("t/photo.tif"), P("t/photo")}));
  N("t")->FindAll(hits, MBString("photo"), 1, nullptr);
  // One more hit than before, from t/a. The photo.jpg in t/.hidden stays out because FindAll does
  // not enter dot folders.
  EXPECT_EQ(Natives(hits),
            (std::set<std::string>{P("t/photo.jpg"), P("t/photo.tif"), P("t/photo"), P("t/a/photo.JPG")}));
  N("t")->FindAll(hits, MBString("*"), 0, nullptr);
  EXPECT_EQ(hits.Count(), 9u);  // includes the folders and "." and ".."-free names only
}

// Every match below the folder is found, several in one subfolder and more further down.
TEST_F(SearchTest, FindAllFindsEveryMatchInNestedFolders) {
  // The folder m has no file of its own, so every hit must come from going down at least one
  // level.
  for (const char* d : {"m", "m/sub", "m/sub/deeper"}) Mkdir(d);
  for (const char* f : {"m/sub/photo.jpg", "m/sub/photo.tif", "m/sub/deeper/photo.png", "m/sub/deeper/photo"})
    Write(f);
  ListHandle hits;
  N("m")->FindAll(hits, MBString("photo"), 1, nullptr);
  EXPECT_EQ(Natives(hits), (std::set<std::string>{P("m/sub/photo.jpg"), P("m/sub/photo.tif"),
                                                  P("m/sub/deeper/photo.png"), P("m/sub/deeper/photo")}));
  // A typed first match still stops the search.
  NFSName found;
  // Of the four files named photo only one is a .jpg, so the answer does not depend on the order
  // in which the folder is read.
  EXPECT_EQ(N("m")->FindFirst(MBString("photo"), jpeg, 1, found, nullptr, nullptr), kSearchFound);
  EXPECT_EQ(NativeOf(found), P("m/sub/photo.jpg"));
}

TEST_F(SearchTest, FindFirstStopsAtTheFirstTypedMatch) {
  Recorder obs;
  NFSName found;
  ListHandle hits;
  MakeNameList(hits);
  // Below t/a there is a single file named deep, which fixes both the name found and the one entry
  // expected in hits.
  EXPECT_EQ(N("t/a")->FindFirst(MBString("deep"), jpeg, 1, found, &hits, &obs), kSearchFound);
  EXPECT_EQ(NativeOf(found), P("t/a/b/deep.jpg"));
  EXPECT_EQ(hits.Count(), 1u);
  // The match lies in a subfolder and ends the search early, yet each folder begun must also have
  // been ended.
  EXPECT_EQ(obs.Nesting(), 0);
  // Neither a list nor an observer is required; both may be null.
  EXPECT_EQ(N("t")->FindFirst(MBString("nothing"), jpeg, 1, found, nullptr, nullptr), kSearchNothing);
  NFSName none;
  EXPECT_EQ(N("t")->FindFirst(MBString("photo"), jpeg, 0, none, nullptr, nullptr), kSearchFound);
}

TEST_F(SearchTest, DotFoldersAreNotSearchedButAreListedByType) {
  ListHandle hits;
  N("t")->FindAll(hits, MBString("deep"), 1, nullptr);
  // The tree has three files named deep. The one in t/.hidden is missing here, while ListByType
  // reports it below.
  EXPECT_EQ(Natives(hits), (std::set<std::string>{P("t/a/b/deep.jpg"), P("t/c/deep.jpg")}));
  ListHandle typed;
  N("t")->ListByType(typed, jpeg, 1, nullptr);
  EXPECT_TRUE(Natives(typed).count(P("t/.hidden/deep.jpg")));
  // The type is recognised from the extension whatever its case, so .JPG counts as jpeg.
  EXPECT_TRUE(Natives(typed).count(P("t/a/photo.JPG")));
  EXPECT_FALSE(Natives(typed).count(P("t/photo.tif")));
}

TEST_F(SearchTest, ObserverStopsAndFilters) {
  Recorder stop;
  stop.stopAfter = 0;
  NFSName found;
  // A stopped search has a result of its own, so a caller can tell it from one that ran to the end
  // without a match.
  EXPECT_EQ(N("t")->FindFirst(MBString("deep"), jpeg, 1, found, nullptr, &stop), kSearchStopped);
  Recorder filter;
  filter.reject = "photo.jpg";
  ListHandle hits;
  N("t")->FindAll(hits, MBString("photo"), 0, &filter);
  EXPECT_EQ(Natives(hits), (std::set<std::string>{P("t/photo.tif"), P("t/photo")}));
  Recorder onFile;
  ListHandle none;
  // Listing something that is not a folder leaves the list empty and does not notify the observer
  // even once.
  N("t/photo.jpg")->List(none, &onFile);
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(onFile.calls, 0);
  N("t/a")->List(none, &onFile);
  // List gives the direct entries, folders among them, and does not go down: t/a/b is there but
  // not the deep.jpg inside it.
  EXPECT_EQ(Natives(none), (std::set<std::string>{P("t/a/b"), P("t/a/photo.JPG")}));
}

TEST_F(SearchTest, SymbolicLinksAreNeverFollowedIntoALoop) {
  // The first link leads from t/a back up to t, which would make the walk endless. The second
  // would reach t/a/b/deep.jpg a second time by way of t/c/up.
  ASSERT_EQ(symlink(P("t").c_str(), P("t/a/loop").c_str()), 0);
  ASSERT_EQ(symlink(P("t/a").c_str(), P("t/c/up").c_str()), 0);
  ListHandle hits;
  N("t")->FindAll(hits, MBString("deep"), 1, nullptr);
  EXPECT_EQ(hits.Count(), 2u);
  ListHandle typed;
  N("t")->ListByType(typed, jpeg, 1, nullptr);
  // The same seven jpg files as without the links, the two in t/.hidden included.
  EXPECT_EQ(typed.Count(), 7u);
  NFSName found;
  EXPECT_EQ(N("t/c")->FindFirst(MBString("nothing"), jpeg, 1, found, nullptr, nullptr), kSearchNothing);
}

}  // namespace

namespace {

// A reference whose file moved is pointed at the file found on another folder of the volumes,
// once the user has agreed to the search and to the file.
TEST_F(NameTest, LocateFindsAMovedFileOnTheVolumes) {
  Mkdir("vol");
  Mkdir("vol/old");
  Mkdir("vol/new");
  Write("vol/new/moved.jpg");
  fake.Add(P("vol"), "VOL", true);
  WinSetVolumeProvider(&fake);
  // The reset follows the change of provider, so that the drive table is filled from the fake
  // volumes.
  ResetDriveTable();
  FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  // Static so that the prompt can count without capturing anything, and therefore set back to 0 at
  // each run.
  static int questions;
  questions = 0;
  SetLocatePrompt([](const String&, const String&, const String&) -> short {
    ++questions;
    return 0;
  });

  FicNom present(N("vol/new/moved.jpg"), jpeg);
  // The file is where the reference says, so nothing is asked or changed. The code is the same as
  // for a file that is not found; 0 is returned when the reference has been redirected.
  EXPECT_EQ(present.Locate(nullptr), -43);
  EXPECT_EQ(NativeOf(present), P("vol/new/moved.jpg"));
  EXPECT_EQ(questions, 0);

  FicNom moved(N("vol/old/moved.jpg"), jpeg);
  SearchObserver watcher;  // no search window: asked as without one
  EXPECT_EQ(moved.Locate(&watcher), 0);
  EXPECT_EQ(NativeOf(moved), P("vol/new/moved.jpg"));
  EXPECT_EQ(questions, 2);  // search the disks; use the file found

  FicNom gone(N("vol/old/never.jpg"), jpeg);
  // The search finds no such file, and the reference keeps its old path.
  EXPECT_EQ(gone.Locate(nullptr), -43);
  EXPECT_EQ(NativeOf(gone), P("vol/old/never.jpg"));
  // The prompt outlives this test unless it is taken out again.
  SetLocatePrompt(nullptr);
}

}  // namespace

// The place next to a moved project: the file's path from the folder the project was saved in,
// taken from the folder it is in now; nothing when the saved path cannot be trusted.
TEST(SamePlaceNextToMovedProjectTest, FollowsTheProjectsFolder) {
  const std::string cut = "/" + std::string(250, 'x') + "/p.tyi";  // 256 bytes: may have been cut
  struct Case {
    const char* name;
    std::string file, saved, current, want;
  };
  // First row worked through: from the saved folder /a/trip the file is photos/p.jpg, and the
  // project now lies in /b/c/trip, which gives /b/c/trip/photos/p.jpg. In the second row the way
  // is ../pics/p.jpg, so /b/projects leads to /b/pics/p.jpg. An empty want means that no place is
  // offered.
  const Case cases[] = {
      {"below the project", "/a/trip/photos/p.jpg", "/a/trip/t.tyi", "/b/c/trip/t.tyi", "/b/c/trip/photos/p.jpg"},
      {"beside the project", "/a/pics/p.jpg", "/a/projects/t.tyi", "/b/projects/t.tyi", "/b/pics/p.jpg"},
      {"dotted folders folded", "/a/./trip/../trip/p.jpg", "/a/trip/t.tyi", "/b/trip/t.tyi", "/b/trip/p.jpg"},
      {"not moved", "/a/trip/p.jpg", "/a/trip/t.tyi", "/a/trip/t.tyi", ""},
      {"name only (older files)", "/a/trip/p.jpg", "t.tyi", "/b/trip/t.tyi", ""},
      {"no saved path", "/a/trip/p.jpg", "", "/b/trip/t.tyi", ""},
      {"saved path of 255 bytes or more", "/a/trip/p.jpg", cut, "/b/trip/t.tyi", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SamePlaceNextToMovedProject(c.file, c.saved, c.current), c.want) << c.name;
}
