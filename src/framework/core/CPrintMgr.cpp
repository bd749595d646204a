/*
 * Collects views with a frame and a page number, then prints them in one run. Print takes over the
 * whole queue, opens the print window and draws each page's items in the order they were queued.
 */
#include "framework/core/CPrintMgr.h"

#include <algorithm>
#include <set>

#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

CPrintMgr::~CPrintMgr()
{
    if (printWindow_)
        xvt_print_close(printWindow_);
}

short CPrintMgr::AddView(CView* view, const CRect& frame, long page)
{
    if (!view || (page != kNewPage && page < 1))
        return 0;
    // With page 3 the highest so far, kNewPage becomes 4; on an empty queue it becomes 1.
    if (page == kNewPage)
        page = lastPage_ + 1;
    lastPage_ = std::max(lastPage_, page);
    queue_.push_back({view, frame, page});
    return 1;
}

void CPrintMgr::DrawItem(const Item& item)
{
    CRect clip = item.frame;
    if (dynamic_cast<CWindow*>(item.view))
        clip = CRect(0, 0, item.frame.Width(), item.frame.Height());
    CUnits* was = CUnits::GetCurrent();
    // PrintDraw runs under the view's own units; the previous ones are restored for the next item.
    CUnits::SetCurrent(item.view->GetUnits());
    item.view->PrintDraw(clip);
    CUnits::SetCurrent(was);
    xvt_dwin_set_clip(printWindow_, nullptr);
}

short CPrintMgr::Print(PRINT_RCD* record, const CString& title)
{
    std::vector<Item> items;
    // The queue is emptied before the checks, so a refused print also drops its views, and views
    // added while printing wait for the next run.
    items.swap(queue_);
    lastPage_ = 0;
    if (printWindow_ || items.empty() || !xvt_print_is_valid(record))
        return 0;
    WINDOW pw = xvt_print_open(record, CGlobalClassLib::IsNullString(title) ? nullptr : title.c_str());
    if (!pw)
        return 0;
    // The set sorts and merges page numbers: items on pages 5, 1 and 5 give two printed pages,
    // with no blanks between.
    std::set<long> pages;
    for (const Item& item : items)
        pages.insert(item.page);
    bool ok = true;
    printWindow_ = pw;
    for (long page : pages) {
        if (!xvt_print_open_page(pw)) {
            ok = false;
            break;
        }
        for (const Item& item : items)
            if (item.page == page)
                DrawItem(item);
        if (!xvt_print_close_page(pw)) {
            ok = false;
            break;
        }
    }
    printWindow_ = NULL_WIN;
    if (!xvt_print_close(pw))
        ok = false;
    return ok ? 1 : 0;
}
