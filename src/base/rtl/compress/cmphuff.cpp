/*
 * Builds the prefix codes shared by the compressor and decompressor, and maps match lengths and
 * distances to code numbers. Frequencies become code lengths, and the lengths alone determine the
 * codes: within a length they are given out from the largest down, in symbol order.
 * HuffAssignCodes and HuffDecoderBuild both take their starting codes from CountCodes, so what one
 * assigns the other recognises. Code lengths are themselves sent as pairs under a fixed code,
 * whose decoder is built once on first use.
 */
#include "base/rtl/compress/cmphuff.h"

#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <cstring>

namespace ICmp {

namespace {

// Each row is a base and its number of extra bits, and starts where the previous one ends. From 8
// up there are four codes to each power of two: 100 falls in {96, 4} with extra value 4. The
// longest value, 255, has a code of its own without extra bits, although {224, 5} could reach it.
constexpr LengthCode LENGTH_CODE_TABLE[LENGTH_CODES] = {
    {0, 0},  {1, 0},  {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 1},   {10, 1},
    {12, 1}, {14, 1}, {16, 2}, {20, 2},  {24, 2},  {28, 2},  {32, 3},  {40, 3},  {48, 3},  {56, 3},
    {64, 4}, {80, 4}, {96, 4}, {112, 4}, {128, 5}, {160, 5}, {192, 5}, {224, 5}, {255, 0},
};

// The first number of a pair is a code length and the second is one less than how many symbols in
// a row have it. The count is needed because unused slots read as (0, 0), which is a real pair.
struct PairLengths {
    uint8_t bits;
    uint8_t pairs[16][2]; // (L, R) pairs of that length
    uint8_t count;
};

// Every pair not listed has 16 bits; together they fill the code space exactly.
constexpr PairLengths PAIR_TABLE[] = {
    {3, {{8, 0}, {9, 0}, {10, 0}}, 3},
    {4, {{0, 0}, {7, 0}, {11, 0}, {12, 0}}, 4},
    {5, {{6, 0}, {9, 1}, {10, 1}, {0, 7}}, 4},
    {6, {{4, 0}, {5, 0}, {0, 1}, {8, 1}, {11, 1}, {12, 1}, {0, 2}, {10, 2}}, 8},
    {7, {{3, 0}, {13, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 2}, {9, 2}}, 7},
    {8, {{4, 1}, {7, 2}, {11, 2}, {12, 2}, {9, 3}, {10, 3}}, 6},
    {9, {{3, 1}, {6, 2}, {0, 3}, {3, 3}, {7, 3}, {8, 3}, {8, 4}, {9, 4}, {0, 5}, {8, 7}}, 10},
    {10,
     {{1, 0},
      {2, 0},
      {13, 1},
      {3, 2},
      {4, 2},
      {5, 2},
      {5, 3},
      {6, 3},
      {0, 4},
      {7, 4},
      {10, 4},
      {8, 5},
      {9, 5},
      {0, 6},
      {9, 6},
      {9, 7}},
     16},
    {11,
     {{14, 0},
      {13, 2},
      {4, 3},
      {11, 3},
      {12, 3},
      {4, 4},
      {5, 4},
      {11, 4},
      {4, 5},
      {5, 5},
      {10, 5},
      {8, 6},
      {5, 7}},
     13},
    {12, {{3, 4}, {6, 4}, {6, 5}, {7, 5}, {7, 6}, {10, 6}, {7, 7}}, 7},
    {13, {{2, 1}, {14, 1}, {12, 4}, {4, 6}, {4, 7}, {6, 7}}, 6},
    {14, {{14, 2}, {13, 3}, {6, 6}, {12, 7}}, 4},
    {15, {{15, 0}, {16, 0}, {17, 0}, {13, 4}, {11, 5}, {12, 5}, {12, 6}, {10, 7}}, 8},
};

struct PairCode {
    uint8_t lengths[PAIR_SYMBOLS];
};

// A pair's symbol is L + 32 * R, the same split ReadTable undoes: (9, 1) is symbol 41, two code
// lengths of 9, and gets five bits.
constexpr PairCode MakePairCode() {
    PairCode code{};
    for (uint8_t& bits : code.lengths)
        bits = 16;
    for (const PairLengths& row : PAIR_TABLE) {
        for (unsigned i = 0; i < row.count; ++i)
            code.lengths[row.pairs[i][0] + 32 * row.pairs[i][1]] = row.bits;
    }
    return code;
}

// This code is part of the stream format. Changing a row makes existing streams unreadable, and a
// table that no longer fills the code space exactly fails the assertion in PairDecoder.
constexpr PairCode PAIR_CODE = MakePairCode();

// Counts codes per length; false when a length over-fills the space or, with complete set,
// when the space is not filled exactly. first[len] is the first (largest) code of len.
bool CountCodes(const uint8_t lengths[], unsigned count, uint32_t perLength[], int64_t first[],
                bool complete) {
    std::fill(perLength, perLength + MAX_CODE_BITS + 1, 0u);
    // Lengths are used as an index here, so they must already be known not to exceed
    // MAX_CODE_BITS.
    for (unsigned s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    int64_t next = 0;
    for (unsigned bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        // The largest free code gains a 1 bit when going one length deeper, and -1 means the space
        // is full, which stays -1. Lengths 1, 2, 2 give first[1] = 1, leaving 0, then first[2] =
        // 1, and two codes bring it to -1.
        next = 2 * next + 1;
        first[bits] = next;
        if (perLength[bits] > next + 1)
            return false;
        next -= perLength[bits];
    }
    return !complete || next == -1;
}

// Huffman code depths of the sorted symbols (most frequent first), built with one queue of
// leaves and merged nodes in ascending weight.
void TreeDepths(const uint32_t freq[], const uint16_t sorted[], unsigned used, unsigned depths[]) {
    // Sums of 32-bit frequencies can exceed 32 bits.
    uint64_t weight[2 * MAX_SYMBOLS];
    unsigned parent[2 * MAX_SYMBOLS];
    unsigned leafOf[2 * MAX_SYMBOLS]; // sorted index of a leaf entry, or used for a node
    unsigned total = 2 * used - 1;
    unsigned size = 0;
    unsigned head = 0;
    unsigned nextLeaf = used; // leaves are taken from the least frequent end
    auto appendLeaf = [&] {
        --nextLeaf;
        weight[size] = freq[sorted[nextLeaf]];
        leafOf[size++] = nextLeaf;
    };
    // At least two used symbols are required, as two leaves are taken unconditionally.
    appendLeaf();
    appendLeaf();
    while (size < total) {
        bool waitingPair = size - head >= 2;
        // The next leaf goes in unless merging the two lightest waiting entries gives something
        // lighter, which keeps the queue ascending. For frequencies 5, 2, 1 the leaves 1 and 2
        // merge into 3 before 5 enters, giving depths 1, 2, 2.
        if (nextLeaf > 0 &&
            (!waitingPair || weight[head] + weight[head + 1] >= freq[sorted[nextLeaf - 1]])) {
            appendLeaf();
            continue;
        }
        weight[size] = weight[head] + weight[head + 1];
        leafOf[size] = used;
        parent[head] = size;
        parent[head + 1] = size;
        head += 2;
        ++size;
    }
    unsigned depth[2 * MAX_SYMBOLS];
    depth[total - 1] = 0;
    // A parent is appended after its children, so walking back from the root finds each parent's
    // depth already set.
    for (unsigned i = total - 1; i-- > 0;) {
        depth[i] = depth[parent[i]] + 1;
        if (leafOf[i] < used)
            depths[leafOf[i]] = depth[i];
    }
}

} // namespace

const LengthCode* LengthCodes() {
    return LENGTH_CODE_TABLE;
}

unsigned LengthCodeOf(unsigned value) {
    ASSERT(value <= MAX_LENGTH_VALUE);
    if (value < 8)
        return value;
    if (value == MAX_LENGTH_VALUE)
        return LENGTH_CODES - 1;
    // The two bits below the top one choose among the four codes of that power of two. For 100 the
    // top bit is 6, giving 4 * 5 + 2 = 22.
    unsigned top = 31 - unsigned(__builtin_clz(value)); // 3-7
    return 4 * (top - 1) + ((value >> (top - 2)) & 3);
}

unsigned DistCodeOf(uint32_t value) {
    if (value < 4)
        return value;
    // Small values have returned already, so the bit count is not asked about zero, for which it
    // is undefined. There are two codes to each power of two: 29 has top bit 4 and a set bit below
    // it, giving 9.
    unsigned top = 31 - unsigned(__builtin_clz(value));
    return 2 * top + ((value >> (top - 1)) & 1);
}

const uint8_t* PairCodeLengths() {
    return PAIR_CODE.lengths;
}

// Returns one more than the highest used symbol and writes just that many lengths; entries beyond
// are left as they were.
unsigned HuffBuildLengths(const uint32_t freq[], unsigned count, uint8_t lengths[]) {
    ASSERT(count <= MAX_SYMBOLS);
    uint16_t sorted[MAX_SYMBOLS];
    unsigned used = 0;
    unsigned n = 0;
    for (unsigned s = 0; s < count; ++s) {
        if (freq[s]) {
            sorted[used++] = uint16_t(s);
            n = s + 1;
        }
    }
    std::fill(lengths, lengths + n, uint8_t(0));
    // A single used symbol keeps length 0. The decoder then yields symbol n - 1 without reading
    // bits, so it costs nothing in the stream.
    if (used < 2)
        return n;
    std::stable_sort(sorted, sorted + used,
                     [freq](uint16_t a, uint16_t b) { return freq[a] > freq[b]; });

    unsigned depths[MAX_SYMBOLS];
    TreeDepths(freq, sorted, used, depths);
    unsigned perLength[MAX_POSSIBLE_BITS + 1] = {};
    for (unsigned i = 0; i < used; ++i) {
        ASSERT(depths[i] <= MAX_POSSIBLE_BITS);
        ++perLength[depths[i]];
    }
    // Longest codes are folded back two at a time (ITU-T T.81, Annex K.3, Adjust_BITS).
    for (unsigned bits = MAX_POSSIBLE_BITS; bits > MAX_CODE_BITS; --bits) {
        // Two sibling codes of the longest length go: one symbol takes over their common prefix,
        // and the other shares a split shorter code with that code's symbol. The number of symbols
        // and the filled code space both stay the same, so the code remains complete.
        while (perLength[bits] > 0) {
            unsigned shorter = bits - 2;
            while (perLength[shorter] == 0)
                --shorter;
            ASSERT(shorter > 0);
            perLength[bits] -= 2;
            perLength[bits - 1] += 1;
            perLength[shorter + 1] += 2;
            perLength[shorter] -= 1;
        }
    }
    // The sorted order runs from most to least frequent, so the shortest lengths go to the most
    // frequent symbols.
    unsigned next = 0;
    for (unsigned bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        for (unsigned i = 0; i < perLength[bits]; ++i)
            lengths[sorted[next++]] = uint8_t(bits);
    }
    return n;
}

bool HuffAssignCodes(const uint8_t lengths[], unsigned count, uint32_t codes[]) {
    uint32_t perLength[MAX_CODE_BITS + 1];
    int64_t first[MAX_CODE_BITS + 1];
    if (!CountCodes(lengths, count, perLength, first, false))
        return false;
    // A symbol without a code gets 0, which is also a valid code value, so its length has to be
    // checked to tell them apart.
    for (unsigned s = 0; s < count; ++s)
        codes[s] = lengths[s] ? uint32_t(first[lengths[s]]--) : 0;
    return true;
}

// Returns false before anything is written to the decoder. A symbol at or above usable may be
// listed but may not have a code.
bool HuffDecoderBuild(HuffDecoder* decoder, const uint8_t lengths[], unsigned count,
                      unsigned usable) {
    uint32_t perLength[MAX_CODE_BITS + 1];
    int64_t first[MAX_CODE_BITS + 1];
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > MAX_CODE_BITS || (lengths[s] && s >= usable))
            return false;
    }
    if (!CountCodes(lengths, count, perLength, first, false))
        return false;
    if (perLength[0] == count) {
        // No codes: the table yields symbol N - 1 without reading, or nothing when N is 0.
        if (count > usable)
            return false;
        // The upper 16 bits hold the code length and the lower ones the symbol, so count - 1 alone
        // is an entry of length 0.
        uint32_t entry = count ? count - 1 : HuffDecoder::EMPTY << 16;
        std::fill(decoder->first, decoder->first + HASH_SIZE, entry);
        return true;
    }
    // Besides refusing gaps, completeness bounds the decoder's row search: the longest length in
    // use reaches down to code 0, so the last row matches whatever bits come.
    if (!CountCodes(lengths, count, perLength, first, true))
        return false;

    std::fill(decoder->first, decoder->first + HASH_SIZE, HuffDecoder::LONG << 16);
    unsigned index[MAX_CODE_BITS + 1];
    unsigned rows = 0;
    unsigned next = 0;
    for (unsigned bits = HASH_BITS + 1; bits <= MAX_CODE_BITS; ++bits) {
        index[bits] = next;
        if (!perLength[bits])
            continue;
        uint32_t smallest = uint32_t(first[bits] + 1 - perLength[bits]);
        // The smallest code is aligned to the top of 32 bits for direct comparison with the
        // upcoming bits. The largest must be stored now, as the loop below counts first down.
        decoder->rows[rows++] = {smallest << (32 - bits), uint32_t(first[bits]), uint16_t(next),
                                 uint8_t(bits)};
        next += perLength[bits];
    }
    for (unsigned s = 0; s < count; ++s) {
        unsigned bits = lengths[s];
        if (!bits)
            continue;
        uint32_t code = uint32_t(first[bits]--);
        if (bits > HASH_BITS) {
            decoder->sorted[index[bits]++] = uint16_t(s);
            continue;
        }
        // A short code owns every slot that begins with it: 01 fills the second quarter of the
        // table.
        unsigned from = code << (HASH_BITS - bits);
        unsigned to = (code + 1) << (HASH_BITS - bits);
        std::fill(decoder->first + from, decoder->first + to, s | (bits << 16));
    }
    return true;
}

const HuffDecoder* PairDecoder() {
    // The function-local static makes the first call build the table once, even with several
    // threads calling.
    static const HuffDecoder* s_pairDecoder = [] {
        static HuffDecoder decoder;
        bool built = HuffDecoderBuild(&decoder, PAIR_CODE.lengths, PAIR_SYMBOLS, PAIR_SYMBOLS);
        ASSERT(built);
        return &decoder;
    }();
    return s_pairDecoder;
}

} // namespace ICmp
