#pragma once
// The creators most program classes register: a view in its enclosure, or a window of a document,
// at the frame (and with the attributes, window type and menu bar) its description gives.
#include "framework/core/CDocument.h"
#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "layouts/app/ViewDescription.h"

inline CRect DescribedFrame(const ViewDescription& d) { return CRect(d.place[0], d.place[1], d.place[2], d.place[3]); }

template <class View>
CObjectRWC* MakeLayoutView(const ViewDescription& d, CObjectRWC* enclosure)
{
    auto* e = dynamic_cast<CSubview*>(enclosure);
    return e ? new View(e, DescribedFrame(d)) : nullptr;
}

template <class Window>
CObjectRWC* MakeLayoutWindow(const ViewDescription& d, CObjectRWC* document)
{
    auto* doc = dynamic_cast<CDocument*>(document);
    if (!doc)
        return nullptr;  // a window needs its document
    return new Window(doc, DescribedFrame(d), CGlobalClassLib::GetNullString(), d.attributes, d.windowType,
                      d.menuBar);
}
