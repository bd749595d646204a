/*
 * Builds a drag's payload and gets it back from an untyped pointer. The constructor keeps the
 * pressed view's frame, and AddSelectedEntries later places the other outlines by their distance
 * from it.
 */
#include "gallery/GalleryDragRecord.h"

#include "gallery/AlbumDoc.h"

GalleryDragRecord::GalleryDragRecord(TAlbumDoc* document, TAlbumNode* pressed, TAlbumNode* source, bool fromProjects,
                                     const CRect& pressedFrame, uint32_t kind)
    : KeyedObject(kind), document_(document), pressed_(pressed), source_(source), fromProjects_(fromProjects),
      pressedFrame_(pressedFrame)
{
    if (pressed_ && pressed_->GetView())
        viewFrame_ = pressed_->GetView()->FrameInContainer();
}

GalleryDragRecord::~GalleryDragRecord() = default;

void GalleryDragRecord::AddSelectedEntries()
{
    if (!pressed_ || !document_)
        return;
    entries_.push_back(pressed_);
    outlines_.push_back(pressedFrame_);
    for (TAlbumNode* e = nullptr; (e = document_->GetAlbum().FindNextEntry(kEntryKind, e, IsOpenTest::Get(),
                                                                          IsOpenTest::Get())) != nullptr;) {
        // Already added first, open or not, so it must not go in twice.
        if (e == pressed_)
            continue;
        CRect outline = pressedFrame_;
        // With the pressed view's left at 100 and this one's at 180, the outline moves 80 right;
        // without a view it stays on the pressed frame.
        if (e->GetView()) {
            const CRect f = e->GetView()->FrameInContainer();
            outline.Offset(f.left - viewFrame_.left, f.top - viewFrame_.top);
        }
        entries_.push_back(e);
        outlines_.push_back(outline);
    }
}

GalleryDragRecord* GalleryRecordOf(void* payload, uint32_t kind)
{
    if (!payload || (kind != kGalleryImagesKind && kind != kGalleryFolderKind))
        return nullptr;
    // The payload must have been stored as a KeyedObject pointer; another class under these kinds
    // gives null.
    return dynamic_cast<GalleryDragRecord*>(static_cast<KeyedObject*>(payload));
}
