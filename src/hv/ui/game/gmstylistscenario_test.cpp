// The stylist and the deck builder against the loopback game server playing
// tools/gamepeer/stylist.gps: the character channel's event opens the hair style window (as the
// game view's routing does), a picked hair colour goes out after the confirmation as the new
// appearance word (83), and the deck builder's profession list sends the secondary profession
// (63) in an outpost.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/gmdeckbuilder.h"
#include "hv/ui/game/gmhairstyle.h"
#include "hv/ui/game/gmposseroster.h"
#include "hv/ui/game/gmviewroute.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace gmstylistscenario_test {

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 50;
constexpr uint32_t HAIR_CODE = 15;

// The game view's part: the stylist's event opens the hair style window.
uint32_t StylistHost(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, GM_EVENT_HAIR_STYLE);
    if (hdr->msgId == GM_EVENT_HAIR_STYLE) {
        if (!FrameGetChild(hdr->frameId, HAIR_CODE))
            FrameCreate(hdr->frameId, 0, HAIR_CODE, GmHairStyleProc, 0, u"HairStyle");
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

class StylistScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The dolls draw through a device: the recording back end's.
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        m_net.Up();
        // The character's look: profession 1, face 1, hair colour 2, hair style 3, skin colour 1,
        // size 8, sex 0.
        m_look = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1) |
                 CharCliAppearancePack(CHAR_APPEARANCE_FACE, 1) |
                 CharCliAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, 2) |
                 CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, 3) |
                 CharCliAppearancePack(CHAR_APPEARANCE_SKIN_COLOR, 1);
        GmHairSetAppearanceForTest(&m_look);
    }
    void TearDown() override {
        GmHairSetAppearanceForTest(nullptr);
        m_net.Down();
        UiControlTest::TearDown();
        ModelShutdown();
        HandleCloseIfOpen(m_device);
        RecStop();
    }
    bool Connect() {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(GAMEPEER_STYLIST_SCRIPT, registrars, count);
    }

    msclitest::NetScene m_net;
    HandleRec* m_device = nullptr;
    uint32_t m_look = 0;
};

TEST_F(StylistScenario, ANewLookThenASecondaryProfession) {
    const uint32_t host = FrameCreate(MakeParent(), 0, 1, StylistHost, 0, nullptr);
    FrameSetRect(host, {0, 0}, {1024, 768});
    ASSERT_TRUE(Connect());
    AccountCliGetContext()->features = {{GM_HAIR_FEATURE_CHANGE, 1, 0}};
    uint32_t hair = 0;
    ASSERT_TRUE(m_net.Run([&] { return (hair = FrameGetChild(host, HAIR_CODE)) != 0; }))
        << "the stylist's event opened the window";
    Step();
    GrDeviceEndFrame(nullptr); // what the dolls queued is drawn before the window closes
    FrameNotify(FrameGetChild(hair, GM_HAIR_PICK_COLOR), GM_HAIR_PICKER_NOTIFY_PICK, 0, 0);
    FrameNotify(FrameGetChild(hair, GM_HAIR_APPLY), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t box = FrameGetChild(hair, GM_HAIR_CONFIRM);
    ASSERT_TRUE(box);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN6, 0, 0);
    EXPECT_FALSE(FrameIsValid(hair));
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(83) == 1; })) << "the new look went out";

    // The deck builder, in an outpost, for the character.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    MissionCliGetContext()->playerId = PLAYER;
    CharCliPlayerAdd(PLAYER, AGENT, {}, u"Aria");
    CharCliProfessionSet(AGENT, 1, 2, 0);
    CharCliProfessionSetSecondaryBits(AGENT, 1u << 2 | 1u << 5);
    const uint32_t agent = AGENT;
    const uint32_t deck = FrameCreate(host, 0, 2, DeckBuilderProc,
                                      reinterpret_cast<uintptr_t>(&agent), u"DeckBuilder");
    FrameSetRect(deck, {10, 10}, {600, 700});
    Step();
    GrDeviceEndFrame(nullptr);
    FrameNotify(FrameGetChild(deck, GM_DECK_PROFESSIONS), CTL_DROPLIST_NOTIFY_CHANGED, 1, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(63) == 1; }));
    FrameDestroy(deck);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace

} // namespace gmstylistscenario_test
