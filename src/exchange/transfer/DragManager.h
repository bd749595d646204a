#pragma once
// Every drag between the program's views goes through one drag manager: views that take drops
// register a drop target with it; the view that starts a drag hands it the source, the payload
// and its kind, the hot spot and the drag cursor; the source's pointer handler then feeds it the
// pointer, and it finds the target under the pointer, tells targets when the pointer enters,
// moves over and leaves them, and drops or cancels. A drag of page objects that leaves the task
// window becomes the system's drag and drop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/AutoScrollTimer.h"
#include "power/CGeometry.h"
#include "tools/edit/ObjectDragSource.h"

class CView;
class CWindow;
class DragManager;

// A view that takes drops. Points are in the view's coordinates. While a drag rests near the
// view's edge the timer's steps come due; a target that scrolls its view does so in ScrollBy.
class DropTarget : public AutoScrollTimer {
public:
    // Registers with the manager and lets the view's window take files dropped from outside.
    DropTarget(CView* view, DragManager* manager);
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;
    virtual ~DropTarget();

    virtual bool AcceptsKind(uint32_t kind) = 0;
    virtual void DragEnter(const CPoint&, uint32_t) {}
    virtual void DragWithin(const CPoint&) {}
    virtual void DragLeave(const CPoint&) {}
    virtual void DragOver(const CPoint&) {}
    virtual void HideFeedback() {}
    virtual void DragCancel() {}
    virtual void Drop(const CPoint&, short, short) {}
    virtual void SnapPoint(CPoint&, short, short) {}

    DragManager* GetManager() const { return manager_; }
    // The window of the current drag source's view, or none.
    CWindow* SourceWindow() const;

private:
    friend class DragManager;
    DragManager* manager_;  // none once the manager has gone
    long native_ = 0;
};

class DragManager : public ObjectDragLink {
public:
    static constexpr short kNoTargetCursor = 213;
    // The system drag's outcomes.
    enum : int { kOleDropped = 1, kOleCancelled = 2 };
    // Runs the system's drag and drop of a payload from a view: kOleDropped or kOleCancelled.
    using OleDragRunner = std::function<int(KeyedObject* payload, uint32_t kind, CView* from)>;

    DragManager();
    ~DragManager() override;

    // Set-up by the drag source.
    void SetSource(ObjectDragSource* source) override;
    void SetPayload(void* payload, uint32_t kind);
    void SetData(KeyedObject* data, uint32_t kind) override { SetPayload(data, kind); }
    void SetHotSpot(const CPoint& point) { hotSpot_ = point; }
    void SetStartPoint(const CPoint& point) override { SetHotSpot(point); }
    void SetCursorId(short id) { cursorId_ = id; }
    void SetCursor(long id) override { SetCursorId(short(id)); }

    void Register(DropTarget* target);
    void Unregister(DropTarget* target);

    ObjectDragSource* GetSource() const { return source_; }
    uint32_t GetKind() const { return kind_; }
    void* GetPayload() const { return payload_; }
    const CPoint& GetHotSpot() const { return hotSpot_; }
    short GetCursorId() const { return cursorId_; }
    CView* SourceView() const { return source_ ? source_->GetView() : nullptr; }
    DropTarget* CurrentTarget() const { return current_; }

    // The drag protocol; points in the source view's coordinates.
    void SnapPoint(CPoint& point, short shift, short control);
    bool TrackTo(const CPoint& point);
    void HideFeedback() override;
    void Over(const CPoint& point);
    void Drop(const CPoint& point, short shift, short control) override;
    void Cancel();
    bool LeftScreen(const CPoint& point) const;
    void HandOffToOle();
    bool IsHandOffRunning() const { return handOff_; }
    void ClearHandOffMark() { handOff_ = false; }

    // Files dropped from outside on a native window: the target under the drop point that takes
    // kind "FILE" gets them (read them before this returns); false when no target took them.
    bool DropShellFiles(long nativeWindow, void* dropHandle);

    // The target under a screen point for the current kind, or none.
    DropTarget* FindTargetAt(const CPoint& screenPoint) const;
    // The view's global origin on the screen; (0, 0) for none.
    static CPoint ScreenOrigin(CView* view);

    // The session the source's pointer handler drives.
    void Move(const CPoint& point) override { TrackTo(point); }
    void Track(const CPoint& point) override { Over(point); }
    void Constrain(CPoint& point, short shift, short control) override { SnapPoint(point, shift, control); }
    void End() override { Cancel(); }
    bool ShouldStartSystemDrag(const CPoint& point) override { return !handOff_ && LeftScreen(point); }
    void RunSystemDrag() override;
    CView* Target() override;

    // Replaces how the system drag runs (the program's OLE drag by default).
    void SetOleDragRunner(OleDragRunner runner) { oleRunner_ = std::move(runner); }
    // The target that opens the Gallery's drops on the task window; it adjusts no point.
    void SetTaskWindowTarget(DropTarget* target) { taskTarget_ = target; }
    DragScroller* Scroller() override { return &scroller_; }

private:
    // Where the source view's point (0, 0) is on the screen: the drag's points are the source
    // view's own, which a scroller around it shifts (a thumbnail in the scrolled grid).
    CPoint SourceOrigin() const;

    // Scrolls the current target when its timer's step is due.
    class TargetScroller : public DragScroller {
    public:
        explicit TargetScroller(DragManager* manager) : manager_(manager) {}
        short ScrollForPoint(CView* view, const CPoint& point, short button, short shift, short control,
                             CPoint* delta) override;
        void AfterScroll(const CPoint&) override {}

    private:
        DragManager* manager_;
    };

    CPoint ToTarget(const CPoint& sourcePoint, DropTarget* target) const;
    void EndSource();

    std::vector<DropTarget*> targets_;
    DropTarget* current_ = nullptr;
    void* payload_ = nullptr;
    uint32_t kind_ = 0;
    ObjectDragSource* source_ = nullptr;
    short cursorId_ = 0;
    CPoint hotSpot_;
    bool handOff_ = false;
    DropTarget* taskTarget_ = nullptr;
    OleDragRunner oleRunner_;
    TargetScroller scroller_{this};
};

// The names of the files in a drop of files from outside (a shell drop handle), in order.
std::vector<std::string> FilesFromDrop(void* dropHandle);

// The program's OLE drag of page objects: the own format naming the payload, dropped through the
// system's drag and drop; kOleDropped when another window took it.
int RunObjectsOleDrag(KeyedObject* payload, uint32_t kind, CView* from);

// The application's manager (made at start-up, none before), and its set-up: the project windows'
// work areas get their drop targets and the object tools their drag link.
DragManager* TheDragManager();
void InstallDragManager();
void RemoveDragManager();
