#pragma once
// The undoable cutout steps on the project document's current object (the group of the selected
// objects, taken when the step is made), which must hold exactly one object: giving that object a
// cutout outline, and removing its cutout, each with a move of the picture inside the cutout. Each
// keeps the object's previous cutout (its outline in page coordinates and whether it had one) so
// that undo and redo can swap them; doing, undoing and redoing make the step's group current again
// and tell the document's observers that the current object changed.
#include <cstdint>

#include "framework/views/TCommand.h"
#include "engine/geometry/Geometry.h"
#include "graphics/objects/GraphicObject.h"
#include "tools/edit/CutoutState.h"

class TVarnekDoc;

class CutoutAction : public TAction {
 public:
  // The group is the document's current object now; its one object is the one the step acts on.
  CutoutAction(TVarnekDoc* document, const RealTransform& delta, long nameId, short post);

  void Undo() override;
  void Redo() override;
  short KeepsHistory() const override { return 1; }

  const GraphicObjectRef& Object() const { return object_; }

 protected:
  // False, and nothing is done, unless the group holds exactly one object; else the group is made
  // current again (without telling the observers) and its object taken.
  bool TakeObject();
  // The object took a change: the document is modified, re-rendered and told.
  void Changed(const RealRect& before);
  void Swap(bool forward);

  TVarnekDoc* document_;
  RealTransform delta_;
  CompositeObjectRef project_;
  GraphicObjectRef object_;
  CutoutState saved_;
};

class SetCutoutAction : public CutoutAction {
 public:
  // shape: page coordinates (with follow, the object's own, mapped by its cutout transform).
  SetCutoutAction(TVarnekDoc* document, const ShapeRef& shape, const RealTransform& delta, long nameId,
                  int32_t follow, short post = 1);
  short Do() override;

 private:
  ShapeRef shape_;
  int32_t follow_;
};

class DeleteCutoutAction : public CutoutAction {
 public:
  DeleteCutoutAction(TVarnekDoc* document, const RealTransform& delta, long nameId, short post = 1);
  short Do() override;
};

using ClearCutoutAction = DeleteCutoutAction;
