/*
 * Packs light records into bytes, has MapLightRead turn them into a MapLight, and checks the
 * decoded records and the graphics light made for the first. Bodies with a wrong size, magic or
 * version must be refused before a light is made, so those cases look for an empty handle list.
 */
#include "engine/gr/grlight.h"
#include "engine/gr/grtest.h"
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

struct Record {
    int32_t x, y, z;
    uint32_t nearDist, farDist;
    uint8_t color[3];
    uint8_t intensity;
};

// The count is written as given, not taken from records.size(), so the caller keeps the two in
// step.
Bytes LightBody(const std::vector<Record>& records, uint16_t count) {
    Bytes body;
    PutU32(&body, MAP_LIGHT_MAGIC);
    body.push_back(MAP_LIGHT_VERSION);
    PutU16(&body, count);
    for (const Record& r : records) {
        // The cast keeps the two's complement bits: -200 is stored as 0xFFFFFF38, and LoadI32
        // reads it back as -200.
        PutU32(&body, uint32_t(r.x));
        PutU32(&body, uint32_t(r.y));
        PutU32(&body, uint32_t(r.z));
        PutU32(&body, r.nearDist);
        PutU32(&body, r.farDist);
        body.insert(body.end(), r.color, r.color + 3);
        body.push_back(r.intensity);
    }
    return body;
}

using MapLightTest = GrRecorded;

} // namespace

TEST_F(MapLightTest, RecordsBecomeOmniLightsAtTheirPlaceAndRange) {
    const Bytes body =
        LightBody({{100, -200, -50, 10, 500, {1, 2, 3}, 128}, {0, 0, 0, 0, 1, {9, 9, 9}, 0}}, 2);
    ASSERT_EQ(body.size(), 7u + 48u) << "golden size: 7 header bytes and 24 per record";
    MapLight* light = MapLightCreate();
    ASSERT_TRUE(MapLightRead(light, uint32_t(body.size()), body.data()));
    ASSERT_EQ(light->records.Count(), 2u);
    ASSERT_EQ(light->handles.Count(), 2u);
    const MapLightRec& r = light->records[0];
    EXPECT_EQ(r.x, 100.0f);
    EXPECT_EQ(r.y, -200.0f);
    EXPECT_EQ(r.z, -50.0f);
    EXPECT_EQ(r.nearDist, 10.0f);
    EXPECT_EQ(r.farDist, 500.0f);
    EXPECT_EQ(r.color[2], 3);
    // 128 * 0.234375 - 30 is exactly 0 in a float, so plain equality holds.
    EXPECT_EQ(r.intensity, 0.0f) << "code 128";
    EXPECT_EQ(light->records[1].intensity, -30.0f) << "code 0";
    // Read the light here, before MapLightDestroy closes its handle.
    const CGrLight* made = IGrLightFromHandle(light->handles[0]);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsOmni());
    EXPECT_EQ(made->m_position[0], 100.0f);
    EXPECT_EQ(made->m_position[2], -50.0f);
    EXPECT_EQ(made->m_farDist, 500.0f);
    MapLightDestroy(light);
}

TEST_F(MapLightTest, BrokenBodiesAddNoLight) {
    Bytes shortRecords = LightBody({{}, {}}, 2);
    // One byte short: two records want 48 bytes and 47 remain, so even the complete first record
    // is not added.
    shortRecords.resize(7 + 47);
    Bytes badMagic = LightBody({}, 0);
    badMagic[3] = 0;
    Bytes badVersion = LightBody({}, 0);
    badVersion[4] = 1;
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"47 bytes of two records", shortRecords},
        {"bad magic", badMagic},
        {"version 1", badVersion},
        {"no count", Bytes{0x4C, 0x49, 0x54, 0x45, 2, 0}},
    };
    // The six-byte body passes the magic and version checks, which need 5 bytes, and fails on the
    // 7 bytes a full header takes.
    for (const auto& c : cases) {
        MapLight* light = MapLightCreate();
        EXPECT_FALSE(MapLightRead(light, uint32_t(c.body.size()), c.body.data())) << c.what;
        EXPECT_EQ(light->handles.Count(), 0u) << c.what;
        MapLightDestroy(light);
    }
    MapLight* light = MapLightCreate();
    const Bytes none = LightBody({}, 0);
    EXPECT_TRUE(MapLightRead(light, uint32_t(none.size()), none.data())) << "count 0";
    EXPECT_EQ(light->handles.Count(), 0u);
    MapLightDestroy(light);
    MapLightDestroy(nullptr);
}
