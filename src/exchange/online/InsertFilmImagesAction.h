#pragma once
// Places photos of an online film into a project: a film's thumbnail is replaced by its full
// image, downloaded at the quality the user picks, before it is placed. One undoable step.
#include "exchange/actions/InsertImagesAction.h"

class TInsertFilmImagesAction : public TInsertImagesAction {
public:
    using TInsertImagesAction::TInsertImagesAction;
    ~TInsertFilmImagesAction() override = default;

    // The downloads share one connection; 1 when at least one photo was placed.
    short Do() override;
    short InsertImageFile(const std::string& name, uint32_t type, const RealRect& target) override;
};

// Whether any of the files is a photo of a film (then the film action is the one to use).
bool HoldsFilmPhotos(const std::vector<std::string>& names);
