// The environment's update with 200 placed environments (circles, a fifth of them polygons)
// over a 100,000-unit map, the camera flying a loop of 500 frames: the layer finding the
// environments near the camera through its partition, against the same layer with its
// partition taken away, which weighs all 200 every update. Both run on a counting recorder;
// agreement is the share of updates whose current environments match. Processor time of the
// calling thread, so a busy machine's waits count on neither side.
#include "base/rtl/handle.h"
#include "benchpair.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/environment/envint.h"
#include "mapgen.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t PLACED = 200;
constexpr uint32_t POINTS = 500;
constexpr float RECT[4] = {-50000, -50000, 50000, 50000};

// A regular polygon of corners around (x, y).
std::vector<std::pair<float, float>> Polygon(float x, float y, uint32_t corners, float radius) {
    std::vector<std::pair<float, float>> polygon;
    for (uint32_t k = 0; k < corners; ++k) {
        const float angle = 6.2831853f * float(k) / float(corners);
        polygon.push_back({x + radius * std::cos(angle), y + radius * std::sin(angle)});
    }
    return polygon;
}

Environment* Layer() {
    std::mt19937 random(41);
    std::uniform_real_distribution<float> coord(RECT[0], RECT[2]), unit(0, 1);
    std::vector<mapgen::EnvLook> looks(PLACED + 1);
    for (uint32_t i = 1; i <= PLACED; ++i) {
        mapgen::EnvLook& look = looks[i];
        look.x = std::round(coord(random));
        look.y = std::round(coord(random));
        look.inner = uint32_t(2000 * unit(random));
        look.outer = look.inner + 1000 + uint32_t(5000 * unit(random));
        look.hazeColor[0] = uint8_t(random());
        look.hazeFar = 8000 + random() % 10000;
        look.ambient = uint8_t(random());
        look.waterLevel = float(random() % 500);
        if (i % 5 == 1) {
            look.polygon = Polygon(look.x, look.y, 5 + i % 4, 1500 + 3000 * unit(random));
            look.inner = 400;
        }
    }
    mapgen::Description desc;
    desc.environments = looks;
    std::vector<uint32_t> ids;
    const mapgen::Bytes body = mapgen::EnvironmentBody(desc, &ids);
    const std::u16string names = mapgen::NameList(ids);
    return EnvImport(RECT, uint32_t(body.size()), body.data(), names.c_str(), nullptr, nullptr);
}

bool SameCurrent(const EnvRecord& a, const EnvRecord& b) {
    for (int i = 0; i < 3; ++i)
        if (a.hazeColor[i] != b.hazeColor[i] || a.ambientColor[i] != b.ambientColor[i])
            return false;
    return a.hazeNear == b.hazeNear && a.hazeFar == b.hazeFar && a.ambient == b.ambient &&
           a.diffuse == b.diffuse && a.bloomStrength == b.bloomStrength &&
           a.waterLevel == b.waterLevel && a.waterType == b.waterType &&
           a.cloudTexture == b.cloudTexture && a.windStrength == b.windStrength;
}

// The camera flies a loop over the map, 200 units a frame.
std::vector<std::array<float, 3>> Flight() {
    std::vector<std::array<float, 3>> cameras;
    for (uint32_t i = 0; i < POINTS; ++i) {
        const float angle = 6.2831853f * float(i) / float(POINTS);
        cameras.push_back({16000 * std::cos(angle), 16000 * std::sin(angle), -1500});
    }
    return cameras;
}

struct Scene {
    HGrDevice device;
    Environment* partitioned;
    Environment* scanning;
    Scene() {
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetCurrent(device);
        partitioned = Layer();
        scanning = Layer();
        EnvUnplaceAll(scanning);
    }
    ~Scene() {
        EnvDestroy(scanning);
        EnvDestroy(partitioned);
        HandleClose(device);
        RecStop();
    }
};

void EnvUpdate(benchmark::State& state) {
    Scene scene;
    const std::vector<std::array<float, 3>> cameras = Flight();
    const float view[3] = {1, 0, 0};
    uint32_t agree = 0, taking = 0;
    for (const auto& c : cameras) {
        ::EnvUpdate(scene.partitioned, nullptr, 0.02f, c.data(), view);
        taking += scene.partitioned->taking.Count();
        ::EnvUpdate(scene.scanning, nullptr, 0.02f, c.data(), view);
        agree += SameCurrent(scene.partitioned->current, scene.scanning->current);
    }
    GrDeviceFlush(scene.device);
    // The device's queue is sent once per run of updates, as frames would send it.
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                for (const auto& c : cameras)
                    ::EnvUpdate(scene.partitioned, nullptr, 0.02f, c.data(), view);
                GrDeviceFlush(scene.device);
            },
            [&] {
                for (const auto& c : cameras)
                    ::EnvUpdate(scene.scanning, nullptr, 0.02f, c.data(), view);
                GrDeviceFlush(scene.device);
            });
    pair.Report(state, 0, "scan");
    state.counters["hv_updates_per_s"] =
        POINTS * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["scan_updates_per_s"] =
        POINTS * double(state.iterations()) / pair.AnchorSeconds();
    state.counters["agreement"] = double(agree) / POINTS;
    state.counters["taking_per_update"] = double(taking) / POINTS;
}
BENCHMARK(EnvUpdate)->Unit(benchmark::kMillisecond);

// The update's first step alone: the environments taking part at the camera and their weights.
void EnvUpdateLookup(benchmark::State& state) {
    Scene scene;
    const std::vector<std::array<float, 3>> cameras = Flight();
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                for (const auto& c : cameras)
                    EnvCollect(scene.partitioned, c.data());
                benchmark::DoNotOptimize(scene.partitioned->taking.Ptr());
            },
            [&] {
                for (const auto& c : cameras)
                    EnvCollectByScan(scene.scanning, c.data());
                benchmark::DoNotOptimize(scene.scanning->taking.Ptr());
            });
    pair.Report(state, 0, "scan");
}
BENCHMARK(EnvUpdateLookup)->Unit(benchmark::kMillisecond);

} // namespace
