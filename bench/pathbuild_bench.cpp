// The path map build. One plane of 20,000 maze walls (level and upright, each on its own
// line, crossing one another) goes into our plane builder and into CGAL's Arrangement_2 with
// its trapezoid RIC point location attached, inserting the same walls in the same order;
// then both locate the same 100,000 points. For the location figure CGAL's arrangement is
// built by its sweep (minutes faster than one insert at a time) and the locator attached
// afterwards builds its search structure over all the edges in random order, as it does when
// it meets them one by one. CGAL runs on its exact-construction kernel (Epeck),
// which its segment arrangements need; the ratio depends on that choice (CGAL time over ours:
// above 1 we are faster). Last, the expansion of a 256 x 256-sample terrain with 200 prop
// planes and 1,000 placements: seconds, and the share of each step.
#include <benchmark/benchmark.h>

// GCC's optimiser reports CGAL's own pair returns as maybe-uninitialized when they are
// instantiated here; the library's code is not ours to change.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "benchpair.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathint.h"

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Locator = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

constexpr unsigned WALLS = 20000;
constexpr unsigned QUERIES = 100000;
constexpr double SPAN = 100000;

IPath::IBuild::Segment Wall(double x0, double y0, double x1, double y1) {
    const bool firstUpper = y0 > y1 || (y0 == y1 && x0 >= x1);
    const IPath::Point upper = firstUpper ? IPath::Point{x0, y0} : IPath::Point{x1, y1};
    const IPath::Point lower = firstUpper ? IPath::Point{x1, y1} : IPath::Point{x0, y0};
    return {upper, lower, {lower.x - upper.x, lower.y - upper.y}};
}

// Half level, half upright, each on a line of its own, in the decomposition's shuffled order.
const TArray<IPath::IBuild::Segment>& MazeWalls() {
    static TArray<IPath::IBuild::Segment> walls = [] {
        TArray<IPath::IBuild::Segment> out;
        std::mt19937 random(11);
        std::uniform_real_distribution<double> start(0, SPAN);
        std::uniform_int_distribution<int> length(100, 3000);
        for (unsigned i = 0; i < WALLS / 2; ++i) {
            const double at = double(i) * 10 + 1, from = std::floor(start(random));
            out.Add(Wall(from, at, from + length(random), at));
            const double x = double(i) * 10 + 5, y = std::floor(start(random));
            out.Add(Wall(x, y, x, y + length(random)));
        }
        PathShuffleSegments(&out);
        return out;
    }();
    return walls;
}

const std::vector<IPath::Point>& Queries() {
    static std::vector<IPath::Point> points = [] {
        std::vector<IPath::Point> out;
        std::mt19937 random(12);
        std::uniform_real_distribution<double> at(0, SPAN);
        for (unsigned i = 0; i < QUERIES; ++i)
            out.push_back({at(random) + 0.25, at(random) + 0.25});
        return out;
    }();
    return points;
}

void InsertOurs(IPath::IBuild::CBuilder* builder) {
    const TArray<IPath::IBuild::Segment>& walls = MazeWalls();
    builder->Start(0);
    builder->BeginSegments(walls.Count());
    for (const IPath::IBuild::Segment& w : walls)
        builder->InsertSegment(w);
    builder->EndSegments();
}

void InsertCgal(Arrangement* arrangement, Locator* locator) {
    for (const IPath::IBuild::Segment& w : MazeWalls()) {
        const Traits::X_monotone_curve_2 curve(Kernel::Point_2(w.upper.x, w.upper.y),
                                               Kernel::Point_2(w.lower.x, w.lower.y));
        CGAL::insert(*arrangement, curve, *locator);
    }
}

void BuildCgal(Arrangement* arrangement) {
    std::vector<Traits::X_monotone_curve_2> curves;
    for (const IPath::IBuild::Segment& w : MazeWalls())
        curves.emplace_back(Kernel::Point_2(w.upper.x, w.upper.y),
                            Kernel::Point_2(w.lower.x, w.lower.y));
    CGAL::insert(*arrangement, curves.begin(), curves.end());
}

void BM_PlaneInsertion(benchmark::State& state) {
    CBenchPair pair(BENCH_THREAD_CPU);
    bool failed = false;
    for (auto _ : state) {
        pair.Run(
            [&] {
                IPath::IBuild::CBuilder builder;
                InsertOurs(&builder);
                failed |= builder.Failed();
                benchmark::DoNotOptimize(builder.TrapezoidCount());
            },
            [&] {
                Arrangement arrangement;
                Locator locator(arrangement);
                InsertCgal(&arrangement, &locator);
                benchmark::DoNotOptimize(arrangement.number_of_faces());
            });
    }
    if (failed)
        state.SkipWithError("the plane failed to build");
    pair.Report(state, 0, "cgal");
    const double runs = double(state.iterations());
    state.counters["segments/s"] = double(WALLS) * runs / pair.ProjectSeconds();
    state.counters["cgal_segments/s"] = double(WALLS) * runs / pair.AnchorSeconds();
}
// CGAL's incremental insertion grows faster than linearly here (about 60 ms for the first
// 1,000 walls, 2.4 s for 4,000): one iteration takes ten minutes or more of CPU time.
BENCHMARK(BM_PlaneInsertion)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PointLocation(benchmark::State& state) {
    IPath::IBuild::CBuilder builder;
    InsertOurs(&builder);
    Arrangement arrangement;
    BuildCgal(&arrangement);
    Locator locator(arrangement);
    const std::vector<IPath::Point>& points = Queries();
    std::vector<Kernel::Point_2> cgalPoints;
    for (const IPath::Point& p : points) {
        cgalPoints.emplace_back(p.x, p.y);
        if (builder.Failed() || !builder.Locate(p)) {
            state.SkipWithError("a point found no trapezoid");
            return;
        }
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        pair.Run(
            [&] {
                for (const IPath::Point& p : points)
                    benchmark::DoNotOptimize(builder.Locate(p));
            },
            [&] {
                for (const Kernel::Point_2& p : cgalPoints)
                    benchmark::DoNotOptimize(locator.locate(p));
            });
    }
    pair.Report(state, 0, "cgal");
    const double runs = double(state.iterations());
    state.counters["queries/s"] = double(QUERIES) * runs / pair.ProjectSeconds();
    state.counters["cgal_queries/s"] = double(QUERIES) * runs / pair.AnchorSeconds();
}
BENCHMARK(BM_PointLocation)->Iterations(5)->Unit(benchmark::kMillisecond);

// Rolling hills with steep ridges, 200 square prop floors each on its own plane with a seed,
// and 1,000 placements.
struct Expansion {
    float rect[4] = {0, -256 * 96.0f, 256 * 96.0f, 0};
    PathSources sources;
    TArray<float> startPoints;
    Expansion() {
        sources.columns = sources.rows = 256;
        for (uint32_t j = 0; j < 256; ++j)
            for (uint32_t i = 0; i < 256; ++i)
                sources.heights.Add(float(300 * std::sin(i / 5.0) * std::cos(j / 6.0)) - 100);
        std::mt19937 random(13);
        std::uniform_real_distribution<float> at(2000, 22000);
        sources.pathableProps.Add(0);
        for (uint32_t plane = 1; plane <= 200; ++plane) {
            const float x = at(random), y = -at(random);
            sources.points.Add({x + 50, y + 50, 0, plane, PATH_POINT_SEED, 0, 0});
            const float corners[5][2] = {
                {x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}, {x, y}};
            for (int k = 0; k < 5; ++k)
                sources.points.Add({corners[k][0], corners[k][1], 0, plane,
                                    k == 4 ? uint32_t(PATH_POINT_END) : 0u, 0, 0});
            sources.pathableProps.Add(uint16_t(plane));
        }
        for (int i = 0; i < 1000; ++i)
            sources.placements.Add({at(random), -at(random), 20});
        startPoints.Add(128 * 96.0f + 48);
        startPoints.Add(-128 * 96.0f - 48);
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PathBloat(benchmark::State& state) {
    static const Expansion e;
    double collect = 0, build = 0, obstacles = 0;
    bool failed = false;
    for (auto _ : state) {
        TArray<IPath::IBuild::Segment> segments;
        TArray<IPath::IBuild::PortalInput> portals;
        TArray<IPath::IBuild::SeedPoint> seeds;
        TArray<uint16_t> props;
        TArray<uint8_t> out;
        auto t = std::chrono::steady_clock::now();
        failed |= !PathCollectSegments(0, e.rect, 0, e.startPoints, e.sources, &segments, &portals,
                                       &seeds, &props);
        collect += Seconds(t);
        t = std::chrono::steady_clock::now();
        failed |= !PathBuildMaps(MAP_STAGE_BLOAT, props.Count(), segments.Count(), segments.Ptr(),
                                 portals.Count(), portals.Ptr(), seeds.Count(), seeds.Ptr(),
                                 nullptr, &out);
        build += Seconds(t);
        t = std::chrono::steady_clock::now();
        PathObstacleGrid grid;
        failed |= !PathObstacleGridBuild(e.rect, e.sources.placements.Count(),
                                         e.sources.placements.Ptr(), &grid);
        PathObstacleGridWrite(grid, &out);
        obstacles += Seconds(t);
    }
    if (failed)
        state.SkipWithError("the expansion failed");
    const double total = collect + build + obstacles;
    state.counters["seconds"] = total / double(state.iterations());
    state.counters["trace_share"] = collect / total;
    state.counters["build_share"] = build / total;
    state.counters["obstacle_share"] = obstacles / total;
}
BENCHMARK(BM_PathBloat)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
