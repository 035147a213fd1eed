// The playing screen's own windows against the loopback game server playing
// tools/gamepeer/trade-npc-scene.gps, on a game view made as the shell makes it: an NPC page
// with its answers and a link, taken by a click; a trade the partner opens, viewed, with the
// sword dragged from the backpack into the cart, gold typed, the offer made and accepted after
// the confirmation for the partner's engraved shield, and completed; a hero joining the party,
// commanded from its window (AI mode, locked target); and a second trade the partner cancels.
// What reaches the server is checked by the script, line by line and in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/dialog/gmnpc.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/item/gmgoldedit.h"
#include "hv/ui/game/testkit/gmscenetest.h"
#include "hv/ui/game/trade/gmtrade.h"
#include "hv/ui/game/trade/gmtradecart.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/game/view/gmviewroute.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace gmtradenpcscenario_test {

namespace {

constexpr uint32_t PLAYER = 41, PARTNER = 77, PARTNER_AGENT = 2;
constexpr uint32_t SWORD = 100, SWORD_SLOT = 2;
constexpr uint32_t HERO = 3, HERO_AGENT = 60;
constexpr uint32_t LINK = 5, WEB_ANSWER = 259, SKILL_ANSWER = 258, PLAIN_ANSWER = 257;
constexpr uint32_t ANSWER_ICON = 1, ANSWER_SKILL = 2; // an answer button's picture
constexpr uint32_t TRADE_CHANNEL = 10;
constexpr uint32_t CONFIRMED = 11; // the confirmation's yes

// Every frame below root with the child code, depth first.
void FindAll(uint32_t root, uint32_t code, std::vector<uint32_t>* found) {
    for (Frame* child : FrameLookup(root)->children) {
        if (child->childCode == code)
            found->push_back(child->id);
        FindAll(child->id, code, found);
    }
}

// The frame below root with the child code and user value; 0 when there is none.
uint32_t FindValued(uint32_t root, uint32_t code, uint32_t value) {
    std::vector<uint32_t> found;
    if (root)
        FindAll(root, code, &found);
    for (uint32_t frame : found)
        if (FrameGetUserData(frame) == value)
            return frame;
    return 0;
}

class TradeNpcScenario : public gmtestkit::GmSceneTest {
protected:
    void SetUp() override {
        GmSceneTest::SetUp();
        // The player's character under control, as the server's control message leaves it:
        // answers and commands go out only for a living one.
        m_controlled = std::make_unique<CharCliChar>(1, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled.get();
        if (!GmContextExists())
            GmContextCreate();
        // No saved dialog opens at entry; dialogs that save their open state find it saved.
        GmStartMenuForceAvailableForTest(true, 0);
        for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog)
            if (s_floatingDialogs[dialog].flags & GM_DIALOG_SAVE_OPEN)
                PrefGetState().windows[s_floatingDialogs[dialog].windowPref].flags |=
                    PREF_WINDOW_VISIBLE;
    }
    void TearDown() override {
        SelectSetManual(0);
        CharCliCtx().playerControlledChar = nullptr;
        m_controlled.reset();
        AvRemoveCharView(PARTNER_AGENT);
        AgentClearAll(1);
        GmSceneTest::TearDown();
    }
    uint32_t Dialog(uint32_t dialog) const { return Child(GM_CONTROL_DIALOG_FIRST + dialog); }
    static void Press(uint32_t frame) {
        FrameMouseMsg down = {0, 0, 4, 4, frame, 1, 0};
        IFrameSend(frame, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        FrameMouseMsg up = {0, 0, 4, 4, frame, 0, 0};
        IFrameSend(frame, FRAME_MSG_MOUSE_UP, &up, nullptr);
    }
    // A button's click as the button reports it.
    static void Click(uint32_t parent, uint32_t code) {
        const uint32_t button = FrameGetChild(parent, code);
        ASSERT_TRUE(button) << "no button " << code;
        ASSERT_TRUE(FrameIsEnabled(button)) << "button " << code << " is disabled";
        FrameNotify(button, CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
    // The pointer's drag from the middle of one frame to the middle of another, in steps.
    void Drag(uint32_t from, uint32_t to) {
        const auto middle = [](uint32_t frame) {
            const FrameRectF r = FrameGetScreenRect(frame);
            const FramePoint screen = FrameGetScreenSize();
            return FramePoint{(r.x1 + r.x2) / 2 * 1024 / screen.x,
                              (r.y1 + r.y2) / 2 * 768 / screen.y};
        };
        const FramePoint a = middle(from), b = middle(to);
        MoveTo(a.x, a.y);
        ControlTest::Press(a.x, a.y);
        for (int step = 1; step <= 8; ++step) {
            MoveTo(a.x + (b.x - a.x) * float(step) / 8, a.y + (b.y - a.y) * float(step) / 8, 1);
            Advance();
        }
        Release(b.x, b.y);
        Advance();
    }
    // Types a number into the trade's gold field, each digit as the focused edit receives it.
    void TypeGold(uint32_t trade, const char16_t* digits) {
        const uint32_t edit =
            FrameGetChild(FrameGetChild(trade, GM_TRADE_GOLD_EDIT), GM_GOLD_EDIT_GOLD);
        ASSERT_TRUE(edit);
        FrameSetFocus(edit);
        for (const char16_t* c = digits; *c; ++c) {
            const uint32_t record[3] = {*c, 0, 0};
            IFrameSend(edit, FRAME_MSG_CHAR, record, nullptr);
        }
        Advance();
    }
    // The trade window, viewed: the prompt's View pressed.
    uint32_t ViewTrade(uint32_t before) {
        uint32_t trade = 0;
        if (!Run([&] {
                trade = Dialog(DLG_TRADE);
                return trade && trade != before;
            }))
            return 0;
        Click(trade, GM_TRADE_VIEW);
        Advance();
        return trade;
    }
    // The inventory a viewed trade shows, its backpack opened and laid out beside the trade;
    // the backpack, 0 without one.
    uint32_t OpenBackpackBeside(uint32_t trade) {
        const uint32_t inventory = Dialog(DLG_INVENTORY);
        if (!inventory)
            return 0;
        FrameSendMsg(inventory, INV_MSG_OPEN_BAG, nullptr, nullptr);
        FrameSetRect(inventory, {600, 100}, {300, 500});
        FrameSetRect(trade, {100, 100}, {400, 560});
        Advance();
        return FrameGetChild(inventory, 0);
    }
    std::vector<std::u16string> TradeLines() const {
        std::vector<std::u16string> lines;
        for (const gmtestkit::Post& post : gmtestkit::Posts())
            if (post.channel == TRADE_CHANNEL)
                lines.push_back(post.coded);
        return lines;
    }

    std::unique_ptr<CharCliChar> m_controlled;
};

TEST_F(TradeNpcScenario, TalkTradesAndAHeroAgainstTheGameServer) {
    ASSERT_TRUE(gmtestkit::MakeCharacterView(PARTNER_AGENT, PARTNER, 100));
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, 1, 3, PLAYER}));
    ASSERT_TRUE(Connect(GAMEPEER_TRADE_NPC_SCENE_SCRIPT));

    // The NPC page: the server's answers (icons by kind), the bottom button, and the text's link
    // as an answer of its own; the link's click sends its value once.
    uint32_t npc = 0, page = 0, link = 0;
    ASSERT_TRUE(Run([&] {
        npc = Dialog(DLG_NPC_INTERACT);
        page = npc ? FrameGetChild(npc, GM_NPC_VIEW) : 0;
        link = FindValued(page, GM_NPC_LINK_ANSWER, LINK);
        return link && FindValued(page, GM_NPC_SERVER_ANSWER, WEB_ANSWER) &&
               FrameGetChild(npc, GM_NPC_BOTTOM_BUTTON);
    })) << "the page with its answers and link";
    const uint32_t web = FindValued(page, GM_NPC_SERVER_ANSWER, WEB_ANSWER);
    EXPECT_TRUE(FrameGetChild(web, ANSWER_ICON)) << "the web page answer's icon";
    const uint32_t skill = FindValued(page, GM_NPC_SERVER_ANSWER, SKILL_ANSWER);
    ASSERT_TRUE(skill);
    EXPECT_TRUE(FrameGetChild(skill, ANSWER_SKILL)) << "skill 12's image";
    EXPECT_TRUE(FindValued(page, GM_NPC_SERVER_ANSWER, PLAIN_ANSWER));
    EXPECT_FALSE(FindValued(page, GM_NPC_SERVER_ANSWER, GM_NPC_VALUE_CLOSE))
        << "kind 12 is the bottom button, not an answer";
    Press(link);
    ASSERT_TRUE(Arrived(57));
    Press(FindValued(page, GM_NPC_SERVER_ANSWER, PLAIN_ANSWER));
    Advance();
    EXPECT_EQ(m_net.Received(57), 1u) << "the page answered already";

    // The first trade: viewed, the sword dragged from the backpack into the own cart.
    const uint32_t trade = ViewTrade(0);
    ASSERT_TRUE(trade);
    EXPECT_TRUE(FrameGetChild(trade, GM_TRADE_CART_PLAYER)) << "the trade view";
    EXPECT_FALSE(FrameGetChild(trade, GM_TRADE_VIEW)) << "the prompt is gone";
    const uint32_t bag = OpenBackpackBeside(trade);
    ASSERT_TRUE(bag) << "viewing a trade shows the inventory, and its backpack opens";
    const uint32_t slot = FrameGetChild(bag, INV_BAG_SLOT_CODE_FIRST + SWORD_SLOT);
    const uint32_t cart = FrameGetChild(trade, GM_TRADE_CART_PLAYER);
    const uint32_t entry = CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_CART_LIST), 0);
    ASSERT_TRUE(slot && entry);
    Drag(slot, entry);
    ASSERT_EQ(GmTradeGetTransaction(trade), uint32_t(TRADE_TRANSACT_ADD_ITEM))
        << "the sword dropped into the cart is offered";
    ASSERT_TRUE(Arrived(2));
    ASSERT_TRUE(Run([&] { return GmTradeGetTransaction(trade) == TRADE_TRANSACT_NONE; }));

    // Gold typed into the field, then the offer made (Modify).
    TypeGold(trade, u"100");
    uint32_t typed = 0;
    FrameSendMsg(FrameGetChild(trade, GM_TRADE_GOLD_EDIT), GM_GOLD_EDIT_MSG_VALUE, nullptr, &typed);
    EXPECT_EQ(typed, 100u) << "within the character's 250 gold";
    Click(trade, GM_TRADE_MODIFY);
    ASSERT_TRUE(Arrived(3));

    // The partner's shield and offer light Accept; the engraved shield asks first.
    const uint32_t accept = FrameGetChild(trade, GM_TRADE_ACCEPT);
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(accept) != 0; })) << "the partner offered";
    EXPECT_EQ(GmTradeGetState(trade), uint32_t(TRADE_STATE_OFFERED));
    Click(trade, GM_TRADE_ACCEPT);
    const uint32_t confirm = FrameGetChild(trade, GM_TRADE_CONFIRM);
    ASSERT_TRUE(confirm) << "the confirmation for a customised item";
    EXPECT_EQ(m_net.Received(7), 0u) << "nothing sent before the answer";
    FrameNotify(confirm, CONFIRMED, 0, 0);
    ASSERT_TRUE(Run([&] { return !FrameIsValid(trade); })) << "the trade completed";
    const std::vector<std::u16string> lines = TradeLines();
    EXPECT_EQ(lines.size(), 2u) << "what each side gave";

    // The hero's commander: its AI mode, then a lock on the selected partner.
    ASSERT_TRUE(Run([] { return GmHeroCommanderFind(HERO) != nullptr; })) << "the hero joined";
    FrameBroadcastMsg(GM_EVENT_COMMANDER_OPEN, reinterpret_cast<const void*>(uintptr_t(HERO)),
                      nullptr);
    const uint32_t commander =
        Dialog(DLG_AGENT_COMMANDER_FIRST + GmHeroCommanderFind(HERO)->slotIndex);
    ASSERT_TRUE(commander) << "the hero's commander opened";
    Press(FrameGetChild(commander, GM_COMMANDER_MODE_FIRST + 2));
    ASSERT_TRUE(Arrived(19));
    SelectSetManual(PARTNER_AGENT);
    Advance();
    Press(FrameGetChild(commander, GM_COMMANDER_TARGET));
    ASSERT_TRUE(Arrived(20));

    // The second trade: gold offered, then the partner cancels; the window goes.
    const uint32_t second = ViewTrade(trade);
    ASSERT_TRUE(second);
    TypeGold(second, u"50");
    Click(second, GM_TRADE_MODIFY);
    ASSERT_TRUE(Arrived(3, 2));
    ASSERT_TRUE(Run([&] { return !FrameIsValid(second); })) << "the partner cancelled";
    EXPECT_FALSE(Dialog(DLG_TRADE));
    EXPECT_EQ(TradeLines().size(), 3u) << "the cancellation's line";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

// The cart of a trade against tools/gamepeer/hud-trade-cart.gps: both swords dragged from the
// backpack into the cart are offered one after the other (2, each answered), and a double click
// on the first entry takes it out again (5); the second moves up into the first place.
TEST_F(TradeNpcScenario, TwoItemsGoIntoTheCartAndOneComesOut) {
    constexpr uint32_t SECOND_SWORD = 101;
    ASSERT_TRUE(gmtestkit::MakeCharacterView(PARTNER_AGENT, PARTNER, 100));
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, 1, 3, PLAYER}));
    ASSERT_TRUE(Connect(GAMEPEER_HUD_TRADE_CART_SCRIPT));
    const uint32_t trade = ViewTrade(0);
    ASSERT_TRUE(trade);
    const uint32_t bag = OpenBackpackBeside(trade);
    ASSERT_TRUE(bag) << "viewing a trade shows the inventory, and its backpack opens";
    const uint32_t list = FrameGetChild(FrameGetChild(trade, GM_TRADE_CART_PLAYER), GM_CART_LIST);
    const auto entry = [&](uint32_t at) { return CtlFrameListGetItemFrameId(list, at); };
    const auto held = [&](uint32_t at) {
        return FrameSendMsg(entry(at), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr);
    };
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t slot = FrameGetChild(bag, INV_BAG_SLOT_CODE_FIRST + SWORD_SLOT + i);
        ASSERT_TRUE(slot && entry(i));
        Drag(slot, entry(i));
        ASSERT_TRUE(Arrived(2, i + 1)) << "sword " << i << " offered";
        ASSERT_TRUE(Run([&] { return GmTradeGetTransaction(trade) == TRADE_TRANSACT_NONE; }));
    }
    EXPECT_EQ(held(0), SWORD);
    EXPECT_EQ(held(1), SECOND_SWORD);

    // A double click on the first entry, as the pointer makes it.
    const FrameRectF r = FrameGetScreenRect(entry(0));
    const FramePoint screen = FrameGetScreenSize();
    const float x = (r.x1 + r.x2) / 2 * 1024 / screen.x, y = (r.y1 + r.y2) / 2 * 768 / screen.y;
    MoveTo(x, y);
    ControlTest::Click(x, y);
    FrameMouseMsg twice = Mouse(0, x, y, 1);
    twice.doubleClick = 1;
    IFrameMouseDown(twice, x / 1024, y / 768);
    Release(x, y);
    Advance();
    ASSERT_TRUE(Arrived(5)) << "the first sword taken out";
    ASSERT_TRUE(Run([&] { return GmTradeGetTransaction(trade) == TRADE_TRANSACT_NONE; }));
    EXPECT_EQ(held(0), SECOND_SWORD) << "the rest moves up";
    EXPECT_EQ(held(1), 0u);
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeCliEntry* offered = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &offered);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(offered[0].item, SECOND_SWORD);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace

} // namespace gmtradenpcscenario_test
