/*
 * Serves the store table by row and groups its rows by category. The first category request sorts
 * pointers to the rows and records one range per category; later requests reuse that index until
 * rows are installed again. Both ways of access read the same current table.
 */
#include "hv/const/conststore.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constgenrows.h"

namespace {

const ConstStoreRow* s_testStoreRows = nullptr;
// Cleared whenever rows are installed: a test may refill the same array in place, or a new
// one may lie where the last one did.
bool s_indexBuilt = false;

const ConstStoreRow* Rows() {
    return s_testStoreRows ? s_testStoreRows : ConstGenStoreRows();
}

uint8_t CategoryOf(const ConstStoreRow* row) {
    // Only the low byte counts: a word of 256 is category 0.
    return uint8_t(row->words[1]);
}

struct CategoryIndex {
    const ConstStoreRow* sorted[CONST_STORE_ROWS];
    // Sized for the extreme case of a category per row.
    ConstStoreCategory categories[CONST_STORE_ROWS];
    unsigned count = 0;
};

CategoryIndex* Categories() {
    static CategoryIndex index;
    if (s_indexBuilt)
        return &index;
    s_indexBuilt = true;
    const ConstStoreRow* rows = Rows();
    // The index is static and survives a rebuild, so the old ranges must be dropped first.
    index.count = 0;
    for (unsigned i = 0; i < CONST_STORE_ROWS; ++i)
        index.sorted[i] = &rows[i];
    // A stable sort keeps table order within a category.
    std::stable_sort(index.sorted, index.sorted + CONST_STORE_ROWS,
                     [](const ConstStoreRow* a, const ConstStoreRow* b) {
                         return CategoryOf(a) < CategoryOf(b);
                     });
    // Row 0 always opens a range, so count - 1 is valid below. Each row then moves the end of its
    // range along: categories 0, 0, 3 give positions [0, 2) and [2, 3).
    for (unsigned i = 0; i < CONST_STORE_ROWS; ++i) {
        if (i == 0 || CategoryOf(index.sorted[i]) != CategoryOf(index.sorted[i - 1]))
            index.categories[index.count++].first = &index.sorted[i];
        index.categories[index.count - 1].end = &index.sorted[i] + 1;
    }
    return &index;
}

} // namespace

const ConstStoreRow* ConstStoreGet(unsigned index) {
    ASSERTMSG(index < CONST_STORE_ROWS, "index < arrsize(s_store)");
    return &Rows()[index];
}

unsigned ConstStoreGetCategoryCount() {
    return Categories()->count;
}

const ConstStoreCategory* ConstStoreGetCategory(unsigned category) {
    // Must come before the check, since the count exists only once the index is built.
    CategoryIndex* index = Categories();
    ASSERTMSG(category < index->count, "category < s_categories");
    return &index->categories[category];
}

uint32_t ConstStoreGetKindValue(uint32_t a, uint32_t type) {
    if (a != 2)
        return 1;
    switch (type) {
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 4;
    case 5:
        return 6;
    default:
        return 2;
    }
}
uint32_t ConstStoreGetRegion(uint32_t a, uint32_t type) {
    return ConstStoreGetKindValue(a, type);
}

void ConstStoreSetRowsForTest(const ConstStoreRow* rows) {
    s_testStoreRows = rows;
    // The next category request rebuilds the shared index in place, so ranges fetched earlier must
    // not be used after it.
    s_indexBuilt = false;
}
