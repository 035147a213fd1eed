// A scene for the windows' scenarios against the loopback servers: the network client logged in
// to a login peer that sends it on to a game peer playing a script, the mission client connected
// with its events going to the frames, and a simulated clock lent to the default property
// context, as the mission client's link tests lend one. Tests call Up and Down from their own
// fixture's SetUp and TearDown.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "hv/mission/cli/msclitest.h"
#include "hv/net/cli/netclitest.h"

namespace msclitest {

class NetScene : netclitest::NetCliTest {
public:
    static constexpr uint64_t FILE_TIME = 134000000000000000ull;
    static constexpr uint32_t START_MS = 100000;

    void Up() {
        SetUp();
        m_mission.SetUpForNet();
        MissionCliSetBroadcastForTest(nullptr); // the frames get the client's events
        m_hadClock = PropGet(PROP_SLOT_TIME) != nullptr;
        if (!m_hadClock)
            PropSet(PROP_SLOT_TIME, TimeContextCreate());
        TimeSimEnable();
        TimeSimStart(FILE_TIME, START_MS);
    }
    void Down() {
        TearDown();
        NetCliSetGameRegistrars(nullptr, 0);
        TimeSimDisable();
        if (!m_hadClock) {
            TimeContextDestroy(PropGet(PROP_SLOT_TIME));
            PropSet(PROP_SLOT_TIME, nullptr);
        }
        m_mission.TearDownForNet();
    }
    // Starts both peers, logs in and joins the game peer with the game-state modules'
    // registrars (the game protocol's list); false when any step failed.
    bool Connect(const char* script, const NetCliRegistrar* registrars, unsigned count) {
        GamePeerConfig gameConfig;
        gameConfig.scriptText = script;
        game = GamePeerStart(gameConfig);
        if (!game)
            return false;
        LoginPeerConfig loginConfig;
        const uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};
        std::memcpy(loginConfig.gameAddress, address, sizeof(address));
        StartLoginPeer(loginConfig);
        NetCliSetGameRegistrars(registrars, count);
        if (!StartClient(GamePeerGetPort(game)) || !LogIn())
            return false;
        MissionCliRequestDefault(0);
        return Run([] { return MissionCliIsConnected(); });
    }
    // Pumps the network client, handing the connection's events to the mission client, until
    // done answers true; false after a minute.
    bool Run(const std::function<bool()>& done) {
        return netclitest::Pump([&] {
            HandConnectionEvents(netclitest::TheEnv().seen, &m_handed);
            return done();
        });
    }
    GamePeer* Game() const { return game; }
    size_t Received(uint32_t id) const { return GamePeerReceived(game, id).size(); }
    // The records of one message the login peer received, in order.
    std::vector<std::vector<uint8_t>> LoginReceived(uint32_t id) const {
        return LoginPeerReceived(login, id);
    }
    // The script ran to its end without a failing line.
    bool ScriptPassed(std::string* error) {
        return Run([&] { return GamePeerScriptEnded(game); }) && GamePeerWaitScript(game, error);
    }

private:
    void TestBody() override {}

    MissionFixture m_mission;
    size_t m_handed = 0;
    bool m_hadClock = false;
};

} // namespace msclitest
