// The playing screen's frame with this HUD against the same frame without it: the game view
// over the demo map (as gmview_bench flies it, 1280 x 720, on the count-only recording back end),
// its chat log holding 512 passive lines and its skill bar's eight slots animating adrenaline,
// pending and recharge every frame; frames alternate between the HUD shown and the chat and the
// skill bar hidden, 600 in all. Counters: both frame times and the ratio (the frame without the
// HUD over the frame with it; goal 0.8). Release build; the figures depend on it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "benchgameview.h"

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/record/recapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/chat/gmchatlog.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/game/view/gmviewint.h"
#include "mapgendemo.h"
#include "mapshot.h"

namespace {

constexpr uint32_t MAP_ID = BENCH_GAME_VIEW_MAP_ID;
constexpr uint32_t FRAMES = 600;
constexpr uint32_t WIDTH = 1280, HEIGHT = 720;
constexpr uint32_t PLAYER = 3, AGENT = 10;
constexpr uint32_t SKILLS_SHOWN[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t AGENT_WORD = AGENT;
constexpr uint32_t FRAME_MS = 33;

struct Flight {
    MapshotFlight flight;
    std::vector<MapshotCamera> cameras;
    uint32_t view = 0;
    double hudSeconds = 0, bareSeconds = 0;
    uint32_t logLines = 0, slotSkill = 0; // what the HUD held
};

// On the flight's device and map: the frame system as the program starts it and the game view
// made as the shell makes it, in a game map.
void Prepare(void* context) {
    Flight& f = *static_cast<Flight*>(context);
    const uint32_t game = BenchGameViewStart(f.flight.device, WIDTH, HEIGHT);
    // The player and its bar before the view, which gives the bar its agent when it makes it.
    MissionCliGetContext()->playerId = PLAYER;
    CharCliPlayerAdd(PLAYER, AGENT, CharCliAppearance{}, u"Aria");
    const uint32_t copies[8] = {};
    CharCliHotKeySetAllFromServer(AGENT, 8, SKILLS_SHOWN, copies, 1);
    f.view = FrameCreate(game, 0x80, 6, GmViewProc, 0, nullptr);
    FrameSetDepth(f.view, -1);
    FrameSendMsg(FrameGetChild(f.view, 101), GM_SKILL_BAR_MSG_SET_AGENT,
                 reinterpret_cast<const void*>(uintptr_t(AGENT)), nullptr);
    // 512 passive lines in the chat log.
    const uint32_t log = FrameGetChild(FrameGetChild(f.view, 12), GM_CHAT_LOG);
    const std::u16string line = TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_STR1, u"Aria",
                                                 TEXT_PARAM_STR1 + 1, u"Looking for a healer", 0);
    for (uint32_t i = 0; log && i < CHAT_LOG_SIZE; ++i)
        GmChatLogAddLine(log, 3, line.c_str(), 0, false);
    f.logLines = log ? GmChatLogGetCount(log) : 0;
    const uint32_t slot = FrameGetChild(FrameGetChild(f.view, 101), 0);
    f.slotSkill =
        slot ? GmCtlSkillImageGetState(FrameGetChild(slot, GM_SKILL_SLOT_IMAGE)).skill : 0;
}

// The slots' animations of one frame: every hot key's recharge runs down, pending flips and
// the adrenaline display moves.
void Animate(uint32_t frame) {
    for (uint32_t key = 0; key < 8; ++key) {
        const struct {
            uint32_t agent, skill, copy;
            float remaining, total;
        } recharge = {AGENT, SKILLS_SHOWN[key], 0, float(600 - frame) / 30.0f, 20.0f};
        FrameBroadcastMsg(UI_MSG_CHAR_SKILL_RECHARGE, &recharge, nullptr);
        const uint32_t pending[4] = {AGENT, SKILLS_SHOWN[key], 0, (frame / 8 + key) & 1};
        FrameBroadcastMsg(UI_MSG_CHAR_SKILL_PENDING, pending, nullptr);
    }
    FrameBroadcastMsg(UI_MSG_CHAR_ADRENALINE, &AGENT_WORD, nullptr);
}

// The view's frame with the camera of the mapshot frame just drawn: even frames with the HUD,
// odd ones with the chat and the skill bar hidden.
void Observe(uint32_t frame, void* context) {
    Flight& f = *static_cast<Flight*>(context);
    const bool hud = (frame & 1) == 0;
    for (uint32_t child : {12u, 101u})
        if (uint32_t id = FrameGetChild(f.view, child))
            FrameShow(id, hud ? 1 : 0);
    const double seconds =
        BenchGameViewFrame(f.cameras[frame], FRAME_MS, [frame] { Animate(frame); });
    (hud ? f.hudSeconds : f.bareSeconds) += seconds;
    if (frame + 1 < f.cameras.size())
        return;
    BenchGameViewStop(f.view);
}

void BM_HudFrame(benchmark::State& state) {
    double hudSeconds = 0, bareSeconds = 0;
    uint32_t logLines = 0, slotSkill = 0;
    const uint64_t frames = BenchGameViewFlights<Flight>(
        state, "gmhudframe_bench.dat", FRAMES, WIDTH, HEIGHT, Prepare, Observe, [&](Flight& f) {
            hudSeconds += f.hudSeconds;
            bareSeconds += f.bareSeconds;
            logLines = f.logLines;
            slotSkill = f.slotSkill;
        });
    if (BenchGameViewReportHalves(state, frames, hudSeconds, bareSeconds, "HUD frame", "the HUD",
                                  0.8)) {
        state.counters["log_lines"] = logLines;
        state.counters["slot0_skill"] = slotSkill;
    }
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
