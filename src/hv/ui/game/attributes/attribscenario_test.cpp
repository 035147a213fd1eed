// The party wait, the character sheet, the completion display and a cut-scene against the
// loopback game server playing tools/gamepeer/hud-missions.gps: the mission status shows the
// server's party wait with its countdown and cancel button, whose press asks the server to
// cancel (161); two progress records come and change, one goes again with its bar; the
// attribute list raises an attribute (13) that the server acknowledges, the
// titles page displays a title (86) and stops displaying it (87), and the server's medal reward
// and mission completion reach the completion display; the cut-scene shows the cinematic
// window's skip button, whose press asks the server to skip (97), and the server's end takes
// the button away.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/img/imgapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/cinematic/cli/cinetestscript.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/hud/gmmissionprogress.h"
#include "hv/ui/game/hud/gmmissionstatus.h"
#include "hv/ui/game/notice/gmcinematiceffects.h"
#include "hv/ui/game/notice/gmquestcomplete.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

constexpr uint32_t AGENT = 40;
constexpr uint32_t TITLE = 7;
constexpr uint32_t KEPT_BAR = 3, REMOVED_BAR = 4;

// The progress records the mission client announced, in order: {event, bar}.
std::vector<std::pair<uint32_t, uint32_t>>& Announced() {
    static std::vector<std::pair<uint32_t, uint32_t>> s_announced;
    return s_announced;
}

void HearProgress(uint32_t msgId, const void* arg, void*) {
    if ((msgId == UI_MSG_MISSION_PROGRESS_ADDED || msgId == UI_MSG_MISSION_PROGRESS_REMOVED) && arg)
        Announced().push_back({msgId, *static_cast<const uint32_t*>(arg)});
}

class HudMissions : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // the cut-scene's bars and fade are images
        m_net.Up();
        // The cut-scene's map and agents are recorded; its events reach the frames and its
        // requests the server.
        cinetest::Current() = &m_cine;
        m_cine.validAgents = {50};
        static CineCliWorld s_world = cinetest::RecordingWorld();
        s_world.broadcast = CineCliEngineWorld().broadcast;
        s_world.send = CineCliEngineWorld().send;
        CineCliSetWorldForTest(&s_world);
    }
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        m_net.Down();
        PartyCliReset();
        CineCliSetWorldForTest(nullptr);
        cinetest::Current() = nullptr;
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
    cinetest::Recorder m_cine;
};

TEST_F(HudMissions, PartyWaitSheetCompletionAndCutSceneAgainstTheGameServer) {
    ASSERT_TRUE(Connect(GAMEPEER_HUD_MISSIONS_SCRIPT));
    const uint32_t parent = MakeParent();
    const uint32_t cinematic = FrameCreate(parent, 0, 3, GmCinematicEffectsProc, 0, nullptr);
    FrameSetRect(cinematic, {0, 0}, {1024, 768});
    const uint32_t status = FrameCreate(parent, 0, 4, GmMissionStatusProc, 0, nullptr);
    FrameSetRect(status, {312, 0}, {400, 200});
    const uint32_t progress = FrameCreate(parent, 0, 5, GmMissionProgressProc, 0, nullptr);
    FrameSetRect(progress, {700, 300}, {300, 100}); // wide: the bars lie
    Announced().clear();
    FrameSetBroadcastHook(HearProgress);
    MissionCliFeatRequest(0, 1); // the connection is complete: the play may start

    // The party's wait: 45 s counting down, and the cancel button asks the server once.
    auto cancel = [&] {
        return FrameGetChild(FrameGetChild(status, GM_MISSION_STATUS_REDIRECT),
                             GM_MISSION_ENTRY_BUTTON_1);
    };
    ASSERT_TRUE(m_net.Run([&] { return cancel() != 0; })) << "no wait with a cancel button";
    const uint32_t wait = FrameGetChild(status, GM_MISSION_STATUS_REDIRECT);
    EXPECT_FALSE(FrameGetChild(wait, GM_MISSION_ENTRY_BUTTON_0));
    EXPECT_TRUE(FrameGetChild(wait, GM_MISSION_ENTRY_CLOCK)) << "the countdown";
    CtlBtnClick(cancel());
    EXPECT_FALSE(FrameIsEnabled(cancel())) << "pressed once";
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(161) == 1; })) << "the cancel request";

    // The progress records: bar 3 follows its change to three quarters of its range; bar 4
    // fades out with its record.
    auto fill = [&](uint32_t id) {
        uint32_t value = 0;
        const uint32_t bar = FrameGetChild(
            FrameGetChild(FrameGetChild(progress, id), GM_PROGRESS_BAR_FILL), GM_PROGRESS_FILL_BAR);
        if (bar)
            FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &value);
        return value;
    };
    ASSERT_TRUE(m_net.Run([&] {
        Step();
        return fill(KEPT_BAR) == GM_PROGRESS_FILL_MAX * 3 / 4 &&
               !FrameGetChild(progress, REMOVED_BAR);
    })) << "bar 3 at "
        << fill(KEPT_BAR);
    using Heard = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(Announced(), (std::vector<Heard>{{UI_MSG_MISSION_PROGRESS_ADDED, KEPT_BAR},
                                               {UI_MSG_MISSION_PROGRESS_ADDED, REMOVED_BAR},
                                               {UI_MSG_MISSION_PROGRESS_REMOVED, REMOVED_BAR}}));

    ASSERT_TRUE(m_net.Run([] { return CharCliTitleGetPoints(TITLE) != 0; }));
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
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

    // The cut-scene: its skip button asks the server once, and the server's end removes it.
    ASSERT_TRUE(m_net.Run([&] { return FrameGetChild(cinematic, CHILD_BUTTON_SKIP) != 0; }))
        << "the cut-scene never began";
    const uint32_t skip = FrameGetChild(cinematic, CHILD_BUTTON_SKIP);
    EXPECT_TRUE(FrameIsEnabled(skip));
    CtlBtnClick(skip);
    EXPECT_FALSE(FrameIsEnabled(skip)) << "pressed once";
    EXPECT_TRUE(m_net.Run([&] { return m_net.Received(97) == 1; })) << "the skip request";
    // The game view's camera steps the scene each frame; the end is played there.
    ASSERT_TRUE(m_net.Run([&] {
        float position[3], lookAt[3], fov;
        uint32_t flags = 0;
        CineCliUpdateCamera(0.01f, position, lookAt, &fov, &flags);
        return !FrameGetChild(cinematic, CHILD_BUTTON_SKIP);
    })) << "the server's end never came";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
