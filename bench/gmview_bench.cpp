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

#include "benchheadless.h"
#include "benchmaparchive.h"

#include "base/rtl/exe/fileapi.h"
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
#include "hv/ui/game/gmviewint.h"
#include "mapgendemo.h"
#include "mapshot.h"

namespace {

constexpr uint32_t MAP_ID = 0x7401, FIRST_FILE = 0x7410;
constexpr uint32_t FRAMES = 300;
constexpr uint32_t WIDTH = 320, HEIGHT = 240;
constexpr uint32_t FRAME_MS = 33;

bool WriteMap(BenchMapArchive* archive) {
    if (!archive->Open("gmview_bench.dat"))
        return false;
    const mapgen::DemoFiles files = mapgen::DemoFileIds(FIRST_FILE);
    mapgen::Output output;
    bool ok = mapgen::Build(mapgen::DemoMap(files), &output) &&
              BenchMapArchive::Write(MAP_ID, output.container);
    for (const auto& [id, bytes] : mapgen::DemoMapFiles(files))
        ok = ok && BenchMapArchive::Write(id, bytes);
    return ok;
}

// A still camera low over the hills, looking as a following camera would: both sides draw
// the same settled scene every frame (a moving camera would leave the map's per-camera work to
// whichever side draws a new position first).
std::vector<MapshotCamera> Route() {
    const float eye[3] = {0, 0, -1100}, target[3] = {900, 900, -200};
    return std::vector<MapshotCamera>(FRAMES, MapshotCameraAt(eye, target));
}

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
    static const FrameTextDecoder s_decoder = {BenchDecode, BenchCancelDecode};
    FrameDrawSetDevice(f.flight.device);
    IFrameResetForTests();
    IFrameSetTextDecoder(&s_decoder);
    IFrameSystemStart(WIDTH, HEIGHT);
    PrefStateReset();
    PrefGetState().initialized = 1;
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    ManagerCreate();
    SelectInit();
    const uint32_t game = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(game, {0, 0}, {float(WIDTH), float(HEIGHT)});
    f.view = FrameCreate(game, 0x80, 6, GmViewProc, 0, nullptr);
    FrameSetDepth(f.view, -1);
}

// The view's frame with the camera of the mapshot frame just drawn.
void Observe(uint32_t frame, void* context) {
    Flight& f = *static_cast<Flight*>(context);
    const MapshotCamera& camera = f.cameras[frame];
    GmViewState& state = GmViewGetState();
    std::copy(camera.eye, camera.eye + 3, state.eye);
    std::copy(camera.target, camera.target + 3, state.target);
    state.fov = camera.fov;
    const auto start = std::chrono::steady_clock::now();
    IFrameOnTick(FRAME_MS);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
    f.viewSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    BenchAnswerDecodes();
    if (frame + 1 < f.cameras.size())
        return;
    // The last frame: the view goes while its map and device are still there.
    FrameDestroy(f.view);
    SelectShutdown();
    ManagerDestroy();
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    FrameDrawSetDevice(nullptr);
}

void BM_GameViewFrame(benchmark::State& state) {
    BenchMapArchive archive;
    if (!WriteMap(&archive)) {
        state.SkipWithError("the demo map could not be written");
        return;
    }
    ImgStartup();
    RecStart(RecProfile());
    RecSetCountOnly(true);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(MAP_ID, name);
    double mapshotSeconds = 0, viewSeconds = 0;
    uint64_t frames = 0, mapshotModels = 0;
    s_mapDraws = s_postProcess = s_drawnModels = 0;
    GmViewSetStepTrace(CountStep);
    for (auto _ : state) {
        Flight f;
        f.cameras = Route();
        MapshotFlyOptions options;
        options.capture = false;
        options.prepare = Prepare;
        options.observe = Observe;
        options.context = &f;
        std::string error;
        if (!MapshotFly(name, f.cameras, WIDTH, HEIGHT, options, &f.flight, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (const MapshotFrame& frame : f.flight.frames) {
            mapshotSeconds += frame.seconds;
            for (uint32_t models : frame.layerModels)
                mapshotModels += models;
        }
        viewSeconds += f.viewSeconds;
        frames += f.flight.frames.size();
    }
    RecStop();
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
