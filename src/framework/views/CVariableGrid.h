/*
 * Extends the evenly spaced grid with sizes kept per column and per row in two dictionaries,
 * beside the default width and height held by the base class. The geometry queries are overridden,
 * so code that knows only CGrid still gets the uneven cells. Changes come in through setters for
 * single cells' rows and columns, through fitting to the views, or through spreading and resetting
 * the sizes.
 */
#pragma once
// A grid whose columns and rows may each have their own width and height.

#include "framework/core/CGrid.h"
#include "rw/RWHashDictionary.h"

class CVariableGrid : public CGrid {
    PWR_DECLARE_CLASS()
public:
    CVariableGrid(CSubview* enclosure, const CRect& frame, int rows, int columns);
    CVariableGrid(CSubview* enclosure, const CPoint& topLeft, float rowHeight, float columnWidth, int rows,
                  int columns);
    // Copying is written by hand because the size tables are held by plain pointers, and a
    // memberwise copy would leave two grids sharing them.
    CVariableGrid(const CVariableGrid& other);
    CVariableGrid& operator=(const CVariableGrid& other);
    ~CVariableGrid() override;

    void SetFrame(const CRect& r) override;
    void Resize(const CRect& r) override;
    CRect GetCellRect(int row, int column) const override;
    int RowAt(float y) const override;
    int ColumnAt(float x) const override;
    void SetCellSize(float width, float height) override;
    // Takes columns before rows, the reverse of the constructors and GetCellRect; both are int, so
    // the compiler does not notice a swap.
    void SetDimensions(int columns, int rows, short fit) override;
    void FitCellsToViews(short smallest) override;
    float GetColumnWidth(int column) const override;
    float GetRowHeight(int row) const override;

    virtual void SetColumnWidth(int column, float width);
    virtual void SetRowHeight(int row, float height);
    virtual void SetDefaultColumnWidth(float width);
    virtual void SetDefaultRowHeight(float height);
    // The defaults are the base class's own cell size, not a second copy, so a change to colWidth_
    // or rowHeight_ shows here at once.
    virtual float GetDefaultColumnWidth() const { return colWidth_; }
    virtual float GetDefaultRowHeight() const { return rowHeight_; }
    virtual void FitRowToViews(int row, short smallest);
    virtual void FitColumnToViews(int column, short smallest);
    virtual void InsertColumns(int index, int count);
    virtual void DistributeColumnWidths();
    virtual void DistributeRowHeights();
    virtual void FitFrameToCells();
    virtual void ResetColumnWidths();
    virtual void ResetRowHeights();
    virtual void SetKeepFrame(long flag) { keepFrame_ = flag; }
    virtual long GetKeepFrame() const { return keepFrame_; }
    virtual void SetMinimumCellSize(float width, float height);
    virtual void GetMinimumCellSize(float* width, float* height) const;

    bool HasExplicitWidth(int column) const;
    bool HasExplicitHeight(int row) const;
    // Counts that a frame of the given size holds (cells follow the frame).
    int ColumnsForWidth(float x) const;
    int RowsForHeight(float y) const;

private:
    void Init();
    void CopySizes(const CVariableGrid& o);
    void DestroySizes();

    // Null until a table is created, so code that reads the sizes must allow for a missing table.
    RWHashDictionary* rowHeights_ = nullptr;
    RWHashDictionary* columnWidths_ = nullptr;
    long keepFrame_ = 0;
    float minWidth_ = 2;
    float minHeight_ = 2;
};
