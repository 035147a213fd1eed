// The precision table in read-only data, and its start-up check against the rules.
#include "engine/gr/img/imgprec.h"

#include "base/os/win32/exe/errdump/errapi.h"

// Entry 0 belongs to no sub-table; each sub-table is indexed by the input value. The
// unsized definition makes a miscounted table a compile error against the header.
// clang-format off
const uint32_t g_imgPrecTable[] = {
    0,
    // EQ_UP(5, 4, a)
    0, 2, 4, 6, 8, 10, 12, 14, 17, 19, 21, 23, 25, 27, 29, 31,
    // EQ_UP(6, 4, a)
    0, 4, 8, 12, 17, 21, 25, 29, 34, 38, 42, 46, 51, 55, 59, 63,
    // EQ_UP(8, 4, a)
    0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255,
    // EQ_DN(4, 5, a)
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,
    8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15,
    // EQ_UP(6, 5, a)
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
    33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61, 63,
    // EQ_UP(8, 5, a)
    0, 8, 16, 24, 33, 41, 49, 57, 66, 74, 82, 90, 99, 107, 115, 123,
    132, 140, 148, 156, 165, 173, 181, 189, 198, 206, 214, 222, 231, 239, 247, 255,
    // EQ_DN(4, 6, a)
    0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
    4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8,
    8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11,
    11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15,
    // EQ_DN(5, 6, a)
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,
    8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16,
    16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 23, 23,
    24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31,
    // EQ_UP(8, 6, a)
    0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
    65, 69, 73, 77, 81, 85, 89, 93, 97, 101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
    // EQ_DN(4, 8, a)
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
    11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
    14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    // EQ_DN(5, 8, a)
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
    2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6,
    6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 10, 10,
    10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 14,
    14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 17, 17,
    18, 18, 18, 18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 19, 19,
    19, 20, 20, 20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21,
    21, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25,
    25, 25, 26, 26, 26, 26, 26, 26, 26, 26, 27, 27, 27, 27, 27, 27,
    27, 27, 27, 28, 28, 28, 28, 28, 28, 28, 28, 29, 29, 29, 29, 29,
    29, 29, 29, 30, 30, 30, 30, 30, 30, 30, 30, 31, 31, 31, 31, 31,
    // EQ_DN(6, 8, a)
    0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
    4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8,
    8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12,
    12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 16, 16,
    16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 20,
    20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23, 24,
    24, 24, 24, 25, 25, 25, 25, 26, 26, 26, 26, 27, 27, 27, 27, 28,
    28, 28, 28, 29, 29, 29, 29, 30, 30, 30, 30, 31, 31, 31, 31, 32,
    32, 32, 32, 32, 33, 33, 33, 33, 34, 34, 34, 34, 35, 35, 35, 35,
    36, 36, 36, 36, 37, 37, 37, 37, 38, 38, 38, 38, 39, 39, 39, 39,
    40, 40, 40, 40, 41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43,
    44, 44, 44, 44, 45, 45, 45, 45, 46, 46, 46, 46, 47, 47, 47, 47,
    47, 48, 48, 48, 48, 49, 49, 49, 49, 50, 50, 50, 50, 51, 51, 51,
    51, 52, 52, 52, 52, 53, 53, 53, 53, 54, 54, 54, 54, 55, 55, 55,
    55, 56, 56, 56, 56, 57, 57, 57, 57, 58, 58, 58, 58, 59, 59, 59,
    59, 60, 60, 60, 60, 61, 61, 61, 61, 62, 62, 62, 62, 63, 63, 63,
};
// clang-format on

namespace {

// The rules, in the form the widening and narrowing are defined.
constexpr uint32_t RuleUp54(uint32_t a) {
    return (a << 1) | (a >> 3);
}
constexpr uint32_t RuleUp64(uint32_t a) {
    return (a << 2) | (a >> 2);
}
constexpr uint32_t RuleUp84(uint32_t a) {
    return a * 17;
}
constexpr uint32_t RuleDn45(uint32_t a) {
    return (a - a / 16 + 1) >> 1;
}
constexpr uint32_t RuleUp65(uint32_t a) {
    return (a << 1) | (a >> 4);
}
constexpr uint32_t RuleUp85(uint32_t a) {
    return (a << 3) | (a >> 2);
}
constexpr uint32_t RuleDn46(uint32_t a) {
    return (a - a / 16 + 2) >> 2;
}
constexpr uint32_t RuleDn56(uint32_t a) {
    return (a - a / 32 + 1) >> 1;
}
constexpr uint32_t RuleUp86(uint32_t a) {
    return (a << 2) | (a >> 4);
}
constexpr uint32_t RuleDn48(uint32_t a) {
    return (a - a / 16 + 8) >> 4;
}
constexpr uint32_t RuleDn58(uint32_t a) {
    return (a - a / 32 + 4) >> 3;
}
constexpr uint32_t RuleDn68(uint32_t a) {
    return (a - a / 64 + 2) >> 2;
}

struct PrecSubTable {
    unsigned first;
    unsigned entries;
    uint32_t (*rule)(uint32_t);
    const char* assertText;
};

const PrecSubTable s_subTables[] = {
    {IMG_PREC_UP_5_4, 16, RuleUp54, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
    {IMG_PREC_UP_6_4, 16, RuleUp64, "g_imgPrecTable[offset] == EQ_UP(6, 4, a)"},
    {IMG_PREC_UP_8_4, 16, RuleUp84, "g_imgPrecTable[offset] == EQ_UP(8, 4, a)"},
    {IMG_PREC_DN_4_5, 32, RuleDn45, "g_imgPrecTable[offset] == EQ_DN(4, 5, a)"},
    {IMG_PREC_UP_6_5, 32, RuleUp65, "g_imgPrecTable[offset] == EQ_UP(6, 5, a)"},
    {IMG_PREC_UP_8_5, 32, RuleUp85, "g_imgPrecTable[offset] == EQ_UP(8, 5, a)"},
    {IMG_PREC_DN_4_6, 64, RuleDn46, "g_imgPrecTable[offset] == EQ_DN(4, 6, a)"},
    {IMG_PREC_DN_5_6, 64, RuleDn56, "g_imgPrecTable[offset] == EQ_DN(5, 6, a)"},
    {IMG_PREC_UP_8_6, 64, RuleUp86, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
    {IMG_PREC_DN_4_8, 256, RuleDn48, "g_imgPrecTable[offset] == EQ_DN(4, 8, a)"},
    {IMG_PREC_DN_5_8, 256, RuleDn58, "g_imgPrecTable[offset] == EQ_DN(5, 8, a)"},
    {IMG_PREC_DN_6_8, 256, RuleDn68, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
};

} // namespace

// Split out so a test can run the same walk over a damaged copy of the table.
void ImgPrecTableCheckTable(const uint32_t* table) {
    for (const PrecSubTable& sub : s_subTables) {
        for (uint32_t a = 0; a < sub.entries; ++a) {
            unsigned offset = sub.first + a;
            ASSERTMSG(table[offset] == sub.rule(a), sub.assertText);
        }
    }
}

void ImgPrecTableCheck() {
    ImgPrecTableCheckTable(g_imgPrecTable);
}
