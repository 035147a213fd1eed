#include "engine/gr/grid.h"

#include "engine/gr/grtest.h"

#include <string>

namespace {

class TestObject : public IGrIdObject {
public:
    explicit TestObject(uint32_t type) : IGrIdObject(type) {}
};

// Creates an object, which owns itself through one reference until Drop.
TestObject* Make(uint32_t type) {
    TestObject* object = new TestObject(type);
    object->AddRef();
    return object;
}

void Drop(TestObject* object) {
    object->Release();
}

using GrId = GrRecorded;

TEST(GrIdMgr, IdsAreReusedLastReleasedFirst) {
    TestObject* first = Make(DDI_ID_GEOSET);
    const uint32_t id = first->m_id;
    EXPECT_NE(id, 0u) << "id 0 is the permanent null entry";
    EXPECT_EQ(IGrIdObjectFromId(DDI_ID_GEOSET, id), first);
    Drop(first);
    TestObject* again = Make(DDI_ID_GEOSET);
    EXPECT_EQ(again->m_id, id);

    TestObject* second = Make(DDI_ID_GEOSET);
    TestObject* third = Make(DDI_ID_GEOSET);
    const uint32_t secondId = second->m_id, thirdId = third->m_id;
    Drop(second);
    Drop(third);
    TestObject* fourth = Make(DDI_ID_GEOSET);
    TestObject* fifth = Make(DDI_ID_GEOSET);
    EXPECT_EQ(fourth->m_id, thirdId);
    EXPECT_EQ(fifth->m_id, secondId);
    EXPECT_FALSE(IGrIdMgr(DDI_ID_GEOSET)->Contains(0));
    EXPECT_TRUE(IGrIdMgr(DDI_ID_GEOSET)->Contains(fifth->m_id));
    EXPECT_EQ(IGrIdMgr(DDI_ID_GEOSET)->Lookup(0), nullptr);
    Drop(again);
    Drop(fourth);
    Drop(fifth);
    EXPECT_FALSE(IGrIdMgr(DDI_ID_GEOSET)->Contains(secondId));

    TestObject* plain = Make(DDI_IDS);
    EXPECT_EQ(plain->m_id, DDI_INVALID_ID) << "an object without an id type has no id";
    Drop(plain);
}

TEST(GrIdMgrDeathTest, MissingAndMistypedObjectsAreFatal) {
    TestObject* object = Make(DDI_ID_GEOSET);
    const uint32_t id = object->m_id;
    Drop(object);
    EXPECT_DEATH(IGrIdMgr(DDI_ID_GEOSET)->Lookup(id),
                 "Assertion: !index \\|\\| m_refArray\\[index\\]");
    EXPECT_DEATH(IGrIdMgr(DDI_ID_GEOSET)->Lookup(100000),
                 "Assertion: index < m_refArray.Count\\(\\)");
    EXPECT_DEATH(IGrIdObjectFromId(DDI_ID_GEOSET, 0), "Assertion: ptr\n");
    EXPECT_DEATH(IGrIdMgr(DDI_ID_GEOSET)->Release(id), "Assertion: m_refArray\\[index\\]");
}

TEST_F(GrId, ReleasesGoOnlyToHolders) {
    HGrDevice other = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(other);
    const uint32_t otherId = IGrDeviceFromHandle(other)->m_id;
    TestObject* held = Make(DDI_ID_TEXTURE);
    TestObject* loose = Make(DDI_ID_TEXTURE);
    DdiIdHeld(DeviceId(), DDI_ID_TEXTURE, held->m_id);
    DdiIdHeld(DeviceId(), DDI_ID_TEXTURE, held->m_id);
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_TEXTURE, held->m_id));
    EXPECT_FALSE(IGrIdIsHeld(otherId, DDI_ID_TEXTURE, held->m_id));
    const uint32_t heldId = held->m_id;

    GrDeviceUpdate(m_device);
    GrDeviceUpdate(other);
    RecClear();
    Drop(loose);
    EXPECT_EQ(Device()->m_queues[GR_QUEUE_RELEASE].Count(), 0u) << "nobody held it";
    Drop(held);
    EXPECT_FALSE(IGrIdIsHeld(DeviceId(), DDI_ID_TEXTURE, heldId));
    EXPECT_EQ(IGrDeviceFromHandle(other)->m_queues[GR_QUEUE_RELEASE].Count(), 0u);
    GrDeviceFlush(m_device);
    GrDeviceFlush(other);
    EXPECT_EQ(RecText(), "d" + std::to_string(DeviceId()) +
                             " RELEASE idtype=10 id=" + std::to_string(heldId) + " -> 0\n");
    HandleClose(other);
}

TEST_F(GrId, ChangedTexturesReachTheirHolders) {
    TestObject* texture = Make(DDI_ID_TEXTURE);
    const uint32_t rect[4] = {1, 2, 30, 40};
    IGrIdTextureChanged(texture->m_id, rect);
    EXPECT_EQ(Device()->m_queues[GR_QUEUE_RESOURCE].Count(), 0u);
    DdiIdHeld(DeviceId(), DDI_ID_TEXTURE, texture->m_id);
    IGrIdTextureChanged(texture->m_id, rect);
    GrDeviceUpdate(m_device);
    EXPECT_NE(RecText().find("TEXTURE_CHANGED"), std::string::npos) << "sent with the update";
    IGrIdTextureChanged(texture->m_id, rect);
    RecClear();
    GrDeviceFlush(m_device);
    const std::string id = std::to_string(texture->m_id);
    EXPECT_EQ(RecText(), "d" + std::to_string(DeviceId()) + " TEXTURE_CHANGED texture=" + id +
                             " left=1 top=2 right=30 bottom=40 -> 0\n");
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_TEXTURE, texture->m_id)) << "the bit stays";
    Drop(texture);
}

TEST_F(GrId, PreloadMarksByLayerMask) {
    struct Case {
        uint32_t count, mask;
        const char* bits; // the words of the preload record
    } cases[] = {
        {3, 0b101, "words=1 bits=00000022 ->"},         // ids 1 and 5 of {1, none, 5}
        {40, 0, "words=2 bits=FFFFFFFE 000001FF ->"},   // 40 ids are all taken: 1..40
        {2, 0b11, "words=2 bits=0000000A 00000000 ->"}, // {1, 3}, marked twice, set once
    };
    GrDeviceFlush(m_device);
    for (const Case& c : cases) {
        uint32_t ids[40];
        for (uint32_t i = 0; i < 40; ++i)
            ids[i] = c.count == 40 ? i + 1 : 2 * i + 1;
        if (c.count == 3)
            ids[1] = DDI_INVALID_ID;
        IGrIdMarkPreload(DeviceId(), c.count, ids, c.mask, 0);
        if (c.count == 2)
            IGrIdMarkPreload(DeviceId(), c.count, ids, c.mask, 1);
        RecClear();
        GrDeviceFlush(m_device);
        ASSERT_EQ(RecRecords().size(), 1u);
        EXPECT_NE(RecRecords()[0].text.find(c.bits), std::string::npos)
            << RecRecords()[0].text << " for " << c.count << " ids";
    }
    // The set keeps its length: every later flush carries it, all zero.
    RecClear();
    GrDeviceFlush(m_device);
    ASSERT_EQ(RecRecords().size(), 1u);
    EXPECT_NE(RecRecords()[0].text.find("words=2 bits=00000000 00000000"), std::string::npos);
    const uint32_t invalid[1] = {DDI_INVALID_ID};
    IGrIdMarkPreload(DeviceId(), 1, invalid, 1, 0);
    EXPECT_DEATH(IGrIdMarkPreload(DeviceId(), 1, invalid, 1, -1), "depth >= 0");
}

} // namespace
