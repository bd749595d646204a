/*
 * Arranges child views in rows and columns of one cell size. SetView records a view in the sparse
 * array and resizes it to its cell, and a changed cell size sends every recorded view through
 * PlaceViews again. FindViewAt works the other way, from a window point to a row and column and
 * then to the view.
 */
#include "framework/core/CGrid.h"

#include <algorithm>
#include <cmath>

#include "framework/core/CViewGeometry.h"
#include "power/CUnits.h"

PWR_DEFINE_CLASS(CGrid, 20962, "CGrid", CSubview)
PWR_DEFINE_CLASS(CFixedGrid, 20963, "CFixedGrid", CGrid)

namespace {
CView* AsView(RWCollectable* c) { return static_cast<CView*>(static_cast<CObjectRWC*>(c)); }
}

CGrid::CGrid(CSubview* enclosure, const CRect& frame, int rows, int columns) : CSubview(enclosure, frame)
{
    // Has to come first: it raises both counts to at least 1, so the divisions below have no zero
    // divisor.
    SetCounts(columns, rows);
    colWidth_ = frame.Width() / columns_;
    rowHeight_ = frame.Height() / rows_;
}

// The cell array is left out, so the copy starts with its own default array.
CGrid::CGrid(const CGrid& o)
    : CSubview(o), colWidth_(o.colWidth_), rowHeight_(o.rowHeight_), rows_(o.rows_), columns_(o.columns_),
      cellsFollowFrame_(o.cellsFollowFrame_), gridFlag_(o.gridFlag_), placement_(o.placement_),
      secondFlag_(o.secondFlag_)
{
}

CGrid& CGrid::operator=(const CGrid& o)
{
    if (this != &o) {
        CSubview::operator=(o);
        colWidth_ = o.colWidth_;
        rowHeight_ = o.rowHeight_;
        rows_ = o.rows_;
        columns_ = o.columns_;
        cellsFollowFrame_ = o.cellsFollowFrame_;
        gridFlag_ = o.gridFlag_;
        placement_ = o.placement_;
        secondFlag_ = o.secondFlag_;
    }
    return *this;
}

CGrid::~CGrid() { cells_.Clear(); }

float CGrid::PixelX() const { return GetUnits() ? GetUnits()->PixelsToUnitsX(1) : 1.0f; }
float CGrid::PixelY() const { return GetUnits() ? GetUnits()->PixelsToUnitsY(1) : 1.0f; }

void CGrid::SetCounts(int columns, int rows)
{
    columns_ = std::max(1, columns);
    rows_ = std::max(1, rows);
}

CRect CGrid::GetCellRect(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_)
        return CRect();
    // With cells 50 wide and 20 high, row 1, column 2 gives left 100, top 20, right 150, bottom
    // 40.
    return CRect(column * colWidth_, row * rowHeight_, (column + 1) * colWidth_, (row + 1) * rowHeight_);
}

int CGrid::RowAt(float y) const
{
    if (y < 0 || rowHeight_ <= 0)
        return -1;
    // At a height of 20, y = 45 gives row 2, and so does y = 40: a shared edge belongs to the
    // later row.
    int r = static_cast<int>(std::floor(y / rowHeight_));
    return r < rows_ ? r : -1;
}

int CGrid::ColumnAt(float x) const
{
    if (x < 0 || colWidth_ <= 0)
        return -1;
    int c = static_cast<int>(std::floor(x / colWidth_));
    return c < columns_ ? c : -1;
}

void CGrid::SetCellSize(float width, float height)
{
    colWidth_ = width;
    rowHeight_ = height;
    PlaceViews();
}

void CGrid::SetDimensions(int columns, int rows, short fit)
{
    SetCounts(columns, rows);
    if (fit) {
        CRect f = GetFrame();
        // One pixel more than the cells in each direction: three columns of 50 make a width of 150
        // plus a pixel.
        CView::SetFrame(CRect(f.left, f.top, f.left + columns_ * colWidth_ + PixelX(),
                              f.top + rows_ * rowHeight_ + PixelY()));
    }
}

void CGrid::FitCellsToViews(short smallest)
{
    CSparseArrayIterator it(cells_);
    bool any = false;
    float w = 0, h = 0;
    while (RWCollectable* c = it.Next()) {
        CRect f = AsView(c)->GetFrame();
        // The first view seeds both values, since a minimum started from 0 would stay 0. Width and
        // height are compared apart and may come from different views.
        if (!any) {
            w = f.Width();
            h = f.Height();
            any = true;
        } else if (smallest) {
            w = std::min(w, f.Width());
            h = std::min(h, f.Height());
        } else {
            w = std::max(w, f.Width());
            h = std::max(h, f.Height());
        }
    }
    // Without views the cell size stays as it is.
    if (any)
        SetCellSize(w, h);
}

void CGrid::SetView(CView* view, int row, int column)
{
    if (!view)
        return;
    if (view->GetEnclosure() != this)
        view->SetEnclosure(this);
    cells_.Insert(view, row, column);
    view->Resize(GetCellRect(row, column));
}

CView* CGrid::GetView(int row, int column) const { return AsView(cells_.GetAt(row, column)); }

// Only empties the cell; the enclosure of the view is not changed here.
CView* CGrid::RemoveView(int row, int column) { return AsView(cells_.RemoveAt(row, column)); }

CView* CGrid::FindViewAt(const CPoint& windowPoint)
{
    CPoint p = windowPoint;
    // The cells are measured from the grid's own corner, so the window point is converted first.
    GlobalToLocal(p, this);
    int r = RowAt(p.y), c = ColumnAt(p.x);
    if (r < 0 || c < 0)
        return nullptr;
    return GetView(r, c);
}

void CGrid::PlaceViews()
{
    CSparseArrayIterator it(cells_);
    int r = 0, c = 0;
    while (RWCollectable* v = it.Next(&r, &c))
        AsView(v)->Resize(GetCellRect(r, c));
}

void CGrid::RemoveSubview(CView* view)
{
    // Leaves the array before the base class drops it, so PlaceViews and FindViewAt no longer
    // reach it.
    cells_.Remove(view);
    CSubview::RemoveSubview(view);
}

void CGrid::SetUp(short gridFlag, short placement, short secondFlag, short cellsFollowFrame, short show, long glue)
{
    gridFlag_ = gridFlag;
    placement_ = placement;
    secondFlag_ = secondFlag;
    cellsFollowFrame_ = cellsFollowFrame;
    ShowOrHide(show, glue);
}

CFixedGrid::CFixedGrid(CSubview* enclosure, const CPoint& topLeft, float rowHeight, float columnWidth, int rows,
                       int columns)
    : CGrid(enclosure,
            CRect(topLeft.x, topLeft.y, topLeft.x + std::max(1, columns) * columnWidth,
                  topLeft.y + std::max(1, rows) * rowHeight),
            rows, columns)
{
    // Replaces the base constructor's quotients with the exact sizes given, free of rounding from
    // the division.
    colWidth_ = columnWidth;
    rowHeight_ = rowHeight;
}
