// Travel: requests for a game server, the join, the instance loads the server orders and the
// step after a load that tells the server the player's languages.
#include <cstring>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/event/eventapi.h"
#include "engine/map/mapapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/lang/langapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/pref/prefapi.h"

namespace {

constexpr uint32_t LANGUAGE_UNLISTED = 7; // the one language the chat's list leaves out
constexpr float FACING_STEPS = 255.0f;
constexpr float PI = 3.1415927f;

// Wipes the previous request, so callers must fill in their travel fields after this call, not
// before.
void BeginRequest(uint32_t kind) {
    MissionCliContext& context = MissionCliCtx();
    context.stateFlags |= MISSION_STATE_REQUESTING;
    context.travel = MissionTravel();
    context.travel.kind = kind;
}

// Falls back to 0 for the unlisted language and for values past the maximum: 10 is kept, 7 and 11
// become 0.
uint32_t TextLanguage() {
    const uint32_t value = PrefGetValue(PREF_VALUE_LANGUAGE);
    return value <= MISSION_CLI_LANGUAGE_MAX && value != LANGUAGE_UNLISTED ? value : 0;
}

// The range is tested first, so LangIsValidSecondary is not asked about a value above 10.
uint32_t SecondLanguage() {
    const uint32_t value = PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    return value <= MISSION_CLI_LANGUAGE_MAX && LangIsValidSecondary(value) ? value : 0;
}

void SendEmpty(uint32_t id) {
    uint8_t record[MISSION_MSG_EMPTY_BYTES];
    StoreU32(record, id);
    MissionCliSendPacked(sizeof(record), record);
}

// The linked ids of a map no listener could load are dropped, so that the next load fetches
// them again; only the mission's own map file, never another id a server names.
void DropMapFile(uint32_t mapFileId) {
    const MissionCliContext& context = MissionCliCtx();
    uint32_t rowFile = 0;
    if (!MissionCliRowColumn(context.missionId, MISSION_ROW_MAP_FILE, &rowFile) ||
        rowFile != mapFileId) {
        LogMsgA(2, "Map %u is not the map of mission %u: nothing deleted.", mapFileId,
                context.missionId);
        return;
    }
    uint32_t lowest = 0, highest = 0;
    if (!FileGetIdRange(nullptr, mapFileId, &lowest, &highest))
        return;
    // An id of 0 names no file, so that end of the range is skipped.
    if (lowest)
        FileDeleteId(nullptr, lowest);
    if (highest)
        FileDeleteId(nullptr, highest);
}

} // namespace

void MissionCliRequestDefault(uint32_t defaultFlag) {
    BeginRequest(TRAVEL_REQUEST_DEFAULT);
    // Any nonzero flag is stored as 1. It waits in the travel state until OnRequestResult hands it
    // to the join.
    MissionCliCtx().travel.defaultFlag = defaultFlag ? 1 : 0;
    NetCliEnterGameDefault();
}

void MissionCliRequestGame(uint32_t gameType, const uint8_t args[16]) {
    BeginRequest(TRAVEL_REQUEST_GAME);
    MissionCliContext& context = MissionCliCtx();
    context.travel.gameType = gameType;
    // Without arguments, the zeros left by BeginRequest are sent.
    if (args)
        std::memcpy(context.travel.args, args, sizeof(context.travel.args));
    NetCliEnterGame(int32_t(gameType), 0, 0, NET_TERRITORY_CURRENT, context.characterName,
                    context.characterKey, context.travel.args, uint32_t(-1));
}

void MissionCliRedirectMission(uint32_t gameType, uint32_t mission, int32_t language,
                               uint32_t district, uint32_t value) {
    // The type sits in the low five bits, so 0x25 is checked as 5; the higher bits pass through to
    // the server request untouched. The log line comes before the assertion so that the values are
    // recorded.
    if ((gameType & 0x1F) >= GAME_TYPES) {
        LogMsgA(2, "RedirectMission: %d %08x", int(mission), gameType);
        ASSERTMSG((gameType & 0x1F) < GAME_TYPES, "gameType < GAME_TYPES");
    }
    BeginRequest(TRAVEL_REQUEST_MISSION);
    MissionCliContext& context = MissionCliCtx();
    context.travel.gameType = gameType;
    context.travel.mission = mission;
    context.travel.language = language;
    context.travel.district = district;
    context.travel.value = value;
    // A mission request has no arguments of its own, so sixteen zero bytes take their place.
    static const uint8_t ZERO[16] = {};
    NetCliEnterGame(int32_t(gameType), mission, district, language, context.characterName,
                    context.characterKey, ZERO, value);
}

void MissionCliRedirect(uint32_t gameType, uint32_t mission, int32_t language, uint32_t district,
                        uint32_t value) {
    MissionCliRedirectMission(gameType, mission, language, district, value);
}

void MissionCliRetryRequest() {
    // A copy, not a reference: each request function starts by wiping context.travel, which would
    // zero the values, and the args array passed by pointer, before they were used.
    const MissionTravel travel = MissionCliCtx().travel;
    switch (travel.kind) {
    case TRAVEL_REQUEST_DEFAULT:
        MissionCliRequestDefault(travel.defaultFlag);
        break;
    case TRAVEL_REQUEST_GAME:
        MissionCliRequestGame(travel.gameType, travel.args);
        break;
    case TRAVEL_REQUEST_MISSION:
        MissionCliRedirectMission(travel.gameType, travel.mission, travel.language, travel.district,
                                  travel.value);
        break;
    default:
        break;
    }
}

void MissionCliJoin(uint32_t serverValue, uint32_t mission, uint32_t resumable,
                    const uint8_t address[24], uint32_t value, uint32_t defaultFlag,
                    uint32_t origin) {
    MissionCliContext& context = MissionCliCtx();
    // True when the map already standing is the outpost being joined and the join is marked
    // resumable with exactly 1. Listeners get it as the second word of the joining message.
    const bool sameOutpost = MapIsCreated() && mission == context.missionId &&
                             context.map == MISSION_MAP_OUTPOST && resumable == 1;
    const uint32_t joining[3] = {mission, sameOutpost ? 1u : 0u, origin};
    MissionCliBroadcast(UI_MSG_MISSION_JOINING, joining, nullptr);
    context.stateFlags |= MISSION_STATE_JOINING;
    MissionJoin& join = context.join;
    join.serverValue = serverValue;
    join.mission = mission;
    join.resumable = resumable;
    // The address must not point into context.join, as memcpy does not allow overlap; the deferred
    // join passes a local copy.
    std::memcpy(join.address, address, MISSION_ADDRESS_BYTES);
    join.value = value;
    // Fetched at the moment of joining, so a deferred join carries the current guild value and not
    // one from when it was put off.
    join.guildValue = GuildCliGetJoinValue();
    join.defaultFlag = defaultFlag;
    // Crash reports name the mission; there is no report to name it in without an event loop.
    if (EventContextHasActive())
        EventContextSetMissionId(mission);
    NetCliJoinGame(serverValue, mission, address, value, join.guildValue, defaultFlag);
}

// Cancels the transaction at most once per join, but leaves the game in every case, so it also
// works when no join is pending. The joining bits stay set until OnConnected clears them.
void MissionCliCancelJoin() {
    MissionCliContext& context = MissionCliCtx();
    if ((context.stateFlags & MISSION_STATE_JOINING) &&
        !(context.stateFlags & MISSION_STATE_JOIN_CANCELLED)) {
        context.stateFlags |= MISSION_STATE_JOIN_CANCELLED;
        NetCliCancelTransactions(NETCLI_TRANS_JOIN);
    }
    NetCliLeaveGame();
}

// Stops a pending server request and a pending join independently, each at most once. Unlike
// MissionCliCancelJoin, it does not leave the game.
void MissionCliCancelRequests() {
    MissionCliContext& context = MissionCliCtx();
    if ((context.stateFlags & MISSION_STATE_REQUESTING) &&
        !(context.stateFlags & MISSION_STATE_REQUEST_CANCELLED)) {
        context.stateFlags |= MISSION_STATE_REQUEST_CANCELLED;
        NetCliCancelTransactions(NETCLI_TRANS_ENTER_GAME);
    }
    if ((context.stateFlags & MISSION_STATE_JOINING) &&
        !(context.stateFlags & MISSION_STATE_JOIN_CANCELLED)) {
        context.stateFlags |= MISSION_STATE_JOIN_CANCELLED;
        NetCliCancelTransactions(NETCLI_TRANS_JOIN);
    }
}

void MissionCliAfterLoadStep() {
    // Both bits are needed, 0x40 | 0x80 = 0xC0. With 0x40 alone the function returns, and a later
    // call finishes the step.
    const uint32_t needed = MISSION_STATE_CONNECT_DONE | MISSION_STATE_LOADED;
    if ((MissionCliCtx().stateFlags & needed) != needed)
        return;
    // With alternative content the empty message replaces the language message; the two are not
    // both sent.
    if (MissionCliCtx().stateFlags & MISSION_STATE_ALT_CONTENT) {
        SendEmpty(MISSION_CLI_ALT_CONTENT_DONE);
        return;
    }
    uint8_t record[MISSION_MSG_LANGUAGES_BYTES];
    StoreU32(record, MISSION_CLI_LANGUAGES);
    StoreU32(record + MISSION_LANGUAGES_TEXT, TextLanguage());
    StoreU32(record + MISSION_LANGUAGES_SECOND, SecondLanguage());
    MissionCliSendPacked(sizeof(record), record);
}

void MissionCliMapLoad(uint32_t mapFileId, const float position[2], uint8_t facing, uint32_t value,
                       bool followUp) {
    MissionCliContext& context = MissionCliCtx();
    char16_t path[FILE_ID_PATH_CHARS] = {};
    // Id 0 and ids beyond what a path holds name no file: no listener can load them.
    if (mapFileId && mapFileId <= FILE_ID_MAX)
        FileIdToPath(mapFileId, path);
    void* loaded = nullptr;
    // Facing maps 0 to 255 onto a full turn in radians: 0 gives 0, 128 about 3.15 and 255 about
    // 6.28. A listener reports success by storing a non-null pointer through the last field.
    MissionCliMapLoadMsg msg = {path,
                                context.missionId,
                                context.map,
                                {position[0], position[1]},
                                2.0f * float(facing) * PI / FACING_STEPS,
                                value,
                                &loaded};
    // An empty path skips the broadcast, which leaves loaded null and leads into the failure
    // branch below.
    if (path[0])
        MissionCliBroadcast(UI_MSG_MISSION_MAP_LOAD, &msg, nullptr);
    // A failed load is reported to the server whether or not a follow-up was asked for.
    if (!loaded) {
        DropMapFile(mapFileId);
        SendEmpty(MISSION_CLI_MAP_FAILED);
        return;
    }
    // Without a follow-up, a successful load sends nothing back.
    if (!followUp)
        return;
    uint8_t record[MISSION_MSG_MAP_LOADED_BYTES];
    StoreU32(record, MISSION_CLI_MAP_LOADED);
    NetCliGetMachineId(record + MISSION_MAP_LOADED_ID);
    MissionCliSendPacked(sizeof(record), record);
}
