// Internal to the compressor: stream constants, the length and distance codes, and the
// canonical Huffman codes of the block tables. Codes are handed out from all ones down, so
// they are the bitwise complement of the usual ascending canonical code.
#pragma once

#include <cstdint>

namespace ICmp {

constexpr unsigned METHOD_WINDOW = 0; // copies from the output only
constexpr unsigned METHOD_DELTA = 1;  // also copies from the old source data

constexpr unsigned MIN_LENGTH = 3;         // shortest window match the compressor writes
constexpr unsigned MIN_DELTA_LENGTH = 6;   // shortest old-data match the compressor writes
constexpr unsigned MAX_LENGTH_VALUE = 255; // longest match minus its minimum
constexpr unsigned WINDOW_BYTES = 32768;

constexpr unsigned LENGTH_CODES = 29;
constexpr unsigned LITERALS = 256;
constexpr unsigned LITLEN_SYMBOLS_WINDOW = LITERALS + LENGTH_CODES;    // 285
constexpr unsigned LITLEN_SYMBOLS_DELTA = LITERALS + 2 * LENGTH_CODES; // 314
constexpr unsigned DIST_WINDOW_SYMBOLS = 32;
constexpr unsigned DIST_WINDOW_USED = 30; // codes 30 and 31 are never written
constexpr unsigned DIST_DELTA_SYMBOLS = 124;
constexpr unsigned MAX_SYMBOLS = LITLEN_SYMBOLS_DELTA;
constexpr unsigned PAIR_SYMBOLS = 256; // the fixed code-length code

constexpr unsigned MAX_CODE_BITS = 31;
constexpr unsigned MAX_POSSIBLE_BITS = 48;
constexpr unsigned BLOCK_UNIT = 4096;
constexpr unsigned MAX_BLOCK_SYMBOLS = 16 * BLOCK_UNIT;
constexpr unsigned HASH_SIZE = 256; // first-level decode table, indexed by the next 8 bits
constexpr unsigned HASH_BITS = 8;

struct LengthCode {
    uint8_t base;
    uint8_t extra;
};

const LengthCode* LengthCodes();       // the 29 length codes
unsigned LengthCodeOf(unsigned value); // code of a match length minus its minimum (0-255)
unsigned DistCodeOf(uint32_t value);   // magnitude code of a distance value
const uint8_t* PairCodeLengths();      // the 256 lengths of the fixed code-length code

// 0, 1, 2, 3, 4, 6, 8, 12 ... for codes 0-61; every base is a multiple of 2^extra.
inline uint32_t DistBase(unsigned code) {
    return code < 4 ? code : (2u + (code & 1)) << (code / 2 - 1);
}
inline unsigned DistExtra(unsigned code) {
    return code < 4 ? 0 : code / 2 - 1;
}

// Code lengths for symbols 0 to count - 1 from their frequencies; returns N, the highest used
// symbol + 1. Fewer than two used symbols get length 0; otherwise at most MAX_CODE_BITS.
unsigned HuffBuildLengths(const uint32_t freq[], unsigned count, uint8_t lengths[]);

// Canonical codes of the given lengths (codes of length 0 are left 0); false when the lengths
// over-fill the code space.
bool HuffAssignCodes(const uint8_t lengths[], unsigned count, uint32_t codes[]);

// A decode table. Entries of the first level hold symbol | bits << 16.
struct HuffDecoder {
    static constexpr uint32_t LONG = 0xFE;  // bits value: the code is longer than HASH_BITS
    static constexpr uint32_t EMPTY = 0xFF; // bits value: the table holds no symbol

    struct Row {
        uint32_t smallest; // smallest code of this length, left-aligned to 32 bits
        uint32_t largest;  // largest code of this length
        uint16_t index;    // first symbol of this length in sorted
        uint8_t bits;
    };

    uint32_t first[HASH_SIZE];
    Row rows[MAX_CODE_BITS - HASH_BITS];
    uint16_t sorted[MAX_SYMBOLS]; // symbols with codes longer than HASH_BITS, by code length
};

// Builds a decode table for count symbols; false for a table no stream of ours carries:
// over-filled or incomplete code space, or a used symbol at or above usable.
bool HuffDecoderBuild(HuffDecoder* decoder, const uint8_t lengths[], unsigned count,
                      unsigned usable);

const HuffDecoder* PairDecoder(); // decode table of the fixed code-length code

// True when two byte ranges share a byte; empty ranges share none.
inline bool RangesOverlap(const void* a, uint64_t aBytes, const void* b, uint64_t bBytes) {
    uintptr_t aStart = reinterpret_cast<uintptr_t>(a);
    uintptr_t bStart = reinterpret_cast<uintptr_t>(b);
    return aBytes && bBytes && aStart < bStart + bBytes && bStart < aStart + aBytes;
}

} // namespace ICmp
