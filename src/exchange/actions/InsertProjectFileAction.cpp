/*
 * Reads a project file's objects into inserted_ once, in Do, and adds, removes or re-adds that
 * same group through the document.
 */
#include "exchange/actions/InsertProjectFileAction.h"

#include "projectwin/TVarnekDoc.h"

InsertProjectFileAction::InsertProjectFileAction(TVarnekDoc* document, const std::string& file, const RealRect& area,
                                                 long nameId)
    : TInsertImagesAction(document, nameId), file_(file) {
  // The middle half of the area, in single precision as the area is kept.
  const float w = float(area.right - area.left), h = float(area.bottom - area.top);
  SetTarget(RealRect(float(area.left) + w / 4, float(area.top) + h / 4, float(area.right) - w / 4,
                     float(area.bottom) - h / 4));
}

InsertProjectFileAction::~InsertProjectFileAction() = default;

// The read comes first, so a failed one leaves the document unchanged.
short InsertProjectFileAction::Do() {
  if (!Document() || !InsertProjectFile(file_, Target(), inserted_)) return 0;
  Document()->AddObjects(inserted_);
  Document()->NotifySelectionChanged();
  return 1;
}

void InsertProjectFileAction::Undo() {
  // Removal works on the selection, so the inserted objects are selected first; inserted_ keeps
  // them for Redo.
  Document()->SetSelection(inserted_, false);
  Document()->RemoveSelectedObjects();
}

void InsertProjectFileAction::Redo() {
  Document()->AddObjects(inserted_);
  Document()->NotifySelectionChanged();
}
