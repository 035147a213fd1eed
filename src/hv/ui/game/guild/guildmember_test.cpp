// A roster row: the commands its menu offers by rank, the confirmation before a command, the
// status it shows and whispering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/win32/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/guild/guildtest.h"

namespace {

// A menu item as the row adds it: its code, -1 for a separator, and whether it is enabled.
struct Item {
    int code;
    bool enabled;
    // Lets EXPECT_EQ compare whole menus, so the order of the items, the separators and the
    // enabled state all count.
    bool operator==(const Item& other) const {
        return code == other.code && enabled == other.enabled;
    }
};

// The recorder is a plain frame procedure without an object of its own, so what it sees is
// gathered here. The list outlives a test; Menu clears it before each opening.
std::vector<Item>& Items() {
    static std::vector<Item> s_items;
    return s_items;
}

// Stands in front of the drop menu: the list is never open in these tests.
uint32_t MenuRecorder(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The add messages end here and are not passed on, so the drop menu underneath gets no items
    // from a recorded opening.
    switch (hdr->msgId) {
    case UI_DROPMENU_MSG_ADD:
    case UI_DROPMENU_MSG_ADD_DISABLED:
        Items().push_back({int(static_cast<const UiDropMenuEntryMsg*>(arg)->userValue),
                           hdr->msgId == UI_DROPMENU_MSG_ADD});
        return 0;
    case UI_DROPMENU_MSG_ADD_SEPARATOR:
        Items().push_back({-1, true});
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

class GuildMemberTest : public guildtest::GuildTest {
protected:
    // Walks from the roster page through the member list and its scrolled view to the category of
    // the member's rank, then to the entry under the member's slot. The ids are looked up afresh
    // on each call, so the result stays right after a new Open or a move. The page must be open
    // and the slot known to the client, as the member is read without a check.
    uint32_t Entry(uint32_t slot) const {
        const uint32_t members = FrameGetChild(Page(GUILD_PAGE_ROSTER), GUILD_ROSTER_MEMBERS);
        const uint32_t view = FrameGetChild(members, GUILD_CATLIST_VIEW);
        const GuildCliMember* member = GuildCliGetMember(slot);
        const uint32_t category = CtlFrameListGetItemFrameId(CtlViewGetPage(view), member->rank);
        return CtlFrameListGetItemFrameId(FrameGetChild(category, GUILD_CATEGORY_ENTRIES), slot);
    }
    // Plays the opening of a row's menu and returns what the row added. The row fills the menu
    // while the notification is being handled, so the list is complete when FrameNotify returns.
    // The class is added once per menu frame, however often a test opens it.
    std::vector<Item> Menu(uint32_t slot) const {
        const uint32_t menu = FrameGetChild(Entry(slot), GUILD_MEMBER_MENU);
        if (!FrameHasClass(menu, MenuRecorder))
            FrameAddClass(menu, MenuRecorder, 0);
        // Without this a second opening would return the items of both: the leader's menu in
        // OwnEntryOffersLeaving would read {3, true}, {3, false} instead of {3, false}.
        Items().clear();
        FrameNotify(menu, UI_DROPMENU_NOTIFY_OPENED, 0, 0);
        return Items();
    }
    // Reports a choice to the row as the drop menu would. It does not look at whether the menu
    // offers the code, so a test can also choose something the row has to refuse.
    void Choose(uint32_t slot, uint32_t code) const {
        FrameNotify(FrameGetChild(Entry(slot), GUILD_MEMBER_MENU), UI_DROPMENU_NOTIFY_CHOSEN, code,
                    0);
    }
    // Gives the text in coded form, to be compared with the results of TextEncode and its
    // relatives rather than with words.
    std::u16string Status(uint32_t slot) const {
        return Coded(FrameGetChild(Entry(slot), GUILD_MEMBER_STATUS));
    }
};

// Builds a new guild for each case, with the player and one other member, and compares that
// member's menu with the whole expected list.
TEST_F(GuildMemberTest, MenuItemsByRank) {
    struct Case {
        const char* what;
        // Used both for the player's own rank and for the rank of the player's roster entry.
        uint32_t ownRank;
        uint32_t rank;
        // The online value given to Kai; 0 is offline.
        uint32_t online;
        std::vector<Item> items;
    };
    // The separator stands between whispering and the rank commands, so it appears only where both
    // exist: an officer sees 19, -1, 16, 13 on an online member, while the leader's list for an
    // offline one starts directly with 16.
    const Case cases[] = {
        {"a member whispers only", 3, 3, 1, {{19, true}}},
        {"a member has nothing against an offline member", 3, 3, 0, {}},
        {"an officer promotes and kicks members",
         4,
         3,
         1,
         {{19, true}, {-1, true}, {16, true}, {13, true}}},
        {"an officer never kicks an officer", 4, 4, 0, {}},
        {"an officer removes guests", 4, 2, 0, {{11, true}}},
        {"an officer withdraws invitations", 4, 1, 0, {{18, true}}},
        {"the leader on an officer", 5, 4, 0, {{13, true}, {2, true}, {1, true}}},
        {"the leader on a member", 5, 3, 0, {{16, true}, {13, true}, {2, true}}},
    };
    for (const Case& c : cases) {
        // Drops the guild of the case before, so its members can't mix with the new ones; it has
        // to come before Join.
        GuildCliContextClear();
        Join(c.ownRank);
        AddMember(u"Me", c.ownRank, 1);
        const uint32_t slot = AddMember(u"Kai", c.rank, c.online);
        Open();
        EXPECT_EQ(Menu(slot), c.items) << c.what;
    }
}

// The player's own row follows other rules than the rows of others: it offers one way to leave,
// which depends on the player's rank and, for the leader, on who else is in the guild.
TEST_F(GuildMemberTest, OwnEntryOffersLeaving) {
    Join(4);
    const uint32_t me = AddMember(u"Me", 4, 1);
    Open();
    EXPECT_EQ(Menu(me), (std::vector<Item>{{15, true}})) << "an officer leaves";
    GuildCliContextClear();
    Join(GUILD_RANK_LEADER);
    const uint32_t leader = AddMember(u"Me", GUILD_RANK_LEADER, 1);
    Open();
    EXPECT_EQ(Menu(leader), (std::vector<Item>{{3, true}})) << "the last of rank 3 and up leaves";
    // Kai joins while the page is open and the same row is asked again, so the items have to be
    // worked out at each opening. The command stays in the menu but is disabled.
    AddMember(u"Kai", 3, 1);
    EXPECT_EQ(Menu(leader), (std::vector<Item>{{3, false}})) << "not while others hold rank 3+";
    GuildCliContextClear();
    Join(2);
    const uint32_t guest = AddMember(u"Me", 2, 1);
    Open();
    EXPECT_TRUE(Menu(guest).empty()) << "a guest has no own commands";
}

// Follows a command from the menu through the confirmation to the message sent, then a second one
// that is declined.
TEST_F(GuildMemberTest, CommandsAskThenRunAsTransactions) {
    Join(GUILD_RANK_LEADER);
    AddMember(u"Me", GUILD_RANK_LEADER, 1);
    const uint32_t kai = AddMember(u"Kai", 3, 1);
    Open();
    // Sent hands over the messages gathered so far and empties the store; calling it here throws
    // away what joining and opening sent, so the later checks see the command alone.
    Sent();
    Choose(kai, TRANSACTION_PROMOTE);
    const uint32_t confirm = FrameGetChild(Entry(kai), GUILD_MEMBER_CONFIRM);
    ASSERT_TRUE(confirm) << "asks first";
    EXPECT_TRUE(Sent().empty());
    // Button 6 accepts the dialog; button 4, used further down, declines it.
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN6, 0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // A message starts with its 32-bit id, so the first four bytes tell which request went out.
    EXPECT_EQ(LoadU32(sent[0].data()), uint32_t(GUILD_CLI_TRANSACT_15));
    // The transaction stays pending after sending, as nothing in this test answers it. The
    // assertion guards the access to entry 0 that follows.
    ASSERT_EQ(GuildTransactionPendingCount(), 1u);
    EXPECT_EQ(std::u16string(GuildTransactionPending(0)->name), u"Kai") << "quoted by the outcome";
    Choose(kai, TRANSACTION_KICK_MEMBER);
    FrameNotify(FrameGetChild(Entry(kai), GUILD_MEMBER_CONFIRM), DLG_MSG_NOTIFY_BTN4, 0, 0);
    EXPECT_TRUE(Sent().empty()) << "declined";
    GuildMemberState state = {};
    // Declining must also make the row forget the command: 0 means that none waits for an answer.
    FrameSendMsg(Entry(kai), GUILD_MEMBER_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.pendingAction, 0u);
}

// An online value picks a status text; for an offline member the time away picks it, or the plain
// offline text when no time is known.
TEST_F(GuildMemberTest, StatusTexts) {
    Join(3);
    struct Case {
        uint32_t online;
        // Minutes since the member was last online; 0 stands for an unknown time and gives text
        // 493.
        uint32_t minutes;
        std::u16string text;
    };
    // An age is cut down to whole units of the largest that fits: 90 and 100 minutes both give 1
    // hour, 150 gives 2 hours and 24 * 60 gives 1 day.
    const std::vector<Case> cases = {
        {1, 0, TextEncode(494)},
        {2, 0, TextEncode(492)},
        {3, 0, TextEncode(491)},
        {7, 0, TextEncode(494)}, // a status past the table shows as the first online state
        {0, 0, TextEncode(493)},
        {0, 90, ConstTimeEncodeAge({TIME_UNIT_HOUR, 1})},
        // Ages of one count in other units, another count of the same unit, one seen before.
        {0, 1, ConstTimeEncodeAge({TIME_UNIT_MINUTE, 1})},
        {0, 24 * 60, ConstTimeEncodeAge({TIME_UNIT_DAY, 1})},
        {0, 150, ConstTimeEncodeAge({TIME_UNIT_HOUR, 2})},
        {0, 100, ConstTimeEncodeAge({TIME_UNIT_HOUR, 1})},
    };
    std::vector<uint32_t> slots;
    // The names run Ma, Mb and so on, from the number of slots already stored. The members share
    // rank 3 and therefore one category.
    for (const Case& c : cases)
        slots.push_back(AddMember((u"M" + std::u16string(1, char16_t(u'a' + slots.size()))).c_str(),
                                  3, c.online, c.minutes));
    Open();
    // Rows are found by slot, so the place the roster's order gives them does not matter.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Status(slots[i]), cases[i].text) << "case " << i;
    // Added after Open, so this row comes from the member event and not from the first filling of
    // the page.
    const uint32_t invited = AddMember(u"New", 1);
    EXPECT_EQ(FrameGetChild(Entry(invited), GUILD_MEMBER_STATUS), 0u)
        << "an invitation has no status";
}

TEST_F(GuildMemberTest, ADoubleClickWhispersOnlyToAnOnlineMember) {
    Join(3);
    const uint32_t on = AddMember(u"Kai", 3, 1);
    const uint32_t off = AddMember(u"Bo", 3, 0, 5);
    Open();
    // The first value is the button, 0 for left and 1 for right; the second is 1 for a double
    // click and 0 for a single press, as the next test uses it.
    const FrameMouseMsg twice = {0, 1, 0, 0, 1, 1, 0};
    // The two clicks that must do nothing come first, so the single event found at the end can
    // only stem from the left double click on Kai.
    IFrameSend(Entry(off), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    EXPECT_TRUE(guildtest::HeardEvents().empty());
    const FrameMouseMsg rightTwice = {1, 1, 0, 0, 1, 2, 0};
    IFrameSend(Entry(on), FRAME_MSG_MOUSE_DOWN, &rightTwice, nullptr);
    EXPECT_TRUE(guildtest::HeardEvents().empty()) << "only the left button whispers";
    IFrameSend(Entry(on), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    ASSERT_EQ(guildtest::HeardEvents().size(), 1u);
    EXPECT_EQ(guildtest::HeardEvents()[0].name, u"Kai");
    uint32_t button = 0;
    FrameSendMsg(FrameGetChild(Entry(on), GUILD_MEMBER_MENU), UI_DROPMENU_MSG_GET_BUTTON, nullptr,
                 &button);
    EXPECT_TRUE(FrameHasClass(button, GuildMemberIconProc)) << "the status icon is the button";
}

// Menu is not called here, so no recorder is in place and the real drop menu opens its list.
TEST_F(GuildMemberTest, PressingTheStatusIconOpensAndClosesTheMenu) {
    Join(3);
    const uint32_t on = AddMember(u"Kai", 3, 1);
    Open();
    const uint32_t menu = FrameGetChild(Entry(on), GUILD_MEMBER_MENU);
    uint32_t button = 0;
    FrameSendMsg(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    const FrameMouseMsg press = {0, 0, 0, 0, 1, 1, 0};
    IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    // The open list is child 1 of the menu and exists only while the menu is open; the checks
    // below rely on that.
    const uint32_t list = FrameGetChild(menu, 1);
    ASSERT_TRUE(list) << "the press opens the menu";
    // With no buffer the call just returns the number of children.
    EXPECT_EQ(FrameGetChildIds(list, nullptr, 0), 1u) << "whisper to an online member";
    uint32_t item = 0;
    FrameGetChildIds(list, &item, 1);
    EXPECT_TRUE(FrameHasClass(item, UiCtlDropMenuEntryProc)) << "the shell's menu entry";
    EXPECT_GE(FrameMeasure(item, {200, 200}).y, 16) << "no item lower than the status icon";
    IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_FALSE(FrameGetChild(menu, 1)) << "a second press closes it";
    const FrameMouseMsg right = {1, 0, 0, 0, 1, 2, 0};
    IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &right, nullptr);
    EXPECT_FALSE(FrameGetChild(menu, 1)) << "the right button does not open it";
    Step(); // the menu holds a list just closed shut until the next frame
    IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_TRUE(FrameGetChild(menu, 1)) << "a third press opens it again";
}

// Creates the tooltips directly under a bare parent, with the member's slot as creation parameter,
// so no roster page is needed.
TEST_F(GuildMemberTest, TooltipTexts) {
    Join(3);
    GuildCliMemberInfo info;
    info.memberName = u"kai.key";
    info.displayName = u"Kai";
    info.secondName = u"Kay";
    info.rank = 3;
    info.valueC = 2;
    const uint32_t online = GuildCliMemberAdd(info);
    const uint32_t away = AddMember(u"Bo", 3, 0, 90);
    const uint32_t invited = AddMember(u"Ivy", 1);
    const uint32_t parent = MakeParent();
    auto tip = [&](uint32_t slot) {
        return FrameCreate(parent, 0, slot, GuildMemberTipProc, slot, nullptr);
    };
    const uint32_t first = tip(online);
    EXPECT_TRUE(FrameHasClass(first, UiCtlTipProc));
    // Two units above and two below put four units between neighbouring lines.
    for (uint32_t line = 1; line <= 5; ++line) {
        const FrameRectF insets = FrameGetNonClientInsets(FrameGetChild(first, line));
        EXPECT_EQ(insets.y1, 2) << "2 units below line " << line;
        EXPECT_EQ(insets.y2, 2) << "2 units above line " << line;
        EXPECT_EQ(insets.x1 + insets.x2, 0) << "no air at the sides of line " << line;
    }
    EXPECT_EQ(Coded(FrameGetChild(first, 0)),
              std::u16string(TextEncodeParams(8, TEXT_PARAM_STR1, u"Kai", 0)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(first, 1))) << "the key name differs";
    // Kept in a variable because TextEncodeParams is given a pointer into it.
    const std::u16string busy = TextEncode(492);
    EXPECT_EQ(Coded(FrameGetChild(first, 5)),
              std::u16string(TextEncodeParams(557, TEXT_PARAM_CODED1, busy.c_str(), 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(first, 4))) << "no note";
    const uint32_t second = tip(away);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(second, 1)));
    const std::u16string offline = TextEncode(493);
    // 90 minutes as 5400 seconds. The tooltip joins the offline text and this elapsed time as two
    // coded parameters of one text.
    const std::u16string ago = ConstTimeEncodeElapsed(90 * 60);
    EXPECT_EQ(Coded(FrameGetChild(second, 5)),
              std::u16string(TextEncodeParams(38395, TEXT_PARAM_CODED1, offline.c_str(),
                                              TEXT_PARAM_CODED1 + 1, ago.c_str(), 0)));
    const uint32_t third = tip(invited);
    EXPECT_FALSE(FrameGetChild(third, 5)) << "an invitation has no note or status";
    const std::u16string date = ConstTimeEncodeDateNumeric(OsTimePackedToFileTime(0), true);
    EXPECT_EQ(Coded(FrameGetChild(third, 2)),
              std::u16string(TextEncodeParams(553, TEXT_PARAM_CODED1, date.c_str(), 0)))
        << "invited, not joined";
}

// A row makes its icon menu, name and status at creation, each already showing the member; after
// a rename, an age tick and a rank change it shows each of them.
TEST_F(GuildMemberTest, RowsShowTheMemberFromCreationAndAfterEveryChange) {
    Join(3);
    const uint32_t slot = AddMember(u"Kai", 3, 0, 90);
    const uint32_t parent = MakeParent();
    // Makes a row without category or page, the member's address being the creation parameter. No
    // event reaches it through the roster, so the test sends the messages itself.
    auto row = [&](uint32_t code, const GuildCliMember* member) {
        return FrameCreate(parent, 0, code, GuildMemberProc, reinterpret_cast<uintptr_t>(member),
                           nullptr);
    };
    const uint32_t changed = row(1, GuildCliGetMember(slot));
    EXPECT_EQ(FrameLookup(changed)->children.size(), 3u) << "made at creation";
    EXPECT_EQ(Coded(FrameGetChild(changed, GUILD_MEMBER_NAME)), u"Kai");

    // The age moves on to two hours, the player may now act on the member, the member is renamed.
    const uint32_t later = TimeGetMs() + 60 * 60 * 1000;
    // A rank 3 player has no command for an offline member, as MenuItemsByRank shows, so the
    // enabled menu at the end depends on this rise to leader.
    GuildCliSetOwnRank(GUILD_RANK_LEADER);
    // The rename is made on a copy while the client still holds Kai, so the new name can reach the
    // row only through the message.
    GuildCliMember renamed = *GuildCliGetMember(slot);
    // Four characters: the three letters and the terminating zero.
    std::copy_n(u"Kay", 4, renamed.displayName);
    FrameSendMsg(changed, GUILD_MEMBER_MSG_SET, &renamed, nullptr);
    // The tick travels in the pointer value itself. 90 minutes away plus the 60 of the later tick
    // make 150, hence the 2 hours expected below.
    FrameSendMsg(changed, GUILD_MEMBER_MSG_TICK, reinterpret_cast<const void*>(uintptr_t(later)),
                 nullptr);
    const std::u16string age = ConstTimeEncodeAge({TIME_UNIT_HOUR, 2});
    const uint32_t name = FrameGetChild(changed, GUILD_MEMBER_NAME);
    const uint32_t status = FrameGetChild(changed, GUILD_MEMBER_STATUS);
    const uint32_t menu = FrameGetChild(changed, GUILD_MEMBER_MENU);
    ASSERT_TRUE(name && status && menu);
    EXPECT_EQ(Coded(name), u"Kay");
    EXPECT_EQ(Coded(status), age);
    for (uint32_t text : {name, status}) {
        uint32_t color = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        EXPECT_EQ(color, 0xFFA0A0A0) << "offline";
    }
    EXPECT_TRUE(FrameIsEnabled(menu));
    uint32_t button = 0;
    FrameSendMsg(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
    EXPECT_TRUE(FrameHasClass(button, GuildMemberIconProc));
    const uint32_t invitation = AddMember(u"Ivy", 1);
    const uint32_t invited = row(4, GuildCliGetMember(invitation));
    EXPECT_TRUE(FrameGetChild(invited, GUILD_MEMBER_MENU));
    EXPECT_FALSE(FrameGetChild(invited, GUILD_MEMBER_STATUS)) << "an invitation has no status";
}

// Both rows are told that whispering was chosen, but only Kai's may raise the chat event.
TEST_F(GuildMemberTest, WhisperNeedsTheMemberOnline) {
    Join(3);
    const uint32_t on = AddMember(u"Kai", 3, 1);
    const uint32_t off = AddMember(u"Bo", 3, 0, 5);
    Open();
    Choose(on, GUILD_MENU_WHISPER);
    // The disabled menu would not let a player get this far; the row has to check the online state
    // itself.
    Choose(off, GUILD_MENU_WHISPER);
    ASSERT_EQ(guildtest::HeardEvents().size(), 1u);
    EXPECT_EQ(guildtest::HeardEvents()[0].id, UI_MSG_CHAT_WHISPER);
    EXPECT_EQ(guildtest::HeardEvents()[0].name, u"Kai");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Entry(on), GUILD_MEMBER_MENU)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Entry(off), GUILD_MEMBER_MENU)))
        << "nothing a member may do to an offline member";
}

} // namespace
