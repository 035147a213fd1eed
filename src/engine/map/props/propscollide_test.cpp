/*
 * Checks the expansion of prop outlines from end to end: each test describes a few props and the
 * collision data of fake models, and Build turns the description into a stored body, expands it
 * with PropsBloat, imports the result and copies out points, region owners, portal segments and
 * radii. The tests compare those copies with values worked out by hand. The fake has to be filled
 * before Build runs, because the expansion reads collision data through it. Expected coordinates
 * allow for the default scale, which is slightly above 1.
 */
#include "base/file/fileapi.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"
#include "mapgen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using propstest::FakeModels;
using propstest::ModelPoint;

// Copies taken out of the imported props. When the expansion fails only ok is meaningful and the
// vectors stay empty.
struct Built {
    bool ok = false;
    std::vector<PropCollisionPoint> points;
    std::vector<uint16_t> regionProps;
    std::vector<float> portals;
    std::vector<float> radii;
};

// Expands a stored body of the props and imports it with its path data.
Built Build(const mapgen::PropsDesc& desc) {
    Built built;
    std::vector<uint8_t> stored = mapgen::PropsBody(desc);
    std::u16string names = propstest::Names(desc.names);
    TArray<uint8_t> out;
    built.ok = PropsBloat(uint32_t(stored.size()), stored.data(), names.c_str(), nullptr, &out);
    if (!built.ok)
        return built;
    const float rect[4] = {-6144, -6144, 6144, 6144};
    Props* props = PropsImport(rect, out.Count(), out.Ptr(), names.c_str(), 1);
    EXPECT_NE(props, nullptr);
    if (!props)
        return built;
    built.points.assign(props->collisionPoints.begin(), props->collisionPoints.end());
    built.regionProps.assign(props->regionProps.begin(), props->regionProps.end());
    built.portals.assign(props->portalPoints.begin(), props->portalPoints.end());
    // The cull radius lies at the record's offset 42 of the expanded chunk.
    const uint8_t* rec = out.Ptr() + 5 + 5 + 2;
    // Records differ in length: a fixed part, then 8 bytes for each authored outline point. The
    // walk takes the counts from the description, so both must list the props in the same order.
    for (const mapgen::StoredProp& p : desc.props) {
        built.radii.push_back(LoadF32(rec + PROPS_REC_RADIUS));
        rec += PROPS_RECORD_BYTES + p.outline.size() * 8;
    }
    PropsDestroy(props);
    return built;
}

// Gives a name that encodes an archive file id. The check that the id comes back matters, since
// Lookup asks about missing files only for names with a nonzero id.
std::u16string IdName(uint32_t id) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    EXPECT_EQ(ExtractArchiveFileId(name), id);
    return name;
}

// By default the prop faces (0, 1). Scale code 128 expands to 32896 / 32768, about 1.004, so
// placed points lie slightly further out than the model's.
mapgen::StoredProp StoredAt(float x, float y, uint8_t heading = 0, uint8_t scaleCode = 128) {
    mapgen::StoredProp p;
    p.position[0] = x;
    p.position[1] = y;
    p.angles[2] = heading;
    p.scaleCode = scaleCode;
    return p;
}

TEST(PropCollision, ThinningDropsPointsNearTheLine) {
    // The outer points span a line along x, so the middle point's distance from it is just
    // |middleY|: 1.9 is under the limit of 2, 2.1 is over it, and the sign does not count.
    struct Case {
        float middleY;
        size_t kept;
    } cases[] = {{1.9f, 2}, {2.1f, 3}, {-1.9f, 2}};
    for (const Case& c : cases) {
        FakeModels fake;
        fake.collision[u"wall.mdl"].points = {ModelPoint(0, 0, 0), ModelPoint(10, c.middleY, 0),
                                              ModelPoint(20, 0, 0)};
        mapgen::PropsDesc desc;
        desc.names = {u"wall.mdl"};
        desc.props = {StoredAt(1000, 1000)};
        Built built = Build(desc);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(built.points.size(), c.kept) << c.middleY;
    }
}

TEST(PropCollision, ThinningStopsAtFlagsRegionsAndPortals) {
    // The middle point is 1 off the line and would be dropped by distance alone, so each count of
    // 3 is owed to the one property in which it differs from its neighbours.
    struct Case {
        const char* what;
        ModelCollisionRecord middle;
        size_t kept;
    } cases[] = {
        {"same kind", ModelPoint(10, 1, 0), 2},
        {"kept point", ModelPoint(10, 1, 0, 0, PROP_POINT_KEEP), 3},
        {"polyline end", ModelPoint(10, 1, 0, 0, PROP_POINT_END), 3},
        {"other region", ModelPoint(10, 1, 0, 1), 3},
        {"portal", ModelPoint(10, 1, 0, 0, 0, 1), 3},
    };
    for (const Case& c : cases) {
        FakeModels fake;
        fake.collision[u"wall.mdl"].points = {ModelPoint(0, 0, 0), c.middle, ModelPoint(20, 0, 0)};
        mapgen::PropsDesc desc;
        desc.names = {u"wall.mdl"};
        desc.props = {StoredAt(1000, 1000)};
        Built built = Build(desc);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(built.points.size(), c.kept) << c.what;
    }
}

TEST(PropCollision, PointsArePlacedByHeadingScaleAndRounded) {
    // Heading byte 0 faces (0, 1); byte 64 faces (1, 0). Scale code 255 is about 2.
    struct Case {
        uint8_t heading;
        float point[2];
        float want[2];
    } cases[] = {
        {0, {1, 0}, {102, 100}},
        {64, {1, 0}, {100, 98}},
        {0, {0.2f, 0.2f}, {100, 100}},
        {0, {0.3f, 0}, {101, 100}},
    };
    // With a scale of about 1.9922, (1, 0) lands at x = 101.99, which rounds to 102; turned by
    // heading byte 64 it lands at y = 98.01. An offset of 0.2 gives 100.40 and rounds down, 0.3
    // gives 100.60 and rounds up.
    for (const Case& c : cases) {
        FakeModels fake;
        fake.collision[u"m.mdl"].points = {
            ModelPoint(c.point[0], c.point[1], 5, 0, PROP_POINT_END)};
        mapgen::PropsDesc desc;
        desc.names = {u"m.mdl"};
        desc.props = {StoredAt(100, 100, c.heading, 255)};
        desc.props[0].position[2] = -50;
        Built built = Build(desc);
        ASSERT_TRUE(built.ok);
        ASSERT_EQ(built.points.size(), 1u);
        EXPECT_EQ(built.points[0].x, c.want[0]) << int(c.heading);
        EXPECT_EQ(built.points[0].y, c.want[1]) << int(c.heading);
        EXPECT_NEAR(built.points[0].z, 5 * 1.9922f - 50, 1e-3);
        EXPECT_EQ(built.points[0].flags, PROP_POINT_END);
    }
}

TEST(PropCollision, CoincidingPointsOfOneRegionAreEmittedOnce) {
    FakeModels fake;
    // All four points round to (10, 10). The keep and end flags stop the thinning from dropping
    // any, so only the merging in Emit is at work.
    fake.collision[u"m.mdl"].points = {ModelPoint(0, 0, 0, 1, PROP_POINT_KEEP),
                                       ModelPoint(0.2f, 0.1f, 0, 1, PROP_POINT_KEEP),
                                       ModelPoint(0.3f, 0.1f, 0, 2, PROP_POINT_END),
                                       ModelPoint(0.3f, 0.1f, 0, 2, PROP_POINT_KEEP)};
    mapgen::PropsDesc desc;
    desc.names = {u"m.mdl"};
    desc.props = {StoredAt(10, 10)};
    Built built = Build(desc);
    ASSERT_TRUE(built.ok);
    // The second point rounds onto the first in region 1; region 2's point stays, and the one
    // after a polyline end is not merged into it.
    ASSERT_EQ(built.points.size(), 3u);
    EXPECT_EQ(built.points[0].region, 1u);
    EXPECT_EQ(built.points[1].region, 2u);
    EXPECT_EQ(built.points[2].region, 2u);
}

TEST(PropCollision, RegionsAndPortalsAreNumberedAcrossProps) {
    FakeModels fake;
    fake.collision[u"bridge.mdl"].points = {
        ModelPoint(0, 0, 0, 1, PROP_POINT_KEEP), ModelPoint(50, 0, 0, 2, PROP_POINT_END),
        ModelPoint(100, 0, 0, 0, PROP_POINT_KEEP, 3, 2), ModelPoint(120, 0, 0, 0, PROP_POINT_END)};
    mapgen::PropsDesc desc;
    desc.names = {u"bridge.mdl"};
    desc.props = {StoredAt(1000, 0), StoredAt(2000, 0)};
    Built built = Build(desc);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.regionProps, (std::vector<uint16_t>{0, 0, 0, 1, 1}));
    // Array A (no region) first, then B: the portals of both props, then their regions.
    ASSERT_EQ(built.points.size(), 8u);
    EXPECT_EQ(built.points[0].portal, 3);
    EXPECT_EQ(built.points[0].farRegion, 2);
    EXPECT_EQ(built.points[0].flags, PROP_POINT_KEEP | PROP_POINT_PORTAL_START);
    // The base moves by the highest portal number, 3, although each prop has a single portal: 3 +
    // 3 = 6. The far region is likewise 2 + 2 = 4.
    EXPECT_EQ(built.points[2].portal, 6) << "the second prop's portals follow the first's";
    EXPECT_EQ(built.points[2].farRegion, 4);
    EXPECT_EQ(built.points[4].region, 1u);
    EXPECT_EQ(built.points[6].region, 3u);
    EXPECT_EQ(built.points[7].region, 4u);
    // One portal segment a prop, from the portal point to the next point of array A.
    EXPECT_EQ(built.portals, (std::vector<float>{1100, 0, 1120, 0, 2100, 0, 2120, 0}));
}

TEST(PropCollision, ModelsAreReadOncePerName) {
    FakeModels fake;
    fake.collision[u"m.mdl"].points = {ModelPoint(0, 0, 0, 0, PROP_POINT_END)};
    fake.collision[u"m.mdl"].bounds = {propstest::Bound(0, 30)};
    mapgen::PropsDesc desc;
    desc.names = {u"m.mdl", u"M.MDL", u"none.mdl"};
    desc.props = {StoredAt(0, 0), StoredAt(500, 0), StoredAt(900, 0)};
    desc.props[1].name = 1;
    desc.props[2].name = 2;
    desc.props[2].outline = {{0, 0}, {10, 0}};
    Built built = Build(desc);
    ASSERT_TRUE(built.ok);
    // Two reads for three names: m.mdl and M.MDL share an entry, and none.mdl, for which the fake
    // has no data, costs the other.
    EXPECT_EQ(fake.readCollisionCalls, 2u) << "names compare without case";
    EXPECT_EQ(built.radii[1], 30 * 32896.0f / 32768);
    EXPECT_EQ(built.radii[2], 0) << "no collision data: radius 0";
    // One model point each of the first two props, then the third's authored outline.
    ASSERT_EQ(built.points.size(), 4u);
    EXPECT_EQ(built.points[0].x, 0);
    EXPECT_EQ(built.points[1].flags, PROP_POINT_END);
}

TEST(PropCollision, NoOutlineFlagKeepsOnlyTheAuthoredOutline) {
    FakeModels fake;
    fake.collision[u"m.mdl"].points = {ModelPoint(0, 0, 0, 0, PROP_POINT_END)};
    mapgen::PropsDesc desc;
    desc.names = {u"m.mdl"};
    desc.props = {StoredAt(0, 0)};
    desc.props[0].flags = PROP_NO_OUTLINE;
    desc.props[0].outline = {{1, 1}, {2, 2}, {3, 3}};
    Built built = Build(desc);
    ASSERT_TRUE(built.ok);
    // The model's own point would make a fourth, so a count of three shows that it was left out.
    ASSERT_EQ(built.points.size(), 3u);
    EXPECT_EQ(built.points[2].flags, PROP_POINT_END);
}

TEST(PropCollision, FailuresStopTheExpansion) {
    struct Case {
        const char* what;
        std::u16string name;
        ModelCollisionRecord point;
    } cases[] = {
        {"missing model file of an id", IdName(0x00C0FFEE), ModelPoint(0, 0, 0)},
        {"a point off every map", u"far.mdl", ModelPoint(3e6f, 0, 0, 0, PROP_POINT_END)},
        {"a point that is not a number", u"nan.mdl",
         ModelPoint(std::nanf(""), 0, 0, 0, PROP_POINT_END)},
    };
    for (const Case& c : cases) {
        FakeModels fake;
        fake.missingIds.insert(0x00C0FFEE);
        // Collision data is supplied even for the missing file, so that case can fail only on the
        // check for its id. 3e6 lies beyond the rounding limit of 2097151, and NaN fails the same
        // comparison.
        fake.collision[c.name].points = {c.point};
        mapgen::PropsDesc desc;
        desc.names = {c.name};
        desc.props = {StoredAt(0, 0)};
        EXPECT_FALSE(Build(desc).ok) << c.what;
    }
}

} // namespace
