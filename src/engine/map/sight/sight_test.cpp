/*
 * Checks the sight layer from prop records to query answers. Most tests place props with fake
 * models, let SightBloat expand a stripped body into nodes, placements and models, and then either
 * import the result and query it or split it into its areas and read the tree's layout. The import
 * tests damage such a body and expect a refusal, or at least that import and queries return. The
 * tree walks are also compared with a plain loop over the placements. A fake's solids have to be
 * set before the body is expanded, because the expansion reads them.
 */
#include "base/rtl/bytes.h"
#include "engine/map/props/propstest.h"
#include "engine/map/sight/sightint.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using propstest::Body;
using propstest::FakeModels;
using propstest::Record;

// A square centred on the origin, so the root splits it at x = 0; the expected child counts below
// depend on that.
const float WORLD[4] = {-8192, -8192, 8192, 8192};
const uint32_t GUID[4] = {1, 2, 3, 4};
const float ORIGIN[3] = {0, 0, 0};
const float HALF[3] = {50, 50, 50};

std::vector<uint8_t> StrippedBody() {
    std::vector<uint8_t> body;
    propstest::PutU32(&body, SIGHT_MAGIC);
    propstest::PutU32(&body, SIGHT_VERSION);
    // The stripped body ends in a bare tag byte with no length after it, unlike the expanded body,
    // whose end tag has one. It holds no areas: those come from the props.
    body.push_back(255);
    return body;
}

// The expanded Sight body of the props of body (models and solids from the fake).
std::vector<uint8_t> Expand(const Body& body, const std::vector<std::u16string>& names) {
    Props* props = propstest::Import(body, WORLD, names);
    // EXPECT rather than ASSERT, here and in Build, because gtest's fatal checks can only be used
    // in functions that return void.
    EXPECT_NE(props, nullptr);
    std::vector<uint8_t> stripped = StrippedBody();
    TArray<uint8_t> out;
    EXPECT_TRUE(SightBloat(WORLD, 0, uint32_t(stripped.size()), stripped.data(), props, nullptr,
                           nullptr, &out));
    PropsDestroy(props);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The import copies the areas into the Sight, so bytes may go out of scope here. The caller has to
// release the result with SightDestroy.
Sight* Build(const Body& body, const std::vector<std::u16string>& names = {u"box.mdl"}) {
    std::vector<uint8_t> bytes = Expand(body, names);
    Sight* sight = SightImport(GUID, WORLD, uint32_t(bytes.size()), bytes.data());
    EXPECT_NE(sight, nullptr);
    return sight;
}

// name is an index into the list of names given to Expand or Build; a negative scale mirrors the
// model.
Record Placed(float x, float y, uint16_t name = 0, float scale = 1) {
    Record r = propstest::At(x, y);
    r.name = name;
    r.scale = scale;
    return r;
}

TEST(Sight, LinesThroughASolidAreBlockedAtItsFace) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    Body body;
    body.records = {Placed(1000, 0)};
    Sight* sight = Build(body);
    ASSERT_NE(sight, nullptr);
    // The box spans x 950 to 1050 and y -50 to 50. A radius of 50 moves its planes out to x 900
    // and y 100, so the sphere at y 90 meets it at 900 / 2000. From inside, a line is not blocked,
    // while a sphere is blocked at fraction 0.
    struct Case {
        const char* what;
        float from[3], to[3];
        float radius;
        uint32_t blocked;
        float fraction;
    } cases[] = {
        {"straight through", {0, 0, 0}, {2000, 0, 0}, 0, 1, 950.0f / 2000},
        {"stopping short", {0, 0, 0}, {900, 0, 0}, 0, 0, 1},
        {"passing beside", {0, 100, 0}, {2000, 100, 0}, 0, 0, 1},
        {"a sphere grazing it", {0, 90, 0}, {2000, 90, 0}, 50, 1, 900.0f / 2000},
        {"starting inside", {1000, 0, 0}, {2000, 0, 0}, 0, 0, 1},
        {"a sphere starting inside", {1000, 0, 0}, {2000, 0, 0}, 10, 1, 0},
    };
    for (const Case& c : cases) {
        // An impossible start value shows that the query writes the fraction on a miss too, where
        // it must become 1.
        float fraction = 7;
        EXPECT_EQ(SightQueryLine(sight, c.from, c.to, 0, &fraction, c.radius), c.blocked) << c.what;
        EXPECT_NEAR(fraction, c.fraction, 1e-3) << c.what;
    }
    SightDestroy(sight);
}

TEST(Sight, KindsAndStatesChooseTheSolids) {
    FakeModels fake;
    const float far[3] = {0, 300, 0};
    // Both solids belong to one model: the line from a to b crosses only the first, the line from
    // c to d only the second, 300 units away in y. The second needs kind 8 and state 2 together.
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF, 0x4),
                               propstest::Box(far, HALF, 0x8 | SIGHT_SOLID_STATE_2)};
    Body body;
    body.records = {Placed(0, 0)};
    // Key 42 stands for record 0, the only placement.
    body.keys = {{42, 0}};
    Sight* sight = Build(body);
    ASSERT_NE(sight, nullptr);
    const float a[3] = {-500, 0, 0}, b[3] = {500, 0, 0};
    const float c[3] = {-500, 300, 0}, d[3] = {500, 300, 0};
    float fraction = 1;
    EXPECT_EQ(SightQueryLine(sight, a, b, 0, &fraction, 0), 0u) << "mask 0 is 8: kind 4 is not hit";
    EXPECT_EQ(SightQueryLine(sight, a, b, 4, &fraction, 0), 1u);
    for (uint32_t state : {0u, 1u, 2u}) {
        SightSetPlacementState(sight, 42, state);
        EXPECT_EQ(SightQueryLine(sight, c, d, 8, &fraction, 0), state == 2 ? 1u : 0u) << state;
    }
    // The loop left the placement in state 2, so the line is still blocked only if the unknown key
    // changed nothing.
    SightSetPlacementState(sight, 43, 0); // no placement has it
    EXPECT_EQ(SightQueryLine(sight, c, d, 8, &fraction, 0), 1u);
    SightDestroy(sight);
}

TEST(Sight, NoSightDataBlocksNothing) {
    Sight* sight = SightCreate(GUID, WORLD);
    const float a[3] = {-500, 0, 0}, b[3] = {500, 0, 0};
    // Neither 0 nor 1, so a write by the query would show. Without nodes it returns before it
    // touches the fraction.
    float fraction = 0.25f;
    EXPECT_EQ(SightQueryLine(sight, a, b, 0, &fraction, 0), 0u);
    EXPECT_EQ(fraction, 0.25f) << "the caller's fraction is left as it was";
    SightDestroy(sight);
}

// The node at offset of an expanded body's node area.
struct Areas {
    std::vector<uint8_t> nodes, placements, models;
};

// Each area is a tag byte, a u32 length and that many bytes, in the order nodes, placements,
// models. Lengths are not checked against the body, so it must be well formed.
Areas Split(const std::vector<uint8_t>& body) {
    Areas areas;
    size_t at = SIGHT_HEAD_BYTES;
    std::vector<uint8_t>* out[3] = {&areas.nodes, &areas.placements, &areas.models};
    for (auto* area : out) {
        uint32_t length = LoadU32(body.data() + at + 1);
        area->assign(body.begin() + at + 5, body.begin() + at + 5 + length);
        at += 5 + length;
    }
    return areas;
}

// The number of placements the node itself lists, without those of its children; their u32 indices
// follow the node's fixed part.
uint32_t Count(const std::vector<uint8_t>& nodes, uint32_t node) {
    return LoadU32(nodes.data() + node + 12);
}

// Returns 0 for a leaf: offset 0 is the root, which can be nobody's child.
uint32_t ChildOf(const std::vector<uint8_t>& nodes, uint32_t node, int side) {
    return LoadU32(nodes.data() + node + 4 * side);
}

TEST(SightBuild, LeavesSplitAtTheSixthSmallPlacement) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    Body body;
    for (int i = 0; i < 5; ++i)
        body.records.push_back(Placed(-4000.0f + 1500 * float(i), 3000));
    Areas five = Split(Expand(body, {u"box.mdl"}));
    EXPECT_EQ(five.nodes.size(), SIGHT_NODE_BYTES + 5 * 4) << "one leaf of five";
    body.records.push_back(Placed(3000, -3000));
    Areas six = Split(Expand(body, {u"box.mdl"}));
    EXPECT_EQ(Count(six.nodes, 0), 0u);
    EXPECT_NE(ChildOf(six.nodes, 0, 0), 0u);
    // The root lists no placements, so its record ends after the fixed part and child 1 starts
    // there.
    EXPECT_EQ(ChildOf(six.nodes, 0, 1), SIGHT_NODE_BYTES)
        << "child 1 is written right after the root";
    // A solid count, one solid offset, a solid head of 8 bytes and six planes of 16 bytes: 112
    // bytes in all, however many placements use the model.
    EXPECT_EQ(six.models.size(), 4u + 4 + 8 + 6 * 16) << "six props of one model share its record";
    EXPECT_EQ(six.placements.size(), 6u * SIGHT_PLACEMENT_BYTES);
}

TEST(SightBuild, LargeAndStraddlingPlacements) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    const float bigHalf[3] = {4500, 4500, 50};
    fake.solids[u"big.mdl"] = {propstest::Box(ORIGIN, bigHalf)};
    Body body;
    body.records.push_back(Placed(0, 5000)); // straddles the root's split at x = 0
    for (int i = 0; i < 4; ++i)
        body.records.push_back(Placed(-6000.0f + 1000 * float(i), 5000));
    body.records.push_back(Placed(3000, -3000)); // the sixth: the root splits
    body.records.push_back(Placed(0, 0, 1)); // more than a quarter of the map: stays at the root
    // The big prop stays at the root, the straddling one goes to both children, and the rest fall
    // four left and one right. That is 1 + 5 + 2 = 8 listings of 7 records, which is why a query
    // stamps the placements it has tested.
    Areas areas = Split(Expand(body, {u"box.mdl", u"big.mdl"}));
    EXPECT_EQ(Count(areas.nodes, 0), 1u);
    const uint32_t child0 = ChildOf(areas.nodes, 0, 0), child1 = ChildOf(areas.nodes, 0, 1);
    ASSERT_NE(child0, 0u);
    EXPECT_EQ(Count(areas.nodes, child1), 2u) << "the straddling one is listed on both sides";
    EXPECT_EQ(Count(areas.nodes, child0), 5u);
    EXPECT_EQ(areas.placements.size(), 7u * SIGHT_PLACEMENT_BYTES) << "and written once";
}

TEST(SightBuild, MirroredPlacementsKeepTheirRowsAndSkippedPropsAreLeftOut) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    Body body;
    body.records = {Placed(100, 200, 0, -2), Placed(0, 0)};
    body.records[1].flags = PROP_NO_SIGHT;
    Areas areas = Split(Expand(body, {u"box.mdl"}));
    // One record is left of two, since the second prop carries PROP_NO_SIGHT.
    ASSERT_EQ(areas.placements.size(), SIGHT_PLACEMENT_BYTES);
    float rows[3][4];
    const Record& r = body.records[0];
    // The twelve floats after the model offset must equal this matrix exactly, with the sign of
    // the scale of -2 kept in them.
    ModelPlacementMatrix(r.position, r.forward, r.up, r.scale, rows);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(LoadF32(areas.placements.data() + 4 + 4 * i), rows[i / 4][i % 4]) << i;
}

TEST(SightImport, DamagedBodiesAreRefused) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    Body body;
    for (int i = 0; i < 6; ++i)
        body.records.push_back(Placed(-4000.0f + 1500 * float(i), 3000.0f - 1000 * float(i)));
    const std::vector<uint8_t> good = Expand(body, {u"box.mdl"});
    Sight* sight = SightImport(GUID, WORLD, uint32_t(good.size()), good.data());
    ASSERT_NE(sight, nullptr);
    SightDestroy(sight);
    const Areas areas = Split(good);
    // Rebuilds a body from (possibly changed) areas.
    auto join = [](const Areas& a) {
        std::vector<uint8_t> out;
        propstest::PutU32(&out, SIGHT_MAGIC);
        propstest::PutU32(&out, SIGHT_VERSION);
        const std::vector<uint8_t>* parts[3] = {&a.nodes, &a.placements, &a.models};
        for (uint8_t tag = 0; tag < 3; ++tag)
            propstest::Tagged(&out, tag, *parts[tag]);
        propstest::Tagged(&out, 255, {});
        return out;
    };
    // Rebuilding unchanged areas gives the same bytes, so a refusal below comes from the change
    // made and not from join.
    ASSERT_EQ(join(areas), good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Works on a fresh copy of the areas, so each case carries its own damage only.
    auto changed = [&](const char* what, auto change) {
        Areas a = areas;
        change(&a);
        cases.push_back({what, join(a)});
    };
    changed("a child beyond the area", [](Areas* a) { StoreU32(a->nodes.data(), 4000); });
    changed("one child only", [](Areas* a) { StoreU32(a->nodes.data() + 4, 0); });
    // Both links of the root now lead to child 1, so the second visit finds it already reached.
    changed("a node reached twice",
            [](Areas* a) { StoreU32(a->nodes.data(), LoadU32(a->nodes.data() + 4)); });
    // The node right after the root becomes its own child. A child's offset must be greater than
    // its parent's, otherwise a walk could go round forever.
    changed("a child before its parent", [](Areas* a) {
        StoreU32(a->nodes.data() + SIGHT_NODE_BYTES, SIGHT_NODE_BYTES);
        StoreU32(a->nodes.data() + SIGHT_NODE_BYTES + 4, SIGHT_NODE_BYTES);
    });
    changed("a listed placement that does not exist", [](Areas* a) {
        // Child 1 is a leaf holding the placements with x above 0, so it has a first entry to
        // overwrite. Valid indices are 0 to 5.
        uint32_t leaf = LoadU32(a->nodes.data() + 4);
        StoreU32(a->nodes.data() + leaf + SIGHT_NODE_BYTES, 99);
    });
    changed("a count past the area", [](Areas* a) { StoreU32(a->nodes.data() + 12, 1000); });
    changed("a model offset past the area", [](Areas* a) { StoreU32(a->placements.data(), 5000); });
    changed("a solid offset past the area", [](Areas* a) { StoreU32(a->models.data() + 4, 5000); });
    // The model's count and its one offset take 8 bytes, so the solid starts at 8 and its plane
    // count is at 12. A hundred planes need 1600 bytes, far more than the area has.
    changed("planes past the area", [](Areas* a) { StoreU32(a->models.data() + 8 + 4, 100); });
    changed("placements not whole", [](Areas* a) { a->placements.pop_back(); });
    // Placements are checked even without a tree, because the sweep reach is computed from their
    // solids during import.
    changed("no tree and a model offset past the area", [](Areas* a) {
        a->nodes.clear();
        StoreU32(a->placements.data(), 5000);
    });
    std::vector<uint8_t> head = good;
    // Byte 4 is the first byte of the version, which follows the magic.
    head[4] = 3;
    cases.push_back({"version 3", head});
    // The last five bytes are the end's tag and its zero length; the areas before them stay whole.
    cases.push_back({"end missing", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    for (const Case& c : cases)
        EXPECT_EQ(SightImport(GUID, WORLD, uint32_t(c.bytes.size()), c.bytes.data()), nullptr)
            << c.what;
}

// Every placement's solids tested in turn, without the tree.
float BruteForce(Sight* sight, const float from[3], const float to[3], float radius) {
    const SightData& data = sight->data;
    float best = 1;
    for (uint32_t p = 0; p < data.placements.Count() / SIGHT_PLACEMENT_BYTES; ++p) {
        float a[3], b[3];
        SightToModel(data, p, from, to, a, b);
        uint32_t model = LoadU32(data.placements.Ptr() + p * SIGHT_PLACEMENT_BYTES);
        for (uint32_t s = 0; s < LoadU32(data.models.Ptr() + model); ++s) {
            uint32_t at = LoadU32(data.models.Ptr() + model + 4 + 4 * s);
            float hit = 1;
            if (SightSolidHit(data, at, a, b, radius, &hit))
                best = std::min(best, hit);
        }
    }
    return best;
}

TEST(SightBuild, TreeQueriesEqualTestingEveryPlacement) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    const float slab[3] = {200, 20, 80};
    // The second solid sits off the model's origin, so the wall reaches unevenly around its
    // placement point.
    fake.solids[u"wall.mdl"] = {propstest::Box(ORIGIN, slab), propstest::Box(HALF, HALF)};
    // A fixed seed lets a failing scene be run again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-7000, 7000), unit(0, 1);
    for (int scene = 0; scene < 4; ++scene) {
        Body body;
        for (int i = 0; i < 300; ++i) {
            Record r =
                Placed(coord(random), coord(random), uint16_t(i % 2), 0.5f + 2 * unit(random));
            float heading = 6.2831853f * unit(random);
            // Heading 0 faces along y. Turned props make the planes cross the tree's axis-aligned
            // splits at odd angles.
            r.forward[0] = std::sin(heading);
            r.forward[1] = std::cos(heading);
            body.records.push_back(r);
        }
        Sight* sight = Build(body, {u"box.mdl", u"wall.mdl"});
        ASSERT_NE(sight, nullptr);
        int blocked = 0;
        for (int q = 0; q < 300; ++q) {
            // z stays within 20 of zero, less than the half height of 25 that the box has at the
            // smallest scale of 0.5, so lines do not simply pass over the props.
            const float from[3] = {coord(random), coord(random), 40 * unit(random) - 20};
            const float to[3] = {coord(random), coord(random), 40 * unit(random) - 20};
            // Radius 0 takes the ray walk and 50 the swept walk, so both are compared.
            for (float radius : {0.0f, 50.0f}) {
                float fraction = 1;
                uint32_t hit = SightQueryLine(sight, from, to, 0, &fraction, radius);
                float want = BruteForce(sight, from, to, radius);
                // Exact equality is possible because the walks, like the loop, test each solid
                // with the whole segment; a clipped part would round differently.
                ASSERT_EQ(fraction, want)
                    << "scene " << scene << " query " << q << " radius " << radius;
                ASSERT_EQ(hit, want < 1 ? 1u : 0u);
                blocked += hit;
            }
        }
        // Without this, scenes in which nothing is hit would pass as well. The count covers both
        // radii, 600 queries a scene.
        EXPECT_GT(blocked, 50) << "the scenes block some lines";
        SightDestroy(sight);
    }
}

} // namespace

namespace {

TEST(SightImport, MutatedBodiesAreRefusedOrQueriedSafely) {
    FakeModels fake;
    fake.solids[u"box.mdl"] = {propstest::Box(ORIGIN, HALF)};
    Body body;
    for (int i = 0; i < 8; ++i)
        body.records.push_back(Placed(-4000.0f + 1000 * float(i), 3000.0f - 800 * float(i)));
    const std::vector<uint8_t> good = Expand(body, {u"box.mdl"});
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        // Two random bytes are overwritten, perhaps with the value they had. Some bodies still
        // import, for instance when only a plane's numbers change.
        for (int c = 0; c < 2; ++c)
            b[random() % b.size()] = uint8_t(random());
        Sight* sight = SightImport(GUID, WORLD, uint32_t(b.size()), b.data());
        if (!sight)
            continue;
        // The line runs along the diagonal row of props, so the queries get down to their solids.
        // Their answers are not compared with anything: a round passes when the import and both
        // walks return.
        const float from[3] = {-5000, 3500, 0}, to[3] = {5000, -4000, 0};
        float fraction = 1;
        SightQueryLine(sight, from, to, 0, &fraction, 0);
        SightQueryLine(sight, from, to, 0, &fraction, 40);
        SightDestroy(sight);
    }
}

} // namespace
