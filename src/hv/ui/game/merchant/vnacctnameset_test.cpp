/*
 * Tests the merchant page that sets the account name, driving it through frame messages and
 * checking its list, its buttons and what it sends. The fixture replaces the account's character
 * records and the broadcast hook with plain functions, which carry no user data, so they share
 * their state through the function-local statics behind Characters() and Chat(). A test fills in
 * the characters and names first and opens the page afterwards, then uses the helpers to select,
 * type and read the result. SetUp clears the statics, because they outlive a single test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliint.h"
#include "hv/comm/commapi.h"
#include "hv/merchant/vnapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/controls/uivendorservices.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnacctnameset_test {

namespace {

// Child codes under three different parents: AN_ on the page, ENTRY_MARKER on a list entry, DLG_
// on the confirmation dialog. Values may therefore repeat, as with AN_LIST and DLG_EDIT, and a
// code only has meaning with the right parent.
enum : uint32_t {
    AN_LIST = 1,
    AN_BTN_CONFIRM = 3,
    AN_CONFIRM = 4,
    AN_DIALOG = 5,
    ENTRY_MARKER = 2,
    DLG_EDIT = 1,
    DLG_BTN_OK = 2,
    DLG_BTN_CANCEL = 3,
};
constexpr uint32_t PLAYER_ID = 7;

struct Character {
    std::u16string name;
    bool hidden;
};
std::vector<Character>& Characters() {
    static std::vector<Character> s_characters;
    return s_characters;
}
bool Source(unsigned index, uint8_t record[132]) {
    // A false return marks the end for a caller that counts the index up from 0.
    if (index >= Characters().size())
        return false;
    // Zeroing first terminates the name: "Zed" fills bytes 24 to 29 and bytes 30 and 31 stay 0. A
    // name of 20 units ends at byte 63, with zeros still following it.
    std::fill(record, record + 132, 0);
    StoreU32(record, Characters()[index].hidden ? 1 : 0);
    for (size_t i = 0; i < Characters()[index].name.size() && i < 20; ++i)
        StoreU16(record + 24 + 2 * i, Characters()[index].name[i]);
    return true;
}

std::vector<std::u16string>& Chat() {
    static std::vector<std::u16string> s_chat;
    return s_chat;
}
// Keeps a copy of the text, so the entry stays valid after the broadcast's argument is gone.
void RecordChat(uint32_t id, const void* arg, void*) {
    if (id == UI_MSG_CHAT_LINE)
        Chat().push_back(static_cast<const CommChatLine*>(arg)->codedText);
}

class VnAcctNameTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        Characters().clear();
        Chat().clear();
        VnAcctNameSetCharacterSourceForTest(Source);
        CommCliSetBroadcastForTest(RecordChat);
        // Has to be the id the tests pass to CharCliPlayerSetName, since this ties the stored name
        // to the player.
        MissionCliGetContext()->playerId = PLAYER_ID;
        VnServicesInstall(); // the order of account names
    }
    // Undoes in reverse spirit what SetUp and AccountName left in process-wide state, before the
    // base fixture is torn down; a leftover account name would mark entries in the next test.
    void TearDown() override {
        VnAcctNameSetCharacterSourceForTest(nullptr);
        CommCliSetBroadcastForTest(nullptr);
        MissionCliGetContext()->playerId = 0;
        CharCliCtx().hasAcctName = false;
        UiVendorServicesInstall(nullptr);
        VnTest::TearDown();
    }
    static void AccountName(const char16_t* name) {
        CharCliCtx().hasAcctName = true;
        CharCliCtx().acctName = name;
    }
    uint32_t Open() {
        // The description is a local, so the pointer handed to the page is good only until Open
        // returns.
        VnTabDesc desc = Desc(CHAR_TRANSACTION_ACCOUNT_NAME_SET);
        m_page = FrameCreate(m_parent, 0, 0, VnAcctNameSetProc, reinterpret_cast<uintptr_t>(&desc),
                             nullptr);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // The names in list order, the account name's entry marked with '*'.
    std::vector<std::u16string> Listed() const {
        std::vector<std::u16string> names;
        uint32_t frame = 0, code = 0;
        CtlFrameListFindItem(Child(AN_LIST), CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            std::u16string name;
            FrameSendMsg(frame, VN_ACCOUNT_ITEM_MSG_GET_NAME, nullptr, &name);
            names.push_back(name + (FrameGetChild(frame, ENTRY_MARKER) ? u"*" : u""));
            // Reset so that a search which finds nothing and leaves the outputs alone still ends
            // the loop.
            frame = 0;
            CtlFrameListFindItem(Child(AN_LIST), CTL_FRAMELIST_AFTER, code, &frame, &code);
        }
        return names;
    }
    void Select(const std::u16string& name) const {
        uint32_t frame = 0, code = 0;
        CtlFrameListFindItem(Child(AN_LIST), CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            std::u16string listed;
            FrameSendMsg(frame, VN_ACCOUNT_ITEM_MSG_GET_NAME, nullptr, &listed);
            if (listed == name) {
                CtlFrameListSetSelection(Child(AN_LIST), code);
                return;
            }
            frame = 0;
            CtlFrameListFindItem(Child(AN_LIST), CTL_FRAMELIST_AFTER, code, &frame, &code);
        }
        // Records a failure without stopping the test, so the steps after it run with the old
        // selection.
        ADD_FAILURE() << "not listed";
    }
    bool ConfirmEnabled() const { return FrameIsEnabled(Child(AN_BTN_CONFIRM)) != 0; }
    // Needs the confirmation dialog open. The change notification is sent explicitly, as the OK
    // button's state is expected to follow it.
    void Type(const char16_t* text) const {
        const uint32_t edit = FrameGetChild(Child(AN_CONFIRM), DLG_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    uint32_t m_page = 0;
};

// The rows cover the player's own name alone, then a hidden character left out and an own name
// that is also a character listed once, then an own name "Mia (3)" listed and marked as plain
// "Mia".
TEST_F(VnAcctNameTest, TheListHoldsTheCharactersSortedTheAccountNameMarked) {
    struct Case {
        std::vector<Character> characters;
        const char16_t* own;
        const char16_t* account;
        std::vector<std::u16string> listed;
    } cases[] = {
        {{}, u"Ana Bell", nullptr, {u"Ana Bell"}},
        {{{u"Zed", false}, {u"Hidden", true}, {u"Bo", false}}, u"Zed", u"Bo", {u"Bo*", u"Zed"}},
        {{{u"Zed", false}}, u"Mia (3)", u"Mia", {u"Mia*", u"Zed"}},
    };
    for (const Case& c : cases) {
        Characters() = c.characters;
        CharCliPlayerSetName(PLAYER_ID, c.own);
        // Both branches set the flag, so no row depends on the one before it.
        if (c.account)
            AccountName(c.account);
        else
            CharCliCtx().hasAcctName = false;
        ASSERT_TRUE(Open());
        EXPECT_EQ(Listed(), c.listed) << c.listed.size();
        FrameDestroy(m_page);
    }
}

TEST_F(VnAcctNameTest, WithoutTheOwnNameOnlyTheCharactersAreListedUntilItArrives) {
    // Fails without the check: the own plain name is asserted while the server has sent none.
    Characters() = {{u"Zed", false}};
    ASSERT_TRUE(Open());
    EXPECT_EQ(Listed(), std::vector<std::u16string>{u"Zed"});
    // The name is stored before the broadcast, so that it can already be read when the page
    // handles the message.
    CharCliPlayerSetName(PLAYER_ID, u"Ana");
    const uint32_t named[2] = {30, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_AGENT_NAME, named, nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"Ana", u"Zed"}));
}

TEST_F(VnAcctNameTest, TheChosenNameIsTypedAgainBeforeItIsSent) {
    Characters() = {{u"Bo", false}, {u"Zed", false}};
    CharCliPlayerSetName(PLAYER_ID, u"Zed");
    AccountName(u"Bo");
    ASSERT_TRUE(Open());
    EXPECT_FALSE(ConfirmEnabled()) << "the account name is selected first";
    // Entry 0 is Bo, the current account name, for which Confirm is disabled.
    FrameNotify(CtlFrameListGetItemFrameId(Child(AN_LIST), 0), VN_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
    EXPECT_FALSE(Child(AN_CONFIRM)) << "a double click acts only while Confirm is enabled";
    Select(u"Zed");
    EXPECT_TRUE(ConfirmEnabled());

    FrameNotify(Child(AN_BTN_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(Child(AN_CONFIRM));
    // Confirm stays disabled while the dialog is open, and cancelling enables it again.
    EXPECT_FALSE(ConfirmEnabled());
    const uint32_t ok = FrameGetChild(Child(AN_CONFIRM), DLG_BTN_OK);
    EXPECT_FALSE(FrameIsEnabled(ok));
    // A matching beginning is not enough; OK needs the whole name.
    Type(u"Ze");
    EXPECT_FALSE(FrameIsEnabled(ok));
    Type(u"Zed");
    EXPECT_TRUE(FrameIsEnabled(ok));
    FrameNotify(FrameGetChild(Child(AN_CONFIRM), DLG_BTN_CANCEL), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(Child(AN_CONFIRM));
    EXPECT_TRUE(ConfirmEnabled());
    EXPECT_TRUE(SentChar(76).empty()) << "cancelled: nothing sent";

    FrameNotify(CtlFrameListGetItemFrameId(Child(AN_LIST), 1), VN_ITEM_NOTIFY_DOUBLE_CLICK, 0, 0);
    ASSERT_TRUE(Child(AN_CONFIRM)) << "a double click opens it";
    Type(u"Zed");
    FrameNotify(FrameGetChild(Child(AN_CONFIRM), DLG_BTN_OK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(Child(AN_CONFIRM));
    const auto sent = SentChar(76);
    ASSERT_EQ(sent.size(), 1u);
    // The message has a zero word at byte 4 and the name as 16-bit units from byte 8.
    EXPECT_EQ(LoadU32(&sent[0][4]), 0u);
    EXPECT_EQ(LoadU16(&sent[0][8]), u'Z');
    // Disabled while the answer is outstanding; the failure broadcast below enables it again for a
    // second attempt.
    EXPECT_FALSE(ConfirmEnabled());

    const uint32_t failed[2] = {0, 3};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(AN_DIALOG));
    EXPECT_TRUE(ConfirmEnabled());
    FrameNotify(Child(AN_BTN_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Type(u"Zed");
    FrameNotify(FrameGetChild(Child(AN_CONFIRM), DLG_BTN_OK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // The result is dropped so that the later read shows only what the closing broadcast causes.
    Notes();
    const uint32_t done[1] = {0};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    // Chat is cleared only in SetUp, so a count of one also shows that the failed attempt wrote no
    // line.
    ASSERT_EQ(Chat().size(), 1u);
    EXPECT_EQ(Chat()[0], TextEncodeParams(58769, TEXT_PARAM_STR1, u"Zed", 0u));
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, VN_PAGE_NOTIFY_CLOSE);
}

TEST_F(VnAcctNameTest, TheTypedNameCountsItsFirstTwentyCharacters) {
    const std::u16string twenty = u"Abcdefghijklmnopqrst";
    Characters() = {{twenty, false}};
    CharCliPlayerSetName(PLAYER_ID, twenty.c_str());
    ASSERT_TRUE(Open());
    // No Select is needed: the first entry is selected on opening and, with no account name set,
    // Confirm is already enabled.
    FrameNotify(Child(AN_BTN_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(Child(AN_CONFIRM));
    Type(twenty.c_str());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Child(AN_CONFIRM), DLG_BTN_OK)));
    // Differs from the listed name only in the twentieth character, so a comparison that stopped
    // at 19 would wrongly enable OK.
    Type(u"Abcdefghijklmnopqrsx");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Child(AN_CONFIRM), DLG_BTN_OK))) << "the last one";
}

} // namespace

} // namespace vnacctnameset_test
