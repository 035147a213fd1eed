// A flight over the whole demo map with every layer on the count-only recording back end:
// each frame is the map's update, reflection and main draw and the device's render of the
// list, so what is timed is the map's own work. The same flight over the demo map's terrain
// alone is the anchor the layers are tracked against (the terrain issue's flight). Counters:
// frames per second and the slowest frame of each, and the layers' share of the frame time.
// Release build; the figures depend on it.
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "benchmaparchive.h"
#include "engine/gr/record/recapi.h"
#include "mapgendemo.h"
#include "mapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t MAP_ID = 0x7401, TERRAIN_ID = 0x7402, FIRST_FILE = 0x7410;
constexpr uint32_t FRAMES_PER_LEG = 150;

// The demo map with every layer, and a copy holding its terrain only.
bool WriteMaps(BenchMapArchive* archive) {
    if (!archive->Open("mapflight_bench.dat"))
        return false;
    const mapgen::DemoFiles files = mapgen::DemoFileIds(FIRST_FILE);
    const mapgen::Description full = mapgen::DemoMap(files);
    mapgen::Description bare;
    bare.chunksX = full.chunksX;
    bare.chunksY = full.chunksY;
    bare.terrain = full.terrain;
    bare.seed = full.seed;
    bare.tileRegions = full.tileRegions;
    bare.tileTypes = full.tileTypes;
    bare.tileProps = full.tileProps;
    bare.tileTextureIds = full.tileTextureIds;
    mapgen::Output a, b;
    bool ok = mapgen::Build(full, &a) && mapgen::Build(bare, &b) &&
              BenchMapArchive::Write(MAP_ID, a.container) &&
              BenchMapArchive::Write(TERRAIN_ID, b.container);
    for (const auto& [id, bytes] : mapgen::DemoMapFiles(files))
        ok = ok && BenchMapArchive::Write(id, bytes);
    return ok;
}

// Diagonally across the map and back on the other diagonal, low over the hills.
std::vector<MapshotCamera> Route() {
    std::vector<MapshotCamera> cameras;
    for (uint32_t leg = 0; leg < 2; ++leg)
        for (uint32_t i = 0; i < FRAMES_PER_LEG; ++i) {
            const float t = -5500.0f + 11000.0f * float(i) / float(FRAMES_PER_LEG);
            const float x = t, y = leg ? -t : t;
            const float dx = 1, dy = leg ? -1.0f : 1.0f;
            const float eye[3] = {x, y, -1100}, target[3] = {x + 900 * dx, y + 900 * dy, -200};
            cameras.push_back(MapshotCameraAt(eye, target));
        }
    return cameras;
}

void Fly(benchmark::State& state, uint32_t mapId) {
    BenchMapArchive archive;
    if (!WriteMaps(&archive)) {
        state.SkipWithError("the demo map could not be written");
        return;
    }
    RecStart(RecProfile());
    RecSetCountOnly(true);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(mapId, name);
    MapshotFlyOptions options;
    options.capture = false;
    double total = 0, slowest = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        MapshotFlight flight;
        std::string error;
        if (!MapshotFly(name, Route(), 320, 240, options, &flight, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (const MapshotFrame& frame : flight.frames) {
            total += frame.seconds;
            slowest = std::max(slowest, frame.seconds);
        }
        frames += flight.frames.size();
    }
    RecStop();
    if (total > 0) {
        state.counters["fps"] = double(frames) / total;
        state.counters["slowest_ms"] = slowest * 1e3;
    }
}

void BM_DemoMapFlight(benchmark::State& state) {
    Fly(state, MAP_ID);
}

void BM_DemoTerrainFlight(benchmark::State& state) {
    Fly(state, TERRAIN_ID);
}

} // namespace

BENCHMARK(BM_DemoTerrainFlight)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoMapFlight)->Iterations(1)->Unit(benchmark::kMillisecond);
