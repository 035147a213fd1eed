// The tournament window's party view headless: a running tournament (list type 2) whose
// instance holds 512 parties in 256 pairs, the party list rebuilt (the view's redraw) and laid
// out, rebuilds per second, against creating and destroying 1,024 bare frames. The case
// redraws the same records; the second case, printed beside it, gives every party a new round
// score before each redraw (outside the clock), so every row has a text to set again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "benchheadless.h"
#include "benchpair.h"
#include "engine/frame/frameapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/autotourn/atntest.h"

namespace {

constexpr uint32_t TOURNAMENT = 7;
constexpr uint32_t PARTIES = 512;
constexpr uint32_t BARE_FRAMES = 1024;

uint32_t BareProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

void TournamentPartyView(benchmark::State& state, bool scoresChange) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSimStart(134000000000000000ull, atntest::START_MS);
    TimeSimEnable();
    {
        CBenchHeadless headless;
        // The preferences as the window reads them: defaults, nothing stored.
        PrefStateReset();
        PrefGetState().initialized = 1;
        MissionCliResetForTest();
        AtnContextCreate();
        atntest::Add({.id = TOURNAMENT, .instances = 2, .rounds = 9, .round = 2});
        // Neighbours name each other: every party is one of a pair.
        std::vector<atntest::Party> parties;
        for (uint32_t n = 0; n < PARTIES; ++n) {
            atntest::Party party;
            party.name = u"Party " + std::u16string(1, char16_t(u'A' + n % 26)) +
                         std::u16string(1, char16_t(u'a' + n / 26 % 26));
            party.opponent = int32_t(n ^ 1);
            party.seed = n + 1;
            parties.push_back(party);
        }
        atntest::Parties(TOURNAMENT, 1, parties);
        const uint32_t host = FrameCreate(0, 0, 1, BareProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        const uint32_t window = FrameCreate(host, 0x20, 9, AtnMainProc, 0, nullptr);
        FrameSetRect(window, {100, 50}, {600, 700});
        BenchRenderStep();
        const uint32_t shown[1] = {TOURNAMENT};
        FrameSendMsg(window, ATN_MAIN_MSG_SHOW, shown, nullptr);
        BenchRenderStep();
        const uint32_t view = FrameGetChild(window, ATN_MAIN_PARTIES);
        AtnViewState viewState = {};
        FrameSendMsg(view, ATN_VIEW_MSG_STATE, nullptr, &viewState);
        if (viewState.listType != 2) {
            state.SkipWithError("the party view does not show list type 2");
        } else {
            const uint32_t bareParent = FrameCreate(host, 0x300, 2, BareProc, 0, nullptr);
            CBenchPair pair(BENCH_THREAD_CPU);
            for (auto _ : state) {
                pair.RunPrepared(
                    [&] {
                        if (!scoresChange)
                            return;
                        for (auto& match : atntest::Round(TOURNAMENT, 1).matches)
                            ++match->values[ATN_PARTY_ROUND_FIRST];
                    },
                    [&] {
                        FrameSendMsg(view, ATN_VIEW_MSG_REDRAW, nullptr, nullptr);
                        BenchRenderStep();
                    },
                    [] {},
                    [&] {
                        std::vector<uint32_t> frames(BARE_FRAMES);
                        for (uint32_t n = 0; n < BARE_FRAMES; ++n)
                            frames[n] = FrameCreate(bareParent, 0x300, n, BareProc, 0, nullptr);
                        BenchRenderStep();
                        for (uint32_t frame : frames)
                            FrameDestroy(frame);
                        BenchRenderStep();
                    });
            }
            pair.Report(state, 0, "bare_frames");
            if (pair.ProjectSeconds() > 0)
                state.counters["hv_rebuilds_per_s"] =
                    double(state.iterations()) / pair.ProjectSeconds();
        }
        FrameDestroy(host);
        AtnContextDestroy();
        MissionCliResetForTest();
        PrefStateReset();
    }
    TimeSimDisable();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
void BM_TournamentPartyView(benchmark::State& state) {
    TournamentPartyView(state, false);
}
void BM_TournamentPartyViewScoresChange(benchmark::State& state) {
    TournamentPartyView(state, true);
}
BENCHMARK(BM_TournamentPartyView)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_TournamentPartyViewScoresChange)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

BENCHMARK_MAIN();
