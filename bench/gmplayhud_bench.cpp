// The playing screen's frame with its agent windows against the same frame with the interface
// hidden: the game view over the demo map (as gmview_bench flies it, 1280 x 720, on the
// count-only recording back end) among 500 characters (player views on a grid in sight, each
// with a name), the player's health and energy bars, the target frame on one of the characters
// and seven hero commander windows, each showing a character. Every frame the player's and the
// target's health and energy change, so the bars are set anew. Frames alternate between the
// interface shown and hidden by its show type (GmViewShowAll, type 1), 600 in all. Counters:
// both frame times and the ratio (the frame without the interface over the frame with it; goal
// 0.75). The characters have no model file: both sides tick and place the same 500 views.
// Release build; the figures depend on it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "benchagent.h"
#include "benchgameview.h"

#include "engine/agent/agapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/record/recapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avchardata.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewint.h"

namespace {

constexpr uint32_t FRAMES = 600;
constexpr uint32_t WIDTH = 1280, HEIGHT = 720;
constexpr uint32_t FRAME_MS = 33;
constexpr uint32_t CHARACTERS = 500, COLUMNS = 25;
constexpr uint32_t FIRST_AGENT = 100, FIRST_PLAYER = 1000;
constexpr uint32_t PLAYER = FIRST_PLAYER, PLAYER_AGENT = FIRST_AGENT;
constexpr uint32_t TARGET_AGENT = FIRST_AGENT + 260;
constexpr uint32_t COMMANDERS = DLG_AGENT_COMMANDERS;
constexpr uint32_t CODE_ENERGY = 108, CODE_HEALTH = 109, CODE_TARGET = 111;

struct Flight {
    MapshotFlight flight;
    std::vector<MapshotCamera> cameras;
    uint32_t view = 0;
    double hudSeconds = 0, bareSeconds = 0;
    uint32_t commanders = 0, views = 0; // what the interface held
    bool targetShown = false;
};

void Unheard(const AgentNotifyRecord*) {}

// Characters without a character object of the agent engine's client.
void CharFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
                 uint32_t*) {
    *notify = Unheard;
    *client = nullptr;
}

// The stats the bars show: health (1) and energy (0) as fill and low maximum.
void Keep(uint32_t agent, float health, float energy) {
    IAgentView::CCharData* data = AvCharGetData(agent);
    data->m_stats[1] = {0, 0, 1, health, 480};
    data->m_stats[0] = {0, 0, 1, energy, 30};
    data->m_level = 20;
}

void Prepare(void* context) {
    Flight& f = *static_cast<Flight*>(context);
    const uint32_t game = BenchGameViewStart(f.flight.device, WIDTH, HEIGHT);
    MissionCliGetContext()->playerId = PLAYER;
    f.view = FrameCreate(game, 0x80, 6, GmViewProc, 0, nullptr);
    FrameSetDepth(f.view, -1);
    // 500 characters on a grid in front of the camera, the first the player's own.
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, CharFactory);
    const float world[4] = {-8192, -8192, 8192, 8192};
    AgentSetWorldRect(world);
    AgentSetMapServices(&BENCH_OPEN_GROUND);
    for (uint32_t i = 0; i < CHARACTERS; ++i) {
        const uint32_t agent = FIRST_AGENT + i, player = FIRST_PLAYER + i;
        const std::u16string name = u"Wanderer " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                    std::u16string(1, char16_t(u'a' + i / 26 % 26));
        CharCliPlayerAdd(player, agent, CharCliAppearance{}, name.c_str());
        BenchCreateAgent(agent, 500 + 40 * float(i % COLUMNS), 500 + 40 * float(i / COLUMNS), 0);
        AvCreatePlayerView(agent, CHAR_CLASS_PLAYER_BASE + 1, player);
        Keep(agent, 1, 1);
        f.views += AvValidate(agent) != 0;
    }
    AvSetFocusAgent(PLAYER_AGENT);
    for (uint32_t code : {CODE_HEALTH, CODE_ENERGY})
        if (const uint32_t bar = FrameGetChild(f.view, code))
            FrameSendMsg(bar, GM_AGENT_STATUS_MSG_SET_AGENT,
                         reinterpret_cast<const void*>(uintptr_t(PLAYER_AGENT)), nullptr);
    SelectSetManual(TARGET_AGENT);
    for (uint32_t slot = 0; slot < COMMANDERS; ++slot) {
        // Saved open already: opening writes no preference (no event loop here to flush it).
        PrefGetState()
            .windows[s_floatingDialogs[DLG_AGENT_COMMANDER_FIRST + slot].windowPref]
            .flags |= PREF_WINDOW_VISIBLE;
        if (const uint32_t window =
                GmViewOpenDialog(f.view, DLG_AGENT_COMMANDER_FIRST + slot, true, 0)) {
            FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT,
                         reinterpret_cast<const void*>(uintptr_t(FIRST_AGENT + 1 + slot)), nullptr);
            ++f.commanders;
        }
    }
}

void Animate(uint32_t frame) {
    const float health = 0.2f + 0.6f * float(frame % 50) / 50, energy = 1 - health;
    Keep(PLAYER_AGENT, health, energy);
    Keep(TARGET_AGENT, energy, health);
    for (uint32_t slot = 0; slot < COMMANDERS; ++slot)
        Keep(FIRST_AGENT + 1 + slot, health, energy);
}

// Even frames with the interface, odd ones with it hidden by its show type.
void Observe(uint32_t frame, void* context) {
    Flight& f = *static_cast<Flight*>(context);
    const bool hud = (frame & 1) == 0;
    GmViewShowAll(f.view, GM_SHOW_INTERFACE, hud);
    const double seconds =
        BenchGameViewFrame(f.cameras[frame], FRAME_MS, [frame] { Animate(frame); });
    (hud ? f.hudSeconds : f.bareSeconds) += seconds;
    if (frame == 0)
        if (const uint32_t target = FrameGetChild(f.view, CODE_TARGET))
            f.targetShown = FrameIsShown(FrameGetChild(target, 0)) != 0;
    if (frame + 1 < f.cameras.size())
        return;
    AvCharDataClearAll();
    BenchGameViewStop(f.view);
}

void BM_PlayingScreenAgentWindows(benchmark::State& state) {
    double hudSeconds = 0, bareSeconds = 0;
    uint32_t commanders = 0, views = 0;
    bool targetShown = false;
    const uint64_t frames = BenchGameViewFlights<Flight>(
        state, "gmplayhud_bench.dat", FRAMES, WIDTH, HEIGHT, Prepare, Observe, [&](Flight& f) {
            hudSeconds += f.hudSeconds;
            bareSeconds += f.bareSeconds;
            commanders = f.commanders;
            views = f.views;
            targetShown = f.targetShown;
        });
    if (frames == 0)
        return;
    if (commanders != COMMANDERS || views != CHARACTERS || !targetShown)
        state.SkipWithError("the interface did not hold what the benchmark made");
    if (BenchGameViewReportHalves(state, frames, hudSeconds, bareSeconds, "Agent windows",
                                  "the interface", 0.75)) {
        state.counters["commanders"] = commanders;
        state.counters["views"] = views;
    }
}
BENCHMARK(BM_PlayingScreenAgentWindows)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
