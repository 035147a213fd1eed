// The agent scenario over a real game connection: the loopback game server on 127.0.0.1
// speaks the agent messages through the key exchange and cipher while two agents walk a
// generated maze. Each server message is posted to the peer, which sends it when the
// client's frame-time report arrives; the client pumps until it handled the message, so
// both sides keep the frame-by-frame order of the in-process scenario.
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "pathgen/agentmaze.h"

namespace {

using namespace netclitest;

class NetCliAgents : public NetCliTest {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        m_context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
        PropContextSet(m_context);
        agtest::Notes().clear();
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, agtest::Factory);
        ASSERT_TRUE(agmaze::Open());
        // The agents' rows join the game connection's table, as network start does.
        static const NetCliRegistrar s_agents[] = {AgentMsgRegister};
        NetCliSetGameRegistrars(s_agents, 1);
    }
    void TearDown() override {
        NetCliTest::TearDown();
        NetCliSetGameRegistrars(nullptr, 0);
        AgentClearAll(1);
        agmaze::Close();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Posts the message, wakes the peer with a frame-time report and pumps until the
    // agents show the message's effect.
    bool Deliver(const std::vector<uintptr_t>& slots) {
        const uint32_t before = AgentGetSyncTime();
        GamePeerPost(game, slots);
        const uintptr_t report[] = {GAME_CLI_FRAME_TIME, 16};
        MsgSend(NetCliGetGameConnection(), report, 2);
        const uint32_t id = uint32_t(slots[0]), agent = uint32_t(slots[1]);
        return Pump([&] {
            switch (id) {
            case AGENT_SRV_TIME_SET:
                return AgentGetSyncTime() == slots[1];
            case AGENT_SRV_TIME_ADVANCE:
                return AgentGetSyncTime() == before + slots[1];
            case AGENT_SRV_CREATE:
                return AgentValidate(agent) != 0;
            default:
                return AgentFind(WORLD_SYNC, agent)->IsMoving();
            }
        });
    }

    PropContext* m_context = nullptr;
};

TEST_F(NetCliAgents, TwoAgentsWalkAMazeOverTheGameConnection) {
    game = GamePeerStart(GamePeerConfig());
    ASSERT_NE(game, nullptr);
    StartLoginPeer();
    ASSERT_TRUE(StartClient(GamePeerGetPort(game)));
    ASSERT_TRUE(LogIn());
    uint8_t address[24] = {2, 0, 0x17, 0x70, 127, 0, 0, 1}; // the port is replaced
    NetCliJoinGame(1, 2, address, 3, 4, 5);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_JOIN));
    ASSERT_NE(NetCliGetGameConnection(), nullptr);

    agmaze::MazeRun run;
    ASSERT_TRUE(
        agmaze::RunMaze([&](const std::vector<uintptr_t>& slots) { return Deliver(slots); }, &run));
    agmaze::ExpectWalked(run);
    ASSERT_TRUE(GamePeerWaitReceived(game, AGENT_CLI_TIME_RESUMED, 1));
    EXPECT_EQ(GamePeerReceived(game, AGENT_CLI_TIME_STALLED).size(), 1u)
        << "message 10 once while the peer paused";
    EXPECT_EQ(GamePeerReceived(game, AGENT_CLI_TIME_RESUMED).size(), 1u)
        << "message 11 once when it spoke again";
}

} // namespace
