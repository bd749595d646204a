#pragma once
// The start of a drag and drop of the selected page objects: the source hands the drag its data,
// start point and cursor, and starts the drag source handler that follows the pointer. The
// program's drag and drop (its targets, the system drag, the move or copy of a drop) is reached
// through the link the window's document hands out.
#include <cstdint>
#include <memory>

#include "foundation/KeyedHolder.h"
#include "power/CGeometry.h"
#include "ui/DragSourceHandler.h"

class CView;
class ObjectDragSource;
class TVarnekDoc;

// The program's drag and drop as a drag source reaches it.
class ObjectDragLink : public DragSession {
public:
    // The source of the drag that starts; none once it has gone.
    virtual void SetSource(ObjectDragSource* source) = 0;
    virtual void SetData(KeyedObject* data, uint32_t kind) = 0;
    // In document coordinates.
    virtual void SetStartPoint(const CPoint& point) = 0;
    virtual void SetCursor(long id) = 0;
};

// Who hands out the document's drag link; without one the selection is moved inside its window only.
using ObjectDragLinkMaker = ObjectDragLink* (*)(TVarnekDoc* document);
void SetObjectDragLinkMaker(ObjectDragLinkMaker maker);
ObjectDragLink* ObjectDragLinkOf(TVarnekDoc* document);

// Lets the pointer go once the drag has dropped or ended; the source itself stays until its owner
// deletes it.
class SourceTracking : public DragSourceHandler {
public:
    using DragSourceHandler::DragSourceHandler;
    void OnDragEnd() override;
    void OnClick() override;
};

class ObjectDragSource {
public:
    ObjectDragSource(CView* sourceView, ObjectDragLink* link);
    ObjectDragSource(const ObjectDragSource&) = delete;
    ObjectDragSource& operator=(const ObjectDragSource&) = delete;
    // Ends the tracking; data of the kind "SOSL" is the source's own and is released.
    virtual ~ObjectDragSource();

    void SetData(KeyedObject* data, uint32_t kind);
    void SetStartPoint(const CPoint& point);
    void SetCursor(long id);
    // Follows the pointer from the press on.
    virtual void Start(const CPoint& point, short button, short shift, short control);

    DragSourceHandler* GetTracking() const { return tracking_.get(); }
    ObjectDragLink* GetLink() const { return link_; }
    CView* GetView() const { return view_; }
    KeyedObject* GetData() const { return data_; }
    uint32_t GetKind() const { return kind_; }
    const CPoint& GetEventPoint() const { return eventPoint_; }
    const CPoint& GetStartPoint() const { return startPoint_; }
    long GetCursor() const { return cursor_; }

protected:
    // The handler that follows the pointer of a drag that starts.
    virtual std::unique_ptr<DragSourceHandler> MakeTracking();

private:
    std::unique_ptr<DragSourceHandler> tracking_;
    CPoint eventPoint_;
    CView* view_;
    ObjectDragLink* link_;
    KeyedObject* data_ = nullptr;
    uint32_t kind_ = 0;
    CPoint startPoint_;
    long cursor_ = 0;
};
