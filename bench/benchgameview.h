// The game view's benchmarks: the demo map written into a benchmark archive, the still camera
// they fly, and the frame system started as the program starts it around a view in a game map.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchheadless.h"
#include "benchmaparchive.h"

#include "base/file/fileapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/view/gmviewint.h"
#include "mapgendemo.h"
#include "mapshot.h"

constexpr uint32_t BENCH_GAME_VIEW_MAP_ID = 0x7401;
constexpr uint32_t BENCH_GAME_VIEW_FIRST_FILE = 0x7410;

inline bool BenchGameViewWriteMap(BenchMapArchive* archive, const char* archiveName) {
    if (!archive->Open(archiveName))
        return false;
    const mapgen::DemoFiles files = mapgen::DemoFileIds(BENCH_GAME_VIEW_FIRST_FILE);
    mapgen::Output output;
    bool ok = mapgen::Build(mapgen::DemoMap(files), &output) &&
              BenchMapArchive::Write(BENCH_GAME_VIEW_MAP_ID, output.container);
    for (const auto& [id, bytes] : mapgen::DemoMapFiles(files))
        ok = ok && BenchMapArchive::Write(id, bytes);
    return ok;
}

// A still camera low over the hills, looking as a following camera would: both sides draw
// the same settled scene every frame (a moving camera would leave the map's per-camera work to
// whichever side draws a new position first).
inline std::vector<MapshotCamera> BenchGameViewRoute(uint32_t frames) {
    const float eye[3] = {0, 0, -1100}, target[3] = {900, 900, -200};
    return std::vector<MapshotCamera>(frames, MapshotCameraAt(eye, target));
}

// On the flight's device: the frame system as the program starts it, in a game map, with the
// agent view's manager; the "Game" frame the view goes into.
inline uint32_t BenchGameViewStart(HandleRec* device, uint32_t width, uint32_t height) {
    static const FrameTextDecoder s_decoder = {BenchDecode, BenchCancelDecode};
    FrameDrawSetDevice(device);
    IFrameResetForTests();
    IFrameSetTextDecoder(&s_decoder);
    IFrameSystemStart(width, height);
    PrefStateReset();
    PrefGetState().initialized = 1;
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    ManagerCreate();
    SelectInit();
    // The game interface's context, as the interface makes it before the view.
    if (!GmContextExists())
        GmContextCreate();
    const uint32_t game = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(game, {0, 0}, {float(width), float(height)});
    return game;
}

// The demo map written and the count-only recording back end started, with the map's archive
// path for the flights; false (the benchmark told why) when the map could not be written.
inline bool BenchGameViewOpen(benchmark::State& state, BenchMapArchive* archive,
                              const char* archiveName, char16_t mapName[FILE_ID_PATH_CHARS]) {
    if (!BenchGameViewWriteMap(archive, archiveName)) {
        state.SkipWithError("the demo map could not be written");
        return false;
    }
    ImgStartup();
    RecStart(RecProfile());
    RecSetCountOnly(true);
    FileIdToPath(BENCH_GAME_VIEW_MAP_ID, mapName);
    return true;
}

// After the last frame: the view goes while its map and device are still there.
inline void BenchGameViewStop(uint32_t view) {
    FrameDestroy(view);
    SelectShutdown();
    ManagerDestroy();
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    FrameDrawSetDevice(nullptr);
    if (GmContextExists())
        GmContextDestroy();
}

// One flight over the map without pictures, the benchmark's hooks run in it; false (the
// benchmark told why) when the map could not be flown.
inline bool BenchGameViewFly(benchmark::State& state, const char16_t* mapName,
                             const std::vector<MapshotCamera>& cameras, uint32_t width,
                             uint32_t height, void (*prepare)(void*),
                             void (*observe)(uint32_t, void*), void* context,
                             MapshotFlight* flight) {
    MapshotFlyOptions options;
    options.capture = false;
    options.prepare = prepare;
    options.observe = observe;
    options.context = context;
    std::string error;
    if (MapshotFly(mapName, cameras, width, height, options, flight, &error))
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

// One frame of the view with the camera of the mapshot frame just drawn: the camera applied,
// then (timed) what the benchmark adds, tick and pre-render and render; the seconds it took.
template <class Before>
double BenchGameViewFrame(const MapshotCamera& camera, uint32_t frameMs, Before before) {
    GmViewState& state = GmViewGetState();
    std::copy(camera.eye, camera.eye + 3, state.eye);
    std::copy(camera.target, camera.target + 3, state.target);
    state.fov = camera.fov;
    const auto start = std::chrono::steady_clock::now();
    before();
    IFrameOnTick(frameMs);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    BenchAnswerDecodes();
    return seconds;
}

// Flights over the demo map until the benchmark has its iterations: each a fresh Flight (with
// the members `flight` and `cameras`) flown along the still route, then handed to `after`. The
// frames flown in all; 0 (the benchmark told why) when the map could not be written or flown.
// The recording back end is stopped at the end.
template <class Flight, class After>
uint64_t BenchGameViewFlights(benchmark::State& state, const char* archiveName, uint32_t frames,
                              uint32_t width, uint32_t height, void (*prepare)(void*),
                              void (*observe)(uint32_t, void*), After after) {
    BenchMapArchive archive;
    char16_t name[FILE_ID_PATH_CHARS];
    if (!BenchGameViewOpen(state, &archive, archiveName, name))
        return 0;
    uint64_t flown = 0;
    for (auto _ : state) {
        Flight f;
        f.cameras = BenchGameViewRoute(frames);
        if (!BenchGameViewFly(state, name, f.cameras, width, height, prepare, observe, &f,
                              &f.flight))
            break;
        after(f);
        flown += f.flight.frames.size();
    }
    RecStop();
    return flown;
}

// The figures of flights whose even frames show a part of the interface and odd ones hide it:
// both frame times and the ratio (without over with) as counters and a printed line naming the
// part and the goal. False when nothing was timed.
inline bool BenchGameViewReportHalves(benchmark::State& state, uint64_t frames, double withSeconds,
                                      double withoutSeconds, const char* title, const char* part,
                                      double goal) {
    if (frames == 0 || withSeconds <= 0)
        return false;
    state.counters["hud_ms"] = withSeconds * 1e3 / double(frames / 2);
    state.counters["bare_ms"] = withoutSeconds * 1e3 / double(frames - frames / 2);
    state.counters["ratio"] = withoutSeconds / withSeconds;
    std::printf("%s: ratio %.2f (frame without %s / with it; goal %.2f)\n", title,
                withoutSeconds / withSeconds, part, goal);
    return true;
}
