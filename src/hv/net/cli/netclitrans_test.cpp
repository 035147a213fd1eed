#include "hv/net/cli/netclitrans.h"

#include "base/rtl/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Posted {
    uint32_t type;
    uint32_t code;
};

// The scripted connections and event sink the queue talks to.
struct Script {
    int loginStatus = 0;
    uint32_t connId = 5;
    int gameStatus = NET_PENDING;
    bool loggedIn = false;
    unsigned leaves = 0;
    std::vector<unsigned> connects;
    std::vector<Posted> events;
    std::vector<uint32_t> sent; // transaction ids in sending order
};

Script s_script;

// A kind that records its request and posts its id's low byte as the event type.
class CTestTrans : public CNetTrans {
public:
    CTestTrans(uint32_t kind, uint32_t eventType, uint32_t protocol = NET_PROTOCOL_LOGIN)
        : CNetTrans(kind, protocol), m_eventType(eventType) {}
    void Send() override { s_script.sent.push_back(m_transId); }
    void Complete() override {
        uint8_t record[8] = {};
        PostCompletion(m_eventType, record, sizeof(record));
    }

private:
    uint32_t m_eventType;
};

class NetCliTrans : public ::testing::Test {
protected:
    void SetUp() override {
        s_script = Script();
        NetTransHooks hooks = {};
        hooks.loginStatus = [](uint32_t* connId) {
            *connId = s_script.connId;
            return s_script.loginStatus;
        };
        hooks.gameStatus = [] { return s_script.gameStatus; };
        hooks.connectLogin = [](unsigned generation) { s_script.connects.push_back(generation); };
        hooks.postEvent = [](uint32_t type, unsigned bytes, const void* data) {
            s_script.events.push_back({type, bytes >= 4 ? LoadU32(data) : 0xFFFFFFFFu});
        };
        hooks.isLoggedIn = [] { return s_script.loggedIn; };
        hooks.leaveGame = [] { ++s_script.leaves; };
        NetTransSetHooks(hooks);
        NetTransSetIdCounter(0);
    }
    void TearDown() override {
        NetCliDeleteTransactions();
        NetTransSetHooks(NetTransHooks{});
    }
};

TEST_F(NetCliTrans, QueueServesOneTransactionAtATime) {
    CTestTrans* first = new CTestTrans(0x80000012, 36);
    CTestTrans* second = new CTestTrans(0x8000000c, 33);
    NetCliRunTransactions();
    EXPECT_EQ(s_script.sent, std::vector<uint32_t>{first->m_transId});
    EXPECT_EQ(s_script.connects, std::vector<unsigned>{1}) << "asks for the login connection";
    EXPECT_EQ(NetCliFindWaiting(second->m_transId, 0), nullptr)
        << "a reply for a transaction behind the head is dropped";
    EXPECT_EQ(NetCliFindWaiting(first->m_transId, 0x0c), nullptr) << "reply of another kind";
    EXPECT_EQ(NetCliFindWaiting(0x777, 0), nullptr) << "reply naming no transaction";

    const uint32_t secondId = second->m_transId;
    CNetTrans* waiting = NetCliFindWaiting(first->m_transId, 0x12);
    ASSERT_EQ(waiting, first);
    waiting->End(0);
    EXPECT_TRUE(s_script.events.empty()) << "completion happens on the next run";
    NetCliRunTransactions();
    ASSERT_EQ(s_script.events.size(), 1u);
    EXPECT_EQ(s_script.events[0].type, 36u);
    EXPECT_EQ(s_script.events[0].code, 0u);
    EXPECT_EQ(s_script.sent, (std::vector<uint32_t>{1, secondId})) << "the next one goes at once";
}

TEST_F(NetCliTrans, IdsSkipZeroWhenTheyWrap) {
    NetTransSetIdCounter(0xFFFFFFFEu);
    const CTestTrans* last = new CTestTrans(0x80000024, 62);
    const CTestTrans* wrapped = new CTestTrans(0x80000024, 62);
    EXPECT_EQ(last->m_transId, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped->m_transId, 1u);
}

TEST_F(NetCliTrans, ConnectionLossEndsTheWaitingTransaction) {
    const struct {
        const char* what;
        int connectingStatus;
        int waitingStatus;
        uint32_t waitingConnId;
        int code; // -1: still waiting
    } cases[] = {
        {"same connection keeps waiting", 0, 0, 5, -1},
        {"lost with no new attempt", 0, NET_RESULT_NO_CONNECTION, 5, NET_RESULT_NO_CONNECTION},
        {"lost while a new one is set up", 0, NET_PENDING, 5, NET_RESULT_CONN_REPLACED},
        {"replaced by another connection", 0, 0, 6, NET_RESULT_CONN_REPLACED},
        {"no address known", NET_RESULT_NO_ADDRESS, 0, 5, NET_RESULT_NO_ADDRESS},
    };
    for (const auto& c : cases) {
        SetUp();
        new CTestTrans(0x80000005, 19);
        s_script.loginStatus = c.connectingStatus;
        NetCliRunTransactions();
        s_script.loginStatus = c.waitingStatus;
        s_script.connId = c.waitingConnId;
        NetCliRunTransactions();
        if (c.code < 0) {
            EXPECT_TRUE(s_script.events.empty()) << c.what;
        } else {
            ASSERT_EQ(s_script.events.size(), 1u) << c.what;
            EXPECT_EQ(s_script.events[0].code, uint32_t(c.code)) << c.what;
        }
        NetCliDeleteTransactions();
    }
}

TEST_F(NetCliTrans, CancellationMasks) {
    const uint32_t kinds[] = {0x80000001, 0xc000000e, 0xc000000f, 0x80000011};
    const struct {
        const char* what;
        uint32_t mask;
        bool byKind; // through NetCliCancelTransactions
        std::vector<uint32_t> cancelledEvents;
        unsigned leaves;
    } cases[] = {
        {"logout", 0xFFFFFFFFu, false, {1, 2, 3, 4}, 1},
        {"login", 0xDFFFFFFFu, false, {1, 2, 3, 4}, 0},
        {"enter the game world", 0x40000000u, false, {2, 3}, 0},
        {"join the game server", 0x60000000u, false, {2, 3}, 1},
        {"by kind: high bits are not passed on", 0x40000011u, true, {4}, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        s_script.loginStatus = NET_PENDING; // nobody gets past connecting
        uint32_t eventType = 1;
        for (uint32_t kind : kinds)
            new CTestTrans(kind, eventType++);
        NetCliRunTransactions();
        if (c.byKind) {
            NetCliCancelTransactions(c.mask);
        } else {
            NetCliMarkCancelled(c.mask);
            NetCliRunTransactions();
        }
        // Cancelled ones at the head complete in order with code 1; the first one left
        // standing holds back the rest.
        std::vector<uint32_t> completed;
        for (const Posted& event : s_script.events) {
            EXPECT_EQ(event.code, uint32_t(NET_RESULT_CANCELLED)) << c.what;
            completed.push_back(event.type);
        }
        std::vector<uint32_t> expectedHead;
        for (uint32_t i = 0; i < c.cancelledEvents.size() && c.cancelledEvents[i] == i + 1; ++i)
            expectedHead.push_back(c.cancelledEvents[i]);
        EXPECT_EQ(completed, expectedHead) << c.what;
        EXPECT_EQ(s_script.leaves, c.leaves) << c.what;
        // Let the rest through to see every cancelled one still post its event.
        s_script.loginStatus = NET_RESULT_NO_CONNECTION;
        NetCliRunTransactions();
        std::vector<uint32_t> cancelled;
        for (const Posted& event : s_script.events) {
            if (event.code == NET_RESULT_CANCELLED)
                cancelled.push_back(event.type);
        }
        EXPECT_EQ(cancelled, c.cancelledEvents) << c.what;
        NetCliDeleteTransactions();
    }
}

TEST_F(NetCliTrans, LoginStateChangePostsEvent43AfterTheCompletion) {
    const struct {
        const char* what;
        uint32_t kind;
        uint32_t code;
        bool loggedIn;
        bool posts43;
    } cases[] = {
        {"code 14", 0x80000016, NET_RESULT_LOGIN_STATE, true, true},
        {"kind marked for login state", 0x80000016 | NETTRANS_LOGIN_STATE, 0, false, true},
        {"plain success", 0x80000016, 0, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        s_script.loggedIn = c.loggedIn;
        CTestTrans* trans = new CTestTrans(c.kind, 38);
        NetCliRunTransactions();
        ASSERT_EQ(NetCliFindWaiting(trans->m_transId, 0x16), trans) << c.what;
        trans->End(c.code);
        NetCliRunTransactions();
        ASSERT_EQ(s_script.events.size(), c.posts43 ? 2u : 1u) << c.what;
        EXPECT_EQ(s_script.events[0].type, 38u) << c.what << ": the completion comes first";
        EXPECT_EQ(s_script.events[0].code, c.code) << c.what;
        if (c.posts43) {
            EXPECT_EQ(s_script.events[1].type, NETCLI_EVENT_LOGIN_STATE) << c.what;
            EXPECT_EQ(s_script.events[1].code, c.loggedIn ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(NetCliTrans, GameServerTransactionsFollowTheGameConnection) {
    // The join kind brings its own Start; the queue asks the game connection for status.
    class CJoin : public CTestTrans {
    public:
        CJoin() : CTestTrans(0xc0000010, 30, NET_PROTOCOL_GAME) {}
        bool Start() override { return true; }
    };
    CJoin* join = new CJoin;
    NetCliRunTransactions();
    EXPECT_TRUE(s_script.sent.empty()) << "waits while the game connection is pending";
    s_script.gameStatus = 0;
    NetCliRunTransactions();
    EXPECT_EQ(join->m_state, uint32_t(NETTRANS_WAITING));
    s_script.gameStatus = NET_RESULT_GAME_CONN_FAILED;
    NetCliRunTransactions();
    ASSERT_EQ(s_script.events.size(), 1u);
    EXPECT_EQ(s_script.events[0].code, uint32_t(NET_RESULT_GAME_CONN_FAILED));
}

} // namespace
