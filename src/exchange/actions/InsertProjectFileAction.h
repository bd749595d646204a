#pragma once
// Puts the objects of another project file onto an open project's page, fitted into the middle half
// of the given area (the visible part of the page) and selected (17042 "Image Insertion"). The file
// is read once, in Do; undo takes exactly those objects off again and redo brings them back.
#include <string>

#include "exchange/actions/InsertImagesAction.h"

class InsertProjectFileAction : public TInsertImagesAction {
 public:
  InsertProjectFileAction(TVarnekDoc* document, const std::string& file, const RealRect& area,
                          long nameId = kUndoNameId);
  ~InsertProjectFileAction() override;

  // False, with nothing added, when the file cannot be read or holds nothing.
  short Do() override;
  void Undo() override;
  void Redo() override;

  const CompositeObjectRef& Inserted() const { return inserted_; }

 private:
  CompositeObjectRef inserted_;
  std::string file_;
};
