#include "projectwin/RemoveImageAction.h"

#include "foundation/String.h"
#include "framework/views/TUndoDoc.h"

namespace {
RWCString LoadName(long id) {
  String text;
  LoadResString(text, id);
  return RWCString(text.CStr());
}
}  // namespace

RemoveImageAction::RemoveImageAction(AlbumActionTarget& album, RWOrdered& entries, long undoNameId, short post)
    : TAction(album.UndoDocument(), LoadName(undoNameId), 0, post), mAlbum(album), mEntries(entries) {}

RemoveImageAction::~RemoveImageAction() { mImages.clear(); }

short RemoveImageAction::Do() {
  RWCollectable* previous = nullptr;
  while (RWCollectable* image = mAlbum.FindNextSelectedImage(previous)) {
    previous = image;
    // Only entries of this folder can be taken out of it and put back.
    const size_t at = mEntries.index(image);
    if (at == RW_NPOS) continue;
    mImages.append(image);
    mPositions.push_back(uint32_t(at));
  }
  // An action that would change nothing is not recorded and leaves the document unmodified.
  if (mPositions.empty()) return 0;
  Redo();
  return 1;
}

void RemoveImageAction::Redo() {
  for (size_t i = 0; i < mImages.entries(); ++i) {
    RWCollectable* image = mImages.at(i);
    mAlbum.DeleteViews(image);
    mEntries.remove(image);
  }
  mAlbum.RefreshAllViews();
  mRemoved = 1;
}

void RemoveImageAction::Undo() {
  // Each image goes back in ascending order, so its position may be at most the count so far. A
  // folder changed behind the history's back is left alone: the images stay with the action.
  for (size_t i = 0; i < mPositions.size(); ++i)
    if (mPositions[i] > mEntries.entries() + i) return;
  for (size_t i = 0; i < mImages.entries(); ++i) mEntries.insertAt(mPositions[i], mImages.at(i));
  mAlbum.RefreshAllViews();
  mRemoved = 0;
}

void RemoveImageAction::Discard() {
  if (mRemoved != 0) {
    while (RWCollectable* image = mImages.first()) {
      mImages.removeReference(image);
      mAlbum.ReleaseThumbnails(image);
      mAlbum.CancelThumbnailJobs(image);
      mAlbum.DeleteEntry(image);
    }
  }
  mPositions.clear();
}
