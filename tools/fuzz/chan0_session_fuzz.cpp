// libFuzzer target for a whole game session's channel 0 on one keyed connection: whatever a game
// server sends is decoded by the received rows of every client (character, item, party, guild,
// mission, trade, chat, account, cinematic, gadget) and the connection's own, in any order, and
// dispatched to their handlers, which keep their tables consistent and never reach an
// assertion. Every client starts each input afresh, in a context of its own.
// Byte 0 picks the block size (bit 0 also: whether the map exists, which the cinematic client
// asks); the rest is the plain stream.
#include <vector>

#include "base/rtl/prop.h"
#include "engine/text/textapi.h"
#include "fuzz_util.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/comm/commapi.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/trade/cli/trdcliapi.h"
#include "msg_fuzz.h"

namespace {

constexpr const char* TARGET = "chan0_session_fuzz";

void NoFrames(uint32_t, const void*, void*) {}

int Accept(const uint8_t*, void*) {
    return 1;
}

bool s_mapCreated = false;

// The cinematic client's engine, absent: nothing drawn, played or sent; the map there or not
// as the input says.
const CineCliWorld NO_CINE_WORLD = {
    NoFrames,
    [](const uintptr_t*, unsigned) {},
    [] { return 0u; },
    [] { return 0u; },
    [](float, float, float*) { return false; },
    [] {},
    [] {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, float) {},
    [] {},
    [] {},
    [](uint32_t) { return 0u; },
    [](uint32_t, float*) { return false; },
    [](uint32_t) { return 0.0f; },
    [](uint32_t, HandleRec*) {},
    [](uint32_t) {},
    [](uint32_t, float, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, float) {},
    [](uint32_t, uint32_t) -> HandleRec* { return nullptr; },
    [](uint32_t, uint32_t, const float*) -> HandleRec* { return nullptr; },
    [](HandleRec*, float) {},
    [](HandleRec*, uint32_t) {},
    [](uint32_t) { return 1.0f; },
    [](uint32_t, float) {},
    [](uint32_t, float, uint32_t) {},
    [](uint32_t, int32_t) {},
    [](void (*)(uintptr_t), uint32_t) {},
    [](uint32_t) {},
    [](float) {},
    [](float) {},
    [](float) {},
    [](float, float) {},
    [](float, const uint8_t*, float) {},
    [](bool) {},
    [] { return s_mapCreated; },
};

// The gadget client's agent world, absent: no agent is a gadget, nothing is drawn.
const GadgetCliWorld NO_GADGET_WORLD = {
    [](uint32_t, uint32_t* def, void** object) {
        *def = 0;
        *object = nullptr;
        return false;
    },
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [] { return false; },
    [](uint32_t) { return false; },
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, const ConstColorAdjust&) {},
    [](uint32_t, bool, GadgetCliTintProc) {},
    [](uint32_t, uint32_t, bool) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) -> const uint32_t* { return nullptr; },
    [](HandleRec*, const uint32_t*, uint32_t) {},
    [](HandleRec*, const ConstColorAdjust&) {},
};

// The connection's own rows (10-14), decoded and accepted, as the network client's fuzz target
// takes them.
std::vector<MsgRecvEntry> ConnectionRows() {
    std::vector<MsgRecvEntry> table;
    const MsgSendEntry* descs = NetCliGameRecvDescs();
    for (unsigned i = 0; i < NETCLI_GAME_RECV_COUNT; ++i)
        table.push_back({descs[i].cmds, descs[i].count, Accept});
    return table;
}

void Register() {
    static const std::vector<MsgRecvEntry> s_connection = ConnectionRows();
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, nullptr, 0, s_connection.data(),
                       unsigned(s_connection.size()));
    AccountCliRegisterChannel();
    CharCliRegisterChannel();
    CineCliRegisterChannel();
    CommCliRegisterChannel();
    GadgetCliRegisterChannel();
    GuildCliRegisterChannel();
    ItemCliRegisterChannel();
    MissionCliRegisterChannel();
    PartyCliRegisterChannel();
    TradeCliRegisterChannel();
    // The slots whose state a context makes when it is made, as start-up registers them.
    CineCliRegisterSlot();
    GadgetCliRegisterSlot();
    AccountCliSetBroadcastForTest(NoFrames);
    CharCliSetBroadcastForTest(NoFrames);
    CineCliSetWorldForTest(&NO_CINE_WORLD);
    CommCliSetBroadcastForTest(NoFrames);
    CommCliSetResendForTest([](const char16_t*) {});
    GadgetCliSetWorldForTest(&NO_GADGET_WORLD);
    GadgetCliSetBroadcastForTest(NoFrames);
    GuildCliSetBroadcastForTest(NoFrames);
    ItemCliSetBroadcastForTest(NoFrames);
    MissionCliSetBroadcastForTest(NoFrames);
    PartyCliSetBroadcastForTest(NoFrames);
    TradeCliSetBroadcastForTest(NoFrames);
}

// Every client as a lost connection leaves it, and a join under way, so that transfers wait
// for it instead of reaching the network client.
void ResetClients() {
    AccountCliResetForTest();
    CharCliReset();
    CineCliReset();
    CommCliReset();
    GuildCliReset();
    ItemCliReset();
    PartyCliReset();
    TradeCliReset();
    MissionCliContext* mission = MissionCliGetContext();
    MissionCliContextReset(mission);
    mission->stateFlags |= MISSION_STATE_JOINING;
}

const char* CheckClients() {
    if (const char* fault = CharCliCheckState())
        return fault;
    if (const char* fault = ItemCliCheckState())
        return fault;
    if (MissionCliGetMissionId() > MISSIONS || MissionCliGetMap() > MISSION_MAPS)
        return "an instance outside the tables";
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Register();
        return true;
    }();
    (void)registered;
    if (size < 1)
        return 0;
    const size_t step = data[0] ? data[0] : 1;
    s_mapCreated = data[0] & 1;
    std::vector<uint8_t> wire(data + 1, data + size);

    // A context of the input's own: the gadget and cinematic state go with it.
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    ResetClients();
    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, TARGET, CheckClients);
    ResetClients();
    // Item names are composed into the text scratch buffers, which a frame would recycle.
    TextRecycleBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
