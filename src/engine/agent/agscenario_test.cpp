// A loopback game peer plays the server's agent messages through the real codec while two
// agents walk a generated maze over a real path object: the client walks one along its own
// route, the peer drives the other; afterwards both worlds agree, the client heard its
// moves complete in order, and it told the server once that its time messages stopped.
#include "net/msg/msgtest.h"
#include "pathgen/agentmaze.h"

namespace {

using agtest::AgentTest;

class AgentScenario : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ASSERT_TRUE(agmaze::Open());
        AgentMsgRegister();
    }
    void TearDown() override {
        AgentSetTrackingConnection(nullptr);
        AgentTest::TearDown();
        MsgChannelUnregister(0, 0);
        agmaze::Close();
    }
};

TEST_F(AgentScenario, TwoAgentsWalkAMazeDrivenByClientAndPeer) {
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = AgentMsgSendDescs(&sendCount);
    const MsgSendEntry* recv = AgentMsgRecvDescs(&recvCount);
    TestMsgLink peer(0, send, sendCount, recv, recvCount);
    AgentSetTrackingConnection(peer.Client());

    agmaze::MazeRun run;
    ASSERT_TRUE(agmaze::RunMaze(
        [&](const std::vector<uintptr_t>& slots) {
            return peer.Inject(slots.data(), unsigned(slots.size()));
        },
        &run));
    agmaze::ExpectWalked(run);
    std::vector<uint32_t> sent;
    for (const auto& record : peer.Captured())
        sent.push_back(LoadU32(record.data()));
    EXPECT_EQ(sent, (std::vector<uint32_t>{AGENT_CLI_TIME_STALLED, AGENT_CLI_TIME_RESUMED}))
        << "message 10 once while the peer paused, 11 when it spoke again";
}

} // namespace
