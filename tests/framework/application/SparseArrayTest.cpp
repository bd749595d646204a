/*
 * Checks CSparseArray, which stores object pointers by row and column, together with its row,
 * column and whole-array iterators. The stored objects belong to the fixture or the test, so the
 * array must never delete them, whether a cell is replaced, removed, cleared or copied. RowCount
 * and ColumnCount follow the highest index in use, while Count gives the number of filled cells.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/base/CSparseArray.h"
#include "rw/RWCollectableInt.h"

namespace {

struct SparseArrayTest : ::testing::Test {
    RWCollectableInt a{1}, b{2}, c{3}, d{4};
};

TEST_F(SparseArrayTest, ReplacingACellKeepsTheCountAndTheOldObject)
{
    CSparseArray s;
    s.Insert(&a, 2, 3);
    s.Insert(&b, 2, 3);
    EXPECT_EQ(s.GetAt(2, 3), &b);
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(a.value(), 1);
    EXPECT_EQ(s.GetAt(0, 0), nullptr);
}

TEST_F(SparseArrayTest, RowCountAfterRemoveAtAndRemove)
{
    // Mode 0 removes by position and mode 1 by object. Both empty row 5, but only the second gives
    // up the row: the count drops from 5 + 1 = 6 to 2 + 1 = 3.
    for (int mode = 0; mode < 2; ++mode) {
        CSparseArray s;
        EXPECT_EQ(s.RowCount(), 0);
        s.Insert(&a, 0, 0);
        s.Insert(&b, 1, 0);
        s.Insert(&c, 2, 1);
        s.Insert(&d, 5, 0);
        EXPECT_EQ(s.RowCount(), 6);
        if (mode == 0) {
            EXPECT_EQ(s.RemoveAt(5, 0), &d);
            EXPECT_EQ(s.RowCount(), 6);  // the empty row table stays
        } else {
            EXPECT_EQ(s.Remove(&d), 1);
            EXPECT_EQ(s.RowCount(), 3);
        }
        EXPECT_EQ(s.Count(), 3);
        // The highest column left is 1, used by c, which makes two columns.
        EXPECT_EQ(s.ColumnCount(), 2);
        EXPECT_EQ(s.Remove(&d), 0);
        EXPECT_EQ(s.RemoveAt(5, 0), nullptr);
    }
}

TEST_F(SparseArrayTest, InsertColumnsShiftsAndKeepsCounts)
{
    CSparseArray s;
    s.Insert(&a, 0, 0);
    s.Insert(&b, 0, 4);
    s.Insert(&c, 0, 7);
    s.Insert(&d, 3, 5);
    EXPECT_EQ(s.ColumnCount(), 8);
    // Columns from 4 on move up by 2, in every row: 4 to 6, 5 to 7 and 7 to 9. Column 0 stays, and
    // the column count grows from 8 to 10.
    s.InsertColumns(4, 2);
    EXPECT_EQ(s.GetAt(0, 0), &a);
    EXPECT_EQ(s.GetAt(0, 6), &b);
    EXPECT_EQ(s.GetAt(0, 9), &c);
    EXPECT_EQ(s.GetAt(3, 7), &d);
    EXPECT_EQ(s.GetAt(0, 4), nullptr);
    EXPECT_EQ(s.ColumnCount(), 10);
    // Column 10 lies behind the last used one, 9, so nothing moves and the count stays.
    s.InsertColumns(10, 3);
    EXPECT_EQ(s.ColumnCount(), 10);
    EXPECT_EQ(s.Count(), 4);
    s.InsertColumns(0, 0);
    EXPECT_EQ(s.GetAt(0, 0), &a);
}

TEST_F(SparseArrayTest, RowAndColumnIteratorsAreOrdered)
{
    CSparseArray s;
    // The columns of row 1 go in unsorted, so the ascending order expected below must come from
    // the array. The object a sits in two cells.
    s.Insert(&a, 1, 9);
    s.Insert(&b, 1, 2);
    s.Insert(&c, 1, 5);
    s.Insert(&d, 3, 0);
    RWCollectableInt e(5);
    s.Insert(&e, 1, 0);
    s.Insert(&a, 2, 4);

    CSparseArrayRowIterator r(&s, 1);
    std::vector<int> cols;
    int col = -1;
    while (r.Next(&col))
        cols.push_back(col);
    EXPECT_EQ(cols, (std::vector<int>{0, 2, 5, 9}));
    // A row that holds nothing gives an iterator that ends at once.
    CSparseArrayRowIterator none(&s, 7);
    EXPECT_EQ(none.Next(), nullptr);

    // Row 2 is filled only in column 4, so the walk down column 0 passes over it.
    CSparseArrayColumnIterator ci(&s, 0);
    std::vector<int> rows;
    int row = -1;
    while (ci.Next(&row))
        rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<int>{1, 3}));

    CSparseArrayIterator all(s);
    int n = 0;
    while (all.Next())
        ++n;
    // Both are 6, since a counts once for each of its two cells.
    EXPECT_EQ(n, s.Count());
    all.Reset();
    EXPECT_NE(all.Next(), nullptr);
}

TEST_F(SparseArrayTest, CopyIsDeepButSharesObjects)
{
    CSparseArray s;
    s.Insert(&a, 0, 1);
    s.Insert(&b, 4, 2);
    CSparseArray t(s);
    s.RemoveAt(0, 1);
    EXPECT_EQ(t.GetAt(0, 1), &a);
    EXPECT_EQ(t.RowCount(), 5);
    CSparseArray u;
    // This cell must vanish when u takes over the contents of t.
    u.Insert(&c, 9, 9);
    u = t;
    EXPECT_EQ(u.GetAt(9, 9), nullptr);
    EXPECT_EQ(u.GetAt(4, 2), &b);
    // Self-assignment must not clear the cells before copying them.
    u = u;
    EXPECT_EQ(u.Count(), 2);
    u.Clear();
    EXPECT_EQ(u.Count(), 0);
    EXPECT_EQ(u.RowCount(), 0);
    EXPECT_EQ(u.ColumnCount(), 0);
}

TEST_F(SparseArrayTest, ErrorsAreFatal)
{
    CSparseArray s;
    EXPECT_DEATH(s.Insert(nullptr, 0, 0), "#2000, File:XVTPatch/csprsarr, Line:121");
    EXPECT_DEATH(s.Insert(&a, -1, 0), "#2001, File:XVTPatch/csprsarr, Line:124");
    EXPECT_DEATH(s.GetAt(0, -1), "#2001, File:XVTPatch/csprsarr, Line:243");
    EXPECT_DEATH(s.InsertColumns(0, -1), "#2007, File:XVTPatch/csprsarr, Line:342");
    EXPECT_DEATH(CSparseArrayRowIterator(nullptr, 0), "#2004");
    EXPECT_DEATH(CSparseArrayColumnIterator(&s, -2), "#2010, File:XVTPatch/csprsarr, Line:565");
}

}  // namespace
