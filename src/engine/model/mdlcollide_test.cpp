/*
 * Builds small chunk containers in memory and runs the collision stream readers and the impostor
 * image reader on them. Container wraps chunk bodies in the file layout, and Records makes bodies
 * whose stated count can exceed the records present, which is how truncation is tested. The cases
 * cover appending, version and type mismatches, null outputs, an unknown plane kind and the limits
 * of the image offset. No test needs a file on disk or state left by another.
 */
#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/mdltestbytes.h"

namespace {

using Bytes = MdlTestBytes;

// A chunk container: "ffto", the type byte, then {u32 id, u32 size, data} per chunk.
struct Chunk {
    uint32_t id;
    Bytes data;
};

// The size word counts the data alone, without the eight bytes of id and size, and chunks follow
// each other without padding.
Bytes Container(uint8_t type, std::initializer_list<Chunk> chunks) {
    Bytes b;
    b.u8('f').u8('f').u8('t').u8('o').u8(type);
    for (const Chunk& c : chunks)
        b.u32(c.id).u32(uint32_t(c.data.b.size())).append(c.data);
    return b;
}

// count goes into the header while present sets how many records follow. Record i holds i + 1, 0,
// 0, 0xF0 + i, so the second one starts with 2 and ends with 0xF1.
Bytes Records(uint32_t version, uint32_t count, uint32_t present) {
    Bytes b;
    b.u32(version).u32(count);
    for (uint32_t i = 0; i < present; ++i)
        b.u32(i + 1).u32(0).u32(0).u32(0xF0 + i);
    return b;
}

} // namespace

TEST(ModelCollision, DataChunks) {
    Bytes info;
    info.u32(1).u32(0x11).u32(0x22);
    // The cylinder chunk promises three records and holds two.
    Bytes file = Container(2, {{MDL_CHUNK_COLLISION_INFO, info},
                               {MDL_CHUNK_COLLISION_RECORDS, Records(2, 2, 2)},
                               {MDL_CHUNK_COLLISION_CYLINDERS, Records(1, 3, 2)}});
    uint32_t skeleton = 0, geometry = 0;
    // records starts with one element, so a loader that replaced the contents would give 2 instead
    // of 3.
    std::vector<ModelCollisionRecord> records(1), cylinders;
    ASSERT_TRUE(ModelLoadCollisionData(uint32_t(file.b.size()), file.b.data(), &skeleton, &geometry,
                                       &records, &cylinders));
    EXPECT_EQ(geometry, 0x11u);
    EXPECT_EQ(skeleton, 0x22u);
    ASSERT_EQ(records.size(), 3u) << "appended after the caller's record";
    EXPECT_EQ(records[2].words[0], 2u);
    EXPECT_EQ(records[2].words[3], 0xF1u);
    EXPECT_EQ(cylinders.size(), 2u) << "a record past the chunk end stops the chunk";

    // Other versions give nothing; the outputs may be null.
    Bytes other = Container(2, {{MDL_CHUNK_COLLISION_INFO, Records(2, 0, 0)},
                                {MDL_CHUNK_COLLISION_RECORDS, Records(1, 1, 1)}});
    records.clear();
    // A value the file does not contain, so any write to it would show.
    skeleton = 7;
    ASSERT_TRUE(ModelLoadCollisionData(uint32_t(other.b.size()), other.b.data(), &skeleton, nullptr,
                                       &records, nullptr));
    EXPECT_EQ(skeleton, 7u);
    EXPECT_TRUE(records.empty());

    // The record chunk itself is valid, version 2 with one record, so only the type byte can cause
    // the refusal.
    Bytes type5 = Container(5, {{MDL_CHUNK_COLLISION_RECORDS, Records(2, 1, 1)}});
    EXPECT_FALSE(ModelLoadCollisionData(uint32_t(type5.b.size()), type5.b.data(), nullptr, nullptr,
                                        &records, nullptr));
    EXPECT_TRUE(records.empty()) << "nothing is read from a container of another type";
}

TEST(ModelCollision, PlaneKindsAndUnknownKind) {
    Bytes planes;
    planes.u32(1).u32(7);
    // The valid kind 0 after kind 5 tells stopping from skipping: skipping would give six groups.
    for (uint32_t kind : {0, 1, 2, 3, 4, 5, 0}) {
        planes.u32(kind).u32(1);
        planes.f32(0).f32(0).f32(1).f32(float(kind));
    }
    Bytes file = Container(2, {{MDL_CHUNK_COLLISION_PLANES, planes}});
    std::vector<uint32_t> flags, counts;
    std::vector<ModelCollisionRecord> records;
    ASSERT_TRUE(ModelLoadCollisionPlanes(uint32_t(file.b.size()), file.b.data(), &flags, &counts,
                                         &records));
    EXPECT_EQ(flags, (std::vector<uint32_t>{12, 13, 14, 4, 8})) << "kind 5 ends the list";
    EXPECT_EQ(counts, (std::vector<uint32_t>(5, 1)));
    EXPECT_EQ(records.size(), 5u);
}

TEST(ModelCollision, UiImpostorImageLayout) {
    // Offsets 16 and 20 are the two accepted ends for 20 bytes, leaving 4 and 0 image bytes; 15
    // and 21 lie just outside. The last two rows break one fixed word each.
    struct Case {
        uint32_t first, third, offset, total;
        bool ok;
        uint32_t imageBytes;
    } cases[] = {
        {1, 1, 16, 20, true, 4},  {1, 1, 20, 20, true, 0},  {1, 1, 15, 20, false, 0},
        {1, 1, 21, 20, false, 0}, {2, 1, 16, 20, false, 0}, {1, 0, 16, 20, false, 0},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.u32(c.first).u32(7).u32(c.third).u32(c.offset).u32(0xDDCCBBAA);
        b.b.resize(c.total);
        const uint8_t* image = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(ModelReadUiImpostorImage(b.b.data(), uint32_t(b.b.size()), &image, &bytes), c.ok)
            << c.offset;
        if (c.ok) {
            EXPECT_EQ(image, b.b.data() + c.offset);
            EXPECT_EQ(bytes, c.imageBytes);
        }
    }
    // Twelve bytes end before the offset word, while the words that are present hold accepted
    // values.
    Bytes shortChunk;
    shortChunk.u32(1).u32(0).u32(1);
    const uint8_t* image = nullptr;
    uint32_t bytes = 0;
    EXPECT_FALSE(ModelReadUiImpostorImage(shortChunk.b.data(), 12, &image, &bytes));
}
