// The start menu's popup from the press on its bar to the first painted frame, in an outpost
// with every item usable: 18 of its 20 rows (15 items and the 3 separators; items 11 and 13 are
// never shown in an outpost, and no situation shows all 17). The press and release on the bar,
// the popup built and laid out, its texts answered, one frame step with the device's end of
// frame. The popup is closed again outside the timing. Processor time of the calling thread.
// Goal: under 2 ms.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "benchframe.h"

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"

namespace {

constexpr size_t OUTPOST_ROWS = 18;
constexpr float BAR_X = 20, BAR_Y = 10, BAR_W = 84, BAR_H = 21;

double ThreadSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

FrameMouseMsg Mouse(uint32_t buttons, float x, float y) {
    return {0, 0, x / 1024.0f, y / 768.0f, 0, buttons, 0};
}

class MenuScene {
public:
    MenuScene() {
        PrefStateReset();
        PrefGetState().initialized = 1;
        MissionCliResetForTest();
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        GmStartMenuForceAvailableForTest(true, (1u << START_MENU_ITEMS) - 1);
        m_bar = FrameCreate(0, 0, 110, GmStartMenuBarProc, 0, nullptr);
        FrameSetRect(m_bar, {BAR_X, BAR_Y}, {BAR_W, BAR_H});
        BenchFrameStep(false);
    }
    ~MenuScene() {
        GmStartMenuForceAvailableForTest(false, 0);
        m_frames.StopFrames();
        BenchClearDecodes();
        MissionCliResetForTest();
    }
    void Press() const {
        const float x = BAR_X + BAR_W / 2, y = BAR_Y + BAR_H / 2;
        IFrameMouseDown(Mouse(1, x, y), x / 1024.0f, y / 768.0f);
        IFrameMouseUp(Mouse(0, x, y), x / 1024.0f, y / 768.0f);
    }
    uint32_t Popup() const { return FrameGetChild(m_bar, GM_START_MENU_BAR_POPUP); }
    uint32_t m_bar = 0;

private:
    BenchFrameSystem m_frames{BenchFrameDecoder(), BenchProps::INTERACTIVE};
};

void BM_StartMenuPopupToFirstFrame(benchmark::State& state) {
    MenuScene scene;
    size_t entries = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        scene.Press();
        BenchAnswerDecodes();
        BenchFrameStep(true);
        state.SetIterationTime(ThreadSeconds() - start);
        const uint32_t popup = scene.Popup();
        if (!popup) {
            state.SkipWithError("the press opened no popup");
            break;
        }
        entries = FrameLookup(popup)->children.size();
        FrameSendMsg(scene.m_bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
        BenchFrameStep(false);
        TextRecycleBuffers();
    }
    state.counters["entries"] = double(entries);
    if (entries != OUTPOST_ROWS)
        state.SkipWithError("the popup does not hold the outpost's 18 rows");
}
BENCHMARK(BM_StartMenuPopupToFirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
