// String-file writer: builds the per-language string files the text module reads, from a
// list of texts with an optional 64-bit key each. Each text becomes one record: raw UTF-16
// or bit-packed codes with the lowest base and bit width that fit, whichever is smaller
// (padding bits zero), enciphered when keyed. For tests it also writes broken records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned STRFILE_MAX_TEXTS = 1024;
constexpr unsigned STRFILE_HEADER_BYTES = 6;

// Damage a record can be written with.
constexpr unsigned STRFILE_SOUND = 0;
constexpr unsigned STRFILE_TRUNCATED = 1;  // declares 4 bytes more than it holds
constexpr unsigned STRFILE_SHORT = 2;      // declares 3 bytes, less than its header
constexpr unsigned STRFILE_ZERO_WIDTH = 3; // 0 bits per character
constexpr unsigned STRFILE_WIDE = 4;       // 17 bits per character

struct StrFileText {
    std::u16string text;
    uint64_t key = 0; // 0: not enciphered
    unsigned damage = STRFILE_SOUND;
};

struct StrFileSpec {
    unsigned language = 0;
    unsigned fileIndex = 0;
    unsigned stringsPerFile = STRFILE_MAX_TEXTS; // records written; missing texts are empty
    std::vector<StrFileText> texts;
};

// One record; false when the text does not fit a record.
bool StrFileWriteRecord(const StrFileText& text, std::vector<uint8_t>* out);
// The whole file; false with a reason when a text does not fit.
bool StrFileBuild(const StrFileSpec& spec, std::vector<uint8_t>* out, std::string* error);
// One line of a texts file (UTF-8): an optional "#key=<hex> " prefix, then the text, in
// which "\x{HHHH}" stands for any UTF-16 unit.
StrFileText StrFileParseLine(const std::string& line);
// The first string id of the file.
uint32_t StrFileFirstId(const StrFileSpec& spec);
