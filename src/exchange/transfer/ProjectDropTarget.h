#pragma once
// The drop target of a project window's work area: page objects dragged over it show their
// outline where they would land; dropped, they move inside their own project ("Move"), or a copy
// is added ("Copy" with Ctrl, "Move" from another view). Files dropped from outside and photos or
// projects dragged from the Gallery are inserted as photos, and so are pictures dragged in from
// other programs.
#include <cstdint>

#include "engine/geometry/Geometry.h"
#include "exchange/transfer/DragManager.h"

class XWorkArea;
class TVarnekDoc;

class ProjectDropTarget : public DropTarget {
public:
    static constexpr short kOtherKindCursor = 214;

    ProjectDropTarget(XWorkArea* area, TVarnekDoc* document, DragManager* manager);

    bool AcceptsKind(uint32_t kind) override;
    void DragEnter(const CPoint& point, uint32_t kind) override;
    void DragLeave(const CPoint& point) override;
    void DragOver(const CPoint& point) override;
    void HideFeedback() override;
    void DragCancel() override { HideFeedback(); }
    void Drop(const CPoint& point, short shift, short control) override;
    // Scrolls the work area by the offset.
    void ScrollBy(const CPoint& offset) override;
    // The base's step back into the frame, cut so that at least 16 units of the page stay in view.
    void OffsetPointIntoFrame(CPoint& offset, const CPoint& point) const override;

    const RealTransform& DragTransform() const { return transform_; }
    uint32_t CurrentKind() const { return kind_; }

private:
    void DrawOutline();
    void DropObjects(short control);
    void DropFiles();
    // The part of the page the work area shows, in page units.
    RealRect VisibleArea() const;
    // A picture of another program, put at the point.
    void DropPicture(const CPoint& point);
    void DropGalleryEntries();

    XWorkArea* area_;
    TVarnekDoc* document_;
    RealTransform transform_;
    uint32_t kind_ = 0;
    bool shown_ = false;
};
