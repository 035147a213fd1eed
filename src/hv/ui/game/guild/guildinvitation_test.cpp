// Invitations: the lists' buttons by kind and rank, accepting and declining with the pending
// marks, a guest invitation's time left, and the invite box.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtltime.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/guild/guildtest.h"

namespace {

// The helpers find the lists by their child codes and act on them from outside. Requests are read
// back with Sent, which empties its record on each call.
class GuildInvitationTest : public guildtest::GuildTest {
protected:
    void TearDown() override {
        // SetGold leaves an inventory in the item client, which must not carry over to the next
        // test.
        ItemCliReset();
        GuildTest::TearDown();
    }
    // An invitation of the kind from guild 9 "Far Realm" [FR], received now.
    static uint32_t Invite(uint32_t kind, uint32_t minutesElapsed = 0) {
        // Zero-filled because copy writes no terminator: the zeros after the copied characters end
        // each string.
        GuildCliInvitation invitation{};
        std::u16string(u"Far Realm").copy(invitation.guildName, 9);
        std::u16string(u"FR").copy(invitation.tag, 2);
        std::u16string(u"Zed").copy(invitation.inviter, 3);
        invitation.kind = kind;
        invitation.value2 = minutesElapsed;
        Key(invitation.key, 9);
        return GuildCliInvitationReceived(invitation);
    }
    // The list of that kind on the unguilded view or on the guild's invitations page.
    uint32_t List(uint32_t code) const {
        // Follows where the lists are: on a page of their own with a guild, in the window's
        // content without one. The result is 0 when there is no list of that code.
        const uint32_t page = GuildCliGetOwnGuildId() ? Page(GUILD_PAGE_INVITATIONS) : Content();
        return FrameGetChild(page, code);
    }
    uint32_t Rows(uint32_t list) const {
        return CtlViewGetPage(FrameGetChild(list, GUILD_INVLIST_LIST));
    }
    void Select(uint32_t list, uint32_t slot) const { CtlFrameListSetSelection(Rows(list), slot); }
    uint32_t Accept(uint32_t list) const { return FrameGetChild(list, GUILD_INVLIST_ACCEPT); }
    uint32_t Decline(uint32_t list) const { return FrameGetChild(list, GUILD_INVLIST_DECLINE); }
    // Sends the click notice straight from the button, so a test that cares whether the button is
    // enabled checks that separately.
    static void Press(uint32_t button) { FrameNotify(button, CTL_BTN_NOTIFY_CLICK, 0, 0); }
    static void SetGold(uint32_t amount) {
        // Starts from a reset item client, so the amount is the total: 99 and then 100 leave 100,
        // not 199.
        ItemCliReset();
        ItemCliInvAddGold(ItemCliCreateInventory(100, false), amount);
    }
};

TEST_F(GuildInvitationTest, GuestTimeLeft) {
    // The last check of this test shows a total of 480 minutes. 421 elapsed leave 59, still told
    // in minutes; 420 leave 60, the least told in hours; 300 leave 180, which is (180 + 59) / 60 =
    // 3 hours; 481 are past the end and give 0.
    const struct {
        uint32_t elapsed;
        std::u16string text;
    } cases[] = {
        {421, TextEncodeParams(520, TEXT_PARAM_NUM1, 59u, 0)},
        {420, TextEncodeParams(519, TEXT_PARAM_NUM1, 1u, 0)},
        {300, TextEncodeParams(519, TEXT_PARAM_NUM1, 3u, 0)},
        {481, TextEncodeParams(520, TEXT_PARAM_NUM1, 0u, 0)},
    };
    GuildCliSetReady();
    for (const auto& c : cases) {
        const uint32_t slot = Invite(GUILD_INVITE_KIND_GUEST, c.elapsed);
        Open();
        const uint32_t row = CtlFrameListGetItemFrameId(Rows(List(GUILD_INVITES_GUEST)), slot);
        EXPECT_EQ(Coded(FrameGetChild(row, GUILD_INVITATION_TIME)), c.text) << c.elapsed;
        // Gone before the next case, which then opens with its own row alone.
        GuildCliInvitationRemove(slot);
    }
    EXPECT_EQ(GuildGuestMinutesLeft(0, 0, 60000 * 10), 470u) << "time passes after receipt";
}

TEST_F(GuildInvitationTest, ButtonsByKindAndRank) {
    GuildCliSetReady();
    Invite(GUILD_INVITE_KIND_MEMBER);
    Open();
    EXPECT_TRUE(FrameIsShown(Accept(List(GUILD_INVITES_MEMBER))));
    EXPECT_TRUE(FrameIsShown(Decline(List(GUILD_INVITES_MEMBER))));
    EXPECT_FALSE(FrameIsEnabled(Accept(List(GUILD_INVITES_MEMBER)))) << "nothing selected";
    EXPECT_FALSE(FrameIsShown(Decline(List(GUILD_INVITES_GUEST))))
        << "a guest visit is not declined";
    Join(4);
    Open();
    EXPECT_EQ(List(GUILD_INVITES_MEMBER), 0u) << "a guild member sees guest invitations only";
    // The alliance page's list of alliance invitations: the leader's alone.
    Invite(GUILD_INVITE_KIND_ALLIANCE);
    const uint32_t incoming = FrameGetChild(Page(GUILD_PAGE_ALLIANCE), GUILD_ALLIANCE_INVITES);
    ASSERT_TRUE(incoming) << "the first alliance invitation adds the list";
    EXPECT_FALSE(FrameIsShown(Accept(incoming)));
    // The window is not reopened, so the buttons have to appear through the rank event.
    GuildCliSetOwnRank(GUILD_RANK_LEADER);
    EXPECT_TRUE(FrameIsShown(Accept(incoming)));
    EXPECT_TRUE(FrameIsShown(Decline(incoming)));
}

TEST_F(GuildInvitationTest, AcceptIsPendingUntilItsResult) {
    GuildCliSetReady();
    const uint32_t first = Invite(GUILD_INVITE_KIND_MEMBER);
    const uint32_t second = Invite(GUILD_INVITE_KIND_MEMBER);
    Open();
    const uint32_t list = List(GUILD_INVITES_MEMBER);
    Select(list, first);
    EXPECT_TRUE(FrameIsEnabled(Accept(list)));
    // Drops what opening and selecting may have sent, so that the count below is the accept alone.
    Sent();
    Press(Accept(list));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), uint32_t(GUILD_CLI_ACCEPT_INVITATION));
    // The second word of the request is the transaction id, and the row carries the same number as
    // its pending mark.
    const uint32_t id = LoadU32(sent[0].data() + 4);
    EXPECT_EQ(FrameGetUserData(CtlFrameListGetItemFrameId(Rows(list), first)), id);
    Select(list, second);
    EXPECT_FALSE(FrameIsEnabled(Accept(list))) << "one accept at a time";
    EXPECT_TRUE(FrameIsEnabled(Decline(list)));
    // Result takes a code other than 0 as a failure and clears the accept id and the row's mark.
    // The second row is still selected, so its accept button comes back.
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, id, 17);
    EXPECT_TRUE(FrameIsEnabled(Accept(list))) << "the failure frees the list";
    EXPECT_EQ(FrameGetUserData(CtlFrameListGetItemFrameId(Rows(list), first)), 0u);
    Press(Decline(list));
    const auto declined = Sent();
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_EQ(LoadU32(declined[0].data()), uint32_t(GUILD_CLI_DECLINE_INVITATION));
    EXPECT_FALSE(FrameIsEnabled(Decline(list))) << "its row is pending";
}

// Only the left button picks a row, and only its double click accepts.
TEST_F(GuildInvitationTest, TheLeftButtonPicksAndAccepts) {
    GuildCliSetReady();
    const uint32_t slot = Invite(GUILD_INVITE_KIND_MEMBER);
    Open();
    const uint32_t list = List(GUILD_INVITES_MEMBER);
    const uint32_t row = CtlFrameListGetItemFrameId(Rows(list), slot);
    uint32_t picked = 0;
    Sent();
    // The first two fields are the button, 0 for left, and the double-click mark.
    const FrameMouseMsg rightTwice = {1, 1, 0, 0, 1, 2, 0};
    IFrameSend(row, FRAME_MSG_MOUSE_DOWN, &rightTwice, nullptr);
    EXPECT_FALSE(CtlFrameListGetSelection(Rows(list), &picked)) << "the right button picks none";
    EXPECT_TRUE(Sent().empty()) << "nor accepts";
    const FrameMouseMsg leftOnce = {0, 0, 0, 0, 1, 1, 0};
    IFrameSend(row, FRAME_MSG_MOUSE_DOWN, &leftOnce, nullptr);
    ASSERT_TRUE(CtlFrameListGetSelection(Rows(list), &picked)) << "the left button picks";
    EXPECT_EQ(picked, slot);
    // Sent again now that the row is selected and the accept button enabled, so it is the button
    // pressed that stops it and not a missing selection.
    IFrameSend(row, FRAME_MSG_MOUSE_DOWN, &rightTwice, nullptr);
    EXPECT_TRUE(Sent().empty()) << "a right double click does not accept";
    const FrameMouseMsg leftTwice = {0, 1, 0, 0, 1, 1, 0};
    IFrameSend(row, FRAME_MSG_MOUSE_DOWN, &leftTwice, nullptr);
    EXPECT_EQ(Sent().size(), 1u) << "a left double click accepts";
}

TEST_F(GuildInvitationTest, AcceptingAGuestVisitTravels) {
    Enter(guildtest::MissionWhere(
        [](const uint32_t* w) { return w[CONST_MISSION_WORD_WORLD] != 1; }));
    GuildCliSetReady();
    const uint32_t slot = Invite(GUILD_INVITE_KIND_GUEST);
    Open();
    const uint32_t list = List(GUILD_INVITES_GUEST);
    Select(list, slot);
    Sent();
    Press(Accept(list));
    // Accept starts no transaction for a guest visit; it broadcasts the travel event with the
    // inviting guild's key instead.
    EXPECT_TRUE(Sent().empty()) << "no request";
    ASSERT_EQ(guildtest::HeardEvents().size(), 1u);
    EXPECT_EQ(guildtest::HeardEvents()[0].id, UI_MSG_GUILD_TRAVEL_HALL);
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, 9);
    EXPECT_EQ(guildtest::HeardEvents()[0].key, std::vector<uint8_t>(key, key + GUILD_KEY_BYTES));
}

TEST_F(GuildInvitationTest, InviteBoxChecksGoldConfirmsAndSends) {
    Join(4, 45);
    AddMember(u"Me", 4, 1);
    Open();
    // The way down to the box: the roster's member list, the page of its view, the category of
    // kind 1, and the invite box in it.
    const uint32_t members = FrameGetChild(Page(GUILD_PAGE_ROSTER), GUILD_ROSTER_MEMBERS);
    const uint32_t categories = CtlViewGetPage(FrameGetChild(members, GUILD_CATLIST_VIEW));
    const uint32_t box =
        FrameGetChild(CtlFrameListGetItemFrameId(categories, 1), GUILD_CATEGORY_INVITE);
    ASSERT_TRUE(box);
    const uint32_t button = FrameGetChild(box, GUILD_INVEDIT_BUTTON);
    const uint32_t edit = FrameGetChild(box, GUILD_INVEDIT_EDIT);
    EXPECT_FALSE(FrameIsEnabled(button)) << "empty edit";
    CtlEditSetText(edit, u"Nova");
    // Sent by hand, so the button's state does not hang on the setter announcing the change
    // itself.
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(button));
    // One below the price and then exactly the price: 99 is refused with an error and no request,
    // 100 is enough.
    SetGold(99);
    Sent();
    Press(button);
    EXPECT_TRUE(FrameGetChild(box, GUILD_INVEDIT_ERROR)) << "not enough gold";
    EXPECT_TRUE(Sent().empty());
    SetGold(100);
    Press(button);
    EXPECT_FALSE(FrameGetChild(box, GUILD_INVEDIT_ERROR));
    const uint32_t confirm = FrameGetChild(box, GUILD_INVEDIT_CONFIRM);
    ASSERT_TRUE(confirm) << "asks first";
    // The answer that lets the invitation go out. Sent was last emptied before the second press,
    // so the single request below covers press and answer together.
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN6, 0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), uint32_t(GUILD_CLI_INVITE_GUILD));
    EXPECT_EQ(CtlEditGetTextLength(edit), 0u) << "emptied after the send";
    EXPECT_FALSE(FrameIsEnabled(button));
}

} // namespace
