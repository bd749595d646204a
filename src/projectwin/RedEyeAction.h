#pragma once
// The undoable steps of the red-eye tool on the selected photo: one correction layer put on top
// (or put in place of the tool's previous one after a slider move), and the reset that takes the
// red-eye corrections off the photo.

#include <optional>
#include <vector>

#include "framework/views/TCommand.h"
#include "engine/geometry/Geometry.h"
#include "engine/render/Layers.h"
#include "graphics/objects/GraphicObject.h"

class LayeredImageObject;
class TVarnekDoc;

// Set by a click of the red-eye tool that lands on the photo; cleared when its panel is built, by
// its reset and by undoing a red-eye step. While set, a slider move replaces the last correction.
short& RedEyeApplied();

// The group's only object when it is a photo; null otherwise.
LayeredImageObject* OnlyPhotoOf(const CompositeObjectRef& group);
// Whether the layer holds a red-eye correction.
bool IsRedEyeLayer(const LayerRef& layer);

class RedEyeAction : public TAction {
public:
    // 17030 "Red-Eye Removal". replaced: the correction this one takes the place of (a slider move).
    RedEyeAction(TVarnekDoc* document, const LayerRef& layer, long nameId,
                 std::optional<LayerRef> replaced = std::nullopt, short post = 1);
    // Nonzero when the layer was put on the photo; zero (nothing recorded) without a single photo.
    short Do() override;
    void Undo() override;
    void Redo() override;
    short StepFailed() const override { return failed_; }
    const LayerRef& GetLayer() const { return layer_; }

private:
    bool Put();

    TVarnekDoc* document_;
    GraphicObjectRef photo_;
    LayerRef layer_;
    std::optional<LayerRef> replaced_;
    int32_t replacedIndex_ = -1;
    RealRect bounds_;
    short failed_ = 0;
};

class RedEyeResetAction : public TAction {
public:
    // 17032 "Red-Eye Reset": the photo's red-eye layers only; its other content layers stay.
    RedEyeResetAction(TVarnekDoc* document, long nameId, short post = 1);
    // Zero (nothing recorded) when the photo has no red-eye layer.
    short Do() override;
    void Undo() override;
    void Redo() override;
    short StepFailed() const override { return failed_; }

private:
    bool Take();

    TVarnekDoc* document_;
    GraphicObjectRef photo_;
    // The layers taken off with their places in the photo's list, in list order.
    std::vector<std::pair<int32_t, LayerRef>> taken_;
    short failed_ = 0;
};
