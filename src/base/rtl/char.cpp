// Character classes of the chat and name filters: case folding, the letter test, the
// ranges a language may allow and the language groups of each CJK ideograph.
//
// The ideograph flag table ships with the language data of the filters. Only its leading
// entries are fixed here; every other ideograph reports 0 (no language group) until that
// data is in place.
#include "base/rtl/str.h"

namespace {

struct CharRange {
    char16_t first;
    char16_t last;
};

constexpr char16_t CJK_FIRST = 0x4E00;
constexpr char16_t CJK_LAST = 0x9FA5;

// Language groups of U+4E00 onwards, in code order.
constexpr uint8_t s_cjkFlags[] = {0x55, 0x55, 0x80, 0x55, 0x80, 0x80, 0x80, 0x55};

// Sorted by code; the filter maps these indices to the ranges each language allows.
constexpr CharRange s_ranges[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

constexpr CharRange s_letters[] = {
    {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3131, 0x318E},
    {0xAC00, 0xD7A3}, {0x3105, 0x3129}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x4E00, 0x9FA5},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

} // namespace

char16_t CharToLower(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D9 && c <= 0x00DD))
        return char16_t(c + 0x20);
    return c;
}

char16_t CharLowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
}

char16_t CharUpperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
}

bool CharIsLetter(char16_t c) {
    for (const CharRange& range : s_letters) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

uint8_t CharCjkFlags(char16_t c) {
    if (c < CJK_FIRST || c > CJK_LAST)
        return 0;
    const unsigned index = unsigned(c - CJK_FIRST);
    return index < sizeof(s_cjkFlags) ? s_cjkFlags[index] : 0;
}

int CharGetRange(char16_t c) {
    int low = 0;
    int high = int(sizeof(s_ranges) / sizeof(s_ranges[0]));
    // First range whose last unit is at or above c.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (s_ranges[mid].last < c)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == int(sizeof(s_ranges) / sizeof(s_ranges[0])) || s_ranges[low].first > c)
        return -1;
    return low;
}
