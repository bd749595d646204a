#pragma once
// A container with one view per cell, kept in a sparse array; cells of one size unless a subclass
// supplies its own geometry.

#include "framework/base/CSparseArray.h"
#include "framework/core/CSubview.h"

class CGrid : public CSubview {
    PWR_DECLARE_CLASS()
public:
    CGrid(CSubview* enclosure, const CRect& frame, int rows, int columns);
    CGrid(const CGrid& other);
    CGrid& operator=(const CGrid& other);
    ~CGrid() override;

    // Geometry (uniform cells here).
    virtual CRect GetCellRect(int row, int column) const;
    virtual int RowAt(float y) const;
    virtual int ColumnAt(float x) const;
    virtual void SetCellSize(float width, float height);
    virtual void SetDimensions(int columns, int rows, short fit);
    virtual void FitCellsToViews(short smallest);
    virtual float GetColumnWidth(int column) const { (void)column; return colWidth_; }
    virtual float GetRowHeight(int row) const { (void)row; return rowHeight_; }

    // Cells.
    void SetView(CView* view, int row, int column);
    CView* GetView(int row, int column) const;
    CView* RemoveView(int row, int column);
    CView* FindViewAt(const CPoint& windowPoint);
    // Every view into its cell rectangle.
    void PlaceViews();
    void RemoveSubview(CView* view) override;

    int GetRows() const { return rows_; }
    int GetColumns() const { return columns_; }
    float GetDefaultWidth() const { return colWidth_; }
    float GetDefaultHeight() const { return rowHeight_; }
    short GetCellsFollowFrame() const { return cellsFollowFrame_; }
    void SetCellsFollowFrame(short f) { cellsFollowFrame_ = f; }
    // grid flag, placement of a view in its cell, second flag, cells follow frame, show, glue.
    void SetUp(short gridFlag, short placement, short secondFlag, short cellsFollowFrame, short show, long glue);
    CSparseArray& GetCells() { return cells_; }
    const CSparseArray& GetCells() const { return cells_; }
    // One pixel in the grid's units.
    float PixelX() const;
    float PixelY() const;

protected:
    void SetCounts(int columns, int rows);

    float colWidth_ = 0;
    float rowHeight_ = 0;
    int rows_ = 1;
    int columns_ = 1;
    short cellsFollowFrame_ = 0;
    short gridFlag_ = 0;
    short placement_ = 0;
    short secondFlag_ = 0;
    CSparseArray cells_;
};

// All cells one size.
class CFixedGrid : public CGrid {
    PWR_DECLARE_CLASS()
public:
    CFixedGrid(CSubview* enclosure, const CPoint& topLeft, float rowHeight, float columnWidth, int rows, int columns);
    ~CFixedGrid() override = default;
};
