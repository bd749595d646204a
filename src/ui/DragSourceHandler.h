#pragma once
// The pointer side of a drag that carries objects from one view to another: each step of the
// tracker goes to a drag session, which chooses the drop target, shows its feedback and drops;
// when the session asks for it, the drag becomes the system's drag and drop.
#include "graphics/views/OutlineCursor.h"

// What the handler asks of the drag between views (the transfer side fills it).
class DragSession {
 public:
  virtual ~DragSession() = default;
  // The pointer moved: the current target and the cursor follow it.
  virtual void Move(const CPoint& point) = 0;
  // The current target shows its feedback at the point.
  virtual void Track(const CPoint& point) = 0;
  // The current target hides its feedback.
  virtual void HideFeedback() = 0;
  // The target under the point may move it.
  virtual void Constrain(CPoint& point, short shift, short control) = 0;
  virtual void Drop(const CPoint& point, short shift, short control) = 0;
  // Ends without a drop.
  virtual void End() = 0;
  // Whether the drag must leave the program's windows at the point.
  virtual bool ShouldStartSystemDrag(const CPoint& point) = 0;
  // Runs the system's drag and drop; afterwards the session has dropped or ended.
  virtual void RunSystemDrag() = 0;
  // The current drop target's view, or none.
  virtual CView* Target() = 0;
  // The scroller of the target view, or none.
  virtual DragScroller* Scroller() { return nullptr; }
};

class DragSourceHandler : public OutlineCursor {
 public:
  // owner: who made the handler, kept for it; view: where the drag started.
  DragSourceHandler(DragSession* session, void* owner, CView* view)
      : OutlineCursor(view), mSession(session), mOwner(owner), mView(view) {}
  ~DragSourceHandler() override = default;

  // Starts the drag with the press.
  void MouseDown(CPoint p, short button, short shift, short control);
  void DoMouseMove(CPoint p, short button, short shift, short control) override;

  void OnTrack() override;
  void OnUntrack() override;
  void OnDragEnd() override;
  void OnClick() override;
  void Constrain(CPoint& point, short shift, short control) override;
  CView* ScrollView() override { return mSession ? mSession->Target() : nullptr; }
  DragScroller* Scroller() override { return mSession ? mSession->Scroller() : nullptr; }

  bool InSystemDrag() const { return mInSystemDrag != 0; }
  void* Owner() const { return mOwner; }
  CView* View() const { return mView; }

 private:
  DragSession* mSession;
  void* mOwner;
  CView* mView;
  short mInSystemDrag = 0;
};
