// The mission client's channel-0 tables and the handlers of its instance messages. Every
// handler returns 1: a message that does not fit is logged and dropped, never the connection.
#include "hv/mission/cli/mscliproto.h"

#include <cstring>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliproto.h"

namespace {

// Describes the layout of the mission client's messages, pairs each received one with its handler,
// and registers both directions on the game channel. The load, map change, transfer and district
// handlers are here and read their records by field offset. Both kinds of load pass through
// StoreLoad, which checks the ids before it changes the context. Messages that carry a map also
// store the server's time as an offset from the local clock, before the map load starts.
void SetServerTime(const uint8_t* field) {
    // Any 64 bits may come: the difference wraps, and the reading adds it back the same way.
    MissionCliCtx().serverTimeOffset = int64_t(LoadU64(field) - TimeGetFileTime());
}

void ReadPosition(const uint8_t* field, float position[2]) {
    position[0] = LoadF32(field);
    position[1] = LoadF32(field + 4);
}

// The fields 408 and 419 share. A mission beyond the table or an unknown map kind would index
// past every table that follows the mission id, so such a load is refused.
bool StoreLoad(const uint8_t* record) {
    // Both ids are read and checked before the first write, so a refused load leaves the context
    // as it was.
    const uint32_t mission = LoadU32(record + LOAD_MISSION);
    const uint32_t map = LoadU32(record + LOAD_MAP);
    // The mission bound is exclusive and the map bound inclusive: mission MISSIONS is refused,
    // while map kind MISSION_MAP_GAME is the last one accepted.
    if (mission >= MISSIONS || map > MISSION_MAP_GAME) {
        LogMsgA(2, "Load of mission %u, map kind %u refused.", mission, map);
        return false;
    }
    MissionCliContext& context = MissionCliCtx();
    context.playerId = LoadU32(record + LOAD_PLAYER);
    context.missionId = mission;
    context.map = map;
    context.districtNumber = LoadU32(record + LOAD_DISTRICT);
    context.districtLanguage = LoadU32(record + LOAD_LANGUAGE);
    // Watching a mission does not make it the player's own: missionId follows every accepted load,
    // but playerMissionId keeps its former value when the observer field is set.
    if (LoadU32(record + LOAD_OBSERVER))
        context.playerFlags |= PLAYER_FLAG_OBSERVER;
    else
        context.playerMissionId = mission;
    return true;
}

// This load names no map file. It records the mission and leaves what comes next to
// MissionCliAfterLoadStep.
int OnLoad(const uint8_t* record, void*) {
    if (!StoreLoad(record))
        return 1;
    // Set before the step below, which therefore runs with the load already marked as done.
    MissionCliCtx().stateFlags |= MISSION_STATE_LOADED;
    MissionCliAfterLoadStep();
    return 1;
}

// Does the work of a load and a first map in one message. A refused load returns before the clock,
// the name or the map is touched.
int OnLoadMap(const uint8_t* record, void*) {
    if (!StoreLoad(record))
        return 1;
    // The offset is in place before MissionCliMapLoad, so server time read during the map load is
    // already the new server's.
    SetServerTime(record + LOAD_MAP_TIME);
    char16_t name[MISSION_NAME_CHARS];
    for (unsigned i = 0; i < MISSION_NAME_CHARS; ++i)
        name[i] = LoadU16(record + LOAD_MAP_NAME + 2 * i);
    // A name that fills the whole field has no terminator of its own, so the last unit is given up
    // for one. Shorter names keep all their characters.
    name[MISSION_NAME_CHARS - 1] = 0;
    MissionCliSetCharacterName(name);
    float position[2];
    ReadPosition(record + LOAD_MAP_POSITION, position);
    // The facing is cut to its low byte. The closing false marks a map that came with a load,
    // where OnMapChange passes true.
    MissionCliMapLoad(LoadU32(record + LOAD_MAP_FILE), position,
                      uint8_t(LoadU32(record + LOAD_MAP_FACING)), LoadU32(record + LOAD_MAP_VALUE),
                      false);
    return 1;
}

// Moves to another map within the current load: the mission, district and player id in the context
// stay as the last load set them, and only the clock offset and the map are renewed.
int OnMapChange(const uint8_t* record, void*) {
    SetServerTime(record + MAP_CHANGE_TIME);
    float position[2];
    ReadPosition(record + MAP_CHANGE_POSITION, position);
    MissionCliMapLoad(LoadU32(record + MAP_CHANGE_FILE), position,
                      uint8_t(LoadU32(record + MAP_CHANGE_FACING)),
                      LoadU32(record + MAP_CHANGE_VALUE), true);
    return 1;
}

// Sends the client on to another server. The territory is set as soon as the mission id passes,
// even if the join itself has to wait. A language byte of 253 reads as -3 once it is made signed.
int OnTransfer(const uint8_t* record, void*) {
    const uint32_t mission = LoadU32(record + TRANSFER_MISSION);
    // Checked first, so a refused transfer changes neither the territory nor a join that is
    // already waiting.
    if (mission >= MISSIONS) {
        LogMsgA(2, "Transfer to mission %u refused.", mission);
        return 1;
    }
    // The language travels as a signed byte; -3 keeps the current one.
    NetCliSetTerritory(int8_t(LoadU32(record + TRANSFER_LANGUAGE)));
    MissionCliContext& context = MissionCliCtx();
    // The record has no field for defaultFlag or guildValue. They keep their initial values unless
    // the deferred path below fills the guild value.
    MissionJoin join = {};
    join.serverValue = LoadU32(record + TRANSFER_SERVER);
    join.mission = mission;
    join.resumable = LoadU32(record + TRANSFER_RESUMABLE);
    std::memcpy(join.address, record + TRANSFER_ADDRESS, MISSION_ADDRESS_BYTES);
    join.value = LoadU32(record + TRANSFER_VALUE);
    // A second join cannot start while one is running, so the transfer is parked whole, with the
    // guild value as it stands now. There is one slot: a later transfer in the same state replaces
    // the one waiting.
    if (context.stateFlags & MISSION_STATE_JOINING) {
        join.guildValue = GuildCliGetJoinValue();
        context.deferredJoin = join;
        context.stateFlags |= MISSION_STATE_JOIN_DEFERRED;
        return 1;
    }
    // With no join running the transfer starts at once, marked as coming from the server. The join
    // record serves only to carry the fields here.
    MissionCliJoin(join.serverValue, join.mission, join.resumable, join.address, join.value,
                   join.defaultFlag, MISSION_ORIGIN_SERVER);
    return 1;
}

// Changes the district number alone; the district language keeps the value from the last load.
int OnDistrict(const uint8_t* record, void*) {
    MissionCliCtx().districtNumber = LoadU32(record + DISTRICT_NUMBER);
    // The broadcast gets a pointer to this local array, so the words can be relied on only during
    // the call.
    const uint32_t district[1] = {MissionCliCtx().districtNumber};
    MissionCliBroadcast(UI_MSG_MISSION_DISTRICT, district, nullptr);
    return 1;
}

// Sent.
NETCLI_DESC(s_manifestDone, MISSION_CLI_MANIFEST_DONE);
NETCLI_DESC(s_altContentDone, MISSION_CLI_ALT_CONTENT_DONE);
NETCLI_DESC(s_ack393, MISSION_CLI_ACK_393);
NETCLI_DESC(s_createCharacter, MISSION_CLI_CREATE_CHARACTER, Str(MISSION_NAME_CHARS),
            Bytes(MISSION_CREATE_CHOICE_BYTES));
NETCLI_DESC(s_mapFailed, MISSION_CLI_MAP_FAILED);
NETCLI_DESC(s_featRequest, MISSION_CLI_FEAT_REQUEST, U16, U8);
// Matches the eight-byte record MissionCliObserve builds: the message id in the first word, then
// the game key as the single U32 field. Changing the fields here means changing that record too.
NETCLI_DESC(s_observe, MISSION_CLI_OBSERVE, U32);
// With no fields, the record is just the message id, as MissionCliRequestObserveList sends it.
NETCLI_DESC(s_observeList, MISSION_CLI_OBSERVE_LIST);
NETCLI_DESC(s_mapLoaded, MISSION_CLI_MAP_LOADED, Bytes(16));
NETCLI_DESC(s_languages, MISSION_CLI_LANGUAGES, U8, U8);
NETCLI_DESC(s_manifestKnown, MISSION_CLI_MANIFEST_KNOWN, Count(MISSION_MASK_BYTES), ARRAY);
NETCLI_DESC(s_manifestRequest, MISSION_CLI_MANIFEST_REQUEST, U16);
NETCLI_DESC(s_language, MISSION_CLI_LANGUAGE, U8);
NETCLI_DESC(s_secondLanguage, MISSION_CLI_SECOND_LANGUAGE, U8);
NETCLI_DESC(s_tournRequest, MISSION_CLI_TOURNAMENT_REQUEST, U32, U16, U8);

// Received, in the order the server's table has them.
NETCLI_DESC(s_playerFlags, MISSION_SRV_PLAYER_FLAGS, U8);
NETCLI_DESC(s_tournBegin, MISSION_SRV_TOURN_BATCH_BEGIN);
NETCLI_DESC(s_tournEnd, MISSION_SRV_TOURN_BATCH_END);
// Add and replace carry the same 23 fields, written once so that the two layouts cannot drift
// apart. A change here alters both messages.
#define MISSION_TOURN_FIELDS                                                                       \
    netclidesc::U32, netclidesc::U8, netclidesc::U32, netclidesc::U32, netclidesc::U32,            \
        netclidesc::U32, netclidesc::U32, netclidesc::U32, netclidesc::U8, netclidesc::U8,         \
        netclidesc::U8, netclidesc::U8, netclidesc::U8, netclidesc::U16, netclidesc::U16,          \
        netclidesc::U16, netclidesc::U16, netclidesc::U16, netclidesc::U32, netclidesc::U8,        \
        netclidesc::U8, netclidesc::U32, netclidesc::U8
NETCLI_DESC(s_tournAdd, MISSION_SRV_TOURN_ADD, MISSION_TOURN_FIELDS);
NETCLI_DESC(s_tournRemove, MISSION_SRV_TOURN_REMOVE, U32);
NETCLI_DESC(s_tournFreeRounds, MISSION_SRV_TOURN_FREE_ROUNDS, U32);
NETCLI_DESC(s_tournReplace, MISSION_SRV_TOURN_REPLACE, MISSION_TOURN_FIELDS);
#undef MISSION_TOURN_FIELDS
NETCLI_DESC(s_tournPartyAdd, MISSION_SRV_TOURN_PARTY_ADD, U32, U16, U8,
            Str(MISSION_TOURN_NAME_CHARS));
NETCLI_DESC(s_tournPartyRemove, MISSION_SRV_TOURN_PARTY_REMOVE, U32, U16);
NETCLI_DESC(s_tournPartyUpdate, MISSION_SRV_TOURN_PARTY_UPDATE, U32, U16, U8,
            Str(MISSION_TOURN_NAME_CHARS));
NETCLI_DESC(s_tournMatch, MISSION_SRV_TOURN_MATCH, U16, Str(MISSION_TOURN_NAME_CHARS),
            Str(MISSION_TOURN_TAG_CHARS), U16, U8, U8, U8, U8, U16, U16, U8, U8, U8, U8, U16, U16,
            U32, U32, U32, U8);
NETCLI_DESC(s_tournRound, MISSION_SRV_TOURN_ROUND, U32, U16, U8);
NETCLI_DESC(s_textNotice, MISSION_SRV_TEXT_NOTICE, U8);
NETCLI_DESC(s_textEnd, MISSION_SRV_TEXT_END);
NETCLI_DESC(s_contentMasks, MISSION_SRV_CONTENT_MASKS, U8, U8, U8, U8);
NETCLI_DESC(s_characterName, MISSION_SRV_CHARACTER_NAME, Str(MISSION_NAME_CHARS));
NETCLI_DESC(s_clockRemove, MISSION_SRV_CLOCK_REMOVE);
NETCLI_DESC(s_clockSync, MISSION_SRV_CLOCK_SYNC, U32);
NETCLI_DESC(s_clockStart, MISSION_SRV_CLOCK_START, Str(MISSION_TEXT_CHARS), U8, U32, U32);
NETCLI_DESC(s_clockStop, MISSION_SRV_CLOCK_STOP, U32);
NETCLI_DESC(s_clockText, MISSION_SRV_CLOCK_TEXT, Str(MISSION_TEXT_CHARS), U8);
// The float and integer settings have the same layout, a name and 32 bits. Only the message id,
// and so the handler, tells how the bits are to be read.
NETCLI_DESC(s_configFloat, MISSION_SRV_CONFIG_FLOAT, Str(MISSION_CONFIG_NAME_CHARS), U32);
NETCLI_DESC(s_configText, MISSION_SRV_CONFIG_TEXT, Str(MISSION_CONFIG_NAME_CHARS),
            Str(MISSION_CONFIG_TEXT_CHARS));
NETCLI_DESC(s_configInt, MISSION_SRV_CONFIG_INT, Str(MISSION_CONFIG_NAME_CHARS), U32);
NETCLI_DESC(s_nothing389, MISSION_SRV_NOTHING_389);
NETCLI_DESC(s_victory, MISSION_SRV_VICTORY, U32);
NETCLI_DESC(s_charCreated, MISSION_SRV_CHAR_CREATED, Bytes(16), Str(MISSION_NAME_CHARS), U16,
            Count(MISSION_CHAR_DATA_BYTES), ARRAY);
NETCLI_DESC(s_altContent, MISSION_SRV_ALT_CONTENT);
NETCLI_DESC(s_ask393, MISSION_SRV_ASK_393);
NETCLI_DESC(s_charCreateResult, MISSION_SRV_CHAR_CREATE_RESULT, U32);
NETCLI_DESC(s_value395, MISSION_SRV_VALUE_395, U8);
NETCLI_DESC(s_nothing396, MISSION_SRV_NOTHING_396, U16);
NETCLI_DESC(s_resumable, MISSION_SRV_RESUMABLE);
NETCLI_DESC(s_envFade, MISSION_SRV_ENV_FADE, U16, U16, U32);
NETCLI_DESC(s_errorRedirect, MISSION_SRV_ERROR_REDIRECT, U16);
NETCLI_DESC(s_teamNotice, MISSION_SRV_TEAM_NOTICE, U8, U32);
NETCLI_DESC(s_feat, MISSION_SRV_FEAT, U16, U8, U8, U8, U32, Str(MISSION_FEAT_TEXT_CHARS),
            Items(MISSION_FEAT_NAMES), Str(MISSION_NAME_CHARS));
NETCLI_DESC(s_featGroupDone, MISSION_SRV_FEAT_GROUP_DONE, U16, U8);
NETCLI_DESC(s_flag403, MISSION_SRV_FLAG_403, U8);
// Narrow fields still take a whole word in the unpacked record, which is why the handlers read U8
// and U16 fields with LoadU32 or the reader's Word.
NETCLI_DESC(s_mapChange, MISSION_SRV_MAP_CHANGE, U32, WORD2, U16, U8, U8, Bytes(8));
NETCLI_DESC(s_manifestData, MISSION_SRV_MANIFEST_DATA, Count(MISSION_MANIFEST_DATA_BYTES), ARRAY);
NETCLI_DESC(s_manifestStart, MISSION_SRV_MANIFEST_START, U8, U16, U32);
NETCLI_DESC(s_manifestPhase, MISSION_SRV_MANIFEST_PHASE, U8);
// These six fields must stay the same as the first six of s_loadMap, because StoreLoad reads both
// messages with one set of offsets.
NETCLI_DESC(s_load, MISSION_SRV_LOAD, U32, U16, U8, U32, U8, U8);
NETCLI_DESC(s_serverPerf, MISSION_SRV_SERVER_PERF, U32, U32);
NETCLI_DESC(s_viewValue, MISSION_SRV_VIEW_VALUE, U16);
NETCLI_DESC(s_message411, MISSION_SRV_MESSAGE_411, Str(MISSION_TEXT_CHARS));
// MissionCliOnObserveGame reads this in order: the key, five values, the team count at Items, then
// the fields after Items once per team. A team is a flags byte, six more bytes, a U16, a U8 and
// the name.
NETCLI_DESC(s_observeGame, MISSION_SRV_OBSERVE_GAME, U32, U16, U16, U8, U8, U8,
            Items(MISSION_OBSERVE_TEAMS), U8, U8, U8, U8, U8, U8, U8, U16, U8,
            Str(MISSION_OBSERVE_NAME_CHARS));
NETCLI_DESC(s_observeEnd, MISSION_SRV_OBSERVE_END);
NETCLI_DESC(s_manifestVersions, MISSION_SRV_MANIFEST_VERSIONS, Items(MISSION_MANIFEST_VERSIONS),
            U16, U32);
// After the id and two texts come the five fields ReadValues takes: the signed byte, then rate and
// fill, which travel as U32 but are read as floats, then two plain words.
NETCLI_DESC(s_progressAdd, MISSION_SRV_PROGRESS_ADD, U8, Str(MISSION_TEXT_CHARS),
            Str(MISSION_TEXT_CHARS), U8, U32, U32, U32, U32);
NETCLI_DESC(s_progressRemove, MISSION_SRV_PROGRESS_REMOVE, U8);
// The id is followed by the same five fields that end s_progressAdd. ReadValues serves both, so
// the two tails have to change together.
NETCLI_DESC(s_progressValues, MISSION_SRV_PROGRESS_VALUES, U8, U8, U32, U32, U32, U32);
NETCLI_DESC(s_progressTexts, MISSION_SRV_PROGRESS_TEXTS, U8, Str(MISSION_TEXT_CHARS),
            Str(MISSION_TEXT_CHARS));
NETCLI_DESC(s_scoreSet, MISSION_SRV_SCORE_SET, U8, U8, U32, Str(MISSION_TEXT_CHARS), U32,
            Str(MISSION_TEXT_CHARS), U32, U8, U8);
NETCLI_DESC(s_scoreRemove, MISSION_SRV_SCORE_REMOVE, U8);
NETCLI_DESC(s_scoreResume, MISSION_SRV_SCORE_RESUME, U8, U32);
NETCLI_DESC(s_scorePause, MISSION_SRV_SCORE_PAUSE, U8, U32);
// Begins with all of s_load's fields, then adds the time, the map, the character's name and a
// closing block of eight bytes.
NETCLI_DESC(s_loadMap, MISSION_SRV_LOAD_MAP, U32, U16, U8, U32, U8, U8, U32, WORD2, U16, U8, U8,
            Str(MISSION_NAME_CHARS), Bytes(8));
// The address comes first, and its size must remain MISSION_ADDRESS_BYTES, the length OnTransfer
// copies into the join.
NETCLI_DESC(s_transfer, MISSION_SRV_TRANSFER, Bytes(MISSION_ADDRESS_BYTES), U32, U8, U16, U8, U32);
NETCLI_DESC(s_envOverride, MISSION_SRV_ENV_OVERRIDE, U8);
NETCLI_DESC(s_fileEvents, MISSION_SRV_FILE_EVENTS, U32);
NETCLI_DESC(s_teamAccount, MISSION_SRV_TEAM_ACCOUNT, U16, U32, U32, Str(MISSION_NAME_CHARS));
NETCLI_DESC(s_teamParty, MISSION_SRV_TEAM_PARTY, U16, U32, U8, U8, U8, Str(MISSION_NAME_CHARS));
NETCLI_DESC(s_teamGuild, MISSION_SRV_TEAM_GUILD, U16, U8, U8, U8, U8, U8, U16, U8, U32, U32,
            Str(MISSION_GUILD_NAME_CHARS), Str(MISSION_GUILD_TAG_CHARS));
NETCLI_DESC(s_textAppend, MISSION_SRV_TEXT_APPEND, Str(MISSION_TEXT_CHARS));
NETCLI_DESC(s_district, MISSION_SRV_DISTRICT, U32);
NETCLI_DESC(s_values432, MISSION_SRV_VALUES_432, U16, U8, U32);

// A message the client sends needs its descriptor listed here as well as defined above, since this
// table is what registration passes on.
const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s_manifestDone),  NETCLI_ENTRY(s_altContentDone),
    NETCLI_ENTRY(s_ack393),        NETCLI_ENTRY(s_createCharacter),
    NETCLI_ENTRY(s_mapFailed),     NETCLI_ENTRY(s_featRequest),
    NETCLI_ENTRY(s_observe),       NETCLI_ENTRY(s_observeList),
    NETCLI_ENTRY(s_mapLoaded),     NETCLI_ENTRY(s_languages),
    NETCLI_ENTRY(s_manifestKnown), NETCLI_ENTRY(s_manifestRequest),
    NETCLI_ENTRY(s_language),      NETCLI_ENTRY(s_secondLanguage),
    NETCLI_ENTRY(s_tournRequest),
};

// Keeps a descriptor next to its handler, so that the two tables built from the rows cannot pair a
// message with the wrong one.
struct RecvRow {
    MsgSendEntry desc;
    MsgDispatchProc handler;
};

#define ROW(desc, handler)                                                                         \
    { NETCLI_ENTRY(desc), handler }

// The one list of received messages. MissionCliRecvDescs and MissionCliRegisterChannel both walk
// it from top to bottom, so their results have the same order. A new message needs a descriptor, a
// row here and a new count in the assertion below. Messages 389 and 396 share one handler.
const RecvRow ROWS[] = {
    ROW(s_playerFlags, MissionCliOnPlayerFlags),
    ROW(s_tournBegin, MissionCliOnTournBatchBegin),
    ROW(s_tournEnd, MissionCliOnTournBatchEnd),
    ROW(s_tournAdd, MissionCliOnTournAdd),
    ROW(s_tournRemove, MissionCliOnTournRemove),
    ROW(s_tournFreeRounds, MissionCliOnTournFreeRounds),
    ROW(s_tournReplace, MissionCliOnTournReplace),
    ROW(s_tournPartyAdd, MissionCliOnTournPartyAdd),
    ROW(s_tournPartyRemove, MissionCliOnTournPartyRemove),
    ROW(s_tournPartyUpdate, MissionCliOnTournPartyUpdate),
    ROW(s_tournMatch, MissionCliOnTournMatch),
    ROW(s_tournRound, MissionCliOnTournRound),
    ROW(s_textNotice, MissionCliOnTextNotice),
    ROW(s_textEnd, MissionCliOnTextEnd),
    ROW(s_contentMasks, MissionCliOnContentMasksMsg),
    ROW(s_characterName, MissionCliOnCharacterName),
    ROW(s_clockRemove, MissionCliOnClockRemove),
    ROW(s_clockSync, MissionCliOnClockSync),
    ROW(s_clockStart, MissionCliOnClockStart),
    ROW(s_clockStop, MissionCliOnClockStop),
    ROW(s_clockText, MissionCliOnClockText),
    ROW(s_configFloat, MissionCliOnConfigFloat),
    ROW(s_configText, MissionCliOnConfigText),
    ROW(s_configInt, MissionCliOnConfigInt),
    ROW(s_nothing389, MissionCliOnNothing),
    ROW(s_victory, MissionCliOnVictory),
    ROW(s_charCreated, MissionCliOnCharCreated),
    ROW(s_altContent, MissionCliOnAltContent),
    ROW(s_ask393, MissionCliOnAsk393),
    ROW(s_charCreateResult, MissionCliOnCharCreateResult),
    ROW(s_value395, MissionCliOnValue395),
    ROW(s_nothing396, MissionCliOnNothing),
    ROW(s_resumable, MissionCliOnResumable),
    ROW(s_envFade, MissionCliOnEnvFade),
    ROW(s_errorRedirect, MissionCliOnErrorRedirect),
    ROW(s_teamNotice, MissionCliOnTeamNotice),
    ROW(s_feat, MissionCliOnFeat),
    ROW(s_featGroupDone, MissionCliOnFeatGroupDone),
    ROW(s_flag403, MissionCliOnFlag403),
    ROW(s_mapChange, OnMapChange),
    ROW(s_manifestData, MissionCliOnManifestData),
    ROW(s_manifestStart, MissionCliOnManifestStart),
    ROW(s_manifestPhase, MissionCliOnManifestPhase),
    ROW(s_load, OnLoad),
    ROW(s_serverPerf, MissionCliOnServerPerf),
    ROW(s_viewValue, MissionCliOnViewValue),
    ROW(s_message411, MissionCliOnMessage411),
    ROW(s_observeGame, MissionCliOnObserveGame),
    ROW(s_observeEnd, MissionCliOnObserveEnd),
    ROW(s_manifestVersions, MissionCliOnManifestVersions),
    ROW(s_progressAdd, MissionCliOnProgressAdd),
    ROW(s_progressRemove, MissionCliOnProgressRemove),
    ROW(s_progressValues, MissionCliOnProgressValues),
    ROW(s_progressTexts, MissionCliOnProgressTexts),
    ROW(s_scoreSet, MissionCliOnScoreSet),
    ROW(s_scoreRemove, MissionCliOnScoreRemove),
    ROW(s_scoreResume, MissionCliOnScoreResume),
    ROW(s_scorePause, MissionCliOnScorePause),
    ROW(s_loadMap, OnLoadMap),
    ROW(s_transfer, OnTransfer),
    ROW(s_envOverride, MissionCliOnEnvOverride),
    ROW(s_fileEvents, MissionCliOnFileEvents),
    ROW(s_teamAccount, MissionCliOnTeamAccount),
    ROW(s_teamParty, MissionCliOnTeamParty),
    ROW(s_teamGuild, MissionCliOnTeamGuild),
    ROW(s_textAppend, MissionCliOnTextAppend),
    ROW(s_district, OnDistrict),
    ROW(s_values432, MissionCliOnValues432),
};
#undef ROW

constexpr unsigned RECV_COUNT = sizeof(ROWS) / sizeof(ROWS[0]);
// The counts are fixed so that a row dropped or added by accident stops the build; a deliberate
// change to either table must update its number.
static_assert(sizeof(SEND) / sizeof(SEND[0]) == 15);
static_assert(RECV_COUNT == 68);

} // namespace

// Gives the table itself rather than a copy. It has static storage, so the pointer stays good for
// the whole run; count receives the number of entries, not bytes.
const MsgSendEntry* MissionCliSendDescs(unsigned* count) {
    *count = sizeof(SEND) / sizeof(SEND[0]);
    return SEND;
}

// Callers want descriptors packed side by side, while ROWS has a handler between them, so they are
// copied out once on the first call. Later calls return the same array, which is never changed
// again.
const MsgSendEntry* MissionCliRecvDescs(unsigned* count) {
    static const std::vector<MsgSendEntry> s_descs = [] {
        std::vector<MsgSendEntry> descs;
        for (const RecvRow& row : ROWS)
            descs.push_back(row.desc);
        return descs;
    }();
    *count = unsigned(s_descs.size());
    return s_descs.data();
}

// Joins the two tables to the game channel. A repeated call builds nothing new: it passes the same
// arrays again.
void MissionCliRegisterChannel() {
    // The guild client names the playing character after the own-guild messages.
    GuildCliSetCharacterNameSource(MissionCliGetCharacterName);
    // Built once: the channel keeps pointing at the table while connections hold it.
    static const std::vector<MsgRecvEntry> s_recv = [] {
        std::vector<MsgRecvEntry> table;
        // Only the descriptor's pointer and count are copied, not its fields. The entry goes on
        // referring to the descriptor defined above.
        for (const RecvRow& row : ROWS)
            table.push_back({row.desc.cmds, row.desc.count, row.handler});
        return table;
    }();
    unsigned sendCount = 0;
    const MsgSendEntry* send = MissionCliSendDescs(&sendCount);
    // Both arrays outlive this call: SEND is a constant table and s_recv is static and never grows
    // after it is built, so its data pointer does not move.
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, send, sendCount, s_recv.data(),
                       unsigned(s_recv.size()));
}
