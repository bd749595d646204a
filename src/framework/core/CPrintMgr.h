#pragma once
// The class library's print manager: views are queued with a frame and a page, then printed page by
// page into a print window whose image goes to the printer (or a PDF file).

#include <vector>

#include "power/CGeometry.h"
#include "power/CString.h"
#include "xvt/xvt_defs.h"

class CView;

class CPrintMgr {
public:
    // The page code for a new page after the last one used.
    static constexpr long kNewPage = -2;

    CPrintMgr() = default;
    CPrintMgr(const CPrintMgr&) = delete;
    CPrintMgr& operator=(const CPrintMgr&) = delete;
    virtual ~CPrintMgr();

    // Queues a view: the frame is the area to print in the coordinates the view draws in (a
    // window's frame is taken at the window's client origin); page 1 is the first, kNewPage the one
    // after the highest used. Refused (false) for a null view or another page code.
    virtual short AddView(CView* view, const CRect& frame, long page);
    // Prints the queued views (their PrintDraw), page by page in page order, and empties the
    // queue. False when the record is null or not valid, nothing is queued, the output cannot be
    // opened or a page fails.
    virtual short Print(PRINT_RCD* record, const CString& title);

    // The print window while a print runs, else NULL_WIN.
    WINDOW GetPrintWindow() const { return printWindow_; }
    long CountQueued() const { return static_cast<long>(queue_.size()); }

private:
    struct Item {
        CView* view;
        CRect frame;
        long page;
    };
    void DrawItem(const Item& item);

    std::vector<Item> queue_;
    long lastPage_ = 0;
    WINDOW printWindow_ = NULL_WIN;
};
