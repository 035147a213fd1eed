// Path searches and point location on a pathgen grid maze of about 5,000 rectangles whose
// shared edges match, against Detour (the same rectangles as a polygon mesh: findPath then
// findStraightPath; findNearestPoly) and a textbook A* over the same adjacency (a
// std::priority_queue, centroid distances, no funnel). The ratio is Detour's or the A*'s
// time over ours: above 1 we are faster. Path lengths are compared against Detour's.
#include <benchmark/benchmark.h>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <random>
#include <vector>

#include "benchpair.h"
#include "engine/map/path/pathint.h"
#include "pathgen/pathgen.h"

namespace {

// Columns repeat every CELL units and rows every CELL + GAP, so the sampled area is 64 * 100 =
// 6400 wide and 56 * 120 = 6720 high. BM_PointLocationVsDetour writes these two sizes out in
// hundredths, so a change here must be carried there as well.
constexpr unsigned COLUMNS = 64, ROWS = 56;
constexpr float CELL = 100, GAP = 20;
constexpr unsigned PAIRS = 10000;
constexpr unsigned WAYPOINTS = 256;

struct Rect {
    float x0, y0, x1, y1;
};

// One index names the same rectangle everywhere: in the path's trapezoid array, in rects, in
// adjacency and as the Detour polygon number. The order in which Get fills the vectors keeps this
// true. A null query means that the Detour mesh could not be built.
struct Fixture {
    PathGenDesc desc;
    Path* path = nullptr;
    std::vector<Rect> rects;
    std::vector<std::vector<unsigned>> adjacency;
    std::vector<std::pair<PathPos, PathPos>> pairs;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
};

// Pointer distance within map 0's contiguous trapezoid array, so t must point into that array and
// not to a copy.
uint32_t IndexOf(const Path* path, const PathTrapezoid* t) {
    return uint32_t(t - path->staticData.map[0].trapezoids.data());
}

// Needs rects, adjacency and desc filled first. Each rectangle becomes a four-sided polygon, then
// edges used by two polygons are linked where adjacency allows it. On failure it returns early and
// leaves nav and query null.
void BuildDetour(Fixture* f) {
    std::map<std::pair<int, int>, unsigned short> vertexIndex;
    std::vector<unsigned short> verts;
    // Returns the index of a corner, adding it on first use. Rectangles that touch must get equal
    // indices for equal corners, because the edge matching below compares indices and not
    // coordinates.
    auto vertex = [&](float x, float y) {
        const std::pair<int, int> key{int(x), int(y)};
        const auto found = vertexIndex.find(key);
        if (found != vertexIndex.end())
            return found->second;
        const unsigned short index = (unsigned short)(verts.size() / 3);
        verts.insert(verts.end(), {(unsigned short)x, 0, (unsigned short)y});
        vertexIndex.emplace(key, index);
        return index;
    };
    const int nvp = 4;
    // Eight entries for each polygon: four corner indices, then the neighbour across each of the
    // four edges, where 0xffff means none.
    std::vector<unsigned short> polys;
    std::map<std::pair<unsigned short, unsigned short>, std::vector<unsigned>> edges;
    for (unsigned p = 0; p < f->rects.size(); ++p) {
        const Rect& r = f->rects[p];
        // Clockwise seen from above with y up and z = our y.
        const unsigned short v[4] = {vertex(r.x0, r.y0), vertex(r.x0, r.y1), vertex(r.x1, r.y1),
                                     vertex(r.x1, r.y0)};
        polys.insert(polys.end(), v, v + 4);
        polys.insert(polys.end(), 4, 0xffff);
        // The two ends are sorted so that neighbours, which run along a shared edge in opposite
        // directions, meet under one key. The stored number packs polygon and edge: polygon 5,
        // edge 2 gives 22, and 22 / 4 and 22 % 4 give them back.
        for (int e = 0; e < 4; ++e)
            edges[std::minmax(v[e], v[(e + 1) % 4])].push_back(p * 4 + unsigned(e));
    }
    for (const auto& [key, uses] : edges) {
        // Side by side cells share an edge but a wall stands there unless a portal joins them.
        if (uses.size() != 2)
            continue;
        const std::vector<unsigned>& next = f->adjacency[uses[0] / 4];
        if (std::find(next.begin(), next.end(), uses[1] / 4) == next.end())
            continue;
        // Skips to the polygon's eight entries, then past its four corners. For the packed number
        // 22 that is 5 * 8 + 4 + 2 = 46. Both directions are written, since each polygon holds its
        // own link.
        polys[(uses[0] / 4) * 8 + 4 + uses[0] % 4] = (unsigned short)(uses[1] / 4);
        polys[(uses[1] / 4) * 8 + 4 + uses[1] % 4] = (unsigned short)(uses[0] / 4);
    }
    // The default dtQueryFilter passes only polygons with at least one flag set, so zero here
    // would hide the whole mesh from the queries.
    std::vector<unsigned short> flags(f->rects.size(), 1);
    std::vector<unsigned char> areas(f->rects.size(), 0);
    dtNavMeshCreateParams params = {};
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = int(f->rects.size());
    params.nvp = nvp;
    params.walkableHeight = 2;
    params.walkableRadius = 0;
    params.walkableClimb = 1;
    params.bmin[0] = params.bmin[1] = params.bmin[2] = 0;
    params.bmax[0] = f->desc.rect[2];
    params.bmax[1] = 1;
    params.bmax[2] = f->desc.rect[3];
    // With a cell size of 1 and the origin at 0, the integer vertices are world units, and both
    // sides can be asked about the same coordinates.
    params.cs = 1;
    params.ch = 1;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size))
        return;
    f->nav = dtAllocNavMesh();
    // DT_TILE_FREE_DATA hands the buffer to the mesh, so it must not be freed here.
    f->nav->init(data, size, DT_TILE_FREE_DATA);
    f->query = dtAllocNavMeshQuery();
    // The node pool is far larger than the polygon count, so no search is cut short for want of
    // nodes.
    f->query->init(f->nav, 65535);
}

// Built once on the first call and shared by the benchmarks, which call it before their timed
// loops. It is kept until the process ends.
Fixture& Get() {
    static Fixture* s_fixture = [] {
        Fixture* f = new Fixture;
        f->desc = PathGenGridMaze(COLUMNS, ROWS, CELL, GAP, 2026);
        const std::vector<uint8_t> bytes = PathGenWrite(f->desc);
        const uint32_t guid[4] = {};
        f->path = PathCreateFromData(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
        const PathMapData& map = f->path->staticData.map[0];
        for (const PathTrapezoid& t : map.trapezoids) {
            // Two opposite corners describe the whole shape only because the maze's trapezoids are
            // upright rectangles.
            f->rects.push_back({t.xLeftBottom, t.yBottom, t.xRightTop, t.yTop});
            std::vector<unsigned> next;
            for (const PathTrapezoid* n : {t.above[0], t.above[1], t.below[0], t.below[1]})
                if (n)
                    next.push_back(IndexOf(f->path, n));
            // Neighbours to the side are reached through portals: 0xFFFF marks a side without one,
            // and the paired portal lists the trapezoids beyond it.
            for (uint16_t portal : {t.portalLeft, t.portalRight})
                if (portal != 0xFFFF && map.portals[portal].pair)
                    for (uint32_t i = 0; i < map.portals[portal].pair->count; ++i)
                        next.push_back(IndexOf(f->path, map.portals[portal].pair->first[i]));
            f->adjacency.push_back(next);
        }
        std::mt19937 random(7);
        for (unsigned i = 0; i < PAIRS; ++i) {
            auto cell = [&] {
                // The offset of 10 to 89 keeps the point away from the edges of its 100-unit
                // column. Column 3 with a remainder of 25 gives 300 + 10 + 25 = 335.
                const float x = float(random() % COLUMNS) * CELL + 10 + float(random() % 80);
                const float y = float(random() % ROWS) * (CELL + GAP) + 10 + float(random() % 80);
                return PathPos{x, y, 0, nullptr};
            };
            // Braces evaluate left to right, so the start is drawn before the goal and the fixed
            // seed gives the same pairs on each run.
            f->pairs.push_back({cell(), cell()});
        }
        BuildDetour(f);
        return f;
    }();
    return *s_fixture;
}

// Walks from the given start through the points, with x0 and y0 as the previous point. An empty
// list gives 0.
float Length(float x0, float y0, const PathPos* points, uint32_t count) {
    float length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        length += std::hypot(points[i].x - x0, points[i].y - y0);
        x0 = points[i].x;
        y0 = points[i].y;
    }
    return length;
}

// Returns the number of waypoints so that the caller can keep the work from being optimised away.
// The length is overwritten on each call, not added to.
double OurSearches(Fixture& f, double* totalLength) {
    PathPos out[WAYPOINTS];
    double length = 0;
    uint32_t found = 0;
    for (const auto& [from, to] : f.pairs) {
        uint32_t count = 0;
        PathFindWaypoints(f.path, from, to, 1.0e9f, WAYPOINTS, &count, out);
        found += count;
        length += Length(from.x, from.y, out, count);
    }
    *totalLength = length;
    return found;
}

double DetourSearches(Fixture& f, double* totalLength) {
    const float extents[3] = {2, 2, 2};
    std::vector<dtPolyRef> polys(4096);
    std::vector<float> straight(WAYPOINTS * 3);
    double length = 0;
    uint32_t found = 0;
    for (const auto& [from, to] : f.pairs) {
        // Detour's y is up, so our y goes into its z.
        const float a[3] = {from.x, 0, from.y}, b[3] = {to.x, 0, to.y};
        dtPolyRef startRef = 0, endRef = 0;
        float nearest[3];
        // Only the polygon reference is used. The snapped point is dropped, and both path calls
        // get the original ends.
        f.query->findNearestPoly(a, extents, &f.filter, &startRef, nearest);
        f.query->findNearestPoly(b, extents, &f.filter, &endRef, nearest);
        int count = 0;
        f.query->findPath(startRef, endRef, a, b, &f.filter, polys.data(), &count,
                          int(polys.size()));
        int straightCount = 0;
        f.query->findStraightPath(a, b, polys.data(), count, straight.data(), nullptr, nullptr,
                                  &straightCount, WAYPOINTS);
        found += uint32_t(straightCount);
        // Detour's list begins with the start point itself, so the segments begin at index 1.
        // Points are x, y, z triples, hence the + 2 for z.
        for (int i = 1; i < straightCount; ++i)
            length += std::hypot(straight[size_t(i) * 3] - straight[size_t(i - 1) * 3],
                                 straight[size_t(i) * 3 + 2] - straight[size_t(i - 1) * 3 + 2]);
    }
    *totalLength = length;
    return found;
}

// A* over the trapezoid adjacency by centroid distances; the length of the centroid chain.
double PlainAStar(Fixture& f) {
    const size_t n = f.rects.size();
    std::vector<float> g(n);
    // g and closed count for a node only while its stamp equals the current search number, which
    // saves clearing them for every pair. Search numbers start at 1, so the zeros here match no
    // search.
    std::vector<uint32_t> stamp(n, 0);
    std::vector<bool> closed(n);
    static uint32_t s_search = 0;
    auto centre = [&](unsigned i) {
        return std::pair<float, float>((f.rects[i].x0 + f.rects[i].x1) / 2,
                                       (f.rects[i].y0 + f.rects[i].y1) / 2);
    };
    double found = 0;
    for (const auto& [from, to] : f.pairs) {
        ++s_search;
        const PathTrapezoid* s = PathFindTrapezoid(f.path, from);
        const PathTrapezoid* t = PathFindTrapezoid(f.path, to);
        if (!s || !t)
            continue;
        const unsigned start = IndexOf(f.path, s), goal = IndexOf(f.path, t);
        const auto [gx, gy] = centre(goal);
        using Entry = std::pair<float, unsigned>;
        // std::greater puts the smallest estimated total on top.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        stamp[start] = s_search;
        g[start] = 0;
        closed[start] = false;
        open.push({0, start});
        while (!open.empty()) {
            const unsigned node = open.top().second;
            open.pop();
            // A node is pushed again when a cheaper way to it is found, and the older entry stays
            // queued. If it was queued at 500 and then at 420, the 420 entry closes it and the 500
            // one is dropped here.
            if (closed[node])
                continue;
            closed[node] = true;
            // The straight-line estimate never exceeds the remaining centroid distance, so the
            // goal's cost is final once it is taken from the queue.
            if (node == goal) {
                found += g[node];
                break;
            }
            const auto [x, y] = centre(node);
            for (unsigned next : f.adjacency[node]) {
                const auto [nx, ny] = centre(next);
                const float cost = g[node] + std::hypot(nx - x, ny - y);
                // Values left by an earlier search fail the stamp test, so the node is treated as
                // new. An equal cost is not queued again.
                if (stamp[next] == s_search && (closed[next] || g[next] <= cost))
                    continue;
                stamp[next] = s_search;
                closed[next] = false;
                g[next] = cost;
                open.push({cost + std::hypot(gx - nx, gy - ny), next});
            }
        }
    }
    return found;
}

void BM_FindWaypointsVsDetour(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.query) {
        state.SkipWithError("Detour mesh not built");
        return;
    }
    CBenchPair pair;
    double ours = 0, theirs = 0;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(OurSearches(f, &ours)); },
                 [&] { benchmark::DoNotOptimize(DetourSearches(f, &theirs)); });
    pair.Report(state, 0, "detour");
    // Project time is divided by iterations to get one pass over all pairs: 0.05 s a pass would
    // give 10000 / 0.05 = 200,000 queries per second.
    state.counters["hv_queries_per_s"] =
        PAIRS / (pair.ProjectSeconds() / double(state.iterations()));
    // Both totals come from the last iteration. A value above 1 means our paths are longer in sum.
    state.counters["length_vs_detour"] = ours / theirs;
}
BENCHMARK(BM_FindWaypointsVsDetour)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindWaypointsVsPlainAStar(benchmark::State& state) {
    Fixture& f = Get();
    CBenchPair pair;
    double ours = 0;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(OurSearches(f, &ours)); },
                 [&] { benchmark::DoNotOptimize(PlainAStar(f)); });
    pair.Report(state, 0, "astar");
}
BENCHMARK(BM_FindWaypointsVsPlainAStar)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times one million point lookups on each side. The points are drawn before the clock starts, and
// the sums exist only to keep the calls alive.
void BM_PointLocationVsDetour(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.query) {
        state.SkipWithError("Detour mesh not built");
        return;
    }
    std::vector<PathPos> points;
    std::mt19937 random(3);
    for (unsigned i = 0; i < 1000000; ++i)
        points.push_back(
            {float(random() % 640000) / 100, float(random() % 672000) / 100, 0, nullptr});
    // Half sizes of the search box, so Detour's reference tells that a polygon was found near the
    // point, not that the point lies on it.
    const float extents[3] = {50, 2, 50};
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                unsigned on = 0;
                for (const PathPos& p : points)
                    on += PathIsOnMap(f.path, p);
                benchmark::DoNotOptimize(on);
            },
            [&] {
                unsigned on = 0;
                for (const PathPos& p : points) {
                    const float at[3] = {p.x, 0, p.y};
                    dtPolyRef ref = 0;
                    float nearest[3];
                    f.query->findNearestPoly(at, extents, &f.filter, &ref, nearest);
                    on += ref != 0;
                }
                benchmark::DoNotOptimize(on);
            });
    pair.Report(state, 0, "detour");
}
BENCHMARK(BM_PointLocationVsDetour)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
