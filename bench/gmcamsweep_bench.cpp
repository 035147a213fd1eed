// The camera's terrain sweep: a sphere of radius 50 dropped onto the ground under each of a set
// of eye points on a hilly map, against Embree intersecting the vertical ray from the same start
// with the same triangles (every cell of the height grid split as the sweep splits it). The
// sweep reads the cells under the sphere from the current map on every call; Embree's scene is
// built once, outside the timing. Ratios depend on the build (Release here).
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/rtl/tiled.h"
#include "benchpair.h"
#include "engine/map/mapapi.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "mapgen.h"

#ifdef HV_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float CELL = 96;
constexpr float RADIUS = 50;
constexpr float DROP = 10000; // the sweep's start above the point
constexpr unsigned POINTS = 4096;

// The current map, its height grid as the sweep reads it, and the eye points.
struct Terrain {
    float rect[4];
    uint32_t cols = 0, rows = 0; // vertices
    std::vector<float> heights;  // row by row
    std::vector<float> points;   // x, y, z each
};

const Terrain& Current() {
    static Terrain* terrain = [] {
        auto* t = new Terrain;
        mapgen::Description desc;
        desc.chunksX = desc.chunksY = 8;
        desc.terrain = mapgen::TerrainKind::Hills;
        desc.hills = 40;
        desc.seed = 7;
        mapgen::Output out;
        mapgen::Build(desc, &out);
        const std::string path = "/tmp/gmcamsweep_bench_" + std::to_string(getpid()) + ".dat";
        std::remove(path.c_str());
        char16_t wide[512];
        StrFromUtf8(wide, path.c_str(), 512);
        HArchive archive =
            FileOpenArchive(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        FileSetDefaultArchive(archive);
        const uint32_t id = 0x5252;
        HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, out.container.data(), uint32_t(out.container.size()));
        HandleClose(file);
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(id, name);
        MapCreate(name, nullptr, 0); // kept current for the whole run
        std::remove(path.c_str());

        MapGetRect(t->rect);
        uint32_t grid[4];
        MapGetSampleRect(grid);
        t->cols = grid[2];
        t->rows = grid[3];
        static const TTiledArray2d<float> s_none;
        TTiledCursor<float> cursor(&s_none);
        MapGetHeightCursor(&cursor, grid);
        for (uint32_t row = 0; row < t->rows; ++row) {
            cursor.Seek(0, row);
            for (uint32_t col = 0; col < t->cols; ++col, cursor.Step())
                t->heights.push_back(*cursor.Cell());
        }
        // Eyes between 100 above and 20 below their ground sample: about half need lifting.
        std::mt19937 random(11);
        const float width = t->rect[2] - t->rect[0], height = t->rect[3] - t->rect[1];
        std::uniform_real_distribution<float> unit(0, 1);
        for (unsigned i = 0; i < POINTS; ++i) {
            const float x = t->rect[0] + 100 + (width - 200) * unit(random);
            const float y = t->rect[1] + 100 + (height - 200) * unit(random);
            const uint32_t col = uint32_t((x - t->rect[0]) / CELL);
            const uint32_t row = uint32_t((t->rect[3] - y) / CELL);
            const float ground = t->heights[row * t->cols + col];
            t->points.insert(t->points.end(), {x, y, ground - 100 + 120 * unit(random)});
        }
        return t;
    }();
    return *terrain;
}

float SweepAll(const Terrain& t) {
    float sum = 0;
    for (unsigned i = 0; i < POINTS; ++i) {
        float out[3];
        GmCamSweepTerrain(&t.points[3 * i], RADIUS, out);
        sum += out[2];
    }
    return sum;
}

#ifdef HV_BENCH_EMBREE
// The same cells as triangles (A, B, C) and (C, B, D), A the cell's top-left vertex.
RTCScene BuildScene(RTCDevice device, const Terrain& t) {
    RTCScene scene = rtcNewScene(device);
    RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
        mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), t.cols * t.rows));
    for (uint32_t row = 0; row < t.rows; ++row)
        for (uint32_t col = 0; col < t.cols; ++col) {
            float* v = vertices + 3 * (row * t.cols + col);
            v[0] = t.rect[0] + CELL * float(col);
            v[1] = t.rect[3] - CELL * float(row);
            v[2] = t.heights[row * t.cols + col];
        }
    const uint32_t cells = (t.cols - 1) * (t.rows - 1);
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), 2 * cells));
    for (uint32_t row = 0; row + 1 < t.rows; ++row)
        for (uint32_t col = 0; col + 1 < t.cols; ++col) {
            const unsigned a = row * t.cols + col, b = a + 1, c = a + t.cols, d = c + 1;
            const unsigned cell[6] = {a, b, c, c, b, d};
            std::copy(cell, cell + 6, indices + 6 * ((row * (t.cols - 1)) + col));
        }
    rtcCommitGeometry(mesh);
    rtcAttachGeometry(scene, mesh);
    rtcReleaseGeometry(mesh);
    rtcCommitScene(scene);
    return scene;
}

float IntersectAll(RTCScene scene, const Terrain& t) {
    float sum = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (unsigned i = 0; i < POINTS; ++i) {
        const float* p = &t.points[3 * i];
        RTCRayHit hit = {};
        hit.ray.org_x = p[0];
        hit.ray.org_y = p[1];
        hit.ray.org_z = p[2] - DROP;
        hit.ray.dir_z = 1;
        hit.ray.tfar = DROP;
        hit.ray.mask = ~0u;
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        sum += hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? p[2] : p[2] - DROP + hit.ray.tfar;
    }
    return sum;
}
#endif

void GmCamSweep(benchmark::State& state) {
    const Terrain& t = Current();
#ifdef HV_BENCH_EMBREE
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = BuildScene(device, t);
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(SweepAll(t)); },
                 [&] { benchmark::DoNotOptimize(IntersectAll(scene, t)); });
    pair.Report(state, 0, "embree");
    state.counters["hv_ns_per_point"] = pair.ProjectSeconds() * 1e9 / state.iterations() / POINTS;
    state.counters["embree_ns_per_point"] =
        pair.AnchorSeconds() * 1e9 / state.iterations() / POINTS;
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
#else
    for (auto _ : state)
        benchmark::DoNotOptimize(SweepAll(t));
#endif
    state.SetItemsProcessed(int64_t(state.iterations()) * POINTS);
}
BENCHMARK(GmCamSweep)->Unit(benchmark::kMicrosecond);

} // namespace
