#pragma once
// The task window's drop target: photos and projects dragged from the Gallery, and files dropped
// from outside, that land on the main window outside any project window open in canvases of
// their own.
#include "exchange/transfer/DragManager.h"

class GalleryOpenTarget : public DropTarget {
public:
    static constexpr short kOpenCursor = 214;
    static constexpr long kTooManyProjects = 18944;
    static constexpr long kUnknownType = 20016;

    // The target of the task window; the manager treats it as its task-window target.
    GalleryOpenTarget(CView* taskWindow, DragManager* manager);
    ~GalleryOpenTarget() override;

    bool AcceptsKind(uint32_t kind) override;
    void DragEnter(const CPoint& point, uint32_t kind) override;
    void Drop(const CPoint& point, short shift, short control) override;

private:
    void OpenEntries();
    void OpenFiles();
};
