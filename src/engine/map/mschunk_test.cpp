/*
 * Checks the tagged record headers byte by byte, both written and read. Writing is compared with a
 * fixed byte string, and reading is checked by the result and by where the cursor stops, since
 * callers continue from there. Failed reads matter as much as good ones: the cursor moves on even
 * then. The last test covers misuse that must end the process rather than return false.
 */
#include "engine/map/mschunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> ArrayBytes(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}

} // namespace

TEST(MsChunk, BeginAndEndWriteGoldenHeaders) {
    TArray<uint8_t> array;
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, 7, 0, &lengthPos, &array);
    EXPECT_EQ(lengthPos, 1u);
    array.Add(0xAA);
    array.Add(0xBB);
    array.Add(0xCC);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, &array);
    MsChunkBegin(MAP_STAGE_RAW, 255, 0, nullptr, &array);
    MsChunkBegin(MAP_STAGE_STRIP, 9, 0, nullptr, &array);
    MsChunkBegin(MAP_STAGE_BLOAT, 1, 0x01020304, nullptr, &array);
    // The first length was patched from 0 to 3; the raw header keeps its zero length, the stripped
    // one is the lone 9, and the last shows the length stored lowest byte first.
    const std::vector<uint8_t> golden = {7, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 255, 0,
                                         0, 0, 0, 9, 1, 4,    3,    2,    1};
    EXPECT_EQ(ArrayBytes(array), golden);
}

TEST(MsChunk, ReadsBothStagesAndStopsAtTheEnd) {
    // A record with tag 4 and two bytes of content, then one with tag 255 and none: 7 + 5 bytes.
    const uint8_t body[] = {4, 2, 0, 0, 0, 'a', 'b', 255, 0, 0, 0, 0};
    const uint8_t* cursor = body;
    const uint8_t* end = body + sizeof(body);
    uint32_t length = 0;
    ASSERT_TRUE(MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, 4, &length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(cursor, body + 5);
    cursor += length;
    uint32_t tag = 0;
    ASSERT_TRUE(MsChunkReadTag(MAP_STAGE_RAW, &cursor, end, &tag, &length));
    EXPECT_EQ(tag, 255u); // the end record: no content, exactly 5 bytes
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(cursor, end);
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, &tag, nullptr));

    // The same body by skipping: 5 + 2 bytes, then 5 more to the end, where a third skip has no
    // header to read.
    cursor = body;
    EXPECT_TRUE(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, end));
    EXPECT_EQ(cursor, body + 7);
    EXPECT_TRUE(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, end));
    EXPECT_FALSE(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, end));

    const uint8_t stripped[] = {4, 'x', 255};
    cursor = stripped;
    end = stripped + sizeof(stripped);
    ASSERT_TRUE(MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr));
    EXPECT_EQ(tag, 4u);
    EXPECT_EQ(cursor, stripped + 1);
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_STRIP, &cursor, end, 255, nullptr)); // 'x' is not the tag
    EXPECT_EQ(cursor, stripped + 2); // the byte was consumed all the same
    EXPECT_TRUE(MsChunkRead(MAP_STAGE_STRIP, &cursor, end, 255, nullptr));
    EXPECT_FALSE(MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr));
}

// Both readers must still report the length of 3, though only two bytes follow the header.
TEST(MsChunk, ContentPastTheEndIsFalseWithTheCursorAfterTheHeader) {
    const uint8_t body[] = {3, 3, 0, 0, 0, 1, 2}; // one byte short
    struct Case {
        bool byTag;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        const uint8_t* cursor = body;
        uint32_t length = 0;
        uint32_t tag = 0;
        bool ok = c.byTag
                      ? MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, body + sizeof(body), &tag, &length)
                      : MsChunkRead(MAP_STAGE_BLOAT, &cursor, body + sizeof(body), 3, &length);
        EXPECT_FALSE(ok);
        EXPECT_EQ(cursor, body + 5);
        EXPECT_EQ(length, 3u);
    }
    const uint8_t* cursor = body;
    // Four bytes cannot hold the five-byte header. The first call leaves the cursor at the end, so
    // the second fails with nothing left to read.
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_BLOAT, &cursor, body + 4, 3, nullptr)); // header cut
    EXPECT_FALSE(MsChunkRead(MAP_STAGE_BLOAT, &cursor, body + 4, 3, nullptr));
}

TEST(MsChunkDeathTest, StageAndTagMisuseIsFatal) {
    TArray<uint8_t> array;
    const uint8_t body[] = {1};
    const uint8_t* cursor = body;
    uint32_t length = 0;
    // 256 is the first value that does not fit the tag byte.
    EXPECT_DEATH(MsChunkBegin(MAP_STAGE_BLOAT, 256, 0, nullptr, &array), "tag < 256");
    EXPECT_DEATH(MsChunkEnd(MAP_STAGE_STRIP, 0, &array), "stage != MAP_STAGE_STRIP");
    EXPECT_DEATH(MsChunkSkip(MAP_STAGE_STRIP, &cursor, body + 1), "stage != MAP_STAGE_STRIP");
    // The pattern is the message given to the assert, not its condition; a stripped read must pass
    // a null length.
    EXPECT_DEATH(MsChunkRead(MAP_STAGE_STRIP, &cursor, body + 1, 1, &length), "bytes == NULL");
}
