/*
 * Puts one object on the page as an undoable step, either built here from a shape and a colour or
 * made beforehand. Do fills group_ once and ends in Redo; after that, Undo and Redo only take that
 * group off the page or add it again.
 */
#include "tools/edit/ObjectCreationAction.h"

#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

// Splits the value into its three bytes: 0x204060 gives 32, 64 and 96. Bits 24 to 31 are ignored.
ColorValue ColourOf(uint32_t rgb)
{
    ColorValue c;
    c.Set(int16_t((rgb >> 16) & 0xFF), int16_t((rgb >> 8) & 0xFF), int16_t(rgb & 0xFF));
    return c;
}

ObjectCreationAction::ObjectCreationAction(TVarnekDoc* document, const ShapeRef& shape, const RealTransform& transform,
                                           const ColorValue& colour, int32_t opacity, int32_t feathering, int16_t filter,
                                           long nameId)
    : TAction(document, LoadActionName(nameId), 0, 1), document_(document), opacity_(opacity),
      feathering_(feathering), colour_(colour), shape_(shape), transform_(transform)
{
    (void)filter;
}

// Do adds the ready object as it is, so the opacity and feathering set here are not applied to it.
ObjectCreationAction::ObjectCreationAction(TVarnekDoc* document, const GraphicObjectRef& made, long nameId)
    : TAction(document, LoadActionName(nameId), 0, 1), document_(document), opacity_(4096), feathering_(0),
      made_(made)
{
}

GraphicObjectRef ObjectCreationAction::Created() const
{
    return group_->ChildCount() ? GraphicObjectList::At(group_->Children(), 0) : GraphicObjectRef();
}

// Returns 1 once the object is on the page, and 0 with nothing added when the document, the shape
// or the new object is not there.
short ObjectCreationAction::Do()
{
    if (document_ && made_.IsSet()) {
        group_->AddChild(made_);
        Redo();
        return 1;
    }
    if (!document_ || !shape_.IsSet())
        return 0;
    auto* fill = new TFillCalque;
    // Full coverage; the object's outline masks it.
    auto* coverage = new TPyramidFilter;
    // A coverage that the fill refuses still belongs to this method and is deleted here.
    if (!fill->SetSource(coverage))
        delete coverage;
    LayerRef layer = LayerRef::FromContent(fill);
    GraphicObjectRef object(2);
    auto* o = static_cast<LayeredImageObject*>(object.Get());
    if (!o)
        return 0;
    o->SetImageLayer(layer);
    o->SetFeather(int16_t(feathering_));
    o->SetOpacity(int16_t(opacity_));
    o->SetColourSetting(colour_, uint8_t(colourFlag_));
    o->SetShape(shape_, transform_);
    o->SetCutoutShape(ShapeRef(), transform_);
    o->ClearCutout();
    // The object keeps a copy of its own: the action holds that one from now on.
    shape_ = o->GetFrameShape();
    o->SetShape(shape_, transform_);
    o->ClearCutout();
    group_->AddChild(object);
    Redo();
    return 1;
}

void ObjectCreationAction::Undo()
{
    // Only the object this action made leaves the page, whatever is selected now.
    document_->SetSelection(group_, false);
    // This call works on the selection, so the group has to be selected first.
    document_->RemoveSelectedObjects();
}

// Relies on group_ having been filled by Do.
void ObjectCreationAction::Redo()
{
    document_->AddObjects(group_);
    document_->NotifySelectionChanged();
}
