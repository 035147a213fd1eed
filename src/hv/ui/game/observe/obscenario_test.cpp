// The observer windows against the loopback game server playing tools/gamepeer/observer.gps:
// the window asks for the list (141) and fills from the answer, observes the selected game
// (140), and the observer panel turns the observer camera on (30 {1}).
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/uitabard.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

const UiTabardOps NO_TABARDS = {[](const UiTabardKey&) -> HandleRec* { return nullptr; },
                                [](HandleRec*) {}, []() -> const uint32_t* { return nullptr; }};

// The party windows' network fixture on the event context the preferences need.
class ObserverScenario : public pttest::PartyEventTest {
protected:
    void SetUp() override {
        pttest::PartyEventTest::SetUp();
        m_game.reset(); // the game peer is the server end
        UiTabardSetOps(&NO_TABARDS);
        ObRotationResetForTest();
        // The scene's archive and lent clock belong to the default context; the clients' states
        // stay the test's own.
        PropContextSet(nullptr);
        m_net.Up();
        PropContextSet(m_props);
        MissionCliSetRowsForTest(nullptr);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        m_net.Down();
        PropContextSet(m_props);
        UiTabardSetOps(nullptr);
        pttest::PartyEventTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    static std::vector<uint32_t> Keys(uint32_t window) {
        std::vector<uint32_t> keys;
        FrameSendMsg(FrameGetChild(window, OB_SELECT_LIST), OB_LIST_MSG_KEYS,
                     reinterpret_cast<const void*>(uintptr_t(OB_KEYS_ALL)), &keys);
        return keys;
    }

    msclitest::NetScene m_net;
};

TEST_F(ObserverScenario, ListObserveAndCameraAgainstTheGameServer) {
    const uint32_t parent = m_parent;
    ASSERT_TRUE(Connect(GAMEPEER_OBSERVER_SCRIPT));
    const uint32_t window = FrameCreate(parent, 0x20, 27, ObGameSelectProc, 0, u"ObserveSelect");
    FrameSetRect(window, {100, 100}, {400, 500});
    Step();
    ASSERT_TRUE(m_net.Run([&] { return Keys(window).size() == 2; })) << "the list came back";
    EXPECT_EQ(m_net.Received(MISSION_CLI_OBSERVE_LIST), 1u);
    const uint32_t observe = FrameGetChild(window, OB_SELECT_OBSERVE);
    ASSERT_TRUE(FrameIsEnabled(observe)); // the first game is selected
    CtlBtnClick(observe);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(MISSION_CLI_OBSERVE) == 1; }));

    const uint32_t panel = FrameCreate(parent, 0, 86, ObserveAutoProc, 0, u"ObserveAuto");
    FrameNotify(FrameGetChild(panel, 0), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
