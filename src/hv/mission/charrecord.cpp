/*
 * Converts a CharRecord between its array of 32-bit words and a packed, versioned byte form.
 * Packing writes the current version only. Unpacking sends an older record through single-step
 * converters, so version 3 becomes 4, then 5, then 6, before the one reader of the current layout
 * sees it. Each converter checks size and version for itself and returns 0 to refuse or 1 once its
 * output is filled. Packing and unpacking share the offsets and the flag table, so a layout change
 * affects both, and the converters too.
 */
#include "hv/mission/charrecord.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/verrecord.h"

namespace {

// Byte offsets of versions 4-6 (version 3 differs from offset 12 on).
constexpr unsigned OFF_VERSION = 0;
constexpr unsigned OFF_VALUE16 = 2; // word 23
constexpr unsigned OFF_VALUE32 = 4; // word 24
constexpr unsigned OFF_WORD0 = 8;
constexpr unsigned OFF_WORDS2 = 12; // words 2-5
constexpr unsigned OFF_FLAGS = 28;
constexpr unsigned OFF_COUNT = 32;
constexpr unsigned OFF_RESERVED = 33;
// The five words fill bytes 12 to 31, leaving version 3 no flags word. Dropping the first and
// moving the rest down freed bytes 28 to 31 for OFF_FLAGS.
constexpr unsigned V3_OFF_WORDS = 12; // five words; the first was dropped in version 4
constexpr unsigned V3_OFF_COUNT = 32;

constexpr unsigned ENTRY_BYTES_V5 = 4;
constexpr unsigned ENTRY_BYTES_V6 = 5;

// Flags word: {word, lowest bit, width}. Bits 15-31 are reserved and written as zero.
struct FlagField {
    unsigned word, shift, bits;
};
// The bit ranges must not overlap. Words 1, 22 and 27 holding 2, 3 and 1 give 0x2 | 0x30 | 0x4000
// = 0x4032.
constexpr FlagField FLAG_FIELDS[] = {{1, 0, 4}, {22, 4, 5}, {25, 9, 1}, {26, 10, 4}, {27, 14, 1}};
constexpr uint32_t FLAGS_V4 = 0x3FFF; // bits 0-13; bit 14 is defined from version 5
constexpr uint32_t FLAGS_V5 = 0x7FFF;
constexpr uint32_t FLAG_V5_BIT = 0x4000;

// Word 0's bits 20-23 of these values mark the records whose word 1 was 2 before version 4.
constexpr uint32_t V3_KIND_SHIFT = 20;

// Header of versions 4-6 with its entry count checked against the bytes.
bool CheckHeader(unsigned count, const uint8_t* bytes, unsigned version, unsigned entryBytes) {
    // The size test must come first: it keeps the reads of the version and the count byte inside
    // the buffer.
    if (count < CHAR_RECORD_HEADER || LoadU16(bytes + OFF_VERSION) != version)
        return false;
    const unsigned n = bytes[OFF_COUNT];
    // Extra bytes after the last entry are accepted.
    return n <= CHAR_RECORD_ENTRIES && count >= CHAR_RECORD_HEADER + entryBytes * n;
}

// Copies offsets 2-27 and the count and sets the version and flags of the next version.
uint8_t* StartNext(const uint8_t* bytes, unsigned version, uint32_t flags, unsigned entryBytes,
                   TArray<uint8_t>* out) {
    // Relies on CheckHeader having passed. The input must not lie in out, which is resized and
    // zeroed before the input is copied. Entries are left zero for the caller to fill.
    const unsigned n = bytes[OFF_COUNT];
    out->SetCount(CHAR_RECORD_HEADER + entryBytes * n);
    uint8_t* dest = out->Ptr();
    for (unsigned i = 0; i < out->Count(); ++i)
        dest[i] = 0;
    StoreU16(dest + OFF_VERSION, uint16_t(version));
    for (unsigned i = OFF_VALUE16; i < OFF_FLAGS; ++i)
        dest[i] = bytes[i];
    StoreU32(dest + OFF_FLAGS, flags);
    dest[OFF_COUNT] = uint8_t(n);
    for (unsigned i = OFF_RESERVED; i < CHAR_RECORD_HEADER; ++i)
        dest[i] = bytes[i];
    return dest;
}

} // namespace

int CharRecordConvert3To4(unsigned count, const uint8_t* bytes, bool* converted,
                          TArray<uint8_t>* out) {
    // Ensures that the count byte at offset 32 can be read; the full length is checked once that
    // count is known.
    if (count <= 36 || LoadU16(bytes + OFF_VERSION) != 3)
        return 0;
    const unsigned n = bytes[V3_OFF_COUNT];
    if (n > CHAR_RECORD_ENTRIES || count < CHAR_RECORD_HEADER_V3 + ENTRY_BYTES_V5 * n)
        return 0;
    *converted = true;
    out->SetCount(CHAR_RECORD_HEADER + ENTRY_BYTES_V5 * n);
    uint8_t* dest = out->Ptr();
    for (unsigned i = 0; i < out->Count(); ++i)
        dest[i] = 0;
    StoreU16(dest + OFF_VERSION, 4);
    StoreU16(dest + OFF_VALUE16, LoadU16(bytes + OFF_VALUE16));
    StoreU32(dest + OFF_VALUE32, LoadU32(bytes + OFF_VALUE32));
    const uint32_t word0 = LoadU32(bytes + OFF_WORD0);
    StoreU32(dest + OFF_WORD0, word0);
    // The extra 4 skips the dropped word: bytes 16 to 31 move to 12 to 27.
    for (unsigned i = 0; i < 4; ++i)
        StoreU32(dest + OFF_WORDS2 + 4 * i, LoadU32(bytes + V3_OFF_WORDS + 4 + 4 * i));
    const uint32_t kind = (word0 >> V3_KIND_SHIFT) & 0xF;
    // Only word 1 gets a value; the other flag fields start at zero. A word 0 of 0x00700000 has
    // kind 7 and so yields 2.
    StoreU32(dest + OFF_FLAGS, kind == 7 || kind == 8 ? 2 : 1);
    dest[OFF_COUNT] = uint8_t(n);
    for (unsigned i = 0; i < ENTRY_BYTES_V5 * n; ++i)
        dest[CHAR_RECORD_HEADER + i] = bytes[CHAR_RECORD_HEADER_V3 + i];
    return 1;
}

int CharRecordConvert4To5(unsigned count, const uint8_t* bytes, bool*, TArray<uint8_t>* out) {
    if (!CheckHeader(count, bytes, 4, ENTRY_BYTES_V5))
        return 0;
    // Bit 14 had no meaning before version 5, so whatever was stored there is discarded and the
    // bit set: 0xC035 becomes 0x4035, and word 27 unpacks as 1.
    const uint32_t flags = (LoadU32(bytes + OFF_FLAGS) & FLAGS_V4) | FLAG_V5_BIT;
    uint8_t* dest = StartNext(bytes, 5, flags, ENTRY_BYTES_V5, out);
    const unsigned n = bytes[OFF_COUNT];
    for (unsigned i = 0; i < ENTRY_BYTES_V5 * n; ++i)
        dest[CHAR_RECORD_HEADER + i] = bytes[CHAR_RECORD_HEADER + i];
    return 1;
}

int CharRecordConvert5To6(unsigned count, const uint8_t* bytes, bool*, TArray<uint8_t>* out) {
    if (!CheckHeader(count, bytes, 5, ENTRY_BYTES_V5))
        return 0;
    const uint32_t flags = LoadU32(bytes + OFF_FLAGS) & FLAGS_V5;
    uint8_t* dest = StartNext(bytes, 6, flags, ENTRY_BYTES_V6, out);
    const unsigned n = bytes[OFF_COUNT];
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t* from = bytes + CHAR_RECORD_HEADER + ENTRY_BYTES_V5 * i;
        // Entries grow from 4 to 5 bytes, so entry 2 moves from 8 to 10 bytes past the header, and
        // a block copy would misplace all but the first.
        uint8_t* to = dest + CHAR_RECORD_HEADER + ENTRY_BYTES_V6 * i;
        for (unsigned b = 0; b < ENTRY_BYTES_V5; ++b)
            to[b] = from[b];
        // The new fifth byte is what unpacking reads as the entry's C word.
        to[ENTRY_BYTES_V5] = 0;
    }
    return 1;
}

void CharRecordPack(const CharRecord& record, TArray<uint8_t>* bytes) {
    const uint32_t* w = record.words;
    const unsigned n = w[CHAR_RECORD_WORD_ENTRY_COUNT];
    // The count sizes the buffer and indexes the word array, so it must be within range before
    // either use.
    ASSERT(n <= CHAR_RECORD_ENTRIES);
    uint8_t* dest = bytes->Grow(CHAR_RECORD_HEADER + ENTRY_BYTES_V6 * n);
    for (unsigned i = 0; i < CHAR_RECORD_HEADER + ENTRY_BYTES_V6 * n; ++i)
        dest[i] = 0;
    StoreU16(dest + OFF_VERSION, CHAR_RECORD_VERSION);
    StoreU16(dest + OFF_VALUE16, uint16_t(w[23]));
    StoreU32(dest + OFF_VALUE32, w[24]);
    StoreU32(dest + OFF_WORD0, w[0]);
    for (unsigned i = 0; i < 4; ++i)
        StoreU32(dest + OFF_WORDS2 + 4 * i, w[2 + i]);
    uint32_t flags = 0;
    // Masking before the shift keeps an oversized value out of the neighbouring fields: 33 in word
    // 22's five bits is stored as 1.
    for (const FlagField& f : FLAG_FIELDS)
        flags |= (w[f.word] & ((1u << f.bits) - 1)) << f.shift;
    StoreU32(dest + OFF_FLAGS, flags);
    dest[OFF_COUNT] = uint8_t(n);
    for (unsigned i = 0; i < n; ++i) {
        uint8_t* entry = dest + CHAR_RECORD_HEADER + ENTRY_BYTES_V6 * i;
        // A and B keep their low 16 bits and C its low 8; higher bits do not survive a round trip.
        StoreU16(entry, uint16_t(w[CHAR_RECORD_WORD_ENTRY_A + i]));
        StoreU16(entry + 2, uint16_t(w[CHAR_RECORD_WORD_ENTRY_B + i]));
        entry[4] = uint8_t(w[CHAR_RECORD_WORD_ENTRY_C + i]);
    }
}

int CharRecordUnpack(unsigned count, const uint8_t* bytes, CharRecord* record, bool* converted) {
    *converted = false;
    if (count < 2)
        return 0;
    const unsigned version = LoadU16(bytes + OFF_VERSION);
    if (version > CHAR_RECORD_VERSION)
        return 0;
    // Indexed by the version being converted from; versions 0 to 2 have no converter.
    static const VersionedRecordConverter s_converters[CHAR_RECORD_VERSION] = {
        nullptr,
        nullptr,
        nullptr,
        CharRecordConvert3To4,
        CharRecordConvert4To5,
        CharRecordConvert5To6};
    // Declared outside the branch because bytes points into it until the function returns.
    TArray<uint8_t> upgraded;
    if (version < CHAR_RECORD_VERSION) {
        if (VersionedRecordUpgrade(count, bytes, version, CHAR_RECORD_VERSION, s_converters,
                                   converted, &upgraded) != CHAR_RECORD_VERSION)
            return 0;
        count = upgraded.Count();
        bytes = upgraded.Ptr();
    }
    // A version-6 record shorter than its header is refused before any field is read.
    if (count < CHAR_RECORD_HEADER)
        return 0;
    const unsigned n = bytes[OFF_COUNT];
    if (n > CHAR_RECORD_ENTRIES || count < CHAR_RECORD_HEADER + ENTRY_BYTES_V6 * n)
        return 0;
    *record = {};
    // The record is cleared only after the checks, so a refused input leaves the caller's record
    // as it was, and entry slots past n read as zero.
    uint32_t* w = record->words;
    w[0] = LoadU32(bytes + OFF_WORD0);
    for (unsigned i = 0; i < 4; ++i)
        w[2 + i] = LoadU32(bytes + OFF_WORDS2 + 4 * i);
    const uint32_t flags = LoadU32(bytes + OFF_FLAGS);
    for (const FlagField& f : FLAG_FIELDS)
        w[f.word] = (flags >> f.shift) & ((1u << f.bits) - 1);
    w[CHAR_RECORD_WORD_ENTRY_COUNT] = n;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t* entry = bytes + CHAR_RECORD_HEADER + ENTRY_BYTES_V6 * i;
        w[CHAR_RECORD_WORD_ENTRY_A + i] = LoadU16(entry);
        w[CHAR_RECORD_WORD_ENTRY_B + i] = LoadU16(entry + 2);
        w[CHAR_RECORD_WORD_ENTRY_C + i] = entry[4];
    }
    w[23] = LoadU16(bytes + OFF_VALUE16);
    w[24] = LoadU32(bytes + OFF_VALUE32);
    return 1;
}
