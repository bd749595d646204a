#pragma once
// An undoable action that follows the pointer: its drag-tracker part receives the window's pointer
// events in the class library's float points and hands each step, in 16-bit toolkit points, to the
// action part; at the release the action goes to its document, which carries it out and keeps it in
// the undo history.
#include <cstdint>

#include "framework/views/NamedAction.h"
#include "graphics/views/DragTracker.h"
#include "xvt/xvt_defs.h"

class CView;

// The undoable action that follows the pointer in toolkit points; the concrete actions give the
// four tracking operations their meaning.
class TrackingAction : public NamedAction {
 public:
  // On the document of the view's window; nameId: the undo name's string id.
  TrackingAction(CView* view, bool modifiesDocument, long nameId, unsigned short priority);

  virtual void BeginTracking() {}
  virtual void ConstrainPoint(PNT& point) { (void)point; }
  virtual void TrackStep(bool changed, bool feedback) {
    (void)changed;
    (void)feedback;
  }
  virtual void EndTracking() {}
  long GetNameId() const override { return nameId_; }

  CView* GetView() const { return view_; }

  PNT current{};
  PNT anchor{};
  PNT previous{};

 private:
  CView* view_;
  long nameId_;
};

// h = x and v = y, each truncated toward zero and kept as its low 16 bits (values beyond 32 bits
// are first held at the 32-bit limits).
PNT PointToToolkitPoint(const CPoint& p);
CPoint ToolkitPointToPoint(const PNT& p);

class DragTrackingAction : public TrackingAction, public DragTracker {
 public:
  DragTrackingAction(CView* view, bool modifiesDocument = false, long nameId = 0, unsigned short priority = 0);
  ~DragTrackingAction() override = default;

  void OnBegin() override;
  void OnTrack() override;
  void OnUntrack() override;
  void OnDragEnd() override;
  void Constrain(CPoint& point, short shift, short control) override;
  // Every release ends the drag as a drag.
  bool IsDrag(const CPoint&) const override { return true; }

 protected:
  // Releases the pointer and hands the action to its document, which carries it out and keeps it;
  // false when there is no document to take it (the creator keeps it then).
  bool HandToDocument();
};
