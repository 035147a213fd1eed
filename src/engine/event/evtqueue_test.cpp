#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/event/evttest.h"

namespace {

struct Entry {
    uint32_t id;
    uint32_t bytes;
    bool source;
    std::vector<uint8_t> payload;
};

std::vector<Entry> ReadAll(EventQueue* queue) {
    std::vector<Entry> entries;
    EventQueueReader reader;
    EventQueueReadBegin(queue, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const uint8_t* payload = EventQueueReadNext(&reader, &id, &bytes, &source))
        entries.push_back({id, bytes, source, std::vector<uint8_t>(payload, payload + bytes)});
    EventQueueReadEnd(&reader);
    return entries;
}

bool PostWord(EventQueue* queue, uint32_t id, uint32_t word, int source = -1) {
    uint8_t payload[4];
    StoreU32(payload, word);
    return EventQueuePost(queue, id, 4, payload, 0, nullptr, source);
}

TEST(EventQueue, EntriesComeOutInOrderWithTheirSourceBits) {
    EventQueue queue;
    queue.flags |= EVENT_QUEUE_SOURCE;
    const uint8_t head[3] = {1, 2, 3};
    const uint8_t tail[2] = {4, 5};
    EXPECT_TRUE(EventQueuePost(&queue, 35, 3, head, 2, tail));
    EXPECT_TRUE(PostWord(&queue, 1, 77, 0));
    EXPECT_TRUE(EventQueuePost(&queue, 30, 0, nullptr, 0, nullptr));
    EXPECT_EQ(EventQueueBytes(&queue), 12u + 8u + 4u) << "entries start on 4-byte boundaries";

    const std::vector<Entry> entries = ReadAll(&queue);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 35u);
    EXPECT_TRUE(entries[0].source) << "a post without a source bit takes the queue's";
    EXPECT_EQ(entries[0].payload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(entries[1].id, 1u);
    EXPECT_FALSE(entries[1].source);
    EXPECT_EQ(LoadU32(entries[1].payload.data()), 77u);
    EXPECT_EQ(entries[2].id, 30u);
    EXPECT_EQ(entries[2].bytes, 0u);
    EXPECT_TRUE(EventQueueIsEmpty(&queue));
}

TEST(EventQueue, QuitClosesTheQueue) {
    EventQueue queue;
    EXPECT_TRUE(PostWord(&queue, 1, 1));
    EXPECT_TRUE(EventQueuePost(&queue, EVENT_QUIT, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(PostWord(&queue, 1, 2)) << "a post after the quit must be refused";
    const uint32_t size = 0;
    const void* const none = nullptr;
    EXPECT_FALSE(EventQueuePostGather(&queue, EVENT_POSTED, 1, 1, 1, &size, &none));
    EXPECT_EQ(ReadAll(&queue).size(), 2u);
}

TEST(EventQueue, ChunkSizes) {
    struct Case {
        uint32_t payloadBytes;
        uint32_t chunkBytes;
    } cases[] = {
        {4, 8192},    {8188, 8192}, // header and payload fill an ordinary chunk exactly
        {8189, 9216},               // one byte more needs its own, rounded up to 1 KB
        {9000, 9216}, {65535, 66560},
    };
    for (const Case& c : cases) {
        EventQueue queue;
        std::vector<uint8_t> payload(c.payloadBytes, 0x5A);
        ASSERT_TRUE(EventQueuePost(&queue, 35, c.payloadBytes, payload.data(), 0, nullptr));
        EXPECT_EQ(EventQueueTailChunkSize(&queue), c.chunkBytes) << c.payloadBytes;
        const std::vector<Entry> entries = ReadAll(&queue);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].payload, payload);
    }
}

TEST(EventQueue, FullChunksChainAndKeepOrder) {
    EventQueue queue;
    std::vector<uint8_t> payload(1000);
    for (uint32_t i = 0; i < 40; ++i) {
        StoreU32(payload.data(), i);
        ASSERT_TRUE(EventQueuePost(&queue, 35, 1000, payload.data(), 0, nullptr));
    }
    EXPECT_EQ(EventQueueChunkCount(&queue), 5u) << "eight 1004-byte entries fit a chunk";
    const std::vector<Entry> entries = ReadAll(&queue);
    ASSERT_EQ(entries.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(LoadU32(entries[i].payload.data()), i);
}

TEST(EventQueue, OversizePayloadIsRefusedAndLogged) {
    LogQueue* log = LogQueueOpen(0);
    EventQueue queue;
    std::vector<uint8_t> big(70000);
    EXPECT_FALSE(EventQueuePost(&queue, 35, 70000, big.data(), 0, nullptr));
    EXPECT_FALSE(EventQueuePost(&queue, 35, 40000, big.data(), 30000, big.data()));
    const uint32_t size = 65535 - 12 + 1; // the posted header makes it one byte too long
    const void* data = big.data();
    EXPECT_FALSE(EventQueuePostGather(&queue, EVENT_POSTED, 1, 1, 1, &size, &data));
    EXPECT_TRUE(EventQueueIsEmpty(&queue)) << "nothing of a refused entry may be written";
    EXPECT_TRUE(evttest::LogHas(log, "do not fit its 16-bit length"));
    LogQueueClose(log);
}

TEST(EventQueue, GatherPostWritesThePostedHeaderAndBuffers) {
    EventQueue queue;
    queue.flags |= EVENT_QUEUE_SOURCE;
    const uint8_t first[3] = {0xA1, 0xA2, 0xA3};
    const uint8_t second[2] = {0xB1, 0xB2};
    const uint32_t sizes[3] = {3, 0, 2};
    const void* const pointers[3] = {first, nullptr, second};
    ASSERT_TRUE(EventQueuePostGather(&queue, EVENT_POSTED, 0x1234, 9, 3, sizes, pointers));
    const std::vector<Entry> entries = ReadAll(&queue);
    ASSERT_EQ(entries.size(), 1u);
    const std::vector<uint8_t> expected = {0x34, 0x12, 0, 0,    9,    0,    0,    0,   5,
                                           0,    0,    0, 0xA1, 0xA2, 0xA3, 0xB1, 0xB2};
    EXPECT_EQ(entries[0].id, EVENT_POSTED);
    EXPECT_TRUE(entries[0].source);
    EXPECT_EQ(entries[0].payload, expected);
}

TEST(EventQueue, UnreadAndReadEndPutTheRestAheadOfNewPosts) {
    EventQueue queue;
    for (uint32_t i = 1; i <= 3; ++i)
        PostWord(&queue, 1, i);
    EventQueueReader reader;
    EventQueueReadBegin(&queue, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    ASSERT_NE(EventQueueReadNext(&reader, &id, &bytes, &source), nullptr);
    const uint8_t* second = EventQueueReadNext(&reader, &id, &bytes, &source);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(LoadU32(second), 2u);
    EventQueueUnread(&reader, id, bytes, source);
    // Posted while the reader holds the chunks: goes behind what the reader gives back.
    PostWord(&queue, 1, 4);
    EventQueueReadEnd(&reader);

    std::vector<uint32_t> words;
    for (const Entry& entry : ReadAll(&queue))
        words.push_back(LoadU32(entry.payload.data()));
    EXPECT_EQ(words, (std::vector<uint32_t>{2, 3, 4}));
}

TEST(EventQueue, SpentChunksAreReused) {
    EventQueue queue;
    std::vector<uint8_t> payload(5000);
    for (int round = 0; round < 3; ++round) {
        EventQueuePost(&queue, 35, 5000, payload.data(), 0, nullptr);
        EventQueuePost(&queue, 35, 5000, payload.data(), 0, nullptr);
        EXPECT_EQ(ReadAll(&queue).size(), 2u);
        // The second read of each round retires both chunks to the spent list.
        unsigned spent = 0;
        for (EventChunk* chunk = queue.spent.Head(); chunk; chunk = queue.spent.Next(chunk))
            ++spent;
        EXPECT_EQ(spent, 2u) << "round " << round;
    }
}

TEST(EventQueue, PostsFromAnotherThreadArriveInOrder) {
    EventQueue queue;
    constexpr uint32_t COUNT = 20000;
    std::thread poster([&] {
        for (uint32_t i = 0; i < COUNT; ++i)
            PostWord(&queue, 35, i);
    });
    std::vector<uint32_t> words;
    while (words.size() < COUNT) {
        for (const Entry& entry : ReadAll(&queue))
            words.push_back(LoadU32(entry.payload.data()));
    }
    poster.join();
    for (uint32_t i = 0; i < COUNT; ++i)
        ASSERT_EQ(words[i], i) << "entry " << i << " out of order";
}

TEST(EventQueue, AppendRecordedStopsAtTheFirstBadRecord) {
    LogQueue* log = LogQueueOpen(0);
    EventQueue queue;
    // Tick {5} with the source bit, focus lost (no payload), then id 42: invalid.
    const uint8_t data[] = {0x81, 5, 0, 0, 0, 27, 0xAA, 1, 2};
    uint32_t bytes = sizeof(data);
    EXPECT_TRUE(EventQueueAppendRecorded(&queue, data, &bytes));
    EXPECT_EQ(bytes, 6u);
    const std::vector<Entry> entries = ReadAll(&queue);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 1u);
    EXPECT_TRUE(entries[0].source);
    EXPECT_EQ(entries[1].id, 27u);
    EXPECT_FALSE(entries[1].source);
    EXPECT_TRUE(evttest::LogHas(log, "Event log file invalid"));
    LogQueueClose(log);
}

TEST(EventQueue, ProgrammingErrorsAreFatal) {
    struct Case {
        void (*call)();
        const char* text;
    } cases[] = {
        {[] {
             EventQueue queue;
             EventQueuePost(&queue, 1, 4, nullptr, 0, nullptr);
         },
         "!bytes \\|\\| data"},
        {[] {
             EventQueue queue;
             EventQueuePost(&queue, 0x8000, 0, nullptr, 0, nullptr);
         },
         "hdr.id < SOURCE_FLAG"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), c.text);
}

} // namespace
