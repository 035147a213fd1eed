// The tournament window against the loopback game server playing tools/gamepeer/tournaments.gps:
// the batch of two tournaments listed, tournament 5 opened by its event on the own party's
// instance, the parties asked for (148) and shown as a pair, the 5-second poll held back by the
// mission client's 2 seconds, and the tournament removed under the window, which closes.
#include <gtest/gtest.h>

#include "engine/frame/frrelation.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/game/autotourn/atntest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

using namespace atntest;

class AtnScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
        AtnContextCreate();
    }
    void TearDown() override {
        AtnContextDestroy();
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Run(const std::function<bool()>& done) { return m_net.Run(done); }
    size_t Requests() const { return m_net.Received(MISSION_CLI_TOURNAMENT_REQUEST); }
    // The entries of a category of the party view: name frames' slots in order.
    std::vector<uint32_t> Slots(uint32_t view, uint32_t kind) {
        std::vector<uint32_t> slots;
        const uint32_t categories = CtlViewGetPage(
            FrameGetChild(FrameGetChild(view, ATN_VIEW_PARTIES), ATN_PARTIES_CATEGORIES));
        const uint32_t category = CtlFrameListGetItemFrameId(categories, kind);
        const uint32_t list = category ? FrameGetChild(category, ATN_CATEGORY_ENTRIES) : 0;
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            uint32_t slot = 0;
            FrameSendMsg(item, ATN_PARTY_MSG_SLOT, nullptr, &slot);
            slots.push_back(slot);
        }
        return slots;
    }

    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }

    msclitest::NetScene m_net;
};

TEST_F(AtnScenario, TournamentsFromTheGameServer) {
    ASSERT_TRUE(Connect(GAMEPEER_TOURNAMENTS_SCRIPT));
    ASSERT_TRUE(Run([] {
        return MissionCliTournCount() == 2 && MissionCliTournGetOwnInstance(5) == 2;
    })) << "the batch and the own party entry";

    const uint32_t window = FrameCreate(MakeParent(), 0x20, 9, AtnMainProc, 0, nullptr);
    FrameSetRect(window, {100, 50}, {600, 700});
    Step();
    const uint32_t panel = FrameGetChild(window, ATN_MAIN_LIST);
    const uint32_t list =
        CtlViewGetPage(FrameGetChild(FrameGetChild(panel, ATN_PANEL_TOURNAMENTS), ATN_LIST_VIEW));
    uint32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 3u) << "the earlier tournament first";
    EXPECT_EQ(Requests(), 0u) << "the list asks for no parties";

    // Opened by the event the party window broadcasts, on the own party's instance.
    const uint32_t record[1] = {5};
    FrameSendMsg(window, ATN_MAIN_MSG_SHOW, record, nullptr);
    const uint32_t view = FrameGetChild(window, ATN_MAIN_PARTIES);
    ASSERT_TRUE(Run([&] { return Slots(view, ATN_CATEGORY_EVERYONE).size() == 2; }))
        << "the instance's parties arrived and show";
    ASSERT_EQ(Requests(), 1u);
    AtnViewState state = {};
    FrameSendMsg(view, ATN_VIEW_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.instanceId, 2u);
    EXPECT_EQ(state.listType, 2u) << "round 1 of 4 runs";
    EXPECT_EQ(Slots(view, ATN_CATEGORY_ROUND), (std::vector<uint32_t>{0, 1}))
        << "Alpha and Beta name each other: a pair";
    EXPECT_EQ(Slots(view, ATN_CATEGORY_EVERYONE),
              (std::vector<uint32_t>{ATN_SLOT_UNPAIRED, ATN_SLOT_UNPAIRED}));

    // The poll after 5 seconds: the mission client answered 1.5 s ago at most, so it holds the
    // request back until 2 s have passed since the parties came.
    TimeSimAdvance(1500);
    Step(5000);
    ASSERT_TRUE(Run([] { return true; }));
    EXPECT_EQ(Requests(), 1u) << "at most one request in 2 seconds";
    TimeSimAdvance(3600);
    Step(5000);
    ASSERT_TRUE(Run([&] { return Requests() == 2; })) << "the next poll asks again";

    // The server removes tournament 5: opened by its event, the window has no list to go back
    // to and closes.
    ASSERT_TRUE(Run([&] { return !FrameIsValid(window); }));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
