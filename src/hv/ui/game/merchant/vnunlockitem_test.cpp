/*
 * Tests an unlock page end to end: the fixture seeds items, points and professions into the client
 * contexts, creates the page, and then drives it with the broadcasts and button notifications it
 * would get in play. Results are read back from the page's child frames and from the messages the
 * test kit recorded as sent. Items and an answer listing them must be in place before an entry can
 * be picked, and a pick must come before an unlock. The contexts are shared by the tests, so what
 * a test puts into professions and features is cleared after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/item/itemname.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnunlockitem_test {

namespace {

// Child codes are unique only among one parent's children: UI_ codes belong to the page, SECTION_
// codes to a list section and ENTRY_TAG to an entry. That is why UI_BTN_UNLOCK and SECTION_LIST
// can both be 1.
enum : uint32_t {
    UI_BTN_UNLOCK = 1,
    UI_DIALOG = 3,
    UI_DETAIL = 4,
    UI_LIST = 5,
    UI_PRICE = 7,
    // The first of a run of consecutive codes, one for each type button, so the button at index 8
    // is child 17.
    UI_FIRST_TYPE = 9,
    SECTION_HEADING = 0,
    SECTION_LIST = 1,
    ENTRY_TAG = 4,
};

class VnUnlockItemTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        // The controlled agent gets profession 5, which makes section 5 the player's own in the
        // grouping test.
        CharCliCtx().professions = {{CharCliAgentGetControlled(), 5, 0, 0, 0}};
    }
    void TearDown() override {
        CharCliCtx().professions.clear();
        // One test grants a free unlock here; left in place it would enable the button in later
        // tests whatever the points.
        AccountCliGetContext()->features.clear();
        VnTest::TearDown();
    }
    // A component of a profession for a target type at an unlock price (0: unlocked already).
    static void Component(uint32_t id, uint32_t profession, uint32_t target, uint32_t price,
                          uint32_t type = ITEM_TYPE_COMPONENT) {
        vntest::ItemSpec spec;
        spec.type = type;
        ItemCliItem* item = AddItem(id, spec);
        item->profession = uint8_t(profession);
        // The modifier id sits from bit 20 up and the target type from bit 8, so target 27 adds 27
        // << 8, or 0x1B00, below the id.
        item->codes.insert(item->codes.begin(),
                           (uint32_t(ITEM_MOD_TARGET_TYPE) << 20) | (target << 8));
        // The price uses the low bits unshifted. A price of 0 adds no code at all, and the page
        // takes the missing code to mean unlocked.
        if (price)
            item->codes.insert(item->codes.begin(),
                               (uint32_t(ITEM_MOD_UNLOCK_VALUE) << 20) | price);
    }
    // Setting the stat alone would not reach an open page; the broadcast makes it look again. The
    // stat's index 11 travels as the pointer value itself, not as an address to read.
    static void Points(uint32_t points) {
        CharCliCtx().stat[11][1] = points;
        FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(11)), nullptr);
    }
    // The description is a local passed by address, so the pointer is good only while FrameCreate
    // runs.
    uint32_t Open() {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_UNLOCK_ITEM);
        m_page = FrameCreate(m_parent, 0, 0, VnUnlockItemProc, reinterpret_cast<uintptr_t>(&desc),
                             nullptr);
        return m_page;
    }
    // Plays the server's list of unlockable items. The event only points into the vector, so it is
    // valid just for the broadcast. Service 15 is the one the page listens to; another number lets
    // a test check that foreign answers are ignored.
    static void Answer(std::vector<uint32_t> items, uint32_t service = 15) {
        const CharCliIntListEvent answer = {service, uint32_t(items.size()), items.data()};
        FrameBroadcastMsg(UI_MSG_CHAR_INT_LIST, &answer, nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Section(uint32_t code) const {
        return CtlFrameListGetItemFrameId(Child(UI_LIST), code);
    }
    // Walks the list in display order, each step asking for the item after the last code found.
    // The frame is zeroed before each search so that one which finds nothing ends the loop.
    std::vector<uint32_t> Sections() const {
        std::vector<uint32_t> codes;
        uint32_t frame = 0, code = 0;
        CtlFrameListFindItem(Child(UI_LIST), CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            codes.push_back(code);
            frame = 0;
            CtlFrameListFindItem(Child(UI_LIST), CTL_FRAMELIST_AFTER, code, &frame, &code);
        }
        return codes;
    }
    // Tells whether a section is expanded, by asking its heading. Open() without an argument
    // creates the page instead, so Open(0) is a query about section 0.
    bool Open(uint32_t section) const {
        uint32_t open = 0;
        FrameSendMsg(FrameGetChild(Section(section), SECTION_HEADING), UI_GROUP_MSG_IS_OPEN,
                     nullptr, &open);
        return open != 0;
    }
    uint32_t Entry(uint32_t section, uint32_t item) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Section(section), SECTION_LIST), item);
    }
    void Pick(uint32_t section, uint32_t item) const {
        FrameNotify(Entry(section, item), VN_ITEM_NOTIFY_CLICK, 0, 0);
    }
    uint32_t Selected(uint32_t section) const {
        uint32_t item = 0;
        FrameSendMsg(Section(section), VN_UNLOCK_SECTION_MSG_GET_SELECTED, nullptr, &item);
        return item;
    }
    bool Enabled() const { return FrameIsEnabled(Child(UI_BTN_UNLOCK)) != 0; }
    // The text is compared in its coded form, so expectations are built with TextEncodeParams and
    // not with displayed words.
    std::u16string PriceText() const {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(Child(UI_PRICE), 0), &text);
        return text;
    }
    // Collects the 32-bit value that follows the first four bytes of each recorded message 57, in
    // sending order.
    std::vector<uint32_t> Dialogs() {
        std::vector<uint32_t> values;
        for (const auto& r : SentChar(57))
            values.push_back(LoadU32(&r[4]));
        return values;
    }
    uint32_t m_page = 0;
};

TEST_F(VnUnlockItemTest, TypeButtonsAskForTheirTypeAndShowTheirArt) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(CtlBtnIsChecked(Child(UI_FIRST_TYPE))) << "type 0 starts checked";
    FrameNotify(Child(UI_FIRST_TYPE + 8), CTL_BTN_NOTIFY_CHECKED, 0, 0); // type 36
    // The low byte 0x24 is type 36 and the top byte 0x0F is 15, the service number the answers
    // carry.
    EXPECT_EQ(Dialogs(), std::vector<uint32_t>{0x0F000024});
    // The rows follow the button order and the image base grows by two per row: type 36 is at
    // index 8, so its base is 16, and its button is UI_FIRST_TYPE + 8.
    const uint32_t bases[][2] = {{0, 0},   {27, 2},  {2, 4},   {15, 6},  {5, 8},   {26, 10},
                                 {32, 12}, {35, 14}, {36, 16}, {40, 18}, {12, 20}, {22, 22}};
    for (const auto& row : bases)
        EXPECT_EQ(VnUnlockItemTypeImageBase(row[0]), row[1]) << row[0];
    EXPECT_DEATH(VnUnlockItemTypeImageBase(1), "ITEM_TYPE_IMAGE_INDICES");
    const auto one = [](uint32_t text) {
        const std::u16string inner = TextEncode(text);
        return std::u16string(TextEncodeParams(54505, TEXT_PARAM_CODED1, inner.c_str(), 0u));
    };
    EXPECT_EQ(VnUnlockItemTypeTip(40), one(39906));
    // Type 12 has two names, each wrapped on its own and then joined by text 54506. Both strings
    // are named so that their buffers outlive the call that takes the raw pointers.
    const std::u16string a = one(39659), b = one(39661);
    EXPECT_EQ(VnUnlockItemTypeTip(12), TextEncodeParams(54506, TEXT_PARAM_CODED1, a.c_str(),
                                                        TEXT_PARAM_CODED1 + 1, b.c_str(), 0u));
}

TEST_F(VnUnlockItemTest, ComponentsAreGroupedByProfessionOwnAndNoneExpanded) {
    Component(201, 0, 0, 50);
    Component(202, 3, 0, 50);
    Component(203, 5, 0, 50);
    Component(204, 5, 0, 50);
    Component(205, 14, 0, 50);   // a profession past the table: section 0
    Component(206, 3, 0, 50, 2); // not a component: skipped
    Component(207, 11, 0, 50);   // no profession: section 0
    ASSERT_TRUE(Open());
    Answer({201, 202, 203, 206, 204, 205, 207});
    EXPECT_EQ(Sections(), (std::vector<uint32_t>{0, 3, 5}));
    EXPECT_TRUE(Open(0));
    EXPECT_FALSE(Open(3));
    EXPECT_TRUE(Open(5)) << "the player's own";
    for (uint32_t item : {201u, 205u, 207u})
        EXPECT_TRUE(Entry(0, item)) << item;
    EXPECT_TRUE(Entry(5, 204));
    EXPECT_FALSE(Entry(3, 206));

    // Professions 2 and 4 would give two sections under target 0. With targets 27 and 5 the
    // profession no longer matters and both items land in section 0.
    Component(210, 2, 27, 50);
    Component(211, 4, 5, 50);
    Answer({210, 211});
    EXPECT_EQ(Sections(), std::vector<uint32_t>{0}) << "non-zero targets: one section";
    EXPECT_FALSE(FrameGetChild(Section(0), SECTION_HEADING)) << "without a heading";
    Answer({201}, 16);
    EXPECT_TRUE(Entry(0, 210)) << "another service's answer";
}

TEST_F(VnUnlockItemTest, PricesByTargetTypeAndTheUnlockedOnesCannotBeBought) {
    // The rows probe the edges: 2 and 41 still cost kind 1, while their neighbours 1 and 42 fall
    // to kind 4, as does the out-of-range ITEM_TYPES.
    const uint32_t kinds[][2] = {{0, 0},  {2, 1}, {24, 1}, {35, 1},
                                 {41, 1}, {1, 4}, {42, 4}, {ITEM_TYPES, 4}};
    for (const auto& row : kinds)
        EXPECT_EQ(VnUnlockItemCostKind(row[0]), row[1]) << row[0];
    Component(201, 0, 0, 50);
    Component(202, 0, 0, 0);
    Component(203, 0, 27, 80);
    Points(60);
    ASSERT_TRUE(Open());
    Answer({201, 202});
    Pick(0, 202);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(0, 202), ENTRY_TAG))) << "unlocked already";
    EXPECT_FALSE(FrameIsShown(Child(UI_PRICE)));
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(VnItemGetItemId(Child(UI_DETAIL)), 202u);
    Pick(0, 201);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(0, 201), ENTRY_TAG)));
    EXPECT_TRUE(FrameIsShown(Child(UI_PRICE)));
    EXPECT_EQ(PriceText(), TextEncodeParams(1075, TEXT_PARAM_NUM1, 50u, 0u));
    EXPECT_TRUE(Enabled());
    // One point short of the price of 50, where the 60 set earlier was enough.
    Points(49);
    EXPECT_FALSE(Enabled());
    // A free unlock of the kind pays instead.
    AccountCliGetContext()->features = {{5, 1, 0}};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE, nullptr, nullptr);
    EXPECT_TRUE(Enabled());

    FrameNotify(Child(UI_BTN_UNLOCK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const auto sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, 15u);
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{201});
    // The button stays disabled while the request is pending, so a second click cannot send it
    // again; the failure result below enables it once more.
    EXPECT_FALSE(Enabled());
    const uint32_t failed[2] = {15, 2};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(UI_DIALOG));
    EXPECT_TRUE(Enabled());
}

TEST_F(VnUnlockItemTest, TheUnlockedItemReplacesTheOldInPlaceAndStaysSelected) {
    Component(201, 0, 0, 50);
    Component(202, 0, 0, 50);
    Component(203, 0, 0, 50);
    Component(301, 0, 0, 0);
    Points(100);
    ASSERT_TRUE(Open());
    Answer({201, 202, 203});
    Pick(0, 202);
    FrameNotify(Child(UI_BTN_UNLOCK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // Discards the sounds made so far, so that the next check sees only what the completed
    // purchase plays.
    Sounds();
    const uint32_t done[1] = {15};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{144759});
    // The service, the old item and the new one: 301 takes the place of 202.
    const uint32_t replaced[3] = {15, 202, 301};
    FrameBroadcastMsg(UI_MSG_CHAR_UNLOCK_ITEM_VALUE, replaced, nullptr);
    EXPECT_FALSE(Entry(0, 202));
    ASSERT_TRUE(Entry(0, 301));
    // Looking for the entry after 201 proves the position: had 301 been appended, 203 would be
    // found here.
    uint32_t frame = 0, code = 0;
    CtlFrameListFindItem(FrameGetChild(Section(0), SECTION_LIST), CTL_FRAMELIST_AFTER, 201, &frame,
                         &code);
    EXPECT_EQ(code, 301u) << "in the old place";
    EXPECT_EQ(Selected(0), 301u);
    EXPECT_EQ(VnItemGetItemId(Child(UI_DETAIL)), 301u);
    EXPECT_FALSE(Enabled()) << "unlocked now";
}

} // namespace

} // namespace vnunlockitem_test
