#pragma once
// Two-dimensional sparse table: (row, column) of non-negative integers to an object pointer.
// Owns its keys and column tables, never the stored objects.

#include <utility>
#include <vector>

#include "rw/RWCollectableInt.h"
#include "rw/RWHashDictionary.h"

class CSparseArray {
public:
    CSparseArray();
    CSparseArray(const CSparseArray& other);
    CSparseArray& operator=(const CSparseArray& other);
    virtual ~CSparseArray();

    virtual void Insert(RWCollectable* object, int row, int column);
    virtual RWCollectable* RemoveAt(int row, int column);
    virtual short Remove(const RWCollectable* object);
    virtual RWCollectable* GetAt(int row, int column) const;
    virtual int RowCount() const;
    virtual int ColumnCount() const;
    virtual int Count() const;
    virtual void Clear();
    void InsertColumns(int index, int count);

    // Used by the iterators.
    const RWHashDictionary& Rows() const { return rows_; }
    RWHashDictionary* RowTable(int row) const;

private:
    void CopyFrom(const CSparseArray& other);

    RWHashDictionary rows_;
    mutable int largestRow_ = -1;
    mutable int largestColumn_ = -1;
};

// Every cell: rows in hash order, within a row the columns in hash order.
class CSparseArrayIterator {
public:
    explicit CSparseArrayIterator(const CSparseArray& array);
    CSparseArrayIterator(const CSparseArrayIterator&);
    CSparseArrayIterator& operator=(const CSparseArrayIterator&);
    ~CSparseArrayIterator() = default;
    RWCollectable* Next(int* row = nullptr, int* column = nullptr);
    void Reset();

private:
    const CSparseArray* array_;
    std::vector<std::pair<int, RWHashDictionary*>> rows_;
    std::size_t rowPos_ = 0;
    std::vector<std::pair<int, RWCollectable*>> cells_;
    std::size_t cellPos_ = 0;
    int currentRow_ = -1;
};

// One row's cells in ascending column order.
class CSparseArrayRowIterator {
public:
    CSparseArrayRowIterator(const CSparseArray* array, int row);
    CSparseArrayRowIterator(const CSparseArrayRowIterator&);
    CSparseArrayRowIterator& operator=(const CSparseArrayRowIterator&);
    ~CSparseArrayRowIterator() = default;
    RWCollectable* Next(int* column = nullptr);
    void Reset() { pos_ = 0; }

private:
    std::vector<std::pair<int, RWCollectable*>> cells_;
    std::size_t pos_ = 0;
};

// One column's cells in ascending row order.
class CSparseArrayColumnIterator {
public:
    CSparseArrayColumnIterator(const CSparseArray* array, int column);
    CSparseArrayColumnIterator(const CSparseArrayColumnIterator&);
    CSparseArrayColumnIterator& operator=(const CSparseArrayColumnIterator&);
    ~CSparseArrayColumnIterator() = default;
    RWCollectable* Next(int* row = nullptr);
    void Reset() { pos_ = 0; }

private:
    int column_ = 0;
    std::vector<std::pair<int, RWHashDictionary*>> rows_;
    std::size_t pos_ = 0;
};
