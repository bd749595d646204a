// Removing the selected images of an album folder: run by the application's queue into the album
// document's history, undone, redone and dropped.
#include <memory>
#include <string>
#include <vector>

#include "projectwin/RemoveImageAction.h"
#include "projectwin/CommandFixture.h"
#include "rw/RWCollectable.h"

namespace {

// Its destructor writes to the journal, so a test can tell an image that was deleted from one that
// only left the folder.
struct Image : RWCollectable {
  std::string name;
  bool selected;
  Image(std::string n, bool s) : name(std::move(n)), selected(s) {}
  ~Image() override { Journal().push_back("delete image " + name); }
};

// An album of one open folder.
struct Album : AlbumActionTarget {
  TUndoDoc* doc;
  RWOrdered folder;
  explicit Album(TUndoDoc* d) : doc(d) {}
  // Deletes only the images still in the folder. Images an action has taken out are that action's
  // to delete, so each image has one owner at a time.
  ~Album() override {
    for (size_t i = 0; i < folder.entries(); ++i) delete folder.at(i);
  }
  TUndoDoc* UndoDocument() override { return doc; }
  // Resumes just after the previous image, or at the start on null. The position is looked up in
  // the folder on each call, so the previous image is expected to still be there. With b, d and e
  // selected, passing b starts the scan at index 2, skips c and returns d.
  RWCollectable* FindNextSelectedImage(RWCollectable* previous) override {
    size_t i = previous ? folder.index(previous) + 1 : 0;
    for (; i < folder.entries(); ++i)
      if (static_cast<Image*>(folder.at(i))->selected) return folder.at(i);
    return nullptr;
  }
  void DeleteViews(RWCollectable* e) override { Journal().push_back("views " + Name(e)); }
  void RefreshAllViews() override { Journal().push_back("refresh"); }
  void ReleaseThumbnails(RWCollectable* e) override { Journal().push_back("thumbnails " + Name(e)); }
  void CancelThumbnailJobs(RWCollectable* e) override { Journal().push_back("jobs " + Name(e)); }
  // Unlike the view and thumbnail callbacks, which only write a line, this one frees the image,
  // and the journal line comes from the image's destructor.
  void DeleteEntry(RWCollectable* e) override { delete e; }

  static std::string Name(RWCollectable* e) { return static_cast<Image*>(e)->name; }
  // One letter for each image still in the folder, so "acf" shows both what is left and in which
  // order.
  std::string Order() const {
    std::string out;
    for (size_t i = 0; i < folder.entries(); ++i) out += Name(folder.at(i));
    return out;
  }
};

class RemoveImageTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    doc = new HistoryDoc(app_, "gallery");
    album = std::make_unique<Album>(doc);
  }
  // The document goes before the album, because an action dropped from its history calls back into
  // the album. The base fixture comes last, as the document was built on its app_.
  void TearDown() override {
    delete doc;
    album.reset();
    QueueTest::TearDown();
  }
  // Six images a..f; the given indices are selected.
  void Fill(const std::vector<int>& selected) {
    for (int i = 0; i < 6; ++i) {
      bool s = false;
      for (int k : selected) s = s || k == i;
      album->folder.append(new Image(std::string(1, char('a' + i)), s));
    }
  }
  bool Has(const std::string& line) {
    for (const std::string& l : Journal())
      if (l == line) return true;
    return false;
  }
  HistoryDoc* doc = nullptr;
  std::unique_ptr<Album> album;
};

TEST_F(RemoveImageTest, RemovesUndoesAndRedoesInTheFolderOrder) {
  Fill({1, 3, 4});
  // No variable keeps the action: it queues itself on construction, runs in ProcessQueuedMessages
  // and is then held by the document's history.
  new RemoveImageAction(*album, album->folder);
  EXPECT_TRUE(app_->ProcessQueuedMessages());
  EXPECT_EQ(album->Order(), "acf");
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(doc->CanUndo());
  RWCString name;
  doc->GetUndoName(name);
  EXPECT_STREQ(name.data(), "Remove Image");
  EXPECT_TRUE(Has("views b") && Has("views d") && Has("views e"));
  doc->Undo();
  EXPECT_EQ(album->Order(), "abcdef");
  EXPECT_FALSE(doc->IsModified());
  doc->Redo();
  EXPECT_EQ(album->Order(), "acf");
  doc->Undo();
  EXPECT_EQ(album->Order(), "abcdef");
  // Dropped after Undo: the images stay in the album untouched.
  Journal().clear();
  doc->ClearHistory();
  EXPECT_EQ(album->Order(), "abcdef");
  EXPECT_FALSE(Has("delete image b"));
}

TEST_F(RemoveImageTest, DroppedWhileOutTheImagesAreDeletedForGood) {
  Fill({0, 5});
  new RemoveImageAction(*album, album->folder);
  ASSERT_TRUE(app_->ProcessQueuedMessages());
  EXPECT_EQ(album->Order(), "bcde");
  Journal().clear();
  doc->ClearHistory();
  // Thumbnails and jobs are let go before the image is deleted, since both callbacks still read
  // its name. The first image is finished before the second starts.
  EXPECT_EQ(Take(), (Lines{"thumbnails a", "jobs a", "delete image a", "thumbnails f", "jobs f", "delete image f"}));
}

TEST_F(RemoveImageTest, NoSelectedImageRecordsNothingAndLeavesTheDocumentUnmodified) {
  Fill({});
  new RemoveImageAction(*album, album->folder);
  app_->ProcessQueuedMessages();
  // The search for a selected image gives null on its first call, so the action runs without
  // entering the history.
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(album->Order(), "abcdef");
  EXPECT_FALSE(Has("refresh"));
}

TEST_F(RemoveImageTest, UndoWithAPositionPastTheEndIsRefused) {
  Fill({4, 5});
  new RemoveImageAction(*album, album->folder);
  ASSERT_TRUE(app_->ProcessQueuedMessages());
  EXPECT_EQ(album->Order(), "abcd");
  // The folder shrinks behind the history's back: index 4 no longer exists.
  delete album->folder.removeAt(0);
  delete album->folder.removeAt(0);
  Journal().clear();
  // Only c and d are left, so the remembered positions 4 and 5 lie past the end. Undo then puts
  // neither image back and skips the refresh.
  doc->Undo();
  EXPECT_EQ(album->Order(), "cd");
  EXPECT_FALSE(Has("refresh"));
  // The images stayed with the action, which deletes them when it is dropped.
  doc->ClearHistory();
  EXPECT_TRUE(Has("delete image e"));
  EXPECT_TRUE(Has("delete image f"));
}

}  // namespace
