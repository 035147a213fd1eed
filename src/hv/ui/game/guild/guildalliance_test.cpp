// The alliance page: its categories and headers, the command buttons by selection, a pending
// command, incoming alliance invitations and the leader's cape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/guild/guildtest.h"

namespace {

constexpr uint32_t MEMBER_GUILD = 5; // status 45: a hall to travel to
constexpr uint32_t SECOND_GUILD = 6; // status 10
constexpr uint32_t INVITED_GUILD = 7;

// Drives the page through the guild client's data and frame messages. Guilds received before Open
// are read by the page's OnCreate, while those received later reach it as messages.
class GuildAllianceTest : public guildtest::GuildTest {
protected:
    // The player leads guild 3, which leads the alliance of guilds 5 and 6 and invited 7.
    void Alliance() {
        // A mission that is neither in world 1 nor of the hall type settles which hall buttons the
        // page creates: here leaving the hall is missing and travelling is offered.
        Enter(guildtest::MissionWhere([](const uint32_t* w) {
            return w[CONST_MISSION_WORD_WORLD] != 1 &&
                   w[CONST_MISSION_WORD_TYPE] != GUILD_MAP_TYPE_HALL;
        }));
        Join(GUILD_RANK_LEADER);
        Describe(MEMBER_GUILD, u"Blades", u"BL", 45);
        Describe(SECOND_GUILD, u"Arrows", u"AR", 10);
        Describe(INVITED_GUILD, u"Crows", u"CR", 45);
        // The second number is the standing: 3 leads, 2 is a member and 1 is invited. The own
        // guild has to be the 3 for the player to count as alliance leader.
        for (const auto& [guild, kind] : {std::pair<uint32_t, uint32_t>{guildtest::OWN_GUILD, 3},
                                          {MEMBER_GUILD, 2},
                                          {SECOND_GUILD, 2},
                                          {INVITED_GUILD, 1}}) {
            uint8_t key[GUILD_KEY_BYTES];
            Key(key, guild);
            GuildCliAllianceReceived(guild, key, kind, 0);
        }
    }
    uint32_t Alliance_() const { return Page(GUILD_PAGE_ALLIANCE); }
    // The categories are items on the page of the list's view, not direct children of the list
    // frame, so the lookup goes down through both.
    uint32_t Categories() const {
        const uint32_t list = FrameGetChild(Alliance_(), GUILD_ALLIANCE_LIST);
        return CtlViewGetPage(FrameGetChild(list, GUILD_CATLIST_VIEW));
    }
    // Walks the siblings in their order, so the expected vectors check the sorting as well as
    // which categories exist.
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> kinds;
        for (uint32_t item = FrameGetRelation(Categories(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(Categories(), FRAME_REL_NEXT, item))
            kinds.push_back(FrameGetChildCode(item));
        return kinds;
    }
    // A category is found by its standing, and the guilds inside it are items keyed by guild id.
    uint32_t Entries(uint32_t kind) const {
        return FrameGetChild(CtlFrameListGetItemFrameId(Categories(), kind),
                             GUILD_CATEGORY_ENTRIES);
    }
    void Select(uint32_t kind, uint32_t guild) const {
        CtlFrameListSetSelection(Entries(kind), guild);
    }
    uint32_t Button(uint32_t code) const { return FrameGetChild(Alliance_(), code); }
    // "shown/enabled" of the five buttons, in code order 3-7 ("-" for a missing one).
    std::string Buttons() const {
        std::string out;
        // Counts on the five button codes being consecutive, which makes the result one character
        // per button.
        for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code <= GUILD_ALLIANCE_BTN_TRAVEL; ++code) {
            const uint32_t button = Button(code);
            // h is hidden, E is shown and enabled, d is shown but disabled. "Eh-hE" thus means
            // that remove and travel can be pressed, leave and withdraw are hidden and leave hall
            // does not exist.
            out += !button ? "-" : !FrameIsShown(button) ? "h" : FrameIsEnabled(button) ? "E" : "d";
        }
        return out;
    }
};

TEST_F(GuildAllianceTest, CategoriesByStandingWithCountsFromTwo) {
    Alliance();
    Open();
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 2, 1})) << "leader, members, invited";
    frtest::AnswerDecodes();
    std::u16string header;
    FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(Categories(), 2), GUILD_CATEGORY_HEADER),
                 UI_GROUP_MSG_GET_NAME, nullptr, &header);
    const std::u16string members = TextEncode(505);
    // Two member guilds are enough for the counted text, which takes the plain title and the
    // number 2. The invited category below holds one guild and keeps its plain title.
    EXPECT_EQ(header, u"[" +
                          std::u16string(TextEncodeParams(33692, TEXT_PARAM_CODED1, members.c_str(),
                                                          TEXT_PARAM_NUM1, 2u, 0)) +
                          u"]");
    FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(Categories(), 1), GUILD_CATEGORY_HEADER),
                 UI_GROUP_MSG_GET_NAME, nullptr, &header);
    EXPECT_EQ(header, u"[" + std::u16string(TextEncode(506)) + u"]") << "one guild: no count";
}

// The server's standing byte may hold anything: 0 and 7 both land in the last category.
TEST_F(GuildAllianceTest, AnUnknownStandingJoinsTheLastCategory) {
    Alliance();
    Open();
    // The page is open by now, so these two arrive through its message for added guilds and not
    // through the enumeration in OnCreate.
    for (const auto& [guild, kind] : {std::pair<uint32_t, uint32_t>{8, 0}, {9, 7}}) {
        Describe(guild, u"Odd", u"OD", 45);
        uint8_t key[GUILD_KEY_BYTES];
        Key(key, guild);
        GuildCliAllianceReceived(guild, key, kind, 0);
    }
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 2, 1, GUILD_ALLIANCE_KIND_OTHER}));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Entries(GUILD_ALLIANCE_KIND_OTHER), 8));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Entries(GUILD_ALLIANCE_KIND_OTHER), 9));
}

TEST_F(GuildAllianceTest, ButtonStatesBySelection) {
    Alliance();
    Open();
    // Buttons 3 remove, 4 leave, 5 leave hall (not on this map), 6 withdraw, 7 travel.
    struct Case {
        uint32_t kind, guild;
        const char* buttons;
    };
    const Case cases[] = {
        {3, guildtest::OWN_GUILD, "hd-hE"}, // own, leading: leave shown but disabled
        {2, MEMBER_GUILD, "Eh-hE"},         // a member guild with a hall
        {2, SECOND_GUILD, "Eh-hd"},         // status 10: no hall to travel to
        {1, INVITED_GUILD, "hh-Ed"},        // invited: withdraw only
    };
    // One page serves all cases in turn, which also shows that each new selection replaces the
    // button states of the one before.
    for (const Case& c : cases) {
        Select(c.kind, c.guild);
        EXPECT_EQ(Buttons(), c.buttons) << "guild " << c.guild;
    }
}

// Follows a kick through its whole course: the click opens the confirmation, confirming sends the
// request and the matching result ends the wait.
TEST_F(GuildAllianceTest, APendingCommandDisablesEveryCommand) {
    Alliance();
    Open();
    Select(2, MEMBER_GUILD);
    Sent();
    FrameNotify(Button(GUILD_ALLIANCE_BTN_REMOVE), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t confirm = FrameGetChild(Alliance_(), GUILD_ALLIANCE_CONFIRM);
    ASSERT_TRUE(confirm);
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN6, 0, 0);
    const std::string sent = SentPlain();
    ASSERT_GE(sent.size(), 8u);
    EXPECT_EQ(uint8_t(sent[0]), 183) << "alliance kick";
    // The id takes bytes 6 and 7 with the low byte first, so guild 5 is sent as 05 00.
    EXPECT_EQ(sent.substr(6, 2), std::string({char(MEMBER_GUILD), 0})) << "the guild id";
    // Remove and travel stay visible and only change from E to d; the hidden buttons remain
    // hidden.
    EXPECT_EQ(Buttons(), "dh-hd");
    // The transaction id is read back from bytes 2 to 5 of the request, because the page ignores a
    // result that carries a different one.
    const uint32_t id = LoadU32(reinterpret_cast<const uint8_t*>(sent.data()) + 2);
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, id, 13);
    EXPECT_EQ(Buttons(), "Eh-hE") << "the answer frees the commands";
}

// With no leave-hall button on this map, activating the entry falls through to the travel button.
// The event has to carry the guild's key, not its id.
TEST_F(GuildAllianceTest, ADoubleClickTravelsToTheGuildsHall) {
    Alliance();
    Open();
    Select(2, MEMBER_GUILD);
    const uint32_t entry = CtlFrameListGetItemFrameId(Entries(2), MEMBER_GUILD);
    const FrameMouseMsg twice = {0, 1, 0, 0, 1, 1, 0};
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    ASSERT_EQ(guildtest::HeardEvents().size(), 1u);
    EXPECT_EQ(guildtest::HeardEvents()[0].id, UI_MSG_GUILD_TRAVEL_HALL);
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, MEMBER_GUILD);
    EXPECT_EQ(guildtest::HeardEvents()[0].key, std::vector<uint8_t>(key, key + GUILD_KEY_BYTES));
}

TEST_F(GuildAllianceTest, IncomingInvitationsAddTheirList) {
    // There is no invitation when the page opens, so the list must be missing until the first one
    // is added.
    Join(GUILD_RANK_LEADER);
    Open();
    EXPECT_FALSE(FrameGetChild(Alliance_(), GUILD_ALLIANCE_INVITES));
    uint8_t key[GUILD_KEY_BYTES];
    Key(key, 9);
    const uint32_t slot = GuildCliInvitationAdd(GUILD_INVITE_KIND_ALLIANCE, key);
    EXPECT_TRUE(FrameGetChild(Alliance_(), GUILD_ALLIANCE_INVITES));
    // Taking away the only invitation brings the count to 0, at which the page destroys the list
    // again.
    GuildCliInvitationRemove(slot);
    EXPECT_FALSE(FrameGetChild(Alliance_(), GUILD_ALLIANCE_INVITES)) << "the last one gone";
}

TEST_F(GuildAllianceTest, TheInvitedCategoryStaysWhileThePlayerLeads) {
    Join(GUILD_RANK_LEADER);
    Open();
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 1})) << "empty, kept for the invite box";
    // Rank 4 ends the player's right to invite. The rank message then makes the list give up the
    // invited category, which is empty.
    GuildCliSetOwnRank(4);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3}));
}

} // namespace
