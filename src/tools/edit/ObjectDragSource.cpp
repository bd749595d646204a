/*
 * Carries the data, start point and cursor of a drag to the document's drag link and owns the
 * handler that follows the pointer. The setters keep each value and pass it on when there is a
 * link; they come before Start, which begins the tracking.
 */
#include "tools/edit/ObjectDragSource.h"

namespace {
constexpr uint32_t kOwnKind = FourCharCode("SOSL");
ObjectDragLinkMaker gLinkMaker = nullptr;
}  // namespace

void SetObjectDragLinkMaker(ObjectDragLinkMaker maker) { gLinkMaker = maker; }

// Gives null when no maker is set or the document is null, and the maker is not called then.
ObjectDragLink* ObjectDragLinkOf(TVarnekDoc* document) { return gLinkMaker && document ? gLinkMaker(document) : nullptr; }

void SourceTracking::OnDragEnd()
{
    DragSourceHandler::OnDragEnd();
    Detach();
}

void SourceTracking::OnClick()
{
    DragSourceHandler::OnClick();
    Detach();
}

ObjectDragSource::ObjectDragSource(CView* sourceView, ObjectDragLink* link) : view_(sourceView), link_(link) {}

// Tracking stops and the link forgets this source before the data is released, so neither is left
// with a source that has gone.
ObjectDragSource::~ObjectDragSource()
{
    if (tracking_)
        tracking_->Detach();
    tracking_.reset();
    if (link_)
        link_->SetSource(nullptr);
    if (data_ && kind_ == kOwnKind)
        data_->ReleaseRef();
    data_ = nullptr;
    kind_ = 0;
}

void ObjectDragSource::SetData(KeyedObject* data, uint32_t kind)
{
    // The old data is released only after the new has been referenced, so setting the same object
    // again cannot drop its last reference in between.
    KeyedObject* old = data_ && kind_ == kOwnKind ? data_ : nullptr;
    data_ = data;
    kind_ = kind;
    if (data_ && kind_ == kOwnKind)
        data_->AddRef();
    if (old)
        old->ReleaseRef();
    if (link_) {
        link_->SetSource(this);
        link_->SetData(data_, kind_);
    }
}

void ObjectDragSource::SetStartPoint(const CPoint& point)
{
    startPoint_ = point;
    if (link_)
        link_->SetStartPoint(point);
}

void ObjectDragSource::SetCursor(long id)
{
    cursor_ = id;
    if (link_)
        link_->SetCursor(id);
}

std::unique_ptr<DragSourceHandler> ObjectDragSource::MakeTracking()
{
    return std::make_unique<SourceTracking>(link_, this, view_);
}

void ObjectDragSource::Start(const CPoint& point, short button, short shift, short control)
{
    eventPoint_ = point;
    // A handler from an earlier start lets the pointer go before it is replaced.
    if (tracking_)
        tracking_->Detach();
    tracking_ = MakeTracking();
    tracking_->MouseDown(point, button, shift, control);
}
