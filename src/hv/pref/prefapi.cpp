/*
 * Holds the client's preferences in memory, announces many of their changes to the frames, and
 * writes changed stores out after a delay. Apart from PrefSetWindowVisible, which edits its record
 * itself, the public setters check that PrefInitialize has run and go through an inner setter.
 * That one compares the new value with the shared state behind PrefGetState, stores a difference
 * and, if asked to mark, calls PrefMarkDirty. PrefMarkDirty arms one timer per store, and
 * FlushTimer then sends the server block or saves the local profile and marks the store clean.
 * PrefInitialize must come first; the account and character blocks are loaded after it.
 */
#include "hv/pref/prefint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/event/eventapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/param/param.h"

#include <cstring>
#include <iterator>

namespace {

// Longest wait before a flush, by volatility: any change, then window records alone.
constexpr uint32_t s_delay[] = {3000, 30000};

constexpr unsigned FLAG_CHAT_FILTER_HIGH = 2; // the two flags that hold the chat filter level
constexpr unsigned FLAG_CHAT_FILTER_OFF = 3;

PrefState& S() {
    return PrefGetState();
}

void CheckInitialized() {
    ASSERTMSG(S().initialized, "s_initialized");
}

void Broadcast(uint32_t msgId, unsigned pref, uint32_t value) {
    const PrefMsgChange change = {pref, value};
    FrameBroadcastMsg(msgId, &change, nullptr);
}

// The message points at the stored record itself, not at a copy, so callers change the record
// before they broadcast.
void BroadcastWindow(unsigned pref) {
    const PrefMsgWindow change = {pref, &S().windows[pref]};
    FrameBroadcastMsg(PREF_MSG_WINDOW_CHANGED, &change, nullptr);
}

// Ends the store's run of changes, so that the next change starts a new waiting period. If the run
// bit stayed set, that change would be measured from the old first change and could flush at once;
// if the old delay stayed, it could win over the new one. The timer is not removed here, so
// callers that do not come from the timer remove it themselves.
void MarkClean(unsigned location) {
    PrefState& state = S();
    const uint32_t bit = 1u << location;
    state.dirtyFlags &= ~bit;
    state.runFlags &= ~bit;
    state.flushDelay[location] = PREF_NO_FLUSH;
    state.firstChange[location] = TimeGetMs();
}

void FlushTimer(const EventDispatchRecord* record, const void* payload) {
    (void)record;
    // The parameter is the location that PrefMarkDirty gave to EventTimerAdd.
    const unsigned location = unsigned(static_cast<const EventTimerPayload*>(payload)->parameter);
    PrefState& state = S();
    ASSERTMSG(state.dirtyFlags != 0, "s_dirtyFlags != 0");
    if (!(state.dirtyFlags & (1u << location)))
        return;
    switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR:
        PrefDataSend(location);
        break;
    case PREF_LOCATION_LOCAL:
        PrefLocalSave();
        break;
    default:
        FATAL("No valid case for switch variable 'location'");
    }
    // A failed send or write counts as flushed: the store goes out again after its next change.
    MarkClean(location);
}

// Binary search for the first entry whose key is not below the wanted one; it relies on
// UpdateStored keeping the map in ascending key order. With keys 3, 7, 9 and a search for 7, the
// range shrinks from 0-3 to 0-1 to 1-1, and entry 1 matches. Null means that the map has no entry
// for the key.
const PrefStoredEntry* FindStored(uint32_t key) {
    const TArray<PrefStoredEntry>& map = S().storedMap;
    unsigned low = 0;
    unsigned high = map.Count();
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (map[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low < map.Count() && map[low].key == key ? &map[low] : nullptr;
}

// The map holds just the mapped values whose stored number differs from the client number. When
// both are equal the entry is dropped, and PrefGetStoredValue falls back to the client value.
void UpdateStored(uint32_t key, uint32_t storedValue, uint32_t clientValue) {
    TArray<PrefStoredEntry>& map = S().storedMap;
    unsigned index = 0;
    while (index < map.Count() && map[index].key < key)
        ++index;
    const bool found = index < map.Count() && map[index].key == key;
    if (storedValue == clientValue) {
        if (found)
            map.RemoveOrdered(index);
        return;
    }
    if (found) {
        map[index].value = storedValue;
        return;
    }
    // Add makes room at the end, Move shifts the tail up by one, and the new entry takes the gap.
    // Inserting key 7 into 3, 9 gives index 1: after Add the count is 3, one entry moves from slot
    // 1 to slot 2, and 7 goes into slot 1, which keeps the order FindStored needs.
    map.Add({key, storedValue});
    map.Move(index + 1, index, map.Count() - 1 - index);
    map[index] = {key, storedValue};
}

} // namespace

// The state is created zeroed on the first call, and everything here reaches it through this one
// instance.
PrefState& PrefGetState() {
    static PrefState s_state{};
    return s_state;
}

// Leaves the state as it was before PrefInitialize. The flush delays become 0 rather than
// PREF_NO_FLUSH, so PrefInitialize has to run again to set them before changes are marked.
void PrefStateReset() {
    PrefState& state = S();
    state.storedMap.Clear();
    std::memset(state.enums, 0, sizeof(state.enums));
    std::memset(state.flags, 0, sizeof(state.flags));
    state.initialized = 0;
    std::memset(state.keys, 0, sizeof(state.keys));
    std::memset(state.strings, 0, sizeof(state.strings));
    std::memset(state.values, 0, sizeof(state.values));
    std::memset(state.windows, 0, sizeof(state.windows));
    state.dirtyFlags = 0;
    state.runFlags = 0;
    std::memset(state.firstChange, 0, sizeof(state.firstChange));
    std::memset(state.flushDelay, 0, sizeof(state.flushDelay));
}

// Schedules a flush measured from the first change of a run, so repeated changes of one kind do
// not push it back. A plain change at 0 ms arms 3000 ms; another at 1000 ms leaves 2000 ms, so the
// flush is still due at 3000 ms. If a window change began the run and a plain change follows 10000
// ms later, its 3000 ms are already used up and the delay becomes 0.
void PrefMarkDirty(unsigned location, unsigned volatility) {
    ASSERTMSG(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    ASSERTMSG(volatility < std::size(s_delay), "volatility < arrsize(s_delay)");
    // A replay changes preferences but must write neither the profile nor server blocks.
    if (EventContextIsPlayback())
        return;
    PrefState& state = S();
    const uint32_t now = TimeGetMs();
    const uint32_t bit = 1u << location;
    int64_t elapsed = 0;
    if (!(state.runFlags & bit)) {
        state.runFlags |= bit;
        state.firstChange[location] = now;
    } else {
        // The unsigned subtraction still gives the right distance when the millisecond counter
        // wraps between the two times.
        elapsed = int32_t(now - state.firstChange[location]);
    }
    // Computed in 64 signed bits so that a run older than the limit gives a negative number, which
    // becomes 0 below instead of a huge unsigned delay.
    const int64_t left = int64_t(s_delay[volatility]) - elapsed;
    const uint32_t remaining = left < 0 ? 0 : uint32_t(left);
    // An armed flush keeps its shorter delay; PREF_NO_FLUSH always loses.
    const uint32_t delay =
        state.flushDelay[location] < remaining ? state.flushDelay[location] : remaining;
    // The old timer goes first, so that each store has at most one pending flush.
    EventTimerRemove(FlushTimer, location);
    EventTimerAdd(float(delay) / 1000.0f, FlushTimer, location);
    state.dirtyFlags |= bit;
    state.flushDelay[location] = delay;
}

// Inner setters

void PrefSetEnumIndexInner(unsigned pref, uint32_t index, bool mark) {
    const PrefEnumInfo& info = PrefGetEnumInfo(pref);
    ASSERTMSG(index < info.valueCount, "index < info.valueCount");
    PrefState& state = S();
    if (state.enums[pref] == index)
        return;
    state.enums[pref] = index;
    if (mark)
        PrefMarkDirty(info.location, PREF_VOLATILITY_CHANGE);
    Broadcast(PREF_MSG_ENUM_CHANGED, pref, index);
}

// Turns an allowed value into its index, the form in which enums are kept. The first match wins,
// and a value missing from the table selects index 0.
void PrefSetEnumValueInner(unsigned pref, int32_t value, bool mark) {
    const PrefEnumInfo& info = PrefGetEnumInfo(pref);
    uint32_t index = 0;
    for (uint32_t i = 0; i < info.valueCount; ++i) {
        if (info.values[i] == value) {
            index = i;
            break;
        }
    }
    PrefSetEnumIndexInner(pref, index, mark);
}

// Flags are compared by truth but kept as given: changing 0 to 5 stores and broadcasts 5, while
// changing 5 to 1 does nothing.
void PrefSetFlagInner(unsigned pref, uint32_t value, bool mark) {
    ASSERTMSG(pref < std::size(S().flags), "pref < arrsize(s_flags)");
    PrefState& state = S();
    if (!state.flags[pref] == !value)
        return;
    state.flags[pref] = value;
    if (mark)
        PrefMarkDirty(PrefGetFlagInfo(pref).location, PREF_VOLATILITY_CHANGE);
    Broadcast(PREF_MSG_FLAG_CHANGED, pref, value);
}

// The table is compared and copied as a whole, so it must have as many entries as the state's own.
// A change is handed to the frame layer as a new key remap instead of a preference broadcast.
void PrefSetKeysInner(const uint32_t* table, bool mark) {
    ASSERT(table);
    PrefState& state = S();
    if (!std::memcmp(state.keys, table, sizeof(state.keys)))
        return;
    std::memcpy(state.keys, table, sizeof(state.keys));
    if (mark)
        PrefMarkDirty(PREF_LOCATION_ACCT, PREF_VOLATILITY_CHANGE);
    FrameSetKeyRemap(KEYS, state.keys);
}

// Filters, cuts to size and only then compares, so that the comparison sees the text that would be
// kept. Without PREF_STRING_CASE_SENSITIVE a change of case alone counts as no change, and the old
// spelling stays. No message is broadcast for strings.
void PrefSetStringInner(unsigned pref, const char16_t* text, bool mark) {
    const PrefStringInfo& info = PrefGetStringInfo(pref);
    ASSERTMSG(text, "string");
    // The filter may return text held in this buffer, so it has to live until the copy into
    // candidate is done.
    char16_t scratch[PREF_STRING_CHARS];
    if (info.filterProc)
        text = info.filterProc(text, PREF_STRING_CHARS, scratch);
    // Compared as it would be kept, so a text longer than a string holds is not new every time.
    char16_t candidate[PREF_STRING_CHARS];
    StrCopy(candidate, text, PREF_STRING_CHARS);
    char16_t* stored = S().strings[pref];
    const bool same = (info.flags & PREF_STRING_CASE_SENSITIVE) ? !StrCmp(candidate, stored)
                                                                : !StrCmpI(candidate, stored);
    if (same)
        return;
    StrCopy(stored, candidate, PREF_STRING_CHARS);
    if (mark)
        PrefMarkDirty(info.location, PREF_VOLATILITY_CHANGE);
}

// Clamps before comparing, so an out-of-range number that clamps to the current value changes
// nothing and does not mark the store. For a mapped value the stored number is refreshed along
// with the client one, which keeps PrefGetStoredValue in step.
void PrefStoreValue(unsigned pref, uint32_t clientValue, bool mark) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    if (info.clampProc)
        clientValue = info.clampProc(pref, clientValue);
    PrefState& state = S();
    if (state.values[pref] == clientValue)
        return;
    state.values[pref] = clientValue;
    if (info.getMappingProc)
        UpdateStored(info.storedKey, PrefMapToStored(pref, clientValue), clientValue);
    if (mark)
        PrefMarkDirty(info.location, PREF_VOLATILITY_CHANGE);
}

void PrefSetValueFromStoredInner(unsigned pref, uint32_t storedValue, bool mark) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    const uint32_t clientValue =
        info.getMappingProc ? PrefMapToClient(pref, storedValue) : storedValue;
    PrefStoreValue(pref, clientValue, mark);
}

uint32_t PrefGetStoredValue(unsigned pref) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    const PrefStoredEntry* entry = FindStored(info.storedKey);
    return entry ? entry->value : S().values[pref];
}

// Equality is judged on rounded coordinates, so a move from 10.2 to 10.4 is dropped and the old
// record stays. Real changes are marked with the window volatility, which allows the longer wait.
void PrefSetWindowInner(unsigned pref, const PrefWindow& record, bool mark) {
    ASSERTMSG(pref < std::size(S().windows), "pref < arrsize(s_windows)");
    PrefState& state = S();
    if (PrefWindowEqual(state.windows[pref], record))
        return;
    state.windows[pref] = record;
    if (mark)
        PrefMarkDirty(PrefGetWindowInfo(pref).location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

// Start, reset and load

void PrefInitialize() {
    PrefState& state = S();
    if (state.initialized)
        return;
    // Set before the work below, so that a nested call returns at once.
    state.initialized = 1;
    // Gives each store PREF_NO_FLUSH before anything can be marked. The zeroed state holds a delay
    // of 0, which would win the comparison in PrefMarkDirty and flush immediately.
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        MarkClean(location);
    // Defaults come before the local profile, so that loaded settings replace them. With the reset
    // parameter set, the profile is not read and the defaults stand.
    PrefResetWindows();
    PrefResetAccount();
    PrefResetCharacter();
    PrefResetLocal();
    if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        PrefLocalLoad();
}

// Drops unsent account and character changes; the local store keeps its own pending flush. The
// timers must go too, because FlushTimer asserts that some store is dirty when it fires.
void PrefResetFlushTimers() {
    CheckInitialized();
    for (unsigned location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        MarkClean(location);
        EventTimerRemove(FlushTimer, location);
    }
}

void PrefResetServerStores() {
    PrefResetFlushTimers();
    PrefResetWindows();
    PrefResetAccount();
    PrefResetCharacter();
}

// An empty block is passed as zero bytes with a null pointer; zero bytes with a non-null pointer
// fails the assertion.
void PrefLoadAccountData(uint32_t bytes, const void* data) {
    CheckInitialized();
    ASSERTMSG(bytes || !data, "bytes || !data");
    PrefDataLoad(PREF_LOCATION_ACCT, bytes, data);
    // Key bindings belong to the account store, so the frame layer gets the table again once the
    // block has been loaded.
    FrameSetKeyRemap(KEYS, S().keys);
}

bool PrefIsInitialized() {
    return S().initialized != 0;
}

void PrefLoadCharacterData(uint32_t bytes, const void* data) {
    CheckInitialized();
    ASSERTMSG(bytes || !data, "bytes || !data");
    constexpr unsigned WINDOW_CHAR = 93; // the one character window
    PrefWindow& window = S().windows[WINDOW_CHAR];
    // The window is hidden and announced before the new block is read, so the load starts from a
    // hidden record. The store is not marked dirty, since this is part of loading and not a choice
    // of the player.
    if (window.flags & PREF_WINDOW_VISIBLE) {
        window.flags &= ~PREF_WINDOW_VISIBLE;
        BroadcastWindow(WINDOW_CHAR);
    }
    PrefDataLoad(PREF_LOCATION_CHAR, bytes, data);
}

// Writes now instead of waiting for the timer. Nothing happens before initialization, when the
// local store is clean, or during a replay.
void PrefSaveLocal() {
    PrefState& state = S();
    constexpr uint32_t bit = 1u << PREF_LOCATION_LOCAL;
    if (!state.initialized || !(state.dirtyFlags & bit) || EventContextIsPlayback())
        return;
    PrefLocalSave();
    MarkClean(PREF_LOCATION_LOCAL);
    // A timer left armed would fire with the store already clean and, if no other store were
    // dirty, trip the assertion in FlushTimer.
    EventTimerRemove(FlushTimer, PREF_LOCATION_LOCAL);
}

// Getters

int32_t PrefGetEnum(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    return PrefGetEnumInfo(pref).values[S().enums[pref]];
}

uint32_t PrefGetFlag(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    return S().flags[pref];
}

const char16_t* PrefGetString(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    return S().strings[pref];
}

uint32_t PrefGetValue(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    return S().values[pref];
}

void PrefGetWindow(unsigned pref, PrefWindow* record) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    ASSERT(record);
    *record = S().windows[pref];
}

bool PrefGetWindowVisible(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    return S().windows[pref].flags & PREF_WINDOW_VISIBLE;
}

// The comparison includes the flags, so a window that differs from its default just by being shown
// or hidden is not default.
bool PrefIsWindowDefault(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefWindow defaults;
    PrefGetDefaultWindow(pref, &defaults);
    return PrefWindowEqual(S().windows[pref], defaults);
}

const uint32_t* PrefGetKeys() {
    CheckInitialized();
    return S().keys;
}

unsigned PrefGetChatFilterLevel() {
    CheckInitialized();
    // Territories 5 and 6 always get the strictest filter.
    const int32_t territory = NetCliGetAccountTerritory();
    if (territory == 5 || territory == 6)
        return 3;
    // The high flag is tested first and wins if both flags are set; with neither set the level is
    // 1.
    if (S().flags[FLAG_CHAT_FILTER_HIGH])
        return 2;
    if (S().flags[FLAG_CHAT_FILTER_OFF])
        return 0;
    return 1;
}

// Setters

void PrefSetEnum(unsigned pref, int32_t value) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    PrefSetEnumValueInner(pref, value, true);
}

void PrefSetFlag(unsigned pref, uint32_t value) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    PrefSetFlagInner(pref, value, true);
}

// Level 2 sets the high flag, level 0 sets the off flag, and any other level clears both. Each
// flag that changes sends its own broadcast, so a listener can run between the two: going from 2
// to 0, it reads level 1 after the first, outside territories 5 and 6.
void PrefSetChatFilterLevel(unsigned level) {
    CheckInitialized();
    PrefSetFlag(FLAG_CHAT_FILTER_HIGH, level == 2);
    PrefSetFlag(FLAG_CHAT_FILTER_OFF, level == 0);
}

void PrefSetString(unsigned pref, const char16_t* text) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    PrefSetStringInner(pref, text, true);
}

void PrefSetValue(unsigned pref, uint32_t value) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    // For a validated value, being out of range is an error of the caller, so the numbers are
    // logged before the assertion. Other values are clamped silently in PrefStoreValue if they
    // have a clamp procedure.
    if (info.flags & PREF_VALUE_VALIDATED) {
        ASSERTMSG(info.clampProc, "info.clampProc");
        const uint32_t clampedValue = info.clampProc(pref, value);
        if (clampedValue != value) {
            LogMsg(2, u"Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
                   value, clampedValue);
            ASSERTMSG(clampedValue == value, "clampedValue == clientValue");
        }
    }
    PrefStoreValue(pref, value, true);
    // Sent even when nothing changed, and read back from the state so that listeners get the
    // clamped number.
    Broadcast(PREF_MSG_VALUE_SET, pref, S().values[pref]);
}

void PrefSetWindow(unsigned pref, const PrefWindow& record) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefSetWindowInner(pref, record, true);
}

void PrefSetWindowVisible(unsigned pref, bool visible) {
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefWindow& window = S().windows[pref];
    if (bool(window.flags & PREF_WINDOW_VISIBLE) == visible)
        return;
    // The check above has shown that the bit differs from the wanted state, so toggling it sets
    // the right value and leaves the placement bits alone.
    window.flags ^= PREF_WINDOW_VISIBLE;
    PrefMarkDirty(PrefGetWindowInfo(pref).location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
}

// Goes through the inner setter, so a window already at its default is neither marked nor
// broadcast.
void PrefResetWindow(unsigned pref) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefWindow defaults;
    PrefGetDefaultWindow(pref, &defaults);
    PrefSetWindowInner(pref, defaults, true);
}

void PrefSetKeys(unsigned count, const uint32_t* table) {
    CheckInitialized();
    ASSERTMSG(count == KEYS, "count == KEYS");
    PrefSetKeysInner(table, true);
}

// Window records and frame placements

bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b) {
    if (a.flags != b.flags)
        return false;
    for (unsigned i = 0; i < 4; ++i) {
        if (MathRoundToInt(a.place[i]) != MathRoundToInt(b.place[i]))
            return false;
    }
    return true;
}

namespace {

// Record bit for each placement bit 0-4.
constexpr uint32_t s_placementToRecord[] = {0x02, 0x04, 0x20, 0x10, 0x08};

} // namespace

// Starts from the stored record so that flags outside the table, such as PREF_WINDOW_VISIBLE,
// survive, and replaces just the five placement bits. Placement flags 0x05 have bits 0 and 2 set,
// giving 0x02 and 0x20; for a visible window the record then holds 0x23. The result is only built,
// not stored.
void PrefBuildWindow(unsigned pref, const FramePlacement& placement, PrefWindow* record) {
    CheckInitialized();
    ASSERTMSG(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    ASSERT(record);
    *record = S().windows[pref];
    for (unsigned bit = 0; bit < std::size(s_placementToRecord); ++bit) {
        if (placement.flags & (1u << bit))
            record->flags |= s_placementToRecord[bit];
        else
            record->flags &= ~s_placementToRecord[bit];
    }
    // The record keeps the fields in the order a, d, c, b; PrefWindowToPlacement must use the same
    // order in reverse.
    record->place[0] = placement.a;
    record->place[1] = placement.d;
    record->place[2] = placement.c;
    record->place[3] = placement.b;
}

// Undoes the translation of PrefBuildWindow: record flags 0x23 give placement flags 0x05, and the
// visible bit has no counterpart and is left out.
void PrefWindowToPlacement(const PrefWindow& record, FramePlacement* placement) {
    ASSERT(placement);
    *placement = {};
    for (unsigned bit = 0; bit < std::size(s_placementToRecord); ++bit) {
        if (record.flags & s_placementToRecord[bit])
            placement->flags |= 1u << bit;
    }
    placement->a = record.place[0];
    placement->b = record.place[3];
    placement->c = record.place[2];
    placement->d = record.place[1];
}
