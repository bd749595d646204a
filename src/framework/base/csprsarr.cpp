/*
 * Keeps object pointers in a sparse grid: an outer dictionary maps each row number to a dictionary
 * of its own, which maps column numbers to objects. The array owns the key objects and the row
 * dictionaries, but it never deletes the stored objects. The highest row and column are cached,
 * with -1 meaning "not known"; the counting methods then search for them again. Nearly every walk
 * goes over a copied list of pairs, so the dictionaries can be changed during it. The iterators
 * read through the same helpers and own nothing in the grid.
 */
#include <algorithm>

#include "framework/base/CSparseArray.h"
#include "power/PwrFatal.h"

namespace {
const char* const kFile = "XVTPatch/csprsarr";

// Row and column keys.
class CSparseRowKey : public RWCollectableInt {
public:
    explicit CSparseRowKey(int v) : RWCollectableInt(v) {}
    ~CSparseRowKey() override = default;
};

class CSparseColumnKey : public RWCollectableInt {
public:
    explicit CSparseColumnKey(int v) : RWCollectableInt(v) {}
    ~CSparseColumnKey() override = default;
};

// The cast is unchecked, so this works only on dictionaries whose keys are RWCollectableInt
// objects, as both key classes here are.
int KeyOf(const RWCollectable* k) { return static_cast<const RWCollectableInt*>(k)->value(); }

struct Collect {
    std::vector<std::pair<int, RWCollectable*>>* out;
};

void CollectPair(RWCollectable* k, RWCollectable* v, void* data)
{
    static_cast<Collect*>(data)->out->emplace_back(KeyOf(k), v);
}

// Copies the key numbers and value pointers out before anything else happens, so a caller may
// remove or rekey entries while it loops. The order is that of the hash table; callers that need
// ascending keys sort the result.
std::vector<std::pair<int, RWCollectable*>> Pairs(const RWHashDictionary& d)
{
    std::vector<std::pair<int, RWCollectable*>> out;
    Collect c{&out};
    d.applyToKeyAndValue(CollectPair, &c);
    return out;
}

std::vector<std::pair<int, RWHashDictionary*>> RowPairs(const RWHashDictionary& d)
{
    std::vector<std::pair<int, RWHashDictionary*>> out;
    for (auto& p : Pairs(d))
        out.emplace_back(p.first, static_cast<RWHashDictionary*>(p.second));
    return out;
}

// Frees a row dictionary with its keys but leaves the cell objects alone. The key objects have to
// be looked up before clear(), which empties the table without deleting them; afterwards nothing
// would lead to them any more.
void DestroyTable(RWHashDictionary* table)
{
    std::vector<RWCollectable*> keys;
    for (auto& p : Pairs(*table)) {
        RWCollectableInt probe(p.first);
        keys.push_back(table->find(&probe));
    }
    table->clear();
    for (RWCollectable* k : keys)
        delete k;
    delete table;
}
}

CSparseArray::CSparseArray() = default;

CSparseArray::CSparseArray(const CSparseArray& other) { CopyFrom(other); }

CSparseArray& CSparseArray::operator=(const CSparseArray& other)
{
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CSparseArray::~CSparseArray() { Clear(); }

// Expects an empty array, which is why assignment calls Clear first. Keys and row tables are made
// anew, but the cells hold the same object pointers as the source, so both arrays then share the
// objects.
void CSparseArray::CopyFrom(const CSparseArray& other)
{
    for (auto& row : RowPairs(other.rows_)) {
        auto* table = new RWHashDictionary;
        for (auto& cell : Pairs(*row.second))
            table->insertKeyAndValue(new CSparseColumnKey(cell.first), cell.second);
        rows_.insertKeyAndValue(new CSparseRowKey(row.first), table);
    }
    largestRow_ = other.largestRow_;
    largestColumn_ = other.largestColumn_;
}

RWHashDictionary* CSparseArray::RowTable(int row) const
{
    RWCollectableInt probe(row);
    return static_cast<RWHashDictionary*>(rows_.findValue(&probe));
}

void CSparseArray::Insert(RWCollectable* object, int row, int column)
{
    if (!object)
        PwrFatalError(2000, kFile, 121);
    if (row < 0 || column < 0)
        PwrFatalError(2001, kFile, 124);
    RWHashDictionary* table = RowTable(row);
    if (!table) {
        table = new RWHashDictionary;
        rows_.insertKeyAndValue(new CSparseRowKey(row), table);
    }
    RWCollectableInt probe(column);
    // The two-argument findValue replaces the value of an existing key and returns the old one, so
    // a new key is made only for a cell not yet filled. A replaced object is not deleted.
    if (!table->findValue(&probe, object))
        table->insertKeyAndValue(new CSparseColumnKey(column), object);
    // An unknown maximum must stay unknown. With columns 2, 5 and 7, removing 7 sets -1; if
    // inserting at 3 then stored 3, ColumnCount would give 4 although column 5 is still filled.
    if (largestRow_ != -1 && row > largestRow_)
        largestRow_ = row;
    if (largestColumn_ != -1 && column > largestColumn_)
        largestColumn_ = column;
}

// Hands the object back to the caller, or null when the cell is empty. The row's table stays even
// when this was its last cell, whereas Remove drops an emptied row.
RWCollectable* CSparseArray::RemoveAt(int row, int column)
{
    if (row < 0 || column < 0)
        PwrFatalError(2001, kFile, 206);
    RWHashDictionary* table = RowTable(row);
    if (!table)
        return nullptr;
    RWCollectableInt probe(column);
    RWCollectable* value = nullptr;
    RWCollectable* key = table->removeKeyAndValue(&probe, value);
    if (!key)
        return nullptr;
    delete key;
    if (column == largestColumn_)
        largestColumn_ = -1;
    return value;
}

// Compares addresses, not contents, and stops at the first match in hash order. An object stored
// in several cells loses just one of them per call; the result is 1 when a cell was cleared, else
// 0.
short CSparseArray::Remove(const RWCollectable* object)
{
    for (auto& row : RowPairs(rows_)) {
        for (auto& cell : Pairs(*row.second)) {
            if (cell.second != object)
                continue;
            RWCollectableInt probe(cell.first);
            RWCollectable* value = nullptr;
            delete row.second->removeKeyAndValue(&probe, value);
            if (cell.first == largestColumn_)
                largestColumn_ = -1;
            // The row's key and table go together with its last cell. The largest row then becomes
            // unknown if it was this one.
            if (row.second->entries() == 0) {
                RWCollectableInt rprobe(row.first);
                RWCollectable* tableValue = nullptr;
                delete rows_.removeKeyAndValue(&rprobe, tableValue);
                delete row.second;
                if (row.first == largestRow_)
                    largestRow_ = -1;
            }
            return 1;
        }
    }
    return 0;
}

RWCollectable* CSparseArray::GetAt(int row, int column) const
{
    if (row < 0 || column < 0)
        PwrFatalError(2001, kFile, 243);
    RWHashDictionary* table = RowTable(row);
    if (!table)
        return nullptr;
    RWCollectableInt probe(column);
    return table->findValue(&probe);
}

// Gives the highest row index plus one, not the number of filled rows: rows 0 and 4 give 5. An
// empty array stays at -1 and so gives 0.
int CSparseArray::RowCount() const
{
    if (largestRow_ == -1)
        for (auto& row : RowPairs(rows_))
            largestRow_ = std::max(largestRow_, row.first);
    return largestRow_ + 1;
}

int CSparseArray::ColumnCount() const
{
    if (largestColumn_ == -1)
        for (auto& row : RowPairs(rows_))
            for (auto& cell : Pairs(*row.second))
                largestColumn_ = std::max(largestColumn_, cell.first);
    return largestColumn_ + 1;
}

int CSparseArray::Count() const
{
    int n = 0;
    for (auto& row : RowPairs(rows_))
        n += static_cast<int>(row.second->entries());
    return n;
}

// Row keys are collected while the dictionary can still find them, then the dictionary is emptied,
// and only then are tables and keys freed. That way it never holds a pointer to a deleted key.
void CSparseArray::Clear()
{
    auto rows = RowPairs(rows_);
    std::vector<RWCollectable*> keys;
    for (auto& row : rows) {
        RWCollectableInt probe(row.first);
        keys.push_back(rows_.find(&probe));
    }
    rows_.clear();
    for (auto& row : rows)
        DestroyTable(row.second);
    for (RWCollectable* k : keys)
        delete k;
    largestRow_ = -1;
    largestColumn_ = -1;
}

// Shifts the cells at or right of index by count columns. With index 2 and count 3, column 5
// becomes 8 and column 1 stays.
void CSparseArray::InsertColumns(int index, int count)
{
    if (count < 0)
        PwrFatalError(2007, kFile, 342);
    if (count == 0)
        return;
    for (auto& row : RowPairs(rows_)) {
        RWHashDictionary* table = row.second;
        std::vector<int> moving;
        for (auto& cell : Pairs(*table))
            if (cell.first >= index)
                moving.push_back(cell.first);
        // The highest column moves first so that a shifted key never meets one still waiting. For
        // columns 3 and 4 with count 1, 4 becomes 5 before 3 becomes 4.
        std::sort(moving.begin(), moving.end(), std::greater<int>());
        for (int c : moving) {
            RWCollectableInt probe(c);
            RWCollectable* value = nullptr;
            RWCollectable* key = table->removeKeyAndValue(&probe, value);
            // The key is changed only while it is out of the table, because its hash follows its
            // value; changed in place, it would sit in the wrong bucket and not be found.
            static_cast<RWCollectableInt*>(key)->value(c + count);
            table->insertKeyAndValue(key, value);
        }
    }
    if (largestColumn_ != -1 && largestColumn_ >= index)
        largestColumn_ += count;
}

// Iterators.

CSparseArrayIterator::CSparseArrayIterator(const CSparseArray& array) : array_(&array) { Reset(); }
CSparseArrayIterator::CSparseArrayIterator(const CSparseArrayIterator&) { PwrFatalError(2002, kFile, 412); }
CSparseArrayIterator& CSparseArrayIterator::operator=(const CSparseArrayIterator&) { PwrFatalError(2003, kFile, 418); }

// Takes the list of rows now, but each row's cells only when Next reaches that row. The list holds
// table pointers, so the rows must stay in the array during the walk.
void CSparseArrayIterator::Reset()
{
    rows_ = RowPairs(array_->Rows());
    rowPos_ = 0;
    cells_.clear();
    cellPos_ = 0;
    currentRow_ = -1;
}

// The loop, rather than a single step, passes over rows whose table is empty. Rows and cells come
// in hash order, and null marks the end.
RWCollectable* CSparseArrayIterator::Next(int* row, int* column)
{
    while (cellPos_ >= cells_.size()) {
        if (rowPos_ >= rows_.size())
            return nullptr;
        currentRow_ = rows_[rowPos_].first;
        cells_ = Pairs(*rows_[rowPos_].second);
        cellPos_ = 0;
        ++rowPos_;
    }
    auto& c = cells_[cellPos_++];
    if (row)
        *row = currentRow_;
    if (column)
        *column = c.first;
    return c.second;
}

// Copies and sorts the row's cells, so Next runs by ascending column and does not see later
// changes. A row without a table simply yields nothing.
CSparseArrayRowIterator::CSparseArrayRowIterator(const CSparseArray* array, int row)
{
    if (!array)
        PwrFatalError(2004, kFile, 491);
    if (row < 0)
        PwrFatalError(2010, kFile, 492);
    if (RWHashDictionary* t = array->RowTable(row)) {
        cells_ = Pairs(*t);
        std::sort(cells_.begin(), cells_.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
}
CSparseArrayRowIterator::CSparseArrayRowIterator(const CSparseArrayRowIterator&) { PwrFatalError(2005, kFile, 517); }
CSparseArrayRowIterator& CSparseArrayRowIterator::operator=(const CSparseArrayRowIterator&)
{
    PwrFatalError(2006, kFile, 523);
}

RWCollectable* CSparseArrayRowIterator::Next(int* column)
{
    if (pos_ >= cells_.size())
        return nullptr;
    auto& c = cells_[pos_++];
    if (column)
        *column = c.first;
    return c.second;
}

CSparseArrayColumnIterator::CSparseArrayColumnIterator(const CSparseArray* array, int column)
    : column_(column)
{
    if (!array)
        PwrFatalError(2004, kFile, 564);
    if (column < 0)
        PwrFatalError(2010, kFile, 565);
    rows_ = RowPairs(array->Rows());
    std::sort(rows_.begin(), rows_.end(), [](auto& a, auto& b) { return a.first < b.first; });
}
CSparseArrayColumnIterator::CSparseArrayColumnIterator(const CSparseArrayColumnIterator&)
{
    PwrFatalError(2005, kFile, 585);
}
CSparseArrayColumnIterator& CSparseArrayColumnIterator::operator=(const CSparseArrayColumnIterator&)
{
    PwrFatalError(2006, kFile, 591);
}

// Looks the cell up at each call instead of copying it beforehand, so a change in a listed row is
// still seen. Rows without this column are skipped, and the rest come in ascending order.
RWCollectable* CSparseArrayColumnIterator::Next(int* row)
{
    while (pos_ < rows_.size()) {
        auto& r = rows_[pos_++];
        RWCollectableInt probe(column_);
        if (RWCollectable* v = r.second->findValue(&probe)) {
            if (row)
                *row = r.first;
            return v;
        }
    }
    return nullptr;
}
