/*
 * Checks slot assignment, queued light records, zones and zone copies on a recording device. The
 * fixture starts each test with the slots in order and without holders; Gather then shows which
 * slots an item gets, and LightRecords how many loads that cost. m_used stands for the slots of
 * one batch: its bits pile up over Gather calls until a test sets it to zero to begin another
 * batch.
 */
#include "engine/gr/grlight.h"

#include "engine/gr/grperf.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class GrLight : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        IGrTransformReset();
        // The slot pool is static and outlives a test, so without this the slot numbers expected
        // below would depend on the tests run before.
        IGrLightsResetSlots();
        GrDeviceUpdate(m_device);
        RecClear();
    }
    void TearDown() override {
        for (HGrLight light : m_lights)
            HandleClose(light);
        for (HGrLightZone zone : m_zones)
            HandleClose(zone);
        IGrLightsRelease();
        GrRecorded::TearDown();
    }
    HGrLight Light(uint32_t type, uint8_t red = 255) {
        const uint8_t rgb[3] = {red, 0, 0};
        m_lights.push_back(GrLightCreate(type, rgb, 1));
        return m_lights.back();
    }
    HGrLight LightIn(HGrLightZone zone, uint32_t type) {
        const uint8_t rgb[3] = {0, 255, 0};
        m_lights.push_back(GrLightCreateInZone(zone, type, rgb, 0.5f));
        return m_lights.back();
    }
    HGrLightZone Zone(uint32_t flags) {
        m_zones.push_back(GrLightZoneCreate(flags));
        return m_zones.back();
    }
    // The light mask of one item at the origin, in a batch whose used slots persist.
    uint32_t Gather(CGrLightZone* zone, const GrBound& bound, uint32_t omni, bool* ok) {
        uint32_t mask = 0;
        *ok = IGrLightsGather(DeviceId(), zone, nullptr, &bound, omni, &mask, &m_used);
        return mask;
    }
    // Light records queued since the last call; a flush would free the slots, so the queue is
    // read and emptied in place.
    uint32_t LightRecords() {
        TArray<uint8_t>& queue = Device()->m_queues[GR_QUEUE_FRAME];
        uint32_t count = 0;
        // Stepping by one record size works while the queue holds light records alone, which the
        // check on the command word confirms.
        for (uint32_t offset = 0; offset < queue.Count(); offset += DDI_LIGHT_BYTES) {
            EXPECT_EQ(LoadU32(queue.Ptr() + offset + 4), DDI_CMD_LIGHT);
            ++count;
        }
        queue.SetCount(0);
        return count;
    }
    GrBound Around(float x, float y, float half) {
        const float min[3] = {x - half, y - half, -half}, max[3] = {x + half, y + half, half};
        GrBound bound;
        GrBoundFromBox(&bound, min, max);
        return bound;
    }

    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
    uint32_t m_used = 0;
};

// Each light sits alone in an exclusive zone, so one Gather loads one light. They all start with
// slot number 0: the first takes it, the second finds it held and takes 1, and so on up to 31.
TEST_F(GrLight, SlotsAreLoadedOnceAndReleasedAll) {
    std::vector<HGrLight> own;
    for (int i = 0; i < 33; ++i) {
        HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
        own.push_back(LightIn(zone, GR_LIGHT_DIRECTIONAL));
    }
    const GrBound item = Around(0, 0, 1);
    bool ok = false;
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(Gather(IGrLightFromHandle(own[i])->m_zone, item, 0, &ok), 1u << i)
            << "slot " << i;
        EXPECT_TRUE(ok);
    }
    // The last light finds slot 0 held by another light and all 32 bits set in m_used, so it gets
    // no slot and queues no record.
    EXPECT_EQ(Gather(IGrLightFromHandle(own[32])->m_zone, item, 0, &ok), 0u);
    EXPECT_FALSE(ok) << "every slot is used in this batch";
    EXPECT_EQ(LightRecords(), 32u);

    m_used = 0;
    IGrLightsRelease();
    EXPECT_EQ(IGrLightSlotHolderCount(), 0u);
    // The failed load left this light's slot number at 0, and after the release slot 0 has no
    // holder, so the mask is 1 << 0 = 1.
    EXPECT_EQ(Gather(IGrLightFromHandle(own[32])->m_zone, item, 0, &ok), 1u) << "its own slot 0";
    EXPECT_EQ(LightRecords(), 1u);

    // After an invalidation the slot goes to the back holderless; a release still frees all.
    for (uint32_t i = 1; i < 4; ++i)
        Gather(IGrLightFromHandle(own[i])->m_zone, item, 0, &ok);
    const uint8_t blue[3] = {0, 0, 255};
    GrLightSetColor(own[2], blue, 1);
    // Slots 0 to 3 were held by own[32], own[1], own[2] and own[3]; the new color removes the
    // holder of slot 2, which leaves three.
    EXPECT_EQ(IGrLightSlotHolderCount(), 3u);
    IGrLightsRelease();
    EXPECT_EQ(IGrLightSlotHolderCount(), 0u);
}

TEST_F(GrLight, ChangesResendOnlyWhatChanged) {
    HGrLight light = Light(GR_LIGHT_OMNI);
    const float where[3] = {1, 2, 3};
    GrLightSetPosition(light, where, 0);
    const GrBound item = Around(0, 0, 1);
    bool ok;
    const uint32_t mask = Gather(nullptr, item, 1, &ok);
    EXPECT_NE(mask, 0u);
    EXPECT_EQ(LightRecords(), 1u);
    m_used = 0;
    Gather(nullptr, item, 1, &ok);
    EXPECT_EQ(LightRecords(), 0u) << "unchanged and still loaded";
    // Equal coordinates make the setter return before it invalidates the slot, so the light stays
    // loaded.
    GrLightSetPosition(light, where, 0);
    Gather(nullptr, item, 1, &ok);
    EXPECT_EQ(LightRecords(), 0u) << "the same position";
    const uint8_t green[3] = {0, 255, 0};
    GrLightSetColor(light, green, 0.5f);
    Gather(nullptr, item, 1, &ok);
    // Flushing passes the queued record to the recorder, where its text can be read. A record
    // carries the whole light, so the position set earlier comes along with the new color, and 255
    // at intensity 0.5 reads 0.5.
    GrDeviceFlush(m_device);
    ASSERT_EQ(RecCount(DDI_CMD_LIGHT), 1u);
    const std::string text = RecRecords().back().text;
    EXPECT_NE(text.find("type=1 r=0 g=0.5 b=0"), std::string::npos) << text;
    EXPECT_NE(text.find("x=1 y=2 z=3"), std::string::npos) << text;
    EXPECT_NE(text.find("far=inf"), std::string::npos) << text;
    RecClear();
    EXPECT_EQ(Gather(nullptr, item, 0, &ok), 0u) << "omni lights only when asked for";

    const float down[3] = {0, 0, -2};
    HGrLight sun = Light(GR_LIGHT_DIRECTIONAL);
    GrLightSetDirection(sun, down, 0);
    EXPECT_NEAR(IGrLightFromHandle(sun)->m_position[2], -1, 0.01f) << "normalised";
    // The pattern contains the name of a local variable in GrLightSetPosition, so renaming that
    // variable breaks this test.
    EXPECT_DEATH(GrLightSetPosition(sun, where, 0), "m_type != GR_LIGHT_DIRECTIONAL");
}

TEST_F(GrLight, ZonesAndRanges) {
    HGrLight sun = Light(GR_LIGHT_DIRECTIONAL);
    (void)sun;
    HGrLightZone exclusive = Zone(GR_LIGHT_ZONE_EXCLUSIVE), shared = Zone(0);
    LightIn(exclusive, GR_LIGHT_DIRECTIONAL);
    LightIn(shared, GR_LIGHT_DIRECTIONAL);
    const GrBound item = Around(0, 0, 1);
    bool ok;
    EXPECT_EQ(__builtin_popcount(
                  Gather(HandleLookupAs<CGrLightZone>(exclusive, GR_KEY_LIGHT_ZONE), item, 1, &ok)),
              1)
        << "an exclusive zone leaves the default zone out";
    m_used = 0;
    // The shared zone's light and the sun in the default zone make two bits.
    EXPECT_EQ(__builtin_popcount(
                  Gather(HandleLookupAs<CGrLightZone>(shared, GR_KEY_LIGHT_ZONE), item, 1, &ok)),
              2);

    // Omni lights with a range sit in the zone's partition and reach only nearby items.
    HGrLightZone area = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    const float rect[4] = {0, 0, 1920, 960};
    GrLightZoneSetArea(area, rect, 2);
    HGrLight lamp = LightIn(area, GR_LIGHT_OMNI);
    const float where[3] = {500, 500, 0};
    GrLightSetPosition(lamp, where, 0);
    GrLightSetRange(lamp, 5, 10);
    CGrLightZone* zone = HandleLookupAs<CGrLightZone>(area, GR_KEY_LIGHT_ZONE);
    EXPECT_TRUE(zone->m_lights.IsEmpty()) << "registered in the partition instead";
    struct Case {
        float x, y;
        bool lit;
    } cases[] = {{505, 500, true}, {510.5f, 500, true}, {520, 500, false}, {100, 100, false}};
    // Far distance 10 around x 500 reaches from 490 to 510. An item at 510.5 with half size 1
    // starts at 509.5 and is lit; one at 520 starts at 519 and is not.
    for (const Case& c : cases) {
        m_used = 0;
        const uint32_t mask = Gather(zone, Around(c.x, c.y, 1), 1, &ok);
        EXPECT_EQ(mask != 0, c.lit) << c.x << ", " << c.y;
    }
    GrLightSetRange(lamp, INFINITY, INFINITY);
    EXPECT_FALSE(zone->m_lights.IsEmpty()) << "without a range it lights everything";
    m_used = 0;
    EXPECT_NE(Gather(zone, Around(100, 100, 1), 1, &ok), 0u);

    // Disabling takes the lamp out of the list, and an exclusive zone adds no default lights, so
    // the mask comes out empty.
    GrLightDisable(lamp);
    m_used = 0;
    EXPECT_EQ(Gather(zone, Around(100, 100, 1), 1, &ok), 0u);
}

// A map's rectangle too large for the grid is refused (logged); the zone keeps its lights listed.
TEST_F(GrLight, AnAreaTooLargeForThePartitionKeepsTheLightsListed) {
    HGrLightZone area = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    const float huge[4] = {0, 0, 192 * 300, 960};
    GrLightZoneSetArea(area, huge, 2);
    CGrLightZone* zone = HandleLookupAs<CGrLightZone>(area, GR_KEY_LIGHT_ZONE);
    EXPECT_FALSE(zone->m_partition);
    HGrLight lamp = LightIn(area, GR_LIGHT_OMNI);
    const float where[3] = {500, 500, 0};
    GrLightSetPosition(lamp, where, 0);
    // Without a partition Relink keeps the lamp in the list despite its range, and Offer still
    // applies the box test to it.
    GrLightSetRange(lamp, 5, 10);
    EXPECT_FALSE(zone->m_lights.IsEmpty());
    bool ok;
    m_used = 0;
    EXPECT_NE(Gather(zone, Around(505, 500, 1), 1, &ok), 0u);
}

TEST_F(GrLight, ZoneCopiesHaveTheirOwnLightsAndPartition) {
    HGrLightZone area = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    const float rect[4] = {0, 0, 1920, 960};
    GrLightZoneSetArea(area, rect, 2);
    LightIn(area, GR_LIGHT_DIRECTIONAL);
    HGrLight lamp = LightIn(area, GR_LIGHT_OMNI);
    const float where[3] = {500, 500, 0};
    GrLightSetPosition(lamp, where, 0);
    GrLightSetRange(lamp, 5, 10);
    CGrLightZone* source = HandleLookupAs<CGrLightZone>(area, GR_KEY_LIGHT_ZONE);
    const int32_t sourceRefs = source->m_refCount;

    CGrLightZone* copy = IGrLightZoneCopy(source);
    ASSERT_TRUE(copy->m_partition);
    EXPECT_NE(copy->m_partition, source->m_partition) << "a partition of its own";
    EXPECT_EQ(copy->m_area[2], 1920);
    EXPECT_EQ(copy->m_flags, GR_LIGHT_ZONE_EXCLUSIVE);
    EXPECT_EQ(copy->m_copies.Count(), 2u) << "the listed light and the one in the partition";
    EXPECT_EQ(source->m_refCount, sourceRefs) << "the copies belong to the new zone";
    bool ok;
    EXPECT_EQ(__builtin_popcount(Gather(copy, Around(505, 500, 1), 1, &ok)), 2)
        << "the copied lamp is found through the copy's partition";
    m_used = 0;
    // The lamp's box starts at x 490, far from this item, so the directional light alone is left.
    EXPECT_EQ(__builtin_popcount(Gather(copy, Around(100, 100, 1), 1, &ok)), 1);
    // A plain Release would not be enough, since the copied lights hold the zone and the zone
    // holds them.
    IGrLightZoneReleaseCopy(copy);
}

} // namespace
