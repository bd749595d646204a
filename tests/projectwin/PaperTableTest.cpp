// The paper and label-sheet table the canvas set-up offers.
#include <gtest/gtest.h>

#include <set>

#include "projectwin/PaperTable.h"

TEST(PaperTableTest, RowsIdsAndTheCustomRow)
{
    std::size_t n = 0;
    const PaperRow* rows = PaperRows(&n);
    ASSERT_EQ(n, 77u);
    std::set<int32_t> ids;
    for (std::size_t i = 0; i < n; ++i)
        ids.insert(rows[i].id);
    EXPECT_EQ(ids.size(), n);
    // 5350 is the one id off the hundreds; these hundreds are not used.
    for (int32_t missing : {3200, 3700, 4500, 7400, 7800})
        EXPECT_EQ(ids.count(missing), 0u) << missing;
    EXPECT_EQ(ids.count(5350), 1u);
    const PaperRow& custom = rows[n - 1];
    EXPECT_EQ(custom.id, 0);
    EXPECT_EQ(custom.printableWidth, 0);
    EXPECT_EQ(custom.paperHeight, 0);
    // A4 in centimetres; A3 landscape, A2 portrait; sizes kept as single-precision values.
    const auto find = [&](int32_t id) -> const PaperRow& {
        for (std::size_t i = 0; i < n; ++i)
            if (rows[i].id == id)
                return rows[i];
        return rows[n - 1];
    };
    EXPECT_EQ(find(300).paperWidth, 21);
    EXPECT_EQ(find(300).paperHeight, 29.7);
    EXPECT_GT(find(200).paperWidth, find(200).paperHeight);
    EXPECT_LT(find(100).paperWidth, find(100).paperHeight);
    EXPECT_EQ(find(100).paperHeight, double(59.4f));
    EXPECT_TRUE(find(600).inch);
    EXPECT_EQ(find(600).printableWidth, 7.26);
}
