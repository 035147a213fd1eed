// The merchant window against the loopback game server playing tools/gamepeer/vendor.gps: the
// inventory and the merchant's items come in through the item client, the services through the
// character client's vendor event, which a small opener turns into the window as the game view
// does; the purchases, the sale and the craft go out as the server expects them, and the new
// interaction replaces the window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/gameproto/gameproto.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/testkit/vntestkit.h"
#include "hv/ui/uierror.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

std::vector<uint32_t>& Sounds() {
    static std::vector<uint32_t> s_sounds;
    return s_sounds;
}

class VnNetScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
        Sounds().clear();
        static const VnGameProcs s_procs = {
            nullptr, nullptr, nullptr,
            nullptr, nullptr, [](uint32_t file) { Sounds().push_back(file); }};
        VnInstallGameProcs(&s_procs);
        for (uint32_t bagSlot = 0; bagSlot < 5; ++bagSlot)
            SetFlag(VnBagSlotGetPrefFlag(bagSlot), 1);
        // The script spawns no character: requests go out only for a living controlled one.
        m_controlled = std::make_unique<CharCliChar>(30, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled.get();
        // The game view's part: one window per interaction, each service a page of it.
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        m_opener = MakeAt(0, 0, 0, 10, 10);
        FrameAddClass(m_opener, frtest::LogProc, 0);
        FrameRegisterMsg(m_opener, UI_MSG_CHAR_VENDOR);
        frtest::T().hooks[m_opener] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != UI_MSG_CHAR_VENDOR)
                return ~0u;
            const auto* desc = static_cast<const VnTabDesc*>(arg);
            if (desc->fresh && m_window && FrameIsValid(m_window))
                FrameDestroy(m_window);
            if (!m_window || !FrameIsValid(m_window)) {
                m_window = FrameCreate(m_parent, 0x20, 54, VnFrameProc, 0, u"Vendor");
                ++m_opened;
                FrameSetRect(m_window, {100, 50}, {700, 600});
            }
            FrameSendMsg(m_window, VN_FRAME_MSG_ADD_SERVICE, desc, nullptr);
            return 0;
        };
    }
    void TearDown() override {
        frtest::T().hooks.clear();
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        ItemCliReset();
        CharCliCtx().playerControlledChar = nullptr;
        m_controlled.reset();
        VnInstallGameProcs(nullptr);
        UiNameCreatorSetTerritoryForTest(-1);
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    bool Run(const std::function<bool()>& done) { return m_net.Run(done); }
    size_t Requests(uint32_t id) const { return m_net.Received(id); }
    uint32_t Page(int32_t code) const {
        return m_window && FrameIsValid(m_window)
                   ? CtlPageGetPageFrame(FrameGetChild(m_window, VN_FRAME_CTL_PAGE), code)
                   : 0;
    }
    static void Press(uint32_t page, uint32_t button) {
        FrameNotify(FrameGetChild(page, button), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }

    msclitest::NetScene m_net;
    std::unique_ptr<CharCliChar> m_controlled;
    uint32_t m_parent = 0;
    uint32_t m_opener = 0;
    uint32_t m_window = 0;
    uint32_t m_opened = 0; // windows the opener made
};

TEST_F(VnNetScenario, AMerchantsServicesAreBoughtSoldAndCraftedAgainstTheGameServer) {
    ASSERT_TRUE(Connect(GAMEPEER_VENDOR_SCRIPT));
    ASSERT_TRUE(Run([&] { return ItemCliGetGold() == 5000 && Page(2) != 0; }))
        << "the inventory and the merchant's three services";
    const uint32_t buy = Page(0), sell = Page(1), craft = Page(2);
    EXPECT_FALSE(Page(3));
    Step();

    // One of item 21 for 30 gold: placed, paid for, and the service done plays its sound.
    Press(buy, 0);
    ASSERT_TRUE(Run([&] { return Requests(75) == 1; })) << "sent";
    ASSERT_TRUE(Run([] { return ItemCliGetGold() == 4970 && ItemCliGetItemSlot(24) == 1; }))
        << "the purchase went out as the server expects it";
    ASSERT_TRUE(Run([] { return !Sounds().empty(); }));
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_BOUGHT});

    // Item 22 is refused for want of room: the page shows the refusal.
    CtlFrameListSetSelection(FrameGetChild(buy, 2), 22);
    Press(buy, 0);
    ASSERT_TRUE(Run([&] { return FrameGetChild(buy, 7) != 0; })) << "the refusal";
    EXPECT_EQ(Requests(75), 2u);

    // The whole stack of 20 sold for 200 gold.
    Step();
    ASSERT_EQ(VnItemGetItemId(FrameGetChild(sell, 2)), 100u);
    Press(sell, 1);
    ASSERT_TRUE(Run([] { return ItemCliGetGold() == 5170 && Sounds().size() == 2; }))
        << "the sale went out as the server expects it";
    EXPECT_EQ(Sounds().back(), VN_SOUND_SOLD);

    // One of item 30 crafted from the smallest stack of element 29.
    Step();
    ASSERT_EQ(VnItemGetItemId(FrameGetChild(craft, 4)), 30u);
    EXPECT_EQ(m_opened, 1u) << "one window for the three services";
    Press(craft, 0);
    ASSERT_TRUE(Run([] { return ItemCliGetItemSlot(32) == 2 && Sounds().size() == 3; }))
        << "the craft went out as the server expects it";
    EXPECT_EQ(Sounds().back(), VN_SOUND_CRAFTED);

    // The next interaction (sent right after the craft) replaces the window with its one
    // service.
    ASSERT_TRUE(Run([&] { return m_opened == 2 && Page(0) != 0; })) << "replaced";
    EXPECT_FALSE(Page(1)) << "the new merchant offers buying only";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

// The guild, account, unlock and trader services, one interaction each, against
// tools/gamepeer/merchants.gps: the peer checks each request field by field.
TEST_F(VnNetScenario, GuildAccountAndUnlockServicesAgainstTheGameServer) {
    static const VnGameProcs s_procs = {
        vntest::RecordTip,       vntest::RecordGold,  vntest::RecordSelection, vntest::RecordTip,
        vntest::RecordSkillList, vntest::RecordSound, vntest::RecordDoll};
    VnInstallGameProcs(&s_procs);
    UiNameCreatorSetTerritoryForTest(0);
    ASSERT_TRUE(Connect(GAMEPEER_MERCHANTS_SCRIPT));
    const auto opened = [&](uint32_t count) {
        return Run([&] { return m_opened == count && Page(0) != 0; });
    };
    const auto type = [](uint32_t edit, const char16_t* text) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };

    // Registration: the name and tag typed, sent; joining the new guild closes the window.
    ASSERT_TRUE(opened(1)) << "the register page";
    ASSERT_TRUE(Run([] { return ItemCliGetGold() == 200000; }));
    uint32_t form = 0;
    FrameSendMsg(FrameGetChild(Page(0), 2), CTL_VIEW_MSG_GET_PAGE, nullptr, &form);
    ASSERT_TRUE(form);
    type(FrameGetChild(FrameGetChild(form, 0), NAME_CREATOR_CHILD_EDIT), u"Brave Lions");
    type(FrameGetChild(FrameGetChild(form, 1), NAME_CREATOR_CHILD_EDIT), u"BL");
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(Page(0), 0)));
    Press(Page(0), 0);
    ASSERT_TRUE(Run([] { return GuildCliGetOwnGuildId() == 3; })) << "registered and joined";

    // Guild service 1 for 10000 gold.
    ASSERT_TRUE(opened(2)) << "the guild services";
    CtlFrameListSetSelection(FrameGetChild(Page(0), 3), 1);
    Press(Page(0), 1);
    ASSERT_TRUE(Run([&] { return Requests(50) == 1; }));

    // Faction donation after typing the character's plain name.
    ASSERT_TRUE(opened(3)) << "the faction page";
    ASSERT_TRUE(Run([&] {
        const uint32_t panel = FrameGetChild(Page(0), 4);
        return panel && FrameIsShown(panel);
    })) << "the guild's alliance is of faction 0 and the points suffice";
    const uint32_t panel = FrameGetChild(Page(0), 4);
    const char16_t* name = nullptr;
    // The text decoder of the test answers the character's name as the chat shows it.
    const char16_t* coded = CharCliPlayerGetName(MissionCliGetPlayerId());
    ASSERT_TRUE(coded);
    auto& decodes = frtest::T().decodes;
    auto& texts = frtest::T().coded;
    for (size_t i = 0; i < decodes.size(); ++i) {
        if (texts[i] != coded)
            continue;
        const auto decode = decodes[i];
        decodes.erase(decodes.begin() + long(i));
        texts.erase(texts.begin() + long(i));
        decode.first(decode.second, u"Aria (1)");
        break;
    }
    FrameNotify(panel, VN_FACTION_CONFIRM_NOTIFY_NAME, reinterpret_cast<uintptr_t>(&name), 0);
    ASSERT_TRUE(name && *name) << "the name decoded";
    type(FrameGetChild(panel, 2), std::u16string(name).c_str());
    Press(Page(0), 2);
    ASSERT_TRUE(Run([&] { return Requests(51) == 1; }));

    // The cape: a random design bought.
    ASSERT_TRUE(opened(4)) << "the tabard page";
    Press(Page(0), 7);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(Page(0), 6)));
    Press(Page(0), 6);
    ASSERT_TRUE(Run([&] { return Requests(54) == 1; }));

    // The account name: the own character's, typed again.
    ASSERT_TRUE(opened(5)) << "the account name page";
    Press(Page(0), 3);
    const uint32_t dialog = FrameGetChild(Page(0), 4);
    ASSERT_TRUE(dialog);
    type(FrameGetChild(dialog, 1), u"Aria");
    Press(dialog, 2);
    ASSERT_TRUE(Run([&] { return Requests(76) == 1; }));

    // Hero 5 unlocked for reward points.
    ASSERT_TRUE(opened(6)) << "the hero page";
    const uint32_t heroes = FrameGetChild(FrameGetChild(Page(0), 3), 1);
    ASSERT_TRUE(Run([&] { return CtlFrameListGetItemFrameId(heroes, 5) != 0; })) << "offered";
    CtlFrameListSetSelection(heroes, 5);
    Press(Page(0), 4);
    ASSERT_TRUE(Run([&] { return Requests(57) == 1; }));

    // Component 301 of type 36 unlocked (the server then replaces it by 311).
    ASSERT_TRUE(opened(7)) << "the item page";
    FrameNotify(FrameGetChild(Page(0), 17), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    const uint32_t sections = FrameGetChild(Page(0), 5);
    ASSERT_TRUE(Run([&] { return CtlFrameListGetItemFrameId(sections, 0) != 0; })) << "listed";
    const uint32_t section = CtlFrameListGetItemFrameId(sections, 0);
    FrameNotify(CtlFrameListGetItemFrameId(FrameGetChild(section, 1), 301), VN_ITEM_NOTIFY_CLICK, 0,
                0);
    Press(Page(0), 1);
    ASSERT_TRUE(Run([&] { return Requests(75) == 1; })) << "the unlock went out";

    // Skill 6 of profession 10 unlocked; the account's answer marks it.
    ASSERT_TRUE(opened(8)) << "the skill page";
    FrameNotify(FrameGetChild(Page(0), 16), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    vntest::SkillList& skills = vntest::R().skillLists[FrameGetChild(Page(0), 4)];
    ASSERT_TRUE(Run([&] { return skills.entries.size() == 2; })) << "both lists";
    skills.selected = 6;
    FrameNotify(FrameGetChild(Page(0), 4), VN_SKILLLIST_NOTIFY_SELECTION, 0, 0);
    Press(Page(0), 1);
    ASSERT_TRUE(Run([&] { return skills.entries.back() == std::make_pair(6u, 5u); })) << "unlocked";

    // Trader buy: item 402 quoted and bought at the quote.
    ASSERT_TRUE(opened(9)) << "the trader buy page";
    const uint32_t goods = FrameGetChild(Page(0), 18);
    ASSERT_TRUE(Run([&] { return CtlFrameListGetItemFrameId(goods, 402) != 0; })) << "listed";
    CtlFrameListSetSelection(goods, 402);
    Press(Page(0), 14);
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(FrameGetChild(Page(0), 1)) != 0; })) << "quoted";
    const size_t sounds = vntest::R().sounds.size();
    Press(Page(0), 1);
    ASSERT_TRUE(Run([&] { return vntest::R().sounds.size() == sounds + 1; })) << "bought";

    // Skill 7 learned for a skill point and gold.
    ASSERT_TRUE(opened(10)) << "the learn skill page";
    vntest::SkillList& trainer = vntest::R().skillLists[FrameGetChild(Page(0), 3)];
    ASSERT_TRUE(Run([&] { return !trainer.entries.empty(); })) << "listed";
    trainer.selected = 7;
    FrameNotify(FrameGetChild(Page(0), 3), VN_SKILLLIST_NOTIFY_SELECTION, 0, 0);
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(FrameGetChild(Page(0), 0)) != 0; }));
    Press(Page(0), 0);
    ASSERT_TRUE(Run([&] { return vntest::R().sounds.size() == sounds + 2; })) << "learned";

    // Trader sell: the prices asked at once, then one batch of 10 of item 130 quoted and sold;
    // the stack leaving the bag completes the sale.
    ASSERT_TRUE(opened(11)) << "the trader sell page";
    const auto entry = [&](uint32_t panel, uint32_t item) {
        uint32_t frame = 0;
        if (Page(0))
            FrameSendMsg(FrameGetChild(Page(0), panel), VN_INVENTORY_MSG_GET_ITEM_FRAME,
                         reinterpret_cast<const void*>(uintptr_t(item)), &frame);
        return frame;
    };
    ASSERT_TRUE(Run([&] { return entry(6, 130) != 0 && Requests(74) == 2; }))
        << "listed and its price asked";
    FrameNotify(entry(6, 130), VN_ITEM_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(Page(0), 2))) << "the stack holds one batch";
    Press(Page(0), 2);
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(FrameGetChild(Page(0), 3)) != 0; })) << "quoted";
    Press(Page(0), 3);
    ASSERT_TRUE(Run([&] { return vntest::R().sounds.size() == sounds + 3; })) << "sold";

    // Collector: 5 trophies for reward 150, the smaller stack first.
    ASSERT_TRUE(opened(12)) << "the collector page";
    CtlFrameListSetSelection(FrameGetChild(Page(0), 4), 150);
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(FrameGetChild(Page(0), 6)) != 0; }))
        << "enough trophies carried";
    Press(Page(0), 6);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Page(0), 6))) << "until the answer";
    ASSERT_TRUE(Run([&] { return vntest::R().sounds.size() == sounds + 4; })) << "collected";

    // Customize: item 160 for the service's 500 gold.
    ASSERT_TRUE(opened(13)) << "the customize page";
    ASSERT_TRUE(Run([&] { return entry(3, 160) != 0; })) << "listed";
    FrameNotify(entry(3, 160), VN_ITEM_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(Page(0), 1))) << "affordable";
    Press(Page(0), 1);
    ASSERT_TRUE(Run([&] { return vntest::R().sounds.size() == sounds + 5; })) << "customized";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
