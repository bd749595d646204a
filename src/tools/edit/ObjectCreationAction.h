#pragma once
// The undoable creation of a page object filled with one colour through an outline (text, shapes,
// lines): done, it adds the object to the page and selects it; undone, it takes that same object
// off the page; redone, it puts it back.

#include "framework/views/TCommand.h"
#include "engine/render/PixelKernels.h"
#include "graphics/objects/GraphicObject.h"

class TVarnekDoc;

class ObjectCreationAction : public TAction {
public:
    static constexpr long kTextCreation = 17016;
    static constexpr long kLine = 17020;
    static constexpr long kOutlinedShape = 17022;
    static constexpr long kFilledShape = 17024;

    // Posted at once; the filter switch is taken but not given to the object.
    ObjectCreationAction(TVarnekDoc* document, const ShapeRef& shape, const RealTransform& transform,
                         const ColorValue& colour, int32_t opacity, int32_t feathering, int16_t filter, long nameId);
    // An object made beforehand (a text).
    ObjectCreationAction(TVarnekDoc* document, const GraphicObjectRef& made, long nameId);
    short Do() override;
    void Undo() override;
    void Redo() override;

    // The object made by Do (empty before).
    GraphicObjectRef Created() const;

private:
    TVarnekDoc* document_;
    CompositeObjectRef group_;
    int32_t opacity_;
    int32_t feathering_;
    ColorValue colour_;
    int16_t colourFlag_ = 0;
    ShapeRef shape_;
    RealTransform transform_;
    GraphicObjectRef made_;
};

// The control bar's colour (red in bits 16-23) as a colour record with the derived parts unset.
ColorValue ColourOf(uint32_t rgb);
