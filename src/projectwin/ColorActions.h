#pragma once
// Undoable colour changes of the selected objects: the object colour of shapes and the automatic
// colour correction of photos.
#include <cstdint>
#include <vector>

#include "framework/views/TCommand.h"
#include "engine/images/PickedColorSet.h"
#include "engine/render/PixelKernels.h"
#include "graphics/objects/GraphicObject.h"

class TVarnekDoc;

// Sets the object colour and filter flag of every selected object that takes a colour (17084
// "Object Color", 17086 "Filter On", 17088 "Filter Off"). Each object keeps its own former colour
// for undo.
class ToolAction : public TAction {
public:
    static constexpr long kObjectColorId = 17084;
    static constexpr long kFilterOnId = 17086;
    static constexpr long kFilterOffId = 17088;

    struct ObjectColor {
        ColorValue color;
        int16_t filter = 0;
    };

    ToolAction(TVarnekDoc* document, const ColorValue& color, int16_t filter, long nameId = kObjectColorId,
               short post = 1);
    // False when no captured object takes a colour.
    short Do() override;
    // Exchanges each object's colour with the one kept for it.
    void Undo() override;
    void Redo() override { Undo(); }

    // Whether the object takes an object colour (a shape without a picture).
    static bool TakesColor(const GraphicObjectRef& object);
    // The colour of each captured object that takes one, in the group's order.
    static std::vector<ObjectColor> ReadColors(const CompositeObjectRef& group);

private:
    void WriteColors(const std::vector<ObjectColor>& colors);
    TVarnekDoc* document_;
    CompositeObjectRef captured_;
    ObjectColor new_;
    std::vector<ObjectColor> other_;
};

// Automatic colour correction of the selected photos: mode 0 corrects each photo from its own
// histograms (17092); mode 2 brings every further photo to the tones of the first (17096). The
// photos' former tables are kept; undo and redo exchange them.
class AutoCorrectAction : public TAction {
public:
    static constexpr long kCorrectionId = 17092;
    static constexpr long kMeltId = 17096;

    AutoCorrectAction(TVarnekDoc* document, int16_t mode, long nameId, short post = 1);
    short Do() override;
    void Undo() override;
    void Redo() override { Undo(); }

    // Whether the selection holds a photo (the creators make the action only then).
    static bool SelectionHasPhoto(TVarnekDoc* document);

private:
    void Exchange();
    void Redrawn();
    TVarnekDoc* document_;
    CompositeObjectRef captured_;
    int16_t mode_;
    std::vector<PickedColorSet> saved_;
};
