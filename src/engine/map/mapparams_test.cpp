/*
 * Feeds MapParamsRead and MapMissionRead bodies built byte by byte in memory, and checks both what
 * is read and what is refused. Good bodies come from small builders, and the damaged ones are cut,
 * altered or given an unusable rectangle, so each case has one cause. The defaults made without a
 * file are checked as well. The material mode is global state, so tests that look at it set it
 * first and do not depend on the order they run in.
 */
#include "engine/map/maptest.h"

#include "base/rtl/logtest.h"
#include "base/rtl/str.h"
#include "engine/model/mdlapi.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace maptest;

TEST(MapParams, ReadsTheBodyAndBindsTheIdentityToTheFileName) {
    const float rect[4] = {-6144, -3072, 9216, 3072};
    const uint32_t guid[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // Flags of 5 have an empty top byte, so level 1 is filled in and 0x01000005 is expected.
    Bytes body = ParamsBody(rect, 0x00000005, guid);
    ASSERT_EQ(body.size(), 41u);
    body.push_back(0xAB); // more bytes are ignored
    // Switched on beforehand, so that a read which turned it off for this low level would be
    // noticed.
    ModelSetMaterialMode(true);
    MapParams params;
    ASSERT_TRUE(MapParamsRead(&params, u"maps\\a.map", uint32_t(body.size()), body.data()));
    EXPECT_TRUE(ModelGetMaterialMode()) << "reading parameters does not switch materials";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(params.rect[i], rect[i]);
    EXPECT_EQ(params.flags, 0x01000005u) << "level 0 reads as 1, below 3: no bit 0x20";
    // The expected hash is built from the name without its first character, doubled, and the whole
    // name. The guid words are all mixed with this one value.
    uint32_t hash = (StrHashI(u"aps\\a.map") * 2) ^ StrHashI(u"maps\\a.map");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(params.guid[i], guid[i] ^ hash);
    MapParams other;
    ASSERT_TRUE(MapParamsRead(&other, u"maps\\b.map", uint32_t(body.size()), body.data()));
    EXPECT_NE(other.guid[0], params.guid[0]) << "another file, another identity";
    ASSERT_TRUE(MapParamsRead(&other, u"MAPS\\A.MAP", uint32_t(body.size()), body.data()));
    EXPECT_EQ(other.guid[0], params.guid[0]) << "the hash folds case";

    // Level 3 is where the extra bit 0x20 comes in, though the body does not carry it.
    Bytes level3 = ParamsBody(rect, 0x03000000, guid);
    ASSERT_TRUE(MapParamsRead(&params, u"x", uint32_t(level3.size()), level3.data()));
    EXPECT_EQ(params.flags, 0x03000020u);
}

TEST(MapParams, RefusesDamagedBodiesAndUnusableRectangles) {
    // The unusable rectangles below make MapParamsRead log a message, so a log queue is open
    // around the calls.
    LogQueue* log = LogQueueOpen(0);
    const uint32_t guid[4] = {};
    const float good[4] = {0, 0, 3072, 3072};
    const float inf = INFINITY;
    // A good body is 41 bytes, so the case of 40 is just one short.
    const Bytes full = ParamsBody(good, 0, guid);
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"16 bytes", Bytes(full.begin(), full.begin() + 16)},
        {"40 bytes", Bytes(full.begin(), full.end() - 1)},
        {"version 1",
         [&] {
             Bytes b = ParamsBody(good, 0, guid);
             b[4] = 1;
             return b;
         }()},
        {"magic",
         [&] {
             Bytes b = ParamsBody(good, 0, guid);
             // Flipping a bit makes the word differ from the magic whatever its value is.
             b[0] ^= 1;
             return b;
         }()},
        {"inverted", ParamsBody((const float[4]){3072, 0, 0, 3072}, 0, guid)},
        {"infinite", ParamsBody((const float[4]){0, 0, inf, 3072}, 0, guid)},
        {"not a number", ParamsBody((const float[4]){0, NAN, 3072, 3072}, 0, guid)},
        {"too wide", ParamsBody((const float[4]){0, 0, 392448, 3072}, 0, guid)},
        {"too tall", ParamsBody((const float[4]){-200000, -200000, 0, 200000}, 0, guid)},
    };
    for (const Case& c : cases) {
        // The block starts with recognisable values, so a partial write before the refusal would
        // show.
        MapParams params = {{1, 2, 3, 4}, 9, {}};
        EXPECT_FALSE(MapParamsRead(&params, u"m", uint32_t(c.body.size()), c.body.data()))
            << c.name;
        EXPECT_EQ(params.flags, 9u) << c.name << ": the block is left as it was";
    }
    // The partition's bound: rounded, it still makes 255 cells of 1536 units a side.
    Bytes widest = ParamsBody((const float[4]){0, 0, 392447, 392447}, 0, guid);
    MapParams params;
    // 392447 / 1536 is 255.4993 and rounds to 255 cells. The 392448 of the "too wide" case is
    // exactly 255.5 and goes over, so the two cases sit on either side of the limit.
    EXPECT_TRUE(MapParamsRead(&params, u"m", uint32_t(widest.size()), widest.data()));
    EXPECT_FALSE(MapParamsRead(&params, u"m", 0, nullptr));
    LogQueueClose(log);
}

TEST(MapParams, DefaultsCenterWholeChunksOnTheOrigin) {
    MapParams params;
    // Switched off first, so finding it on afterwards is the work of MapParamsDefault.
    ModelSetMaterialMode(false);
    MapParamsDefault(&params, 6144, 6144);
    EXPECT_EQ(params.rect[0], -3072.0f);
    EXPECT_EQ(params.rect[3], 3072.0f);
    EXPECT_EQ(params.flags, 0x03000020u);
    EXPECT_TRUE(ModelGetMaterialMode());
    // 9216 is 3 chunks of 3072: one goes below zero and two above. The single chunk in y lies
    // wholly on the positive side.
    MapParamsDefault(&params, 9216, 3072);
    EXPECT_EQ(params.rect[0], -3072.0f);
    EXPECT_EQ(params.rect[2], 6144.0f) << "the odd chunk goes to the positive side";
    EXPECT_EQ(params.rect[1], 0.0f);
    EXPECT_EQ(params.rect[3], 3072.0f);
    // 5000 / 3072 rounds to 2 chunks, which make 6144 and not 5000.
    EXPECT_DEATH(MapParamsDefault(&params, 5000, 3072), "chunkDims.x \\* CHUNK_DIMS == dims.x");
}

namespace {

// The 29 bytes before the lists. Returned alone, it is a body whose three lists are all cut off.
Bytes MissionHead() {
    Bytes body;
    PutU32(&body, MAP_MISSION_MAGIC);
    body.push_back(MAP_MISSION_VERSION);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        PutF32(&body, v);
    return body;
}

// Writes the 13-byte record of lists 0 and 1; the negative coordinates and angle pass through
// unsigned types with their bits unchanged.
void PutStart(Bytes* body, int32_t x, int32_t y, int8_t angle, uint32_t id) {
    PutU32(body, uint32_t(x));
    PutU32(body, uint32_t(y));
    body->push_back(uint8_t(angle));
    PutU32(body, id);
}

} // namespace

TEST(MapMission, ReadsCameraAndStartListsAndToleratesTruncation) {
    Bytes body = MissionHead();
    PutU16(&body, 2);
    PutStart(&body, 10, -20, 127, 7);
    PutStart(&body, 0, 0, -127, 8);
    // Five records would need 65 bytes and only 1 follows.
    PutU16(&body, 5); // list 1 claims more than follows: skipped after its count
    body.push_back(1);
    MapMission mission;
    ASSERT_TRUE(MapMissionRead(&mission, uint32_t(body.size()), body.data()));
    float eye[3], target[3];
    MapMissionGetCamera(&mission, eye, target);
    EXPECT_EQ(eye[2], 3.0f);
    EXPECT_EQ(target[0], 4.0f);
    ASSERT_EQ(MapMissionGetStartCount(&mission, 0), 2u);
    const MapMissionStart* first = MapMissionGetStart(&mission, 0, 0);
    EXPECT_EQ(first->x, 10.0f);
    EXPECT_EQ(first->y, -20.0f);
    EXPECT_EQ(first->angle, 3.1415927f);
    EXPECT_EQ(first->id, 7u);
    EXPECT_EQ(MapMissionGetStart(&mission, 0, 1)->angle, -3.1415927f);
    EXPECT_EQ(MapMissionGetStart(&mission, 0, 2), nullptr);
    EXPECT_EQ(MapMissionGetStartCount(&mission, 1), 0u);
    // List 2 starts right after list 1's count, where one byte is no count.
    EXPECT_EQ(MapMissionGetStartCount(&mission, 2), 0u);

    // The same mission is read again, so the two starts of the first body must be gone. Lists 0
    // and 1 are empty here but still need their counts, or list 2 would be read from the wrong
    // place.
    Bytes third = MissionHead();
    PutU16(&third, 0);
    PutU16(&third, 0);
    PutU16(&third, 1);
    PutF32(&third, -0.0f);
    PutF32(&third, 12.5f);
    ASSERT_TRUE(MapMissionRead(&mission, uint32_t(third.size()), third.data()));
    ASSERT_EQ(MapMissionGetStartCount(&mission, 2), 1u);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the float came through
    // unchanged.
    EXPECT_TRUE(std::signbit(MapMissionGetStart(&mission, 2, 0)->x)) << "copied bit for bit";
    EXPECT_EQ(MapMissionGetStart(&mission, 2, 0)->y, 12.5f);

    Bytes head = MissionHead();
    EXPECT_TRUE(MapMissionRead(&mission, uint32_t(head.size()), head.data()));
    // The bytes are intact and only the size is one short of the head, so the refusal comes from
    // the length.
    EXPECT_FALSE(MapMissionRead(&mission, 28, head.data()));
    head[4] = 9;
    EXPECT_FALSE(MapMissionRead(&mission, uint32_t(head.size()), head.data()));
    EXPECT_DEATH(MapMissionGetStartCount(&mission, 3), "type < MAP_MISSION_START_TYPES");
}

// The lists hold their zero start without a body having been read, and the camera comes from
// constants in MapMissionInit.
TEST(MapMission, DefaultsGiveOneZeroStartPerListAndTheLoadingCamera) {
    MapMission mission;
    MapMissionInit(&mission);
    for (uint32_t type = 0; type < MAP_MISSION_START_TYPES; ++type) {
        ASSERT_EQ(MapMissionGetStartCount(&mission, type), 1u);
        EXPECT_EQ(MapMissionGetStart(&mission, type, 0)->id, 0u);
    }
    float eye[3], target[3];
    MapMissionGetCamera(&mission, eye, target);
    EXPECT_EQ(eye[2], -7000.0f);
    EXPECT_EQ(target[1], 1.0f);
}
