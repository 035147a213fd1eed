// The game view's benchmarks: the demo map written into a benchmark archive, the still camera
// they fly, and the frame system started as the program starts it around a view in a game map.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "benchheadless.h"
#include "benchmaparchive.h"

#include "base/rtl/exe/fileapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/gmviewint.h"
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
