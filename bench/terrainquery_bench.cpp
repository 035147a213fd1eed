// Terrain queries over a 1024 x 1024 hilly terrain against textbook references in double
// precision, processor time of the calling thread. The level-of-detail query's discs lie over
// the chunks the terrain keeps triangulated around the camera (a window of 25 x 25). The altitude
// under a disc: the highest ground of every triangle under the disc's square, each triangle's part
// inside the disc solved exactly (its corners inside, its edges' crossings of the rim, the rim
// point its plane lifts highest). The level-of-detail variant's reference takes the triangles the
// chunks show (every leaf triangle of the leaf boxes under the square). The ray: a cell-by-cell
// march along the ray over the sample grid with a Moller-Trumbore test of each cell's two
// triangles, upper sides only. Agreement is the share of queries answered alike (hit or miss, and
// within half a unit); the project answers the altitude from its own rules (a corner whose edges
// both leave the disc counts only through them; a box wholly inside counts its peak sample), so it
// need not agree everywhere.
#include "benchpair.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntri.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t SIDE = 1024; // cells a side
constexpr uint32_t CHUNKS = SIDE / 32;
constexpr double SPACING = 96;
constexpr uint32_t QUERIES = 1000;
constexpr double AGREE = 0.5;
constexpr float RAY_LENGTH = 40000;

struct P3 {
    double x, y, z;
};

// The terrain, its chunks triangulated for a camera over its middle.
struct Hills {
    TerrainObject* terrain;
    float rect[4] = {0, 0, float(SIDE* SPACING), float(SIDE* SPACING)};
    float top = 0; // the smallest z
    Hills() {
        terrain = TerrainCreate(rect, 0);
        std::mt19937 random(21);
        for (uint32_t y = 0; y <= SIDE; ++y)
            for (uint32_t x = 0; x <= SIDE; ++x) {
                const float fx = float(x), fy = float(y);
                const float h = -900.0f * std::sin(fx * 0.021f) * std::cos(fy * 0.017f) -
                                250.0f * std::sin(fx * 0.11f + fy * 0.07f) - float(random() % 40);
                terrain->mapMgr.heights.Cell(x, y) = h;
                top = std::min(top, h);
            }
        TerrainMapComputeHeightBounds(&terrain->mapMgr);
        TerrainSetViewDistance(terrain, 2.0f * rect[2]);
        const float eye[3] = {rect[2] / 2, rect[3] / 2, top - 2000},
                    target[3] = {eye[0], eye[1], 0};
        for (int frame = 0; frame < 200000 && (!frame || TerrainGetTaskCount(terrain)); ++frame)
            TerrainUpdate(terrain, eye, target, 1);
    }
    P3 At(uint32_t x, uint32_t y) const {
        return {rect[0] + SPACING * x, rect[3] - SPACING * y, terrain->mapMgr.heights.Cell(x, y)};
    }
};

const Hills& World() {
    static const Hills* hills = new Hills;
    return *hills;
}

// The smallest z of the triangle's part inside the disc (centre cx, cy); +inf when apart.
double TriangleLow(P3 a, P3 b, P3 c, double cx, double cy, double r) {
    for (P3* p : {&a, &b, &c})
        *p = {p->x - cx, p->y - cy, p->z};
    const double rSq = r * r;
    double low = INFINITY;
    const P3 corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const P3 p = corners[i], q = corners[(i + 1) % 3];
        if (p.x * p.x + p.y * p.y <= rSq)
            low = std::min(low, p.z);
        const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        const double qa = dx * dx + dy * dy, qb = 2 * (p.x * dx + p.y * dy);
        const double qc = p.x * p.x + p.y * p.y - rSq, disc = qb * qb - 4 * qa * qc;
        if (qa == 0 || disc < 0)
            continue;
        for (double t : {(-qb - std::sqrt(disc)) / (2 * qa), (-qb + std::sqrt(disc)) / (2 * qa)})
            if (t >= 0 && t <= 1)
                low = std::min(low, p.z + t * dz);
    }
    // z = gx x + gy y + z0 over the triangle; the rim point where it is smallest.
    const double e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
    const double e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
    const double det = e1x * e2y - e2x * e1y;
    const double gx = (e1z * e2y - e2z * e1y) / det, gy = (e1x * e2z - e2x * e1z) / det;
    const double g = std::hypot(gx, gy);
    const double px = g > 0 ? -gx / g * r : 0, py = g > 0 ? -gy / g * r : 0;
    // Barycentric test of the point.
    const double u = ((px - a.x) * e2y - e2x * (py - a.y)) / det;
    const double v = (e1x * (py - a.y) - (px - a.x) * e1y) / det;
    if (u >= 0 && v >= 0 && u + v <= 1)
        low = std::min(low, a.z + gx * (px - a.x) + gy * (py - a.y));
    return low;
}

// The samples under the disc's square, clipped to the terrain (end exclusive).
bool SquareSamples(const Hills& w, double x, double y, double r, uint32_t s[4]) {
    const double left = std::max(x - r, double(w.rect[0])),
                 right = std::min(x + r, double(w.rect[2]));
    const double bottom = std::max(y - r, double(w.rect[1])),
                 top = std::min(y + r, double(w.rect[3]));
    if (left >= right || bottom >= top)
        return false;
    s[0] = uint32_t(std::floor((left - w.rect[0]) / SPACING));
    s[1] = uint32_t(std::floor((w.rect[3] - top) / SPACING));
    s[2] = uint32_t(std::ceil((right - w.rect[0]) / SPACING));
    s[3] = uint32_t(std::ceil((w.rect[3] - bottom) / SPACING));
    return true;
}

double CellsLow(const Hills& w, const TrnDisc& d, double r, const uint32_t s[4]) {
    double low = INFINITY;
    for (uint32_t y = s[1]; y < s[3]; ++y)
        for (uint32_t x = s[0]; x < s[2]; ++x) {
            const P3 tl = w.At(x, y), tr = w.At(x + 1, y), bl = w.At(x, y + 1),
                     br = w.At(x + 1, y + 1);
            low = std::min(
                {low, TriangleLow(tl, tr, bl, d.x, d.y, r), TriangleLow(tr, br, bl, d.x, d.y, r)});
        }
    return low;
}

double FullAnchor(const Hills& w, const TrnDisc& d) {
    const double r = std::max(double(d.radius), 1.0);
    uint32_t s[4];
    if (!SquareSamples(w, d.x, d.y, r, s))
        return 0;
    const double low = CellsLow(w, d, r, s);
    return std::isfinite(low) ? low : 0;
}

// The leaf triangles of the chunks' triangulations under the square; cells where a chunk has
// none.
double LodAnchor(const Hills& w, const TrnDisc& d) {
    const double r = std::max(double(d.radius), 1.0);
    uint32_t s[4];
    if (!SquareSamples(w, d.x, d.y, r, s))
        return 0;
    const TrnLodTables& lod = TrnLodGet();
    double low = INFINITY;
    for (uint32_t cy = s[1] / 32; cy < std::min((s[3] + 31) / 32, CHUNKS); ++cy)
        for (uint32_t cx = s[0] / 32; cx < std::min((s[2] + 31) / 32, CHUNKS); ++cx) {
            const TerrainChunk* chunk = w.terrain->chunkMgr.Get(cx, cy);
            if (!chunk || !chunk->current || (chunk->flags & CHUNK_FLAG_UNTRIANGULATED)) {
                const uint32_t cells[4] = {std::max(s[0], 32 * cx), std::max(s[1], 32 * cy),
                                           std::min(s[2], 32 * cx + 32),
                                           std::min(s[3], 32 * cy + 32)};
                low = std::min(low, CellsLow(w, d, r, cells));
                continue;
            }
            const ChunkBoxMap& map = *chunk->current;
            uint16_t slots[TRN_MAX_LEAF_INDICES];
            for (uint32_t box = 0; box < TRN_BOXES; ++box) {
                if ((box && !map.Exists(box)) || (box < TRN_SPLIT_BOXES && map.IsSplit(box)))
                    continue;
                const uint32_t bx = 32 * cx + lod.boxPos[box][0], by = 32 * cy + lod.boxPos[box][1];
                const uint32_t size = lod.boxSize[box];
                if (bx >= s[2] || bx + size <= s[0] || by >= s[3] || by + size <= s[1])
                    continue;
                const uint32_t n = EmitBoxTriangles(map, box, slots);
                for (uint32_t i = 0; i + 2 < n; i += 3) {
                    P3 c[3];
                    for (uint32_t k = 0; k < 3; ++k)
                        c[k] = w.At(32 * cx + lod.vertexPos[slots[i + k]][0],
                                    32 * cy + lod.vertexPos[slots[i + k]][1]);
                    low = std::min(low, TriangleLow(c[0], c[1], c[2], d.x, d.y, r));
                }
            }
        }
    return std::isfinite(low) ? low : 0;
}

// Discs anywhere over the rectangle (x0, y0, x1, y1).
std::vector<TrnDisc> Discs(float radius, const float area[4]) {
    std::mt19937 random(uint32_t(radius) + 5);
    std::uniform_real_distribution<float> x(area[0], area[2]), y(area[1], area[3]);
    std::vector<TrnDisc> discs;
    for (uint32_t i = 0; i < QUERIES; ++i)
        discs.push_back({x(random), y(random), radius});
    return discs;
}

// The chunks with a triangulation: the terrain keeps chunk records only in a window around the
// camera, and elsewhere the level-of-detail query reads the full resolution.
void TriangulatedArea(const Hills& w, float area[4], uint32_t* chunks) {
    uint32_t lo[2] = {CHUNKS, CHUNKS}, hi[2] = {0, 0};
    *chunks = 0;
    for (uint32_t cy = 0; cy < CHUNKS; ++cy)
        for (uint32_t cx = 0; cx < CHUNKS; ++cx) {
            const TerrainChunk* chunk = w.terrain->chunkMgr.Get(cx, cy);
            if (!chunk || !chunk->current || (chunk->flags & CHUNK_FLAG_UNTRIANGULATED))
                continue;
            ++*chunks;
            lo[0] = std::min(lo[0], cx), lo[1] = std::min(lo[1], cy);
            hi[0] = std::max(hi[0], cx + 1), hi[1] = std::max(hi[1], cy + 1);
        }
    const float chunk = float(32 * SPACING);
    area[0] = w.rect[0] + chunk * float(lo[0]);
    area[2] = w.rect[0] + chunk * float(hi[0]);
    area[1] = w.rect[3] - chunk * float(hi[1]);
    area[3] = w.rect[3] - chunk * float(lo[1]);
}

template <class Project, class Anchor>
void AltitudePair(benchmark::State& state, const float area[4], Project project, Anchor anchor) {
    const std::vector<TrnDisc> discs = Discs(float(state.range(0)), area);
    uint32_t agree = 0;
    double gap = 0;
    for (const TrnDisc& d : discs) {
        const double difference = std::fabs(double(project(d)) - anchor(d));
        agree += difference <= AGREE;
        gap = std::max(gap, difference);
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                for (const TrnDisc& d : discs)
                    benchmark::DoNotOptimize(project(d));
            },
            [&] {
                for (const TrnDisc& d : discs)
                    benchmark::DoNotOptimize(anchor(d));
            });
    pair.Report(state, 0, "brute");
    state.counters["hv_queries_per_s"] =
        QUERIES * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["brute_queries_per_s"] =
        QUERIES * double(state.iterations()) / pair.AnchorSeconds();
    state.counters["agreement"] = double(agree) / QUERIES;
    state.counters["largest_gap"] = gap;
}

void TerrainQueryAltitude(benchmark::State& state) {
    const Hills& w = World();
    AltitudePair(
        state, w.rect,
        [&](const TrnDisc& d) {
            float altitude = 0;
            ::TerrainQueryAltitude(w.terrain, d, &altitude, nullptr);
            return altitude;
        },
        [&](const TrnDisc& d) { return FullAnchor(w, d); });
}
BENCHMARK(TerrainQueryAltitude)->Arg(1)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void TerrainQueryAltitudeLod(benchmark::State& state) {
    const Hills& w = World();
    float area[4];
    uint32_t chunks = 0;
    TriangulatedArea(w, area, &chunks);
    AltitudePair(
        state, area,
        [&](const TrnDisc& d) {
            float altitude = 0;
            ::TerrainQueryAltitudeLod(w.terrain, d, &altitude);
            return altitude;
        },
        [&](const TrnDisc& d) { return LodAnchor(w, d); });
    state.counters["triangulated_chunks"] = chunks;
}
BENCHMARK(TerrainQueryAltitudeLod)->Arg(1)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

struct Ray {
    float origin[3], direction[3];
};

// Moller-Trumbore; the ray parameter of a hit on the triangle's upper side, else -1.
double UpperHit(const double o[3], const double d[3], const P3& a, const P3& b, const P3& c) {
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z},
                 e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                         d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-12)
        return -1;
    const double s[3] = {o[0] - a.x, o[1] - a.y, o[2] - a.z};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    if (u < 0 || u > 1)
        return -1;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                         s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (v < 0 || u + v > 1)
        return -1;
    // Upper side: the face normal (up is -z) against the ray.
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double facing = (n[2] < 0 ? 1 : -1) * (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
    if (facing >= 0)
        return -1;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    return t >= 0 ? t : -1;
}

// Cells along the ray in sample space (column, row), nearest first, within the length.
double MarchAnchor(const Hills& w, const Ray& ray) {
    const double o[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
    const double d[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
    // Sample space: column = (x - x0) / 96, row = (y1 - y) / 96.
    const double so[2] = {(o[0] - w.rect[0]) / SPACING, (w.rect[3] - o[1]) / SPACING};
    const double sd[2] = {d[0] / SPACING, -d[1] / SPACING};
    double tEnter = 0, tExit = RAY_LENGTH;
    for (int axis = 0; axis < 2; ++axis) {
        if (sd[axis] == 0) {
            if (so[axis] < 0 || so[axis] >= SIDE)
                return -1;
            continue;
        }
        double t0 = (0 - so[axis]) / sd[axis], t1 = (SIDE - so[axis]) / sd[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
    }
    if (tEnter > tExit)
        return -1;
    const double start[2] = {so[0] + sd[0] * tEnter, so[1] + sd[1] * tEnter};
    int32_t cell[2], step[2];
    double next[2], delta[2];
    for (int axis = 0; axis < 2; ++axis) {
        cell[axis] = std::clamp(int32_t(std::floor(start[axis])), 0, int32_t(SIDE) - 1);
        step[axis] = sd[axis] > 0 ? 1 : -1;
        delta[axis] = sd[axis] != 0 ? std::fabs(1 / sd[axis]) : INFINITY;
        const double edge = sd[axis] > 0 ? cell[axis] + 1 : cell[axis];
        next[axis] = sd[axis] != 0 ? tEnter + (edge - start[axis]) / sd[axis] : INFINITY;
    }
    for (;;) {
        const uint32_t x = uint32_t(cell[0]), y = uint32_t(cell[1]);
        const P3 tl = w.At(x, y), tr = w.At(x + 1, y), bl = w.At(x, y + 1), br = w.At(x + 1, y + 1);
        double best = -1;
        for (double t : {UpperHit(o, d, tl, tr, bl), UpperHit(o, d, tr, br, bl)})
            if (t >= 0 && t <= RAY_LENGTH && (best < 0 || t < best))
                best = t;
        if (best >= 0)
            return best;
        const int axis = next[0] < next[1] ? 0 : 1;
        if (next[axis] > tExit)
            return -1;
        cell[axis] += step[axis];
        next[axis] += delta[axis];
        if (cell[axis] < 0 || cell[axis] >= int32_t(SIDE))
            return -1;
    }
}

// Rays from over the hills looking down at 5 to 60 degrees.
std::vector<Ray> Rays() {
    const Hills& w = World();
    std::mt19937 random(31);
    std::uniform_real_distribution<float> x(w.rect[0], w.rect[2]), y(w.rect[1], w.rect[3]);
    std::uniform_real_distribution<float> above(200, 3000), azimuth(0, 6.2831853f),
        down(0.087f, 1.047f);
    std::vector<Ray> rays;
    for (uint32_t i = 0; i < QUERIES; ++i) {
        const float a = azimuth(random), e = down(random);
        rays.push_back({{x(random), y(random), w.top - above(random)},
                        {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)}});
    }
    return rays;
}

void TerrainIntersectRay(benchmark::State& state) {
    const Hills& w = World();
    const std::vector<Ray> rays = Rays();
    auto project = [&](const Ray& ray) {
        float distance = RAY_LENGTH;
        return ::TerrainIntersectRay(w.terrain, ray.origin, ray.direction, &distance)
                   ? double(distance)
                   : -1.0;
    };
    uint32_t agree = 0, hits = 0;
    for (const Ray& ray : rays) {
        const double mine = project(ray), reference = MarchAnchor(w, ray);
        agree +=
            (mine < 0) == (reference < 0) && (mine < 0 || std::fabs(mine - reference) <= AGREE);
        hits += reference >= 0;
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                for (const Ray& ray : rays)
                    benchmark::DoNotOptimize(project(ray));
            },
            [&] {
                for (const Ray& ray : rays)
                    benchmark::DoNotOptimize(MarchAnchor(w, ray));
            });
    pair.Report(state, 0, "march");
    state.counters["hv_rays_per_s"] = QUERIES * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["march_rays_per_s"] =
        QUERIES * double(state.iterations()) / pair.AnchorSeconds();
    state.counters["agreement"] = double(agree) / QUERIES;
    state.counters["hit_share"] = double(hits) / QUERIES;
}
BENCHMARK(TerrainIntersectRay)->Unit(benchmark::kMillisecond);

} // namespace
