// The playing screen's frame over the demo map against the map's own frame as tools/mapshot
// draws it, on the count-only recording back end, with one camera. The flight of mapshot runs the
// anchor: each of its frames is the map's update, reflection and main draw and the device's render
// of the list, timed by mapshot. Right after each, on the same map and with the same camera, the
// game view runs one frame of the frame system: tick, pre-render (the camera applied), render
// (the map's update and draws), the view's custom draw (the list rendered) and its HUD
// windows. Counters: both frame times and the ratio (mapshot's time over the view's: above 1
// the view is faster). Release build; the figures depend on it.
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
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/view/gmviewint.h"
#include "mapgendemo.h"
#include "mapshot.h"

namespace {

constexpr uint32_t MAP_ID = BENCH_GAME_VIEW_MAP_ID;
constexpr uint32_t FRAMES = 300;
constexpr uint32_t WIDTH = 320, HEIGHT = 240;
constexpr uint32_t FRAME_MS = 33;

struct Flight {
    MapshotFlight flight;
    std::vector<MapshotCamera> cameras;
    uint32_t view = 0;
    double viewSeconds = 0;
};

// The view's frames that reached the scene's draw and its post-processing pass, and the
// models its draw lists held there.
uint64_t s_mapDraws = 0, s_postProcess = 0, s_drawnModels = 0;

void CountStep(GmViewStep step) {
    s_mapDraws += step == GmViewStep::MapDraw;
    s_postProcess += step == GmViewStep::PostProcess;
    if (step == GmViewStep::PostProcess)
        s_drawnModels += GmViewGetState().drawList.Count();
}

// On the flight's device and map: the frame system as the program starts it and the game view
// made as the shell makes it, in a game map.
void Prepare(void* context) {
    Flight& f = *static_cast<Flight*>(context);
    const uint32_t game = BenchGameViewStart(f.flight.device, WIDTH, HEIGHT);
    f.view = FrameCreate(game, 0x80, 6, GmViewProc, 0, nullptr);
    FrameSetDepth(f.view, -1);
}

// The view's frame with the camera of the mapshot frame just drawn.
void Observe(uint32_t frame, void* context) {
    Flight& f = *static_cast<Flight*>(context);
    f.viewSeconds += BenchGameViewFrame(f.cameras[frame], FRAME_MS, [] {});
    if (frame + 1 < f.cameras.size())
        return;
    BenchGameViewStop(f.view);
}

void BM_GameViewFrame(benchmark::State& state) {
    double mapshotSeconds = 0, viewSeconds = 0;
    uint64_t mapshotModels = 0;
    s_mapDraws = s_postProcess = s_drawnModels = 0;
    GmViewSetStepTrace(CountStep);
    const uint64_t frames = BenchGameViewFlights<Flight>(
        state, "gmview_bench.dat", FRAMES, WIDTH, HEIGHT, Prepare, Observe, [&](Flight& f) {
            for (const MapshotFrame& frame : f.flight.frames) {
                mapshotSeconds += frame.seconds;
                for (uint32_t models : frame.layerModels)
                    mapshotModels += models;
            }
            viewSeconds += f.viewSeconds;
        });
    GmViewSetStepTrace(nullptr);
    if (frames && viewSeconds > 0) {
        // Both sides draw the same scene: the models per frame and the view's passes agree.
        state.counters["mapshot_models"] = double(mapshotModels) / double(frames);
        state.counters["hv_models"] = double(s_drawnModels) / double(frames);
        state.counters["hv_draws"] = double(s_mapDraws) / double(frames);
        state.counters["hv_postfx"] = double(s_postProcess) / double(frames);
        state.counters["hv_ms"] = viewSeconds * 1e3 / double(frames);
        state.counters["mapshot_ms"] = mapshotSeconds * 1e3 / double(frames);
        state.counters["ratio"] = mapshotSeconds / viewSeconds;
    }
}
BENCHMARK(BM_GameViewFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
