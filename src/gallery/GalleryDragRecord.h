#pragma once
// What a drag out of the Gallery carries: for photos and projects ("AIMG") the dragged entries,
// the pressed one first, with one outline each relative to the press point; for a folder ("AFLD")
// only the pressed folder, drawn as its frame. Receivers read the pressed node, the node it comes
// from (the open tab for a folder, the open folder for entries) and whether it came from the
// Projects tab.
#include <cstdint>
#include <vector>

#include "foundation/KeyedHolder.h"
#include "power/CGeometry.h"

class TAlbumDoc;
class TAlbumNode;

constexpr uint32_t kGalleryImagesKind = 0x41494D47u;  // "AIMG"
constexpr uint32_t kGalleryFolderKind = 0x41464C44u;  // "AFLD"

class GalleryDragRecord : public KeyedObject {
public:
    // The view frame is read from the pressed node's view.
    GalleryDragRecord(TAlbumDoc* document, TAlbumNode* pressed, TAlbumNode* source, bool fromProjects,
                      const CRect& pressedFrame, uint32_t kind = kGalleryImagesKind);
    ~GalleryDragRecord() override;

    // The pressed node, then every selected entry of the album in tree order, each with the
    // pressed frame moved by its view's offset from the pressed node's view.
    void AddSelectedEntries();

    TAlbumDoc* GetDocument() const { return document_; }
    TAlbumNode* GetPressedNode() const { return pressed_; }
    TAlbumNode* GetSourceNode() const { return source_; }
    bool IsFromProjects() const { return fromProjects_; }
    const CRect& GetPressedFrame() const { return pressedFrame_; }
    const CRect& GetViewFrame() const { return viewFrame_; }
    const std::vector<TAlbumNode*>& GetEntries() const { return entries_; }
    const std::vector<CRect>& GetOutlines() const { return outlines_; }

private:
    std::vector<TAlbumNode*> entries_;  // not owned
    std::vector<CRect> outlines_;
    TAlbumDoc* document_;
    TAlbumNode* pressed_;
    TAlbumNode* source_;
    bool fromProjects_;
    CRect pressedFrame_;
    CRect viewFrame_;
};

// The record of a drag's payload when the drag is one of the Gallery's kinds, else none.
GalleryDragRecord* GalleryRecordOf(void* payload, uint32_t kind);
