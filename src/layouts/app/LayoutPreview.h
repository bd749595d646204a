#pragma once
// A plain window that shows the layout of a window description as the tables give it: the window's
// frame, caption and environment, and every view the tables describe for it. For windows whose own
// class is not built yet, and for checking the tables against the screen.

#include "framework/core/CWindow.h"
#include "framework/views/PAFactory.h"

class LayoutPreviewWindow : public CWindow {
    PWR_DECLARE_CLASS()
public:
    // The layout of window description id in the factory's current layer, its named views bound into
    // binding when one is given; null when there is no such window description.
    static LayoutPreviewWindow* Open(CDocument* document, long id, CDataMembers* binding = nullptr);
    ~LayoutPreviewWindow() override = default;

    long GetLayoutId() const { return layoutId_; }

private:
    LayoutPreviewWindow(CDocument* document, const CRect& frame, long attributes, long type, long id);
    long layoutId_;
};

// Opens a preview for every window id listed in TESSALY_LAYOUT_PREVIEW (ids separated by commas or
// spaces), from the default set (layer 0) when TESSALY_LAYOUT_LAYER is 0; answers how many opened.
int OpenLayoutPreviewsFromEnvironment(CDocument* document);
