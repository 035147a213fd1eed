// The mission client's context and its accessors.
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/frame/frameapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/mission/msncontent.h"
#include "hv/net/cli/netcli.h"
#include "net/msg/msgapi.h"

namespace {

// The game's mission table.
const uint32_t* GameRows(uint32_t mission) {
    // Null for a mission without a row, which MissionCliRowColumn turns into a plain false.
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    return row ? row->words : nullptr;
}

// Shared by all contexts, unlike the rest of the client's state; the two test setters below swap
// these and restore the game's own on null.
MissionCliRowProc s_rows = GameRows;
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

void* ContextCreate() {
    // The reset leaves the player's mission and the content masks alone, so they get their
    // starting values here and keep later ones through a loss. The context is passed along because
    // it is not yet in the slot; looking it up from inside the reset would create another one.
    MissionCliContext* context = new MissionCliContext();
    context->playerMissionId = MISSIONS;
    for (uint32_t& mask : context->contentMasks)
        mask = MISSION_CONTENT_UNKNOWN;
    MissionCliContextReset(context);
    return context;
}

void ContextDestroy(void* context) {
    delete static_cast<MissionCliContext*>(context);
}

void RegisterSlot() {
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_MISSION_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_MISSION_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
}

uint32_t CurrentColumn(unsigned column) {
    // Stays 0 when no mission is loaded or it has no row, so callers see type 0 and flags 0 then.
    uint32_t value = 0;
    MissionCliRowColumn(MissionCliCtx().missionId, column, &value);
    return value;
}

} // namespace

// Creates the context on first use, so callers never get null. The slot's procs are registered
// before the context is stored, so that the slot has its destroy proc by then.
MissionCliContext* MissionCliGetContext() {
    if (void* context = PropGet(PROP_SLOT_MISSION_CLIENT))
        return static_cast<MissionCliContext*>(context);
    RegisterSlot();
    void* context = ContextCreate();
    PropSet(PROP_SLOT_MISSION_CLIENT, context);
    return static_cast<MissionCliContext*>(context);
}

// Returns the instance to "none": MISSIONS, MISSION_MAPS and LANGUAGES are one past the last valid
// value, so range checks refuse them. Clearing the player flags also ends the connected and
// observer states. The player's mission and id, the character key and the join and travel records
// are not touched, because they have to outlive a loss.
void MissionCliContextReset(MissionCliContext* context) {
    context->characterName[0] = 0;
    context->stateFlags = 0;
    context->districtNumber = uint32_t(-1);
    context->districtLanguage = LANGUAGES;
    context->missionId = MISSIONS;
    context->map = MISSION_MAPS;
    context->playerFlags = 0;
    context->serverTimeOffset = 0;
    context->loadValue = 0;
    MissionCliClearTables(context);
}

// Drops what was gathered about the instance but not which instance it is, so it can run without a
// full reset.
void MissionCliClearTables(MissionCliContext* context) {
    context->scores.Clear();
    context->teams.Clear();
    context->textBuffer.clear();
    context->victoryNumber = 0;
    context->clock.reset();
    context->feats.clear();
    context->progress.clear();
    context->progressOrder.clear();
    context->observePending.clear();
    context->observeGames.clear();
    context->observeRequested = false;
    context->observeRequestedAt = 0;
    MissionCliTournClear(context);
}

bool MissionCliRowColumn(uint32_t mission, unsigned column, uint32_t* value) {
    // The range check comes first because missionId holds MISSIONS when nothing is loaded. On
    // false, value is left as it was, so callers set their default beforehand.
    if (mission >= MISSIONS || column >= CONST_MISSION_WORDS)
        return false;
    const uint32_t* row = s_rows(mission);
    if (!row)
        return false;
    *value = row[column];
    return true;
}

void MissionCliBroadcast(uint32_t msgId, const void* argument, void* output) {
    s_broadcast(msgId, argument, output);
}

void MissionCliBroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    // Listeners always get four words, the unused ones zero: {7, 2} arrives as 7, 2, 0, 0. The
    // record is on the stack and is gone once the broadcast returns.
    uint32_t record[4] = {};
    ASSERT(words.size() <= 4);
    unsigned i = 0;
    for (uint32_t word : words)
        record[i++] = word;
    s_broadcast(msgId, record, nullptr);
}

bool MissionCliSendPacked(unsigned bytes, const void* record) {
    // Between games there is no connection, and a send then is not a fault: nothing goes.
    MsgConn* conn = NetCliGetGameConnection();
    if (!conn)
        return false;
    MsgSendPacked(conn, bytes, record);
    return true;
}

void MissionCliSetRowsForTest(MissionCliRowProc rows) {
    s_rows = rows ? rows : GameRows;
}

void MissionCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

uint32_t MissionCliGetMap() {
    return MissionCliCtx().map;
}

uint32_t MissionCliGetMissionId() {
    return MissionCliCtx().missionId;
}

// Differs from MissionCliGetMissionId while observing: watching mission 8 from 7 leaves 7 here.
uint32_t MissionCliGetPlayerMissionId() {
    return MissionCliCtx().playerMissionId;
}

uint32_t MissionCliGetDistrictNumber() {
    return MissionCliCtx().districtNumber;
}

uint32_t MissionCliGetDistrictLanguage() {
    return MissionCliCtx().districtLanguage;
}

uint32_t MissionCliGetPlayerId() {
    return MissionCliCtx().playerId;
}

bool MissionCliIsConnected() {
    return MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED;
}

bool MissionCliIsPrivileged() {
    return MissionCliCtx().playerFlags & PLAYER_FLAG_PRIVILEGED;
}

bool MissionCliIsGameMaster() {
    return MissionCliCtx().playerFlags & PLAYER_FLAG_GAME_MASTER;
}

bool MissionCliIsObserver() {
    return MissionCliCtx().playerFlags & PLAYER_FLAG_OBSERVER;
}

bool MissionCliTestStateBit0() {
    return MissionCliCtx().stateFlags & MISSION_STATE_ALT_CONTENT;
}

// The cancelled bits do not count, so a cancelled request is still travel until its answer clears
// the requesting or joining bit.
bool MissionCliIsTravelling() {
    return MissionCliCtx().stateFlags & (MISSION_STATE_REQUESTING | MISSION_STATE_JOINING);
}

bool MissionCliIsAltContentTerritory() {
    const int32_t territory = NetCliGetAccountTerritory();
    return territory == 5 || territory == 6;
}

uint32_t MissionCliGetMissionType() {
    return CurrentColumn(MISSION_ROW_TYPE);
}

uint32_t MissionCliGetMissionFlags() {
    return CurrentColumn(MISSION_ROW_FLAGS);
}

uint32_t MissionCliGetPartyNumber(uint32_t) {
    return 0;
}

// False when no mission is loaded, as the column lookup then fails.
bool MissionCliIsChapterFive() {
    constexpr uint32_t CHAPTER_FIVE = 5;
    uint32_t chapter = 0;
    return MissionCliRowColumn(MissionCliCtx().missionId, MISSION_ROW_CHAPTER, &chapter) &&
           chapter == CHAPTER_FIVE;
}

bool MissionCliTestMapRule(uint32_t map) {
    constexpr uint32_t REGION_FREE = 4, REGION_GAME_FREE = 6, FLAG_FREE = 0x40000;
    constexpr int32_t TERRITORY_FREE = -2;
    const uint32_t type = CurrentColumn(MISSION_ROW_TYPE);
    // Either of these two frees any map. Past this point only the game map can pass, by the
    // mission's flag or by type 6, so an outpost map with type 6 is still false.
    if (type == REGION_FREE || NetCliGetTerritory() == TERRITORY_FREE)
        return true;
    return map == MISSION_MAP_GAME &&
           ((CurrentColumn(MISSION_ROW_FLAGS) & FLAG_FREE) || type == REGION_GAME_FREE);
}

uint64_t MissionCliGetServerTime() {
    // The signed offset is added modulo 2^64: an offset of -5 becomes 2^64 - 5 and the sum is the
    // local time less 5. This also keeps extreme server times free of signed overflow.
    return TimeGetFileTime() + uint64_t(MissionCliCtx().serverTimeOffset);
}

uint32_t MissionCliGetLoadValue() {
    return MissionCliCtx().loadValue;
}

const uint8_t* MissionCliGetCharacterKey() {
    // Points into the context, so it follows later key changes and dies with the context.
    return MissionCliCtx().characterKey;
}

void MissionCliSetCharacterKey(const uint8_t key[16]) {
    // Null clears all 16 bytes, so no part of the previous character's key remains.
    if (key)
        std::memcpy(MissionCliCtx().characterKey, key, sizeof(MissionCliCtx().characterKey));
    else
        std::memset(MissionCliCtx().characterKey, 0, sizeof(MissionCliCtx().characterKey));
}

const char16_t* MissionCliGetCharacterName() {
    return MissionCliCtx().characterName;
}

void MissionCliSetCharacterName(const char16_t* name) {
    StrCopy(MissionCliCtx().characterName, name ? name : u"", MISSION_NAME_CHARS);
}

const char16_t* MissionCliGetUiText() {
    return MissionCliCtx().uiText;
}

void MissionCliSetUiText(const char16_t* text) {
    StrCopy(MissionCliCtx().uiText, text ? text : u"", MISSION_UI_TEXT_CHARS);
}

void MissionCliGetAccountKey(uint8_t key[16]) {
    // Hands out the same bytes as MissionCliGetCharacterKey, but as a copy that later changes do
    // not affect.
    std::memcpy(key, MissionCliCtx().characterKey, sizeof(MissionCliCtx().characterKey));
}

void MissionCliGetJoinAddress(uint8_t address[24]) {
    std::memcpy(address, MissionCliCtx().join.address, MISSION_ADDRESS_BYTES);
}

bool MissionCliGetGameServerAddr(ExeAddr* out) {
    uint8_t address[MISSION_ADDRESS_BYTES];
    MissionCliGetJoinAddress(address);
    static const uint8_t ZERO[MISSION_ADDRESS_BYTES] = {};
    // An all-zero address stands for no join so far; out is then left unwritten.
    if (!std::memcmp(address, ZERO, sizeof(address)))
        return false;
    NetCliAddrFromBytes(address, out);
    return true;
}

void MissionCliResetForTest() {
    MissionCliContext* context = MissionCliGetContext();
    // References and pointers taken from the old context are invalid from here on, so callers must
    // fetch it again.
    ContextDestroy(context);
    PropSet(PROP_SLOT_MISSION_CLIENT, ContextCreate());
}
