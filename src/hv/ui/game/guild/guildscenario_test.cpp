// The guild window against the loopback game server playing tools/gamepeer/guildwindow.gps and,
// for a player without a guild, guildinvites.gps:
// the pages are built from the guild channel's messages, each command the host clicks reaches
// the server as its request with the context the window chose, and the result the test posts
// back for that context reaches chat or an error dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frrelation.h"
#include "engine/frame/frtest.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uitabard.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

// Pairs of channel and coded text, kept static because the broadcast callback has no access to the
// fixture. SetUp clears it for each test.
std::vector<std::pair<uint32_t, std::u16string>>& ChatLines() {
    static std::vector<std::pair<uint32_t, std::u16string>> s_lines;
    return s_lines;
}

// The id is checked before the cast, since only a chat line message carries this struct. The text
// is copied, and a null text is stored as an empty string.
void RecordLine(uint32_t msgId, const void* argument, void*) {
    if (msgId != UI_MSG_CHAT_LINE)
        return;
    const auto* line = static_cast<const CommChatLine*>(argument);
    ChatLines().push_back({line->commType, line->codedText ? line->codedText : u""});
}

// Static for the same reason as the chat lines: the hook that fills it captures nothing.
std::vector<uint8_t>& Travelled() {
    static std::vector<uint8_t> s_key;
    return s_key;
}

// Runs the real guild window over a loopback connection. A test clicks a control, takes the
// matching request with Request, and may post a result with Answer; replies arrive only while
// m_net.Run is pumping, so each wait goes through it.
class GuildScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
        GuildCliContextClear();
        GuildCliSetBroadcastForTest(nullptr);
        if (!GuildContextExists())
            GuildContextCreate();
        ChatLines().clear();
        CommCliSetBroadcastForTest(RecordLine);
        // Only the table's address is handed over, so it is static to stay valid after SetUp
        // returns. Its first entry supplies no cape image.
        static const UiTabardOps s_noCapes = {
            [](const UiTabardKey&) -> HandleRec* { return nullptr; }, [](HandleRec*) {},
            [] { return GuildCliGetGuildCape(0); }};
        UiTabardSetOps(&s_noCapes);
    }
    // The window goes first, while the guild context and client data its pages read still exist.
    // The connection is then closed before those are cleared, so no message arrives for a context
    // already gone. The validity check covers a test that stopped early.
    void TearDown() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        UiTabardSetOps(nullptr);
        CommCliSetBroadcastForTest(nullptr);
        ItemCliReset();
        m_net.Down();
        GuildContextDestroy();
        GuildCliContextClear();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    // Each step down may be missing, and then the answer is 0, which lets the helpers below be
    // called before the pages are built.
    uint32_t Page(uint32_t code) const {
        const uint32_t content = FrameGetChild(m_window, GUILD_WINDOW_CONTENT);
        const uint32_t pages = content ? FrameGetChild(content, GUILD_NAV_PAGES) : 0;
        return pages ? CtlPageGetPageFrame(pages, int32_t(code)) : 0;
    }
    uint32_t Category(uint32_t page, uint32_t list, uint32_t kind) const {
        const uint32_t view = FrameGetChild(FrameGetChild(Page(page), list), GUILD_CATLIST_VIEW);
        return view ? CtlFrameListGetItemFrameId(CtlViewGetPage(view), kind) : 0;
    }
    // Needs both the category and the name in the roster, and gives 0 otherwise. That makes it fit
    // for polling in Run while the server's messages are still coming in.
    uint32_t Entry(uint32_t rank, const char16_t* name) const {
        const uint32_t category = Category(GUILD_PAGE_ROSTER, GUILD_ROSTER_MEMBERS, rank);
        const auto found = GuildCliCtx().membersByName.find(name);
        if (!category || found == GuildCliCtx().membersByName.end())
            return 0;
        return CtlFrameListGetItemFrameId(FrameGetChild(category, GUILD_CATEGORY_ENTRIES),
                                          found->second);
    }
    // The next request of that id the server received, once it came.
    std::vector<uint8_t> Request(uint32_t id) {
        // m_seen counts the records of this id already handed out. The first call waits for one
        // record and returns index 0, the second waits for a second and returns index 1, so an old
        // request is never taken for a new one. An empty result means none came.
        const size_t seen = m_seen[id];
        if (!m_net.Run([&] { return m_net.Received(id) > seen; }))
            return {};
        m_seen[id] = seen + 1;
        return GamePeerReceived(m_net.Game(), id)[seen];
    }
    // A record starts with four bytes of message id, and the context follows at offset 4. A
    // shorter record gives 0.
    static uint32_t Context(const std::vector<uint8_t>& record) {
        return record.size() >= 8 ? LoadU32(record.data() + 4) : 0;
    }
    // The server's answer to a request's context.
    void Answer(uint32_t context, uint32_t code) {
        // The answer carries only the context and a result code, 0 for success. The window has to
        // find the command and the player's name from the context it chose.
        GamePeerPost(m_net.Game(), {305, context, code});
    }
    // Lays the text out as 16-bit units, low byte first, and searches the whole record. It shows
    // that the text was sent, not in which field, so positions are checked separately where they
    // matter.
    static bool Holds(const std::vector<uint8_t>& record, const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        return std::search(record.begin(), record.end(), bytes.begin(), bytes.end()) !=
               record.end();
    }
    // Stands in for the user accepting the confirmation. The parent must be the frame that owns
    // the dialog: the member's row, the invite box or the alliance page.
    void Confirm(uint32_t parent, uint32_t code) const {
        FrameNotify(FrameGetChild(parent, code), DLG_MSG_NOTIFY_BTN6, 0, 0);
    }

    msclitest::NetScene m_net;
    uint32_t m_window = 0;
    std::map<uint32_t, size_t> m_seen;
};

TEST_F(GuildScenario, GuildCommandsAgainstTheGameServer) {
    // The window exists before the connection is made, so its pages have to build themselves from
    // the messages as they arrive.
    m_window = FrameCreate(MakeParent(), 0x20, 14, Guild, 0, nullptr);
    FrameSetRect(m_window, {100, 100}, {500, 400});
    ASSERT_TRUE(Connect(GAMEPEER_GUILDWINDOW_SCRIPT));
    MissionCliFeatRequest(0, 1); // the connection is complete: the play may start
    ASSERT_TRUE(m_net.Run([&] { return Entry(1, u"Ivy") != 0; })) << "the roster was built";
    EXPECT_TRUE(Entry(3, u"Kai") && Entry(3, u"Bo") && Entry(5, u"Aria") && Entry(4, u"Olga"));

    // Promote the rank-3 member: 187, then the chat line of success on channel 10.
    FrameNotify(FrameGetChild(Entry(3, u"Kai"), GUILD_MEMBER_MENU), UI_DROPMENU_NOTIFY_CHOSEN,
                TRANSACTION_PROMOTE, 0);
    // The menu choice alone is not the command; the request is looked for after this confirmation
    // on the same row.
    Confirm(Entry(3, u"Kai"), GUILD_MEMBER_CONFIRM);
    const std::vector<uint8_t> promote = Request(187);
    ASSERT_FALSE(promote.empty());
    EXPECT_TRUE(Holds(promote, u"Kai"));
    // Echoing the context is what ties this success to Kai: the name in the expected chat line is
    // not in the server's answer.
    Answer(Context(promote), 0);
    const std::u16string promoted = TextEncodeParams(1851, TEXT_PARAM_STR1, u"Kai", 0);
    ASSERT_TRUE(m_net.Run([&] {
        // The whole list is searched, because other chat lines may have arrived before or after
        // this one.
        return std::find(ChatLines().begin(), ChatLines().end(), std::make_pair(10u, promoted)) !=
               ChatLines().end();
    })) << "text 1851 on channel 10";

    // Kick: 184, refused with code 26: error text 635.
    FrameNotify(FrameGetChild(Entry(3, u"Bo"), GUILD_MEMBER_MENU), UI_DROPMENU_NOTIFY_CHOSEN,
                TRANSACTION_KICK_MEMBER, 0);
    Confirm(Entry(3, u"Bo"), GUILD_MEMBER_CONFIRM);
    const std::vector<uint8_t> kick = Request(184);
    ASSERT_FALSE(kick.empty());
    // Decodes already waiting are answered before the refusal is posted.
    frtest::AnswerDecodes();
    Answer(Context(kick), 26);
    // The expected text is built by the window's own error function from the command, the code and
    // the name, so this checks that all three survived the round trip.
    const std::u16string refused = GuildTransactionErrorText(TRANSACTION_KICK_MEMBER, 26, u"Bo");
    ASSERT_TRUE(m_net.Run([&] {
        // The dialog's text is found among the coded strings that were sent for decoding, which
        // avoids depending on the dialog's frames.
        const auto& coded = frtest::T().coded;
        return std::find(coded.begin(), coded.end(), refused) != coded.end();
    })) << "the error dialog asked for text 635";

    // The member invite box: "Nova" with enough gold goes out as 179 {context, "Nova", 2}.
    ItemCliReset();
    // The gold has to be there before the click, since the invitation depends on it.
    ItemCliInvAddGold(ItemCliCreateInventory(100, false), 150);
    const uint32_t box =
        FrameGetChild(Category(GUILD_PAGE_ROSTER, GUILD_ROSTER_MEMBERS, 1), GUILD_CATEGORY_INVITE);
    ASSERT_TRUE(box);
    CtlEditSetText(FrameGetChild(box, GUILD_INVEDIT_EDIT), u"Nova");
    // The change is notified by hand, so that the box takes up the new name as if it had been
    // typed.
    FrameNotify(FrameGetChild(box, GUILD_INVEDIT_EDIT), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    FrameNotify(FrameGetChild(box, GUILD_INVEDIT_BUTTON), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Confirm(box, GUILD_INVEDIT_CONFIRM);
    const std::vector<uint8_t> invite = Request(179);
    ASSERT_FALSE(invite.empty());
    EXPECT_TRUE(Holds(invite, u"Nova"));
    // The record as the server reads it: id, context, the name's 32 units, the kind.
    ASSERT_GE(invite.size(), 8 + GUILD_NAME_CHARS * 2 + 4);
    // The fixed-size name puts the kind at 8 + 32 * 2 = 72, so the record has at least 76 bytes. A
    // wrong name size would move the kind away from this offset.
    EXPECT_EQ(LoadU32(invite.data() + 8 + GUILD_NAME_CHARS * 2), 2u) << "kind 2: membership";

    // Remove guild 5 from the alliance: 183 {context, 5}.
    const uint32_t alliance = Page(GUILD_PAGE_ALLIANCE);
    const uint32_t members = FrameGetChild(Category(GUILD_PAGE_ALLIANCE, GUILD_ALLIANCE_LIST, 2),
                                           GUILD_CATEGORY_ENTRIES);
    ASSERT_TRUE(members);
    // Rows of this list are addressed by guild id, so selecting 5 chooses the guild that the
    // remove button acts on.
    CtlFrameListSetSelection(members, 5);
    FrameNotify(FrameGetChild(alliance, GUILD_ALLIANCE_BTN_REMOVE), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Confirm(alliance, GUILD_ALLIANCE_CONFIRM);
    const std::vector<uint8_t> kickGuild = Request(183);
    // Nine bytes are enough to read the one after id and context, at offset 8.
    ASSERT_GE(kickGuild.size(), 9u);
    EXPECT_EQ(kickGuild[8], 5u) << "the guild id";

    // The message of the day: 188 {0, text}.
    const uint32_t motd = FrameGetChild(Page(GUILD_PAGE_STATUS), GUILD_STATUS_MOTD);
    // Edit comes first, then the text, then submit. No confirmation stands between the button and
    // the request.
    FrameNotify(FrameGetChild(motd, GUILD_MOTD_BTN_EDIT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    CtlEditSetText(FrameGetChild(motd, GUILD_MOTD_EDIT), u"Gather at dawn");
    FrameNotify(FrameGetChild(motd, GUILD_MOTD_BTN_SUBMIT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const std::vector<uint8_t> published = Request(188);
    ASSERT_FALSE(published.empty());
    // Context 0 means no transaction waits for a result, which is why no answer is posted.
    EXPECT_EQ(Context(published), 0u);
    EXPECT_TRUE(Holds(published, u"Gather at dawn"));

    // Accept the alliance invitation: 180.
    const uint32_t invites = FrameGetChild(alliance, GUILD_ALLIANCE_INVITES);
    ASSERT_TRUE(invites);
    const uint32_t rows = CtlViewGetPage(FrameGetChild(invites, GUILD_INVLIST_LIST));
    // The first row is selected by its own child code, so the test does not need to know which
    // guild it is.
    CtlFrameListSetSelection(rows,
                             FrameGetChildCode(FrameGetRelation(rows, FRAME_REL_FIRST_CHILD, 0)));
    FrameNotify(FrameGetChild(invites, GUILD_INVLIST_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(Request(180).empty());
}

TEST_F(GuildScenario, InvitationsOfAPlayerWithoutAGuild) {
    m_window = FrameCreate(MakeParent(), 0x20, 14, Guild, 0, nullptr);
    FrameSetRect(m_window, {100, 100}, {500, 400});
    ASSERT_TRUE(Connect(GAMEPEER_GUILDINVITES_SCRIPT));
    MissionCliFeatRequest(0, 1);
    // Both membership invitations must have arrived: one is accepted below and the other declined.
    ASSERT_TRUE(m_net.Run([] { return GuildCliGetInvitationCount(2) == 2; }));
    const uint32_t content = FrameGetChild(m_window, GUILD_WINDOW_CONTENT);
    // The class on the content frame tells the two forms apart; without a guild the invitation
    // lists sit directly under it.
    ASSERT_TRUE(content && FrameHasClass(content, GuildInvitationsPageProc))
        << "the unguilded form";
    const uint32_t guests = FrameGetChild(content, GUILD_INVITES_GUEST);
    const uint32_t members = FrameGetChild(content, GUILD_INVITES_MEMBER);
    ASSERT_TRUE(guests && members);
    // The row page is fetched on each use, because accepting an invitation may change the list.
    auto rows = [](uint32_t list) {
        return CtlViewGetPage(FrameGetChild(list, GUILD_INVLIST_LIST));
    };
    auto first = [&](uint32_t list) {
        return FrameGetChildCode(FrameGetRelation(rows(list), FRAME_REL_FIRST_CHILD, 0));
    };

    // The guest visit: a journey to the inviting guild's hall, no request.
    FrameSetBroadcastHook([](uint32_t msgId, const void* argument, void*) {
        // The key is copied during the broadcast, and other messages pass by unrecorded.
        if (msgId == UI_MSG_GUILD_TRAVEL_HALL && argument)
            Travelled().assign(static_cast<const uint8_t*>(argument),
                               static_cast<const uint8_t*>(argument) + GUILD_KEY_BYTES);
    });
    CtlFrameListSetSelection(rows(guests), first(guests));
    FrameNotify(FrameGetChild(guests, GUILD_INVLIST_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // The journey is broadcast during the click, so the hook can go at once and the key is checked
    // without running the network.
    FrameSetBroadcastHook(nullptr);
    ASSERT_EQ(Travelled().size(), GUILD_KEY_BYTES);
    EXPECT_EQ(Travelled()[0], 0x09) << "guild 9's key";

    // Membership: 180 {context, key, kind 2}; the other invitation is declined: 181.
    const uint32_t tenth = first(members);
    CtlFrameListSetSelection(rows(members), tenth);
    FrameNotify(FrameGetChild(members, GUILD_INVLIST_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const std::vector<uint8_t> accept = Request(180);
    ASSERT_GE(accept.size(), 8u + GUILD_KEY_BYTES + 4);
    EXPECT_EQ(accept[8], 0x0a) << "guild 10's key";
    // The kind follows the key directly, at offset 8 + GUILD_KEY_BYTES.
    EXPECT_EQ(LoadU32(accept.data() + 8 + GUILD_KEY_BYTES), 2u) << "kind 2";
    // Looks for a row that is not the accepted one, so it works whether or not that row is still
    // listed. It stays 0 if there is no other.
    uint32_t other = 0;
    for (uint32_t row = FrameGetRelation(rows(members), FRAME_REL_FIRST_CHILD, 0); row;
         row = FrameGetRelation(rows(members), FRAME_REL_NEXT, row))
        if (FrameGetChildCode(row) != tenth)
            other = FrameGetChildCode(row);
    CtlFrameListSetSelection(rows(members), other);
    FrameNotify(FrameGetChild(members, GUILD_INVLIST_DECLINE), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const std::vector<uint8_t> decline = Request(181);
    ASSERT_GE(decline.size(), 9u);
    EXPECT_EQ(decline[8], 0x0b) << "guild 11's key";
    // The single request counted is the membership acceptance. The check stands last, after the
    // decline has reached the server, so a request from the earlier guest visit would have been
    // counted by now.
    EXPECT_EQ(m_net.Received(179) + m_net.Received(180), 1u) << "the guest visit sent nothing";
}

} // namespace
