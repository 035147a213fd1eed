// The versioned character record: a compact byte form of a character summary that travels
// between the servers and the character screens. The writer makes version 6; the reader
// takes versions 3 to 6, upgrading older bytes one version at a time. The codec only moves
// fields; what they mean is up to the screens. Every byte read is outside input: a record
// that is short, too new or claims too many entries is refused, never read past its end.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr unsigned CHAR_RECORD_WORDS = 28;
constexpr unsigned CHAR_RECORD_VERSION = 6;
constexpr unsigned CHAR_RECORD_ENTRIES = 5; // most entries a record holds
constexpr unsigned CHAR_RECORD_HEADER = 37; // bytes before the entries (versions 4-6)
constexpr unsigned CHAR_RECORD_HEADER_V3 = 33;

// Words of the unpacked record.
constexpr unsigned CHAR_RECORD_WORD_ENTRY_COUNT = 6;
constexpr unsigned CHAR_RECORD_WORD_ENTRY_A = 7;  // first u16 of entries 0-4
constexpr unsigned CHAR_RECORD_WORD_ENTRY_B = 12; // second u16 of entries 0-4
constexpr unsigned CHAR_RECORD_WORD_ENTRY_C = 17; // u8 of entries 0-4

struct CharRecord {
    uint32_t words[CHAR_RECORD_WORDS];
};

// clang-format off
void CharRecordPack(const CharRecord& record, TArray<uint8_t>* bytes); // appends 37 + 5n bytes
// 1 with the record filled, 0 when the bytes are refused; converted tells a version-3 record
int  CharRecordUnpack(unsigned count, const uint8_t* bytes, CharRecord* record, bool* converted);

// One version up: 1 with the next version's bytes in out, 0 when the input is refused.
int  CharRecordConvert3To4(unsigned count, const uint8_t* bytes, bool* converted, TArray<uint8_t>* out);
int  CharRecordConvert4To5(unsigned count, const uint8_t* bytes, bool* converted, TArray<uint8_t>* out);
int  CharRecordConvert5To6(unsigned count, const uint8_t* bytes, bool* converted, TArray<uint8_t>* out);
// clang-format on
