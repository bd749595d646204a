#pragma once
// The undoable placement of the selection by a page transform (target 0: the objects; target 1: the
// images inside their cutouts); undone by the inverse transform on the objects it was made for.

#include "XVTCustom/TCommand.h"
#include "engine/geometry/Geometry.h"
#include "graphics/objects/GraphicObject.h"

class TVarnekDoc;

class SelectionPlacementStep : public TAction {
public:
    SelectionPlacementStep(TVarnekDoc* document, const RealTransform& transform, int target, long nameId);
    short Do() override;
    void Undo() override;
    void Redo() override;
    const RealTransform& GetTransform() const { return transform_; }

private:
    void Apply(const RealTransform& t);
    TVarnekDoc* document_;
    CompositeObjectRef captured_;
    RealTransform transform_;
    int target_;
};
