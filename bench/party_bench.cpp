// The party windows headless: the party window of a game map with a full party (8 players,
// 7 heroes, 4 henchmen, 20 allies and pets) drawn frame after frame against the same window
// over an empty roster; and roster churn, party events through the party client's handlers
// into the roster and the window's size update, against a plain frame list whose items do
// nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "benchheadless.h"
#include "benchpair.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/party/ptapi.h"
#include "net/msg/msgapi.h"

namespace {

constexpr uint32_t OWN = 1;
constexpr uint32_t OWN_PLAYER = 100;
constexpr uint32_t CHURN_EVENTS = 10000;

// A received party record through its row's handler, as the channel dispatches it.
void Dispatch(uint32_t id, std::initializer_list<uint32_t> fields) {
    static const MsgRecvEntry* s_table = nullptr;
    static unsigned s_count = 0;
    if (!s_table)
        s_table = PartyCliRecvTable(&s_count);
    std::vector<uint8_t> record(4 * (fields.size() + 1) + 64);
    StoreU32(record.data(), id);
    size_t at = 4;
    for (uint32_t field : fields) {
        StoreU32(record.data() + at, field);
        at += 4;
    }
    for (unsigned i = 0; i < s_count; ++i) {
        if (s_table[i].cmds[0] == id) {
            s_table[i].dispatch(record.data(), nullptr);
            return;
        }
    }
}

// The own party in a game map: players, the own player's heroes, henchmen, allies and pets.
void BuildParty() {
    PartyCliReset();
    PartyCliSetBroadcastForTest(nullptr);
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    MissionCliGetContext()->playerId = OWN_PLAYER;
    PartyCliOnBuildBegin(OWN);
    for (uint32_t n = 0; n < 8; ++n)
        PartyCliOnPlayerAdd(OWN, OWN_PLAYER + n, PARTY_PLAYER_FLAG0);
    for (uint32_t n = 0; n < 7; ++n)
        PartyCliOnHeroAdd(OWN, OWN_PLAYER, 200 + n, 1 + n, 0);
    for (uint32_t n = 0; n < 4; ++n)
        PartyCliOnHenchmanAdd(OWN, 300 + n, u"Hench", 0, 0);
    PartyCliOnBuildEnd(OWN);
    PartyCliOnOwnParty(OWN, 1);
    CharCliMonsterClassSet(1, {{0, 0, 0, 0, 0, 0, 0, 0}}, u"ally");
    for (uint32_t n = 0; n < 20; ++n) {
        CharCliDisplayAdd(400 + n, 0, CHAR_CLASS_MONSTER_BASE + 1);
        if (n % 2)
            CharCliPetAdd(400 + n, 0, u"Pet", 0, 0, 0);
        PartyCliAddTeamAgent(OWN, 400 + n);
    }
}

uint32_t EmptyPage(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// The host's own frame: a dialog over a roster that shows nothing.
uint32_t EmptyWindow(uint32_t parent) {
    const uint32_t frame = FrameCreate(parent, 0x20, 90, EmptyPage, 0, nullptr);
    const CtlViewPageDesc page = {0, PartyRosterProc, 99};
    FrameCreate(frame, 0x20380, 0, CtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    FrameSetRect(frame, {400, 100}, {300, 500});
    return frame;
}

void BM_PartyWindowFrame(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        CBenchHeadless headless;
        BuildParty();
        const uint32_t host = FrameCreate(0, 0, 1, EmptyPage, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        const uint32_t window = FrameCreate(host, 0x20, 89, PtFrameProc, 0, u"Party");
        FrameSetRect(window, {100, 100}, {300, 500});
        const uint32_t empty = EmptyWindow(host);
        // Each side's window is shown and drawn before the clock starts (the show, the other
        // window's hide and the first frame that builds the models); the timed run is the
        // steady frames a player sees.
        constexpr int FRAMES = 50;
        CBenchPair pair;
        for (auto _ : state) {
            pair.RunPrepared(
                [&] { BenchShowOnly(window, empty); }, [&] { BenchRenderSteps(FRAMES); },
                [&] { BenchShowOnly(empty, window); }, [&] { BenchRenderSteps(FRAMES); });
        }
        pair.Report(state, 0, "empty");
        if (pair.ProjectSeconds() > 0)
            state.counters["hv_fps"] = FRAMES * double(state.iterations()) / pair.ProjectSeconds();
        FrameDestroy(host);
        PartyCliReset();
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_PartyWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_RosterChurn(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        CBenchHeadless headless;
        BuildParty();
        const uint32_t host = FrameCreate(0, 0, 1, EmptyPage, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        const uint32_t window = FrameCreate(host, 0x20, 89, PtFrameProc, 0, u"Party");
        FrameSetRect(window, {100, 100}, {300, 500});
        const uint32_t list = FrameCreate(host, 0x300, 2, CtlFrameListProc, 0, nullptr);
        CBenchPair pair;
        for (auto _ : state) {
            pair.Run(
                [&] {
                    // Each round adds and removes a player, a hero and a henchman: six events.
                    for (uint32_t n = 0; n < CHURN_EVENTS / 6; ++n) {
                        Dispatch(PARTY_SRV_PLAYER_ADD, {OWN, 500, 1});
                        Dispatch(PARTY_SRV_HERO_ADD, {OWN, 500, 600, 3, 0});
                        // The name is an area of 20 units: ten slots of zeros.
                        Dispatch(PARTY_SRV_HENCHMAN_ADD,
                                 {OWN, 700, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
                        Dispatch(PARTY_SRV_HENCHMAN_REMOVE, {OWN, 700});
                        Dispatch(PARTY_SRV_HERO_REMOVE, {OWN, 500, 600});
                        Dispatch(PARTY_SRV_PLAYER_REMOVE, {OWN, 500});
                    }
                    // The window's size update is part of the work: its notices and placement.
                    IFramePlacementPass();
                },
                [&] {
                    for (uint32_t n = 0; n < CHURN_EVENTS / 2; ++n) {
                        CtlFrameListAddItem(list, 0, 500, EmptyPage, 0);
                        CtlFrameListRemoveItem(list, 500);
                    }
                    IFramePlacementPass();
                });
        }
        pair.Report(state, 0, "framelist");
        if (pair.ProjectSeconds() > 0)
            state.counters["hv_events_per_s"] =
                double(CHURN_EVENTS) * double(state.iterations()) / pair.ProjectSeconds();
        FrameDestroy(host);
        PartyCliReset();
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_RosterChurn)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
