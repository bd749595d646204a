#pragma once
// Text on the page: a fill object whose coverage is the text block's mask (from the text
// drawable), its frame the block's rectangle in text points placed by the block's transform; the
// object keeps its text drawable so that it can be edited again.

#include "framework/views/TCommand.h"
#include "engine/geometry/FontDescription.h"
#include "engine/render/PixelKernels.h"
#include "graphics/objects/GraphicObject.h"

class TVarnekDoc;

// A text object (kind 2) for a block, centred on origin; empty when no line has text or the
// text cannot be drawn.
GraphicObjectRef MakeTextObject(const FontDescription& text, const RealPoint& origin, const ColorValue& colour);
// The text block an object carries, or null for any other object.
FontDescription* TextOf(const GraphicObjectRef& object);
// Whether some line of the block has text.
bool HasText(const FontDescription& text);

// "Text Modification": the object shows another block in the same place; undo and redo exchange
// the object's content and its block.
class TextChangeAction : public TAction {
public:
    static constexpr long kNameId = 17018;
    TextChangeAction(TVarnekDoc* document, const GraphicObjectRef& object, const FontDescription& text);
    short Do() override;
    void Undo() override { Exchange(); }
    void Redo() override { Exchange(); }

private:
    void Exchange();
    TVarnekDoc* document_;
    GraphicObjectRef object_;
    GraphicObjectRef other_;  // holds the state not shown
    FontDescription text_;
};
