// The mission client's channel-0 tables and the handlers of its instance messages. Every
// handler returns 1: a message that does not fit is logged and dropped, never the connection.
#include "hv/mission/cli/mscliproto.h"

#include <cstring>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliproto.h"

namespace {

using namespace netclidesc;

// Sent.
NETCLI_DESC(s_altContentDone, MISSION_CLI_ALT_CONTENT_DONE);
NETCLI_DESC(s_mapFailed, MISSION_CLI_MAP_FAILED);
NETCLI_DESC(s_mapLoaded, MISSION_CLI_MAP_LOADED, Bytes(16));
NETCLI_DESC(s_languages, MISSION_CLI_LANGUAGES, U8, U8);

// Received.
NETCLI_DESC(s_mapChange, MISSION_SRV_MAP_CHANGE, U32, WORD2, U16, U8, U8, Bytes(8));
NETCLI_DESC(s_load, MISSION_SRV_LOAD, U32, U16, U8, U32, U8, U8);
NETCLI_DESC(s_loadMap, MISSION_SRV_LOAD_MAP, U32, U16, U8, U32, U8, U8, U32, WORD2, U16, U8, U8,
            Str(MISSION_NAME_CHARS), Bytes(8));
NETCLI_DESC(s_transfer, MISSION_SRV_TRANSFER, Bytes(MISSION_ADDRESS_BYTES), U32, U8, U16, U8, U32);
NETCLI_DESC(s_district, MISSION_SRV_DISTRICT, U32);

const MsgSendEntry SEND[] = {NETCLI_ENTRY(s_altContentDone), NETCLI_ENTRY(s_mapFailed),
                             NETCLI_ENTRY(s_mapLoaded), NETCLI_ENTRY(s_languages)};
const MsgSendEntry RECV[] = {NETCLI_ENTRY(s_mapChange), NETCLI_ENTRY(s_load),
                             NETCLI_ENTRY(s_loadMap), NETCLI_ENTRY(s_transfer),
                             NETCLI_ENTRY(s_district)};

MissionCliContext& Ctx() {
    return *MissionCliGetContext();
}

void SetServerTime(const uint8_t* field) {
    // Any 64 bits may come: the difference wraps, and the reading adds it back the same way.
    Ctx().serverTimeOffset = int64_t(LoadU64(field) - TimeGetFileTime());
}

void ReadPosition(const uint8_t* field, float position[2]) {
    position[0] = LoadF32(field);
    position[1] = LoadF32(field + 4);
}

// The fields 408 and 419 share. A mission beyond the table or an unknown map kind would index
// past every table that follows the mission id, so such a load is refused.
bool StoreLoad(const uint8_t* record) {
    const uint32_t mission = LoadU32(record + LOAD_MISSION);
    const uint32_t map = LoadU32(record + LOAD_MAP);
    if (mission >= MISSIONS || map > MISSION_MAP_GAME) {
        LogMsgA(2, "Load of mission %u, map kind %u refused.", mission, map);
        return false;
    }
    MissionCliContext& context = Ctx();
    context.playerId = LoadU32(record + LOAD_PLAYER);
    context.missionId = mission;
    context.map = map;
    context.districtNumber = LoadU32(record + LOAD_DISTRICT);
    context.districtLanguage = LoadU32(record + LOAD_LANGUAGE);
    if (LoadU32(record + LOAD_OBSERVER))
        context.playerFlags |= PLAYER_FLAG_OBSERVER;
    else
        context.playerMissionId = mission;
    return true;
}

int OnLoad(const uint8_t* record, void*) {
    if (!StoreLoad(record))
        return 1;
    Ctx().stateFlags |= MISSION_STATE_LOADED;
    MissionCliAfterLoadStep();
    return 1;
}

int OnLoadMap(const uint8_t* record, void*) {
    if (!StoreLoad(record))
        return 1;
    SetServerTime(record + LOAD_MAP_TIME);
    char16_t name[MISSION_NAME_CHARS];
    for (unsigned i = 0; i < MISSION_NAME_CHARS; ++i)
        name[i] = LoadU16(record + LOAD_MAP_NAME + 2 * i);
    name[MISSION_NAME_CHARS - 1] = 0;
    MissionCliSetCharacterName(name);
    float position[2];
    ReadPosition(record + LOAD_MAP_POSITION, position);
    MissionCliMapLoad(LoadU32(record + LOAD_MAP_FILE), position,
                      uint8_t(LoadU32(record + LOAD_MAP_FACING)), LoadU32(record + LOAD_MAP_VALUE),
                      false);
    return 1;
}

int OnMapChange(const uint8_t* record, void*) {
    SetServerTime(record + MAP_CHANGE_TIME);
    float position[2];
    ReadPosition(record + MAP_CHANGE_POSITION, position);
    MissionCliMapLoad(LoadU32(record + MAP_CHANGE_FILE), position,
                      uint8_t(LoadU32(record + MAP_CHANGE_FACING)),
                      LoadU32(record + MAP_CHANGE_VALUE), true);
    return 1;
}

int OnTransfer(const uint8_t* record, void*) {
    const uint32_t mission = LoadU32(record + TRANSFER_MISSION);
    if (mission >= MISSIONS) {
        LogMsgA(2, "Transfer to mission %u refused.", mission);
        return 1;
    }
    // The language travels as a signed byte; -3 keeps the current one.
    NetCliSetTerritory(int8_t(LoadU32(record + TRANSFER_LANGUAGE)));
    MissionCliContext& context = Ctx();
    MissionJoin join = {};
    join.serverValue = LoadU32(record + TRANSFER_SERVER);
    join.mission = mission;
    join.resumable = LoadU32(record + TRANSFER_RESUMABLE);
    std::memcpy(join.address, record + TRANSFER_ADDRESS, MISSION_ADDRESS_BYTES);
    join.value = LoadU32(record + TRANSFER_VALUE);
    if (context.stateFlags & MISSION_STATE_JOINING) {
        join.guildValue = GuildCliGetJoinValue();
        context.deferredJoin = join;
        context.stateFlags |= MISSION_STATE_JOIN_DEFERRED;
        return 1;
    }
    MissionCliJoin(join.serverValue, join.mission, join.resumable, join.address, join.value,
                   join.defaultFlag, MISSION_ORIGIN_SERVER);
    return 1;
}

int OnDistrict(const uint8_t* record, void*) {
    Ctx().districtNumber = LoadU32(record + DISTRICT_NUMBER);
    const uint32_t district[1] = {Ctx().districtNumber};
    MissionCliBroadcast(UI_MSG_MISSION_DISTRICT, district, nullptr);
    return 1;
}

MsgDispatchProc HandlerFor(uint32_t id) {
    switch (id) {
    case MISSION_SRV_MAP_CHANGE:
        return OnMapChange;
    case MISSION_SRV_LOAD:
        return OnLoad;
    case MISSION_SRV_LOAD_MAP:
        return OnLoadMap;
    case MISSION_SRV_TRANSFER:
        return OnTransfer;
    case MISSION_SRV_DISTRICT:
        return OnDistrict;
    default:
        return nullptr;
    }
}

} // namespace

const MsgSendEntry* MissionCliSendDescs(unsigned* count) {
    *count = sizeof(SEND) / sizeof(SEND[0]);
    return SEND;
}

const MsgSendEntry* MissionCliRecvDescs(unsigned* count) {
    *count = sizeof(RECV) / sizeof(RECV[0]);
    return RECV;
}

void MissionCliRegisterChannel() {
    // Built once: the channel keeps pointing at the table while connections hold it.
    static const std::vector<MsgRecvEntry> s_recv = [] {
        std::vector<MsgRecvEntry> table;
        for (const MsgSendEntry& entry : RECV)
            table.push_back({entry.cmds, entry.count, HandlerFor(entry.cmds[0])});
        return table;
    }();
    unsigned sendCount = 0;
    const MsgSendEntry* send = MissionCliSendDescs(&sendCount);
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, send, sendCount, s_recv.data(),
                       unsigned(s_recv.size()));
}
