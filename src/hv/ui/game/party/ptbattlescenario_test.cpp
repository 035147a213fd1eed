// The battle guide against the loopback game server playing tools/gamepeer/battleguide.gps:
// the batch of battles fills the cards, the close box leaves the choice, and the leader joins
// the battle that needs a name with the typed one.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

class BattleGuideScenario : public pttest::PartyEventTest {
protected:
    void SetUp() override {
        pttest::PartyEventTest::SetUp();
        m_game.reset(); // the game peer is the server end
        PropContextSet(nullptr);
        m_net.Up();
        PropContextSet(m_props);
        MissionCliSetRowsForTest(nullptr);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        m_net.Down();
        PropContextSet(m_props);
        pttest::PartyEventTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    uint32_t Open() {
        const uint32_t dialog = FrameCreate(m_parent, 0x20, 19, PartyBattle, 0, u"PartyBattle");
        FrameSetRect(dialog, {0, 0}, {400, 500});
        Step();
        return dialog;
    }
    static uint32_t Cards(uint32_t dialog) {
        uint32_t count = 0, item = 0, code = 0;
        const uint32_t list = CtlViewGetPage(FrameGetChild(dialog, PT_BATTLE_LIST));
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            ++count;
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return count;
    }

    msclitest::NetScene m_net;
};

TEST_F(BattleGuideScenario, TheBattleChoiceOverTheNetwork) {
    ASSERT_TRUE(Connect(GAMEPEER_BATTLEGUIDE_SCRIPT));
    ASSERT_TRUE(m_net.Run([] { return PartyCliGetBattle(3) && PartyCliTestFlag6(); }));
    ASSERT_EQ(MissionCliGetMissionType(), 4u);
    const uint32_t first = Open();
    EXPECT_EQ(Cards(first), 2u); // kind 8 never shows
    uint32_t veto = 1;
    IFrameSend(first, FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(PARTY_CLI_BATTLE_LEAVE) == 1; }));
    FrameDestroy(first);
    ASSERT_TRUE(m_net.Run([] { return !(PartyCliCtx().stateFlags & PARTY_STATE_PENDING); }));

    const uint32_t dialog = Open();
    CtlFrameListSetSelection(CtlViewGetPage(FrameGetChild(dialog, PT_BATTLE_LIST)), 2);
    CtlEditSetText(FrameGetChild(dialog, PT_BATTLE_NAME), u"Guild");
    FrameNotify(FrameGetChild(dialog, PT_BATTLE_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(dialog, PT_BATTLE_ACTION)));
    FrameNotify(FrameGetChild(dialog, PT_BATTLE_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
