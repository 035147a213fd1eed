// PvP item creation against the loopback game server playing tools/gamepeer/pvpitem.gps: the
// inventory comes in through the item client, the dialog asks for the equipment record (131),
// the server's record (347) chooses the boots and their upgrade on the boots page, replacing
// the worn boots (not PvP items) asks first, and the creation goes out with the chosen dye (132);
// after the next record the unchecked equip box sends the boots to the bags, and a hero's page asks
// for its own record and sends its slot.
#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/gameproto/gameproto.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

constexpr uint32_t SCENE_AGENT = 30;
constexpr uint32_t SCENE_INVENTORY = 7;
constexpr uint32_t SCENE_HERO = 40;
constexpr uint32_t SCENE_HERO_INVENTORY = 8;
constexpr uint32_t PAGE_ONE_ITEM = 36; // a page-1 item of any profession

uint32_t SceneRoster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == 70) {
        if (out)
            *static_cast<uint32_t*>(out) = SCENE_AGENT;
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

const PvpServices SCENE_SERVICES = {SceneRoster,
                                    [](uint32_t agent) -> uint32_t {
                                        return agent == SCENE_AGENT  ? SCENE_INVENTORY
                                               : agent == SCENE_HERO ? SCENE_HERO_INVENTORY
                                                                     : 0;
                                    },
                                    [](uint32_t, uint32_t) { return PVP_TEXT_NONE; }};

class PvpScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
        PvpServicesInstall(&SCENE_SERVICES);
    }
    void TearDown() override {
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        PvpServicesInstall(nullptr);
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    // The controlled character may build PvP equipment; its account owns unlock 6.
    static void Character() {
        MissionCliContext& mission = *MissionCliGetContext();
        if (!mission.playerId)
            mission.playerId = 3;
        mission.contentMasks[1] = 0x7FFFFFFF;
        CharCliContext& chars = CharCliCtx();
        if (chars.players.size() <= mission.playerId)
            chars.players.resize(mission.playerId + 1);
        chars.players[mission.playerId].agent = SCENE_AGENT;
        chars.players[mission.playerId].appearance.words[4] |= 0x800;
        chars.controlledPlayerId = mission.playerId;
        CharCliProfessionSet(SCENE_AGENT, 10, 0, 0);
        CharCliProfessionSet(SCENE_HERO, 10, 0, 0);
        AccountCliBitSet(&AccountCliGetContext()->pvp.owned, 6, true);
        AccountCliGetContext()->flags |= ACCOUNT_FLAG_PVP_RECEIVED;
    }

    msclitest::NetScene m_net;
    uint32_t m_dialog = 0;
};

TEST_F(PvpScenario, TheServersRecordChoosesAndTheCreationGoesOut) {
    ASSERT_TRUE(Connect(GAMEPEER_PVPITEM_SCRIPT));
    ASSERT_TRUE(m_net.Run([] { return ItemCliHasInventory(SCENE_INVENTORY) != 0; }));
    Character();
    m_dialog = FrameCreate(MakeParent(), 0x20, 9, PvpItemCreate, 0, nullptr);
    FrameSetRect(m_dialog, {0, 0}, {800, 600});
    Step();
    const uint32_t create = FrameGetChild(m_dialog, PVP_DLG_CREATE);
    ASSERT_TRUE(create);
    ASSERT_TRUE(m_net.Run([&] { return FrameIsEnabled(create) != 0; }))
        << "the record answered the request";
    const uint32_t pages = FrameGetChild(m_dialog, PVP_DLG_PAGES);
    EXPECT_EQ(CtlPageGetCurrent(pages), 3) << "no weapon: the boots page";
    const uint32_t boots = CtlPageGetPageFrame(pages, 3);
    PvpCreationRecord record = {};
    FrameSendMsg(boots, PVP_PAGE_MSG_RECORD, nullptr, &record);
    EXPECT_EQ(record.pvpItem, 279u) << "the record's item";
    EXPECT_EQ(record.upgrades[0], 6u) << "and its upgrade";
    FrameNotify(FrameGetChild(boots, PVP_PAGE_PICKER), 6, 2, 0); // dye colour 3
    // The boots worn were not made as PvP items: replacing them asks first.
    int shown = 0;
    ASSERT_EQ(ItemCliGetEquippedItem(SCENE_INVENTORY, 4, &shown), 110u) << "the server's boots";
    FrameNotify(create, CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t question = FrameGetChild(m_dialog, PVP_DLG_CONFIRM);
    ASSERT_TRUE(question) << "replacing worn boots asks";
    EXPECT_TRUE(FrameIsEnabled(create)) << "nothing is created before the answer";
    FrameNotify(question, DLG_MSG_NOTIFY_BTN6, 0, 0);
    // Checked before the network runs: the server answers the request with the next record.
    EXPECT_FALSE(FrameIsEnabled(create)) << "one request until the next record";
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(132) == 1; }));

    // The next record: the unchecked box creates into the bags.
    ASSERT_TRUE(m_net.Run([&] { return FrameIsEnabled(create) != 0; })) << "the record came again";
    CtlBtnSetChecked(FrameGetChild(m_dialog, PVP_DLG_EQUIP), 0);
    FrameNotify(create, CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(132) == 2; }));

    // The hero: its record is asked for, and its creation sends the page's slot.
    FrameNotify(FrameGetChild(m_dialog, PVP_DLG_ROSTER), 6, SCENE_HERO, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(131) == 2 && FrameIsEnabled(create); }))
        << "the hero's record answered";
    FrameSendMsg(pages, CTL_PAGE_MSG_SET_CURRENT, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, 1, 0);
    FrameSendMsg(FrameGetChild(CtlPageGetPageFrame(pages, 1), PVP_PAGE_ITEMS), PVP_LIST_MSG_SELECT,
                 reinterpret_cast<const void*>(uintptr_t(PAGE_ONE_ITEM)), nullptr);
    FrameNotify(create, CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(132) == 3; }));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
