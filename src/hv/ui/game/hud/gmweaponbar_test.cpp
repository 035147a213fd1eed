// The weapon bar: its grid, key glyphs, highlight and cycling; selection with the server's
// word, the bundle drop and the chat link; weapons dropped on a set; the slots' tool tips.
#include "hv/ui/game/hud/gmweaponbar.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/agent/agtest.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/item/itemname.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/item/gmtipitem.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewroute.h"

namespace gmweaponbar_test {

namespace {

// Neighbouring slots overlap by a quarter, so n slots in a row span 1 + 0.75 * (n - 1) slot sizes:
// 1.75 for two, 3.25 for four. In the 100 x 400 case four rows would need only 325 of the 400, so
// the width limits the size to 100. A height of 0 still gives a grid, with slots of size 0.
TEST(GmWeaponBarShape, TheGridPicksColumnsAndOverlapsByAQuarter) {
    struct Case {
        float w, h;
        uint32_t columns, rows;
        float size;
    };
    const Case cases[] = {
        {100, 100, 2, 2, 100 / 1.75f},
        {300, 100, 4, 1, 300 / 3.25f},
        {100, 400, 1, 4, 100},
        {80, 0, 4, 1, 0},
    };
    for (const Case& c : cases) {
        const GmWeaponBarGrid g = GmWeaponBarGetGrid(c.w, c.h);
        EXPECT_EQ(g.columns, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(g.rows, c.rows) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(g.size, c.size) << c.w << "x" << c.h;
    }
    const FramePoint m = GmWeaponBarMeasure(GmWeaponBarGetGrid(100, 100));
    EXPECT_FLOAT_EQ(m.x, 100);
    EXPECT_FLOAT_EQ(m.y, 100);
}

// Different keys may share a glyph: 48 and 95 both give 9, 57 and 104 both give 8. The last four
// codes, 0 among them, give 24.
TEST(GmWeaponBarShape, KeysShowTheirGlyphs) {
    const std::pair<uint32_t, uint32_t> cases[] = {{50, 1},  {48, 9},  {95, 9},   {35, 13},
                                                   {43, 21}, {57, 8},  {96, 0},   {104, 8},
                                                   {44, 24}, {31, 24}, {117, 24}, {0, 24}};
    for (const auto& [key, glyph] : cases)
        EXPECT_EQ(GmWeaponBarKeyGlyph(key), glyph) << "key " << key;
}

TEST(GmWeaponBarShape, TheHighlightFadesTheSlotIn) {
    EXPECT_EQ(GmWeaponBarHighlightAlpha(GM_WEAPON_HIGHLIGHT_ACTIVE), 255u);
    EXPECT_EQ(GmWeaponBarHighlightAlpha(GM_WEAPON_HIGHLIGHT_INACTIVE), 0u);
    EXPECT_EQ(GmWeaponBarHighlightAlpha(0.875f), 128u);
}

// The mask has one bit per set, so 0b1010 enables sets 1 and 3. Going on from 3 wraps to 1, and
// going back from 1 passes the disabled 0 and wraps to 3. The start need not be enabled itself, as
// 0 and 2 show, but it must be below four or the assertion ends the process.
TEST(GmWeaponBarShape, CyclingSkipsDisabledSets) {
    const uint32_t oneAndThree = 0b1010;
    EXPECT_EQ(GmWeaponBarCycle(1, true, oneAndThree), 3u);
    EXPECT_EQ(GmWeaponBarCycle(3, true, oneAndThree), 1u);
    EXPECT_EQ(GmWeaponBarCycle(1, false, oneAndThree), 3u);
    EXPECT_EQ(GmWeaponBarCycle(0, true, oneAndThree), 1u);
    EXPECT_EQ(GmWeaponBarCycle(2, true, 0), 2u) << "no other set: the start";
    EXPECT_DEATH(GmWeaponBarCycle(4, true, oneAndThree), "currSlot < ITEM_PLAYER_EQUIP_SETS");
}

constexpr uint32_t ME = 3, ME_AGENT = 10;
constexpr uint32_t SWORD = 501, SHIELD = 502, BOOTS = 503, BUNDLE = 504;
constexpr uint32_t TYPE_WEAPON = 2, TYPE_OFF_HAND = 12, TYPE_BOOTS = 4;

// Sets up an item world, a controlled character and a parent frame that records the item uses the
// bar asks for. Sets 0 to 2 start enabled and set 3 disabled.
class GmWeaponBarTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        for (const auto& [id, type] :
             {std::pair{SWORD, TYPE_WEAPON}, {SHIELD, TYPE_OFF_HAND}, {BOOTS, TYPE_BOOTS}})
            m_world->Item(id, type);
        ItemCliCtx().player = m_world->Inventory();
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        MissionCliGetContext()->playerId = ME;
        // The character as the engine makes it: an agent whose object is the client's.
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, CharCliCharFactory);
        const float world[4] = {-8192, -8192, 8192, 8192};
        AgentSetWorldRect(world);
        AgentSetMapServices(&agtest::FAKE_MAP);
        agtest::CreateFields fields;
        fields.agent = ME_AGENT;
        ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
        m_controlled = CharCliObjectOf(ME_AGENT);
        ASSERT_TRUE(m_controlled);
        CharCliCtx().playerControlledChar = m_controlled;
        for (uint32_t set = 0; set < 4; ++set)
            SetFlag(GM_WEAPON_SET_PREF_FIRST + set, set != 3);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        FrameRegisterMsg(m_parent, GM_EVENT_ITEM_USE_ON_AGENT);
        // The hook keeps the first two words of the event, the item and the agent. It captures the
        // fixture, so TearDown clears the hooks before the fixture goes away.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) {
            if (hdr->msgId == GM_EVENT_ITEM_USE_ON_AGENT) {
                const auto* words = static_cast<const uint32_t*>(arg);
                m_uses.push_back({words[0], words[1]});
            }
            return ~0u;
        };
    }
    // Undoes the setup so that no global outlives what it points to: the controlled character is
    // forgotten before the agents are cleared, and the item client's player before the world that
    // owns the inventory is reset. The chat link key is released because a test may have left it
    // held.
    void TearDown() override {
        gmtestkit::HoldChatLinkKey(false);
        frtest::T().hooks.clear();
        CharCliCtx().playerControlledChar = nullptr;
        AgentClearAll(1);
        ItemCliCtx().player = nullptr;
        m_world.reset();
        GmViewTest::TearDown();
    }
    uint32_t MakeBar() {
        const uint32_t bar = FrameCreate(m_parent, 0, 113, GmWeaponBarProc, 0, nullptr);
        FrameSetRect(bar, {100, 100}, {100, 100});
        Advance();
        return bar;
    }
    static uint32_t Slot(uint32_t bar, uint32_t set) {
        return FrameGetChild(bar, GM_WEAPON_SLOT_FIRST + set);
    }
    static void Press(uint32_t slot) {
        FrameMouseMsg mouse = {0, 0, 20, 20, slot, 1, 0};
        IFrameSend(slot, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // The slot answers by writing through the address in the message. The answer starts at 77, so
    // a returned 0 shows that the slot wrote a refusal and did not just leave the value alone. The
    // item id is also passed by address and lives only for the call.
    static uint32_t Drag(uint32_t slot, uint32_t msg, uint32_t item) {
        uint32_t accept = 77;
        FrameDragMsg drag = {0, 0, GM_DRAG_ITEM, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
        IFrameSend(slot, msg, &drag, nullptr);
        return accept;
    }
    // Plays the server's confirmation as the client hears it: the inventory's owner, then the set.
    // It does not write currentSet, so tests that need the two to agree set it themselves.
    static void Selected(uint32_t set) {
        const uint32_t record[2] = {invtest::OWNER, set};
        FrameBroadcastMsg(ITEM_EVENT_SET_SELECTED, record, nullptr);
    }
    void Arm(uint32_t set, uint32_t first, uint32_t second) {
        m_world->Inventory()->sets[set][0] = ItemCliFindItem(first);
        m_world->Inventory()->sets[set][1] = second ? ItemCliFindItem(second) : nullptr;
    }
    // Reading takes the messages out, which is why a later check can expect nothing, or just the
    // newest message.
    std::vector<std::vector<uint32_t>> Sent(uint32_t id) { return SentCharWords(id); }

    std::unique_ptr<invtest::World> m_world;
    CharCliChar* m_controlled = nullptr;
    uint32_t m_parent = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_uses;
};

TEST_F(GmWeaponBarTest, SlotsFollowTheEnabledSetsInAGrid) {
    const uint32_t bar = MakeBar();
    for (uint32_t set = 0; set < 4; ++set)
        EXPECT_EQ(Slot(bar, set) != 0, set != 3) << "set " << set;
    // 100 x 100: 2 x 2 slots of 57.1 spaced 42.9 apart, set 0 at the upper left.
    FramePoint pos = {}, size = {};
    // Slot 1 is the right one of the upper row: its x is 0.75 * 57.14 = 42.86. Heights count from
    // the bottom, so the upper row starts at 100 - 57.14 and slot 2, in the lower row, at 0.
    FrameGetRect(Slot(bar, 1), &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(size.x, 57.14f, 0.01f);
    EXPECT_NEAR(pos.x, 42.86f, 0.01f);
    EXPECT_NEAR(pos.y, 100 - 57.14f, 0.01f);
    FrameGetRect(Slot(bar, 2), &pos, nullptr, nullptr, nullptr);
    EXPECT_NEAR(pos.y, 0, 0.01f);
    SetFlag(GM_WEAPON_SET_PREF_FIRST + 3, 1);
    EXPECT_TRUE(Slot(bar, 3));
    SetFlag(GM_WEAPON_SET_PREF_FIRST + 0, 0);
    EXPECT_FALSE(Slot(bar, 0));
}

TEST_F(GmWeaponBarTest, SelectionWaitsForTheServersWord) {
    const uint32_t bar = MakeBar();
    EXPECT_TRUE(GmWeaponSlotGetState(Slot(bar, 0)).active);
    Press(Slot(bar, 1));
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_TRUE(GmWeaponSlotGetState(Slot(bar, 1)).active) << "the slots are told at once";
    // This press is dropped, not queued: after the confirmation below, one new press sends one
    // message.
    Press(Slot(bar, 2));
    EXPECT_TRUE(Sent(48).empty()) << "nothing while a change is pending";
    Selected(1);
    m_world->Inventory()->currentSet = 1;
    Press(Slot(bar, 2));
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{2}}));
    // The refusal takes back the early mark on slot 2 and returns it to slot 1, the last confirmed
    // set.
    FrameBroadcastMsg(ITEM_EVENT_VALUE_315, nullptr, nullptr); // refused
    EXPECT_FALSE(GmWeaponSlotGetState(Slot(bar, 2)).active);
    EXPECT_TRUE(GmWeaponSlotGetState(Slot(bar, 1)).active);
    // The active slot's highlight grows to full over an eighth of a second.
    for (int i = 0; i < 20; ++i)
        Advance(16);
    EXPECT_EQ(GmWeaponSlotGetState(Slot(bar, 1)).highlight, GM_WEAPON_HIGHLIGHT_ACTIVE);
    EXPECT_EQ(GmWeaponSlotGetState(Slot(bar, 2)).highlight, GM_WEAPON_HIGHLIGHT_INACTIVE);
    // A server's set beyond the four is ignored; a disabled set is never selected.
    Selected(7);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(3)),
                 nullptr);
    EXPECT_TRUE(Sent(48).empty());
    // An impossible set from the server is ignored, but one passed in by a caller in the client
    // stops at the assertion.
    EXPECT_DEATH(FrameSendMsg(bar, GM_WEAPON_BAR_MSG_SELECT,
                              reinterpret_cast<const void*>(uintptr_t(4)), nullptr),
                 "slotIndex < ITEM_PLAYER_EQUIP_SETS");
}

TEST_F(GmWeaponBarTest, CyclingStartsFromSetZeroWhenTheClientsSetIsImpossible) {
    SetFlag(GM_WEAPON_SET_PREF_FIRST + 0, 0);
    SetFlag(GM_WEAPON_SET_PREF_FIRST + 2, 0);
    SetFlag(GM_WEAPON_SET_PREF_FIRST + 3, 1);
    // currentSet stays 9 for the whole test. The second step still reaches 3, where a start from 0
    // would give 1 again, so the bar counts on from the set it last switched to.
    m_world->Inventory()->currentSet = 9;
    const uint32_t bar = MakeBar();
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{1}}));
    Selected(1);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{3}}));
    Selected(3);
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_CYCLE, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(GmWeaponBarTest, TheActiveSetDropsABundleAndLinksItsItems) {
    const uint32_t bar = MakeBar();
    Press(Slot(bar, 0));
    EXPECT_TRUE(Sent(44).empty()) << "clicking the active set does nothing";
    m_controlled->m_weaponType = ITEM_TYPE_BUNDLE;
    m_controlled->m_equipment[0] = BUNDLE;
    Press(Slot(bar, 0));
    EXPECT_EQ(Sent(44).size(), 1u) << "the bundle is dropped";
    // With the bundle type gone and the link key held, the click sends message 35 instead: the
    // agent, then the items of both hands.
    m_controlled->m_weaponType = 46;
    Arm(0, SWORD, SHIELD);
    gmtestkit::HoldChatLinkKey(true);
    Press(Slot(bar, 0));
    EXPECT_EQ(Sent(35), (std::vector<std::vector<uint32_t>>{{ME_AGENT, SWORD, SHIELD}}));
    Press(Slot(bar, 2));
    EXPECT_TRUE(Sent(35).empty()) << "an empty set links nothing";
}

// A set holding an item the marketplace lists is switched to only once the player confirms
// that the item comes off; the question names that item.
TEST_F(GmWeaponBarTest, ASetWithAListedItemIsSwitchedToAfterTheMarketplaceQuestion) {
    MarpSetListedQueryForTest([](uint32_t id) { return id == SHIELD; });
    // The query is global, so a destructor puts it back, which also runs when the ASSERT below
    // returns early.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    const uint32_t bar = MakeBar();
    // Arming after the bar exists shows that the press looks at the items the set holds at that
    // moment. The listed item is in the second hand, so checking the first alone would miss it.
    Arm(1, SWORD, SHIELD);
    Press(Slot(bar, 1));
    EXPECT_TRUE(Sent(48).empty()) << "nothing before the answer";
    const uint32_t question = FrameGetChild(bar, MARP_OPENER_CHILD);
    ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
    uint32_t target = 0;
    FrameSendMsg(question, MARP_MSG_TARGET, nullptr, &target);
    EXPECT_EQ(target, SHIELD);
    // Cancelling must leave no change pending, or the next press would be dropped without a
    // question.
    FrameNotify(FrameGetChild(question, MARP_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_TRUE(Sent(48).empty()) << "cancelled";
    Press(Slot(bar, 1));
    FrameNotify(FrameGetChild(FrameGetChild(bar, MARP_OPENER_CHILD), MARP_CHILD_CONFIRM),
                CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_TRUE(GmWeaponSlotGetState(Slot(bar, 1)).active);
    Selected(1);
    m_world->Inventory()->currentSet = 1;
    Press(Slot(bar, 2));
    EXPECT_FALSE(FrameGetChild(bar, MARP_OPENER_CHILD)) << "a set of no listed item asks nothing";
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{2}}));
}

TEST_F(GmWeaponBarTest, WeaponsDroppedOnTheActiveSetAreEquipped) {
    const uint32_t bar = MakeBar();
    EXPECT_EQ(Drag(Slot(bar, 0), FRAME_MSG_DRAG_QUERY, SWORD), GM_WEAPON_DROP_ACCEPT);
    EXPECT_EQ(Drag(Slot(bar, 0), FRAME_MSG_DRAG_QUERY, SHIELD), GM_WEAPON_DROP_ACCEPT);
    EXPECT_EQ(Drag(Slot(bar, 0), FRAME_MSG_DRAG_QUERY, BOOTS), 0u) << "not for the hands";
    EXPECT_EQ(Drag(Slot(bar, 0), FRAME_MSG_DRAG_QUERY, 999), 0u) << "an unknown item";
    // The drop checks the item itself and does not rely on an earlier query having refused it.
    Drag(Slot(bar, 0), FRAME_MSG_DROP, BOOTS);
    EXPECT_TRUE(m_uses.empty());
    Drag(Slot(bar, 0), FRAME_MSG_DROP, SWORD);
    EXPECT_EQ(m_uses, (std::vector<std::pair<uint32_t, uint32_t>>{{SWORD, ME_AGENT}}));
    // On an inactive set the drop asks for the set first and waits for it.
    Drag(Slot(bar, 1), FRAME_MSG_DROP, SHIELD);
    // No confirmation is broadcast in this test; the second use comes from the early activation
    // alone.
    EXPECT_EQ(Sent(48), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_EQ(m_uses.size(), 2u) << "the slot became active at once: the item follows";
}

TEST_F(GmWeaponBarTest, SlotsShowTheirItemsInTheToolTip) {
    Arm(0, SWORD, SHIELD);
    Arm(1, SWORD, 0);
    const uint32_t bar = MakeBar();
    const auto tipProc = [](uint32_t slot) {
        const FrameTipRecord* tip = FrameLookup(slot)->tip;
        return tip ? tip->proc : nullptr;
    };
    EXPECT_EQ(tipProc(Slot(bar, 0)), GmTipItemPairProc);
    EXPECT_EQ(tipProc(Slot(bar, 1)), GmTipItemProc);
    EXPECT_EQ(tipProc(Slot(bar, 2)), nullptr);
    EXPECT_EQ(GmWeaponSlotGetState(Slot(bar, 0)).items[1], SHIELD);
    // A key bound to the set's command labels it.
    uint32_t table[KEYS] = {};
    // Key 50 has glyph 1, as the key test lists. The bar is already made, so the new mapping has
    // to reach existing slots; slot 0, bound to nothing, shows no glyph.
    table[50] = GM_WEAPON_KEY_COMMAND_FIRST + 2;
    FrameSetKeyRemap(KEYS, table);
    EXPECT_EQ(GmWeaponSlotGetState(Slot(bar, 2)).glyph, 1u);
    EXPECT_EQ(GmWeaponSlotGetState(Slot(bar, 0)).glyph, GM_WEAPON_GLYPH_NONE);
}

} // namespace

} // namespace gmweaponbar_test
