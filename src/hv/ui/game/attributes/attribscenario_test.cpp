// The character sheet and the completion display against the loopback game server playing
// tools/gamepeer/hud-missions.gps: the attribute list raises an attribute (13) that the server
// acknowledges, the titles page displays a title (86) and stops displaying it (87), and the
// server's medal reward and mission completion reach the completion display.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/gmquestcomplete.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

constexpr uint32_t AGENT = 40;
constexpr uint32_t TITLE = 7;

class HudMissions : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
    }
    void TearDown() override {
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    std::vector<uint32_t> Request(uint32_t id) {
        const size_t seen = m_seen[id];
        if (!m_net.Run([&] { return m_net.Received(id) > seen; }))
            return {};
        m_seen[id] = seen + 1;
        const std::vector<uint8_t> record = GamePeerReceived(m_net.Game(), id)[seen];
        std::vector<uint32_t> words;
        for (size_t at = 4; at + 4 <= record.size(); at += 4)
            words.push_back(LoadU32(record.data() + at));
        return words;
    }

    msclitest::NetScene m_net;
    std::map<uint32_t, size_t> m_seen;
};

TEST_F(HudMissions, SheetAndCompletionAgainstTheGameServer) {
    ASSERT_TRUE(Connect(GAMEPEER_HUD_MISSIONS_SCRIPT));
    MissionCliFeatRequest(0, 1); // the connection is complete: the play may start
    ASSERT_TRUE(m_net.Run([] { return CharCliTitleGetPoints(TITLE) != 0; }));
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    const uint32_t parent = MakeParent();
    const uint32_t display = FrameCreate(parent, 0x80, 8, GmQuestCompleteProc, 0, nullptr);

    // Raising the first attribute of the agent's list.
    const uint32_t list = FrameCreate(parent, 0, 1, AttribListProc, 0, nullptr);
    FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, reinterpret_cast<const void*>(uintptr_t(AGENT)),
                 nullptr);
    uint32_t iterator = 0;
    const CharCliAttribEntry* first = CharCliAttribEnum(AGENT, &iterator);
    ASSERT_TRUE(first);
    const uint32_t attribute = first->attribute;
    const uint32_t rows = CtlViewGetPage(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW));
    const uint32_t row = CtlFrameListGetItemFrameId(rows, attribute);
    ASSERT_TRUE(row);
    CtlBtnClick(FrameGetChild(FrameGetChild(row, ATTRIB_ITEM_INC), 0));
    const std::vector<uint32_t> raise = Request(13);
    ASSERT_EQ(raise.size(), 3u);
    EXPECT_EQ(raise[0], AGENT);
    EXPECT_EQ(raise[2], attribute);

    // Displaying the title, then no title.
    const uint32_t titles = FrameCreate(parent, 0, 2, AttribTitlesProc, 0, nullptr);
    const uint32_t titleRows = CtlViewGetPage(FrameGetChild(titles, 0));
    const uint32_t titleRow = CtlFrameListGetItemFrameId(titleRows, TITLE);
    ASSERT_TRUE(titleRow);
    const uint32_t toggle = FrameGetChild(titleRow, ATTRIB_TITLE_CHILD_TOGGLE);
    CtlBtnClick(toggle);
    EXPECT_EQ(Request(86), (std::vector<uint32_t>{TITLE}));
    CtlBtnClick(toggle);
    Request(87);
    EXPECT_EQ(m_net.Received(87), 1u) << "the stop request";
    // The server acknowledged the raise meanwhile: it stands.
    EXPECT_EQ(CharCliAgentGetAttribute(AGENT, attribute)->level, 1);
    EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 4u);

    // The server's answer: a medal reward, then the mission's completion.
    ASSERT_TRUE(m_net.Run([&] { return FrameGetChild(display, GM_QUEST_COMPLETE_REWARDS) != 0; }));
    EXPECT_FALSE(FrameGetChild(display, GM_QUEST_COMPLETE_NOTES)) << "plain text is not coded text";
}

} // namespace
