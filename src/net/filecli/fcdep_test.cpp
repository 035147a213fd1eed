#include "net/filecli/fcdep.h"

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace fcdep_test {

namespace {

struct Record {
    uint32_t fileId;
    uint32_t baseId;
    std::vector<uint32_t> deps;
};

// A dependency-table file: the leading 0, then each record ended by its 0.
std::vector<uint8_t> WriteTable(const std::vector<Record>& records) {
    std::vector<uint32_t> words = {0};
    for (const Record& record : records) {
        words.push_back(record.fileId);
        words.push_back(record.baseId);
        words.insert(words.end(), record.deps.begin(), record.deps.end());
        words.push_back(0);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        StoreU32(bytes.data() + i * 4, words[i]);
    return bytes;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words) {
        bytes.resize(bytes.size() + 4);
        StoreU32(bytes.data() + bytes.size() - 4, word);
    }
    return bytes;
}

std::vector<FcDepPair> ListAll() {
    TArray<FcDepPair> pairs;
    FcDepListAll(&pairs);
    return std::vector<FcDepPair>(pairs.begin(), pairs.end());
}

std::vector<uint32_t> BaseIds(const TArray<FcDepPair>& pairs) {
    std::vector<uint32_t> ids;
    for (const FcDepPair& pair : pairs)
        ids.push_back(pair.baseId);
    return ids;
}

std::vector<std::string> LogLines(LogQueue* queue) {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        if (severity == LOG_QUEUE_MARK)
            continue;
        std::string text;
        for (; *line; ++line)
            text += char(*line);
        lines.push_back(text);
    }
    return lines;
}

class FcDep : public ::testing::Test {
protected:
    void SetUp() override { FcDepClear(); }
    void TearDown() override { FcDepClear(); }
};

TEST_F(FcDep, MalformedTablesAreRefusedWholeAndLeaveTheTableEmpty) {
    const Record good = {0x100, 0x10, {}};
    std::vector<uint8_t> trailing = WriteTable({good});
    trailing.resize(trailing.size() + 2);
    std::vector<uint8_t> unended = WriteTable({good});
    for (uint32_t word : {0x101u, 0x11u, 0x10u})
        unended.insert(unended.end(), {uint8_t(word), uint8_t(word >> 8), 0, 0});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        unsigned error;
    } cases[] = {
        {"empty file", {}, FCDEP_ERR_SHORT},
        {"three bytes", {0, 0, 0}, FCDEP_ERR_SHORT},
        {"nonzero first word", Words({1}), FCDEP_ERR_HEADER},
        {"record with 4 bytes left", Words({0, 0x100}), FCDEP_ERR_SHORT},
        {"bytes after the last record", trailing, FCDEP_ERR_SHORT},
        {"file id 0", WriteTable({good, {0, 0x11, {}}}), FCDEP_ERR_FILE_ID},
        {"file id with bit 31", WriteTable({{0x80000100u, 0x11, {}}}), FCDEP_ERR_FILE_ID},
        {"base id 0", WriteTable({good, {0x101, 0, {}}}), FCDEP_ERR_BASE_ID},
        {"base id with bit 31", WriteTable({{0x101, 0x80000011u, {}}}), FCDEP_ERR_BASE_ID},
        {"last record unended", unended, FCDEP_ERR_UNENDED},
        {"base id twice", WriteTable({good, {0x101, 0x11, {}}, {0x102, 0x10, {}}}),
         FCDEP_ERR_DUPLICATE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FcDepLoad(unsigned(c.bytes.size()), c.bytes.data()), c.error) << c.what;
        EXPECT_TRUE(ListAll().empty()) << c.what << ": a refused table must add nothing";
        TArray<FcDepPair> parsed;
        EXPECT_EQ(FcDepParse(unsigned(c.bytes.size()), c.bytes.data(), &parsed), c.error) << c.what;
        EXPECT_EQ(parsed.Count(), 0u) << c.what;
    }
    // After every refusal the good table still loads (no duplicate assertion on reload).
    const std::vector<uint8_t> table = WriteTable({good, {0x101, 0x11, {0x10}}});
    EXPECT_EQ(FcDepLoad(unsigned(table.size()), table.data()), unsigned(FCDEP_OK));
    EXPECT_EQ(ListAll().size(), 2u);
}

TEST_F(FcDep, LoadKeepsOrderAndMatchesParse) {
    const std::vector<uint8_t> header = Words({0});
    EXPECT_EQ(FcDepLoad(4, header.data()), unsigned(FCDEP_OK));
    EXPECT_TRUE(ListAll().empty()) << "the single word 0 is a table without entries";

    const std::vector<uint8_t> table =
        WriteTable({{0x300, 0x30, {0x10, 0x20}}, {0x100, 0x10, {}}, {0x200, 0x20, {0x10}}});
    ASSERT_EQ(FcDepLoad(unsigned(table.size()), table.data()), unsigned(FCDEP_OK));
    const std::vector<FcDepPair> loaded = ListAll();
    TArray<FcDepPair> parsed;
    ASSERT_EQ(FcDepParse(unsigned(table.size()), table.data(), &parsed), unsigned(FCDEP_OK));
    const uint32_t expected[][2] = {{0x300, 0x30}, {0x100, 0x10}, {0x200, 0x20}};
    ASSERT_EQ(loaded.size(), 3u);
    ASSERT_EQ(parsed.Count(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded[i].fileId, expected[i][0]) << "entry " << i;
        EXPECT_EQ(loaded[i].baseId, expected[i][1]) << "entry " << i;
        EXPECT_EQ(parsed[i].fileId, expected[i][0]) << "parsed " << i;
        EXPECT_EQ(parsed[i].baseId, expected[i][1]) << "parsed " << i;
    }

    // A second table naming a loaded base id is refused without touching the first.
    const std::vector<uint8_t> clash = WriteTable({{0x400, 0x40, {}}, {0x201, 0x20, {}}});
    EXPECT_EQ(FcDepLoad(unsigned(clash.size()), clash.data()), unsigned(FCDEP_ERR_DUPLICATE));
    EXPECT_EQ(ListAll().size(), 3u);
}

// Checks on an acyclic table that every emitted base id comes after each of its listed
// dependencies that was emitted too, and that none comes twice.
void ExpectPostOrder(const std::vector<Record>& table, const std::vector<uint32_t>& out,
                     const char* what) {
    auto position = [&](uint32_t id) {
        int found = -1;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] != id)
                continue;
            EXPECT_EQ(found, -1) << what << ": " << id << " emitted twice";
            found = int(i);
        }
        return found;
    };
    for (const Record& record : table) {
        const int at = position(record.baseId);
        for (uint32_t dep : record.deps) {
            const int depAt = position(dep);
            if (at >= 0 && depAt >= 0) {
                EXPECT_LT(depAt, at) << what << ": " << dep << " must precede " << record.baseId;
            }
        }
    }
}

TEST_F(FcDep, ExpansionIsAPostOrderWithoutRepeats) {
    const struct {
        const char* what;
        std::vector<Record> table;
        std::vector<uint32_t> request;
        bool noDeps;
        std::vector<uint32_t> expected;
        const char* logged;
    } cases[] = {
        {"dependency requested after its user",
         {{0x1A, 0xA, {0xB}}, {0x1B, 0xB, {}}},
         {0xB, 0xA},
         false,
         {0xB, 0xA},
         nullptr},
        {"dependency requested before its user",
         {{0x1A, 0xA, {0xB}}, {0x1B, 0xB, {}}},
         {0xA, 0xB},
         false,
         {0xB, 0xA},
         nullptr},
        {"base id not in the table", {{0x1A, 0xA, {}}}, {0x77}, false, {}, nullptr},
        {"last listed dependency first",
         {{0x1A, 0xA, {0xB, 0xC}}, {0x1B, 0xB, {0xD}}, {0x1C, 0xC, {0xD}}, {0x1D, 0xD, {}}},
         {0xA},
         false,
         {0xD, 0xC, 0xB, 0xA},
         nullptr},
        {"no dependencies: request order",
         {{0x1A, 0xA, {0xB}}, {0x1B, 0xB, {}}, {0x1C, 0xC, {0xA}}},
         {0xC, 0xA, 0x77, 0xC},
         true,
         {0xC, 0xA},
         nullptr},
        {"missing dependency left out",
         {{0x1A, 0xA, {0xE, 0xB}}, {0x1B, 0xB, {}}},
         {0xA},
         false,
         {0xB, 0xA},
         "FcDep (0xe, 0x1a:0xa)"},
        {"two-entry cycle",
         {{0x1A, 0xA, {0xB}}, {0x1B, 0xB, {0xA}}},
         {0xA},
         false,
         {0xB, 0xA},
         "FcDep cycle"},
        {"entry depending on itself", {{0x1A, 0xA, {0xA}}}, {0xA}, false, {0xA}, "FcDep cycle"},
    };
    FcDepExpandState* state = nullptr; // one state serves every expansion
    for (const auto& c : cases) {
        FcDepClear();
        const std::vector<uint8_t> bytes = WriteTable(c.table);
        ASSERT_EQ(FcDepLoad(unsigned(bytes.size()), bytes.data()), unsigned(FCDEP_OK)) << c.what;
        TArray<FcDepPair> pairs;
        for (uint32_t id : c.request)
            pairs.Add(FcDepPair{0, id});
        LogQueue* log = LogQueueOpen(0);
        FcDepExpand(&pairs, &state, c.noDeps);
        const std::vector<std::string> lines = LogLines(log);
        LogQueueClose(log);
        EXPECT_EQ(BaseIds(pairs), c.expected) << c.what;
        for (const FcDepPair& pair : pairs)
            EXPECT_EQ(pair.fileId, pair.baseId + 0x10) << c.what << ": file id of the entry";
        if (!c.noDeps && !c.logged)
            ExpectPostOrder(c.table, BaseIds(pairs), c.what);
        bool found = !c.logged;
        for (const std::string& line : lines)
            found = found || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": expected the log line " << (c.logged ? c.logged : "");
    }
    FcDepFree(state);
    FcDepFree(nullptr);
}

// A ladder where each rung depends on both nodes of the next: every id once, each after
// its dependencies. Expanding shared dependencies again would never finish.
TEST_F(FcDep, SharedDependenciesAreExpandedOnce) {
    constexpr uint32_t RUNGS = 64;
    std::vector<Record> table;
    for (uint32_t rung = 0; rung < RUNGS; ++rung) {
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t id = 0x1000 + rung * 2 + side;
            std::vector<uint32_t> deps;
            if (rung + 1 < RUNGS)
                deps = {0x1000 + (rung + 1) * 2, 0x1000 + (rung + 1) * 2 + 1};
            table.push_back({id + 0x10, id, deps});
        }
    }
    const std::vector<uint8_t> bytes = WriteTable(table);
    ASSERT_EQ(FcDepLoad(unsigned(bytes.size()), bytes.data()), unsigned(FCDEP_OK));
    TArray<FcDepPair> pairs;
    pairs.Add(FcDepPair{0, 0x1000});
    pairs.Add(FcDepPair{0, 0x1001});
    FcDepExpandState* state = nullptr;
    FcDepExpand(&pairs, &state, false);
    FcDepFree(state);
    EXPECT_EQ(pairs.Count(), RUNGS * 2);
    ExpectPostOrder(table, BaseIds(pairs), "ladder");
}

// Expansions on several threads while the table loads: each sees either no table (nothing
// found) or the whole of it, never a torn one.
TEST_F(FcDep, ExpansionsRunBesideALoad) {
    std::vector<Record> table;
    for (uint32_t id = 1; id <= 200; ++id)
        table.push_back(
            {id + 0x10, id, id > 1 ? std::vector<uint32_t>{id - 1} : std::vector<uint32_t>{}});
    const std::vector<uint8_t> bytes = WriteTable(table);
    std::vector<unsigned> counts[3];
    std::vector<std::thread> threads;
    for (auto& seen : counts) {
        threads.emplace_back([&seen] {
            FcDepExpandState* state = nullptr;
            for (int round = 0; round < 20; ++round) {
                TArray<FcDepPair> pairs;
                pairs.Add(FcDepPair{0, 200});
                FcDepExpand(&pairs, &state, false);
                seen.push_back(pairs.Count());
            }
            FcDepFree(state);
        });
    }
    EXPECT_EQ(FcDepLoad(unsigned(bytes.size()), bytes.data()), unsigned(FCDEP_OK));
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& seen : counts) {
        for (unsigned count : seen)
            EXPECT_TRUE(count == 0 || count == 200) << "an expansion saw " << count << " entries";
    }
}

} // namespace

} // namespace fcdep_test
