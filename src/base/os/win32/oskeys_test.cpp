#include "base/os/win32/oskeys.h"

#include "platform/os/osinputlayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<uint32_t, uint32_t>; // {OS key, engine key}

// The key numbering written out by groups, independent of the table's own layout.
std::vector<Pair> ExpectedRows() {
    const uint32_t ext = VK_EXTENDED;
    std::vector<Pair> rows = {
        {0x12, 0},        {0x11, 1},         {0x10, 2},         {0xDE, 3},        {0xDC, 4},
        {0x14, 5},        {0xBC, 6},         {0xBD, 7},         {0xBB, 8},        {0x1B, 9},
        {0xDB, 10},       {0x90 | ext, 11},  {0xBE, 12},        {0xDD, 13},       {0xBA, 14},
        {0xBF, 15},       {0xC0, 17},        {0x08, 18},        {0x2E | ext, 19}, {0x0D, 20},
        {0x20, 21},       {0x09, 22},        {0x23 | ext, 23},  {0x24 | ext, 24}, {0x2D | ext, 25},
        {0x22 | ext, 26}, {0x21 | ext, 27},  {0x28 | ext, 28},  {0x25 | ext, 29}, {0x27 | ext, 30},
        {0x26 | ext, 31}, {0x6B, 91},        {0x6E, 92},        {0x2E, 92},       {0x6F, 93},
        {0xBF | ext, 93}, {0x6A, 94},        {0x2D, 95},        {0x23, 96},       {0x28, 97},
        {0x22, 98},       {0x25, 99},        {0x0C, 100},       {0x27, 101},      {0x24, 102},
        {0x26, 103},      {0x21, 104},       {0x0D | ext, 105}, {0x6D, 106},      {0x15, 112},
        {0x19, 113},      {0x12 | ext, 114}, {0x11 | ext, 115},
    };
    for (uint32_t i = 0; i < 12; ++i)
        rows.push_back({0x70 + i, 32 + i}); // F1-F12
    for (uint32_t i = 0; i < 10; ++i) {
        rows.push_back({0x30 + i, 48 + i}); // main-row digits
        rows.push_back({0x60 + i, 95 + i}); // keypad digits with Num Lock
    }
    for (uint32_t i = 0; i < 26; ++i)
        rows.push_back({0x41 + i, 65 + i}); // letters
    std::sort(rows.begin(), rows.end());
    return rows;
}

uint32_t ScanOf(uint32_t osKey) {
    return OsKeyMapVkToScanUs(osKey & ~VK_EXTENDED);
}

} // namespace

TEST(OsKeys, TableHoldsExactlyTheKeyNumbering) {
    std::vector<Pair> actual;
    const OsKeyRow* table = OsKeyGetTable();
    for (unsigned i = 0; i < OS_KEY_ROWS; ++i)
        actual.push_back({table[i].osKey, table[i].key});
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, ExpectedRows());
}

TEST(OsKeys, EveryRowTranslatesBothWays) {
    const OsKeyRow* table = OsKeyGetTable();
    for (unsigned i = 0; i < OS_KEY_ROWS; ++i) {
        const OsKeyRow& row = table[i];
        EXPECT_EQ(OsKeyFromOsKey(row.osKey), row.key) << "OS key " << std::hex << row.osKey;
        const OsKeyRow* back = OsKeyFindByKey(row.key);
        ASSERT_NE(back, nullptr) << "engine key " << row.key;
        EXPECT_EQ(back->key, row.key);
        // Rows sharing a code may come back in any order, but all name the same key.
        EXPECT_EQ(ScanOf(back->osKey), ScanOf(row.osKey)) << "engine key " << row.key;
        EXPECT_NE(ScanOf(row.osKey), 0u) << "OS key " << std::hex << row.osKey;
    }
}

TEST(OsKeys, CodesWithoutKeysAndUnknownOsKeys) {
    std::vector<unsigned> keyless = {16, 44, 45, 46, 47, 107, 108, 109, 110, 111, KEY_UNKNOWN};
    for (unsigned key = 58; key <= 64; ++key)
        keyless.push_back(key);
    for (unsigned key : keyless)
        EXPECT_EQ(OsKeyFindByKey(key), nullptr) << "engine key " << key;
    EXPECT_EQ(OsKeyFindByKey(KEYS), nullptr);

    const uint32_t unknown[] = {
        0, 0x90, 0x5B, 0xFF, 0x41 | VK_EXTENDED, 0x10 | VK_EXTENDED, VK_EXTENDED, 0xFFFFFFFF};
    for (uint32_t osKey : unknown)
        EXPECT_EQ(OsKeyFromOsKey(osKey), KEY_UNKNOWN) << "OS key " << std::hex << osKey;
}

TEST(OsKeys, KeypadKeysShareOneCodeWithAndWithoutNumLock) {
    struct Case {
        uint32_t withNumLock;
        uint32_t without;
        unsigned key;
    } cases[] = {
        {0x67, 0x24, 102}, {0x60, 0x2D, 95}, {0x65, 0x0C, 100}, {0x6E, 0x2E, 92}, {0x69, 0x21, 104},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsKeyFromOsKey(c.withNumLock), c.key);
        EXPECT_EQ(OsKeyFromOsKey(c.without), c.key);
        // The grey key of the same virtual key is another key.
        EXPECT_NE(OsKeyFromOsKey(c.without | VK_EXTENDED), c.key);
    }
}

TEST(OsKeys, KeysTypeTheirUsLayoutCharacters) {
    struct Case {
        unsigned key;
        char16_t ch;
    };
    const Case cases[] = {{65, u'A'}, {49, u'1'}, {6, u','}, {21, u' '}, {32, 0}, {117, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OsKeyToChar(c.key), c.ch) << "key " << c.key;
}
