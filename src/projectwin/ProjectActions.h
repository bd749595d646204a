#pragma once
// Undoable changes of the objects on a project's page. Each captures the document's selection
// group when it is made, makes that group the selection again before each step, and works through
// the document's selection operations. Made with the post flag, an action is queued at once.
#include <memory>
#include <vector>

#include "graphics/canvas/PageCanvas.h"
#include "graphics/canvas/PageSettings.h"

#include "framework/views/TCommand.h"
#include "graphics/objects/GraphicObject.h"

class TVarnekDoc;

// The base of the actions that keep the page's object list for undo.
class ObjectListAction : public TAction {
public:
    ObjectListAction(TVarnekDoc* document, long nameId, short post = 1);

    // Undo: the saved list comes back, the captured objects are selected again and redrawn.
    void Undo() override;
    const CompositeObjectRef& Captured() const { return captured_; }

protected:
    // False when nothing was selected at creation; otherwise the page's list is kept.
    bool TakeSnapshot();
    TVarnekDoc* document_;
    CompositeObjectRef captured_;
    std::vector<GraphicObjectRef> saved_;
};

// Removes the selected objects (17050 "Delete"; 17002 "Move" at the end of a moving drag).
class DeleteObjectsAction : public ObjectListAction {
public:
    static constexpr long kDeleteNameId = 17050;
    DeleteObjectsAction(TVarnekDoc* document, long nameId = kDeleteNameId, short post = 1);
    short Do() override;
    void Redo() override;
};

// Changes the selected objects' place in the drawing order: 0 to the back, 1 to the front,
// 2 one place backward, 3 one place forward (17056, 17058, 17060, 17062).
class ArrangeAction : public ObjectListAction {
public:
    ArrangeAction(TVarnekDoc* document, int mode, long nameId, short post = 1);
    short Do() override;
    void Redo() override;

private:
    void Apply();
    int mode_;
};

// A new page set-up (17094 "Project Setup"): size in a unit, canvas kind with its layout, paper.
// Each step exchanges the action's settings with the project's; a set-up equal to the current one
// is not recorded.
class ProjectSetupAction : public TAction {
public:
    static constexpr long kNameId = 17094;
    ProjectSetupAction(TVarnekDoc* document, double width, double height, const LengthUnit& units, int32_t kind,
                       std::unique_ptr<PageCanvas> layout, int32_t paperId, long nameId = kNameId, short post = 1);
    short Do() override;
    void Undo() override { Redo(); }
    void Redo() override;
    void Discard() override { layout_.reset(); }
    const PageCanvas* HeldLayout() const { return layout_.get(); }

private:
    TVarnekDoc* document_;
    double width_, height_;
    LengthUnit units_;
    int32_t kind_;
    std::unique_ptr<PageCanvas> layout_;
    int32_t paperId_;
};

// The base of the actions that keep one value of each captured object: Do keeps the values (false
// when nothing was selected at creation), each undo or redo exchanges them with the objects' own.
class CapturedSelectionAction : public TAction {
protected:
    CapturedSelectionAction(TVarnekDoc* document, long nameId, short post);
    // The captured objects become the selection (notified or not).
    void SelectCaptured(bool notify);

    TVarnekDoc* document_;
    CompositeObjectRef captured_;
};

template <class Value>
class KeptValuesAction : public CapturedSelectionAction {
public:
    short Do() override
    {
        if (captured_->ChildCount() == 0)
            return 0;
        SelectCaptured(false);
        kept_ = SelectionValues();
        keeps_ = true;
        return 1;
    }
    void Undo() override
    {
        SelectCaptured(true);
        std::vector<Value> now = SelectionValues();
        if (keeps_)
            SetSelectionValues(kept_);
        kept_ = std::move(now);
        keeps_ = true;
    }
    void Redo() override { Undo(); }
    void Discard() override
    {
        kept_.clear();
        keeps_ = false;
    }

protected:
    using CapturedSelectionAction::CapturedSelectionAction;
    // The selected objects' values in the selection's order, and putting such values back.
    virtual std::vector<Value> SelectionValues() const = 0;
    virtual void SetSelectionValues(const std::vector<Value>& values) = 0;

private:
    std::vector<Value> kept_;
    bool keeps_ = false;
};

// Keeps the selected objects' stored opacities for undo (whole percentages would not bring 1000
// back as 1000).
class OpacityAction : public KeptValuesAction<int16_t> {
public:
    static constexpr long kNameId = 17090;  // "Opacity"
    OpacityAction(TVarnekDoc* document, long nameId = kNameId, short post = 1);

protected:
    std::vector<int16_t> SelectionValues() const override;
    void SetSelectionValues(const std::vector<int16_t>& values) override;
};

// Gives every selected object the same opacity (a percentage).
class SetOpacityAction : public OpacityAction {
public:
    SetOpacityAction(TVarnekDoc* document, int16_t percent, long nameId = kNameId, short post = 1);
    short Do() override;

private:
    int16_t percent_;
};

// Raises (or lowers, with a negative step) each selected object's opacity by a step in percent.
class OpacityStepAction : public OpacityAction {
public:
    OpacityStepAction(TVarnekDoc* document, int16_t step, long nameId = kNameId, short post = 1);
    short Do() override;

private:
    int16_t step_;
};

// The undo name of a string id (empty when the table has none).
RWCString LoadActionName(long id);
