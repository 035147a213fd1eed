// Helpers of the mission client's tests: the game events it broadcasts, with a map-load
// listener that loads or fails as told, a mission table of a few rows, a data archive of the
// test's own for the resume record, and a clock of the test's minutes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file/exefiletest.h"
#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "hv/pref/prefint.h"
#include "net/msg/msgtest.h"

namespace msclitest {

struct Broadcast {
    uint32_t msgId;
    std::vector<uint32_t> words; // the first eight words of a word record
    std::u16string mapName;      // map loads
    float facing = 0;
    std::u16string text;   // notices, clocks, score counters: the (first) text
    std::u16string second; // notices: the second text; "-" when null
};

inline std::u16string Copy(const char16_t* text, const char16_t* none = u"") {
    return text ? std::u16string(text) : std::u16string(none);
}

struct Recorder {
    std::vector<Broadcast> seen;
    std::vector<bool> mapLoads; // answers of the listener, one per load; afterwards it loads
    std::vector<std::string> resets;
    uint32_t minutes = 1000;
};

inline Recorder& Rec() {
    static Recorder s_recorder;
    return s_recorder;
}

inline void RecordBroadcast(uint32_t msgId, const void* argument, void*) {
    Broadcast b{msgId, {}, {}, 0, {}, {}};
    if (msgId == UI_MSG_MISSION_NOTICE) {
        const auto* notice = static_cast<const MissionCliNoticeMsg*>(argument);
        b.text = Copy(notice->text);
        b.second = Copy(notice->second, u"-");
        b.words = {notice->color};
    } else if (msgId == UI_MSG_MISSION_TOURN_NOTICE) {
        const auto* notice = static_cast<const MissionCliTournNoticeMsg*>(argument);
        b.text = Copy(notice->text, u"-");
        b.words = {notice->kind, notice->tournamentId, notice->secondsLeft};
    } else if (msgId == UI_MSG_MISSION_CLOCK) {
        const auto* clock = static_cast<const MissionCliClockMsg*>(argument);
        b.text = Copy(clock->text);
        b.words = {clock->flag0, clock->flag1};
    } else if (msgId == UI_MSG_MISSION_SCORE) {
        const auto* score = static_cast<const MissionCliScoreMsg*>(argument);
        b.text = Copy(score->record->text1, u"-");
        b.words = {score->id, score->record->flags, score->record->limit, score->record->value};
    } else if (msgId == UI_MSG_MISSION_TEXT || msgId == UI_MSG_MISSION_MESSAGE_411) {
        b.text = Copy(*static_cast<const char16_t* const*>(argument));
    } else if (msgId == UI_MSG_MISSION_MAP_LOAD) {
        const auto* msg = static_cast<const MissionCliMapLoadMsg*>(argument);
        b.mapName = msg->name;
        b.words = {msg->mapId, msg->musicFlag};
        b.facing = msg->facing;
        bool loads = true;
        if (!Rec().mapLoads.empty()) {
            loads = Rec().mapLoads.front();
            Rec().mapLoads.erase(Rec().mapLoads.begin());
        }
        static int s_map;
        if (loads)
            *msg->map = &s_map;
    } else if (argument) {
        const unsigned words =
            msgId == UI_MSG_MISSION_CONNECT_RESULT                                  ? 8
            : msgId == UI_MSG_MISSION_JOINING || msgId == UI_MSG_MISSION_VALUES_432 ? 3
            : msgId == UI_MSG_MISSION_FLAG_403 || msgId == UI_MSG_MISSION_FEATS ||
                    msgId == UI_MSG_MISSION_TOURN_ROUND
                ? 2
                : 1;
        const auto* w = static_cast<const uint32_t*>(argument);
        b.words.assign(w, w + words);
    }
    Rec().seen.push_back(b);
}

inline std::vector<Broadcast> Seen(uint32_t msgId) {
    std::vector<Broadcast> found;
    for (const Broadcast& b : Rec().seen) {
        if (b.msgId == msgId)
            found.push_back(b);
    }
    return found;
}

// Rows: mission 7 is an outpost (type 0) on map file 300; missions 8 and 1 (the login peer's
// default answer) may be resumed (type 2), on map file 301; 12 is a battle outpost (type 4)
// on map file 302; every other mission has none.
inline const uint32_t* TestRows(uint32_t mission) {
    static uint32_t s_rows[3][31];
    s_rows[0][MISSION_ROW_TYPE] = 0;
    s_rows[0][MISSION_ROW_MAP_FILE] = 300;
    s_rows[1][MISSION_ROW_TYPE] = 2;
    s_rows[1][MISSION_ROW_MAP_FILE] = 301;
    s_rows[2][MISSION_ROW_TYPE] = 4;
    s_rows[2][MISSION_ROW_MAP_FILE] = 302;
    switch (mission) {
    case 7:
        return s_rows[0];
    case 8:
    case 1:
        return s_rows[1];
    case 12:
        return s_rows[2];
    default:
        return nullptr;
    }
}

// Hands the network client's connection events from *handed on to the mission client, as its
// event-35 handler would: the kind, then the record.
inline void HandConnectionEvents(const std::vector<netclitest::Event>& seen, size_t* handed) {
    for (; *handed < seen.size(); ++*handed) {
        const netclitest::Event& event = seen[*handed];
        if (event.type < NETCLI_EVENT_ENTER_GAME || event.type > NETCLI_EVENT_GAME_LOST)
            continue;
        std::vector<uint8_t> record(4 + event.data.size());
        StoreU32(record.data(), event.type);
        std::memcpy(record.data() + 4, event.data.data(), event.data.size());
        MissionCliOnConnection(record.data(), uint32_t(record.size()));
    }
}

// Whether a line of the queue so far holds the part; empties the queue.
inline bool LoggedLine(LogQueue* queue, const char* part) {
    bool found = false;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        std::string text;
        for (; *line; ++line)
            text += char(*line);
        found |= text.find(part) != std::string::npos;
    }
    return found;
}

inline uint32_t TestMinutes() {
    return Rec().minutes;
}

inline void RecordReset(const char* step) {
    Rec().resets.push_back(step);
}

// The mission client fresh, its seams on the recorder, and an archive of the test's own.
class MissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rec() = Recorder();
        PrefStateReset();
        PrefGetState().initialized = 1;
        MissionCliResetForTest();
        MissionCliSetBroadcastForTest(RecordBroadcast);
        MissionCliSetRowsForTest(TestRows);
        MissionCliSetMinutesForTest(TestMinutes);
        MissionCliSetResetObserverForTest(RecordReset);
        ASSERT_TRUE(m_archive.Open(
            m_files,
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dat"));
    }
    void TearDown() override {
        MissionCliSetBroadcastForTest(nullptr);
        MissionCliSetRowsForTest(nullptr);
        MissionCliSetMinutesForTest(nullptr);
        MissionCliSetResetObserverForTest(nullptr);
        MissionCliResetForTest();
        PrefStateReset();
        m_archive.Close();
    }
    // The resume record's bytes as stored, empty when there is none.
    std::string ResumeBytes() {
        HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_READ, nullptr);
        if (!file)
            return "";
        uint32_t size = 0;
        const uint8_t* bytes = FileLock(file, &size);
        std::string out = bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : "";
        if (bytes)
            FileUnlock(file, bytes);
        HandleClose(file);
        return out;
    }
    void PutResumeBytes(const std::string& bytes) {
        HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }

    TestFiles m_files{"mscli"};
    TestDefaultArchive m_archive;
};

constexpr uint32_t LINK_START_MS = 100000;
constexpr uint64_t LINK_FILE_TIME = 133000000000000000ull; // in 2022

inline uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The mission tables on channel 0 with a link whose client end stands in for the game
// connection, under a simulated clock.
class MissionLinkTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        // The default context has no clock of its own: the test lends it one.
        m_hadClock = PropGet(PROP_SLOT_TIME) != nullptr;
        if (!m_hadClock)
            PropSet(PROP_SLOT_TIME, TimeContextCreate());
        TimeSimEnable();
        TimeSimStart(LINK_FILE_TIME, LINK_START_MS);
        MissionCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = MissionCliSendDescs(&sendCount);
        const MsgSendEntry* recv = MissionCliRecvDescs(&recvCount);
        m_link =
            std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        NetCliSetGameConnectionForTest(m_link->Client());
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        NetCliSetGameConnectionForTest(nullptr);
        m_link.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
        LogQueueClose(m_log);
        TimeSimDisable();
        if (!m_hadClock) {
            TimeContextDestroy(PropGet(PROP_SLOT_TIME));
            PropSet(PROP_SLOT_TIME, nullptr);
        }
        MissionTest::TearDown();
    }
    MissionCliContext& Ctx() { return *MissionCliGetContext(); }
    void Inject(std::initializer_list<uintptr_t> slots) { ASSERT_TRUE(m_link->Inject(slots)); }
    std::vector<std::vector<uint8_t>> Sent() { return m_link->Captured(); }
    bool Logged(const char* part) { return LoggedLine(m_log, part); }
    void InGameMap() { Ctx().map = MISSION_MAP_GAME; }

    bool m_hadClock = false;
    std::unique_ptr<TestMsgLink> m_link;
    LogQueue* m_log = nullptr;
};

// The fixture's steps for tests whose own fixture is the network client's.
struct MissionFixture : MissionTest {
    void SetUpForNet() { SetUp(); }
    void TearDownForNet() { TearDown(); }
    std::string ResumeBytesForNet() { return ResumeBytes(); }
    void PutResumeBytesForNet(const std::string& bytes) { PutResumeBytes(bytes); }
    void TestBody() override {}
};

} // namespace msclitest
