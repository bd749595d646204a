#pragma once
// What an editable item view of the Gallery asks of the object it shows (the album node).

#include <string>

class GalleryItemModel {
public:
    virtual ~GalleryItemModel() = default;
    virtual void SetName(const std::string& name) = 0;
    virtual std::string GetName() const = 0;
    virtual void SetSelected(bool selected) = 0;
    virtual bool IsSelected() const = 0;
    // The view goes.
    virtual void Detach() = 0;
};
