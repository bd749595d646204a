#pragma once
// The press-follow-release pattern of a tool's drag, with hooks for the tools: feedback is shown
// by OnTrack and taken back by OnUntrack; a release within 2 units of the press is a click.
#include <cstdint>

#include "power/CGeometry.h"
#include "framework/core/PointerDragHandler.h"

class DragTracker : public PointerDragHandler {
 public:
  explicit DragTracker(CView* view) : PointerDragHandler(view) {}

  // Starts a drag (called by the tool from its own press handling).
  void MouseDown(CPoint p, short button, short shift, short control);
  void DoMouseMove(CPoint local, short button, short shift, short control) override;
  void DoMouseUp(CPoint local, short button, short shift, short control) override;
  void DoCancel(short shift, short control) override;

  virtual void OnBegin() {}
  virtual void OnTrack() {}
  virtual void OnUntrack() {}
  virtual void OnDragEnd() {}
  virtual void OnClick() { OnTrack(); }
  virtual void Constrain(CPoint& /*point*/, short /*shift*/, short /*control*/) {}
  virtual bool HasMoved(const CPoint& p) const { return p != mCurrent; }
  virtual bool IsDrag(const CPoint& p) const;
  virtual CPoint GetStartPoint() const { return mStart; }
  virtual void SetButton(short b) { mButton = b; }

  const CPoint& CurrentPoint() const { return mCurrent; }
  short Shift() const { return mShift; }
  short Control() const { return mControl; }

 protected:
  // Moves the start with the content when the view scrolled during the drag.
  void SetStartPoint(const CPoint& p) { mStart = p; }

 private:
  short mButton = 0;
  CPoint mStart;
  CPoint mCurrent;
  short mShift = 0;
  short mControl = 0;
};
