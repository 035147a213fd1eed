// Inside the preferences: the module state, the inner setters that loading and the resets
// use, the flush bookkeeping and the block codec's pieces. Inner setters do not need the
// module initialised and mark their location dirty only when asked to.
#pragma once

#include "base/rtl/array.h"
#include "hv/pref/prefinfo.h"

#include <cstdint>

constexpr uint32_t PREF_VERSION_ACCT = 8; // current block versions
constexpr uint32_t PREF_VERSION_CHAR = 5;
constexpr uint32_t PREF_NO_FLUSH = 0xFFFFFFFF; // no flush timer armed

constexpr unsigned PREF_VOLATILITY_CHANGE = 0; // flushed within 3 s
constexpr unsigned PREF_VOLATILITY_WINDOW = 1; // window records alone: within 30 s

// Section tags of the server blocks.
constexpr uint8_t PREF_TAG_FLAGS = 'f';
constexpr uint8_t PREF_TAG_KEYS_WIDE = 'K';
constexpr uint8_t PREF_TAG_KEYS_NARROW = 'k'; // read only, from older blocks
constexpr uint8_t PREF_TAG_STRINGS = 's';
constexpr uint8_t PREF_TAG_VALUES = 'v';
constexpr uint8_t PREF_TAG_WINDOWS = 'w';
constexpr unsigned PREF_SECTION_HEADER_BYTES = 3; // tag, u16 payload length

// First byte of a stored window entry; each pair is two bytes in byte form, else four.
constexpr uint8_t PREF_ENTRY_VISIBLE = 0x01;
constexpr uint8_t PREF_ENTRY_BYTE_A = 0x20;
constexpr uint8_t PREF_ENTRY_BYTE_B = 0x40;

constexpr unsigned PrefWindowEntryBytes(uint8_t entryFlags) {
    return 1 + ((entryFlags & PREF_ENTRY_BYTE_A) ? 2 : 4) +
           ((entryFlags & PREF_ENTRY_BYTE_B) ? 2 : 4);
}

// A mapped value whose stored number differs from its client number.
struct PrefStoredEntry {
    uint32_t key; // the value's stored key; entries sorted by it
    uint32_t value;
};

struct PrefState {
    uint32_t enums[PREF_ENUMS]; // indexes into the allowed values
    uint32_t flags[PREF_FLAGS];
    uint32_t initialized;
    uint32_t keys[KEYS];
    char16_t strings[PREF_STRINGS][PREF_STRING_CHARS];
    uint32_t values[PREF_VALUES]; // client values
    PrefWindow windows[PREF_WINDOWS];
    TArray<PrefStoredEntry> storedMap;
    uint32_t dirtyFlags;                       // bit per location with unflushed changes
    uint32_t runFlags;                         // bit per location whose run of changes has begun
    uint32_t firstChange[PREF_LOCATION_COUNT]; // ms clock of a run's first change
    uint32_t flushDelay[PREF_LOCATION_COUNT];  // ms last given to the flush timer
};

// clang-format off

PrefState& PrefGetState();
void       PrefStateReset();                                 // tests: back to the program's start

// Flush bookkeeping
void PrefMarkDirty(unsigned location, unsigned volatility);  // arms the location's flush timer

// Inner setters
void     PrefSetEnumIndexInner(unsigned pref, uint32_t index, bool mark); // index below the count
void     PrefSetEnumValueInner(unsigned pref, int32_t value, bool mark);
void     PrefSetFlagInner(unsigned pref, uint32_t value, bool mark);
void     PrefSetKeysInner(const uint32_t* table, bool mark);
void     PrefSetStringInner(unsigned pref, const char16_t* text, bool mark);
void     PrefStoreValue(unsigned pref, uint32_t clientValue, bool mark); // clamps and maps
void     PrefSetValueFromStoredInner(unsigned pref, uint32_t storedValue, bool mark);
void     PrefSetWindowInner(unsigned pref, const PrefWindow& record, bool mark);
uint32_t PrefGetStoredValue(unsigned pref);                  // what blocks and the profile receive

// Resets: defaults through the inner setters, nothing marked dirty
void PrefResetWindows();
void PrefResetAccount();
void PrefResetCharacter();
void PrefResetLocal();                                       // start-up only

// Blocks
void     PrefDataBuild(unsigned location, TArray<uint8_t>* block);
unsigned PrefDataUpgrade(unsigned location, uint32_t bytes, const void* data,
                         TArray<uint8_t>* upgraded);         // the version reached

// clang-format on
