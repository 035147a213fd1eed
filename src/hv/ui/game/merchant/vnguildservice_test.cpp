/*
 * Drives the trader's guild service and faction pages with frame messages and checks the child
 * frames, button states, sent requests and chat lines that result. The fixture resets the guild
 * state, sets a player id and records the chat; a test then sets gold, statistics or a guild,
 * opens a page if it needs one, and broadcasts the answers a server would give. Client contexts
 * and the chat record are shared by the whole process, so a test must not rely on what another one
 * left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/frame/frtest.h"
#include "hv/char/cli/charcliint.h"
#include "hv/comm/commapi.h"
#include "hv/const/constguild.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/testkit/vntestkit.h"
#include "hv/ui/uimarkup.h"

namespace vnguildservice_test {

namespace {

// Child codes that must match those of the service page. The ENTRY codes are used both on the
// list's entries and on the detail pane.
enum : uint32_t {
    GS_BTN_BUY = 1,
    GS_LIST = 3,
    GS_DETAIL = 4,
    GS_DIALOG = 5,
    ENTRY_OWNED = 1,
    ENTRY_PRICE = 4,
};
// The same for the faction page; the PANEL codes are children of GF_PANEL, not of the page.
enum : uint32_t {
    GF_STATUS = 0,
    GF_INFO = 1,
    GF_BTN_DONATE = 2,
    GF_BTN_EXIT = 3,
    GF_PANEL = 4,
    GF_DIALOG = 5,
    PANEL_PROMPT = 1,
    PANEL_EDIT = 2,
};
constexpr uint32_t GUILD = 12;
constexpr uint32_t PLAYER_ID = 7;

// Holds its own copy of the text, so a line can be checked after the broadcast that carried it is
// over.
struct ChatLine {
    uint32_t channel;
    std::u16string text;
};
// Built on first use and kept between tests, which is why SetUp clears it.
std::vector<ChatLine>& Chat() {
    static std::vector<ChatLine> s_chat;
    return s_chat;
}
// arg is cast only after the id has been checked, as other broadcasts carry other data.
void RecordChat(uint32_t id, const void* arg, void*) {
    if (id == UI_MSG_CHAT_LINE) {
        const auto* line = static_cast<const CommChatLine*>(arg);
        Chat().push_back({line->commType, line->codedText});
    }
}

class VnGuildTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        Chat().clear();
        CommCliSetBroadcastForTest(RecordChat);
        GuildCliContextClear();
        MissionCliGetContext()->playerId = PLAYER_ID;
    }
    // Undoes SetUp in reverse: the recorder is detached before the contexts are reset, and the
    // base class goes last.
    void TearDown() override {
        CommCliSetBroadcastForTest(nullptr);
        GuildCliContextClear();
        MissionCliGetContext()->playerId = 0;
        VnTest::TearDown();
    }
    // The description lives on the stack, so a page must take what it needs while it is created.
    // For the service page a is the mask of offered services and b the mask of owned ones; for the
    // faction page a is the faction.
    uint32_t Page(FrameProc proc, uint32_t kind, uint32_t a, uint32_t b = 0) {
        VnTabDesc desc = Desc(kind);
        desc.values[0] = a;
        desc.values[1] = b;
        m_page = FrameCreate(m_parent, 0, 0, proc, reinterpret_cast<uintptr_t>(&desc), nullptr);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // Gives 0 for a service that is not in the list, which the tests use as the sign of absence.
    uint32_t Entry(uint32_t service) const {
        return CtlFrameListGetItemFrameId(Child(GS_LIST), service);
    }
    // A missing child counts as not shown, so EXPECT_FALSE alone does not prove that it exists.
    bool Shown(uint32_t frame, uint32_t code) const {
        const uint32_t child = FrameGetChild(frame, code);
        return child && FrameIsShown(child);
    }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    // Sends the notification straight from the button without looking at its enabled state.
    void Click(uint32_t code) const { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // A guild of the faction with the alliance's points, the player a member.
    static void JoinGuild(uint32_t faction, uint32_t points) {
        GuildCliGuildInfo info;
        info.guildId = GUILD;
        // Fills the key with 1, 2, 3 and so on; the same bytes are handed to GuildCliJoined below.
        for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
            info.key[i] = uint8_t(i + 1);
        // The name contains markup on purpose: a page that did not quote it would show something
        // other than the plain text.
        info.name = u"Lion<b>";
        info.tag = u"LN";
        info.faction = faction;
        info.factionValue = points;
        GuildCliGuildInfoReceived(info);
        // The guild's info must be known before the player joins it. A failed ASSERT here leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(GuildCliJoined(GUILD, info.key, 3, u"Me"));
        FrameBroadcastMsg(UI_MSG_GUILD_JOINED, nullptr, nullptr);
    }
    static void Stats(uint32_t first, uint32_t second) {
        // The values are written before the broadcast, so a page that reacts to it reads the new
        // ones.
        CharCliCtx().stat[1][1] = first;
        CharCliCtx().stat[3][1] = second;
        FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(1)), nullptr);
    }
    // The character's name arrives decoded as the chat shows it.
    static void DecodeName(const char16_t* shown) {
        // Finds the waiting decode by its coded text. decodes and coded run in parallel, so one
        // index serves both.
        const std::u16string coded = CharCliPlayerGetName(PLAYER_ID);
        auto& decodes = frtest::T().decodes;
        auto& texts = frtest::T().coded;
        for (size_t i = 0; i < decodes.size(); ++i) {
            if (texts[i] != coded)
                continue;
            // Copied out and removed from both lists before it is called, so the callback may
            // queue further decodes without disturbing this one.
            const auto decode = decodes[i];
            decodes.erase(decodes.begin() + long(i));
            texts.erase(texts.begin() + long(i));
            decode.first(decode.second, shown);
            return;
        }
        ADD_FAILURE() << "no decode of the name";
    }
    void Type(const char16_t* text) const {
        const uint32_t edit = FrameGetChild(Child(GF_PANEL), PANEL_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0); // as typing does
    }
    uint32_t m_page = 0;
};

TEST_F(VnGuildTest, ServicesListTheOfferedOnesOwnedOnesMarked) {
    SetGold(50000);
    // Offers bits 3, 9 and 20 and marks bit 3 as owned. Of the services in the table, just 3 and 9
    // may appear.
    ASSERT_TRUE(Page(VnGuildAddServiceProc, 5, (1u << 3) | (1u << 9) | (1u << 20), 1u << 3));
    for (uint32_t service = 0; service < GUILD_SERVICES; ++service)
        EXPECT_EQ(Entry(service) != 0, service == 3 || service == 9) << service;
    EXPECT_TRUE(Shown(Entry(3), ENTRY_OWNED));
    EXPECT_FALSE(Shown(Entry(3), ENTRY_PRICE));
    EXPECT_FALSE(Shown(Entry(9), ENTRY_OWNED));
    EXPECT_EQ(Gold(FrameGetChild(Entry(9), ENTRY_PRICE)), 10000u);

    CtlFrameListSetSelection(Child(GS_LIST), 3);
    EXPECT_FALSE(Enabled(GS_BTN_BUY)) << "owned";
    uint32_t shown = 0;
    FrameSendMsg(Child(GS_DETAIL), VN_GUILD_SERVICE_MSG_GET_SERVICE, nullptr, &shown);
    EXPECT_EQ(shown, 3u);
    EXPECT_TRUE(Shown(Child(GS_DETAIL), ENTRY_OWNED));
    CtlFrameListSetSelection(Child(GS_LIST), 9);
    EXPECT_TRUE(Enabled(GS_BTN_BUY));
    // One below the price of 10000, with the selection unchanged, so only the change of gold can
    // turn the button off.
    SetGold(9999);
    EXPECT_FALSE(Enabled(GS_BTN_BUY)) << "the gold event recomputes";
}

TEST_F(VnGuildTest, TheBuyTooltipNamesWhatIsOwnedOrTheGoldMissing) {
    // The name texts lie two ids apart per service: 988 for 2, 990 for 3 and 1002 for 9.
    const std::u16string name3 = TextEncode(990);
    const std::u16string name9 = TextEncode(1002);
    SetGold(9000);
    EXPECT_EQ(VnGuildServiceTip(3, true, false),
              TextEncodeParams(984, TEXT_PARAM_CODED1, name3.c_str(), 0u));
    // Service 9 costs 10000 and the player has 9000, so the tooltip must name 1000.
    const std::u16string missing = ItemCliFormatGold(1000, 0);
    EXPECT_EQ(VnGuildServiceTip(9, false, false),
              TextEncodeParams(983, TEXT_PARAM_CODED1, name9.c_str(), TEXT_PARAM_CODED1 + 1,
                               missing.c_str(), 0u));
    EXPECT_EQ(VnGuildServiceTip(9, false, true), u"") << "pending";
    // The count is one past the last service and serves as the value for no selection.
    EXPECT_EQ(VnGuildServiceTip(GUILD_SERVICES, false, false), u"") << "nothing selected";
    SetGold(10000);
    EXPECT_EQ(VnGuildServiceTip(9, false, false), u"");
}

TEST_F(VnGuildTest, ABoughtServiceIsMarkedAndToldInTheChat) {
    // Enough for service 2 at 100000 or service 9 at 10000, so gold is never the reason for a
    // disabled button here.
    SetGold(200000);
    ASSERT_TRUE(Page(VnGuildAddServiceProc, 5, (1u << 2) | (1u << 9)));
    CtlFrameListSetSelection(Child(GS_LIST), 2);
    Click(GS_BTN_BUY);
    const auto sent = SentChar(50);
    ASSERT_EQ(sent.size(), 1u);
    // The price fills bytes 4 to 7 of the request and the service is byte 8.
    EXPECT_EQ(LoadU32(&sent[0][4]), 100000u) << "the gold first";
    EXPECT_EQ(sent[0][8], 2u) << "then the service";
    EXPECT_FALSE(Enabled(GS_BTN_BUY)) << "one purchase at a time";
    // Selecting another affordable service must not bring the button back while the first purchase
    // is pending.
    CtlFrameListSetSelection(Child(GS_LIST), 9);
    EXPECT_FALSE(Enabled(GS_BTN_BUY));

    const uint32_t other[2] = {4, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, other, nullptr);
    EXPECT_FALSE(Shown(Entry(2), ENTRY_OWNED)) << "another service's answer";
    // A close answer needs just the service; a result, as further down, carries an error code in
    // the second word.
    const uint32_t done[1] = {5};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    EXPECT_TRUE(Shown(Entry(2), ENTRY_OWNED));
    ASSERT_EQ(Chat().size(), 1u);
    EXPECT_EQ(Chat()[0].channel, 10u);
    const std::u16string name = TextEncode(988);
    EXPECT_EQ(Chat()[0].text, TextEncodeParams(1834, TEXT_PARAM_CODED1, name.c_str(), 0u));
    EXPECT_TRUE(Enabled(GS_BTN_BUY)) << "service 9 is selected and paid for";
    CtlFrameListSetSelection(Child(GS_LIST), 2);
    EXPECT_FALSE(Enabled(GS_BTN_BUY)) << "now owned";
    EXPECT_TRUE(Shown(Child(GS_DETAIL), ENTRY_OWNED));

    // Second round, with a failure: the dialog appears, the entry stays unmarked and the button is
    // free for another try.
    CtlFrameListSetSelection(Child(GS_LIST), 9);
    Click(GS_BTN_BUY);
    const uint32_t failed[2] = {5, 3};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(GS_DIALOG));
    EXPECT_FALSE(Shown(Entry(9), ENTRY_OWNED));
    EXPECT_TRUE(Enabled(GS_BTN_BUY));
}

TEST_F(VnGuildTest, FactionStatusFollowsLeaningGuildAndPoints) {
    struct Case {
        uint32_t faction;
        uint32_t first, second; // statistics 1 and 3
        int guildFaction;       // -1: no guild
        uint32_t status;
        // info is what the call writes to its guild parameter, donate what it returns. The rows
        // probe the edges: 5000 may donate, 4999 may not, 2499 gets yet another text, and equal
        // points count as leaning to neither side.
        bool info, donate;
    } cases[] = {
        {0, 5000, 100, 0, 1011, true, true},
        {0, 4999, 100, 0, 1016, true, false},
        {0, 2499, 100, 0, 1014, true, false},
        {0, 5000, 100, 1, 1015, false, false},
        {0, 5000, 100, -1, 1017, false, false},
        {0, 100, 5000, 0, 1013, false, false}, // leans to the other faction
        {1, 6000, 6000, 1, 31190, true, true}, // equal points: neither
        {0, 6000, 6000, 0, 1011, true, true},
        {1, 5000, 4000, 1, 31191, false, false},
        {1, 100, 3000, 1, 31194, true, false},
    };
    for (const Case& c : cases) {
        // Without this the guild of the row before would still be there in the row that has none.
        GuildCliContextClear();
        if (c.guildFaction >= 0)
            JoinGuild(uint32_t(c.guildFaction), 777);
        // Written directly and without a broadcast, since no page is open and the functions read
        // the contexts themselves.
        CharCliCtx().stat[1][1] = c.first;
        CharCliCtx().stat[3][1] = c.second;
        EXPECT_EQ(VnGuildFactionStatusText(c.faction), c.status) << c.status;
        bool guild = false;
        EXPECT_EQ(VnGuildFactionCanExecute(c.faction, &guild), c.donate) << c.status;
        EXPECT_EQ(guild, c.info) << c.status;
    }
}

TEST_F(VnGuildTest, DonatingNeedsTheTypedPlainName) {
    CharCliPlayerSetName(PLAYER_ID, u"Ana Bell");
    JoinGuild(0, 777);
    // Exactly the points a donation needs, so the empty name is what keeps the button off.
    Stats(5000, 0);
    ASSERT_TRUE(Page(VnGuildAdjustFactionProc, 6, 0));
    EXPECT_TRUE(Shown(m_page, GF_INFO));
    EXPECT_TRUE(Shown(m_page, GF_PANEL));
    EXPECT_TRUE(Shown(m_page, GF_BTN_DONATE));
    EXPECT_FALSE(Enabled(GF_BTN_DONATE)) << "no name typed";
    // The chat's form of the name has a suffix. The texts below must quote the name without it,
    // and typing it with the suffix must not count.
    DecodeName(u"Ana Bell (2)");
    // The prompt quotes the name and the alliance leader's guild name as plain text.
    const std::u16string name = UiMarkupLiteral(u"Ana Bell");
    const std::u16string guild = UiMarkupLiteral(u"Lion<b>");
    EXPECT_EQ(MlText(FrameGetChild(Child(GF_PANEL), PANEL_PROMPT)),
              TextEncodeParams(1020, TEXT_PARAM_STR1, name.c_str(), TEXT_PARAM_STR1 + 1,
                               guild.c_str(), 0u));
    EXPECT_EQ(MlText(Child(GF_STATUS)),
              TextEncodeParams(1011, TEXT_PARAM_NUM1, 777u, TEXT_PARAM_NUM1 + 1, 5000u,
                               TEXT_PARAM_NUM1 + 2, 5000u, TEXT_PARAM_STR1, name.c_str(),
                               TEXT_PARAM_STR1 + 1, guild.c_str(), 0u));
    Type(u"Ana Bell (2)");
    EXPECT_FALSE(Enabled(GF_BTN_DONATE)) << "the suffix is not the name";
    Type(u"Ana Bel");
    EXPECT_FALSE(Enabled(GF_BTN_DONATE));
    Type(u"Ana Bell");
    EXPECT_TRUE(Enabled(GF_BTN_DONATE));

    // Enter in the edit box donates.
    FrameNotify(FrameGetChild(Child(GF_PANEL), PANEL_EDIT), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_EQ(SentCharWords(51), (std::vector<std::vector<uint32_t>>{{0, 0, 5000}}));
    EXPECT_FALSE(Enabled(GF_BTN_DONATE));
    EXPECT_FALSE(FrameIsEnabled(Child(GF_PANEL)));
    // A failure must give the button back, which the second donation relies on.
    const uint32_t failed[2] = {6, 2};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(GF_DIALOG));
    EXPECT_TRUE(Enabled(GF_BTN_DONATE));
    Click(GF_BTN_DONATE);
    const uint32_t done[1] = {6};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    EXPECT_TRUE(Enabled(GF_BTN_DONATE));

    // One point short: the panel and the button go, while the guild info stays.
    Stats(4999, 0);
    EXPECT_FALSE(Shown(m_page, GF_PANEL));
    EXPECT_FALSE(Shown(m_page, GF_BTN_DONATE));
    EXPECT_TRUE(Shown(m_page, GF_INFO));
    // The guild is cleared before the broadcast, so the page finds none when it reacts. Its text
    // then has 0 points and an empty guild name.
    GuildCliContextClear();
    FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
    EXPECT_FALSE(Shown(m_page, GF_INFO));
    const std::u16string none = UiMarkupLiteral(u"");
    EXPECT_EQ(MlText(Child(GF_STATUS)),
              TextEncodeParams(1017, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NUM1 + 1, 4999u,
                               TEXT_PARAM_NUM1 + 2, 5000u, TEXT_PARAM_STR1, name.c_str(),
                               TEXT_PARAM_STR1 + 1, none.c_str(), 0u));
}

TEST_F(VnGuildTest, AFactionOtherThanZeroOrOneOffersOnlyTheWayOut) {
    // Fails without the check: the faction's texts assert.
    ASSERT_TRUE(Page(VnGuildAdjustFactionProc, 6, 2));
    EXPECT_TRUE(Child(GF_BTN_EXIT));
    for (uint32_t code : {GF_STATUS, GF_INFO, GF_BTN_DONATE, GF_PANEL})
        EXPECT_FALSE(Child(code)) << code;
    // These events reach a page that has none of the children they would update, and it must get
    // through them.
    Stats(9000, 0);
    FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
    // Drops what was notified so far, so the count below covers the click alone.
    Notes();
    Click(GF_BTN_EXIT);
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, VN_PAGE_NOTIFY_CLOSE);
}

// The offered mask has bit 0 and bits 15 to 31, and the owned mask has all 32 bits set. Service 0
// must still be listed while 15 is not.
TEST_F(VnGuildTest, OfferedServicesPastTheTableAreIgnored) {
    // Fails without the mask: bits 15-31 reach the price table's bound.
    ASSERT_TRUE(Page(VnGuildAddServiceProc, 5, 0xFFFF8000u | 1u, 0xFFFFFFFFu));
    EXPECT_TRUE(Entry(0));
    EXPECT_FALSE(Entry(15));
}

} // namespace

} // namespace vnguildservice_test
