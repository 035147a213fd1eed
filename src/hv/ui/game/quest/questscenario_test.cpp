// The quest log against the loopback game server playing tools/gamepeer/questlog.gps: the
// quests and the mission's objectives come from the character channel, and what the player
// does in the log reaches the server: 18 for a chosen quest, 17 for the mission, 16 for a page
// without details and 15 for an abandoned quest.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/quest/questapi.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

class QuestScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
        QuestGroupStatesClear();
    }
    void TearDown() override {
        if (m_log && FrameIsValid(m_log))
            FrameDestroy(m_log);
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_LIST)); }
    void Pick(const QuestTag& tag) const {
        const uint32_t groups = FrameGetChild(List(), 0);
        const uint32_t group = CtlFrameListGetItemFrameId(groups, QuestGroupOf(tag).code);
        CtlFrameListSetSelection(FrameGetChild(group, 1), QuestItemCode(tag));
    }
    // The words after the id of the next request of that id the server received.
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
    uint32_t m_log = 0;
    std::map<uint32_t, size_t> m_seen;
};

TEST_F(QuestScenario, QuestLogAgainstTheGameServer) {
    ASSERT_TRUE(Connect(GAMEPEER_QUESTLOG_SCRIPT));
    MissionCliFeatRequest(0, 1); // the connection is complete: the play may start
    ASSERT_TRUE(m_net.Run([] { return CharCliQuestMissionGet(2) != nullptr; }));
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    m_log = FrameCreate(MakeParent(), 0x20, 39, Quest, 0, nullptr);
    FrameSetRect(m_log, {100, 100}, {400, 500});
    QuestTag selected = QUEST_TAG_NONE;
    FrameSendMsg(List(), QUEST_LIST_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, (QuestTag{QUEST_TYPE_CHALLENGE, 13})) << "the active quest with its marker";

    Pick({QUEST_TYPE_CHALLENGE, 12});
    EXPECT_EQ(Request(18), (std::vector<uint32_t>{12, 1})) << "no marker: 1";
    EXPECT_EQ(Request(16), (std::vector<uint32_t>{12})) << "its details were asked for";
    Pick(QUEST_TAG_MISSION);
    EXPECT_FALSE(Request(17).empty() && m_net.Received(17) == 0)
        << "the mission clears the active quest";
    Pick({QUEST_TYPE_CHALLENGE, 13});
    EXPECT_EQ(Request(18), (std::vector<uint32_t>{13, 0}));

    FrameNotify(FrameGetChild(m_log, QUEST_LOG_ABANDON), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t confirm = FrameGetChild(m_log, QUEST_LOG_CONFIRM);
    ASSERT_TRUE(confirm);
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN5, 0, 0);
    EXPECT_EQ(Request(15), (std::vector<uint32_t>{13}));
}

} // namespace
