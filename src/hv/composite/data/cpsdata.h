// The composite data file (archive file 13290): for each race index, profession and data
// type the lists of composite ids a character may be built from, and for each composite id
// a record of its type, profession, flags and up to eleven archive file ids.
// The file is outside data: every count and field is checked before it is trusted, and a
// file that fails a check is refused whole (logged, deleted from the archive so that it is
// fetched again) and leaves every list empty; nothing in it reaches an assertion.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t COMPOSITE_DATA_FILE_ID = 13290;

constexpr unsigned COMPOSITE_PROFESSIONS = 11; // lists per race index: professions 0-10
constexpr unsigned COMPOSITE_LIST_TYPES = 20;  // list data types 0-19 per profession
constexpr unsigned COMPOSITE_FILE_SLOTS = 11;

// Record word fields.
constexpr uint32_t COMPOSITE_WORD_FILES = 0x7FF;         // bit k: file slot k present
constexpr uint32_t COMPOSITE_WORD_SKIN_TINT = 0x800;     // skin tinted without a tint mask
constexpr uint32_t COMPOSITE_WORD_OVERLAY = 0x4000;      // merged on top of the base part
constexpr uint32_t COMPOSITE_WORD_DEVELOPMENT = 0x20000; // development-only record
constexpr unsigned COMPOSITE_WORD_PROFESSION_SHIFT = 18; // 4 bits, professions 0-10
constexpr uint32_t COMPOSITE_WORD_PROFESSION_MASK = 0xF;
constexpr unsigned COMPOSITE_WORD_TYPE_SHIFT = 22; // 10 bits, data types 0-1023

// Data types the client reads; item records carry their own type, 14 and above.
constexpr unsigned COMPOSITE_TYPE_SKELETON = 1;
constexpr unsigned COMPOSITE_TYPE_SKELETON_ALT = 2; // player composites created with flag bit 0
constexpr unsigned COMPOSITE_TYPE_BODY_3 = 3;       // component 3
constexpr unsigned COMPOSITE_TYPE_BODY_4 = 4;       // component 6
constexpr unsigned COMPOSITE_TYPE_BODY_5 = 5;       // component 4
constexpr unsigned COMPOSITE_TYPE_BODY_6 = 6;       // component 5
constexpr unsigned COMPOSITE_TYPE_EMBLEM = 9;
constexpr unsigned COMPOSITE_TYPE_FACE_SEX1 = 10;
constexpr unsigned COMPOSITE_TYPE_FACE_SEX0 = 11;
constexpr unsigned COMPOSITE_TYPE_HAIR_SEX1 = 12;
constexpr unsigned COMPOSITE_TYPE_HAIR_SEX0 = 13;
constexpr unsigned COMPOSITE_TYPE_FIRST_ITEM = 14;
constexpr unsigned COMPOSITE_TYPE_NONE = 20; // the type of an id with no record

// File slots; slots 5-9 are slots 0-4 for sex 1.
constexpr unsigned COMPOSITE_FILE_GEOMETRY = 0;
constexpr unsigned COMPOSITE_FILE_ARMOR = 1;
constexpr unsigned COMPOSITE_FILE_ARMOR_MASK = 2;
constexpr unsigned COMPOSITE_FILE_SKIN = 3;
constexpr unsigned COMPOSITE_FILE_SKIN_MASK = 4;
constexpr unsigned COMPOSITE_FILE_SEX1 = 5;          // offset of the sex-1 slots
constexpr unsigned COMPOSITE_FILE_ALT_GEOMETRY = 10; // item models and interface geometry

// Archive ids with this bit are reserved and never name a file.
constexpr uint32_t COMPOSITE_FILE_ID_RESERVED_BIT = 0x80000000u;

struct CompositeRecord {
    uint32_t word;
    uint32_t file[COMPOSITE_FILE_SLOTS]; // 0: none
};

// What the parse hands on, in file order; ids come as the file's bytes, already bounded.
struct CompositeDataCallbacks {
    void* context;
    void (*raceCount)(void* context, unsigned races);
    void (*idList)(void* context, unsigned race, unsigned profession, unsigned type,
                   const uint8_t* ids, unsigned count);
    void (*recordCount)(void* context, size_t records); // once, before the first record
    // The file ids of the word's file bits follow in slot order, as the file's u32 fields.
    void (*record)(void* context, uint32_t word, const uint8_t* fileIds);
};

// clang-format off
bool CompositeDataParse(const uint8_t* data, size_t size, const CompositeDataCallbacks& callbacks); // false: truncated or out of range
bool CompositeDataLoad(uint32_t fileId);               // false: missing or corrupt, data empty
bool CompositeDataLoadBytes(const uint8_t* data, size_t size); // false: corrupt, data empty; no log
void CompositeDataClear();                             // empties the lists and records
const uint16_t* CompositeDataGetList(unsigned type, unsigned race, unsigned profession,
                                     unsigned* count); // null with 0: no list
const CompositeRecord* CompositeDataGetRecord(uint32_t id);  // null: id 0 or beyond the records
const CompositeRecord* CompositeDataGetRecords(unsigned* count); // indexed by composite id
bool CompositeDataIsTextureSlot(unsigned slot);        // its reduced-size variant is id + 1
bool CompositeDataFilePath(uint32_t fileId, char16_t* path, unsigned pathLength); // false: id 0 or reserved, logged
unsigned CompositeRecordType(const CompositeRecord& record);       // bits 22-31
unsigned CompositeRecordProfession(const CompositeRecord& record); // bits 18-21
// clang-format on
