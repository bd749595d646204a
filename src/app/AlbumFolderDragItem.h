#pragma once
// The drag item of an album folder: kind "AFLD", dragged along the horizontal only.

#include "gallery/AlbumSectionItem.h"

class TAlbumFolderDragItem : public AlbumSectionItem {
public:
    TAlbumFolderDragItem(CView* container, long argument);
    ~TAlbumFolderDragItem() override = default;

    bool IsKind(const char code[4]) const override;
    CPoint DragOffset(const CPoint& point) const override;
};
