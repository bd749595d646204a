#pragma once
// The Gallery's undoable removal of the selected images of the open album folder: Do and Redo take
// them out of the folder, Undo puts each back at its former index, and dropping the action while
// the images are out deletes them for good.
#include <cstdint>
#include <vector>

#include "framework/views/TCommand.h"
#include "rw/RWOrdered.h"
#include "rw/RWSlistCollectables.h"

class RWCollectable;
class TUndoDoc;

// What the action needs of the Gallery's album document; the Gallery implements it.
class AlbumActionTarget {
 public:
  virtual ~AlbumActionTarget() = default;
  // The album document whose history records the action.
  virtual TUndoDoc* UndoDocument() = 0;
  // The next selected image entry after previous (none: from the start) that lies under a chain of
  // open nodes from the album root, in tree order; none when there is no further one.
  virtual RWCollectable* FindNextSelectedImage(RWCollectable* previous) = 0;
  // Deletes the item view of the entry and those of its descendants (a child's after its own).
  virtual void DeleteViews(RWCollectable* entry) = 0;
  virtual void RefreshAllViews() = 0;
  // Drops one use of the thumbnail records of the entry and its descendants.
  virtual void ReleaseThumbnails(RWCollectable* entry) = 0;
  // Takes the pending thumbnail jobs of the entry and of the entries below it off the queue.
  virtual void CancelThumbnailJobs(RWCollectable* entry) = 0;
  // Deletes the entry with its children and its item view.
  virtual void DeleteEntry(RWCollectable* entry) = 0;
};

class RemoveImageAction : public TAction {
 public:
  static constexpr long kUndoNameId = 17506;

  // entries: the open folder's entry list. The action is posted to the application's queue.
  RemoveImageAction(AlbumActionTarget& album, RWOrdered& entries, long undoNameId = kUndoNameId, short post = 1);
  ~RemoveImageAction() override;

  // False, and nothing is recorded, when no selected image of the folder was found.
  short Do() override;
  void Undo() override;
  void Redo() override;
  void Discard() override;

  bool Removed() const { return mRemoved != 0; }
  size_t Count() const { return mPositions.size(); }

 private:
  AlbumActionTarget& mAlbum;
  RWOrdered& mEntries;
  RWSlistCollectables mImages;
  std::vector<uint32_t> mPositions;  // the i-th image's index in the folder before Do
  int16_t mRemoved = 0;
};
