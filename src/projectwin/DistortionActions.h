#pragma once
// The distortion tool's changes on a project: one stroke pushing a photo's pixels from a start to
// an end point ("Distortion"), and taking every stroke off a photo at once ("Distortion Reset").
// Both keep the photo they work on by reference, never by a raw pointer.

#include <cstdint>
#include <vector>

#include "engine/render/Layers.h"
#include "framework/views/TCommand.h"
#include "engine/geometry/Geometry.h"
#include "graphics/objects/GraphicObject.h"

class TPyramidFilter;
class TVarnekDoc;

// The photo a distortion works on: the only selected object when it is a photo, else the topmost
// photo under the point; empty when there is none.
GraphicObjectRef DistortionTarget(TVarnekDoc* document, const RealPoint& at);

class TDistortionAction : public TAction {
public:
    static constexpr long kNameId = 17034;  // "Distortion"

    // strength 0 .. 4096 (page points in millimetres).
    TDistortionAction(TVarnekDoc* document, const RealPoint& start, const RealPoint& end, int32_t strength,
                      long nameId = kNameId, short post = 1);
    ~TDistortionAction() override;
    // False (nothing recorded) without a photo to distort or for a stroke without length.
    short Do() override;
    void Undo() override;
    void Redo() override;
    short StepFailed() const override { return failed_; }

    const GraphicObjectRef& Photo() const { return photo_; }
    int32_t Strength() const { return strength_; }
    // The page area the last step changed (left, top, right, bottom).
    const RealRect& ChangedArea() const { return changed_; }

private:
    bool Apply();
    void DropKept();

    TVarnekDoc* document_;
    GraphicObjectRef photo_;
    // The coverages of the photo's corrections before the stroke moved them, for an exact undo.
    std::vector<std::pair<LayerRef, TPyramidFilter*>> kept_;
    RealPoint start_, end_;
    int32_t strength_;
    RealRect changed_;
    short failed_ = 0;
};

class TDistortionResetAction : public TAction {
public:
    static constexpr long kNameId = 17036;  // "Distortion Reset"

    // The photos of the selection at construction.
    TDistortionResetAction(TVarnekDoc* document, long nameId = kNameId, short post = 1);
    // Replaces each photo by a copy without strokes (a photo without strokes is replaced too);
    // nothing is recorded when the selection held no photo.
    short Do() override;
    void Undo() override;
    void Redo() override;

    // The photos as they were and their copies, in the same order.
    const std::vector<GraphicObjectRef>& Before() const { return before_; }
    const std::vector<GraphicObjectRef>& After() const { return after_; }

private:
    // Puts each object of one list in the place of the same-placed object of the other.
    void Swap(const std::vector<GraphicObjectRef>& out, const std::vector<GraphicObjectRef>& in);

    TVarnekDoc* document_;
    std::vector<GraphicObjectRef> before_;
    std::vector<GraphicObjectRef> after_;
};
