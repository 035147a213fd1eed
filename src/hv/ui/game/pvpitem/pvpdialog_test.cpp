/*
 * Drives the PvP item dialog through frame messages and notices, then checks which controls appear
 * and which requests go out, compared as lists of 32-bit words. The fixture builds one player with
 * a character inventory and a hero inventory. A test opens the dialog, lets the unlocks and the
 * equip record arrive, picks an item on a page and clicks create. Opening already sends a request,
 * so tests that count what a click sends call Sent() just before it to drain the earlier ones.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/book/testkit/booktest.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"

namespace {

using namespace booktest;

constexpr uint32_t DLG_PLAYER = 3;
constexpr uint32_t DLG_CHARACTER = 30;
constexpr uint32_t DLG_HERO = 40;
constexpr uint32_t DLG_HERO_INVENTORY = 8;
constexpr uint32_t BOOTS = 3; // page type 3: item type 16, slot 4
constexpr uint32_t FITTING_BOOTS = 279;
constexpr uint32_t BOOTS_SLOT_ID = 4;

// Answers message 70 with the character's agent, so the dialog starts on the character rather than
// the hero. The out pointer may be null, and the message still counts as handled.
uint32_t DialogRoster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == 70) {
        if (out)
            *static_cast<uint32_t*>(out) = DLG_CHARACTER;
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

const PvpServices DIALOG_SERVICES = {
    DialogRoster,
    [](uint32_t agent) -> uint32_t {
        // Maps an agent to its inventory id: 30 gives the owner's inventory, 40 gives 8, and any
        // other agent gives 0.
        return agent == DLG_CHARACTER ? invtest::OWNER : agent == DLG_HERO ? DLG_HERO_INVENTORY : 0;
    },
    [](uint32_t, uint32_t) { return PVP_TEXT_NONE; }};

// The character's inventory has an empty equip bag and neither inventory has an equip record yet,
// so create stays disabled after Open until a test delivers the data.
class PvpDialogTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        PvpServicesInstall(&DIALOG_SERVICES);
        MissionCliGetContext()->playerId = DLG_PLAYER;
        MissionCliGetContext()->contentMasks[1] = 0x7FFFFFFF;
        CharCliContext& chars = CharCliCtx();
        // Players are indexed by id, so the array needs DLG_PLAYER + 1 entries before entry 3 can
        // be written.
        chars.players.resize(DLG_PLAYER + 1);
        chars.players[DLG_PLAYER].agent = DLG_CHARACTER;
        chars.controlledPlayerId = DLG_PLAYER;
        CharCliAttribStateAdd(DLG_CHARACTER, 0, 0);
        CharCliProfessionSet(DLG_CHARACTER, 10, 0, 0);
        CharCliProfessionSet(DLG_HERO, 10, 0, 0);
        m_hero = ItemCliCreateInventory(DLG_HERO_INVENTORY, true);
        ItemCliCreateInventory(invtest::OWNER, false);
        m_equip = ItemCliNewBag(900, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
        // Bag and inventory must point at each other: the bag names its inventory here, and the
        // next line makes it that inventory's equip bag.
        m_equip->inventory = ItemCliFindInventory(invtest::OWNER);
        ItemCliFindInventory(invtest::OWNER)->equip = m_equip;
    }
    void TearDown() override {
        // A test may never have opened a dialog or may have destroyed it already. A live one goes
        // before the services it was created with are uninstalled.
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        PvpServicesInstall(nullptr);
        BookTest::TearDown();
    }
    // The flag has to be in place before FrameCreate, because without it the dialog is created
    // with no pages and no create button. Both cases write the bit, so the result does not depend
    // on an earlier Open.
    void Open(bool altAccess = true) {
        uint32_t& flags = CharCliCtx().players[DLG_PLAYER].appearance.words[4];
        flags = altAccess ? flags | 0x800 : flags & ~0x800u;
        m_dialog = FrameCreate(m_parent, 0x20, 9, PvpItemCreate, 0, nullptr);
        FrameSetRect(m_dialog, {0, 0}, {800, 600});
        Step();
    }
    // Delivers an inventory's equip record; with no entries it is an empty but complete record.
    // Each inner list must fit one row of the record, since the copy checks no length.
    void SpecArrives(ItemCliInventory* inventory, std::vector<std::vector<uint32_t>> entries = {}) {
        inventory->spec = std::make_unique<ItemCliEquipSpec>();
        inventory->spec->count = uint32_t(entries.size());
        for (size_t e = 0; e < entries.size(); ++e)
            std::copy(entries[e].begin(), entries[e].end(), inventory->spec->entries[e]);
        // The record is filled and marked ready before the broadcast, because the message carries
        // only the owner's id and handlers must find the data in the inventory.
        inventory->specReady = true;
        const uint32_t record[1] = {inventory->owner};
        FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, record, nullptr);
    }
    void UnlocksArrive() {
        AccountCliGetContext()->flags |= ACCOUNT_FLAG_PVP_RECEIVED;
        FrameBroadcastMsg(UI_MSG_PVP_UNLOCKS_READY, nullptr, nullptr);
    }
    // Supplies both things the create button waits for, with an empty record for the character.
    // The hero's record is not included.
    void Ready() {
        UnlocksArrive();
        SpecArrives(ItemCliFindInventory(invtest::OWNER));
    }
    uint32_t Pages() { return FrameGetChild(m_dialog, PVP_DLG_PAGES); }
    uint32_t Page(uint32_t type) { return CtlPageGetPageFrame(Pages(), int32_t(type)); }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_dialog, code); }
    // The page is switched first and the notice raised after, so whoever handles the notice
    // already sees the new page as current.
    void ShowPage(uint32_t type) {
        FrameSendMsg(Pages(), CTL_PAGE_MSG_SET_CURRENT,
                     reinterpret_cast<const void*>(uintptr_t(type)), nullptr);
        FrameNotify(Pages(), CTL_PAGE_NOTIFY_CHANGED, type, 0);
    }
    void Pick(uint32_t type, uint32_t item) {
        const uint32_t list = FrameGetChild(Page(type), PVP_PAGE_ITEMS);
        FrameSendMsg(list, PVP_LIST_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(item)),
                     nullptr);
    }
    // The record starts zeroed, so a page with nothing selected reads as item 0 and no upgrades.
    PvpCreationRecord Record(uint32_t type) {
        PvpCreationRecord record = {};
        FrameSendMsg(Page(type), PVP_PAGE_MSG_RECORD, nullptr, &record);
        return record;
    }
    // Puts an item in the worn bag, linked from both sides. The slot must be below ITEM_BAG_SLOTS,
    // and a later call with the same slot replaces the item there.
    void Equip(uint32_t id, uint32_t type, uint32_t flags, uint32_t slot) {
        ItemCliItem* item = m_world->Item(id, type, flags);
        item->holding = m_equip;
        item->slot = uint8_t(slot);
        m_equip->slots[slot] = item;
    }
    void ClickCreate() { FrameNotify(Child(PVP_DLG_CREATE), CTL_BTN_NOTIFY_CLICK, 0, 0); }

    uint32_t m_dialog = 0;
    ItemCliInventory* m_hero = nullptr;
    ItemCliBag* m_equip = nullptr;
};

TEST_F(PvpDialogTest, WithoutTheRecordFlagTheDialogIsEmpty) {
    Open(false);
    EXPECT_FALSE(Pages());
    EXPECT_FALSE(Child(PVP_DLG_CREATE));
}

TEST_F(PvpDialogTest, CreateWaitsForBothTheUnlocksAndTheRecord) {
    Open();
    ASSERT_TRUE(Pages());
    // Opening asks for the character's equip record with request 131, which carries the inventory
    // id.
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{131, invtest::OWNER}}));
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_DLG_CREATE)));
    UnlocksArrive();
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_DLG_CREATE))) << "the record has not come";
    SpecArrives(ItemCliFindInventory(invtest::OWNER));
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_DLG_CREATE)));
    EXPECT_EQ(CtlPageGetCurrent(Pages()), 3) << "no weapon: the fourth page";
}

// The game's colour picker announces its colour as it is made: each page's notices reach the
// dialog before its create button, equip box and note exist.
TEST_F(PvpDialogTest, APickerAnnouncingItsColourAsItIsMadeIsTakenCalmly) {
    const UiGameServices* before = &UiGameGet();
    // Static because the services are installed by pointer, so the table must outlive the call. It
    // is a copy of the current table with one procedure replaced.
    static UiGameServices s_game;
    s_game = UiGameGet();
    s_game.colorPickProc = [](const FrameMsgHdr* hdr, const void* arg, void* out) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_CREATED)
            FrameNotify(hdr->frameId, PVP_LIST_NOTIFY_SELECTED, 0, 0);
        return FrameDefProc(hdr, arg, out);
    };
    UiGameServicesInstall(&s_game);
    Open();
    // The pickers were made during Open, so the old table can return now. Doing it before the
    // ASSERT keeps a failed assertion from leaving the replacement installed for later tests.
    UiGameServicesInstall(before);
    ASSERT_TRUE(Pages());
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_DLG_CREATE))) << "nothing has come yet";
    Ready();
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_DLG_CREATE)));
}

TEST_F(PvpDialogTest, TheWeaponChoosesThePage) {
    Equip(71, 26, 0, 0); // a type of page 0 in the weapon slot
    // No unlocks or record arrive in this test, so the page is chosen from the worn item at
    // opening.
    Open();
    EXPECT_EQ(CtlPageGetCurrent(Pages()), 0);
}

TEST_F(PvpDialogTest, CreationSendsOneRequestWithTheSharedDye) {
    Open();
    Ready();
    ShowPage(BOOTS);
    Pick(BOOTS, FITTING_BOOTS);
    // Unlock 6 upgrades any boots (item type 0) with the first kind.
    AccountCliBitSet(&AccountCliGetContext()->pvp.owned, 6, true);
    FrameSendMsg(FrameGetChild(Page(BOOTS), PVP_PAGE_UPGRADES_A), PVP_LIST_MSG_SELECT,
                 reinterpret_cast<const void*>(uintptr_t(6)), nullptr);
    EXPECT_EQ(Record(BOOTS).upgrades[0], 6u);
    // A dye chosen on the boots page shows on every page.
    FrameNotify(FrameGetChild(Page(BOOTS), PVP_PAGE_PICKER), 6, 2, 0);
    // The notice carried 2 but the record holds 3, and pages whose picker is untouched send 9 in
    // later tests: the record holds a dye colour, not the picker's number.
    EXPECT_EQ(Record(BOOTS).dye, 3u);
    EXPECT_EQ(Record(0).dye, 3u);
    EXPECT_TRUE(FrameIsShown(Child(PVP_DLG_EQUIP))) << "the character's own item";
    Sent();
    ClickCreate();
    ClickCreate(); // the button is disabled now; a second click sends nothing more
    // With one upgrade, 6 fills the low half of the first upgrade word and the rest stays zero,
    // giving the words 6 and 0 after the count of 1.
    const std::vector<std::vector<uint32_t>> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const PvpCreationRecord record = Record(BOOTS);
    EXPECT_EQ(record.pvpItem, FITTING_BOOTS);
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_DLG_CREATE)));
    // The record event enables it again.
    SpecArrives(ItemCliFindInventory(invtest::OWNER));
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_DLG_CREATE)));
    // 132 as the server reads it: inventory, PvP item, upgrade count, the upgrades as 16-bit
    // values two to a word (room for four), dye colour, slot, flag word.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{132, invtest::OWNER, FITTING_BOOTS, 1, 6, 0, 3,
                                              BOOTS_SLOT_ID, 0}));
}

TEST_F(PvpDialogTest, ReplacingAPlainItemAsksFirst) {
    Equip(72, 16, 0, 4); // plain boots worn
    Open();
    Ready();
    ShowPage(BOOTS);
    Pick(BOOTS, FITTING_BOOTS);
    Sent();
    ClickCreate();
    // The click only opens the question; the request waits for the answer.
    EXPECT_TRUE(Sent().empty());
    const uint32_t confirm = Child(PVP_DLG_CONFIRM);
    ASSERT_TRUE(confirm) << "the confirmation asks";
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN6, 0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << "confirming sends without asking again";
    EXPECT_EQ(sent[0][0], 132u);
}

// Both questions are the game's framed dialogs; without the dialog class they would float
// bare over the page with no panel behind their text and buttons.
TEST_F(PvpDialogTest, TheQuestionAndTheNoticeAreFramedDialogs) {
    struct Case {
        uint32_t item;
        uint32_t flags;
        uint32_t code;
        const char* worn;
    };
    // The worn item's flags decide the question: a plain item brings the confirmation, a PvP item
    // with bit 0x10 brings the notice.
    const Case cases[] = {{72, 0, PVP_DLG_CONFIRM, "plain boots"},
                          {73, ITEM_FLAG_PVP | 0x10, PVP_DLG_NOTICE, "made PvP boots"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worn);
        Equip(c.item, 16, c.flags, 4);
        Open();
        Ready();
        ShowPage(BOOTS);
        Pick(BOOTS, FITTING_BOOTS);
        ClickCreate();
        const uint32_t dialog = Child(c.code);
        ASSERT_TRUE(dialog) << "creating over the worn item asks first";
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc)) << "the dialog has no game frame";
        // Each case needs a fresh dialog, and clearing the handle keeps TearDown from using a
        // destroyed frame.
        FrameDestroy(m_dialog);
        m_dialog = 0;
    }
}

TEST_F(PvpDialogTest, UncheckingTheBoxCreatesIntoTheBags) {
    Equip(72, 16, 0, 4);
    Open();
    Ready();
    ShowPage(BOOTS);
    Pick(BOOTS, FITTING_BOOTS);
    CtlBtnSetChecked(Child(PVP_DLG_EQUIP), 0);
    Sent();
    // The request keeps its nine words even with no upgrades: the count is 0 and both upgrade
    // words are still sent as zero.
    ClickCreate();
    EXPECT_FALSE(Child(PVP_DLG_CONFIRM)) << "nothing is replaced: no question";
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{132, invtest::OWNER, FITTING_BOOTS, 0, 0, 0, 9,
                                              PVP_SLOT_NONE, PVP_FLAG_WORD_UNEQUIPPED}))
        << "no upgrade, the first dye, slot 9 and flag word 0xFF";
}

TEST_F(PvpDialogTest, AHerosCreationAlwaysSendsThePageSlot) {
    Open();
    Ready();
    Sent();
    // Choosing the hero in the roster maps agent 40 to inventory 8 and requests that inventory's
    // record, so create is disabled again although the character's record has come.
    FrameNotify(Child(PVP_DLG_ROSTER), 6, DLG_HERO, 0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{131, DLG_HERO_INVENTORY}}));
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_DLG_CREATE))) << "until the hero's record comes";
    SpecArrives(m_hero);
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_DLG_CREATE)));
    ShowPage(1);
    EXPECT_FALSE(FrameIsShown(Child(PVP_DLG_EQUIP))) << "the box is the character's";
    EXPECT_TRUE(FrameIsShown(Child(PVP_DLG_NOTE)));
    Pick(1, 36); // a page-1 item of any profession
    Sent();
    ClickCreate();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{132, DLG_HERO_INVENTORY, 36, 0, 0, 0, 9, 0, 0}))
        << "page 1's slot 0, equipped at once";
}

TEST_F(PvpDialogTest, ARecordPastTheTablesIsIgnored) {
    Open();
    UnlocksArrive();
    // Item 400 and upgrade 500 are past the tables; the second entry is good.
    SpecArrives(ItemCliFindInventory(invtest::OWNER),
                {{4, 400, 1, 500, 0, 0, 0}, {4, FITTING_BOOTS, 1, 500, 0, 0, 0}});
    ShowPage(BOOTS);
    // Nothing was picked here, so the selection comes from the record. The entry with item 400 is
    // dropped whole, while the next keeps item 279 and loses only upgrade 500, which reads as 0.
    EXPECT_EQ(Record(BOOTS).pvpItem, FITTING_BOOTS);
    EXPECT_EQ(Record(BOOTS).upgrades[0], 0u);
}

TEST_F(PvpDialogTest, AProfessionPastTheTableListsNothing) {
    // The client's record refuses such a value; a record holding one anyway lists nothing.
    for (CharCliProfession& record : CharCliCtx().professions)
        if (record.agent == DLG_CHARACTER)
            record.primary = 15;
    Open();
    Ready();
    EXPECT_EQ(Record(BOOTS).pvpItem, 0u);
    // Starts at 1 so that a list which never answers the message fails the check.
    uint32_t has = 1;
    FrameSendMsg(FrameGetChild(Page(BOOTS), PVP_PAGE_ITEMS), PVP_LIST_MSG_HAS_ENTRIES, nullptr,
                 &has);
    EXPECT_EQ(has, 0u);
}

} // namespace
