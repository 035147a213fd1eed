// The equipment panel, its visibility toggles and the equipment-set options over the item and
// character clients' state: slots of the selected agent, a hero's locked armour, the equip
// request on a drop, toggle states and their request.
#include "hv/ui/game/inventory/invequipment.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/inventory/invtest.h"

namespace invequipmenttest {

using invtest::BroadcastsOf;

// A hero is known by two ids: 5 is its entry in the character client's hero data, 60 the agent it
// walks around as once activated. The panel is given the agent id.
constexpr uint32_t HERO = 5;
constexpr uint32_t HERO_AGENT = 60;
constexpr uint32_t OTHER_AGENT = 61; // an agent whose inventory is the test's, not a hero
constexpr uint32_t SWORD = 70;
constexpr uint32_t COAT = 71;
constexpr uint32_t AXE = 72;

// A copy of the current services with one replacement: agents 60 and 61 resolve to the test's
// inventory and every other agent, 0 included, to none. It sits at namespace scope because
// InvServicesInstall takes its address and the fixture uses it from SetUp to TearDown.
const InvServices TEST_SERVICES = [] {
    InvServices services = InvGetServices();
    services.agentInventory = [](uint32_t agent) {
        return agent == HERO_AGENT || agent == OTHER_AGENT ? invtest::OWNER : 0u;
    };
    return services;
}();

// Each type looks at its own two bits of the mask: the cape at 0x03, the helm at 0x0C, the
// costumes at 0x30 and 0xC0. The cape with mask 0xFC therefore reads as both bits clear and gives
// state 6, although six bits are set.
TEST(InvVisibility, StateIsTheFirstOptionMatchingTheMask) {
    struct Case {
        uint32_t type, mask, state;
    } cases[] = {
        {INV_VIS_HELM, 0x0C, 0}, // the all-ones option matches first
        {INV_VIS_HELM, 0x00, 3},      {INV_VIS_HELM, 0x08, 4},      {INV_VIS_HELM, 0x04, 2},
        {INV_VIS_CAPE, 0x03, 0},      {INV_VIS_CAPE, 0x01, 2},      {INV_VIS_CAPE, 0x02, 5},
        {INV_VIS_CAPE, 0xFC, 6}, // other types' bits do not count
        {INV_VIS_COSTUME_1, 0x30, 1}, {INV_VIS_COSTUME_2, 0x80, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvVisibilityState(c.type, c.mask), c.state)
            << c.type << " " << std::hex << c.mask;
    // Several states share an icon but differ in text: 4 and 5 both use icon 4, 3 and 6 both use
    // icon 6. State 7 is INV_VIS_STATE_NONE and must still give a usable text and icon.
    struct Text {
        uint32_t state, text, icon;
    } texts[] = {{0, 812, 0}, {1, 89054, 0}, {2, 813, 2}, {3, 816, 6},
                 {4, 814, 4}, {5, 815, 4},   {6, 817, 6}, {7, 100298, 0}};
    for (const Text& t : texts) {
        EXPECT_EQ(InvVisibilityStateText(t.state), t.text) << t.state;
        EXPECT_EQ(InvVisibilityIconImage(t.state), t.icon) << t.state;
    }
}

// Sets up one inventory with a sword in equip slot 0, a coat in slot 2 and an axe that is not
// equipped, one active hero, and a panel with no agent selected. A test calls Select before it
// expects items in the slots.
class InvEquipment : public uictltest::UiControlTest {
protected:
    // The hero's data is added before the hero is activated, and the services are replaced before
    // the panel exists, so its look-ups reach the test's inventory from the start. The broadcast
    // record is emptied because it is shared between tests.
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        m_world->Item(SWORD, 1);
        m_world->Equip(SWORD, 0);
        m_world->Item(COAT, 0);
        m_world->Equip(COAT, 2);
        m_world->Item(AXE, 1);
        CharCliHeroDataDesc data = {};
        data.hero = HERO;
        CharCliHeroDataAdd(data);
        CharCliHeroActivate(HERO, HERO_AGENT, invtest::OWNER, 1);
        InvServicesInstall(&TEST_SERVICES);
        invtest::Broadcasts().clear();
        FrameSetBroadcastHook(invtest::RecordBroadcast);
        m_parent = MakeParent();
        m_panel = FrameCreate(m_parent, 0x300, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
    }
    // The hook and the services are put back first, since both point into this test's code. The
    // character client and the world go last, so the base's teardown still runs with the client
    // state in place.
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        InvServicesInstall(nullptr);
        UiControlTest::TearDown();
        CharCliReset();
        m_world.reset();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_panel, code); }
    uint32_t Slot(uint32_t equipSlot) const { return Child(INV_EQUIP_SLOT_FIRST + equipSlot); }
    // The agent id travels as the value of the message's pointer argument, not as an address to
    // read from.
    void Select(uint32_t agent) {
        FrameSendMsg(m_panel, INV_EQUIPMENT_MSG_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
    }
    // Asks the slot's own item image, so this checks what the control displays and not what the
    // inventory holds.
    uint32_t Shown(uint32_t equipSlot) const {
        return FrameSendMsg(Slot(equipSlot), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr);
    }
    // Whether a slot takes an item as equipment: locked slots do not.
    uint32_t Accepts(uint32_t equipSlot, uint32_t item) {
        // The query carries the address of this variable as a plain number and the slot writes its
        // answer through it. Both addresses are to locals, so the query has to be answered before
        // the call returns.
        uint32_t accept = 0;
        FrameDragMsg query = {0, 0, INV_DRAG_ITEM, &item, reinterpret_cast<uintptr_t>(&accept),
                              0, 0};
        IFrameSend(Slot(equipSlot), FRAME_MSG_DRAG_QUERY, &query, nullptr);
        return accept;
    }

    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
    uint32_t m_panel = 0;
};

// Covers the three looks of the panel in turn: no agent, a hero, and an agent that is not a hero.
TEST_F(InvEquipment, AHeroShowsItsWeaponsFreeAndItsArmourLocked) {
    for (uint32_t code = INV_EQUIP_SLOT_FIRST; code < INV_EQUIP_SLOT_FIRST + ITEM_EQUIP_SLOTS;
         ++code)
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_TRUE(Child(INV_EQUIP_GOLD));
    EXPECT_TRUE(Child(INV_EQUIP_DOLL));
    EXPECT_EQ(Shown(0), 0u) << "no agent, nothing shown";
    Select(HERO_AGENT);
    EXPECT_EQ(Shown(0), SWORD);
    EXPECT_EQ(Shown(2), COAT);
    // For a hero the options, the gold, the cape and the toggles are hidden. The toggles are
    // sampled at both ends of their range, codes 17 and 20.
    for (uint32_t code : {INV_EQUIP_OPTIONS, INV_EQUIP_GOLD, INV_EQUIP_CAPE, INV_EQUIP_VIS_CAPE,
                          INV_EQUIP_VIS_LAST})
        EXPECT_FALSE(FrameIsShown(Child(code))) << code;
    EXPECT_FALSE(FrameIsShown(Slot(7)));
    EXPECT_EQ(Accepts(0, AXE), uint32_t(INV_ACCEPT_EQUIP)) << "a hero's weapon slot takes weapons";
    m_world->Item(80, 44); // a costume piece: equip slot 7, one of the armour slots
    EXPECT_EQ(Accepts(7, 80), uint32_t(INV_ACCEPT_NONE)) << "a hero's armour slot is locked";
    // This agent resolves to the same inventory as the hero, so the slot can only have unlocked
    // because the selected agent is not a hero.
    Select(OTHER_AGENT);
    EXPECT_EQ(Accepts(7, 80), uint32_t(INV_ACCEPT_EQUIP));
}

// The panel does not equip anything by itself: it turns a slot's notification into a broadcast
// that names the item and the agent.
TEST_F(InvEquipment, ADropEquipsOnTheSelectedAgentUnlessItIsThere) {
    Select(HERO_AGENT);
    // Plays the part of a slot that has taken a drop. The child code is the equip slot plus 3, so
    // slot 0 reports as child 3, and the dropped item travels in the first parameter.
    const auto notify = [&](uint32_t equipSlot, uint32_t item) {
        const FrameNotifyMsg note = {Slot(equipSlot), INV_EQUIP_SLOT_FIRST + equipSlot,
                                     INV_SLOT_NOTIFY_EQUIP, item, 0};
        IFrameSend(m_panel, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    };
    notify(0, SWORD);
    EXPECT_TRUE(BroadcastsOf(INV_EVENT_USE_ON_AGENT).empty()) << "already equipped there";
    notify(0, AXE);
    const auto use = BroadcastsOf(INV_EVENT_USE_ON_AGENT);
    ASSERT_EQ(use.size(), 1u);
    // The item comes first and the target agent second. The agent is the one selected above, since
    // the notification itself carries none.
    EXPECT_EQ(use[0].words, (std::vector<uint32_t>{AXE, HERO_AGENT}));
    // The bags ask which agent the panel shows.
    uint32_t agent = 0;
    FrameBroadcastMsg(INV_EVENT_ASK_AGENT, nullptr, &agent);
    EXPECT_EQ(agent, HERO_AGENT);
    // An item leaving the equipment refreshes its slot.
    m_world->Inventory()->equip->slots[0] = nullptr;
    // Owner, item and equip slot. The inventory entry was cleared just before, so a slot that
    // reads the inventory again on this event finds nothing to show.
    const uint32_t unequipped[3] = {invtest::OWNER, SWORD, 0};
    FrameBroadcastMsg(ITEM_EVENT_UNEQUIPPED, unequipped, nullptr);
    EXPECT_EQ(Shown(0), 0u);
}

// A choice that changes nothing must not reach the server, and one that does must leave the other
// types' bits alone.
TEST_F(InvEquipment, AToggleSendsTheChosenStatesBitsOnly) {
    // Collects the messages the character client sends, and has to exist before the first choice
    // is made.
    charclitest::TestCharLink link;
    const uint32_t helm = Child(uint32_t(INV_EQUIP_VIS_CAPE) + INV_VIS_HELM);
    ASSERT_TRUE(helm);
    // Read from the client instead of assumed, so the test holds for whatever mask the client
    // starts with.
    const uint32_t current = InvVisibilityState(INV_VIS_HELM, CharCliGetStatsVisMask());
    // Stands in for the toggle's drop menu, which is its child 0. The chosen state travels in the
    // first parameter.
    const auto choose = [&](uint32_t state) {
        const FrameNotifyMsg note = {FrameGetChild(helm, 0), 0, UI_DROPMENU_NOTIFY_CHOSEN, state,
                                     0};
        IFrameSend(helm, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    };
    choose(current);
    EXPECT_TRUE(link.Sent(85).empty()) << "the state shown already";
    // Picks a state that is certain to differ from the current one: 2 if the helm is at 4,
    // otherwise 4.
    choose(current == 4 ? 2 : 4);
    const auto sent = link.Sent(85);
    ASSERT_EQ(sent.size(), 1u);
    // The word at offset 4 holds the new bits, 0x04 for state 2 and 0x08 for state 4. The word at
    // offset 8 holds the helm's mask 0x0C, which limits the change to those two bits.
    EXPECT_EQ(LoadU32(sent[0].data() + 4), current == 4 ? 0x04u : 0x08u);
    EXPECT_EQ(LoadU32(sent[0].data() + 8), 0x0Cu);
}

TEST_F(InvEquipment, PressingAToggleOpensItsStatesWithTheirIcons) {
    const uint32_t helm = Child(uint32_t(INV_EQUIP_VIS_CAPE) + INV_VIS_HELM);
    ASSERT_TRUE(helm);
    const uint32_t menu = FrameGetChild(helm, 0);
    uint32_t button = 0;
    FrameSendMsg(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    // The panel needs a size and a step of the frame loop before the button's layers can be looked
    // at.
    FrameSetRect(m_panel, {0, 0}, {400, 400});
    Step();
    EXPECT_EQ(uictltest::Layer(button, 0), "image") << "the button's face";
    EXPECT_EQ(uictltest::Layer(button, 1), "image") << "the current state's icon";
    const FrameMouseMsg press = {0, 0, 0, 0, 1, 1, 0};
    IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    const uint32_t list = FrameGetChild(menu, 1);
    ASSERT_TRUE(list) << "the press opens the menu";
    // Room for twice the expected four entries, so surplus ones would show up in the count instead
    // of being cut off.
    uint32_t entries[8] = {};
    ASSERT_EQ(FrameGetChildIds(list, entries, 8), INV_VIS_OPTIONS) << "one entry per option";
    for (uint32_t i = 0; i < INV_VIS_OPTIONS; ++i)
        EXPECT_TRUE(FrameGetChild(entries[i], 0)) << "entry " << i << " has its state's icon";
}

TEST_F(InvEquipment, TogglesAndTheCapeSlotTipTheirTexts) {
    const uint32_t helm = Child(uint32_t(INV_EQUIP_VIS_CAPE) + INV_VIS_HELM);
    const uint32_t state = InvVisibilityState(INV_VIS_HELM, CharCliGetStatsVisMask());
    // The tip is text 811 with the state's own text encoded inside it as a parameter. Both sides
    // become strings so that the characters are compared and not the pointers.
    EXPECT_EQ(uictltest::TipTextOf(helm),
              std::u16string(TextEncodeParams(811, TEXT_PARAM_CODED1,
                                              TextEncode(InvVisibilityStateText(state)), 0)))
        << "the helm's tip names its state";
    EXPECT_EQ(uictltest::TipTextOf(Child(INV_EQUIP_CAPE)), std::u16string(TextEncode(805)))
        << "no guild cape";
}

// The cape's toggle depends on the own guild's status value, and the panel has to follow it while
// it is open.
TEST_F(InvEquipment, TheCapeFollowsTheGuildsValue) {
    GuildCliContext& guilds = GuildCliCtx();
    guilds.ownGuildId = 4;
    // The guild list is indexed by guild id, so id 4 needs five entries.
    guilds.guilds.resize(5);
    guilds.guilds[4] = std::make_unique<GuildCliGuild>();
    guilds.guilds[4]->guildId = 4;
    struct Case {
        uint32_t value;
        bool toggle;
    } cases[] = {{19, false}, {20, true}, {0, false}};
    // 19 and 20 lie on either side of the limit, and the return to 0 shows that the toggle is
    // hidden again and not just shown once.
    for (const Case& c : cases) {
        // The client's record is changed before the event is sent, so the two agree whichever one
        // the panel reads.
        guilds.guilds[4]->status = c.value;
        const uint32_t status[2] = {4, c.value};
        FrameBroadcastMsg(UI_MSG_GUILD_STATUS, status, nullptr);
        EXPECT_EQ(FrameIsShown(Child(INV_EQUIP_VIS_CAPE)) != 0, c.toggle) << c.value;
    }
    // The own guild now has a value that would show the toggle, but the event names guild 5. A
    // panel that ignored the id would show the toggle here.
    guilds.guilds[4]->status = 20;
    const uint32_t other[2] = {5, 20};
    FrameBroadcastMsg(UI_MSG_GUILD_STATUS, other, nullptr); // another guild: nothing
    EXPECT_FALSE(FrameIsShown(Child(INV_EQUIP_VIS_CAPE)));
    // The guild context is shared by the whole process, so later tests would otherwise start with
    // a guild.
    guilds.ownGuildId = 0;
    guilds.guilds.clear();
}

class InvEquipSet : public uictltest::UiEventControlTest {};

TEST_F(InvEquipSet, ChecksFollowFlagPreferencesThirteenToSixteen) {
    InTick([&] {
        // Set before the dialog is created, because the checks are loaded from the preferences at
        // creation only. Flag 14 is 12 plus check code 2, hence the single checked button.
        PrefSetFlag(14, 1);
        const uint32_t dialog = FrameCreate(0, 0x20, 39, InvEquipSetProc, 0, nullptr);
        for (uint32_t code = 1; code <= 4; ++code)
            EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(dialog, code)) != 0, code == 2) << code;
        // Sent straight to the dialog, so these cover the writing of the preferences without a
        // click: code 4 sets flag 16 and code 2 clears flag 14.
        const FrameNotifyMsg on = {FrameGetChild(dialog, 4), 4, CTL_BTN_NOTIFY_CHECKED, 0, 0};
        IFrameSend(dialog, FRAME_MSG_CHILD_NOTIFY, &on, nullptr);
        const FrameNotifyMsg off = {FrameGetChild(dialog, 2), 2, CTL_BTN_NOTIFY_UNCHECKED, 0, 0};
        IFrameSend(dialog, FRAME_MSG_CHILD_NOTIFY, &off, nullptr);
        EXPECT_EQ(PrefGetFlag(16), 1u);
        EXPECT_EQ(PrefGetFlag(14), 0u);
        FrameDestroy(dialog);
    });
}

} // namespace invequipmenttest
