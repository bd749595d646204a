#pragma once
// Substitution: the selected photo shown with another image file, one undoable step. The new photo
// is a copy of the old one that keeps its colour changes and its place in the stacking order.
#include <cstdint>
#include <string>

#include "framework/views/TCommand.h"
#include "graphics/objects/GraphicObject.h"

class TFileServices;
class TImagePicture;
class TProgressMonitor;
class TVarnekDoc;

// The selection's only photo and its picture; none when the selection is not one photo.
GraphicObjectRef SelectedPhoto(TVarnekDoc* document, TImagePicture** picture);

// Puts in where out is among the project's objects (out's place in the stacking order is kept),
// selects in and redraws both. False when out is not among them.
bool SwapProjectObject(TVarnekDoc* document, const GraphicObjectRef& out, const GraphicObjectRef& in);

// A copy of the old photo that shows the picture in its place; the picture takes the old one's
// colour changes. With samePhoto (the picture is the same photo worked on, as a filter's result
// is) the corrections laid over its pixels go along too: the red-eye corrections, the cloning and
// the sharpening. None when the old object is no photo.
GraphicObjectRef PhotoShowing(const GraphicObjectRef& old, TImagePicture* picture, bool samePhoto);

class TSubstituteAction : public TAction {
public:
    // Takes the selected photo and its place now; posts itself.
    TSubstituteAction(TVarnekDoc* document, TProgressMonitor* progress, const std::string& file, uint32_t type,
                      const std::string& name = "Substitute", short post = 1);
    ~TSubstituteAction() override;

    // 1 when the photo was replaced. Nothing happens (0) when no photo was selected when the step
    // was made, or the photo is no longer in the project.
    short Do() override;
    void Undo() override;
    void Redo() override;
    void Discard() override;
    short StepFailed() const override { return failed_; }
    static const char* BusyText() { return "Inserting photo... Esc to cancel"; }

private:
    TVarnekDoc* document_;
    TProgressMonitor* progress_;
    std::string file_;
    uint32_t type_;
    GraphicObjectRef old_, new_;
    short failed_ = 0;
};

// Fills the project window's Substitute... (the open dialog of the file services, then the step).
void InstallSubstitution(TFileServices* files);
void RemoveSubstitution();
