// The zones layer against the plain loops it replaces: a camera jump's ground-cover
// population (3 zones, 4 layers) through the partition, coverage bitmaps and BSP trees
// against testing every candidate of every zone with a point-in-polygon test and a distance
// loop over the outline's edges; and the BSP disc test on 100-vertex outlines against that
// same pair of loops. The counters give both sides' prop counts and how many props match.
#include "benchpair.h"
#include "engine/map/zones/zonesint.h"
#include "mapgenzones.h"

#include "base/rtl/rand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>

namespace {

constexpr float BENCH_MAP[4] = {-12288, -12288, 12288, 12288};
// Near corners of the five prop slots as fractions of a cell; NaiveCell treats each slot as a
// square 0.4 of a cell wide. Slots 0 and 1 reach 1.2, so their props can lie past the cell's far
// edge.
constexpr float SLOTS[5][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

// A clockwise outline of n vertices around (cx, cy) with a wavy radius.
std::vector<std::pair<float, float>> Blob(float cx, float cy, float radius, int n, float wave) {
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < n; ++i) {
        // The negative angle makes the outline clockwise with y up. The wave has five crests, so
        // radius 1000 with wave 0.2 ranges from 800 to 1200.
        const float a = -6.2831853f * float(i) / float(n);
        const float r = radius * (1 + wave * std::sin(5 * a));
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

mapgen::ZoneLayerDesc zonestestLayer(float spacing, uint8_t pattern, float density) {
    mapgen::ZoneLayerDesc l;
    l.spacing = spacing, l.pattern = pattern, l.density = density;
    l.cumWeights = {1};
    l.modelFlags = {0};
    l.models = {u"cover" + std::u16string(1, char16_t(u'a' + int(spacing)))};
    return l;
}

// Outlines for the brute-force side, held as pairs for the edge loop and as flat floats for
// PolygonContainsPoint. Inside takes the vertex count from one and the data from the other, so
// both must describe the same vertices.
struct Naive {
    std::vector<std::vector<std::pair<float, float>>> outlines;
    std::vector<std::vector<float>> flat;

    bool Inside(size_t zone, float x, float y, float margin) const {
        const float point[2] = {x, y};
        const auto* v = reinterpret_cast<const float(*)[2]>(flat[zone].data());
        if (!PolygonContainsPoint(point, v, uint32_t(outlines[zone].size())))
            return false;
        const auto& o = outlines[zone];
        // The modulo closes the outline from the last vertex to the first. The comparison is
        // strict, so with margin 3 an edge at squared distance 9 still passes.
        for (size_t i = 0; i < o.size(); ++i) {
            const CVec2 a = {o[i].first, o[i].second};
            const CVec2 b = {o[(i + 1) % o.size()].first, o[(i + 1) % o.size()].second};
            if (MathDistSqPointSegment2d({x, y}, a, b) < margin * margin)
                return false;
        }
        return true;
    }
};

Naive MakeNaive(const mapgen::ZonesDesc& d) {
    Naive n;
    for (const auto& z : d.zones) {
        n.outlines.push_back(z.outline);
        std::vector<float> f;
        for (const auto& [x, y] : z.outline)
            f.push_back(x), f.push_back(y);
        n.flat.push_back(f);
    }
    return n;
}

// The population of one level-0 cell as the layer does it, with brute-force zone tests.
void NaiveCell(Zones* zones, const Naive& naive, int32_t x, int32_t y,
               std::vector<std::pair<float, float>>* out) {
    const float s = 96;
    // One bit per slot, shared by all zones and layers of the cell: the first to place a prop
    // keeps the slot, and later ones skip it without drawing a random number.
    uint32_t mask = 0;
    for (size_t z = 0; z < zones->set.zones.size(); ++z) {
        const IZones::Zone& zone = *zones->set.zones[z];
        for (const ZoneDefLayer& layer : zone.def->layers) {
            if (layer.level != 0)
                continue;
            const uint32_t cellSeed = (((uint32_t(x) << 4) ^ uint32_t(y)) << 8) ^ 0u;
            // The generator restarts for each layer, so every layer of a zone reads the same
            // number sequence from its start.
            CRandom random((cellSeed << 12) ^ zone.seed);
            // A prop keeps m clear of its slot's sides: at spacing 3, j is 38.4 - 6 = 32.4, so jx
            // + m runs from 3 to 35.4 within the 38.4 wide slot.
            const float m = layer.spacing, j = 0.4f * s - 2 * m;
            for (uint32_t i = 0; i < 5; ++i) {
                if (mask & (1u << i))
                    continue;
                // Two draws decide whether the slot is used: with density 0.6 and u = 0.5, the
                // second must not exceed 0.3. Pattern 4 draws nothing here and goes straight to
                // the zone test.
                const float u = layer.pattern == 4 ? 1 : random.NextFloat();
                if (layer.pattern != 4 && layer.density * u < random.NextFloat())
                    continue;
                // Pattern 4 keeps the full offset, a fixed spot in each slot: at spacing 5, 28.4 +
                // 5 = 33.4 units from the near corner on both axes.
                float jx = j, jy = j;
                if (layer.pattern != 4) {
                    jx = random.NextFloat() * j;
                    jy = random.NextFloat() * j;
                }
                const float px = s * float(x) + s * SLOTS[i][0] + (jx + m);
                const float py = s * float(y) + s * SLOTS[i][1] + (jy + m);
                // A spot outside the zone has used its draws but leaves the mask bit clear, so a
                // later layer or zone can still take the slot.
                if (!naive.Inside(z, px, py, m))
                    continue;
                // The results are dropped, but the draws must happen or the following slots of
                // this layer would get other numbers.
                random.NextFloat(); // the model choice
                random.NextFloat(); // the angle
                mask |= 1u << i;
                out->push_back({px, py});
            }
        }
    }
}

void ZonesPopulateJump(benchmark::State& state) {
    mapgen::ZonesDesc d;
    mapgen::ZoneDefDesc def;
    def.layers = {zonestestLayer(3, 0, 0.6f), zonestestLayer(5, 4, 1), zonestestLayer(6, 0, 0.9f),
                  zonestestLayer(8, 0, 0.4f)};
    d.defs = {def};
    for (uint32_t i = 0; i < 4; ++i)
        d.cover.push_back({i, 2});
    const float centres[3][2] = {{-1200, -900}, {1300, -700}, {0, 1500}};
    for (int z = 0; z < 3; ++z) {
        mapgen::ZoneDesc zone;
        zone.seed = uint8_t(11 * z + 1);
        zone.outline = Blob(centres[z][0], centres[z][1], 1000, 60, 0.2f);
        d.zones.push_back(zone);
    }
    ZonesSetExpanding(true);
    const std::vector<uint8_t> stored = mapgen::WriteStoredZones(d);
    TArray<uint8_t> body;
    ZonesBloat(BENCH_MAP, 0, uint32_t(stored.size()), stored.data(), &body);
    const std::u16string names = mapgen::ZonesDependencyNames(d);
    Zones* zones = ZonesImport(BENCH_MAP, 0, body.Count(), body.Ptr(), names.c_str());
    const Naive naive = MakeNaive(d);
    std::vector<std::pair<float, float>> naiveProps;
    auto project = [&] {
        // 4000 / 96 is 41 in whole numbers. Going away first makes each run populate afresh, and
        // ending at 0, 0 leaves the level filled for the counters read below.
        ZoneMapMoveLevel(zones, 0, 4000 / 96, 4000 / 96); // away: everything cleared
        ZoneMapMoveLevel(zones, 0, 0, 0);
    };
    auto anchor = [&] {
        naiveProps.clear();
        for (int32_t y = -24; y < 24; ++y)
            for (int32_t x = -24; x < 24; ++x)
                NaiveCell(zones, naive, x, y, &naiveProps);
        benchmark::DoNotOptimize(naiveProps.data());
    };
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(project, anchor);
    pair.Report(state, 0, "naive");
    // Equal positions count once. The lookup below compares floats exactly, so regrouping the
    // position sums in NaiveCell could lower the match count.
    std::set<std::pair<float, float>> ours;
    const ZoneLevel& level = zones->map.levels[0];
    for (int32_t y = level.active[1]; y < level.active[3]; ++y)
        for (int32_t x = level.active[0]; x < level.active[2]; ++x) {
            uint32_t count = 0, mask = 0;
            const ZoneProp* p =
                ZoneMapRead(&zones->map, *ZoneMapCell(&zones->map, 0, x, y), &count, &mask);
            for (uint32_t i = 0; i < count; ++i)
                ours.insert({p[i].position[0], p[i].position[1]});
        }
    size_t same = 0;
    for (const auto& p : naiveProps)
        same += ours.count(p);
    state.counters["props"] = double(ours.size());
    state.counters["naiveProps"] = double(naiveProps.size());
    state.counters["matching"] = double(same);
    ZonesDestroy(zones);
    ZonesSetExpanding(false);
}
BENCHMARK(ZonesPopulateJump)->Unit(benchmark::kMillisecond);

void ZonesDiscInside(benchmark::State& state) {
    ZoneDefTable defs;
    ZoneSet set;
    ZoneSetCreate(&set, BENCH_MAP, false, &defs);
    mapgen::ZonesDesc d;
    std::vector<IZones::Zone*> made;
    for (int z = 0; z < 4; ++z) {
        mapgen::ZoneDesc zone;
        zone.outline = Blob(3000.0f * float(z % 2), 3000.0f * float(z / 2), 1200, 100, 0.25f);
        std::vector<CVec2> v;
        for (const auto& [x, y] : zone.outline)
            v.push_back({x, y});
        made.push_back(ZoneCreate(&set, 0, 100, v.data(), 0, 0, ~0u, nullptr));
        d.zones.push_back(zone);
    }
    const Naive naive = MakeNaive(d);
    std::mt19937 random(5);
    // The range covers all four zones with 300 units to spare. Each probe is tested against only
    // one of them, so roughly one in ten lies inside.
    std::uniform_real_distribution<float> coord(-1800, 4800), radius(2, 60);
    std::vector<std::array<float, 3>> probes(4096);
    for (auto& p : probes)
        p = {coord(random), coord(random), radius(random)};
    uint32_t ours = 0, theirs = 0, agree = 0;
    auto project = [&] {
        ours = 0;
        for (size_t i = 0; i < probes.size(); ++i)
            ours += ZoneDiscInside(&set, made[i % 4], {probes[i][0], probes[i][1]}, probes[i][2]);
    };
    auto anchor = [&] {
        theirs = 0;
        for (size_t i = 0; i < probes.size(); ++i)
            theirs += naive.Inside(i % 4, probes[i][0], probes[i][1], probes[i][2]);
    };
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(project, anchor);
    pair.Report(state, 0, "naive");
    // Counted outside the timed pair; 1 means both sides gave the same answer for all 4096 probes.
    for (size_t i = 0; i < probes.size(); ++i)
        agree += ZoneDiscInside(&set, made[i % 4], {probes[i][0], probes[i][1]}, probes[i][2]) ==
                 naive.Inside(i % 4, probes[i][0], probes[i][1], probes[i][2]);
    state.counters["inside"] = ours;
    state.counters["naiveInside"] = theirs;
    state.counters["agreeing"] = double(agree) / double(probes.size());
    // The set was created with a pointer to defs, so it goes first.
    ZoneSetDestroy(&set);
    ZoneDefTableDestroy(&defs);
}
BENCHMARK(ZonesDiscInside)->Unit(benchmark::kMicrosecond);

} // namespace
