#pragma once
// The model that the album document's controller keeps and passes to its views: the album tree,
// which the views read back when they are told of a change.

#include "power/CTdiValue.h"

class TAlbum;

class AlbumTreeModel : public CModel {
public:
    explicit AlbumTreeModel(TAlbum* album) : album_(album) {}
    ~AlbumTreeModel() override = default;

    // Every change is accepted, so each one reaches all the controller's views.
    bool Change(long code, CObjectRWC* data) override;
    TAlbum* GetAlbum() const { return album_; }

private:
    TAlbum* album_;  // the document's, not owned
};
