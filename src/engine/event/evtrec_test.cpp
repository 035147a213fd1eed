#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/event/evttest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace evtrec_test {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const EventRecordBuffer& buffer) {
    TArray<uint8_t> file;
    EventRecordBytes(&buffer, &file);
    return Bytes(file.Ptr(), file.Ptr() + file.Count());
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EventRecord, GoldenBytesOfHeaderAndRecords) {
    EventRecordBuffer buffer;
    buffer.budget = EVENT_RECORD_BUDGET;
    uint8_t tick[4];
    StoreU32(tick, 16);
    // Posted {code 0x0102, parameter 3, 2 bytes} + "hi": variable, so with its u16 length.
    const uint8_t posted[14] = {0x02, 0x01, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
    uint8_t check[8];
    StoreU64(check, 0x1122334455667788ull);
    ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_TICK, 4, tick, true));
    ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_POSTED, 14, posted, true));
    ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_FOCUS_LOST, 0, nullptr, false));
    ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_CHECK, 8, check, true));

    const Bytes expected = {
        'r',  't',  'v',  'e',  0xDB, 0x91, 0x00, 0x00,                   // magic, build 37339
        0x81, 0x10, 0x00, 0x00, 0x00,                                     // tick {16}, live
        0xA3, 0x0E, 0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, // posted, length 14
        0x02, 0x00, 0x00, 0x00, 'h',  'i',                                //
        0x1B,                                                             // focus lost
        0xA9, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,             // check value
    };
    EXPECT_EQ(FileBytes(buffer), expected);
    EXPECT_EQ(buffer.total, expected.size() - EVENT_RECORD_HEADER_BYTES);

    const std::string path = evttest::TestPath("golden.rtve");
    ASSERT_TRUE(EventRecordSave(&buffer, evttest::Wide(path).c_str()));
    EXPECT_EQ(ReadFile(path), expected) << "the file differs from the buffer";
}

TEST(EventRecord, ParseCases) {
    struct Case {
        const char* name;
        Bytes data;
        bool parsed;
        uint32_t id;
        uint32_t bytes;
        bool source;
        bool logged; // "Event log file invalid"
    } cases[] = {
        {"tick with source bit", {0x81, 1, 2, 3, 4}, true, 1, 4, true, false},
        {"quit, no payload", {0x06}, true, 6, 0, false, false},
        {"posted with length",
         {0x23, 12, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
         true,
         35,
         12,
         false,
         false},
        {"id 42", {0xAA, 0, 0, 0, 0}, false, 0, 0, false, true},
        {"id 127", {0x7F}, false, 0, 0, false, true},
        {"empty", {}, false, 0, 0, false, false},
        {"truncated fixed payload", {0x01, 1, 2, 3}, false, 0, 0, false, false},
        {"truncated length", {0x23, 12}, false, 0, 0, false, false},
        {"length beyond the data",
         {0x23, 13, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
         false,
         0,
         0,
         false,
         false},
        {"posted shorter than its header", {0x23, 4, 0, 1, 0, 0, 0}, false, 0, 0, false, true},
        {"posted whose count disagrees",
         {0x23, 13, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 9},
         false,
         0,
         0,
         false,
         true},
    };
    for (const Case& c : cases) {
        LogQueue* log = LogQueueOpen(0);
        const uint8_t* cursor = c.data.data();
        const uint8_t* end = cursor + c.data.size();
        uint32_t id = 0;
        uint32_t bytes = 0;
        bool source = false;
        const uint8_t* payload = EventRecordParse(&cursor, end, &id, &bytes, &source);
        EXPECT_EQ(payload != nullptr, c.parsed) << c.name;
        if (payload) {
            EXPECT_EQ(id, c.id) << c.name;
            EXPECT_EQ(bytes, c.bytes) << c.name;
            EXPECT_EQ(source, c.source) << c.name;
            EXPECT_EQ(cursor, end) << c.name;
        } else {
            EXPECT_EQ(cursor, c.data.data()) << c.name << ": the cursor moved on a failure";
        }
        EXPECT_EQ(evttest::LogHas(log, "Event log file invalid"), c.logged) << c.name;
        LogQueueClose(log);
    }
}

TEST(EventRecord, HeaderCheck) {
    struct Case {
        Bytes data;
        bool valid;
        uint32_t build;
    } cases[] = {
        {{'r', 't', 'v', 'e', 0xDB, 0x91, 0, 0}, true, 37339},
        {{'r', 't', 'v', 'e', 0xDA, 0x91, 0, 0, 0x06}, true, 37338},
        {{'r', 't', 'v', 'e', 0xDB, 0x91, 0}, false, 0},
        {{'e', 'v', 't', 'r', 0xDB, 0x91, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t build = 0;
        EXPECT_EQ(EventRecordCheckHeader(c.data.data(), c.data.data() + c.data.size(), &build),
                  c.valid);
        EXPECT_EQ(build, c.build);
    }
}

TEST(EventRecord, BudgetRefusesTheRecordThatWouldPassIt) {
    EventRecordBuffer buffer;
    buffer.budget = 20;
    uint8_t tick[4] = {};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_TICK, 4, tick, true));
    EXPECT_EQ(buffer.total, 20u);
    EXPECT_FALSE(EventRecordAppend(&buffer, EVENT_QUIT, 0, nullptr, true))
        << "one byte over the budget";
    EventRecordDiscard(&buffer);
    EXPECT_EQ(buffer.total, 0u);
    EXPECT_EQ(FileBytes(buffer).size(), EVENT_RECORD_HEADER_BYTES);
}

TEST(EventRecord, LargeRecordsGetTheirOwnChunkAndStayWhole) {
    EventRecordBuffer buffer;
    buffer.budget = EVENT_RECORD_BUDGET;
    Bytes payload(EVENT_POSTED_HEADER_BYTES + 20000, 0x33);
    StoreU32(payload.data() + 8, 20000);
    uint8_t tick[4] = {1, 0, 0, 0};
    ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_TICK, 4, tick, false));
    ASSERT_TRUE(
        EventRecordAppend(&buffer, EVENT_POSTED, uint32_t(payload.size()), payload.data(), false));
    ASSERT_TRUE(EventRecordAppend(&buffer, EVENT_TICK, 4, tick, false));
    const Bytes file = FileBytes(buffer);
    const uint8_t* cursor = file.data() + EVENT_RECORD_HEADER_BYTES;
    const uint8_t* end = file.data() + file.size();
    std::vector<uint32_t> ids;
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const uint8_t* data = EventRecordParse(&cursor, end, &id, &bytes, &source)) {
        ids.push_back(id);
        if (id == EVENT_POSTED) {
            EXPECT_EQ(Bytes(data, data + bytes), payload);
        }
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 35, 1}));
    EXPECT_EQ(cursor, end);
}

TEST(EventRecord, OversizePayloadIsRefusedAndLogged) {
    LogQueue* log = LogQueueOpen(0);
    EventRecordBuffer buffer;
    buffer.budget = EVENT_RECORD_BUDGET;
    Bytes payload(70000);
    StoreU32(payload.data() + 8, 70000 - EVENT_POSTED_HEADER_BYTES);
    EXPECT_FALSE(EventRecordAppend(&buffer, EVENT_POSTED, 70000, payload.data(), true));
    EXPECT_EQ(buffer.total, 0u) << "a length that wraps would corrupt the records after it";
    EXPECT_TRUE(evttest::LogHas(log, "do not fit its 16-bit length"));
    LogQueueClose(log);
}

TEST(EventRecord, ProgrammingErrorsAreFatal) {
    struct Case {
        void (*call)();
        const char* text;
    } cases[] = {
        {[] {
             EventRecordBuffer buffer;
             EventRecordAppend(&buffer, 42, 0, nullptr, false);
         },
         "id < arrsize\\(s_sizeof\\)"},
        {[] {
             EventRecordBuffer buffer;
             uint8_t tick[8] = {};
             EventRecordAppend(&buffer, EVENT_TICK, 8, tick, false);
         },
         "s_sizeof\\[id\\] == \\(unsigned\\)-1 \\|\\| s_sizeof\\[id\\] == bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), c.text);
}

TEST(EventRecord, SaveToAnUnwritablePlaceFails) {
    EventRecordBuffer buffer;
    const std::string path = evttest::TestPath("no-such-folder/x.rtve");
    EXPECT_FALSE(EventRecordSave(&buffer, evttest::Wide(path).c_str()));
}

} // namespace

} // namespace evtrec_test
