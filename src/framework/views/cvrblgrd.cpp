/*
 * Lays out a grid in which single rows and columns can have their own size. Two dictionaries hold
 * only the explicit sizes, keyed by index; the other bands use colWidth_ or rowHeight_. After a
 * change, either FitFrameToCells adapts the frame to the bands or Distribute adapts the bands to
 * the frame, and PlaceViews then puts the views into their cells. Both directions count one extra
 * pixel beyond the sum of the bands. Init has to create the dictionaries before sizes are read or
 * set.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/views/CVariableGrid.h"
#include "power/CValuesRWC.h"
#include "power/PwrFatal.h"
#include "rw/RWCollectableInt.h"

PWR_DEFINE_CLASS(CVariableGrid, 20034, "CVariableGrid", CGrid)

namespace {
const char* const kFile = "XVTPatch/cvrblgrd";

// The casts are unchecked, so this may be used only on entries of cells_, which are views.
CView* AsView(RWCollectable* c) { return static_cast<CView*>(static_cast<CObjectRWC*>(c)); }

float Explicit(const RWHashDictionary* d, int i, float fallback)
{
    // A key on the stack is enough for the lookup, since the dictionary compares keys by value.
    RWCollectableInt probe(i);
    auto* v = static_cast<CFloatRWC*>(d->findValue(&probe));
    return v ? v->value : fallback;
}

// Stores a size, replacing an existing entry in place.
void Store(RWHashDictionary* d, int i, float size)
{
    // An existing entry keeps its key and value objects and only changes its number. New ones are
    // allocated here and belong to the dictionary until Take or Empty deletes them.
    RWCollectableInt probe(i);
    if (auto* v = static_cast<CFloatRWC*>(d->findValue(&probe)))
        v->value = size;
    else
        d->insertKeyAndValue(new RWCollectableInt(i), new CFloatRWC(size));
}

// The value points into the dictionary, so Distribute can write new sizes through it. Take and
// Empty delete the object and leave the pointer invalid.
struct Entry {
    int index;
    CFloatRWC* value;
};

void Gather(RWCollectable* k, RWCollectable* v, void* data)
{
    static_cast<std::vector<Entry>*>(data)->push_back(
        {static_cast<RWCollectableInt*>(k)->value(), static_cast<CFloatRWC*>(v)});
}

std::vector<Entry> Entries(const RWHashDictionary* d)
{
    std::vector<Entry> out;
    d->applyToKeyAndValue(Gather, &out);
    return out;
}

void Take(RWHashDictionary* d, int i)
{
    // For an index without an entry both pointers are null, and the deletes do nothing.
    RWCollectableInt probe(i);
    RWCollectable* value = nullptr;
    RWCollectable* key = d->removeKeyAndValue(&probe, value);
    delete key;
    delete value;
}

void Empty(RWHashDictionary* d)
{
    if (d)
        d->clearAndDestroy();
}

// The band holding the coordinate, -1 outside.
template <class SizeOf>
int BandAt(float pos, int count, SizeOf size)
{
    // A band includes its start but not its end. With sizes 10, 20 and 30, position 10 falls in
    // band 1, position 60 is past the end and gives -1, and a negative position gives -1 on the
    // first test.
    double sum = 0;
    int i = 0;
    for (;;) {
        if (sum > pos)
            return i - 1;
        if (i >= count)
            return -1;
        sum += size(i);
        ++i;
    }
}
}

void CVariableGrid::Init()
{
    // Any earlier dictionaries are overwritten without being freed, so the assignment operator
    // calls DestroySizes first.
    rowHeights_ = new RWHashDictionary(static_cast<std::size_t>(std::min(rows_, 3)));
    columnWidths_ = new RWHashDictionary(static_cast<std::size_t>(std::min(columns_, 3)));
    minWidth_ = 2 * PixelX();
    minHeight_ = 2 * PixelY();
}

CVariableGrid::CVariableGrid(CSubview* enclosure, const CRect& frame, int rows, int columns)
    : CGrid(enclosure, frame, rows, columns)
{
    // One pixel is set aside before dividing: a width of 101 with 4 columns and a pixel of 1 gives
    // columns of 25. The counts must not be zero.
    colWidth_ = (frame.Width() - PixelX()) / columns_;
    rowHeight_ = (frame.Height() - PixelY()) / rows_;
    Init();
}

CVariableGrid::CVariableGrid(CSubview* enclosure, const CPoint& p, float rowHeight, float columnWidth, int rows,
                             int columns)
    : CGrid(enclosure, CRect(p.x, p.y, p.x + columns * columnWidth, p.y + rows * rowHeight), rows, columns)
{
    // The frame passed to the base is exactly the sum of the cells; the extra pixel is added here,
    // so the given cell sizes stay as they are.
    CRect f = GetFrame();
    f.right += PixelX();
    f.bottom += PixelY();
    CView::SetFrame(f);
    colWidth_ = columnWidth;
    rowHeight_ = rowHeight;
    Init();
}

CVariableGrid::CVariableGrid(const CVariableGrid& o) : CGrid(o)
{
    // Init comes first because CopySizes stores into the new dictionaries and replaces the default
    // minimums with the other grid's.
    Init();
    CopySizes(o);
}

CVariableGrid& CVariableGrid::operator=(const CVariableGrid& o)
{
    if (this == &o)
        return *this;
    CGrid::operator=(o);
    DestroySizes();
    Init();
    CopySizes(o);
    return *this;
}

void CVariableGrid::CopySizes(const CVariableGrid& o)
{
    // Each entry is stored as a new object, so the two grids share no sizes and can be destroyed
    // independently.
    for (const Entry& e : Entries(o.rowHeights_))
        Store(rowHeights_, e.index, e.value->value);
    for (const Entry& e : Entries(o.columnWidths_))
        Store(columnWidths_, e.index, e.value->value);
    keepFrame_ = o.keepFrame_;
    minWidth_ = o.minWidth_;
    minHeight_ = o.minHeight_;
}

void CVariableGrid::DestroySizes()
{
    Empty(rowHeights_);
    Empty(columnWidths_);
    delete rowHeights_;
    delete columnWidths_;
    rowHeights_ = columnWidths_ = nullptr;
}

CVariableGrid::~CVariableGrid() { DestroySizes(); }

bool CVariableGrid::HasExplicitWidth(int column) const
{
    // This asks whether an entry exists, not whether it differs: a column explicitly set to the
    // default width still counts.
    RWCollectableInt probe(column);
    return columnWidths_->findValue(&probe) != nullptr;
}

bool CVariableGrid::HasExplicitHeight(int row) const
{
    RWCollectableInt probe(row);
    return rowHeights_->findValue(&probe) != nullptr;
}

float CVariableGrid::GetColumnWidth(int column) const { return Explicit(columnWidths_, column, colWidth_); }
float CVariableGrid::GetRowHeight(int row) const { return Explicit(rowHeights_, row, rowHeight_); }

CRect CVariableGrid::GetCellRect(int row, int column) const
{
    // Coordinates start at the grid's own origin. A row or column outside the grid gives an empty
    // rectangle.
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_)
        return CRect(0, 0, 0, 0);
    float left = 0, top = 0;
    for (int i = 0; i < column; ++i)
        left += GetColumnWidth(i);
    for (int i = 0; i < row; ++i)
        top += GetRowHeight(i);
    return CRect(left, top, left + GetColumnWidth(column), top + GetRowHeight(row));
}

int CVariableGrid::RowAt(float y) const
{
    return BandAt(y, rows_, [this](int i) { return GetRowHeight(i); });
}

int CVariableGrid::ColumnAt(float x) const
{
    return BandAt(x, columns_, [this](int i) { return GetColumnWidth(i); });
}

void CVariableGrid::SetColumnWidth(int column, float width)
{
    // The width is raised to the minimum before it is stored. With keepFrame_ at 1 the frame stays
    // and the columns are redistributed, which can change the width just stored; otherwise the
    // frame grows or shrinks.
    Store(columnWidths_, column, std::max(width, minWidth_));
    if (keepFrame_ == 1)
        DistributeColumnWidths();
    else
        FitFrameToCells();
    PlaceViews();
}

void CVariableGrid::SetRowHeight(int row, float height)
{
    Store(rowHeights_, row, std::max(height, minHeight_));
    if (keepFrame_ == 1)
        DistributeRowHeights();
    else
        FitFrameToCells();
    PlaceViews();
}

void CVariableGrid::SetDefaultColumnWidth(float width) { SetCellSize(width, rowHeight_); }
void CVariableGrid::SetDefaultRowHeight(float height) { SetCellSize(colWidth_, height); }

void CVariableGrid::SetCellSize(float width, float height)
{
    // Only the defaults change, so bands with explicit sizes keep them. The frame is refitted
    // whatever keepFrame_ says.
    colWidth_ = width;
    rowHeight_ = height;
    FitFrameToCells();
    PlaceViews();
}

void CVariableGrid::SetDimensions(int columns, int rows, short fit)
{
    SetCounts(columns, rows);
    if (fit == 1) {
        FitFrameToCells();
    } else {
        DistributeColumnWidths();
        DistributeRowHeights();
        PlaceViews();
    }
}

void CVariableGrid::FitCellsToViews(short smallest)
{
    // With no occupied cells there is nothing to measure, and the explicit sizes are kept.
    if (cells_.Count() == 0)
        return;
    Empty(columnWidths_);
    Empty(rowHeights_);
    CGrid::FitCellsToViews(smallest);
}

void CVariableGrid::FitRowToViews(int row, short smallest)
{
    const double kStart = 2147483648.0;
    // When looking for the smallest view the search starts from a value above any real height,
    // otherwise from the minimum. Heights of 12 and 20 give 12 or 20. A row without views keeps
    // its height, and SetRowHeight still applies the minimum to the result.
    double value = smallest ? kStart : minHeight_;
    bool any = false;
    CSparseArrayRowIterator it(&cells_, row);
    while (RWCollectable* c = it.Next()) {
        double h = AsView(c)->GetFrame().Height();
        value = smallest ? std::min(value, h) : std::max(value, h);
        any = true;
    }
    if (any && value < kStart)
        SetRowHeight(row, static_cast<float>(value));
}

void CVariableGrid::FitColumnToViews(int column, short smallest)
{
    const double kStart = 2147483648.0;
    double value = smallest ? kStart : minWidth_;
    bool any = false;
    CSparseArrayColumnIterator it(&cells_, column);
    while (RWCollectable* c = it.Next()) {
        double w = AsView(c)->GetFrame().Width();
        value = smallest ? std::min(value, w) : std::max(value, w);
        any = true;
    }
    if (any && value < kStart)
        SetColumnWidth(column, static_cast<float>(value));
}

void CVariableGrid::InsertColumns(int index, int count)
{
    if (count < 0)
        PwrFatalError(725, kFile, 683);
    if (count == 0)
        return;
    cells_.InsertColumns(index, count);
    // The sizes to be shifted are copied out, then all removed, and only then stored at their new
    // indices. Moving them one at a time could overwrite a neighbour: with entries at 1 and 2 and
    // one column inserted at 1, storing 1 as 2 would destroy the size still waiting there.
    std::vector<std::pair<int, float>> moved;
    for (const Entry& e : Entries(columnWidths_))
        if (e.index >= index)
            moved.emplace_back(e.index, e.value->value);
    for (auto& m : moved)
        Take(columnWidths_, m.first);
    for (auto& m : moved)
        Store(columnWidths_, m.first + count, m.second);
    SetDimensions(columns_ + count, rows_, 1);
    // SetDimensions places the views itself only when its last argument is not 1, so it is done
    // here.
    PlaceViews();
}

namespace {
// Makes the bands fill the length; see DistributeColumnWidths.
void Distribute(RWHashDictionary* sizes, int count, float length, float pixel, float minimum, float& defaultSize)
{
    auto entries = Entries(sizes);
    double explicitSum = 0;
    for (const Entry& e : entries)
        explicitSum += e.value->value;
    int n = static_cast<int>(entries.size());
    int d = count - n;
    // If the default bands can share the remaining space at more than the minimum, only the
    // default size changes. A length of 101, a pixel of 1, 4 bands and one explicit 40 leave 60
    // for 3 bands, so the default becomes 20.
    if (d > 0 && d * minimum + pixel + explicitSum < length) {
        defaultSize = static_cast<float>((length - pixel - explicitSum) / d);
        return;
    }
    if (n > 0) {
        if (d > 0)
            defaultSize = minimum;
        // Otherwise the explicit bands absorb the difference in equal parts. Two bands of 40 and
        // 30 in a length of 51 exceed it by 20 and become 30 and 20; in a length of 101 the excess
        // is -30 and they grow to 55 and 45.
        double excess = (d > 0 ? d * defaultSize : 0.0) + pixel + explicitSum - length;
        for (const Entry& e : entries)
            e.value->value = static_cast<float>(e.value->value - excess / n);
    }
}
}

void CVariableGrid::DistributeColumnWidths()
{
    Distribute(columnWidths_, columns_, GetFrame().Width(), PixelX(), minWidth_, colWidth_);
}

void CVariableGrid::DistributeRowHeights()
{
    Distribute(rowHeights_, rows_, GetFrame().Height(), PixelY(), minHeight_, rowHeight_);
}

void CVariableGrid::FitFrameToCells()
{
    float h = PixelY(), w = PixelX();
    for (int i = 0; i < rows_; ++i)
        h += GetRowHeight(i);
    for (int i = 0; i < columns_; ++i)
        w += GetColumnWidth(i);
    CRect f = GetFrame();
    // The top left corner stays in place. The base class method is called because this class's
    // SetFrame can lead back here through SetDimensions.
    CView::SetFrame(CRect(f.left, f.top, f.left + w, f.top + h));
}

void CVariableGrid::ResetColumnWidths()
{
    // With the explicit entries gone, all columns share the frame width equally, as long as that
    // leaves them above the minimum.
    Empty(columnWidths_);
    DistributeColumnWidths();
    PlaceViews();
}

void CVariableGrid::ResetRowHeights()
{
    Empty(rowHeights_);
    DistributeRowHeights();
    PlaceViews();
}

void CVariableGrid::SetMinimumCellSize(float width, float height)
{
    // Written as a negated comparison so that NaN is rejected along with negative sizes.
    if (!(width >= 0) || !(height >= 0))
        PwrFatalError(726, kFile, 731);
    minWidth_ = width;
    if (minWidth_ > colWidth_)
        DistributeColumnWidths();
    minHeight_ = height;
    if (minHeight_ > rowHeight_)
        DistributeRowHeights();
}

void CVariableGrid::GetMinimumCellSize(float* width, float* height) const
{
    if (width)
        *width = minWidth_;
    if (height)
        *height = minHeight_;
}

int CVariableGrid::ColumnsForWidth(float x) const
{
    float fw = GetFrame().Width();
    // With 4 columns of 25 in a frame of 101, a width of 60 is reached within the third column, so
    // 2 fit; the result here is at least 1. A width of 150 adds (150 - 101) / 25, cut to 1, and
    // gives 5.
    if (fw > x) {
        double sum = 0;
        for (int i = 0; i < columns_; ++i) {
            sum += GetColumnWidth(i);
            if (sum >= x)
                return std::max(i, 1);
        }
    }
    // A default width of 0 would make the division below fail.
    if (colWidth_ == 0)
        return 0;
    return columns_ + static_cast<int>((x - fw) / colWidth_);
}

int CVariableGrid::RowsForHeight(float y) const
{
    float fh = GetFrame().Height();
    if (fh > y) {
        double sum = 0;
        for (int i = 0; i <= rows_; ++i) {
            sum += GetRowHeight(i);
            if (sum >= y)
                return std::max(i, 1);
        }
    }
    if (rowHeight_ == 0)
        return 0;
    return rows_ + static_cast<int>((y - fh) / rowHeight_);
}

void CVariableGrid::SetFrame(const CRect& r)
{
    if (!rowHeights_) {
        // Still being built.
        CView::SetFrame(r);
        return;
    }
    if (cellsFollowFrame_) {
        // The counts are worked out before the frame changes because they compare the new size
        // with the current frame. SetDimensions then fits the frame to whole cells, so the final
        // size can differ from the one asked for.
        int rows = RowsForHeight(r.Height());
        int cols = ColumnsForWidth(r.Width());
        CView::SetFrame(r);
        SetDimensions(cols, rows, 1);
    } else {
        CView::SetFrame(r);
        DistributeColumnWidths();
        DistributeRowHeights();
        PlaceViews();
    }
}

void CVariableGrid::Resize(const CRect& r)
{
    int rows = rows_, cols = columns_;
    if (cellsFollowFrame_) {
        rows = RowsForHeight(r.Height());
        cols = ColumnsForWidth(r.Width());
    }
    // The old frame is read before it is replaced, since the subviews must move by the same
    // distance as the grid's corner. Unlike SetFrame, this also applies each subview's glue before
    // the cells are laid out again.
    CRect old = GetFrame();
    CPoint delta(r.left - old.left, r.top - old.top);
    CView::SetFrame(r);
    for (std::size_t i = SubviewCount(); i-- > 0;) {
        CView* v = SubviewAt(i);
        v->ApplyGlue();
        v->MoveOriginAll(delta);
    }
    if (cellsFollowFrame_) {
        SetDimensions(cols, rows, 1);
    } else {
        DistributeColumnWidths();
        DistributeRowHeights();
        PlaceViews();
    }
}
