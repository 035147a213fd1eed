/*
 * Installs test rows in the store table twice through one static array, and checks that the
 * category index follows the second contents.
 */
#include "hv/const/conststore.h"

#include <gtest/gtest.h>

namespace {

void Fill(ConstStoreRow* rows, unsigned categories) {
    for (unsigned r = 0; r < CONST_STORE_ROWS; ++r) {
        rows[r] = {};
        rows[r].words[0] = r;
        // With 5 categories, rows 4, 9, 14 and so on fall in category 4: 20 rows, the first with
        // offer id 4.
        rows[r].words[1] = r % categories;
    }
}

// The category index follows the rows installed, even when a test refills the same array and
// installs it again.
TEST(ConstStore, CategoriesFollowRowsRefilledInPlace) {
    static ConstStoreRow s_rows[CONST_STORE_ROWS];
    // Puts the built table back even when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { ConstStoreSetRowsForTest(nullptr); }
    } restore;
    Fill(s_rows, 2);
    ConstStoreSetRowsForTest(s_rows);
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    const ConstStoreCategory* second = ConstStoreGetCategory(1);
    EXPECT_EQ(second->end - second->first, 50);
    EXPECT_EQ((*second->first)->words[0], 1u) << "the first row of category 1";

    Fill(s_rows, 5);
    ConstStoreSetRowsForTest(s_rows);
    EXPECT_EQ(ConstStoreGetCategoryCount(), 5u) << "the index was kept from the earlier rows";
    const ConstStoreCategory* last = ConstStoreGetCategory(4);
    EXPECT_EQ(last->end - last->first, 20);
    EXPECT_EQ((*last->first)->words[0], 4u);
}

} // namespace
