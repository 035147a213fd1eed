// Preference definitions: one constant row per preference, saying where it is kept (its
// location), its 16-bit stored key in the server blocks, its name in the local profile, and
// how its values are checked, converted and defaulted. The store and the block codec work
// from these rows alone, so adding a preference is adding a row. Stored keys are the bit
// positions and identifiers of the server blocks: they are never renumbered.
#pragma once

#include "hv/pref/prefapi.h"

#include <cstdint>

// How a row's default is found.
enum : uint32_t {
    PREF_DEFAULT_FIXED,         // defaultValue
    PREF_DEFAULT_KEEP,          // starts at 0 and no reset touches it
    PREF_DEFAULT_RECOMMENDED,   // defaultValue names the PREF_GRAPHICS_ field
    PREF_DEFAULT_USER_LANGUAGE, // the user's language through the row's clamp procedure
    PREF_DEFAULT_FIRST_MAPPING, // client value of the first mapping pair
};

constexpr uint32_t PREF_STRING_CASE_SENSITIVE = 0x01; // else ASCII letters compare folded
constexpr uint32_t PREF_VALUE_VALIDATED = 0x01;       // set values must already be in range
constexpr uint32_t PREF_WINDOW_INFO_VISIBLE = 0x01;   // visible by default

using PrefStringFilterProc = const char16_t* (*)(const char16_t* text, unsigned capacity,
                                                 char16_t* scratch);
using PrefClampProc = uint32_t (*)(unsigned pref, uint32_t value);

// The state of an enum is an index into its allowed values.
struct PrefEnumInfo {
    const char16_t* name;
    uint32_t valueCount;
    const int32_t* values;
    uint32_t storedKey;
    uint32_t location;
    uint32_t defaultRule;
    int32_t defaultValue; // a value, not an index
};

// A flag holds 0 or 1; only local flags carry a name.
struct PrefFlagInfo {
    const char16_t* name;
    uint32_t storedKey;
    uint32_t location;
    uint32_t defaultRule;
    uint32_t defaultValue;
};

// Every string starts empty.
struct PrefStringInfo {
    const char16_t* name;
    uint32_t flags;
    PrefStringFilterProc filterProc; // optional
    uint32_t storedKey;
    uint32_t location;
};

struct PrefValueInfo {
    const char16_t* name;
    uint32_t flags;
    uint32_t storedKey;
    uint32_t location;
    PrefClampProc clampProc;        // optional
    PrefMappingProc getMappingProc; // optional
    uint32_t rangeLow;              // what PrefClampRange accepts, both unsigned
    uint32_t rangeHigh;
    uint32_t defaultRule;
    uint32_t defaultValue; // client value
};

struct PrefWindowInfo {
    const char16_t* name; // always null
    uint32_t storedKey;
    uint32_t location;
    uint32_t flags;
};

// clang-format off

// Row of a pref; a pref beyond the kind's table is a fatal assertion.
const PrefEnumInfo&   PrefGetEnumInfo(unsigned pref);
const PrefFlagInfo&   PrefGetFlagInfo(unsigned pref);
const PrefStringInfo& PrefGetStringInfo(unsigned pref);
const PrefValueInfo&  PrefGetValueInfo(unsigned pref);
const PrefWindowInfo& PrefGetWindowInfo(unsigned pref);

// First pref at or after *pos kept at location: its row, with *pos set to it; false when none.
bool PrefNextEnum(unsigned location, unsigned* pos, const PrefEnumInfo** info);
bool PrefNextFlag(unsigned location, unsigned* pos, const PrefFlagInfo** info);
bool PrefNextString(unsigned location, unsigned* pos, const PrefStringInfo** info);
bool PrefNextValue(unsigned location, unsigned* pos, const PrefValueInfo** info);
bool PrefNextWindow(unsigned location, unsigned* pos, const PrefWindowInfo** info);

// Pref with the stored key and its row; false when no row has the key.
bool PrefFindFlagByKey(unsigned key, unsigned* pref, const PrefFlagInfo** info);
bool PrefFindValueByKey(unsigned key, unsigned* pref, const PrefValueInfo** info);
bool PrefFindWindowByKey(unsigned key, unsigned* pref, const PrefWindowInfo** info);

// Clamp procedures: a value outside the row's range becomes its low end.
uint32_t PrefClampRange(unsigned pref, uint32_t value);
uint32_t PrefClampLanguage(unsigned pref, uint32_t value);      // 0-6, 8-10 and 17 survive
uint32_t PrefClampLanguageAudio(unsigned pref, uint32_t value); // 0-5 and 7 survive

// Mapping of a value between its client and stored numbering. Unmapped values, and mapped
// ones while the interface offers no table, are stored as they are.
uint32_t PrefMapToStored(unsigned pref, uint32_t clientValue); // the value must be in the table
uint32_t PrefMapToClient(unsigned pref, uint32_t storedValue); // first pair's when none matches
uint32_t PrefMapDefault(unsigned pref);                        // first pair's client value
// The same over a given table, which must not be empty.
uint32_t PrefMappingToStored(const PrefMapping* table, unsigned count, uint32_t clientValue);
uint32_t PrefMappingToClient(const PrefMapping* table, unsigned count, uint32_t storedValue);

// Defaults of a row, given the machine's recommended graphics.
int32_t  PrefGetEnumDefault(unsigned pref, const PrefRecommendedGraphics& graphics); // a value
uint32_t PrefGetFlagDefault(unsigned pref, const PrefRecommendedGraphics& graphics);
uint32_t PrefGetValueDefault(unsigned pref, const PrefRecommendedGraphics& graphics); // client
void     PrefGetDefaultWindow(unsigned pref, PrefWindow* record); // flags 2 or 3, no placement
// The game's default key bindings; while those are absent, every key bound to itself.
void     PrefGetDefaultKeys(uint32_t keys[KEYS]);

// Recommendations for the given capability bits, video memory and capability levels A, B.
void PrefCalcRecommendedGraphics(uint32_t caps, uint32_t videoMemory, uint32_t levelA,
                                 uint32_t levelB, PrefRecommendedGraphics* out);

// clang-format on
