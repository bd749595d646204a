#pragma once
// A control that chooses a value by dragging a thumb over a track: one-dimensional on a track of
// height 0 (the sliders), two-dimensional on a pad. Geometry is kept in window coordinates; the
// value is the thumb's hot spot mapped into the value range and quantised to the steps.

#include "framework/core/CView.h"
#include "framework/core/CSubview.h"
#include "graphics/views/DragTracker.h"
#include "xvt/xvt_defs.h"

class ValueTrack;
class TrackThumb;

// The thumb's drag: constrains every point to the track and ends as a click when the pointer came
// back within 1 unit of the press.
class ThumbDragTracker : public DragTracker {
public:
    ThumbDragTracker(ValueTrack* track, short slop);
    void OnBegin() override {}
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void Constrain(CPoint& point, short shift, short control) override;
    bool IsDrag(const CPoint& p) const override { return IsBeyondSlop(p); }
    bool IsBeyondSlop(const CPoint& p) const;

private:
    ValueTrack* track_;
    short slop_;
};

class ValueTrack : public CSubview {
public:
    enum : long { kNoCommand = 20003 };

    // Glue bytes, in the order they are given: bottom, right, top, left.
    struct Glue {
        unsigned char bottom = 0, right = 0, top = 0, left = 0;
    };

    ValueTrack(CSubview* enclosure, const CRect& frame);
    ~ValueTrack() override;

    void Disable() override;
    void Enable() override;
    void Draw(const CRect& clip) override;
    void Resize(const CRect& frame) override;

    // Stores the geometry, range, steps, command and look, and places the thumb at the minimum.
    // A null thumb makes an own TrackThumb (which the track deletes); a given thumb must have the
    // track as its enclosure.
    virtual void SetUp(const CRect* track, const CRect* thumbBounds, CView* thumb, const CPoint* hotSpot, Glue glue,
                       float minX, float minY, float maxX, float maxY, float stepX, float stepY, long command,
                       long undoName, long userWord, short thumbStyle, COLOR background, COLOR light, COLOR dark,
                       float thumbHeight, long thumbKind, COLOR thumbFill);

    virtual CPoint ConstrainPoint(const CPoint& p, short shift, short control);
    virtual CPoint PointToValue(const CPoint& p);
    virtual CPoint ValueToPoint(const CPoint& v);
    virtual CRect PointRectToValueRect(const CRect& r);
    virtual CRect ValueRectToPointRect(const CRect& r);
    virtual CRect GetThumbFrame();
    virtual CPoint GetThumbPosition();
    virtual CRect GetTrackRect() { return track_; }
    virtual CRect GetThumbBounds() { return bounds_; }
    virtual CRect GetThumbValueRect();
    virtual CRect GetValueRange() { return range_; }
    virtual CPoint GetValue();
    virtual void ShowThumb();
    virtual void HideThumb();
    virtual void SetValue(const CPoint& value, short notify, short undoable);
    virtual void MoveThumbTo(const CPoint& point, short notify, short undoable);
    virtual void BeginThumbDrag(const CPoint& point, short button, short shift, short control, short noSlop);
    virtual void PlaceThumbAtValue(const CPoint& value);
    virtual void PlaceThumbAt(const CPoint& point);
    virtual void CancelThumbDrag();
    virtual void EndThumbDrag();
    virtual void SendChangeCommand();
    virtual void ThumbMoved() {}
    virtual void RedrawThumb();
    virtual void ThumbDragged() {}
    virtual void BeforeThumbDrag() {}

    short IsThumbVisible() const;
    CView* GetThumb() const { return thumb_; }
    ThumbDragTracker* GetTracker() const { return tracker_; }
    long GetChangeCommand() const { return command_; }
    long GetUndoName() const { return undoName_; }
    long GetUserWord() const { return userWord_; }
    CPoint GetStep() const { return CPoint(stepX_, stepY_); }
    COLOR GetLightColor() const { return light_; }
    COLOR GetDarkColor() const { return dark_; }
    COLOR GetBackgroundColor() const { return background_; }
    short GetThumbStyle() const { return style_; }

protected:
    // Sets the thumb's frame so that its hot spot stands at a window point.
    void PutHotSpotAt(const CPoint& point);
    CRect BoundsFromTrack(const CRect& track) const;
    // Has the window draw an area (window coordinates) at once.
    void DrawWindowArea(const CRect& area);
    // The window (or the outermost view) that redraws the track's areas.
    CView* DrawingRoot();

private:
    // Posts the change to the history of the window's document; false when there is none.
    bool PostAction(const CPoint& oldValue, const CPoint& newValue);
    static void Clamp(CPoint& p, const CRect& track);

    short ownThumb_ = 0;
    CView* thumb_ = nullptr;
    CRect track_;
    CRect range_;
    CRect bounds_;
    float stepX_ = 0, stepY_ = 0;
    long command_ = 0;
    long undoName_ = 0;
    Glue glue_;
    COLOR light_ = 0, dark_ = 0, background_ = 0;
    CPoint hotSpot_;
    long userWord_ = 0;
    short style_ = 0;
    CPoint dragStart_;
    CRect lastDrawn_;
    ThumbDragTracker* tracker_ = nullptr;
};

// The default thumb: a plain or bevelled block with a centre notch.
class TrackThumb : public CView {
public:
    TrackThumb(ValueTrack* owner, const CRect& frame);
    ~TrackThumb() override = default;

    // A press on the thumb starts the owner's drag.
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void Draw(const CRect& clip) override;
    virtual void SetStyle(short style, long kind, COLOR fill, COLOR light, COLOR dark);

    short GetStyle() const { return style_; }

private:
    ValueTrack* owner_;
    short style_ = 0;
    long kind_ = 0;
    COLOR fill_ = 0x0BFFFFFFu, light_ = 0x0BFFFFFFu, dark_ = 0x07000000u;
};
