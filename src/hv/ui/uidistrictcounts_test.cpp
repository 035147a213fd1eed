/*
 * Tests the counts store without a server or an event loop. A network hook logs the type of each
 * posted event, so a test can count the queries sent, and replies are built by hand and passed
 * straight to the reply handler. A simulated clock makes ages exact to the millisecond, and a
 * listening frame records the broadcasts. The fixture sets all this up afresh for each test.
 */
#include "hv/ui/uidistrictcounts.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frtest.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"

namespace {

constexpr uint32_t START_MS = 100000;

// The hook is a plain function with no access to the fixture, so its log is static and SetUp has
// to clear it.
std::vector<uint32_t>& Posted() {
    static std::vector<uint32_t> s_posted;
    return s_posted;
}

// Without connections every transaction completes at once: one event per request sent.
void RecordPost(uint32_t type, unsigned, const void*) {
    Posted().push_back(type);
}

unsigned Queries() {
    unsigned n = 0;
    // Filtered by type, because a query made while logged out also starts a login, whose events
    // must not count.
    for (uint32_t type : Posted())
        n += type == NETCLI_EVENT_MISSION_QUERY;
    return n;
}

// The posted record of a district-count answer as the network client sends it.
std::vector<uint8_t> Reply(uint32_t mission, uint32_t word, uint32_t error = 0,
                           uint32_t kind = NETCLI_EVENT_MISSION_QUERY, uint32_t bytes = 64) {
    // The buffer has 76 bytes whatever the bytes argument says; that changes the length field
    // alone, so a test can make the two disagree.
    std::vector<uint8_t> data(12 + 64);
    StoreU32(data.data(), kind);
    StoreU32(data.data() + 8, bytes);
    uint8_t* reply = data.data() + 12;
    StoreU32(reply, error);
    StoreU32(reply + 8, mission);
    StoreU32(reply + 12, word);
    // Language n gets 100 + n, so reading the wrong slot shows up as a wrong number: language 10
    // must give 110.
    for (uint32_t language = 0; language < DISTRICT_LANGUAGES; ++language)
        StoreU32(reply + 20 + 4 * language, 100 + language);
    return data;
}

class DistrictCountsTest : public frtest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // Time is simulated before the store exists, so no stamp comes from the real clock.
        TimeSimEnable();
        TimeSimStart(TIME_EPOCH_FILETIME, START_MS);
        Posted().clear();
        NetTransHooks hooks = {};
        hooks.postEvent = RecordPost;
        NetTransSetHooks(hooks);
        DistrictCountsCreate();
        // The hook copies the two key words out, since the argument points to a local array of the
        // reply handler.
        frtest::T().hooks[Listener()] = [this](const FrameMsgHdr* hdr, const void* arg,
                                               void*) -> uint32_t {
            if (hdr->msgId == UI_MSG_DISTRICT_COUNTS) {
                const uint32_t* key = static_cast<const uint32_t*>(arg);
                m_broadcasts.push_back({key[0], key[1]});
            }
            return ~0u;
        };
    }
    void TearDown() override {
        // The store goes while the clock and the network hook it relies on are still in place; the
        // rest follows, down to the base fixture.
        DistrictCountsDestroy();
        NetCliDeleteTransactions();
        NetTransSetHooks({});
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FrameTest::TearDown();
    }
    // Makes the frame on first use and registers it for the message, so that the broadcast reaches
    // it.
    uint32_t Listener() {
        if (!m_listener) {
            m_listener = Make();
            FrameRegisterMsg(m_listener, UI_MSG_DISTRICT_COUNTS);
        }
        return m_listener;
    }
    void Deliver(const std::vector<uint8_t>& data) {
        // Carries the vector's real size, which the handler checks against the length in the
        // header.
        EventDispatchRecord record = {EVENT_MODE_LIVE, EVENT_POSTED, uint32_t(data.size()), nullptr,
                                      nullptr};
        DistrictCountsOnReply(&record, data.data());
    }

    PropContext* m_context = nullptr;
    uint32_t m_listener = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_broadcasts;
};

TEST_F(DistrictCountsTest, AsksOncePerThirtyOneSecondsAndReportsAge) {
    EXPECT_EQ(DistrictCountsGetState(12, 3), DISTRICT_COUNTS_NONE);
    DistrictCountsQuery(12, 3);
    EXPECT_EQ(Queries(), 1u);
    EXPECT_EQ(DistrictCountsGetState(12, 3), DISTRICT_COUNTS_FRESH) << "pending counts as fresh";
    DistrictCountsQuery(12, 3);
    EXPECT_EQ(Queries(), 1u) << "a pending query is never asked twice";

    Deliver(Reply(12, 3));
    ASSERT_EQ(m_broadcasts.size(), 1u);
    EXPECT_EQ(m_broadcasts[0], std::make_pair(12u, 3u));
    EXPECT_EQ(DistrictCountsGet(12, 3, 0), 100u);
    EXPECT_EQ(DistrictCountsGet(12, 3, 10), 110u);

    // 30999 ms is the last fresh age; the single millisecond added below reaches 31000 and turns
    // the record stale.
    TimeSimAdvance(30999);
    DistrictCountsQuery(12, 3);
    EXPECT_EQ(Queries(), 1u) << "an answer under 31 s old is not asked again";
    EXPECT_EQ(DistrictCountsGetState(12, 3), DISTRICT_COUNTS_FRESH);
    TimeSimAdvance(1);
    EXPECT_EQ(DistrictCountsGetState(12, 3), DISTRICT_COUNTS_STALE);
    DistrictCountsQuery(12, 3);
    EXPECT_EQ(Queries(), 2u);
    EXPECT_EQ(DistrictCountsGet(12, 3, 5), 105u) << "the old counts stay until the answer";
}

// The selector reads the store through the source the interface installs: a pending query
// is not a known count, so the selector waits for its answer rather than showing zeros.
TEST_F(DistrictCountsTest, TheSelectorSourceKnowsOnlyAnsweredCounts) {
    // The installed source outlives the test, so the previous one is kept and put back at the end.
    const UiDistrictSource* previous = UiCtlDistrictGetSource();
    DistrictCountsInstallSource();
    const UiDistrictSource* source = UiCtlDistrictGetSource();
    uint32_t count = 0;
    source->countsQuery(12, 3);
    EXPECT_EQ(Queries(), 1u);
    EXPECT_EQ(source->countsAge(12, 3), ~0u);
    // The record exists by now with zeroed counts, so this fails on the missing answer and not on
    // a missing record.
    EXPECT_FALSE(source->count(12, 3, 0, &count)) << "pending counts are not known";

    Deliver(Reply(12, 3));
    TimeSimAdvance(500);
    EXPECT_EQ(source->countsAge(12, 3), 500u);
    ASSERT_TRUE(source->count(12, 3, 4, &count));
    EXPECT_EQ(count, 104u);
    EXPECT_FALSE(source->count(12, 3, DISTRICT_LANGUAGES, &count)) << "answers hold 11 languages";
    UiCtlDistrictSetSource(previous);
}

TEST_F(DistrictCountsTest, IgnoresRepliesThatAreNotAnswers) {
    DistrictCountsQuery(12, 3);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // Cut to 40 bytes, the event has 28 after the header while its length field still claims 64.
    std::vector<uint8_t> truncated = Reply(12, 3);
    truncated.resize(40);
    const Case cases[] = {
        {"an error", Reply(12, 3, 5)},
        {"another reply kind", Reply(12, 3, 0, NETCLI_EVENT_LOGIN)},
        {"another key", Reply(12, 4)},
        {"a record shorter than the counts", Reply(12, 3, 0, NETCLI_EVENT_MISSION_QUERY, 40)},
        {"a length past the event", truncated},
    };
    // The cases share one pending record, so a reply wrongly accepted would show as a broadcast or
    // as a count of 100 in place of 0.
    for (const Case& c : cases) {
        Deliver(c.data);
        EXPECT_TRUE(m_broadcasts.empty()) << c.what;
        EXPECT_EQ(DistrictCountsGetState(12, 3), DISTRICT_COUNTS_FRESH) << c.what;
        EXPECT_EQ(DistrictCountsGet(12, 3, 0), 0u) << c.what;
    }
    DistrictCountsQuery(12, 3);
    EXPECT_EQ(Queries(), 1u) << "the query is still pending";
}

TEST_F(DistrictCountsTest, ExpireDropsOldAndUnansweredRecords) {
    DistrictCountsQuery(1, 0);
    Deliver(Reply(1, 0));
    TimeSimAdvance(200000);
    DistrictCountsQuery(2, 0);
    Deliver(Reply(2, 0));
    DistrictCountsQuery(3, 0); // never answered
    // Record 1 is now 200000 + 101000 = 301000 ms old, just past the limit of 300999, and record 2
    // is 101000 ms old.
    TimeSimAdvance(101000);
    DistrictCountsExpire();
    EXPECT_EQ(DistrictCountsGetState(1, 0), DISTRICT_COUNTS_NONE) << "301 s old";
    // Compared with NONE because a kept record of this age is stale, not fresh.
    EXPECT_NE(DistrictCountsGetState(2, 0), DISTRICT_COUNTS_NONE) << "101 s old";
    EXPECT_EQ(DistrictCountsGetState(3, 0), DISTRICT_COUNTS_NONE) << "never answered";
    DistrictCountsClear();
    EXPECT_EQ(DistrictCountsGetState(2, 0), DISTRICT_COUNTS_NONE);
}

using DistrictCountsDeathTest = DistrictCountsTest;

// The suite name ends in DeathTest, which makes googletest run it ahead of ordinary suites. The
// dying statements run in a child process, so the store here survives them. Word 1 was not asked
// about, language 11 is one past the last, and SetUp has already made a store.
TEST_F(DistrictCountsDeathTest, ContractsAreFatal) {
    DistrictCountsQuery(1, 0);
    EXPECT_DEATH(DistrictCountsGet(1, 1, 0), "queryRecord");
    EXPECT_DEATH(DistrictCountsGet(1, 0, 11), "districtCounts");
    EXPECT_DEATH(DistrictCountsCreate(), "!DistrictCounts::s_context");
}

} // namespace
