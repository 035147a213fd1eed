// The attribute list rebuilt for an agent of all 51 attributes: the list is told of another
// agent (two agents in turn), clears its rows and builds one row of four controls per
// attribute, each with its tooltip, then the frames take one step. Goal: under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "benchframe.h"

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/attributes/attribapi.h"

namespace {

constexpr uint32_t AGENTS[2] = {40, 41};

class ListScene {
public:
    ListScene() {
        CharCliReset();
        uint32_t ids[CHAR_ATTRIBS], levels[CHAR_ATTRIBS], values[CHAR_ATTRIBS];
        for (uint32_t i = 0; i < CHAR_ATTRIBS; ++i)
            ids[i] = i, levels[i] = 1 + i % 12, values[i] = 1 + i % 14;
        for (uint32_t agent : AGENTS) {
            CharCliAttribStateAdd(agent, 20, 200);
            CharCliAttribSetAll(agent, CHAR_ATTRIBS, ids, levels, values);
        }
        m_list = FrameCreate(0, 0, 1, AttribListProc, 0, nullptr);
        FrameSetRect(m_list, {100, 100}, {320, 500});
        BenchFrameStep(false);
    }
    ~ListScene() {
        m_frames.StopFrames();
        CharCliReset();
    }

    uint32_t m_list = 0;

private:
    BenchFrameSystem m_frames{BenchFrameDecoder(), BenchProps::INTERACTIVE};
};

void BM_AttribListRebuild51(benchmark::State& state) {
    ListScene scene;
    uint32_t turn = 0;
    for (auto _ : state) {
        const uint32_t agent = AGENTS[turn++ % 2];
        FrameSendMsg(scene.m_list, ATTRIB_LIST_MSG_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
        BenchAnswerDecodes();
        BenchFrameStep(false);
        TextRecycleBuffers();
    }
    state.counters["rows"] = CHAR_ATTRIBS;
}
BENCHMARK(BM_AttribListRebuild51)->Unit(benchmark::kMicrosecond);

} // namespace
