#include "hv/ui/game/view/gmviewroute.h"

#include <gtest/gtest.h>

#include "base/rtl/bytes.h"
#include "base/rtl/rtltime.h"
#include "base/services/url.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constworld.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemclitest.h"
#include "hv/item/itemname.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/pref/prefint.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/chat/gmchatlog.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/credits/creditsapi.h"
#include "hv/ui/game/doll/gmhairstyle.h"
#include "hv/ui/game/feat/featapi.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/item/gmitemsplit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"

namespace gmviewroute_test {

namespace {

constexpr uint32_t ITEM = 7;
constexpr uint32_t TOOL = 8;
constexpr uint32_t PLAYER = 3; // the own player of the fixture
constexpr uint32_t PARTNER = 9;

// In an event context, as the game is: the chat window a whisper opens saves its state.
class GmViewRouteTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        if (!GmContextExists())
            GmContextCreate();
        // No start-menu item is available: saved dialogs of items stay closed at map entry.
        GmStartMenuForceAvailableForTest(true, 0);
        // The help guide's links build their addresses in the language the shell sets at
        // start-up.
        UrlSetLanguage(0);
        // Windows that save their open state would write preferences, which flush in an event
        // context the fixture has not: saved open already, they write nothing.
        for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog) {
            if (s_floatingDialogs[dialog].flags & GM_DIALOG_SAVE_OPEN)
                PrefGetState().windows[s_floatingDialogs[dialog].windowPref].flags |=
                    PREF_WINDOW_VISIBLE;
        }
    }
    void TearDown() override {
        GmViewEventContextTest::TearDown();
        if (GmContextExists())
            GmContextDestroy();
    }
    uint32_t Dialog(uint32_t dialog) const { return Child(GM_CONTROL_DIALOG_FIRST + dialog); }
    static void Send(uint32_t id, const void* record) { FrameBroadcastMsg(id, record, nullptr); }
    static void SendValue(uint32_t id, uint32_t value) {
        FrameBroadcastMsg(id, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }
    // The item and a tool (of kind 3 when the tool asks to be confirmed), and the pending use of
    // the tool on the item.
    static void PendToolUse(uint32_t flags, uint32_t formula, bool confirmTool) {
        const uint32_t toolKind3 = (uint32_t(ITEM_MOD_TOOL) << 20) | (3u << 8);
        AddItem(ITEM, flags, formula);
        AddItem(TOOL, 0, ITEM_FORMULAS,
                confirmTool ? std::vector<uint32_t>{toolKind3} : std::vector<uint32_t>{});
        const uint32_t pending[2] = {ITEM, TOOL};
        Send(GM_EVENT_ITEM_USE_PENDING, pending);
    }
    static ItemCliItem* AddItem(uint32_t id, uint32_t flags, uint32_t formula,
                                std::vector<uint32_t> codes = {}) {
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->detail = ITEM_DETAIL_HIGH;
        item->data.flags = flags;
        item->formula = uint16_t(formula);
        item->quantity = 1;
        codes.push_back(ITEM_CODE_TERMINATOR);
        item->codes = codes;
        auto& items = ItemCliCtx().items;
        if (items.size() <= id)
            items.resize(id + 1);
        items[id] = std::move(item);
        return items[id].get();
    }
};

TEST_F(GmViewRouteTest, WindowEventsOpenTheirDialogs) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    // No connection: the requests the windows send as they open (the feat board's) go nowhere.
    m_charLink.reset();
    const uint32_t record[4] = {1, 2, 3, 4};
    struct Case {
        uint32_t event;
        uint32_t dialog;
    } cases[] = {
        {UI_MSG_CHAR_SERVER_TEXT, DLG_ANNOUNCEMENT},
        {UI_MSG_CHAR_CINEMATIC_FIRST, DLG_INV_ACCOUNT},
        {GM_EVENT_AUTO_TOURN, DLG_AUTO_TOURN},
        {GM_EVENT_FEAT_BOARD, DLG_FEAT_BOARD},
        {GM_EVENT_AUTO_TOURN_OPEN, DLG_AUTO_TOURN},
        {GM_EVENT_HAIR_STYLE, DLG_HAIR_STYLE},
        {GM_EVENT_HAIR_STYLE_B, DLG_HAIR_STYLE},
        {GM_EVENT_MERCENARIES, DLG_MERCENARY_ROSTER},
        {UI_MSG_CHAR_INT_LISTS, DLG_SKILL_CAPTURE},
        {UI_MSG_CHAR_NAME_NOTICE, DLG_VOTE},
        {GM_EVENT_DYE, DLG_DYE},
        {GM_EVENT_HELP, DLG_HELP_GUIDE},
        {UI_MSG_CHAR_SKILL_INVENTORY_BIT, DLG_SKILL_PLACE},
        {TEMPLATES_REQUEST_MANAGE, DLG_TEMPLATES_MANAGE},
    };
    // The name notice and the capture offer carry pointers: the character client's records,
    // not loose words.
    const CharCliNameNoticeEvent notice = {1, u"Mhenlo"};
    // The hair style window opens only over a character's look (a profession, a sex).
    const uint32_t look = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1);
    GmHairSetAppearanceForTest(&look);
    const CharCliIntListsEvent offer = {0, 1, record, 2, record + 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_FALSE(Dialog(c.dialog));
        Send(c.event, c.event == UI_MSG_CHAR_NAME_NOTICE ? static_cast<const void*>(&notice)
                      : c.event == UI_MSG_CHAR_INT_LISTS ? static_cast<const void*>(&offer)
                                                         : static_cast<const void*>(record));
        EXPECT_TRUE(Dialog(c.dialog));
        FrameDestroy(Dialog(c.dialog));
    }
    GmHairSetAppearanceForTest(nullptr);
    // The skill placement remembers whom the player talks to.
    EXPECT_EQ(GmViewGetState().vendorAgent, 2u);
    m_charLink = std::make_unique<charclitest::TestCharLink>();
}

// The server's words name the skill or the profession the skill dialogs would show: past their
// tables nothing opens (the tome's and the card's checks would stop the program).
TEST_F(GmViewRouteTest, SkillDialogsOpenOnlyForSkillsAndProfessionsOfTheTables) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    m_charLink.reset();
    AddItem(9, 0, 0);
    struct Case {
        uint32_t event;
        uint32_t record[3];
        uint32_t dialog;
        bool opens;
    } cases[] = {
        {ITEM_EVENT_339, {9, 10, 0}, DLG_SKILL_TOME, true},
        {ITEM_EVENT_339, {9, 11, 0}, DLG_SKILL_TOME, false},
        {ITEM_EVENT_339, {9, 0xFFFFFFFF, 1}, DLG_SKILL_TOME, false},
        {UI_MSG_CHAR_SKILL_INVENTORY_BIT, {3432, 2, 1}, DLG_SKILL_PLACE, true},
        {UI_MSG_CHAR_SKILL_INVENTORY_BIT, {3433, 2, 1}, DLG_SKILL_PLACE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record[0] + c.record[1]);
        Send(c.event, c.record);
        EXPECT_EQ(Dialog(c.dialog) != 0, c.opens);
        if (const uint32_t dialog = Dialog(c.dialog))
            FrameDestroy(dialog);
    }
    m_charLink = std::make_unique<charclitest::TestCharLink>();
}

// The feat board opened by its event is handed that event's record; an open board hears the
// next ones itself.
TEST_F(GmViewRouteTest, FeatEventOpensTheBoardOnItsFeat) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    m_charLink.reset(); // no connection: the board's requests go nowhere
    auto description = [this] {
        std::u16string coded;
        FrameSendMsg(FrameGetChild(Dialog(DLG_FEAT_BOARD), FEAT_BOARD_DESCRIPTION),
                     CTL_TEXTML_MSG_GET_CODED, nullptr, &coded);
        return coded;
    };
    const uint32_t first[2] = {0, 2};
    Send(GM_EVENT_FEAT_BOARD, first);
    const uint32_t board = Dialog(DLG_FEAT_BOARD);
    ASSERT_TRUE(board);
    EXPECT_EQ(description(), TextEncode(ConstFeatGet(2)->name));
    const uint32_t second[2] = {0, 5};
    Send(GM_EVENT_FEAT_BOARD, second);
    EXPECT_EQ(Dialog(DLG_FEAT_BOARD), board);
    EXPECT_EQ(description(), TextEncode(ConstFeatGet(5)->name));
    m_charLink = std::make_unique<charclitest::TestCharLink>();
}

// The credits roll (child 2) and browser (child 3): one of each, made by the first event and
// left be by the next; a roll event without its record makes nothing.
TEST_F(GmViewRouteTest, CreditsEventsMakeOneRollAndOneBrowser) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    auto listed = [](uint32_t window, uint32_t chapter) {
        unsigned cursor = 0;
        if (!ConstCreditsNext(chapter, &cursor))
            return false;
        return CtlFrameListGetItemFrameId(GmCreditsGetList(window), cursor - 1) != 0;
    };
    auto find = [this](uint32_t code) {
        for (const gmtestkit::Listed& child : ListChildren())
            if (child.code == code)
                return child;
        return gmtestkit::Listed{};
    };

    Send(GM_EVENT_CREDITS_ROLL, nullptr);
    EXPECT_FALSE(Child(GM_CONTROL_SKILL_LIST_A)) << "a roll without its chapter";
    const uint32_t first[1] = {1};
    Send(GM_EVENT_CREDITS_ROLL, first);
    const uint32_t roll = Child(GM_CONTROL_SKILL_LIST_A);
    ASSERT_TRUE(roll);
    EXPECT_TRUE(listed(roll, 1));
    const gmtestkit::Listed rolled = find(GM_CONTROL_SKILL_LIST_A);
    EXPECT_EQ(rolled.styles, 0x80u);
    EXPECT_EQ(rolled.depth, -4);
    const uint32_t second[1] = {2};
    Send(GM_EVENT_CREDITS_ROLL, second);
    EXPECT_EQ(Child(GM_CONTROL_SKILL_LIST_A), roll);
    EXPECT_TRUE(listed(roll, 1)) << "a second roll event replaced the chapter";
    EXPECT_FALSE(listed(roll, 2));

    Send(GM_EVENT_CREDITS_BROWSER, nullptr);
    const uint32_t browser = Child(GM_CONTROL_SKILL_LIST_B);
    ASSERT_TRUE(browser);
    EXPECT_TRUE(FrameTestStyles(browser, CREDITS_STYLE_BROWSER));
    EXPECT_TRUE(FrameHasClass(browser, UiCtlDlgProc));
    EXPECT_TRUE(listed(browser, 5)) << "the browser opens on the last chapter";
    Advance(); // placements take effect at the next frame
    FramePoint pos = {}, size = {}, parent = {};
    FrameGetRect(browser, &pos, &size, &parent, nullptr);
    EXPECT_EQ(pos.x, 362);
    EXPECT_EQ(pos.y, 234);
    EXPECT_EQ(size.x, 300);
    EXPECT_EQ(size.y, 300);
    FrameNotify(FrameGetChild(browser, CREDITS_CHAPTERS), CTL_DROPLIST_NOTIFY_CHANGED, 1, 0);
    Send(GM_EVENT_CREDITS_BROWSER, nullptr);
    EXPECT_EQ(Child(GM_CONTROL_SKILL_LIST_B), browser);
    EXPECT_TRUE(listed(browser, 2)) << "a second browser event went back to the last chapter";
    EXPECT_EQ(Child(GM_CONTROL_SKILL_LIST_A), roll) << "the two live side by side";
}

TEST_F(GmViewRouteTest, NpcDialogueOpensWithTextAndClosesWithout) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const CharCliDialogEvent talk = {1, 40, u"hello"};
    Send(UI_MSG_CHAR_DIALOG, &talk);
    EXPECT_TRUE(Dialog(DLG_NPC_INTERACT));
    EXPECT_EQ(GmViewGetState().vendorAgent, 40u);
    const CharCliDialogEvent silent = {1, 40, nullptr};
    Send(UI_MSG_CHAR_DIALOG, &silent);
    EXPECT_FALSE(Dialog(DLG_NPC_INTERACT));
}

TEST_F(GmViewRouteTest, ATradeStartOpensTheWindowAndASecondReplacesIt) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const uint32_t stranger[2] = {0, PARTNER};
    Send(TRADE_EVENT_OPENED, stranger);
    EXPECT_FALSE(Dialog(DLG_TRADE)) << "a player without agent";
    CharCliPlayerAdd(PARTNER, 55, {}, u"Partner (2)");
    Send(TRADE_EVENT_OPENED, stranger);
    const uint32_t trade = Dialog(DLG_TRADE);
    ASSERT_TRUE(trade);
    EXPECT_TRUE(Dialog(DLG_INVENTORY)) << "our own request shows the inventory";
    EXPECT_TRUE(GmViewGetState().hiddenBits[GM_CONTROL_TRADE_BUTTON] & (1u << GM_SHOW_STATE));
    // A second start while open replaces the window rather than stopping the program.
    const uint32_t prompt[2] = {1, PARTNER};
    Send(TRADE_EVENT_OPENED, prompt);
    EXPECT_TRUE(Dialog(DLG_TRADE));
    EXPECT_NE(Dialog(DLG_TRADE), trade);
}

TEST_F(GmViewRouteTest, ATradeRequestForATargetOutOfViewSendsNothing) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    TakeAbsentCalls();
    SendValue(GM_EVENT_TRADE_REQUEST, 55);
    SendValue(GM_EVENT_TRADE_REQUEST, 0);
    for (const std::string& call : TakeAbsentCalls())
        EXPECT_EQ(call.rfind("CharCliRequestTrade", 0), std::string::npos) << call;
    // The trade button asks for the current target.
    const FrameNotifyMsg press = {Child(GM_CONTROL_TRADE_BUTTON), GM_CONTROL_TRADE_BUTTON, 6, 0, 0};
    uint32_t result = 0;
    FrameMsgHdr hdr = {};
    hdr.frameId = m_view;
    hdr.msgId = FRAME_MSG_CHILD_NOTIFY;
    gmtestkit::Broadcasts().clear();
    EXPECT_TRUE(GmViewOnWindowEvent(&hdr, &press, nullptr, &result));
    bool asked = false;
    for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
        asked |= b.id == GM_EVENT_TRADE_REQUEST;
    EXPECT_TRUE(asked);
}

TEST_F(GmViewRouteTest, HeroesJoiningTheOwnPartyGetCommanderSlots) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const PartyCliHero mine = {60, PLAYER, 5, {}, 0};
    const PartyCliHero theirs = {61, PARTNER, 6, {}, 0};
    const PartyCliEntryEvent addMine = {1, &mine}, addTheirs = {1, &theirs};
    // The own hero's points open its attribute groups in the skill lists.
    CharCliHeroDataDesc pooled = {};
    pooled.hero = 5;
    CharCliHeroDataAdd(pooled);
    CharCliHeroActivate(5, 60, 0, 0);
    CharCliAttribStateAdd(60, 0, 0);
    CharCliAttribSet(60, 3, 2, 2);
    Send(UI_MSG_PARTY_HERO_ADD, &addMine);
    Send(UI_MSG_PARTY_HERO_ADD, &addTheirs);
    ASSERT_TRUE(GmHeroCommanderGetSlot(0));
    EXPECT_EQ(GmHeroCommanderGetSlot(0)->heroId, 5u);
    EXPECT_FALSE(GmHeroCommanderGetSlot(1)) << "another player's hero";
    EXPECT_EQ(SkillListContextIsExpanded(60, SKILL_LIST_ATTRIBUTE_KIND, 0, 3), 1u);
    EXPECT_EQ(SkillListContextIsExpanded(60, SKILL_LIST_ATTRIBUTE_KIND, 0, 4), 0u);
    CharCliAttribStateRemove(60);
    CharCliHeroForget(60);
    // Without hero data the commander does not open; a hero without commander does nothing.
    SendValue(GM_EVENT_COMMANDER_OPEN, 5);
    EXPECT_FALSE(Dialog(DLG_AGENT_COMMANDER_FIRST));
    SendValue(GM_EVENT_COMMANDER_OPEN, 6);
    SendValue(GM_EVENT_COMMANDER_CLOSE, 6);
    SendValue(GM_MSG_HERO_COMMANDER_TOGGLE, 6);
    for (uint32_t slot = 0; slot < DLG_AGENT_COMMANDERS; ++slot)
        EXPECT_FALSE(Dialog(DLG_AGENT_COMMANDER_FIRST + slot));
    const uint32_t leave[4] = {1, 60, PLAYER, 5};
    Send(UI_MSG_PARTY_HERO_REMOVE, leave);
    EXPECT_FALSE(GmHeroCommanderGetSlot(0));
    EXPECT_FALSE(GmHeroCommanderFind(5));
}

TEST_F(GmViewRouteTest, CommanderSlotsFillInOrderAndFreeOnRemoval) {
    for (uint32_t hero = 1; hero <= GM_HERO_COMMANDER_SLOTS; ++hero)
        EXPECT_TRUE(GmHeroCommanderAddHero(20 - hero));
    EXPECT_FALSE(GmHeroCommanderAddHero(30)) << "seven slots";
    EXPECT_EQ(GmHeroCommanderGetSlot(2)->heroId, 17u);
    GmHeroCommanderRemove(17);
    EXPECT_TRUE(GmHeroCommanderAddHero(30));
    EXPECT_EQ(GmHeroCommanderGetSlot(2)->heroId, 30u) << "the freed slot is reused";
    // The records stay sorted by hero id; enumeration goes by slot.
    const TArray<GmHeroCommander>& list = GmContextGet().heroCommanders;
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.heroId < b.heroId; }));
    uint32_t index = 0, slot = 0;
    while (const GmHeroCommander* commander = GmHeroCommanderEnum(&index)) {
        EXPECT_EQ(commander->slotIndex, slot++);
        EXPECT_EQ(GmHeroCommanderGetSlot(commander->slotIndex), commander);
    }
    EXPECT_EQ(index, GM_HERO_COMMANDER_SLOTS);
}

TEST_F(GmViewRouteTest, APetWithoutRecordOpensNoCommander) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    SendValue(GM_EVENT_PET_OPEN, 70);
    SendValue(GM_MSG_PET_COMMANDER_TOGGLE, 70);
    for (uint32_t dialog = DLG_PET_COMMANDER_PLAYER; dialog < DLG_PVP_ITEM_CREATE; ++dialog)
        EXPECT_FALSE(Dialog(dialog));
}

TEST_F(GmViewRouteTest, UsingAToolOnAnItemFollowsItsFlagsAndKind) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
    struct Case {
        const char* name;
        uint32_t flags, formula;
        bool confirmTool;
        uint32_t childOpen; // 0: none
        bool notice;        // text 2516 posted
        uint32_t sent;      // the item message sent at once: 118 cancel, 120 confirm, 0 none
    } cases[] = {
        {"plain item", 0, ITEM_FORMULAS, false, 0, true, 118},
        {"crafted item: confirmed", 0, 12, false, 0, false, 120},
        {"crafted but flagged 0x100", 0x100, 12, false, 0, true, 118},
        {"tool kind 3, common", 0x10000, ITEM_FORMULAS, true, 0, false, 120},
        {"tool kind 3, rare asks", 0x10000 | 0x20000, ITEM_FORMULAS, true,
         GM_CONTROL_TOOL_USE_BOX_A, false, 0},
        {"special item: salvage", 0x10000, ITEM_FORMULAS, false,
         uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_SALVAGE, false, 0},
        {"special with 0x800000 asks", 0x10000 | 0x800000, ITEM_FORMULAS, false,
         GM_CONTROL_TOOL_USE_BOX_B, false, 0},
    };
    // The item channel in place of the character channel while the cases run.
    m_charLink.reset();
    TestMsgLink* link = ItemCliOpenTestLink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendToolUse(c.flags, c.formula, c.confirmTool);
        gmtestkit::Posts().clear();
        const uint32_t use[5] = {0, ITEM, 1, 2, 1};
        Send(ITEM_EVENT_354, use);
        for (uint32_t code :
             {uint32_t(GM_CONTROL_TOOL_USE_BOX_A), uint32_t(GM_CONTROL_TOOL_USE_BOX_B),
              uint32_t(uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_SALVAGE)}) {
            EXPECT_EQ(Child(code) != 0, code == c.childOpen) << code;
            if (Child(code))
                FrameDestroy(Child(code));
        }
        bool posted = false;
        for (const gmtestkit::Post& p : gmtestkit::Posts())
            posted |= p.channel == 7 && p.coded == TextEncode(GM_TEXT_CANNOT_USE);
        EXPECT_EQ(posted, c.notice);
        std::vector<uint32_t> sent;
        for (const std::vector<uint8_t>& record : link->Captured())
            sent.push_back(LoadU32(record.data()));
        EXPECT_EQ(sent, c.sent ? std::vector<uint32_t>{c.sent} : std::vector<uint32_t>{});
    }
    ItemCliCloseTestLink(link);
    m_charLink = std::make_unique<charclitest::TestCharLink>();
}

// The item actions on an item the marketplace lists ask first: using a tool (reason 4) and
// opening the salvage window (2) wait for the confirmation, and a cancel ends the tool's use.
TEST_F(GmViewRouteTest, AListedItemAsksBeforeAToolOrTheSalvageWindowGoesToWork) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
    MarpSetListedQueryForTest([](uint32_t item) { return item == ITEM; });
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    const uint32_t salvageWindow = uint32_t(GM_CONTROL_DIALOG_FIRST) + DLG_SALVAGE;
    struct Case {
        const char* name;
        uint32_t flags, formula;
        bool confirmTool;
        uint32_t reason;
        bool confirm;
        uint32_t sent;  // after the answer: 118 cancel, 120 confirm, 0 none
        bool salvaging; // the salvage window is open after the answer
    } cases[] = {
        {"tool kind 3, confirmed", 0x10000, ITEM_FORMULAS, true, 4, true, 120, false},
        {"tool kind 3, cancelled", 0x10000, ITEM_FORMULAS, true, 4, false, 118, false},
        {"crafted item, confirmed", 0, 12, false, 4, true, 120, false},
        {"salvage, confirmed", 0x10000, ITEM_FORMULAS, false, 2, true, 0, true},
        {"salvage, cancelled", 0x10000, ITEM_FORMULAS, false, 2, false, 118, false},
    };
    m_charLink.reset();
    TestMsgLink* link = ItemCliOpenTestLink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendToolUse(c.flags, c.formula, c.confirmTool);
        const uint32_t use[5] = {0, ITEM, 1, 2, 1};
        Send(ITEM_EVENT_354, use);
        const uint32_t question = Child(MARP_OPENER_CHILD);
        ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
        uint32_t target = 0;
        FrameSendMsg(question, MARP_MSG_TARGET, nullptr, &target);
        EXPECT_EQ(target, ITEM);
        EXPECT_TRUE(link->Captured().empty()) << "nothing before the answer";
        EXPECT_FALSE(Child(salvageWindow));
        FrameNotify(FrameGetChild(question, c.confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                    CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_FALSE(FrameIsValid(question));
        std::vector<uint32_t> sent;
        for (const std::vector<uint8_t>& record : link->Captured())
            sent.push_back(LoadU32(record.data()));
        EXPECT_EQ(sent, c.sent ? std::vector<uint32_t>{c.sent} : std::vector<uint32_t>{});
        EXPECT_EQ(Child(salvageWindow) != 0, c.salvaging);
        if (Child(salvageWindow))
            FrameDestroy(Child(salvageWindow));
    }
    ItemCliCloseTestLink(link);
    m_charLink = std::make_unique<charclitest::TestCharLink>();
}

// Dropping a listed item on the scene (reason 5) waits for the marketplace question.
TEST_F(GmViewRouteTest, AListedItemIsDroppedOnlyAfterTheMarketplaceQuestion) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
    AddItem(ITEM, 0, ITEM_FORMULAS);
    AddItem(TOOL, 0, ITEM_FORMULAS);
    MarpSetListedQueryForTest([](uint32_t item) { return item == ITEM; });
    static std::vector<uint32_t> s_dropped;
    s_dropped.clear();
    static GmInputWorld world = GmViewInputWorld();
    world.dropItem = [](uint32_t item) { s_dropped.push_back(item); };
    GmViewInputSetWorldForTest(&world);
    struct Restore {
        ~Restore() {
            MarpSetListedQueryForTest(nullptr);
            GmViewInputSetWorldForTest(nullptr);
        }
    } restore;
    GmViewGetState().lastTradeCloseMs = TimeGetMs() - 60000;
    for (const bool confirm : {false, true}) {
        GmViewUseItem(m_view, ITEM);
        const uint32_t question = Child(MARP_OPENER_CHILD);
        ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
        EXPECT_TRUE(s_dropped.empty()) << "nothing dropped before the answer";
        FrameNotify(FrameGetChild(question, confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                    CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(s_dropped, confirm ? std::vector<uint32_t>{ITEM} : std::vector<uint32_t>{})
            << (confirm ? "confirmed" : "cancelled");
        s_dropped.clear();
    }
    GmViewUseItem(m_view, TOOL);
    EXPECT_EQ(s_dropped, std::vector<uint32_t>{TOOL}) << "an item not listed drops at once";
}

// Equipping a listed item dropped on a doll (reason 3) waits for the game view's second
// question, child 81.
TEST_F(GmViewRouteTest, EquippingAListedItemOnADollAsksFirst) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    MarpSetListedQueryForTest([](uint32_t item) { return item == ITEM; });
    struct Unlist {
        ~Unlist() {
            MarpSetListedQueryForTest(nullptr);
            GmItemSetWorldForTest(nullptr);
        }
    } unlist;
    static std::vector<std::string> s_equips;
    s_equips.clear();
    GmItemWorld items = GmItemGetWorld();
    items.heroInventory = [](uint32_t agent) { return agent == 60 ? 7u : 0u; };
    items.heroEquip = [](uint32_t agent, uint32_t item) {
        s_equips.push_back(std::to_string(agent) + ":" + std::to_string(item));
    };
    items.playSound = [](uint32_t) {};
    GmItemSetWorldForTest(&items);
    const uint32_t other[2] = {TOOL, 60};
    Send(GM_EVENT_ITEM_USE_ON_AGENT, other);
    EXPECT_EQ(s_equips, std::vector<std::string>{"60:8"}) << "an item not listed goes at once";
    EXPECT_FALSE(Child(MARP_OPENER_CHILD_EQUIP));
    for (const bool confirm : {false, true}) {
        s_equips.clear();
        const uint32_t listed[2] = {ITEM, 60};
        Send(GM_EVENT_ITEM_USE_ON_AGENT, listed);
        const uint32_t question = Child(MARP_OPENER_CHILD_EQUIP);
        ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
        EXPECT_TRUE(s_equips.empty());
        FrameNotify(FrameGetChild(question, confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                    CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(s_equips, confirm ? std::vector<std::string>{"60:7"} : std::vector<std::string>{})
            << (confirm ? "confirmed" : "cancelled");
    }
}

TEST_F(GmViewRouteTest, DroppingOnABagMovesTheStackOrSplitsIt) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    AddItem(ITEM, 0, ITEM_FORMULAS)->quantity = 12;
    static std::vector<std::string> s_moves;
    s_moves.clear();
    GmItemWorld items = GmItemGetWorld();
    items.moveItem = [](uint32_t item, int bag, uint32_t slot) {
        s_moves.push_back("move(" + std::to_string(item) + "," + std::to_string(bag) + "," +
                          std::to_string(slot) + ")");
    };
    items.splitStack = [](uint32_t item, uint32_t quantity, int bag, uint32_t slot) {
        s_moves.push_back("split(" + std::to_string(item) + "," + std::to_string(quantity) + "," +
                          std::to_string(bag) + "," + std::to_string(slot) + ")");
    };
    GmItemSetWorldForTest(&items);
    const uint32_t whole[4] = {ITEM, 2, 5, 0};
    Send(GM_EVENT_ITEM_DROP_ON_BAG, whole);
    EXPECT_EQ(s_moves, std::vector<std::string>{"move(7,2,5)"});
    const uint32_t split[4] = {ITEM, 2, 255, 1};
    Send(GM_EVENT_ITEM_DROP_ON_BAG, split);
    const uint32_t window = Child(GM_CONTROL_ITEM_SPLIT_B);
    ASSERT_TRUE(window);
    // The window keeps the drop's place and answers with the item and the count chosen.
    s_moves.clear();
    FrameNotify(window, GM_ITEM_SPLIT_NOTIFY_CHOSEN, ITEM, 4);
    EXPECT_EQ(s_moves, std::vector<std::string>{"split(7,4,2,255)"});
    GmItemSetWorldForTest(nullptr);
}

TEST_F(GmViewRouteTest, TemplateRequestsOpenAskAndClose) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const uint32_t equipment[2] = {1, 60};
    Send(TEMPLATES_REQUEST_LOAD, equipment);
    const uint32_t load = GmViewTemplateDialog(2);
    EXPECT_TRUE(Dialog(load));
    uint32_t open = 0;
    FrameBroadcastMsg(TEMPLATES_REQUEST_QUERY, reinterpret_cast<const void*>(uintptr_t(2)), &open);
    EXPECT_EQ(open, 1u);
    SendValue(TEMPLATES_REQUEST_CLOSE, 2);
    EXPECT_FALSE(Dialog(load));
    EXPECT_DEATH(SendValue(TEMPLATES_REQUEST_CLOSE, 2), "DialogGetFrame");
    // A load for no agent (a key before the server named the own player) opens nothing.
    const uint32_t nobody[2] = {0, 0};
    Send(TEMPLATES_REQUEST_LOAD, nobody);
    EXPECT_FALSE(Dialog(GmViewTemplateDialog(3)));
    // In a game map no template loads.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    Send(TEMPLATES_REQUEST_LOAD, equipment);
    EXPECT_FALSE(Dialog(load));
    const GmChatTemplateOpen code = {0, 0, u"code", u"name"};
    Send(GM_EVENT_TEMPLATE_OPEN, &code);
    EXPECT_TRUE(Dialog(GmViewTemplateDialog(1)));
}

} // namespace

} // namespace gmviewroute_test

namespace gmviewroute_test {

namespace {

// The server's events with random records never stop the program. The events the program
// sends itself (template requests, the inventory's item use on an agent) keep their checks;
// the membership lock writes preferences, which this fixture cannot flush.
TEST_F(GmViewRouteTest, ServerEventsWithRandomRecordsAreTakenCalmly) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
    m_charLink.reset(); // no connection: the requests the records cause go nowhere
    const uint32_t events[] = {
        UI_MSG_CHAR_SERVER_TEXT,
        UI_MSG_CHAR_CINEMATIC_FIRST,
        ITEM_EVENT_PAIR_310,
        UI_MSG_CHAR_VENDOR,
        GM_EVENT_PROMOTION_FIRST,
        GM_EVENT_PROMOTION_FIRST + 2,
        UI_MSG_CHAR_COMPLETION_REWARD,
        UI_MSG_PARTY_OWN_PARTY,
        UI_MSG_PARTY_ENTERING,
        ITEM_EVENT_BAG_ADDED,
        GM_EVENT_AUTO_TOURN,
        GM_EVENT_FEAT_BOARD,
        GM_EVENT_HAIR_STYLE,
        GM_EVENT_MERCENARIES,
        UI_MSG_CHAR_INT_LISTS,
        UI_MSG_CHAR_NAME_NOTICE,
        GM_EVENT_CHAT_RECORD,
        UI_MSG_CHAR_SKILL_INVENTORY_BIT,
        ITEM_EVENT_UNPLACED,
        ITEM_EVENT_354,
        ITEM_EVENT_355,
        ITEM_EVENT_357,
        ITEM_EVENT_358,
        GM_EVENT_ITEM_USE_PENDING,
        ITEM_EVENT_339,
        ITEM_EVENT_ITEM_CHANGED,
        ITEM_EVENT_FILES_ARRIVED,
        ITEM_EVENT_361,
        ITEM_EVENT_360,
        ITEM_EVENT_362,
        UI_MSG_PARTY_BATTLE_MODE,
        UI_MSG_PARTY_HERO_REMOVE,
        ITEM_EVENT_DELETED,
        TRADE_EVENT_OPENED,
        GM_EVENT_UPGRADE_TARGET,
        GM_EVENT_ITEM_DROP_ON_BAG,
        GM_EVENT_DYE,
        GM_EVENT_CREDITS_ROLL,
    };
    const uint32_t values[] = {
        GM_EVENT_COMMANDER_CLOSE, GM_EVENT_COMMANDER_OPEN, GM_MSG_HERO_COMMANDER_TOGGLE,
        GM_EVENT_PET_CLOSE,       GM_EVENT_PET_OPEN,       GM_MSG_PET_COMMANDER_TOGGLE,
        GM_EVENT_TRADE_REQUEST,   GM_EVENT_PARTY_BATTLE,   GM_EVENT_DECK_BUILDER};
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        uint32_t record[8];
        for (uint32_t& word : record)
            word = next() % 4 ? next() % 300 : next();
        const uint32_t event = events[next() % std::size(events)];
        // The character client fills a merchant record's own lists: random words, no pointers.
        const CharCliVendorEvent vendor = {
            record[0] % 20, record[1], record[2],
            record[3] & 1,  1,         0,
            nullptr,        nullptr,   {record[4], record[5], record[6]}};
        const CharCliNameNoticeEvent notice = {record[0] % 2, u"Fuzzy Name"};
        // A completion record's rewards are the client's words behind a pointer.
        const CharCliRewardEvent reward = {0, record[0] % 2, record + 1};
        // A capture offer of random counts and ids, its lists as long as it says.
        const uint32_t bosses = record[0] % 4, skills = record[1] % 9;
        std::vector<uint32_t> ids(bosses + skills);
        for (uint32_t& id : ids)
            id = next() % 2 ? next() % 4000 : next();
        const CharCliIntListsEvent offer = {0, bosses, ids.data(), skills, ids.data() + bosses};
        if (event == UI_MSG_CHAR_VENDOR)
            Send(event, &vendor);
        else if (event == UI_MSG_CHAR_COMPLETION_REWARD)
            Send(event, &reward);
        else if (event == UI_MSG_CHAR_INT_LISTS)
            Send(event, &offer);
        else if (event == UI_MSG_CHAR_NAME_NOTICE)
            Send(event, &notice);
        else
            Send(event, record);
        SendValue(values[next() % std::size(values)], next() % 4 ? next() % 300 : next());
        // Windows the records opened are closed again so the next round starts plain.
        for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog)
            if (const uint32_t window = Dialog(dialog))
                FrameDestroy(window);
        for (uint32_t code : {uint32_t(GM_CONTROL_SKILL_LIST_A), uint32_t(GM_CONTROL_BOOK),
                              uint32_t(GM_CONTROL_QUEST_COMPLETE), uint32_t(GM_CONTROL_PROMOTION)})
            if (const uint32_t window = Child(code))
                FrameDestroy(window);
    }
}

// Merchants: a small one is made once and then only hears records; a big kind turns it big
// for good; a rebuild makes it again for the new merchant; kind 6 is the NPC merchant.
TEST_F(GmViewRouteTest, MerchantsSmallAndBig) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const CharCliVendorEvent small = {1, 77, 0, 0, 1, 0, nullptr, nullptr, {}};
    Send(UI_MSG_CHAR_VENDOR, &small);
    const uint32_t vendor = Dialog(DLG_VENDOR);
    ASSERT_TRUE(vendor);
    EXPECT_EQ(FrameGetUserData(vendor), 0u);
    frtest::AnswerDecodes();
    EXPECT_EQ(std::u16string(FrameGetTitle(vendor)), u"[" + std::u16string(TextEncode(3)) + u"]")
        << "an agent out of view: the unknown name";
    Send(UI_MSG_CHAR_VENDOR, &small);
    EXPECT_EQ(Dialog(DLG_VENDOR), vendor);
    const CharCliVendorEvent big = {8, 77, 0, 0, 1, 0, nullptr, nullptr, {}};
    Send(UI_MSG_CHAR_VENDOR, &big);
    EXPECT_EQ(Dialog(DLG_VENDOR), vendor);
    EXPECT_EQ(FrameGetUserData(vendor), 1u);
    Send(UI_MSG_CHAR_VENDOR, &small);
    EXPECT_EQ(FrameGetUserData(vendor), 1u) << "a big merchant stays big";
    const CharCliVendorEvent rebuild = {1, 78, 0, 1, 1, 0, nullptr, nullptr, {}};
    Send(UI_MSG_CHAR_VENDOR, &rebuild);
    ASSERT_TRUE(Dialog(DLG_VENDOR));
    EXPECT_NE(Dialog(DLG_VENDOR), vendor);
    EXPECT_EQ(FrameGetUserData(Dialog(DLG_VENDOR)), 0u);
    EXPECT_EQ(GmViewGetState().vendorAgent, 78u);
    const CharCliVendorEvent npc = {6, 79, 0, 0, 1, 0, nullptr, nullptr, {}};
    Send(UI_MSG_CHAR_VENDOR, &npc);
    EXPECT_TRUE(Dialog(DLG_VENDOR_NPC));
}

TEST_F(GmViewRouteTest, PromotionsBookQuestCompleteAndTheMerchantHint) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const uint32_t record[4] = {1, 2, 3, 4};
    uint32_t last = 0;
    for (uint32_t kind = 0; kind < GM_PROMOTION_KINDS; ++kind) {
        Send(GM_EVENT_PROMOTION_FIRST + kind, record);
        const uint32_t popup = Child(GM_CONTROL_PROMOTION);
        ASSERT_TRUE(popup) << kind;
        EXPECT_NE(popup, last) << "each replaces the one before";
        EXPECT_EQ(FrameTestStyles(popup, 0xFFFFFFFF), kind ? 0x320u : 0x330u);
        last = popup;
    }
    // The book reader is made once and hears every book.
    Send(ITEM_EVENT_PAIR_310, record);
    const uint32_t book = Child(GM_CONTROL_BOOK);
    ASSERT_TRUE(book);
    EXPECT_TRUE(FrameIsNamed(book, u"Book"));
    Send(ITEM_EVENT_PAIR_310, record);
    EXPECT_EQ(Child(GM_CONTROL_BOOK), book);
    // One quest-complete window, whichever of the five events comes.
    const CharCliMissionCompletionEvent mission = {0, 0, nullptr, 0, 1};
    Send(UI_MSG_CHAR_COMPLETION_REWARD + 3, &mission);
    const uint32_t quest = Child(GM_CONTROL_QUEST_COMPLETE);
    ASSERT_TRUE(quest);
    const CharCliRewardEvent reward = {0, 0, nullptr};
    Send(UI_MSG_CHAR_COMPLETION_REWARD, &reward);
    EXPECT_EQ(Child(GM_CONTROL_QUEST_COMPLETE), quest);
    // A placed bag turns on the merchants' preference of its bag slot; other slots name none.
    const struct { uint32_t bagSlot, pref; } bags[] = {{0, 61}, {3, 64}, {4, 79}};
    const std::vector<uint32_t> kept(std::begin(PrefGetState().flags),
                                     std::end(PrefGetState().flags));
    for (const auto& bag : bags) {
        PrefSetFlag(bag.pref, 0);
        const uint32_t placed[3] = {0, bag.bagSlot, 0};
        Send(ITEM_EVENT_BAG_ADDED, placed);
        EXPECT_EQ(PrefGetFlag(bag.pref), 1u) << "bag slot " << bag.bagSlot;
    }
    const std::vector<uint32_t> placed(std::begin(PrefGetState().flags),
                                       std::end(PrefGetState().flags));
    for (uint32_t slot : {5u, 21u, 0xFFFFFFFFu}) {
        const uint32_t notBag[3] = {0, slot, 0};
        Send(ITEM_EVENT_BAG_ADDED, notBag);
    }
    EXPECT_EQ(
        std::vector<uint32_t>(std::begin(PrefGetState().flags), std::end(PrefGetState().flags)),
        placed)
        << "no preference for slots that are not bags";
    for (const auto& bag : bags)
        PrefSetFlag(bag.pref, kept[bag.pref]);
}

class GmViewPartyTest : public GmViewRouteTest {
protected:
    static constexpr uint32_t PARTY = 4;
    static void MakeOwnParty(std::vector<PartyCliHero> heroes = {}) {
        auto party = std::make_unique<PartyCliParty>();
        party->partyId = PARTY;
        party->players = {{PLAYER, 0, 0}, {PARTNER, 0, 0}};
        party->heroes = std::move(heroes);
        PartyCliContext& context = PartyCliCtx();
        if (context.parties.size() <= PARTY)
            context.parties.resize(PARTY + 1);
        context.own = party.get();
        context.parties[PARTY] = std::move(party);
    }
};

TEST_F(GmViewPartyTest, ThePlayersPartyWindowFollowsTheOwnPartyAndTheToggle) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
    GmViewTogglePartyWindow(m_view);
    EXPECT_FALSE(Child(GM_CONTROL_PARTY_MAIN)) << "no party: no window";
    MakeOwnParty({{60, PLAYER, 5, {}, 0}, {61, PARTNER, 6, {}, 0}});
    const uint32_t own[2] = {PARTY, PLAYER};
    Send(UI_MSG_PARTY_OWN_PARTY, own);
    const uint32_t window = Child(GM_CONTROL_PARTY_MAIN);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameIsNamed(window, u"Party"));
    // The own heroes got commanders, the partner's did not.
    EXPECT_TRUE(GmHeroCommanderFind(5));
    EXPECT_FALSE(GmHeroCommanderFind(6));
    // The event makes the window again.
    Send(UI_MSG_PARTY_OWN_PARTY, own);
    EXPECT_NE(Child(GM_CONTROL_PARTY_MAIN), window);
    // In a game map the toggle destroys and makes it.
    GmViewTogglePartyWindow(m_view);
    EXPECT_FALSE(Child(GM_CONTROL_PARTY_MAIN));
    GmViewTogglePartyWindow(m_view);
    EXPECT_TRUE(Child(GM_CONTROL_PARTY_MAIN));
}

TEST_F(GmViewPartyTest, InAnOutpostTheToggleKeepsTheWindowAndEnteringHidesIt) {
    const uint32_t mission = gmtestkit::MissionWhere(
        [](const uint32_t* w) { return (w[CONST_MISSION_WORD_FLAGS] & 0x80000) != 0; });
    ASSERT_LT(mission, MISSIONS);
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, mission}));
    MakeOwnParty();
    const uint32_t own[2] = {PARTY, PLAYER};
    Send(UI_MSG_PARTY_OWN_PARTY, own);
    const uint32_t window = Child(GM_CONTROL_PARTY_MAIN);
    ASSERT_TRUE(window);
    GmViewTogglePartyWindow(m_view);
    EXPECT_EQ(Child(GM_CONTROL_PARTY_MAIN), window);
    const uint32_t entering[1] = {1};
    Send(UI_MSG_PARTY_ENTERING, entering);
    EXPECT_FALSE(FrameIsShown(window));
    const uint32_t left[1] = {0};
    Send(UI_MSG_PARTY_ENTERING, left);
    EXPECT_TRUE(FrameIsShown(window));
    // Not entering, in battle mode as leader and without the error dialog: the battle window.
    PartyCliCtx().stateFlags |= PARTY_STATE_BATTLE_MODE | PARTY_STATE_LEADER;
    Send(UI_MSG_PARTY_ENTERING, left);
    EXPECT_TRUE(Dialog(DLG_PARTY_BATTLE));
}

TEST_F(GmViewPartyTest, AnObserverSpawnsPartyWindowsUpToTheTeamCount) {
    MissionTeamTable& teams = MissionCliGetContext()->teams;
    for (uint32_t party = 1; party <= 3; ++party)
        teams.Add(party, party);
    PrefSetFlag(36, 1);
    ASSERT_TRUE(Enter({true, MISSION_MAP_GAME}));
    PartyCliCtx().stateFlags |= PARTY_STATE_FLAG8;
    Send(UI_MSG_PARTY_FLAG8, nullptr);
    const uint32_t main = Child(GM_CONTROL_PARTY_MAIN);
    ASSERT_TRUE(main);
    EXPECT_TRUE(FrameIsShown(main));
    EXPECT_TRUE(Dialog(DLG_MAP_WINDOW));
    const PtDetachRecord record = {0, 0, 24, 24, 2}; // the panel's: rectangle and party
    auto spawn = [&](uint32_t from) {
        FrameNotify(from, GM_PARTY_NOTIFY_SPAWN, reinterpret_cast<uintptr_t>(&record), 0);
    };
    // Three teams, the main window shown: two more.
    for (int i = 0; i < 3; ++i)
        spawn(main);
    EXPECT_EQ(GmViewSpawnedPartyCount(m_view), 2u);
    EXPECT_EQ(GmViewGetState().spawnedPartyCount, 2);
    // The main window closed: hidden, and room for one more; the preference stays on while
    // spawned windows are open.
    FrameNotify(main, GM_PARTY_NOTIFY_CLOSE, 0, 0);
    EXPECT_FALSE(FrameIsShown(main));
    EXPECT_EQ(PrefGetFlag(36), 1u);
    spawn(FrameGetChild(m_view, GM_CONTROL_PARTY_SPAWNED));
    EXPECT_EQ(GmViewSpawnedPartyCount(m_view), 3u);
    spawn(main);
    EXPECT_EQ(GmViewSpawnedPartyCount(m_view), 3u);
    // The toggle shows the main window again and the spawned ones with it; then hides all.
    GmViewTogglePartyWindow(m_view);
    EXPECT_TRUE(FrameIsShown(main));
    GmViewTogglePartyWindow(m_view);
    EXPECT_FALSE(FrameIsShown(main));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_CONTROL_PARTY_SPAWNED)));
    EXPECT_EQ(PrefGetFlag(36), 0u);
    // A spawned window's close counts it out.
    FrameNotify(FrameGetChild(m_view, GM_CONTROL_PARTY_SPAWNED), GM_PARTY_NOTIFY_CLOSE, 0, 0);
    EXPECT_EQ(GmViewGetState().spawnedPartyCount, 2);
    // The main window asks for the mission selection; a spawned one may not.
    // The party client's offered lists: missions, then foe options of three words.
    const std::vector<uint32_t> missions = {5}, foes = {1, 838, 839};
    const PartyCliChoices choice = {&missions, &foes};
    FrameNotify(main, GM_PARTY_NOTIFY_SELECT_MISSION, reinterpret_cast<uintptr_t>(&choice), 0);
    EXPECT_TRUE(Dialog(DLG_SELECT_MISSION));
    EXPECT_DEATH(FrameNotify(FrameGetChild(m_view, GM_CONTROL_PARTY_SPAWNED),
                             GM_PARTY_NOTIFY_SELECT_MISSION, 0, 0),
                 "param.controlId != CONTROL_PARTY_SPAWNED");
}

TEST_F(GmViewPartyTest, TheRedirectPopupAndTheTravelError) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    Send(UI_MSG_PARTY_REDIRECT, nullptr);
    const uint32_t redirect = Child(GM_CONTROL_PARTY_REDIRECT);
    ASSERT_TRUE(redirect);
    EXPECT_TRUE(FrameIsNamed(redirect, u"DlgRedirect"));
    Send(UI_MSG_PARTY_REDIRECT, nullptr);
    EXPECT_NE(Child(GM_CONTROL_PARTY_REDIRECT), redirect);
    const PartyCliTravelEvent travel = {80, 8, TextEncode(1207)};
    Send(UI_MSG_PARTY_TRAVEL_RESULT, &travel);
    EXPECT_FALSE(Child(GM_CONTROL_FOREIGN)) << "only for the leader";
    PartyCliCtx().stateFlags |= PARTY_STATE_LEADER;
    const PartyCliTravelEvent other = {80, 7, TextEncode(1207)};
    Send(UI_MSG_PARTY_TRAVEL_RESULT, &other);
    EXPECT_FALSE(Child(GM_CONTROL_FOREIGN));
    Send(UI_MSG_PARTY_TRAVEL_RESULT, &travel);
    ASSERT_TRUE(Child(GM_CONTROL_FOREIGN));
    // Its answer opens the battle window in battle mode.
    PartyCliCtx().stateFlags |= PARTY_STATE_BATTLE_MODE;
    FrameNotify(Child(GM_CONTROL_FOREIGN), 6, 0, 0);
    EXPECT_TRUE(Dialog(DLG_PARTY_BATTLE));
}

// The deck builder opens on statistic 9 reaching 2, except where the mission says not to; a
// new player's first item opens the inventory in the first world only, once.
TEST_F(GmViewRouteTest, TheDeckHintAndTheFirstItem) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    SendValue(UI_MSG_CHAR_STAT, 9);
    EXPECT_FALSE(Dialog(DLG_DECK_BUILDER)) << "the statistic is not 2";
    CharCliCtx().stat[9][1] = 2;
    SendValue(UI_MSG_CHAR_STAT, 8);
    EXPECT_FALSE(Dialog(DLG_DECK_BUILDER)) << "another statistic";
    SendValue(UI_MSG_CHAR_STAT, 9);
    EXPECT_TRUE(Dialog(DLG_DECK_BUILDER));

    AddItem(ITEM, 0, 0);
    const uint32_t acquired[1] = {ITEM};
    PrefSetFlag(48, 1);
    Send(GM_EVENT_ITEM_ACQUIRED, acquired);
    EXPECT_EQ(PrefGetFlag(48), 0u);
    EXPECT_FALSE(Dialog(DLG_INVENTORY)) << "outside the first world only the flag goes";
}

// A shortcut icon's click runs its item; dropped on the bar it goes, its record says so; dropped
// elsewhere it is made again at the point.
TEST_F(GmViewRouteTest, StartMenuIconsRunAreRemovedAndMoved) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    GmStartMenuForceAvailableForTest(true, 1u << START_MENU_ITEM_FRIENDS);
    const uint32_t item = START_MENU_ITEM_FRIENDS;
    const uint32_t code = GM_CONTROL_START_MENU_WINDOW_FIRST + item;
    GmStartMenuPlaceIcon(item, m_view, code, {100, 100});
    ASSERT_TRUE(Child(code));
    FrameNotify(Child(code), GM_START_MENU_NOTIFY_COMMAND, 0, 0);
    EXPECT_TRUE(Dialog(DLG_FRIENDS));
    const FramePoint at = {300, 200};
    FrameNotify(Child(code), GM_START_MENU_NOTIFY_DROPPED, reinterpret_cast<uintptr_t>(&at), 0);
    Advance();
    FramePoint pos = {0, 0};
    FrameGetRect(Child(code), &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 300);
    EXPECT_EQ(pos.y, 200);
    FrameNotify(Child(code), GM_START_MENU_NOTIFY_RESET, 0, 0);
    EXPECT_FALSE(Child(code));
    EXPECT_FALSE(GmStartMenuHasIcon(item));
}

} // namespace

} // namespace gmviewroute_test
