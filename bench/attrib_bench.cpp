// The attribute list rebuilt for an agent of all 51 attributes: the list is told of another
// agent (two agents in turn), clears its rows and builds one row of four controls per
// attribute, each with its tooltip, then the frames take one step. Goal: under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "benchframe.h"

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/attributes/attribapi.h"

namespace {

constexpr uint32_t AGENTS[2] = {40, 41};

class ListScene {
public:
    ListScene() {
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        FrameDrawSetDevice(m_device);
        IFrameResetForTests();
        IFrameSetTextDecoder(BenchFrameDecoder());
        IFrameSystemStart(1024, 768);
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
        IFrameResetForTests();
        IFrameSetTextDecoder(nullptr);
        FrameDrawSetDevice(nullptr);
        HandleClose(m_device);
        CharCliReset();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
        RecStop();
    }
    uint32_t m_list = 0;

private:
    PropContext* m_props = nullptr;
    HandleRec* m_device = nullptr;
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
