#pragma once
// The zoomable preview of the photo-tool windows: a zoomable image view whose mouse zooms or pans
// as the mode source (a small panel of mode buttons) says, with trackers that tell the preview's
// owner after each change so that a second preview can follow.

#include <memory>

#include "tools/photo/PreviewModePanel.h"
#include "graphics/views/DragTracker.h"
#include "graphics/views/ZoomImageView.h"

class XCCDynamicTarnPict;

// Zooms a zoomable view: a click by 2 (or 1/2), a dragged rectangle to the view's size.
class ViewZoomTracker : public DragTracker {
public:
    // Cursors while zooming and the tracker's name.
    static constexpr short kZoomInCursor = 15002;
    static constexpr short kZoomOutCursor = 15003;
    static constexpr long kName = 15020;

    // The reference scale is the scale of relative zoom 1.
    ViewZoomTracker(ZoomImageView* view, float referenceScale, bool zoomIn);

    void OnBegin() override;
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void DoCancel(short shift, short control) override;
    long Name() const;

    // Zooms by f about the point m (view pixels from the view's top-left), within 1/1024..64 of
    // the reference scale. False when the limit leaves nothing to do.
    bool ApplyZoom(float f, const CPoint& m);

protected:
    virtual void ZoomApplied() {}
    ZoomImageView* View() const { return view_; }

private:
    void DrawFeedback();
    void Restore();

    ZoomImageView* view_;
    float referenceScale_;
    bool zoomIn_;
    bool click_ = true;
    bool moved_ = false;
    bool feedbackShown_ = false;
    CPoint savedOrigin_;
    float savedScale_ = 0;
};

// Pans a zoomable view by the pointer's movement.
class ViewPanTracker : public DragTracker {
public:
    static constexpr short kDragCursor = 15001;
    static constexpr long kName = 15022;

    explicit ViewPanTracker(ZoomImageView* view);

    void OnBegin() override;
    void OnTrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void DoCancel(short shift, short control) override;
    long Name() const { return kName; }

protected:
    virtual void Panned(bool last) { (void)last; }
    ZoomImageView* View() const { return view_; }

private:
    ZoomImageView* view_;
    CPoint savedOrigin_;
    float scale_ = 0;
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
    DragTracker* GetTracker() const { return tracker_.get(); }
    static const PickedColorSet& DefaultColors();
    static const CombinMatrix& DefaultMatrix();

private:
    ZoomDragModeSource* modes_ = nullptr;
    std::unique_ptr<DragTracker> tracker_;
};
