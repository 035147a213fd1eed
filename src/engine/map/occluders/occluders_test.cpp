/*
 * Builds occluder bodies byte by byte, imports them, and checks which occluders are gathered
 * around an eye point. Square makes a four-point record, Body serialises the records and Import
 * hands the bytes to the layer. Gather then reduces the result to the x of each hit's first point.
 * The order of hits is not relied on, so tests that expect several sort them before comparing. A
 * test that obtains a layer, by import or by creation, also destroys it.
 */
#include "engine/map/occluders/occapi.h"

#include "base/rtl/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void PutU32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}

void PutF32(Bytes* b, float f) {
    uint8_t bytes[4];
    StoreF32(bytes, f);
    b->insert(b->end(), bytes, bytes + 4);
}

struct Quad {
    uint32_t id;
    std::vector<float> points; // x, y, z each
};

// A square of side 2 around (x, y, z), four points.
Quad Square(uint32_t id, float x, float y, float z = 0) {
    // The corner with the lowest x and y comes first, so a square centred at x = 20000 is
    // recognised in results by 19999.
    return {id, {x - 1, y - 1, z, x + 1, y - 1, z, x + 1, y + 1, z, x - 1, y + 1, z}};
}

// The body as the field list gives it: head, tag 0, u16 count, records, tag 255.
Bytes Body(const std::vector<Quad>& quads) {
    // Offsets the damage cases depend on: magic at 0, version at 4, tag at 8, count at 9, first
    // record at 11. A four-point record takes 1 + 4 + 48 = 53 bytes.
    Bytes b;
    PutU32(&b, OCCLUDERS_MAGIC);
    PutU32(&b, OCCLUDERS_VERSION);
    b.push_back(0);
    b.push_back(uint8_t(quads.size()));
    b.push_back(uint8_t(quads.size() >> 8));
    for (const Quad& q : quads) {
        b.push_back(uint8_t(q.points.size() / 3));
        PutU32(&b, q.id);
        for (float v : q.points)
            PutF32(&b, v);
    }
    b.push_back(255);
    return b;
}

Occluders* Import(const Bytes& b) {
    return OccludersImport(uint32_t(b.size()), b.data(), nullptr);
}

// The x of each gathered occluder's first point.
std::vector<float> Gather(Occluders* layer, const float eye[3]) {
    TArray<float> points;
    uint32_t count = OccludersGatherPolys(layer, eye, &points);
    // A hit contributes four points of three floats, so a stride of 12 lands on the first x of
    // each.
    EXPECT_EQ(points.Count(), count * 12);
    std::vector<float> firsts;
    for (uint32_t i = 0; i < count; ++i)
        firsts.push_back(points[12 * i]);
    return firsts;
}

TEST(Occluders, AnEmptyLayerGathersNothing) {
    Occluders* layer = OccludersCreate();
    const float eye[3] = {0, 0, 0};
    EXPECT_TRUE(Gather(layer, eye).empty());
    OccludersDestroy(layer);
}

TEST(Occluders, TheSearchRadiusIsInclusive) {
    Occluders* layer = Import(
        Body({Square(1, 20000, 0), Square(2, 20001, 0), Square(3, 0, 0), Square(4, -20000, 0)}));
    ASSERT_NE(layer, nullptr);
    const float eye[3] = {0, 0, 0};
    std::vector<float> found = Gather(layer, eye);
    std::sort(found.begin(), found.end());
    // Distance counts from the centre: the square at 20000 is in although its far side reaches
    // 20001, and the one centred at 20001 is out.
    EXPECT_EQ(found, (std::vector<float>{-20001, -1, 19999})) << "20000 away is included";
    OccludersDestroy(layer);
}

TEST(Occluders, AnOccluderBetweenEquidistantPivotsIsFoundBelowThem) {
    // Pivots at x = -100 and 100; the third at 0 is as far from both and is stored below one
    // of them, whose side radius must cover it for a search from beyond the pivot.
    Occluders* layer = Import(Body({Square(1, -100, 0), Square(2, 100, 0), Square(3, 0, 0)}));
    ASSERT_NE(layer, nullptr);
    // The pivot at 100 is exactly 20000 away and just counts; the one at -100 is 20200 away.
    const float eye[3] = {20100, 0, 0};
    std::vector<float> found = Gather(layer, eye);
    EXPECT_EQ(found, (std::vector<float>{99})) << "B itself only: 0 is 20100 away";
    // Now 0 is 19999 away and joins the pivot at 100, while -100 is still out at 20099.
    const float nearer[3] = {19999, 0, 0};
    found = Gather(layer, nearer);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<float>{-1, 99}));
    OccludersDestroy(layer);
}

TEST(Occluders, RecordsOfOtherThanFourPointsAreSkipped) {
    // The triangle is stored first, so the import must step over its 36 bytes of points to reach
    // the square. If kept, it would show up as 0 and the six-point record as 4.
    Quad triangle = {7, {0, 0, 0, 1, 0, 0, 0, 1, 0}};
    Quad six = Square(8, 5, 5);
    six.points.insert(six.points.end(), {0, 0, 0, 1, 1, 1});
    Occluders* layer = Import(Body({triangle, Square(9, 0, 0), six}));
    ASSERT_NE(layer, nullptr);
    const float eye[3] = {0, 0, 0};
    EXPECT_EQ(Gather(layer, eye), (std::vector<float>{-1})) << "only the quadrilateral";
    OccludersDestroy(layer);
}

TEST(Occluders, DamagedBodiesAreRefused) {
    const Bytes good = Body({Square(1, 0, 0), Square(2, 5, 5)});
    // Importing the undamaged body first shows that the refusals below come from the damage.
    Occluders* sound = Import(good);
    ASSERT_NE(sound, nullptr);
    OccludersDestroy(sound);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The cuts fall one byte short of the head, before the tag, inside the count, two bytes into
    // an id, after 40 of 48 point bytes, and before the closing 255.
    std::vector<Case> cases = {
        {"head cut", Bytes(good.begin(), good.begin() + 7)},
        {"list missing", Bytes(good.begin(), good.begin() + 8)},
        {"count cut", Bytes(good.begin(), good.begin() + 10)},
        {"record cut", Bytes(good.begin(), good.begin() + 11 + 3)},
        {"points cut", Bytes(good.begin(), good.begin() + 11 + 5 + 40)},
        {"end missing", Bytes(good.begin(), good.end() - 1)},
    };
    Bytes magic = good;
    magic[0] ^= 1;
    cases.push_back({"wrong magic", magic});
    Bytes version = good;
    version[4] = 2;
    cases.push_back({"version 2", version});
    Bytes tag = good;
    tag[8] = 1;
    cases.push_back({"wrong tag", tag});
    for (const Case& c : cases)
        EXPECT_EQ(Import(c.bytes), nullptr) << c.what;
}

TEST(Occluders, SearchEqualsALinearScan) {
    // The fixed seed repeats the same layer on each run. Both searches read the same quads, so the
    // order in which the coordinates are drawn does not matter.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coord(-60000, 60000);
    std::vector<Quad> quads;
    for (uint32_t i = 0; i < 2000; ++i)
        quads.push_back(Square(i, coord(random), coord(random), coord(random) / 10));
    // Filled through OccludersAdd, so this covers a layer grown one occluder at a time without the
    // import.
    Occluders* layer = OccludersCreate();
    for (const Quad& q : quads)
        OccludersAdd(layer, 4, q.points.data(), q.id);
    for (int q = 0; q < 200; ++q) {
        const float eye[3] = {coord(random), coord(random), 0};
        std::vector<float> found = Gather(layer, eye), want;
        for (const Quad& quad : quads) {
            // Adding 1 to the first corner's x and y gives back the centre; z is the same for all
            // four corners.
            const float dx = quad.points[0] + 1 - eye[0], dy = quad.points[1] + 1 - eye[1],
                        dz = quad.points[2] - eye[2];
            if (dx * dx + dy * dy + dz * dz <= OCCLUDERS_SEARCH_RADIUS * OCCLUDERS_SEARCH_RADIUS)
                want.push_back(quad.points[0]);
        }
        std::sort(found.begin(), found.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(found, want) << q;
    }
    OccludersDestroy(layer);
}

} // namespace

namespace {

TEST(Occluders, MutatedBodiesAreReadSafely) {
    const Bytes good = Body({Square(1, 0, 0), Square(2, 5, 5), Square(3, 9, 9)});
    std::mt19937 random(9);
    // Either outcome passes: the body is refused, or it yields a layer that can be gathered and
    // destroyed.
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        // A position may be drawn twice or get its old value back, so a round changes at most
        // three bytes.
        for (int c = 0; c < 3; ++c)
            b[random() % b.size()] = uint8_t(random());
        if (Occluders* layer = Import(b)) {
            const float eye[3] = {0, 0, 0};
            Gather(layer, eye);
            OccludersDestroy(layer);
        }
    }
}

} // namespace
