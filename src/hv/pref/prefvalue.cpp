#include "hv/pref/prefinfo.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oslocale.h"
#include "hv/const/constkey.h"

#include <cstring>

namespace {

constexpr uint32_t LANGUAGE_KEEP = 17; // a text language above the user-language numbers
constexpr uint32_t LANGUAGE_LAST = 10;
constexpr uint32_t LANGUAGE_REPLACED = 7; // Chinese (PRC) reads the texts of language 0

bool IsAudioLanguage(uint32_t language) {
    return language <= 5 || language == 7;
}

// The mapping table of a value; false when the value is unmapped or no table is offered yet.
bool GetMapping(unsigned pref, const PrefMapping** table, unsigned* count) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    *table = nullptr;
    *count = 0;
    if (!info.getMappingProc)
        return false;
    info.getMappingProc(pref, table, count);
    // Both empty means the owner of the table is absent; half an answer is a broken owner.
    if (!*table && !*count)
        return false;
    ASSERTMSG(*table, "table");
    ASSERTMSG(*count, "tableSize");
    return true;
}

uint32_t Recommendation(uint32_t field, const PrefRecommendedGraphics& graphics) {
    ASSERT(field < PREF_GRAPHICS_FIELDS);
    return graphics.field[field];
}

} // namespace

uint32_t PrefClampRange(unsigned pref, uint32_t value) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    // Above the range goes to the low end too: a volume of 101 becomes 0, not 100.
    if (value < info.rangeLow || value > info.rangeHigh)
        return info.rangeLow;
    return value;
}

uint32_t PrefClampLanguage(unsigned pref, uint32_t value) {
    (void)pref;
    if (value != LANGUAGE_KEEP && (int32_t(value) < 0 || value > LANGUAGE_LAST))
        value = OsGetUserLanguage();
    return value == LANGUAGE_REPLACED ? 0 : value;
}

uint32_t PrefClampLanguageAudio(unsigned pref, uint32_t value) {
    (void)pref;
    if (IsAudioLanguage(value))
        return value;
    const uint32_t user = OsGetUserLanguage();
    return IsAudioLanguage(user) ? user : 0;
}

uint32_t PrefMappingToStored(const PrefMapping* table, unsigned count, uint32_t clientValue) {
    ASSERTMSG(table, "table");
    ASSERTMSG(count, "tableSize");
    const PrefMapping* mappingPtr = table;
    const PrefMapping* mappingTerm = table + count;
    while (mappingPtr != mappingTerm && mappingPtr->clientValue != clientValue)
        ++mappingPtr;
    ASSERT(mappingPtr != mappingTerm);
    return mappingPtr->storedValue;
}

uint32_t PrefMappingToClient(const PrefMapping* table, unsigned count, uint32_t storedValue) {
    ASSERTMSG(table, "table");
    ASSERTMSG(count, "tableSize");
    for (unsigned i = 0; i < count; ++i) {
        if (table[i].storedValue == storedValue)
            return table[i].clientValue;
    }
    // A stored value this client does not know (an older or newer list) loads as the first.
    return table[0].clientValue;
}

uint32_t PrefMapToStored(unsigned pref, uint32_t clientValue) {
    const PrefMapping* table;
    unsigned count;
    if (!GetMapping(pref, &table, &count))
        return clientValue;
    return PrefMappingToStored(table, count, clientValue);
}

uint32_t PrefMapToClient(unsigned pref, uint32_t storedValue) {
    const PrefMapping* table;
    unsigned count;
    if (!GetMapping(pref, &table, &count))
        return storedValue;
    return PrefMappingToClient(table, count, storedValue);
}

uint32_t PrefMapDefault(unsigned pref) {
    const PrefMapping* table;
    unsigned count;
    if (!GetMapping(pref, &table, &count))
        return 0;
    return table[0].clientValue;
}

int32_t PrefGetEnumDefault(unsigned pref, const PrefRecommendedGraphics& graphics) {
    const PrefEnumInfo& info = PrefGetEnumInfo(pref);
    switch (info.defaultRule) {
    case PREF_DEFAULT_FIXED:
        return info.defaultValue;
    case PREF_DEFAULT_KEEP:
        return 0;
    case PREF_DEFAULT_RECOMMENDED:
        return int32_t(Recommendation(uint32_t(info.defaultValue), graphics));
    default:
        FATAL("No valid case for switch variable 'info.defaultRule'");
    }
}

uint32_t PrefGetFlagDefault(unsigned pref, const PrefRecommendedGraphics& graphics) {
    const PrefFlagInfo& info = PrefGetFlagInfo(pref);
    switch (info.defaultRule) {
    case PREF_DEFAULT_FIXED:
        return info.defaultValue;
    case PREF_DEFAULT_KEEP:
        return 0;
    case PREF_DEFAULT_RECOMMENDED:
        return Recommendation(info.defaultValue, graphics);
    default:
        FATAL("No valid case for switch variable 'info.defaultRule'");
    }
}

uint32_t PrefGetValueDefault(unsigned pref, const PrefRecommendedGraphics& graphics) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    switch (info.defaultRule) {
    case PREF_DEFAULT_FIXED:
        return info.defaultValue;
    case PREF_DEFAULT_KEEP:
        return 0;
    case PREF_DEFAULT_RECOMMENDED:
        return Recommendation(info.defaultValue, graphics);
    case PREF_DEFAULT_USER_LANGUAGE:
        ASSERT(info.clampProc);
        return info.clampProc(pref, OsGetUserLanguage());
    case PREF_DEFAULT_FIRST_MAPPING:
        return PrefMapDefault(pref);
    default:
        FATAL("No valid case for switch variable 'info.defaultRule'");
    }
}

void PrefGetDefaultWindow(unsigned pref, PrefWindow* record) {
    const PrefWindowInfo& info = PrefGetWindowInfo(pref);
    // Bit 1 is the placement bit every window starts with.
    record->flags = (info.flags & PREF_WINDOW_INFO_VISIBLE) ? 3 : 2;
    for (float& place : record->place)
        place = 0.0f;
}

void PrefGetDefaultKeys(uint32_t keys[KEYS]) {
    if (const uint32_t* defaults = ConstKeyGetDefaultBindings()) {
        std::memcpy(keys, defaults, KEYS * sizeof(uint32_t));
        return;
    }
    // Without the game's table every key stands for itself, as the frame remap starts.
    for (unsigned key = 0; key < KEYS; ++key)
        keys[key] = key;
}
