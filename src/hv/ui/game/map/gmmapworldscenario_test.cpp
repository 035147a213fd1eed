// The world map's travel against the loopback game server playing tools/gamepeer/mapwindow.gps:
// the server unlocks three missions of world 0 and makes the player lead a guild whose hall is
// one of them; the screen labels them, a click on one opens the information panel whose Travel
// button sends the district chosen there, a double click on another travels to its preferred
// district and a double click on the hall travels by the guild's key. The top frame here does
// what the interface shell's does with the travel events (its public travel calls), and the
// server reads the travel requests the connected client sends.
#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/map/gmmapctllocationtag.h"
#include "hv/ui/game/map/gmmapinfo.h"
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uitravel.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace worldmapscenario {

constexpr uint32_t PORT = 3, DOUBLE = 34; // missions of world 0 the script unlocks
constexpr uint32_t HALL = 27;             // the guild's hall in world 0
constexpr uint32_t TRAVEL_MSG = 175, TRAVEL_BY_KEY_MSG = 174;

class WorldMapScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        // The screen's map draws through a device: the recording back end's.
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        UiControlTest::SetUp();
        // The test's draw table makes no graphics models for the arrow's turn to reach.
        ICtlImageSetTexTransformFunc([](HandleRec*, const CtlImageTexTransform&) {});
        m_net.Up();
    }
    void TearDown() override {
        if (m_screen && FrameIsValid(m_screen))
            FrameDestroy(m_screen);
        m_net.Down();
        ICtlImageSetTexTransformFunc(nullptr);
        UiControlTest::TearDown();
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    // A tick and a render step ended as the program ends a frame (the recording draw table
    // ends no device frame).
    void Step(uint32_t ms) {
        UiControlTest::Step(ms);
        GrDeviceFlush(m_device);
    }
    bool Connect() {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(GAMEPEER_MAPWINDOW_SCRIPT, registrars, count);
    }
    // A top frame that turns the travel events into travel as the interface shell does.
    uint32_t MakeTop() {
        const uint32_t top = MakeParent();
        for (const uint32_t msg : {WORLD_MAP_EVENT_TRAVEL_HALL, WORLD_MAP_EVENT_TRAVEL})
            FrameRegisterMsg(top, msg);
        frtest::T().hooks[top] = [this, top](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
                static_cast<const FrameNotifyMsg*>(arg)->notifyId == WORLD_MAP_NOTIFY_CLOSE)
                ++m_closes;
            if (!arg ||
                (hdr->msgId != WORLD_MAP_EVENT_TRAVEL && hdr->msgId != WORLD_MAP_EVENT_TRAVEL_HALL))
                return ~0u;
            const auto* words = static_cast<const uint32_t*>(arg);
            const UiTravelDestination d = hdr->msgId == WORLD_MAP_EVENT_TRAVEL
                                              ? UiGameDistrictTravel(words)
                                              : UiTravelByKey(words);
            UiGameTravel(top, &d, 1);
            return 0;
        };
        return top;
    }
    uint32_t Tag(uint32_t mission) const {
        const uint32_t label = FrameGetChild(m_screen, WORLD_MAP_CHILD_ICON_FIRST + mission);
        return label ? FrameGetChild(label, GM_MAP_LOCATION_CHILD_TAG) : 0;
    }
    void Press(uint32_t mission, uint32_t doubleClick) {
        const FrameMouseMsg click = {0, doubleClick, 0, 0, 0, 1, 0};
        IFrameSend(Tag(mission), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    }

    msclitest::NetScene m_net;
    HandleRec* m_device = nullptr;
    uint32_t m_screen = 0;
    int m_closes = 0;
};

TEST_F(WorldMapScenario, TravelFromTheWorldMapReachesTheGameServer) {
    ASSERT_TRUE(Connect());
    MissionCliFeatRequest(0, 1); // the connection is complete: the play may start
    ASSERT_TRUE(m_net.Run([] {
        const std::vector<uint32_t>& bits = CharCliGetMissionBitSet(4);
        return bits.size() > DOUBLE / 32 && (bits[DOUBLE / 32] >> (DOUBLE % 32) & 1);
    })) << "the server unlocked both missions";
    MissionCliContext& mission = *MissionCliGetContext();
    mission.missionId = 0;
    mission.map = MISSION_MAP_OUTPOST;

    const uint32_t top = MakeTop();
    m_screen = FrameCreate(top, 0, 133, GmMapWorldProc, 0, nullptr);
    ASSERT_TRUE(m_screen);
    FrameSetRect(m_screen, {0, 0}, {1000, 700});
    Step(0);
    ASSERT_TRUE(Tag(PORT)) << "the overview labels every unlocked mission";
    ASSERT_TRUE(Tag(DOUBLE));

    // A click opens the panel; a district chosen there travels with the panel's button.
    Press(PORT, 0);
    const uint32_t panel = FrameGetChild(m_screen, WORLD_MAP_CHILD_PANEL);
    ASSERT_TRUE(panel);
    const UiDistrict chosen = {PORT, 2, 1, 4};
    FrameNotify(FrameGetChild(panel, GM_MAP_INFO_DISTRICT), UI_DISTRICT_NOTIFY_CHOSEN,
                reinterpret_cast<uintptr_t>(&chosen), 0);
    CtlBtnClick(FrameGetChild(panel, GM_MAP_INFO_BTN_TRAVEL));
    ASSERT_TRUE(m_net.Run([this] { return m_net.Received(TRAVEL_MSG) == 1; }));

    // A double click on another label travels to its preferred district.
    Press(DOUBLE, 1);
    ASSERT_TRUE(m_net.Run([this] { return m_net.Received(TRAVEL_MSG) == 2; }));

    // The own guild's hall travels by the guild's key.
    ASSERT_TRUE(Tag(HALL)) << "the own hall is labelled";
    Press(HALL, 1);
    ASSERT_TRUE(m_net.Run([this] { return m_net.Received(TRAVEL_BY_KEY_MSG) == 1; }));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;

    // Half a second after a request the screen asks to be closed.
    EXPECT_EQ(m_closes, 0);
    Step(600);
    EXPECT_EQ(m_closes, 1);
}

} // namespace worldmapscenario
