// The feat board against the loopback game server playing tools/gamepeer/feats.gps: the
// character channel's event names the feat, each medal page is asked for (139) and filled from
// the answers, a page seen within the minute comes from the mission client's cache, and the
// board's 30-second poll asks again once the minute is over.
#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/feat/featapi.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

class FeatScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
    }
    void TearDown() override {
        m_net.Down();
        UiControlTest::TearDown();
    }
    uint32_t Lines(uint32_t board, uint32_t type) const {
        const uint32_t page = FeatBoardGetPage(board, type);
        const uint32_t list = page ? FrameGetChild(page, FEAT_PAGE_LIST) : 0;
        uint32_t count = 0;
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item))
            ++count;
        return count;
    }
    size_t Requests() const { return m_net.Received(MISSION_CLI_FEAT_REQUEST); }
    // A tab pressed: the page shows and the control tells the board.
    static void Turn(uint32_t pages, uint32_t type) {
        CtlPageSetCurrent(pages, int32_t(type));
        FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, type, 0);
    }

    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }

    msclitest::NetScene m_net;
};

TEST_F(FeatScenario, FeatResultsFromTheGameServer) {
    const uint32_t board = FrameCreate(MakeParent(), 0x20, 12, FeatBoard, 0, nullptr);
    FrameSetRect(board, {100, 100}, {400, 500});
    Step();
    ASSERT_TRUE(Connect(GAMEPEER_FEATS_SCRIPT));
    ASSERT_TRUE(m_net.Run([&] { return Lines(board, 0) == 2; }))
        << "the event named the feat and the first page was asked for and filled";
    EXPECT_EQ(Requests(), 1u);

    const uint32_t pages = FrameGetChild(board, FEAT_BOARD_PAGES);
    Turn(pages, 1);
    ASSERT_TRUE(m_net.Run([&] { return Lines(board, 1) == 2; })) << "page 1 asked for";
    EXPECT_EQ(Requests(), 2u);

    TimeSimAdvance(30000);
    Turn(pages, 0);
    ASSERT_TRUE(m_net.Run([] { return true; }));
    EXPECT_EQ(Requests(), 2u) << "within the minute the cache answers";
    EXPECT_EQ(Lines(board, 0), 2u);

    TimeSimAdvance(31000);
    Step(30000);
    ASSERT_TRUE(m_net.Run([&] { return Requests() == 3; })) << "the poll after the minute";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
