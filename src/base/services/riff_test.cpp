#include "base/services/riff.h"

#include "base/os/win32/exe/errdump/errtest.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    uint32_t id;
    std::string data;
};

// A container written field by field, independently of RiffSave.
Bytes Container(unsigned type, const std::vector<Chunk>& chunks) {
    Bytes out = {'f', 'f', 't', 'o', uint8_t(type)};
    for (const Chunk& chunk : chunks) {
        uint8_t header[8];
        StoreU32(header, chunk.id);
        StoreU32(header + 4, uint32_t(chunk.data.size()));
        out.insert(out.end(), header, header + 8);
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    return out;
}

Bytes Save(HRiff riff) {
    TArray<uint8_t> array;
    RiffSave(riff, &array);
    return Bytes(array.begin(), array.end());
}

std::string ChunkText(HRiff riff, uint32_t id) {
    uint32_t bytes = 99;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(bytes, 0u) << "a refused lock reports 0 bytes";
        return "<none>";
    }
    std::string text(reinterpret_cast<const char*>(data), bytes);
    RiffChunkUnlock(riff, id);
    return text;
}

void WriteChunk(HRiff riff, uint32_t id, const std::string& data) {
    TArray<uint8_t>* array = RiffChunkBeginWrite(riff, id);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Count(), 0u) << "a chunk being written starts empty";
    array->Append(reinterpret_cast<const uint8_t*>(data.data()), unsigned(data.size()));
    RiffChunkEndWrite(riff, id);
}

} // namespace

TEST(Riff, GetTypeAcceptsOnlyAWellFormedHeader) {
    struct Case {
        const char* name;
        Bytes data;
        unsigned type;
    } cases[] = {
        {"type 1", Container(1, {}), 1},
        {"type 8", Container(8, {}), 8},
        {"type 9", Container(9, {}), 0},
        {"type 0", Container(0, {}), 0},
        {"4 bytes", {'f', 'f', 't', 'o'}, 0},
        {"other signature", {'f', 'f', 't', 'O', 1}, 0},
        {"byte-swapped signature", {'o', 't', 'f', 'f', 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RiffGetType(uint32_t(c.data.size()), c.data.data()), c.type) << c.name;
    EXPECT_EQ(RiffGetType(5, nullptr), 0u);
}

TEST(Riff, SaveWritesGoldenBytes) {
    HRiff riff = RiffCreate(2);
    ASSERT_NE(riff, nullptr);
    WriteChunk(riff, 0x01020304, "xy");
    WriteChunk(riff, 7, "");
    WriteChunk(riff, 0xA0B0C0D0, "z");
    const Bytes golden = {0x66, 0x66, 0x74, 0x6F, 0x02,                   // "ffto", type 2
                          0x04, 0x03, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, // id, size 2
                          'x',  'y',                                      //
                          0xD0, 0xC0, 0xB0, 0xA0, 0x01, 0x00, 0x00, 0x00, // id, size 1
                          'z'};
    EXPECT_EQ(Save(riff), golden) << "an empty chunk is dropped, the others keep their order";
    HandleClose(riff);

    HRiff empty = RiffCreate(8);
    EXPECT_EQ(Save(empty), Bytes({'f', 'f', 't', 'o', 8}));
    HandleClose(empty);
    EXPECT_EQ(RiffCreate(0), nullptr);
    EXPECT_EQ(RiffCreate(9), nullptr);
}

TEST(Riff, RoundTripKeepsTypeChunksAndOrder) {
    const std::vector<Chunk> chunks = {
        {30, "third id first"}, {1, "a"}, {0xFFFFFFFF, "max id"}, {0, std::string(300, '\x5A')}};
    HRiff made = RiffCreate(5);
    for (const Chunk& chunk : chunks)
        WriteChunk(made, chunk.id, chunk.data);
    const Bytes saved = Save(made);
    HandleClose(made);
    ASSERT_EQ(saved, Container(5, chunks));

    for (unsigned flags : {0u, unsigned(RIFF_OPEN_BORROW)}) {
        HRiff riff = RiffOpen(flags, uint32_t(saved.size()), saved.data());
        ASSERT_NE(riff, nullptr) << "flags " << flags;
        for (const Chunk& chunk : chunks)
            EXPECT_EQ(ChunkText(riff, chunk.id), chunk.data) << "chunk " << chunk.id;
        EXPECT_EQ(ChunkText(riff, 2), "<none>");
        uint32_t bytes = 0;
        const uint8_t* data = RiffChunkLock(riff, 1, &bytes);
        const bool inPlace = data == saved.data() + 5 + 8 + chunks[0].data.size() + 8;
        EXPECT_EQ(inPlace, flags == RIFF_OPEN_BORROW)
            << "only a borrowed buffer is parsed in place";
        RiffChunkUnlock(riff, 1);
        EXPECT_EQ(Save(riff), saved) << "flags " << flags;
        HandleClose(riff);
    }
}

TEST(Riff, ParseDropsZeroChunksAndMergesRepeatedIds) {
    const Bytes data = Container(1, {{5, "old"}, {6, ""}, {7, "b"}, {5, "newer"}, {5, ""}});
    LogQueue* queue = LogQueueOpen(0);
    HRiff riff = RiffOpen(0, uint32_t(data.size()), data.data());
    ASSERT_NE(riff, nullptr);
    int severity = -1;
    const char16_t* line = LogQueuePop(queue, &severity);
    ASSERT_NE(line, nullptr) << "a zero byte chunk is logged";
    EXPECT_EQ(std::u16string(line), u"Riff: Discarding zero byte chunk 6");
    EXPECT_EQ(severity, 1);
    line = LogQueuePop(queue, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"Riff: Discarding zero byte chunk 5");
    EXPECT_EQ(LogQueuePop(queue, &severity), nullptr);
    LogQueueClose(queue);

    EXPECT_EQ(ChunkText(riff, 6), "<none>");
    EXPECT_EQ(ChunkText(riff, 5), "newer") << "a later chunk replaces the data of an earlier one";
    EXPECT_EQ(Save(riff), Container(1, {{5, "newer"}, {7, "b"}}))
        << "the replaced chunk keeps its place and is counted once";
    HandleClose(riff);

    const Bytes headerOnly = Container(4, {});
    HRiff bare = RiffOpen(RIFF_OPEN_BORROW, 5, headerOnly.data());
    ASSERT_NE(bare, nullptr) << "a bare header is a container without chunks";
    EXPECT_EQ(Save(bare), headerOnly);
    HandleClose(bare);
}

// Container bytes come from files: every malformed form is refused or cut short, never
// asserted on or read past its end (exact-size copies let the sanitizer see over-reads).
TEST(Riff, MalformedDataFailsCleanly) {
    const std::vector<Chunk> chunks = {{1, "abc"}, {2, "defgh"}};
    const Bytes good = Container(3, chunks);
    const size_t end1 = 5 + 8 + 3;
    for (size_t length = 0; length <= good.size(); ++length) {
        Bytes cut(good.begin(), good.begin() + length);
        HRiff riff = RiffOpen(RIFF_OPEN_BORROW, uint32_t(length), length ? cut.data() : nullptr);
        if (length < 5) {
            EXPECT_EQ(riff, nullptr) << "length " << length;
            continue;
        }
        ASSERT_NE(riff, nullptr) << "length " << length;
        const bool has1 = length >= end1;
        const bool has2 = length == good.size();
        EXPECT_EQ(ChunkText(riff, 1), has1 ? "abc" : "<none>") << "length " << length;
        EXPECT_EQ(ChunkText(riff, 2), has2 ? "defgh" : "<none>") << "length " << length;
        const Bytes expected = Container(3, has2   ? chunks
                                            : has1 ? std::vector<Chunk>{chunks[0]}
                                                   : std::vector<Chunk>{});
        EXPECT_EQ(Save(riff), expected) << "length " << length;
        HandleClose(riff);
    }

    struct Case {
        const char* name;
        Bytes data;
        bool opens;
        const char* chunk1;
    };
    auto withSize = [&](uint32_t size) {
        Bytes data = good;
        StoreU32(data.data() + 5 + 4, size);
        return data;
    };
    const Case cases[] = {
        {"size one past the end", withSize(uint32_t(good.size() - 13 + 1)), true, "<none>"},
        {"size 0xFFFFFFFF", withSize(0xFFFFFFFF), true, "<none>"},
        {"size 0xFFFFFFF8 (wraps with the header)", withSize(0xFFFFFFF8), true, "<none>"},
        {"size 0x80000000", withSize(0x80000000), true, "<none>"},
        {"bad signature", Bytes{'R', 'I', 'F', 'F', 3, 1, 0, 0, 0, 1, 0, 0, 0, 'x'}, false, ""},
        {"type 9", Container(9, chunks), false, ""},
        {"type 0", Container(0, chunks), false, ""},
        {"trailing partial header",
         [&] {
             Bytes data = good;
             data.insert(data.end(), {1, 2, 3, 4, 5, 6, 7});
             return data;
         }(),
         true, "abc"},
    };
    for (const Case& c : cases) {
        for (unsigned flags : {0u, unsigned(RIFF_OPEN_BORROW | RIFF_CREATE_WRITE)}) {
            HRiff riff = RiffOpen(flags, uint32_t(c.data.size()), c.data.data());
            EXPECT_EQ(riff != nullptr, c.opens) << c.name;
            if (!riff)
                continue;
            EXPECT_EQ(ChunkText(riff, 1), c.chunk1) << c.name;
            HandleClose(riff);
        }
    }
}

TEST(Riff, RewritingAChunkChangesTheSavedSizeByTheDifference) {
    const Bytes data = Container(6, {{1, "one"}, {2, "two"}, {3, "three"}});
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, uint32_t(data.size()), data.data());
    ASSERT_NE(riff, nullptr);
    WriteChunk(riff, 2, "a longer second chunk");
    Bytes saved = Save(riff);
    EXPECT_EQ(saved.size(), data.size() + 21 - 3);
    EXPECT_EQ(saved, Container(6, {{1, "one"}, {2, "a longer second chunk"}, {3, "three"}}))
        << "a rewritten chunk keeps its place";

    WriteChunk(riff, 1, "");
    WriteChunk(riff, 9, "new");
    WriteChunk(riff, 1, "back");
    EXPECT_EQ(Save(riff),
              Container(6, {{1, "back"}, {2, "a longer second chunk"}, {3, "three"}, {9, "new"}}))
        << "an emptied chunk keeps its place; a new one goes last";

    // A chunk being written is neither readable nor saved.
    RiffChunkBeginWrite(riff, 3)->Add('x');
    uint32_t bytes = 5;
    EXPECT_EQ(RiffChunkLock(riff, 3, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(Save(riff), Container(6, {{1, "back"}, {2, "a longer second chunk"}, {9, "new"}}));
    RiffChunkEndWrite(riff, 3);
    EXPECT_EQ(ChunkText(riff, 3), "x");
    HandleClose(riff);

    HRiff append = RiffOpen(RIFF_CREATE_APPEND, uint32_t(data.size()), data.data());
    WriteChunk(append, 4, "four");
    EXPECT_EQ(Save(append), Container(6, {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}}));
    HandleClose(append);
}

TEST(Riff, ContractViolationsAreFatal) {
    // Other tests may have started the file workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes data = Container(1, {{1, "one"}});
    struct Case {
        const char* text;
        unsigned flags;
        void (*op)(HRiff riff);
    } cases[] = {
        {"riff->flags", 0, [](HRiff riff) { RiffChunkBeginWrite(riff, 1); }},
        {"!(riff->flags & RIFF_CREATE_APPEND)", RIFF_CREATE_APPEND,
         [](HRiff riff) { RiffChunkBeginWrite(riff, 1); }},
        {"!chunk->readLock", RIFF_CREATE_WRITE,
         [](HRiff riff) {
             uint32_t bytes;
             RiffChunkLock(riff, 1, &bytes);
             RiffChunkBeginWrite(riff, 1);
         }},
        {"!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)", RIFF_CREATE_WRITE,
         [](HRiff riff) {
             RiffChunkBeginWrite(riff, 1);
             RiffChunkBeginWrite(riff, 1);
         }},
        {"chunk->readLock", 0, [](HRiff riff) { RiffChunkUnlock(riff, 1); }},
        {"chunk", 0, [](HRiff riff) { RiffChunkUnlock(riff, 2); }},
        {"chunk->flags & CHUNK_FLAG_WRITE_LOCK", RIFF_CREATE_WRITE,
         [](HRiff riff) { RiffChunkEndWrite(riff, 1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                HRiff riff = RiffOpen(c.flags, uint32_t(data.size()), data.data());
                c.op(riff);
            },
            ::testing::ExitedWithCode(1), AssertionText(c.text))
            << c.text;
    }
}

TEST(Riff, StrListNextStopsAtTheEnd) {
    // Wide units at an odd address, as chunk data may lie.
    const uint8_t wide[] = {0xEE, 'a', 0, 'b', 0, 0, 0, 0, 0, 'c', 0, 'd'};
    const void* cursor = wide + 1;
    const char16_t* first = StrListNext(&cursor, wide + sizeof(wide));
    EXPECT_EQ(static_cast<const void*>(first), wide + 1);
    EXPECT_EQ(cursor, wide + 7);
    EXPECT_NE(StrListNext(&cursor, wide + sizeof(wide)), nullptr) << "an empty string is listed";
    EXPECT_EQ(cursor, wide + 9);
    EXPECT_EQ(StrListNext(&cursor, wide + sizeof(wide)), nullptr) << "unterminated tail";
    EXPECT_EQ(cursor, wide + 9) << "a failed scan leaves the cursor";

    // A terminator whose second byte lies past the end is not read.
    const uint8_t odd[] = {'x', 0, 0};
    cursor = odd;
    EXPECT_EQ(StrListNext(&cursor, odd + 3), nullptr);
    cursor = odd;
    EXPECT_EQ(StrListNext(&cursor, odd + 1), nullptr);

    const char narrow[] = {'o', 'n', 'e', 0, 0, 't', 'w', 'o'};
    cursor = narrow;
    EXPECT_STREQ(StrListNextA(&cursor, narrow + sizeof(narrow)), "one");
    EXPECT_STREQ(StrListNextA(&cursor, narrow + sizeof(narrow)), "");
    EXPECT_EQ(StrListNextA(&cursor, narrow + sizeof(narrow)), nullptr);
    EXPECT_EQ(cursor, narrow + 5);
}
