#pragma once
// The zoomable preview of the photo-tool windows: a zoomable image view whose mouse zooms or pans
// as the mode source (a small panel of mode buttons) says, with trackers that tell the preview's
// owner after each change so that a second preview can follow.

#include <memory>

#include "tools/photo/PreviewModePanel.h"
#include "ui/DragTrackingAction.h"
#include "tools/photo/ZoomImageView.h"

class XCCDynamicTarnPict;

// The part of the image a zoomable view shows: its top-left point and size in image units, and
// its scale (view pixels per image unit).
struct ShownPart {
    float x = 0, y = 0, width = 0, height = 0, scale = 0;
};

// Zooms a zoomable view: a click by 2 (or 1/2), a dragged rectangle to the view's size. At the
// release the zoom becomes a step of the document of the view's window: undo and redo swap the
// part shown before and after.
class ViewZoomTracker : public DragTrackingAction {
public:
    // Cursors while zooming and the tracker's name.
    static constexpr short kZoomInCursor = 15002;
    static constexpr short kZoomOutCursor = 15003;
    static constexpr long kName = 15020;

    // The view's rectangle in window pixels, the reference scale (relative zoom 1) and the part
    // shown now; with keepProportions a dragged rectangle takes the view's proportions and the
    // zoom centres on the release point.
    ViewZoomTracker(ZoomImageView* view, const CRect& viewRect, float referenceScale, const ShownPart& shown,
                    bool zoomIn, bool keepProportions);

    void OnBegin() override;
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void DoCancel(short shift, short control) override;
    long Name() const;
    long GetNameId() const override { return Name(); }
    void Undo() override;
    void Redo() override { Undo(); }

    // Zooms by f about the point m (view pixels from the view's top-left), within 1/1024..64 of
    // the reference scale. False when the limit leaves nothing to do.
    bool ApplyZoom(float f, const CPoint& m);
    // The view given the part shown at the start; current and saved values change places.
    void Restore();

    const ShownPart& Current() const { return current_; }
    const ShownPart& Saved() const { return saved_; }
    bool KeepsProportions() const { return keepProportions_; }
    // The dragged rectangle's far corner (view pixels), widened to the view's proportions with
    // the keep-proportions flag.
    CPoint RectangleCorner() const;

protected:
    virtual void ZoomApplied() {}
    // The document took the step over.
    virtual void HandedOver() {}
    ZoomImageView* View() const { return view_; }

private:
    void DrawRectangle();
    void DrawCross();

    ZoomImageView* view_;
    CRect viewRect_;
    float referenceScale_;
    bool zoomIn_;
    bool keepProportions_;
    bool click_ = true;
    bool moved_ = false;
    bool rectangleShown_ = false;
    bool crossShown_ = false;
    ShownPart current_;
    ShownPart saved_;
};

// Pans a zoomable view: the origin moves by the pointer's movement from the press. At the release
// the move becomes a step of the document of the view's window.
class ViewPanTracker : public DragTrackingAction {
public:
    static constexpr short kDragCursor = 15001;
    static constexpr long kName = 15022;

    ViewPanTracker(ZoomImageView* view, const CRect& viewRect, const CPoint& origin, float scale);

    void OnBegin() override;
    void OnTrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void DoCancel(short shift, short control) override;
    long Name() const { return kName; }
    long GetNameId() const override { return kName; }
    void Undo() override;
    void Redo() override { Undo(); }
    // The view given the origin of the start; current and saved origins change places.
    void Restore();

    const CPoint& CurrentOrigin() const { return current_; }
    const CPoint& SavedOrigin() const { return saved_; }

protected:
    virtual void Panned(bool last) { (void)last; }
    virtual void HandedOver() {}
    ZoomImageView* View() const { return view_; }

private:
    ZoomImageView* view_;
    CRect viewRect_;
    float scale_;
    CPoint current_;
    CPoint saved_;
    bool pressed_ = false;
};

class XCCDynamicTarnPict : public ZoomImageView {
    PWR_DECLARE_CLASS()
public:
    // Commands to the owner after a zoom and after a pan step.
    static constexpr long kZoomed = 15000;
    static constexpr long kPanned = 15001;
    static constexpr short kDragModeCursor = 15000;

    XCCDynamicTarnPict(CSubview* parent, const CRect& frame, ZoomSource* image, uint8_t flag,
                       const PickedColorSet& colors, const CombinMatrix& matrix, ZoomDragModeSource* modes);
    ~XCCDynamicTarnPict() override;

    void SetPicture(ZoomSource* image, uint8_t flag, const PickedColorSet& colors, const CombinMatrix& matrix,
                    ZoomDragModeSource* modes);
    void QueryCursor(CursorQuery& query, const CPoint& where, short shift, short control) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    virtual ViewZoomTracker* CreateZoomTracker(bool zoomIn);
    virtual ViewPanTracker* CreatePanTracker();

    // The answer of the cursor query at a point in the view's coordinates.
    short CursorAt(const CPoint& local, short control);
    // The zoom or pan in progress, or the last one while no document took it over.
    DragTracker* GetTracker() const { return tracker_.get(); }
    // The document took the tracker over as a step of its history.
    void ForgetTracker(const DragTracker* tracker);
    static const PickedColorSet& DefaultColors();
    static const CombinMatrix& DefaultMatrix();

private:
    ZoomDragModeSource* modes_ = nullptr;
    std::unique_ptr<DragTracker> tracker_;
};
