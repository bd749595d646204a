#include "tools/edit/TextObjects.h"

#include <algorithm>
#include <new>

#include "engine/geometry/Transformable.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "graphics/objects/LayeredImageObject.h"
#include "document/model/ProjectModel.h"
#include "graphics/render/RasterTextDrawable.h"
#include "graphics/render/TextRasterizer.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

namespace {

// Gives the object the block's content: the fill's coverage is the mask, the frame the block.
// Placed, the block is centred on origin; otherwise it keeps the given transform.
bool Dress(LayeredImageObject* o, const FontDescription& text, const ColorValue& colour, bool place,
           const RealPoint& origin, const RealTransform& transform)
{
    auto* block = new (std::nothrow) RasterTextDrawable;
    if (!block)
        return false;
    block->font = text;
    block->transform = transform;
    block->pending = place;
    if (place)
        block->SetAnchor(origin);
    void* drawn = nullptr;
    block->RenderStep(0, &drawn, nullptr, nullptr);
    auto* mask = static_cast<TPyramidFilter*>(drawn);
    if (!mask) {
        delete block;
        return false;
    }
    RealRect bounds = block->rect;
    auto* fill = new TFillCalque;
    if (!fill->SetSource(mask))
        delete mask;
    // The glyphs may reach beyond the block's measured box (overhangs, bearings): the frame that
    // clips them is widened by a quarter of the text size.
    const double margin = std::max(1.0, text.size / 4.0);
    bounds = RealRect(bounds.left - margin, bounds.top - margin, bounds.right + margin, bounds.bottom + margin);
    o->SetImageLayer(LayerRef::FromContent(fill));
    o->SetColourSetting(colour, 0);
    o->SetFrame(bounds, block->transform);
    o->ClearCutout();
    block->rect = bounds;
    o->SetAttachment(block);
    return true;
}

}  // namespace

bool HasText(const FontDescription& text)
{
    for (int32_t i = 0; i < text.LineCount(); ++i)
        if (text.Line(i).ByteLength() > 0)
            return true;
    return false;
}

FontDescription* TextOf(const GraphicObjectRef& object)
{
    auto* o = dynamic_cast<LayeredImageObject*>(object.Get());
    auto* block = o ? dynamic_cast<RasterTextDrawable*>(o->GetAttachment()) : nullptr;
    return block ? &block->font : nullptr;
}

GraphicObjectRef MakeTextObject(const FontDescription& text, const RealPoint& origin, const ColorValue& colour)
{
    if (!HasText(text))
        return {};
    GraphicObjectRef object(2);
    auto* o = dynamic_cast<LayeredImageObject*>(object.Get());
    if (!o || !Dress(o, text, colour, true, origin, RealTransform()))
        return {};
    o->SetOpacity(4096);
    o->SetFeather(0);
    return object;
}

TextChangeAction::TextChangeAction(TVarnekDoc* document, const GraphicObjectRef& object, const FontDescription& text)
    : TAction(document, LoadActionName(kNameId), 0, 1), document_(document), object_(object), text_(text)
{
}

short TextChangeAction::Do()
{
    auto* o = dynamic_cast<LayeredImageObject*>(object_.Get());
    if (!document_ || !o || !TextOf(object_))
        return 0;
    // The new state is made on a copy, then exchanged with the object's.
    other_ = object_->Clone();
    auto* copy = dynamic_cast<LayeredImageObject*>(other_.Get());
    ColorValue colour;
    uint8_t invert = 0;
    o->GetColourSetting(colour, invert);
    if (!copy || !Dress(copy, text_, colour, false, RealPoint(), o->FrameTransform()))
        return 0;
    Exchange();
    return 1;
}

void TextChangeAction::Exchange()
{
    auto* o = dynamic_cast<LayeredImageObject*>(object_.Get());
    auto* c = dynamic_cast<LayeredImageObject*>(other_.Get());
    if (!o || !c)
        return;
    // The page is drawn again where the text was and where it goes.
    document_->NotifyChanged(o->GetBounds());
    const LayerRef layer = o->imageLayer;
    TRefObject* block = o->GetAttachment();
    if (block)
        block->AddRef();
    const RealRect rect = o->FrameRect();
    const RealTransform transform = o->FrameTransform();
    o->SetImageLayer(c->imageLayer);
    o->SetAttachment(c->GetAttachment());
    o->SetFrame(c->FrameRect(), c->FrameTransform());
    o->ClearCutout();
    c->SetImageLayer(layer);
    c->SetAttachment(block);
    if (block)
        block->ReleaseRef();
    c->SetFrame(rect, transform);
    if (ProjectModel* model = document_->GetModel())
        model->RebuildContentChain();
    // The selection's frame and handles follow the text's new frame.
    if (const CompositeObjectRef selection = document_->GetSelection(); selection.IsSet())
        selection->ChildChanged(object_, 0);
    document_->SetModified(1);
    document_->NotifyChanged(o->GetBounds());
    document_->NotifyGeometryChanged();
    document_->NotifySelectionChanged();
}
