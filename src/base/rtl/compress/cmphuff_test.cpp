#include "base/rtl/compress/cmphuff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ICmp;

namespace {

// Sum of 2^(limit - length) over the used lengths; 2^limit for a complete code.
uint64_t CodeSpace(const uint8_t lengths[], unsigned count, unsigned limit) {
    uint64_t space = 0;
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s])
            space += uint64_t(1) << (limit - lengths[s]);
    }
    return space;
}

} // namespace

TEST(CmpHuff, CodeLengthCodeIsCompleteAndCountsDownFromAllOnes) {
    const uint8_t* lengths = PairCodeLengths();
    EXPECT_EQ(CodeSpace(lengths, PAIR_SYMBOLS, 16), uint64_t(1) << 16);
    uint32_t codes[PAIR_SYMBOLS];
    ASSERT_TRUE(HuffAssignCodes(lengths, PAIR_SYMBOLS, codes));
    struct Case {
        unsigned length, repeat, bits;
        uint32_t code;
    };
    const Case cases[] = {
        {8, 0, 3, 0b111},    {9, 0, 3, 0b110},    {10, 0, 3, 0b101},  {0, 0, 4, 0b1001},
        {12, 0, 4, 0b0110},  {0, 7, 5, 0b01000},  {1, 1, 16, 0x0091}, {31, 7, 16, 0x0000},
        {10, 7, 15, 0x0050}, {15, 0, 15, 0x0057},
    };
    for (const Case& c : cases) {
        unsigned pair = c.length + 32 * c.repeat;
        EXPECT_EQ(lengths[pair], c.bits) << "pair (" << c.length << "," << c.repeat << ")";
        EXPECT_EQ(codes[pair], c.code) << "pair (" << c.length << "," << c.repeat << ")";
    }
}

TEST(CmpHuff, CanonicalCodesAreTheComplementOfAscendingOnes) {
    struct Case {
        std::vector<uint8_t> lengths;
        bool valid;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {{2, 1, 3, 3}, true, {0b01, 0b1, 0b001, 0b000}},
        {{0, 3, 0, 3, 2, 2, 3, 3}, true, {0, 0b011, 0, 0b010, 0b11, 0b10, 0b001, 0b000}},
        {{1, 2}, true, {0b1, 0b01}}, // incomplete is fine to hand out
        {{1, 1, 1}, false, {}},      // over-filled
        {{0, 0}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> codes(c.lengths.size());
        EXPECT_EQ(HuffAssignCodes(c.lengths.data(), unsigned(c.lengths.size()), codes.data()),
                  c.valid);
        if (c.valid) {
            EXPECT_EQ(codes, c.codes);
        }
    }
}

TEST(CmpHuff, BuildsLengthsWithTheLeafFirstQueue) {
    struct Case {
        std::vector<uint32_t> freq;
        unsigned n;
        std::vector<uint8_t> lengths;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, {}},
        {{0, 0, 0, 0, 0, 7, 0}, 6, {0, 0, 0, 0, 0, 0}}, // one used symbol: length 0, N ends at it
        {{3, 0, 9}, 3, {1, 0, 1}},
        {{5, 1, 1, 2}, 4, {1, 3, 3, 2}},
        {{1, 1, 1, 1}, 4, {2, 2, 2, 2}},
        // Equal counts: the lower symbol number is the more frequent and gets the shorter code.
        {{2, 2, 2}, 3, {1, 2, 2}},
        {{0, 4, 4, 0, 1, 1, 2, 0}, 7, {0, 2, 2, 0, 3, 3, 2}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> lengths(c.freq.size(), 0xAA);
        unsigned n = HuffBuildLengths(c.freq.data(), unsigned(c.freq.size()), lengths.data());
        EXPECT_EQ(n, c.n);
        lengths.resize(n);
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST(CmpHuff, FoldsCodesLongerThan31Bits) {
    // Fibonacci counts make a tree 39 deep; the folded code must stay complete.
    std::vector<uint32_t> freq = {1, 1};
    while (freq.size() < 40)
        freq.push_back(freq[freq.size() - 1] + freq[freq.size() - 2]);
    std::vector<uint8_t> lengths(40);
    ASSERT_EQ(HuffBuildLengths(freq.data(), 40, lengths.data()), 40u);
    const std::vector<uint8_t> expected = {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 29, 27,
                                           26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                           12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    EXPECT_EQ(lengths, expected);
    EXPECT_EQ(CodeSpace(lengths.data(), 40, MAX_CODE_BITS), uint64_t(1) << MAX_CODE_BITS);
}

TEST(CmpHuff, DecoderRefusesTablesNoStreamCarries) {
    struct Case {
        const char* what;
        std::vector<uint8_t> lengths;
        unsigned usable;
        bool valid;
    };
    const Case cases[] = {
        {"complete code", {2, 1, 3, 3}, 4, true},
        {"no codes: yields the last symbol", {0, 0, 0}, 3, true},
        {"empty table", {}, 3, true},
        {"over-filled", {1, 1, 1}, 3, false},
        {"incomplete", {1, 2, 0}, 3, false},
        {"a single code of length 1", {0, 1}, 2, false},
        {"a used symbol beyond the usable ones", {1, 1, 0}, 1, false},
        {"the implied symbol beyond the usable ones", {0, 0, 0}, 2, false},
        {"complete with 31-bit codes", {}, 32, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> lengths = c.lengths;
        if (lengths.empty() && c.usable == 32) {
            // 1, 2, ..., 30, 31, 31
            for (uint8_t bits = 1; bits <= 31; ++bits)
                lengths.push_back(bits);
            lengths.push_back(31);
        }
        HuffDecoder decoder;
        EXPECT_EQ(HuffDecoderBuild(&decoder, lengths.data(), unsigned(lengths.size()), c.usable),
                  c.valid)
            << c.what;
    }
}
