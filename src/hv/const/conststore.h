// Store table: the 100 offers of the in-game store, indexed by their category byte, and the
// kind value of a territory and language. An index past a table is a programming error.
#pragma once

#include <cstdint>

constexpr unsigned CONST_STORE_ROWS = 100;
constexpr unsigned CONST_STORE_WORDS = 11;

// Words: offer id, {u8 category, u8 most per purchase, u16 0}, region (0 = all, 1-6), name,
// long text, detail kind (0, 1 or 3), description, then four archive file ids: picture,
// two description images, details picture.
struct ConstStoreRow {
    uint32_t words[CONST_STORE_WORDS];
};

struct ConstStoreCategory {
    const ConstStoreRow* const* first; // rows of the category, sorted by category byte
    const ConstStoreRow* const* end;
};

// clang-format off
const ConstStoreRow*      ConstStoreGet(unsigned index);          // index < 100
unsigned                  ConstStoreGetCategoryCount();           // distinct category values
const ConstStoreCategory* ConstStoreGetCategory(unsigned category); // category < the count
uint32_t                  ConstStoreGetKindValue(uint32_t a, uint32_t type); // see the store rules
uint32_t                  ConstStoreGetRegion(uint32_t a, uint32_t type);    // the same
// Tests: 100 rows read in place of the built table until called again with null; each call
// indexes the rows anew, so an array refilled in place is installed again.
void                      ConstStoreSetRowsForTest(const ConstStoreRow* rows);
// clang-format on
