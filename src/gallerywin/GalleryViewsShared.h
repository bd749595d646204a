#pragma once
// Helpers shared by the Gallery views' sources.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/CView.h"
#include "foundation/FourCharCode.h"
#include "foundation/String.h"
#include "gallerywin/GalleryViews.h"

namespace galleryviews {

inline constexpr long kEndTitleEdit = 8564;
inline constexpr long kInfoReleased = 8603;
inline constexpr long kInfoPressed = 8604;

inline String ResText(long id)
{
    String s;
    LoadResString(s, id);
    return s;
}

inline RCT ToRct(const CRect& r)
{
    RCT out{};
    CRectToRct(r, &out);
    return out;
}

inline bool Overlaps(const CRect& a, const CRect& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The subviews of a view, as a list.
inline std::vector<CView*> SubviewsOf(const CView* view)
{
    std::vector<CView*> out;
    const auto* sub = dynamic_cast<const CSubview*>(view);
    RWOrdered* list = sub ? sub->GetSubviews() : nullptr;
    for (std::size_t i = 0; list && i < list->entries(); ++i)
        if (auto* v = dynamic_cast<CView*>(static_cast<CObjectRWC*>(list->at(i))))
            out.push_back(v);
    return out;
}

// The first view titled so, searched depth first below the view.
inline CView* FindTitled(const CView* view, const std::string& title)
{
    for (CView* v : SubviewsOf(view)) {
        if (std::string(v->GetTitle().str()) == title)
            return v;
        if (CView* deeper = FindTitled(v, title))
            return deeper;
    }
    return nullptr;
}

// Moves a view's top-left corner (enclosure coordinates), its subviews with it.
inline void MoveView(CView* view, const CPoint& to)
{
    const CRect old = view->GetFrame();
    const CPoint delta(to.x - old.left, to.y - old.top);
    view->SetFrame(CRect(to.x, to.y, to.x + old.Width(), to.y + old.Height()));
    for (CView* v : SubviewsOf(view))
        v->MoveOriginAll(delta);
}

}  // namespace galleryviews
