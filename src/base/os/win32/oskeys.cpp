#include "base/os/win32/oskeys.h"

#include "platform/os/osinputlayout.h"

namespace {

constexpr uint32_t EXT = VK_EXTENDED;

constexpr OsKeyRow KEY_TABLE[OS_KEY_ROWS] = {
    {0x12, 0},         {0x11, 1},        {0x10, 2},        {0xDE, 3},        {0xDC, 4},
    {0x14, 5},         {0xBC, 6},        {0xBD, 7},        {0xBB, 8},        {0x1B, 9},
    {0xDB, 10},        {0x90 | EXT, 11}, {0xBE, 12},       {0xDD, 13},       {0xBA, 14},
    {0xBF, 15},        {0xC0, 17},       {0x08, 18},       {0x2E | EXT, 19}, {0x0D, 20},
    {0x20, 21},        {0x09, 22},       {0x23 | EXT, 23}, {0x24 | EXT, 24}, {0x2D | EXT, 25},
    {0x22 | EXT, 26},  {0x21 | EXT, 27}, {0x28 | EXT, 28}, {0x25 | EXT, 29}, {0x27 | EXT, 30},
    {0x26 | EXT, 31},  {0x70, 32},       {0x71, 33},       {0x72, 34},       {0x73, 35},
    {0x74, 36},        {0x75, 37},       {0x76, 38},       {0x77, 39},       {0x78, 40},
    {0x79, 41},        {0x7A, 42},       {0x7B, 43},       {0x30, 48},       {0x31, 49},
    {0x32, 50},        {0x33, 51},       {0x34, 52},       {0x35, 53},       {0x36, 54},
    {0x37, 55},        {0x38, 56},       {0x39, 57},       {0x41, 65},       {0x42, 66},
    {0x43, 67},        {0x44, 68},       {0x45, 69},       {0x46, 70},       {0x47, 71},
    {0x48, 72},        {0x49, 73},       {0x4A, 74},       {0x4B, 75},       {0x4C, 76},
    {0x4D, 77},        {0x4E, 78},       {0x4F, 79},       {0x50, 80},       {0x51, 81},
    {0x52, 82},        {0x53, 83},       {0x54, 84},       {0x55, 85},       {0x56, 86},
    {0x57, 87},        {0x58, 88},       {0x59, 89},       {0x5A, 90},       {0x6B, 91},
    {0x6E, 92},        {0x2E, 92},       {0x6F, 93},       {0xBF | EXT, 93}, {0x6A, 94},
    {0x60, 95},        {0x2D, 95},       {0x61, 96},       {0x23, 96},       {0x62, 97},
    {0x28, 97},        {0x63, 98},       {0x22, 98},       {0x64, 99},       {0x25, 99},
    {0x65, 100},       {0x0C, 100},      {0x66, 101},      {0x27, 101},      {0x67, 102},
    {0x24, 102},       {0x68, 103},      {0x26, 103},      {0x69, 104},      {0x21, 104},
    {0x0D | EXT, 105}, {0x6D, 106},      {0x15, 112},      {0x19, 113},      {0x12 | EXT, 114},
    {0x11 | EXT, 115},
};

using RowKey = uint32_t (*)(const OsKeyRow& row);

uint32_t ByOsKey(const OsKeyRow& row) {
    return row.osKey;
}

uint32_t ByKey(const OsKeyRow& row) {
    return row.key;
}

// Iterative quicksort, middle element as pivot, pending ranges on an explicit stack; the
// smaller side is pushed last so the stack stays within log2 of the row count.
void SortRows(OsKeyRow* rows, int count, RowKey rowKey) {
    struct Range {
        int first;
        int last;
    };
    Range stack[64];
    int depth = 0;
    stack[depth++] = {0, count - 1};
    while (depth) {
        Range range = stack[--depth];
        if (range.first >= range.last)
            continue;
        uint32_t pivot = rowKey(rows[range.first + (range.last - range.first) / 2]);
        int i = range.first;
        int j = range.last;
        while (i <= j) {
            while (rowKey(rows[i]) < pivot)
                ++i;
            while (rowKey(rows[j]) > pivot)
                --j;
            if (i <= j) {
                OsKeyRow swap = rows[i];
                rows[i++] = rows[j];
                rows[j--] = swap;
            }
        }
        Range left = {range.first, j};
        Range right = {i, range.last};
        if (j - range.first > range.last - i) {
            stack[depth++] = left;
            stack[depth++] = right;
        } else {
            stack[depth++] = right;
            stack[depth++] = left;
        }
    }
}

// First row whose key is not below value, or count.
unsigned LowerBound(const OsKeyRow* rows, unsigned count, uint32_t value, RowKey rowKey) {
    unsigned first = 0;
    while (count) {
        unsigned half = count / 2;
        if (rowKey(rows[first + half]) < value) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

struct SortedTables {
    OsKeyRow byOsKey[OS_KEY_ROWS];
    OsKeyRow byKey[OS_KEY_ROWS];

    SortedTables() {
        for (unsigned i = 0; i < OS_KEY_ROWS; ++i) {
            byOsKey[i] = KEY_TABLE[i];
            byKey[i] = KEY_TABLE[i];
        }
        SortRows(byOsKey, int(OS_KEY_ROWS), ByOsKey);
        SortRows(byKey, int(OS_KEY_ROWS), ByKey);
    }
};

const SortedTables& GetTables() {
    static const SortedTables s_tables;
    return s_tables;
}

} // namespace

const OsKeyRow* OsKeyGetTable() {
    return KEY_TABLE;
}

unsigned OsKeyFromOsKey(uint32_t osKey) {
    const OsKeyRow* rows = GetTables().byOsKey;
    unsigned index = LowerBound(rows, OS_KEY_ROWS, osKey, ByOsKey);
    if (index == OS_KEY_ROWS || rows[index].osKey != osKey)
        return KEY_UNKNOWN;
    return rows[index].key;
}

const OsKeyRow* OsKeyFindByKey(unsigned key) {
    const OsKeyRow* rows = GetTables().byKey;
    unsigned index = LowerBound(rows, OS_KEY_ROWS, key, ByKey);
    if (index == OS_KEY_ROWS || rows[index].key != key)
        return nullptr;
    return rows + index;
}

char16_t OsKeyToChar(unsigned key) {
    const OsKeyRow* row = OsKeyFindByKey(key);
    return row ? OsKeyMapVkToCharUs(row->osKey & ~VK_EXTENDED) : 0;
}
