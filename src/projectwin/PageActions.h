#pragma once
// Undoable changes of the selected page objects beyond delete and stacking: cut, duplicate,
// alignment, placement, shadow and edge feathering. Each captures the document's selection when it
// is made, works on those objects in every step (whatever is selected by then) and is queued at
// once when made with the post flag.
#include <cstdint>
#include <vector>

#include "projectwin/ProjectActions.h"

class ProjectWorkArea;
class TVarnekWin;

// Puts the selected objects on the clipboard and removes them (17046 "Cut"). Objects the clipboard
// did not take stay on the page and no step is recorded.
class CutAction : public ObjectListAction {
public:
    static constexpr long kNameId = 17046;
    CutAction(TVarnekDoc* document, ProjectWorkArea* area, TVarnekWin* window, long nameId = kNameId,
              short post = 1);
    short Do() override;
    void Redo() override;

private:
    ProjectWorkArea* area_;
    TVarnekWin* window_;
};

// Puts offset copies of the selected objects on the page, selected (17052 "Duplicate"). The copies
// are made once; undo takes them off and selects the sources, redo brings the same copies back.
class DuplicateAction : public TAction {
public:
    static constexpr long kNameId = 17052;
    DuplicateAction(TVarnekDoc* document, TVarnekWin* window, long nameId = kNameId, short post = 1);
    short Do() override;
    void Undo() override;
    void Redo() override;
    const CompositeObjectRef& Copies() const { return copies_; }

private:
    TVarnekDoc* document_;
    TVarnekWin* window_;
    CompositeObjectRef captured_;
    CompositeObjectRef copies_;
};

// Lines up two or more selected objects (17068 "Alignment"). Without a mode the Alignment dialog
// asks for one in Do; a cancelled dialog records nothing. Undo and redo exchange whole placements.
class AlignAction : public TAction {
public:
    static constexpr long kNameId = 17068;
    AlignAction(TVarnekDoc* document, long nameId = kNameId, short post = 1);
    AlignAction(TVarnekDoc* document, uint16_t mode, long nameId, short post = 1);
    short Do() override;
    void Undo() override;
    void Redo() override { Undo(); }
    void Discard() override { kept_.clear(); }
    uint16_t Mode() const { return mode_; }

private:
    std::vector<RealTransform> Placements() const;

    TVarnekDoc* document_;
    CompositeObjectRef captured_;
    uint16_t mode_ = 0;
    std::vector<RealTransform> kept_;
};

// Applies one transform to the selected objects, undone by its inverse (17002 "Move", 17004
// "Rotation", 17064/17066 flips, 17028 "Image Positioning" with the content flag). Made with nothing
// selected it is recorded all the same; with a transform without an inverse it is refused: Do
// answers false and nothing is applied or recorded.
class PlacementAction : public TAction {
public:
    PlacementAction(TVarnekDoc* document, const RealTransform& transform, bool content, long nameId,
                    short post = 1);
    short Do() override;
    void Undo() override;
    void Redo() override;

    // Whether the transform can be undone: a finite matrix with a usable inverse.
    static bool HasInverse(const RealTransform& transform);

private:
    bool content_;
    CompositeObjectRef captured_;
    RealTransform transform_;
    RealTransform inverse_;
    TVarnekDoc* document_;
};

// The shadow actions keep every captured object's shadow and exchange it on undo and redo.
class ShadowAction : public KeptValuesAction<ShadowSpec> {
public:
    ShadowAction(TVarnekDoc* document, long nameId, short post = 1);

protected:
    std::vector<ShadowSpec> SelectionValues() const override;
    void SetSelectionValues(const std::vector<ShadowSpec>& values) override;
};

// Gives every selected object the same shadow (17038 "Shadow").
class SetShadowAction : public ShadowAction {
public:
    static constexpr long kNameId = 17038;
    SetShadowAction(TVarnekDoc* document, const ShadowSpec& shadow, long nameId = kNameId, short post = 1);
    short Do() override;

private:
    ShadowSpec shadow_;
};

// Resets the selected objects' shadows (17040 "Shadow Reset").
class ShadowResetAction : public ShadowAction {
public:
    static constexpr long kNameId = 17040;
    explicit ShadowResetAction(TVarnekDoc* document, long nameId = kNameId, short post = 1);
    short Do() override;
};

// The feathering actions keep every captured object's edge feathering as stored (not rounded to a
// percentage) and exchange it on undo and redo.
class FeatheringAction : public KeptValuesAction<int16_t> {
public:
    FeatheringAction(TVarnekDoc* document, long nameId, short post = 1);

protected:
    std::vector<int16_t> SelectionValues() const override;
    void SetSelectionValues(const std::vector<int16_t>& values) override;
};

// Gives every selected object the same edge feathering in percent (17078 "Edge feathering").
class SetFeatheringAction : public FeatheringAction {
public:
    static constexpr long kNameId = 17078;
    SetFeatheringAction(TVarnekDoc* document, int16_t percent, long nameId = kNameId, short post = 1);
    short Do() override;

private:
    int16_t percent_;
};
