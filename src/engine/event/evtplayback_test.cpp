#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evttest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using evttest::EventTest;
using evttest::TestPath;
using evttest::Wide;

constexpr uint32_t LOGIN_EMAIL_OFFSET = 12;
constexpr uint32_t SIGNAL = 3;

// A small game: its check value folds the posted codes, the simulated clock and the tick
// lengths, so a replay that diverges in any of them shows.
struct Game {
    EventContext* context = nullptr;
    uint64_t state = 0;
    Bytes start;
    std::vector<uint64_t> checks;
    std::vector<uint32_t> updateModes;
    std::vector<std::pair<uint64_t, uint64_t>> mismatches;
    unsigned creates = 0;
};

Game& G() {
    static Game game;
    return game;
}

void OnPosted(const EventDispatchRecord*, const void* payload) {
    G().state = G().state * 31 + LoadU32(payload);
}

void OnUpdate(const EventDispatchRecord* record, const void* payload) {
    uint64_t* check = static_cast<uint64_t*>(record->extra);
    *check = G().state ^ (uint64_t(TimeGetMs()) << 32) ^ LoadU32(payload);
    G().checks.push_back(*check);
    G().updateModes.push_back(record->mode);
    // Ignored inside a playback: the recording decides when it ends.
    if (EventContextIsPlayback())
        EventQuit();
}

void OnMismatch(const EventDispatchRecord*, const void* payload) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    G().mismatches.push_back({LoadU64(p), LoadU64(p + 8)});
}

void CreateGame(const EventDispatchRecord* record, const void* payload) {
    Game& game = G();
    ++game.creates;
    game.context = EventContextGetActive();
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    game.start.assign(p, p + record->bytes);
    EventRegisterHandler(EVENT_POSTED, OnPosted, 0);
    EventRegisterHandler(EVENT_UPDATE, OnUpdate, 0);
    EventRegisterHandler(EVENT_CHECK_MISMATCH, OnMismatch, 0);
}

Bytes LoginRecord() {
    Bytes record(EVENT_LOGIN_RECORD_BYTES, 0);
    const char16_t email[] = u"player@example.org";
    const char16_t password[] = u"hunter2";
    for (unsigned i = 0; email[i]; ++i)
        StoreU16(record.data() + LOGIN_EMAIL_OFFSET + 2 * i, email[i]);
    for (unsigned i = 0; password[i]; ++i)
        StoreU16(record.data() + EVENT_LOGIN_PASSWORD_OFFSET + 2 * i, password[i]);
    StoreU32(record.data() + 1136, 2); // a last field, to see the record kept whole
    return record;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool FileExists(const std::string& path) {
    return std::ifstream(path).good();
}

struct RecordRef {
    uint32_t id;
    size_t payloadOffset;
    uint32_t bytes;
};

std::vector<RecordRef> Records(const Bytes& file) {
    std::vector<RecordRef> records;
    const uint8_t* cursor = file.data() + EVENT_RECORD_HEADER_BYTES;
    const uint8_t* end = file.data() + file.size();
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const uint8_t* payload = EventRecordParse(&cursor, end, &id, &bytes, &source))
        records.push_back({id, size_t(payload - file.data()), bytes});
    return records;
}

class EventPlayback : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        G() = Game();
    }

    // Records a run of five frames with posts, a signal in the third and a live quit.
    std::string RecordRun(const char* name) {
        const std::string path = TestPath(name);
        std::remove(path.c_str());
        const Bytes login = LoginRecord();
        EventContext* context = EventContextCreate(CreateGame, uint32_t(login.size()), login.data(),
                                                   Wide(path).c_str());
        uint32_t now = context->now;
        Step(now);
        for (uint32_t frame = 1; frame <= 5; ++frame) {
            uint8_t data[4];
            StoreU32(data, frame * 1000);
            EXPECT_TRUE(EventPost(context, 1, 100 + frame, data, sizeof(data)));
            if (frame == 3)
                EventSignal(context, SIGNAL);
            Step(now += 7 * frame);
        }
        EventQuit();
        Step(now += 1);
        EXPECT_EQ(EventContextCount(), 0u);
        // The quit-all stays on for the process; a playback in the same test needs it off.
        EventLayerReset();
        return path;
    }

    // Steps from here on come at or after the new context's creation time.
    bool CreatePlayback(const std::string& path) {
        const bool created = EventContextCreatePlayback(CreateGame, Wide(path).c_str());
        m_now = TimeGetRealMs();
        return created;
    }

    // Starts a playback with a fresh game and steps it to its end.
    void Replay(const std::string& path) {
        G() = Game();
        ASSERT_TRUE(CreatePlayback(path));
        ASSERT_TRUE(StepUntilGone(200)) << "the playback did not end";
    }
};

TEST_F(EventPlayback, ReplayReproducesTheRecordedCheckValues) {
    const std::string path = RecordRun("replay.rtve");
    const Game recorded = G();
    ASSERT_EQ(recorded.checks.size(), 5u);
    EXPECT_EQ(recorded.updateModes, std::vector<uint32_t>(5, EVENT_MODE_LIVE));

    G() = Game();
    ASSERT_TRUE(CreatePlayback(path));
    // The replay waits at the recorded signal until the signal arrives again.
    for (int i = 0; i < 20; ++i)
        Step(m_now + 1);
    EXPECT_EQ(G().checks.size(), 2u) << "frames behind the signal were replayed without it";
    uint8_t dropped[4] = {};
    EXPECT_TRUE(EventPost(G().context, 0, 999, dropped, 4))
        << "a live post with parameter 0 is reported as taken";
    EventSignal(G().context, SIGNAL);
    ASSERT_TRUE(StepUntilGone(200));

    EXPECT_EQ(G().creates, 1u);
    EXPECT_EQ(G().checks, recorded.checks);
    EXPECT_TRUE(G().mismatches.empty());
    EXPECT_EQ(G().updateModes, std::vector<uint32_t>(5, EVENT_MODE_REPLAYED | EVENT_MODE_LIVE));
}

TEST_F(EventPlayback, DivergenceProducesTheMismatchEvent) {
    const std::string path = RecordRun("diverge.rtve");
    const std::vector<uint64_t> recordedChecks = G().checks;
    Bytes file = ReadFile(path);
    size_t second = 0;
    unsigned seen = 0;
    for (const RecordRef& record : Records(file)) {
        if (record.id == EVENT_CHECK && ++seen == 2)
            second = record.payloadOffset;
    }
    ASSERT_NE(second, 0u);
    StoreU64(file.data() + second, 0x0123456789ABCDEFull);
    const std::string tampered = TestPath("diverge2.rtve");
    WriteFile(tampered, file);

    G() = Game();
    ASSERT_TRUE(CreatePlayback(tampered));
    for (int i = 0; i < 40 && EventContextCount(); ++i) {
        if (G().context)
            EventSignal(G().context, SIGNAL);
        Step(m_now + 1);
    }
    ASSERT_EQ(EventContextCount(), 0u);
    ASSERT_EQ(G().mismatches.size(), 1u) << "equal check values must produce nothing";
    EXPECT_EQ(G().mismatches[0].first, 0x0123456789ABCDEFull);
    EXPECT_EQ(G().mismatches[0].second, recordedChecks[1]);
}

TEST_F(EventPlayback, RecordingKeepsThePasswordOutOfTheFile) {
    const std::string path = RecordRun("secret.rtve");
    const Bytes login = LoginRecord();
    EXPECT_EQ(G().start.size(), 16u + login.size());
    EXPECT_TRUE(std::equal(login.begin(), login.end(), G().start.begin() + 16))
        << "the live run must still get the password";

    const Bytes file = ReadFile(path);
    const std::vector<RecordRef> records = Records(file);
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(records[0].id, EVENT_START);
    ASSERT_EQ(records[0].bytes, 16u + login.size());
    const uint8_t* recordedLogin = file.data() + records[0].payloadOffset + 16;
    for (uint32_t i = 0; i < login.size(); ++i) {
        const bool password = i >= EVENT_LOGIN_PASSWORD_OFFSET &&
                              i < EVENT_LOGIN_PASSWORD_OFFSET + EVENT_LOGIN_PASSWORD_BYTES;
        ASSERT_EQ(recordedLogin[i], password ? 0 : login[i]) << "login record byte " << i;
    }
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find(std::string("h\0u\0n\0t\0e\0r\0", 12)), std::string::npos);
}

TEST_F(EventPlayback, RecordingPastItsBudgetIsAbandoned) {
    const std::string path = TestPath("budget.rtve");
    std::remove(path.c_str());
    EventContext* context = EventContextCreate(CreateGame, 0, nullptr, Wide(path).c_str());
    uint32_t now = context->now;
    Step(now);
    Bytes big(60000, 0x42);
    for (int i = 0; i < 90; ++i) {
        ASSERT_TRUE(EventPost(context, 1, i, big.data(), uint32_t(big.size())));
        Step(now += 1);
    }
    EXPECT_EQ(context->recordName[0], 0) << "the recording went on past 5,242,880 bytes";
    EventQuit();
    Step(now += 1);
    EXPECT_EQ(EventContextCount(), 0u);
    EXPECT_FALSE(FileExists(path)) << "an abandoned recording must not be written";
}

TEST_F(EventPlayback, HeaderOnlyFileReplaysNothingAndQuits) {
    const std::string path = TestPath("empty.rtve");
    WriteFile(path, {'r', 't', 'v', 'e', 0xDB, 0x91, 0, 0});
    ASSERT_TRUE(CreatePlayback(path));
    unsigned steps = 0;
    while (EventContextCount() && steps < 10) {
        Step(m_now + 1);
        ++steps;
    }
    EXPECT_EQ(EventContextCount(), 0u);
    // One tick finds the data empty and drops the reader; the next delivers the quit.
    EXPECT_EQ(steps, 2u);
    EXPECT_EQ(G().creates, 0u);
    EXPECT_EQ(evttest::Fake().quits, 1u);
}

TEST_F(EventPlayback, PlaybackMadeDuringAQuitIsDestroyedAtOnce) {
    const std::string path = TestPath("late.rtve");
    WriteFile(path, {'r', 't', 'v', 'e', 0xDB, 0x91, 0, 0, 0x06});
    EventQuit();
    ASSERT_TRUE(CreatePlayback(path));
    EXPECT_EQ(EventContextCount(), 0u);
    EXPECT_EQ(evttest::Fake().quits, 2u) << "the last context gone must release the main thread";
}

TEST_F(EventPlayback, InvalidRecordEndsTheReplayThere) {
    const std::string path = RecordRun("cut.rtve");
    const std::vector<uint64_t> recordedChecks = G().checks;
    Bytes file = ReadFile(path);
    // Keep everything up to the second check value, then a head byte with id 42.
    size_t cut = 0;
    unsigned seen = 0;
    for (const RecordRef& record : Records(file)) {
        if (record.id == EVENT_CHECK && ++seen == 2)
            cut = record.payloadOffset + record.bytes;
    }
    file.resize(cut);
    file.insert(file.end(), {0xAA, 1, 2, 3, 4});
    const std::string damaged = TestPath("cut2.rtve");
    WriteFile(damaged, file);

    LogQueue* log = LogQueueOpen(0);
    Replay(damaged);
    EXPECT_TRUE(evttest::LogHas(log, "Event log file invalid"));
    LogQueueClose(log);
    ASSERT_EQ(G().checks.size(), 2u);
    EXPECT_EQ(G().checks[1], recordedChecks[1]);
    EXPECT_TRUE(G().mismatches.empty());
}

TEST_F(EventPlayback, DamagedStartIsSkippedNotFatal) {
    // A start without a file time, then a tick and an update before any start.
    Bytes file = {'r', 't', 'v', 'e', 0xDB, 0x91, 0, 0};
    const Bytes start = {0x84, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), start.begin(), start.end());
    file.insert(file.end(), {0x81, 16, 0, 0, 0, 0x82, 16, 0, 0, 0});
    const std::string path = TestPath("nostart.rtve");
    WriteFile(path, file);
    LogQueue* log = LogQueueOpen(0);
    Replay(path);
    EXPECT_TRUE(evttest::LogHas(log, "Event log file invalid"));
    LogQueueClose(log);
    EXPECT_EQ(G().creates, 0u);
}

TEST_F(EventPlayback, UnusableFilesAreRefusedWithTheirMessage) {
    struct Case {
        const char* name;
        Bytes content; // empty: no file at all
        const char* before;
        const char* after;
    } cases[] = {
        {"missing.rtve", {}, "Failed to open playback file '", "'"},
        {"short.rtve", {'r', 't', 'v', 'e', 0xDB, 0x91, 0}, "Invalid playback file '", "'"},
        {"magic.rtve", {'r', 't', 'v', 'x', 0xDB, 0x91, 0, 0}, "Invalid playback file '", "'"},
        {"build.rtve",
         {'r', 't', 'v', 'e', 0xDA, 0x91, 0, 0},
         "Incorrect build id for playback file '",
         "': found 37338, expected 37339"},
    };
    for (const Case& c : cases) {
        const std::string path = TestPath(c.name);
        std::remove(path.c_str());
        if (!c.content.empty())
            WriteFile(path, c.content);
        LogQueue* log = LogQueueOpen(0);
        EXPECT_FALSE(EventContextCreatePlayback(CreateGame, Wide(path).c_str())) << c.name;
        EXPECT_TRUE(evttest::LogHas(log, c.before + path + c.after)) << c.name;
        LogQueueClose(log);
        EXPECT_EQ(EventContextCount(), 0u) << c.name << ": a context was made for it";
    }
}

} // namespace
