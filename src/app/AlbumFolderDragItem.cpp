/*
 * Creates the item in its container's window, passing null when there is no container.
 */
#include "app/AlbumFolderDragItem.h"

#include <cstring>

#include "framework/core/CView.h"

TAlbumFolderDragItem::TAlbumFolderDragItem(CView* container, long argument)
    : AlbumSectionItem(container ? container->GetWindow() : nullptr, argument, container)
{
}

// Compares four bytes, so code needs no terminator.
bool TAlbumFolderDragItem::IsKind(const char code[4]) const { return code && std::memcmp(code, "AFLD", 4) == 0; }

CPoint TAlbumFolderDragItem::DragOffset(const CPoint& point) const
{
    CPoint offset = AlbumSectionItem::DragOffset(point);
    offset.y = 0;
    return offset;
}
