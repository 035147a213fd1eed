// The battle guide against the loopback game server playing tools/gamepeer/battleguide.gps:
// the batch of battles fills the cards (the tournament battles with their listed tournaments),
// the close box leaves the choice, the leader enters a tournament after its confirmation, and
// then joins the battle that needs a name with the typed one.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

// The peer behind m_net replaces the game object of the base fixture. A test therefore connects
// with a script first, then waits on conditions with m_net.Run, because the effect of a request
// shows up some time after the call.
class BattleGuideScenario : public pttest::PartyEventTest {
protected:
    // m_net comes up while no prop context is set, and m_props is put back before rows or frames
    // are touched. TearDown repeats the same swap around Down, before the base fixture is torn
    // down.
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
    // Walks the list by asking for the item after the last code. item is set to 0 before each
    // further search, so a search that finds nothing ends the loop instead of counting the
    // previous card again.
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
    ASSERT_TRUE(m_net.Run([] { return PartyCliGetBattle(6) && PartyCliTestFlag6(); }));
    ASSERT_EQ(MissionCliGetMissionType(), 4u);
    ASSERT_TRUE(MissionCliGetTournament(5) && MissionCliGetTournament(3));
    const uint32_t first = Open();
    EXPECT_EQ(Cards(first), 4u); // kind 8 never shows
    for (uint32_t b : {1u, 2u, 4u, 6u})
        EXPECT_TRUE(
            CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(first, PT_BATTLE_LIST)), b))
            << "battle " << b;
    // The value left in veto is not checked; the proof of the close is the single leave message
    // that reaches the peer.
    uint32_t veto = 1;
    IFrameSend(first, FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(PARTY_CLI_BATTLE_LEAVE) == 1; }));
    FrameDestroy(first);
    // The leave request must be settled before the next guide opens, or its pending state would
    // carry over into the tournament step.
    ASSERT_TRUE(m_net.Run([] { return !(PartyCliCtx().stateFlags & PARTY_STATE_PENDING); }));

    // The tournament's entry asks first: the box names it, and only its yes sends the choice.
    const uint32_t entry = Open();
    CtlFrameListSetSelection(CtlViewGetPage(FrameGetChild(entry, PT_BATTLE_LIST)), 4);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(entry, PT_BATTLE_ACTION)));
    FrameNotify(FrameGetChild(entry, PT_BATTLE_ACTION), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t box = FrameGetChild(entry, PT_BATTLE_BOX);
    ASSERT_TRUE(box) << "the confirmation";
    // Battle 4 was selected, yet the box carries 5, the id of a tournament whose row was checked
    // above.
    EXPECT_EQ(FrameGetUserData(box), 5u);
    EXPECT_EQ(m_net.Received(PARTY_CLI_BATTLE_SELECT), 0u);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN6, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(PARTY_CLI_BATTLE_SELECT) == 1; }));
    ASSERT_TRUE(m_net.Run([] { return !(PartyCliCtx().stateFlags & PARTY_STATE_PENDING); }));
    // The accepted choice may already have closed the guide, so it is destroyed here just when it
    // still exists.
    if (FrameIsValid(entry))
        FrameDestroy(entry);

    const uint32_t dialog = Open();
    CtlFrameListSetSelection(CtlViewGetPage(FrameGetChild(dialog, PT_BATTLE_LIST)), 2);
    CtlEditSetText(FrameGetChild(dialog, PT_BATTLE_NAME), u"Guild");
    // The test raises the change notice itself after setting the text, and the action button has
    // to be enabled by the time it returns.
    FrameNotify(FrameGetChild(dialog, PT_BATTLE_NAME), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(dialog, PT_BATTLE_ACTION)));
    // Enter in the name box takes the place of a click on the action button here. The script's own
    // verdict then decides whether the exchange was right.
    FrameNotify(FrameGetChild(dialog, PT_BATTLE_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
