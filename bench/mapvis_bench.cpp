// Visibility: MapVisUpdate after the camera moves by one block (the rays cast again over the
// cached grid, the levels rebuilt) against a brute-force horizon test of every block of the
// same grid: for each block, a walk along the straight line from the eye that keeps the
// steepest sight line so far. Agreement is the share of blocks on which both answers match.
// Ratios depend on the build (Release here).
#include "base/rtl/handle.h"
#include "benchpair.h"
#include "benchrecord.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float CHUNK = 3072.0f;
constexpr float MAP_CHUNKS = 40.0f;

float Hills(const void*, uint32_t x, uint32_t y) {
    return -600.0f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.043f) - 300.0f;
}

void LookDown(float x, float y) {
    const float window[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    const float eye[3] = {x, y, 1e5f}, target[3] = {x, y, 0}, up[3] = {0, 1, 0};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1e6f);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    IGrFrustumDropCurrent();
}

// Every block of the grid by a straight walk from the camera's block.
void BruteForce(float eye, const uint32_t camera[2], std::vector<uint8_t>* seen) {
    for (uint32_t y = 1; y < MAP_CY - 1; ++y)
        for (uint32_t x = 1; x < MAP_CX - 1; ++x) {
            float dx = float(x) - float(camera[0]), dy = float(y) - float(camera[1]);
            uint32_t steps = uint32_t(std::max(std::fabs(dx), std::fabs(dy)));
            float best = INFINITY; // the steepest upward slope (z falls) seen so far
            for (uint32_t s = 1; s < steps; ++s) {
                float t = float(s) / float(steps);
                uint32_t bx = uint32_t(std::lround(float(camera[0]) + dx * t));
                uint32_t by = uint32_t(std::lround(float(camera[1]) + dy * t));
                best = std::min(best, (MapVisGridRow(by)[bx].hi - eye) / float(s));
            }
            float top = MapVisGridRow(y)[x].lo;
            (*seen)[y * MAP_CX + x] = !steps || (top - eye) / float(steps) < best;
        }
}

void VisibilityAfterABlockMove(benchmark::State& state) {
    BenchRecordDevice device;
    MapVisInit();
    MapVisReset();
    MapVisInput in = {{0, 0, MAP_CHUNKS * CHUNK, MAP_CHUNKS * CHUNK}, Hills, nullptr, nullptr};
    const float x = 20 * CHUNK + 500, y = 20 * CHUNK - 700, z = -1500;
    bool changed = false, reflect = false;
    LookDown(x, y);
    MapVisUpdateFor(in, x, y, z, 1e9f, &changed, &reflect);
    uint32_t camera[2];
    MapVisGetCameraBlock(camera);
    std::vector<uint8_t> brute(MAP_CX * MAP_CY);
    BruteForce(z - 50, camera, &brute);
    uint32_t agree = 0, total = 0;
    for (uint32_t by = 1; by < MAP_CY - 1; ++by)
        for (uint32_t bx = 1; bx < MAP_CX - 1; ++bx) {
            bool ray = (MapVisRawRow(0, by)[bx / 32] >> (bx % 32)) & 1;
            agree += ray == bool(brute[by * MAP_CX + bx]);
            ++total;
        }
    CBenchPair pair;
    int flip = 0;
    for (auto _ : state)
        pair.Run(
            [&] {
                flip ^= 1;
                MapVisUpdateFor(in, x + 192.0f * float(flip), y, z, 1e9f, &changed, &reflect);
                benchmark::DoNotOptimize(changed);
            },
            [&] {
                BruteForce(z - 50, camera, &brute);
                benchmark::DoNotOptimize(brute.data());
            });
    pair.Report(state, 0, "bruteforce");
    state.counters["agreement"] = double(agree) / double(total);
}
BENCHMARK(VisibilityAfterABlockMove)->Unit(benchmark::kMillisecond);

} // namespace
