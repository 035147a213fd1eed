// The guild window frame and its navigation: what it shows by the guild client's state, the
// travel button, the status line and the page it remembers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/gr/grfont.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/guild/guildtest.h"
#include "hv/ui/uiapi.h"

namespace {

using guildtest::HeardEvents;

// Adds mission choice and travel button lookup to the shared guild fixture. Opening the window,
// joining a guild and reaching its content or pages all go through that base, so each test differs
// mainly in the order in which it enters a mission, joins and opens.
class GuildWindowTest : public guildtest::GuildTest {
protected:
    // A mission whose row allows travel and is no guild hall.
    static uint32_t PlainMission() {
        // Both conditions matter: word WORLD equal to 1 hides the travel button, and a guild hall
        // turns its click into a request to leave. The result has to be compared with MISSIONS
        // before it is relied on, because a table without such a row gives no usable index.
        return guildtest::MissionWhere([](const uint32_t* w) {
            return w[CONST_MISSION_WORD_WORLD] != 1 && w[CONST_MISSION_WORD_TYPE] != 4;
        });
    }
    // Looked up again on each call, because joining, leaving or reopening replaces the content
    // frame and an id kept from before would name a child of the old one.
    uint32_t Travel() const { return FrameGetChild(Content(), GUILD_NAV_TRAVEL); }
};

TEST_F(GuildWindowTest, ContentFollowsReadinessAndTheOwnGuild) {
    // The window is opened before the client is ready and is never reopened here, so each later
    // change of content has to come from the window reacting to the client's state.
    Open();
    EXPECT_EQ(Content(), 0u) << "no guild data yet: the window stays empty";
    GuildCliSetReady();
    ASSERT_TRUE(Content());
    EXPECT_TRUE(FrameHasClass(Content(), GuildInvitationsPageProc)) << "no guild: invitations";
    Join(3);
    ASSERT_TRUE(Content());
    EXPECT_TRUE(FrameHasClass(Content(), GuildContentProc)) << "joined: the four pages";
    // No page is chosen first: all the pages have to exist as soon as the guild is joined, not
    // only the one in front.
    for (uint32_t page = 0; page < GUILD_PAGES; ++page)
        EXPECT_TRUE(Page(page)) << "page " << page;
    EXPECT_TRUE(FrameHasClass(Page(GUILD_PAGE_ROSTER), GuildRosterPageProc));
    EXPECT_TRUE(FrameHasClass(Page(GUILD_PAGE_ALLIANCE), GuildAllianceProc));
    GuildCliLeft(u"Me");
    ASSERT_TRUE(Content());
    EXPECT_TRUE(FrameHasClass(Content(), GuildInvitationsPageProc)) << "left: invitations again";
}

TEST_F(GuildWindowTest, TitleNamesTheGuildAndItsTag) {
    Join(3);
    Open();
    // The coded strings are compared, not the decoded words, so no text table is needed. Text 510
    // takes the name and the tag as its first two string parameters, and the closing 0 ends the
    // variable argument list.
    EXPECT_EQ(Coded(FrameGetChild(Content(), GUILD_NAV_TITLE)),
              std::u16string(TextEncodeParams(510, TEXT_PARAM_STR1, u"Iron Wolves",
                                              TEXT_PARAM_STR1 + 1, u"IW", 0)));
}

// The guild's title, an invitation list's title and a member tooltip's title are the shell's
// header banner: white text of the heading style on the banner art.
TEST_F(GuildWindowTest, TitlesAreTheShellsHeaderBanner) {
    Join(3);
    const uint32_t member = AddMember(u"Bo", 3);
    Open();
    const uint32_t guests = FrameGetChild(Page(GUILD_PAGE_INVITATIONS), GUILD_INVITES_GUEST);
    // The tooltip stands under a parent of its own, outside the window. The member id is passed
    // twice, as the child code and as the creation parameter from which the tip learns whom to
    // describe.
    const uint32_t tip = FrameCreate(MakeParent(), 0, member, GuildMemberTipProc, member, nullptr);
    const struct {
        const char* what;
        uint32_t frame;
    } titles[] = {{"TxtGuild", FrameGetChild(Content(), GUILD_NAV_TITLE)},
                  {"TxtHeader", FrameGetChild(guests, GUILD_INVLIST_HEADER)},
                  {"tooltip", FrameGetChild(tip, 0)}};
    for (const auto& title : titles) {
        ASSERT_TRUE(title.frame) << title.what;
        EXPECT_TRUE(FrameHasClass(title.frame, UiCtlHeaderProc)) << title.what;
        EXPECT_EQ(FrameLookup(title.frame)->textStyle, 8u) << title.what;
    }
}

// The font flags of every text model a frame drew.
std::vector<uint32_t> DrawnFlags(uint32_t frame) {
    // Works from the test device's draw log: for each model in the frame's layers it collects the
    // lines that begin with that model's name and reads their last word as hexadecimal flags. A
    // model drawn several times gives several entries, and a frame that drew nothing gives an
    // empty list, which callers must check for.
    std::vector<uint32_t> flags;
    for (const auto& layer : FrameLookup(frame)->content.layers) {
        for (HandleRec* model : layer) {
            // The space after the name keeps a model from also matching the lines of another whose
            // longer name starts with the same characters.
            const std::string name = "text " + frtest::ModelName(model) + " ";
            for (const std::string& line : frtest::T().draws) {
                if (line.rfind(name, 0) == 0)
                    flags.push_back(
                        uint32_t(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)));
            }
        }
    }
    return flags;
}

// A member row's name and status, an allied guild's lines and an invitation's guild are drawn
// with a shadow, page by page as each is shown.
TEST_F(GuildWindowTest, RowTextsAreDrawnWithAShadow) {
    Join(GUILD_RANK_LEADER);
    const uint32_t member = AddMember(u"Bo", 3, 1);
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, guildtest::OWN_GUILD);
    // The own guild stands in as the allied row, so no second guild has to be described. The 3
    // passed here is the category under which the row is looked up below.
    GuildCliAllianceReceived(guildtest::OWN_GUILD, key, 3, 0x00010000);
    GuildCliInvitation invitation{};
    // The name has exactly 9 characters and copy writes no terminator. The zeroed invitation
    // supplies it.
    std::u16string(u"Far Realm").copy(invitation.guildName, 9);
    invitation.kind = GUILD_INVITE_KIND_GUEST;
    Key(invitation.key, 9);
    // The returned id is the item code of the invitation's row, as the member id is for a roster
    // row.
    const uint32_t invited = GuildCliInvitationReceived(invitation);
    Open();
    const uint32_t pages = FrameGetChild(Content(), GUILD_NAV_PAGES);
    // Walks from a page to its category list, through the view to the view's page, then to the
    // category with the given kind and the frame list that holds its rows.
    auto entries = [&](uint32_t page, uint32_t listCode, uint32_t kind) {
        const uint32_t list = FrameGetChild(Page(page), listCode);
        const uint32_t category = CtlFrameListGetItemFrameId(
            CtlViewGetPage(FrameGetChild(list, GUILD_CATLIST_VIEW)), kind);
        return FrameGetChild(category, GUILD_CATEGORY_ENTRIES);
    };
    struct Line {
        const char* what;
        uint32_t page;
        // A function rather than a frame id, so that the lookup runs only after the loop has
        // brought the line's page to the front and stepped the interface.
        std::function<uint32_t()> frame;
    };
    const Line lines[] = {
        {"member name", GUILD_PAGE_ROSTER,
         [&] {
             return FrameGetChild(CtlFrameListGetItemFrameId(
                                      entries(GUILD_PAGE_ROSTER, GUILD_ROSTER_MEMBERS, 3), member),
                                  GUILD_MEMBER_NAME);
         }},
        {"member status", GUILD_PAGE_ROSTER,
         [&] {
             return FrameGetChild(CtlFrameListGetItemFrameId(
                                      entries(GUILD_PAGE_ROSTER, GUILD_ROSTER_MEMBERS, 3), member),
                                  GUILD_MEMBER_STATUS);
         }},
        {"allied guild title", GUILD_PAGE_ALLIANCE,
         [&] {
             // Alliance rows are reached by guild id. Their children 3 and 4 are the title and the
             // joining date.
             return FrameGetChild(
                 CtlFrameListGetItemFrameId(entries(GUILD_PAGE_ALLIANCE, GUILD_ALLIANCE_LIST, 3),
                                            guildtest::OWN_GUILD),
                 3);
         }},
        {"allied guild joining date", GUILD_PAGE_ALLIANCE,
         [&] {
             return FrameGetChild(
                 CtlFrameListGetItemFrameId(entries(GUILD_PAGE_ALLIANCE, GUILD_ALLIANCE_LIST, 3),
                                            guildtest::OWN_GUILD),
                 4);
         }},
        {"invitation guild", GUILD_PAGE_INVITATIONS,
         [&] {
             // The invitation list has no categories, so its rows lie directly in the view's page
             // and the entries helper does not fit.
             const uint32_t list = FrameGetChild(Page(GUILD_PAGE_INVITATIONS), GUILD_INVITES_GUEST);
             const uint32_t rows = CtlViewGetPage(FrameGetChild(list, GUILD_INVLIST_LIST));
             return FrameGetChild(CtlFrameListGetItemFrameId(rows, invited),
                                  GUILD_INVITATION_GUILD);
         }},
    };
    for (const Line& line : lines) {
        // The order counts: the page is shown first, then its pending texts are answered, and only
        // then does a step draw them. A step taken before the answers would have no decoded text
        // to draw.
        CtlPageSetCurrent(pages, int32_t(line.page));
        frtest::AnswerDecodes();
        Step();
        const uint32_t frame = line.frame();
        ASSERT_TRUE(frame) << line.what;
        const std::vector<uint32_t> flags = DrawnFlags(frame);
        // Without this check a line that is never drawn would pass, since the loop below would
        // have nothing to look at.
        ASSERT_FALSE(flags.empty()) << line.what << " is not drawn";
        for (uint32_t f : flags)
            EXPECT_TRUE(f & FONT_TEXT_SHADOW)
                << line.what << " without a shadow: " << std::hex << f;
    }
}

TEST_F(GuildWindowTest, TravelButtonByStatusValueAndMissionColumn) {
    const uint32_t plain = PlainMission();
    const uint32_t noTravel =
        guildtest::MissionWhere([](const uint32_t* w) { return w[CONST_MISSION_WORD_WORLD] == 1; });
    ASSERT_LT(plain, MISSIONS);
    // The mission allows travel, so up to the last block only the own guild's status value decides
    // whether the button shows.
    Enter(plain);
    Describe(guildtest::ALLY_GUILD, u"Allies", u"AL", 10);
    Join(3, 39);
    Open();
    ASSERT_TRUE(Travel());
    EXPECT_FALSE(FrameIsShown(Travel())) << "status value 39 has no hall";
    // 45 is a value that does offer travel when it is the own guild's, so a button that stays
    // hidden shows that the guild id is compared and not just the value.
    GuildCliSetGuildValue(guildtest::ALLY_GUILD, GuildCliValue::STATUS, 45);
    EXPECT_FALSE(FrameIsShown(Travel())) << "another guild's status changes nothing";
    // 39 and 40 are the two sides of the limit. The button has to appear in the window that is
    // already open.
    GuildCliSetGuildValue(guildtest::OWN_GUILD, GuildCliValue::STATUS, 40);
    EXPECT_TRUE(FrameIsShown(Travel())) << "40 has a hall";
    // Skipped when no mission row has the value 1. The status is still 40 here, so only the
    // mission can hide the button.
    if (noTravel < MISSIONS) {
        Enter(noTravel);
        Open();
        EXPECT_FALSE(FrameIsShown(Travel())) << "mission column 1 forbids travel";
    }
}

TEST_F(GuildWindowTest, TravelClickAsksForTheHallAndStaysDisabled) {
    Enter(PlainMission());
    Join(3, 45);
    Open();
    // The click is sent as the button's own notification, without mouse input. Exactly one event
    // may result, and it must carry the own guild's key.
    FrameNotify(Travel(), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_EQ(HeardEvents().size(), 1u);
    EXPECT_EQ(HeardEvents()[0].id, UI_MSG_GUILD_TRAVEL_HALL);
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, guildtest::OWN_GUILD);
    EXPECT_EQ(HeardEvents()[0].key, std::vector<uint8_t>(key, key + GUILD_KEY_BYTES));
    EXPECT_FALSE(FrameIsEnabled(Travel())) << "disabled even when the travel fails";
    // A hall whose WORLD word is not 1, so that the button is not ruled out by the mission column.
    const uint32_t hall = guildtest::MissionWhere([](const uint32_t* w) {
        return w[CONST_MISSION_WORD_TYPE] == GUILD_MAP_TYPE_HALL &&
               w[CONST_MISSION_WORD_WORLD] != 1;
    });
    if (hall < MISSIONS) {
        Enter(hall);
        Open();
        // The first click's event is still in the list and would make the count 2.
        HeardEvents().clear();
        FrameNotify(Travel(), CTL_BTN_NOTIFY_CLICK, 0, 0);
        ASSERT_EQ(HeardEvents().size(), 1u);
        EXPECT_EQ(HeardEvents()[0].id, UI_MSG_GUILD_LEAVE_HALL) << "in the hall: leave it";
    }
}

TEST_F(GuildWindowTest, StatusLineParameters) {
    Join(3);
    GuildCliSetGuildValue(guildtest::OWN_GUILD, GuildCliValue::A, 12);
    GuildCliSetGuildValue(guildtest::OWN_GUILD, GuildCliValue::B, 34);
    Open();
    // Territory 7 and faction 1 are not set in this test, so they have to agree with the guild
    // that the fixture's Join sets up.
    const std::u16string territory = TextEncode(UiGetTerritoryTextId(7));
    const std::u16string none = TextEncode(537);
    const std::u16string faction = TextEncode(ConstCharGetFactionTextId(1));
    // The numbers are value A, a 0 and value B. The coded parameters are whole encoded texts
    // nested in the line: the territory, text 537 in place of value C, and the faction.
    const std::u16string expected =
        TextEncodeParams(31242, TEXT_PARAM_NUM1, 12u, TEXT_PARAM_NUM1 + 1, 0u, TEXT_PARAM_NUM1 + 2,
                         34u, TEXT_PARAM_CODED1, territory.c_str(), TEXT_PARAM_CODED1 + 1,
                         none.c_str(), TEXT_PARAM_CODED1 + 2, faction.c_str(), 0);
    std::u16string shown;
    FrameSendMsg(FrameGetChild(Content(), GUILD_NAV_STATUS), CTL_TEXTML_MSG_GET_CODED, nullptr,
                 &shown);
    EXPECT_EQ(shown, expected) << "value C 0 shows text 537; the own guild's faction its name";
    // Changed while the window is open, so the line has to be rebuilt without reopening. Only the
    // nested text for 5 is looked for, not the whole line.
    GuildCliSetGuildValue(guildtest::OWN_GUILD, GuildCliValue::C, 5);
    FrameSendMsg(FrameGetChild(Content(), GUILD_NAV_STATUS), CTL_TEXTML_MSG_GET_CODED, nullptr,
                 &shown);
    const std::u16string five = TextEncodeParams(4, TEXT_PARAM_NUM1, 5u, 0);
    EXPECT_NE(shown.find(five.substr(0, five.size())), std::u16string::npos)
        << "value C shows as text 4 once it is known";
}

TEST_F(GuildWindowTest, ThePageChosenSurvivesReopening) {
    Join(3);
    Open();
    const uint32_t pages = FrameGetChild(Content(), GUILD_NAV_PAGES);
    EXPECT_EQ(CtlPageGetCurrent(pages), 0);
    CtlPageSetCurrent(pages, GUILD_PAGE_ALLIANCE);
    // The change notification is sent by hand, and the context must hold the new page after it.
    FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, GUILD_PAGE_ALLIANCE, 0);
    EXPECT_EQ(GuildContextGet()->page, GUILD_PAGE_ALLIANCE);
    Open();
    // The page control is fetched again because the earlier id belongs to the window before
    // reopening. The remembered page has to come from the context, which outlives that window.
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(Content(), GUILD_NAV_PAGES)),
              int32_t(GUILD_PAGE_ALLIANCE));
}

TEST_F(GuildWindowTest, ResultsReachTheTransactionsOnlyWhileTheWindowIsOpen) {
    Join(GUILD_RANK_LEADER);
    Open();
    // Begun after opening, because the transaction manager exists only as long as the window. The
    // returned id is what ties the broadcast result to this transaction, and 0 would mean that
    // none was begun.
    const uint32_t id = GuildTransactionBegin(TRANSACTION_PROMOTE, uintptr_t(u"Kai"), u"Kai");
    ASSERT_NE(id, 0u);
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, id, 0);
    ASSERT_EQ(guildtest::Lines().size(), 1u) << "the window handed the result over";
    FrameDestroy(m_window);
    EXPECT_FALSE(GuildTransactionMgrExists()) << "the manager lives with the window";
}

} // namespace
