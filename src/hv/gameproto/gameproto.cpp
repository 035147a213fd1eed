/*
 * Gathers the message descriptions of the base net client and of eleven game modules into one send
 * list and one receive list. Both lists are built together the first time either is asked for,
 * then kept unchanged for later calls. The registrars come from a constant array of their own, so
 * fetching them doesn't build the lists. Slot registration is a separate call.
 */
#include "hv/gameproto/gameproto.h"

#include <vector>

#include "engine/agent/agapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/comm/commapi.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/trade/cli/trdcliapi.h"

namespace {

using DescsProc = const MsgSendEntry* (*)(unsigned* count);

struct GameModule {
    NetCliRegistrar registrar;
    DescsProc send;
    DescsProc recv;
};

// This order is also the order of the modules' rows in the joined lists.
const GameModule MODULES[] = {
    {AccountCliRegisterChannel, AccountCliSendDescs, AccountCliRecvDescs},
    {CharCliRegisterChannel, CharCliSendDescs, CharCliRecvDescs},
    {CineCliRegisterChannel, CineCliSendDescs, CineCliRecvDescs},
    {CommCliRegisterChannel, CommCliSendDescs, CommCliRecvDescs},
    {GadgetCliRegisterChannel, GadgetCliSendDescs, GadgetCliRecvDescs},
    {GuildCliRegisterChannel, GuildCliSendDescs, GuildCliRecvDescs},
    {ItemCliRegisterChannel, ItemCliSendDescs, ItemCliRecvDescs},
    {MissionCliRegisterChannel, MissionCliSendDescs, MissionCliRecvDescs},
    {PartyCliRegisterChannel, PartyCliSendDescs, PartyCliRecvDescs},
    {TradeCliRegisterChannel, TradeCliSendDescs, TradeCliRecvDescs},
    {AgentMsgRegister, AgentMsgSendDescs, AgentMsgRecvDescs},
};

const NetCliRegistrar REGISTRARS[] = {
    AccountCliRegisterChannel, CharCliRegisterChannel,    CineCliRegisterChannel,
    CommCliRegisterChannel,    GadgetCliRegisterChannel,  GuildCliRegisterChannel,
    ItemCliRegisterChannel,    MissionCliRegisterChannel, PartyCliRegisterChannel,
    TradeCliRegisterChannel,   AgentMsgRegister};
// Compares lengths only: a module added to one array alone fails to compile, but a wrong entry in
// an equal count does not.
static_assert(sizeof(REGISTRARS) / sizeof(REGISTRARS[0]) == sizeof(MODULES) / sizeof(MODULES[0]));

struct Descs {
    std::vector<MsgSendEntry> send;
    std::vector<MsgSendEntry> recv;
};

// A module without rows, such as the gadget client's send side, adds nothing.
void Append(std::vector<MsgSendEntry>* out, const MsgSendEntry* entries, unsigned count) {
    out->insert(out->end(), entries, entries + count);
}

// Built on first use, never by a static initialiser.
const Descs& All() {
    // A local static is initialised once, even if several threads arrive together, and being const
    // it never reallocates, so pointers into it stay valid.
    static const Descs s_descs = [] {
        Descs descs;
        // The base rows go in ahead of those of the modules.
        Append(&descs.send, NetCliGameSendDescs(), NETCLI_GAME_SEND_COUNT);
        Append(&descs.recv, NetCliGameRecvDescs(), NETCLI_GAME_RECV_COUNT);
        for (const GameModule& module : MODULES) {
            unsigned count = 0;
            const MsgSendEntry* send = module.send(&count);
            Append(&descs.send, send, count);
            const MsgSendEntry* recv = module.recv(&count);
            Append(&descs.recv, recv, count);
        }
        return descs;
    }();
    return s_descs;
}

} // namespace

const NetCliRegistrar* GameProtoRegistrars(unsigned* count) {
    *count = sizeof(REGISTRARS) / sizeof(REGISTRARS[0]);
    return REGISTRARS;
}

// Only these two modules have a slot registered here; the registrars don't do it.
void GameProtoRegisterSlots() {
    CineCliRegisterSlot();
    GadgetCliRegisterSlot();
}

// May be the call that builds both lists. The caller gets a view into static storage and must not
// free it.
const MsgSendEntry* GameProtoSendDescs(unsigned* count) {
    *count = unsigned(All().send.size());
    return All().send.data();
}

const MsgSendEntry* GameProtoRecvDescs(unsigned* count) {
    *count = unsigned(All().recv.size());
    return All().recv.data();
}
