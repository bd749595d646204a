#pragma once
// A drag item of the album views: it carries its kind, the window and view it comes from, the
// frame it is dragged by, and an attached view that follows the drag.

#include <cstdint>

#include "power/CGeometry.h"

class CView;
class CWindow;

class AlbumSectionItem {
public:
    AlbumSectionItem(CWindow* window, long argument, CView* container)
        : window_(window), argument_(argument), container_(container)
    {
    }
    AlbumSectionItem(const AlbumSectionItem&) = delete;
    AlbumSectionItem& operator=(const AlbumSectionItem&) = delete;
    virtual ~AlbumSectionItem() = default;

    // Whether the item is of the kind given by a four-character code.
    virtual bool IsKind(const char code[4]) const;
    // The offset that moves the point inside the item's frame (0 on an axis already inside).
    virtual CPoint DragOffset(const CPoint& point) const;
    // Moves the attached view, if any, by the negated point.
    virtual void MoveAttachedView(const CPoint& point);

    void SetFrame(const CRect& frame) { frame_ = frame; }
    const CRect& GetFrame() const { return frame_; }
    void SetAttachedView(CView* view) { attached_ = view; }
    CView* GetAttachedView() const { return attached_; }
    CWindow* GetWindow() const { return window_; }
    long GetArgument() const { return argument_; }
    CView* GetContainer() const { return container_; }

private:
    CWindow* window_;
    long argument_;
    CView* container_;
    CView* attached_ = nullptr;
    CRect frame_;
};

// The offset that brings a point inside a rectangle, edges included; 0 on an axis already inside.
CPoint OffsetIntoRect(const CRect& rect, const CPoint& point);
