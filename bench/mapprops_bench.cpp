// The map's props, sight tree and occluders against the plain loops they replace: sight queries
// through the tree against testing every placement's solids, the visible-prop collection by
// cell against a per-prop distance and visibility test, the occluder search against a scan,
// and the collision outline build's points per second. Models come from the props' test fake.
#include "base/rtl/bytes.h"
#include "benchpair.h"
#include "engine/map/occluders/occapi.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"
#include "engine/map/sight/sightint.h"
#include "mapgen.h"

#include <cmath>
#include <random>

namespace {

// Each benchmark builds a random scene from its own fixed seed before timing starts, so runs of
// one build measure the same data. Three of them hand CBenchPair two lambdas, the engine call and
// a plain loop over the same scene; PropCollisionBuild is timed alone and reports a rate. Only the
// sight benchmark checks that both sides agree. The random positions stay inside WORLD wherever an
// import uses it as its bounds.
const float WORLD[4] = {-98304, -98304, 98304, 98304};

// The heading is in radians from the +y axis towards +x: 0 gives forward (0, 1).
propstest::Record Placed(float x, float y, uint16_t name, float heading, float scale) {
    propstest::Record r = propstest::At(x, y, 0, 0, name);
    r.forward[0] = std::sin(heading);
    r.forward[1] = std::cos(heading);
    r.scale = scale;
    return r;
}

// The keys must match the names given to the import. The wall has two solids, so a placement can
// need more than one solid test.
void Boxes(propstest::FakeModels* fake) {
    const float origin[3] = {0, 0, 0}, half[3] = {60, 60, 200}, slab[3] = {300, 20, 150};
    fake->solids[u"tower.mdl"] = {propstest::Box(origin, half)};
    fake->solids[u"wall.mdl"] = {propstest::Box(origin, slab), propstest::Box(half, half)};
}

// Returns the smallest hit fraction over all solids, or 1 when the line is clear. The line is
// moved into each placement's model space, so the solids themselves stay untransformed.
float EveryPlacement(Sight* sight, const float from[3], const float to[3], float radius) {
    const SightData& data = sight->data;
    float best = 1;
    for (uint32_t p = 0; p < data.placements.Count() / SIGHT_PLACEMENT_BYTES; ++p) {
        float a[3], b[3];
        SightToModel(data, p, from, to, a, b);
        // A placement starts with the byte offset of its model's entry, which holds a solid count
        // and then one 4-byte solid reference each: solid 2 is read at model + 12.
        const uint32_t model = LoadU32(data.placements.Ptr() + p * SIGHT_PLACEMENT_BYTES);
        for (uint32_t s = 0; s < LoadU32(data.models.Ptr() + model); ++s) {
            float hit = 1;
            if (SightSolidHit(data, LoadU32(data.models.Ptr() + model + 4 + 4 * s), a, b, radius,
                              &hit))
                best = std::min(best, hit);
        }
    }
    return best;
}

// The benchmark hides the engine function of the same name, so the timed call needs the leading
// ::.
void SightQueryLine(benchmark::State& state) {
    const float radius = float(state.range(0));
    propstest::FakeModels fake;
    Boxes(&fake);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coord(-90000, 90000), unit(0, 1);
    propstest::Body body;
    for (int i = 0; i < 10000; ++i)
        body.records.push_back(Placed(coord(random), coord(random), uint16_t(i % 2),
                                      6.2831853f * unit(random), 0.5f + unit(random)));
    Props* props = propstest::Import(body, WORLD, {u"tower.mdl", u"wall.mdl"});
    const uint8_t stripped[9] = {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255};
    TArray<uint8_t> bytes;
    SightBloat(WORLD, 0, 9, stripped, props, nullptr, nullptr, &bytes);
    const uint32_t guid[4] = {};
    Sight* sight = SightImport(guid, WORLD, bytes.Count(), bytes.Ptr());
    std::vector<std::array<float, 6>> lines;
    for (int i = 0; i < 64; ++i) {
        // Lines are 3000 long and start within 90000 of the centre, so they end at 93000 at most,
        // inside WORLD's 98304.
        const float x = coord(random), y = coord(random), angle = 6.2831853f * unit(random);
        lines.push_back({x, y, 0, x + 3000 * std::cos(angle), y + 3000 * std::sin(angle), 0});
    }
    CBenchPair pair;
    float sum = 0, anchorSum = 0;
    for (auto _ : state)
        pair.Run(
            [&] {
                for (const auto& l : lines) {
                    // Starts at 1, the value EveryPlacement gives a clear line, so that both sums
                    // count a miss alike.
                    float f = 1;
                    ::SightQueryLine(sight, &l[0], &l[3], 0, &f, radius);
                    sum += f;
                }
            },
            [&] {
                for (const auto& l : lines)
                    anchorSum += EveryPlacement(sight, &l[0], &l[3], radius);
            });
    // Exact float comparison works because both sides add their fractions in the same line order
    // and so round alike; it also needs both lambdas to have run equally often.
    if (sum != anchorSum)
        state.SkipWithError("the tree and the scan disagree");
    pair.Report(state, 0, "scan");
    SightDestroy(sight);
    PropsDestroy(props);
}
BENCHMARK(SightQueryLine)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

void PropsUpdate(benchmark::State& state) {
    propstest::FakeModels fake;
    std::mt19937 random(2);
    std::uniform_real_distribution<float> coord(-98000, 98000);
    propstest::Body body;
    for (int i = 0; i < 20000; ++i)
        body.records.push_back(propstest::At(coord(random), coord(random)));
    Props* props = propstest::Import(body, WORLD);
    // Marks columns 0, 3, 6 up to 48 in each row, 17 of 50, so the visibility test rejects many
    // props that are within range.
    for (uint32_t row = 0; row < 50; ++row)
        for (uint32_t column = 0; column < 50; column += 3)
            fake.See(0, column, row);
    const float eye[3] = {1000, 2000, -500}, target[3] = {1100, 2000, 0};
    // The anchor: each prop's distance and its cell's bit, as a loop over all props would.
    auto perProp = [&] {
        uint32_t drawn = 0;
        for (IProps::Prop* prop : props->propArray) {
            const float dx = prop->position[0] - eye[0], dy = prop->position[1] - eye[1];
            if (dx * dx + dy * dy > props->viewRange * props->viewRange)
                continue;
            // Cells are 1536 wide, but the 50-cell window moves in steps of two cells, which keeps
            // the eye in column 24 or 25. With the eye at x 1000, its block is 32, and a prop at
            // the same x is in cell 64: 64 - 2 * 32 + 24 = 24.
            const int32_t column = int32_t((prop->position[0] - WORLD[0]) / 1536) -
                                   2 * int32_t((eye[0] - WORLD[0]) / 3072) + 24;
            // Rows count down from the world's top edge, so y is subtracted from WORLD[3].
            const int32_t row = int32_t((WORLD[3] - prop->position[1]) / 1536) -
                                2 * int32_t((WORLD[3] - eye[1]) / 3072) + 24;
            // The range checks must come first, since a negative column or row would index outside
            // the bits. Each row takes two 32-bit words: column 33 is bit 1 of the second.
            if (column >= 0 && column < 50 && row >= 0 && row < 50 &&
                (fake.vis[0][row * 2 + column / 32] >> (column % 32) & 1))
                ++drawn;
        }
        benchmark::DoNotOptimize(drawn);
    };
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { ::PropsUpdate(props, eye, target, 1e9f); }, perProp);
    pair.Report(state, 0, "perProp");
    PropsDestroy(props);
}
BENCHMARK(PropsUpdate)->Unit(benchmark::kMillisecond);

// Quads are scattered over a square 400000 wide, so a radius of 20000 around the eye holds about
// 16 of the 2000 centres: a search with few results.
void OccludersGatherPolys(benchmark::State& state) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coord(-200000, 200000);
    Occluders* layer = OccludersCreate();
    std::vector<float> centres;
    for (uint32_t i = 0; i < 2000; ++i) {
        const float x = coord(random), y = coord(random);
        const float quad[12] = {x - 1, y, 0, x + 1, y, 0, x + 1, y, 10, x - 1, y, 10};
        OccludersAdd(layer, 4, quad, i);
        centres.insert(centres.end(), {x, y, 5});
    }
    const float eye[3] = {1000, -3000, 0};
    TArray<float> points;
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                // Emptied on each run, or the gathered points would pile up across iterations.
                points.Shrink(0);
                benchmark::DoNotOptimize(::OccludersGatherPolys(layer, eye, &points));
            },
            [&] {
                uint32_t near = 0;
                for (size_t i = 0; i < centres.size(); i += 3) {
                    const float dx = centres[i] - eye[0], dy = centres[i + 1] - eye[1],
                                dz = centres[i + 2] - eye[2];
                    // Adds the comparison as 0 or 1 and compares squared distances, so the scan
                    // needs neither a branch nor a square root.
                    near += dx * dx + dy * dy + dz * dz <= 20000.0f * 20000.0f;
                }
                benchmark::DoNotOptimize(near);
            });
    pair.Report(state, 0, "scan");
    OccludersDestroy(layer);
}
BENCHMARK(OccludersGatherPolys)->Unit(benchmark::kMicrosecond);

// The 5000 props share 50 models, 100 props to each, with 40 outline points a model.
void PropCollisionBuild(benchmark::State& state) {
    propstest::FakeModels fake;
    std::mt19937 random(4);
    std::uniform_real_distribution<float> coord(-90000, 90000), unit(0, 1);
    mapgen::PropsDesc desc;
    for (int m = 0; m < 50; ++m) {
        // Two letters keep the names distinct beyond 26 models: m = 27 gives modelBb.mdl.
        std::u16string name = u"model" + std::u16string(1, char16_t(u'A' + m % 26)) +
                              std::u16string(1, char16_t(u'a' + m / 26)) + u".mdl";
        desc.names.push_back(name);
        std::vector<ModelCollisionRecord>& points = fake.collision[name].points;
        // A step of 0.157 radians takes 40 points once round a circle of radius 100. Points 9, 19,
        // 29 and 39 carry the end mark, cutting it into four runs of ten.
        for (int p = 0; p < 40; ++p)
            points.push_back(propstest::ModelPoint(
                100 * std::cos(p * 0.157f), 100 * std::sin(p * 0.157f), 0, uint8_t(p < 20 ? 1 : 0),
                uint8_t(p % 10 == 9 ? uint32_t(PROP_POINT_END) : 0u)));
    }
    for (int i = 0; i < 5000; ++i) {
        mapgen::StoredProp prop;
        prop.name = uint16_t(i % 50);
        prop.position[0] = coord(random);
        prop.position[1] = coord(random);
        prop.angles[2] = uint8_t(random());
        desc.props.push_back(prop);
    }
    const std::vector<uint8_t> stored = mapgen::PropsBody(desc);
    std::u16string names = propstest::Names(desc.names);
    uint32_t points = 0;
    for (auto _ : state) {
        // Created inside the loop, so each build starts with an empty array and its allocation is
        // part of the time.
        TArray<uint8_t> out;
        PropsBloat(uint32_t(stored.size()), stored.data(), names.c_str(), nullptr, &out);
        // Skips 5 leading bytes, then a 5-byte head whose length field is at offset 6, that many
        // bytes of body, and the next 5-byte head. With a length of 100 the point count is read at
        // 115.
        points = LoadU32(out.Ptr() + 5 + 5 + LoadU32(out.Ptr() + 6) + 5);
    }
    // The count is that of a single build; the invariant-rate flag multiplies it by the iterations
    // before dividing by the time.
    state.counters["points_per_s"] =
        benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(PropCollisionBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
