#pragma once
// Undoable changes of one attribute of the picture of the selected photo: its colour tables and
// colour matrix, or its sharpen/blur filtering value. Each keeps the selection group it was made
// with, finds the photo's picture through it at every step, and keeps the value that is not in
// the picture, so one stored value serves do, undo and redo.

#include "framework/views/TCommand.h"
#include "foundation/RefObject.h"
#include "engine/images/PickedColorSet.h"
#include "graphics/objects/GraphicObject.h"
#include "imagekit/core/CombinMatrix.h"

class TImagePicture;
class TVarnekDoc;

// The picture of a group's only photo; null when the group holds no single photo with a picture.
TImagePicture* PictureOfGroup(const CompositeObjectRef& group);

class ColorChangeAction : public TAction {
public:
    // 17076 "Brightness/Contrast", 17072 "Increase/Decrease Color", 17080 "Color change",
    // 17074 "Photo Color Reset".
    ColorChangeAction(TVarnekDoc* document, const PickedColorSet& tables, const CombinMatrix& matrix, long nameId,
                      short post = 1);
    short Do() override;
    void Undo() override { Redo(); }
    void Redo() override;
    short StepFailed() const override { return failed_; }

    const PickedColorSet& HeldTables() const { return tables_; }
    const CombinMatrix& HeldMatrix() const { return matrix_; }

private:
    // Exchanges the held state with the picture's; false when the photo has no picture.
    bool Swap(bool notify);

    TVarnekDoc* document_;
    CompositeObjectRef selection_;
    PickedColorSet tables_;
    CombinMatrix matrix_;
    short failed_ = 0;
};

class SharpenBlurAction : public TAction {
public:
    // 17098 "Sharpen/Blur", 17100 "Sharpen/Blur Reset".
    SharpenBlurAction(TVarnekDoc* document, float value, long nameId, short post = 1);
    // False (nothing recorded) when the picture refuses the value.
    short Do() override;
    void Undo() override { Redo(); }
    void Redo() override;
    short StepFailed() const override { return failed_; }

    float HeldValue() const { return value_; }

private:
    bool Swap(bool notify);

    TVarnekDoc* document_;
    CompositeObjectRef selection_;
    float value_;
    short failed_ = 0;
};

// Exchanges the photo's cloning overlay: the cloning window has already put the new overlay into
// the picture while the user painted. The overlays are shared, so neither is lost while the
// action keeps it; the picture is found again through the kept group at every step, so a photo
// whose content was replaced meanwhile is never reached through a stale pointer.
class CloningAction : public TAction {
public:
    // 17102 "Cloning", 17104 "Cloning Reset".
    CloningAction(TVarnekDoc* document, const PSmartPtr& oldOverlay, const PSmartPtr& newOverlay, long nameId,
                  short post = 1);
    short Do() override;
    void Undo() override;
    void Redo() override;
    short StepFailed() const override { return failed_; }

private:
    void Put(const PSmartPtr& overlay);

    PSmartPtr old_;
    PSmartPtr new_;
    TVarnekDoc* document_;
    CompositeObjectRef selection_;
    short failed_ = 0;
};
