// The roster page: categories by rank, their order and headers, the member order, members
// moving between ranks, the categories an officer keeps for invitations, the minute refresh
// and the collapse memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtest.h"

namespace {

// The list is a function-local static because NoteProc is a plain callback with no fixture to
// store into. It outlives each test, so a test that reads it has to clear it first.
std::vector<FrameNotifyMsg>& Notes() {
    static std::vector<FrameNotifyMsg> s_notes;
    return s_notes;
}

// Copies each child notification, then still hands every message to FrameDefProc, so adding this
// class observes the page without swallowing its messages.
uint32_t NoteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
        Notes().push_back(*static_cast<const FrameNotifyMsg*>(arg));
    return FrameDefProc(hdr, arg, out);
}

// The helpers look frames up again on each call instead of keeping ids. A rank change or a removal
// can take a whole category away, and an id read before it would then name a frame that no longer
// exists.
class GuildRosterTest : public guildtest::GuildTest {
protected:
    uint32_t Members() const {
        return FrameGetChild(Page(GUILD_PAGE_ROSTER), GUILD_ROSTER_MEMBERS);
    }
    // Returns the page inside the scrolling view, which is the parent of the category frames; 0
    // while the view does not exist.
    uint32_t Categories() const {
        const uint32_t view = FrameGetChild(Members(), GUILD_CATLIST_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Walks the siblings from first to last, so the vector shows both which categories exist and
    // the order they stand in. A category's child code is its kind.
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> kinds;
        for (uint32_t item = FrameGetRelation(Categories(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(Categories(), FRAME_REL_NEXT, item))
            kinds.push_back(FrameGetChildCode(item));
        return kinds;
    }
    // Gives 0 when there is no category of that kind; the tests use this to check that an emptied
    // category went away.
    uint32_t Category(uint32_t kind) const {
        return CtlFrameListGetItemFrameId(Categories(), kind);
    }
    uint32_t Entries(uint32_t kind) const {
        return FrameGetChild(Category(kind), GUILD_CATEGORY_ENTRIES);
    }
    // An entry's child code is its member's slot, which is how a row leads back to the name. The
    // member is dereferenced directly, so each row must still have its member in the client's
    // roster.
    std::vector<std::u16string> Names(uint32_t kind) const {
        std::vector<std::u16string> names;
        const uint32_t entries = Entries(kind);
        for (uint32_t item = entries ? FrameGetRelation(entries, FRAME_REL_FIRST_CHILD, 0) : 0;
             item; item = FrameGetRelation(entries, FRAME_REL_NEXT, item))
            names.push_back(GuildCliGetMember(FrameGetChildCode(item))->displayName);
        return names;
    }
    // The struct starts zeroed and the category fills it in when it gets the message, so counts
    // nobody writes read as 0.
    GuildCategoryCounts Counts(uint32_t kind) const {
        GuildCategoryCounts counts = {};
        FrameSendMsg(Category(kind), GUILD_MEMBERCAT_MSG_COUNTS, nullptr, &counts);
        return counts;
    }
    // Pending decodes are answered before the name is read. The name then comes back as the coded
    // string in square brackets, which is why the expected values wrap TextEncode results in "["
    // and "]".
    static std::u16string Header(uint32_t category) {
        frtest::AnswerDecodes();
        std::u16string name;
        FrameSendMsg(FrameGetChild(category, GUILD_CATEGORY_HEADER), UI_GROUP_MSG_GET_NAME, nullptr,
                     &name);
        return name;
    }
    // The lookup goes through the rank's own entry list, so the rank passed must be the one the
    // member is shown under, not merely a valid slot.
    GuildMemberState State(uint32_t rank, uint32_t slot) const {
        GuildMemberState state = {};
        FrameSendMsg(CtlFrameListGetItemFrameId(Entries(rank), slot), GUILD_MEMBER_MSG_STATE,
                     nullptr, &state);
        return state;
    }
    // The guild of the game-peer scenario: ranks 5, 4, 3, 3, 2, 1, two offline with minutes.
    void Roster(uint32_t ownRank) {
        // The guild is joined before members are added. "Me" takes ownRank, so the categories
        // vary: with 3, rank 3 holds Me, Kai and Bo and there is no leader; with the leader's
        // rank, Me is alone in category 5.
        Join(ownRank);
        AddMember(u"Me", ownRank, 1);
        AddMember(u"Olga", 4, 1);
        AddMember(u"Kai", 3, 2);
        AddMember(u"Bo", 3, 0, 30);
        AddMember(u"Gus", 2, 0, 600);
        AddMember(u"Ivy", 1);
    }
};

TEST_F(GuildRosterTest, CategoriesByRankInOrderWithCountedHeaders) {
    Roster(GUILD_RANK_LEADER);
    Open();
    // The order is not simply falling rank numbers: invitations (1) stand before guests (2).
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{5, 4, 3, 1, 2})) << "leader, officers, members, "
                                                                  "invited, guests";
    // Kai has online value 2 and Bo is offline for 30 minutes. The value 2 still counts as one
    // member online, giving 1 of 2.
    EXPECT_EQ(Counts(3).total, 2u);
    EXPECT_EQ(Counts(3).online, 1u);
    const std::u16string leader = TextEncode(36697);
    EXPECT_EQ(Header(Category(5)), u"[" + leader + u"]") << "the leader's header never counts";
    const std::u16string members = TextEncode(36696);
    // The first number is the online count and the second the total, so this header reads 1 of 2;
    // the last 0 ends the parameter list.
    const std::u16string counted = TextEncodeParams(
        35880, TEXT_PARAM_CODED1, members.c_str(), TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 2u, 0);
    EXPECT_EQ(Header(Category(3)), u"[" + counted + u"]");
    const std::u16string invited = TextEncode(35881);
    EXPECT_EQ(Header(Category(1)),
              u"[" +
                  std::u16string(TextEncodeParams(33692, TEXT_PARAM_CODED1, invited.c_str(),
                                                  TEXT_PARAM_NUM1, 1u, 0)) +
                  u"]")
        << "invitations count their total alone";
    // Rank 0 is not in the order table and falls to the shared last key.
    EXPECT_EQ(GuildMemberOrderKey(0), GUILD_ORDER_OTHER);
}

TEST_F(GuildRosterTest, MemberOrder) {
    Join(3);
    // Only the receipt offsets, at most 59000 ms, are subtracted from this. The offline minutes
    // are a separate field, so a case of 1440 minutes cannot wrap the clock.
    const uint32_t now = 500000;
    struct Case {
        const char* what;
        uint32_t onlineA, minutesA, msAgoA;
        uint32_t onlineB, minutesB, msAgoB;
        int aAfterB;
    };
    // Each row gives the online value, offline minutes and milliseconds since receipt for A, then
    // for B. For the 59 s case A is 1 min 59 s old, which still counts as 1 minute and sorts
    // before 2. Zero minutes on an offline member means no known age and sorts after any known
    // one.
    const Case cases[] = {
        {"online first", 0, 0, 0, 1, 0, 0, 1},
        {"online first, either side", 2, 0, 0, 0, 5, 0, 0},
        {"a minute before two", 0, 1, 0, 0, 2, 0, 0},
        {"59 s after receipt is still a minute", 0, 1, 59000, 0, 2, 0, 0},
        {"an hour after 59 minutes", 0, 60, 0, 0, 59, 0, 1},
        {"a day after hours", 0, 1440, 0, 0, 600, 0, 1},
        {"with a value before without", 0, 0, 0, 0, 3, 0, 1},
        {"same age: by name", 0, 5, 0, 0, 5, 0, 0},
        {"both online: by name", 1, 0, 0, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the page's order below holds exactly this pair.
        GuildCliRosterClear();
        const uint32_t a = AddMember(u"Ann", 3, c.onlineA, c.minutesA);
        const uint32_t b = AddMember(u"Ben", 3, c.onlineB, c.minutesB);
        // The receipt time is overwritten so that the age depends on the case's numbers and not on
        // the running clock.
        GuildCliCtx().members[a]->time = now - c.msAgoA;
        GuildCliCtx().members[b]->time = now - c.msAgoB;
        EXPECT_EQ(GuildMemberCompare(a, b, now), c.aAfterB) << c.what;
        // The compare answers 1 when its first member goes after the second and 0 otherwise. The
        // names differ, so no case is a tie and swapping the arguments must flip the answer.
        EXPECT_EQ(GuildMemberCompare(b, a, now), c.aAfterB ? 0 : 1) << c.what << " (swapped)";
        const std::vector<uint32_t> order = {c.aAfterB ? b : a, c.aAfterB ? a : b};
        EXPECT_EQ(GuildRosterOrder(now), order) << c.what << " (the page's order)";
    }
}

// The page sorts by a key made once per member: over a mixed roster it gives the order the
// compare gives, ties kept in the client's order.
TEST_F(GuildRosterTest, ThePagesOrderIsTheCompareOrder) {
    Join(3);
    const uint32_t now = 90000000;
    const char16_t* names[] = {u"Bo", u"al", u"Al", u"Cy", u"bo"};
    for (uint32_t n = 0; n < 40; ++n) {
        // Every seventh member is online, with values 1, 2, 3 in turn (n = 0, 7, 14), so the keys
        // must treat different online values alike.
        const uint32_t online = n % 7 == 0 ? 1 + n % 3 : 0;
        // Multiples of five get no age. The others spread over minutes, hours and days: n = 1
        // gives 37, n = 39 gives 56277 % 20000 = 16277.
        const uint32_t minutes = n % 5 == 0 ? 0 : (n * n * 37) % 20000;
        // The last letter runs backwards from z, so the order of adding is not the name order.
        // Some pairs differ in case alone: n = 1 gives "aly" and n = 27 gives "Aly".
        const std::u16string name = names[n % 5] + std::u16string(1, char16_t(u'z' - n % 26));
        const uint32_t slot = AddMember(name.c_str(), 3, online, minutes);
        // Receipt lies up to two minutes back, enough to push some ages over a minute boundary.
        GuildCliCtx().members[slot]->time = now - (n * 7919) % 120000;
    }
    std::vector<uint32_t> expected;
    // Enumeration starts from slot 0 and advances the slot itself. This is the client's order, the
    // one ties have to keep.
    uint32_t slot = 0;
    while (GuildCliEnumMembers(&slot))
        expected.push_back(slot);
    // The arguments are swapped on purpose: "b goes after a" is the "a before b" that the sort
    // wants. Members that compare equal give false both ways, so the stable sort leaves them as
    // enumerated.
    std::stable_sort(expected.begin(), expected.end(),
                     [now](uint32_t a, uint32_t b) { return GuildMemberCompare(b, a, now) > 0; });
    EXPECT_EQ(GuildRosterOrder(now), expected);
}

TEST_F(GuildRosterTest, EntriesFollowTheMemberOrder) {
    Roster(3);
    AddMember(u"Al", 3, 0, 5);
    AddMember(u"Zed", 3, 1);
    Open();
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Kai", u"Me", u"Zed", u"Al", u"Bo"}))
        << "online by name, then the offline by age";
}

TEST_F(GuildRosterTest, ARankChangeMovesTheMember) {
    Roster(3);
    Open();
    // The update is staged in a shared object and then applied by name; flags marks the rank as
    // the field that changes.
    GuildCliMemberUpdate& update = GuildCliStagedUpdate();
    update.flags = GUILD_UPDATE_RANK;
    update.rank = 3;
    GuildCliMemberApplyUpdate(u"Olga");
    EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Kai", u"Me", u"Olga", u"Bo"}));
    // Kai and Me were online already and Olga brings her online state with her, so the count goes
    // from 2 to 3.
    EXPECT_EQ(Counts(3).online, 3u);
    EXPECT_EQ(Category(4), 0u) << "the emptied officers' category went";
}

TEST_F(GuildRosterTest, AnOfficerKeepsTheInvitationCategoriesWhileHeMayInvite) {
    Join(4, 45);
    AddMember(u"Me", 4, 1);
    Open();
    // Only "Me" is on the roster, so categories 1 and 2 are here without a single member.
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{4, 1, 2}));
    EXPECT_TRUE(FrameGetChild(Category(1), GUILD_CATEGORY_INVITE)) << "member invite box";
    EXPECT_TRUE(FrameGetChild(Category(2), GUILD_CATEGORY_INVITE)) << "guest invite box";
    // This changes the client's own rank, not the roster record of "Me", so category 4 keeps its
    // member and stays.
    GuildCliSetOwnRank(3);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{4})) << "no longer an officer: the empty ones go";
}

TEST_F(GuildRosterTest, RemovingTheSelectedMemberClearsTheSelection) {
    Roster(GUILD_RANK_LEADER);
    Open();
    // Added on the page because the member list sends its notifications to its parent.
    FrameAddClass(Page(GUILD_PAGE_ROSTER), NoteProc, 0);
    Notes().clear();
    uint32_t selected = 0;
    FrameSendMsg(Members(), GUILD_MEMBERS_MSG_SELECT_FIRST, nullptr, &selected);
    ASSERT_EQ(selected, GuildCliCtx().membersByName[u"Me"]) << "the leader's first entry";
    // Selecting the entry may itself notify. Clearing again means that what is read below comes
    // from the removal.
    Notes().clear();
    GuildCliMemberRemove(u"Me");
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().notifyId, GUILD_CATLIST_NOTIFY_SELECTED);
    // Zero stands for no selection. Category 5 goes as well, since "Me" was its only member.
    EXPECT_EQ(Notes().back().param1, 0u);
    EXPECT_EQ(Category(5), 0u);
}

// An invitation's row shows no online status: the server's online value for it may not count,
// or removing it and updating another member would break the category's counts.
TEST_F(GuildRosterTest, OnlineInvitationsDoNotCount) {
    Join(GUILD_RANK_LEADER);
    AddMember(u"Me", GUILD_RANK_LEADER, 1);
    AddMember(u"Ivy", 1, 1);
    AddMember(u"Ned", 1, 0);
    Open();
    EXPECT_EQ(Counts(1).online, 0u);
    GuildCliMemberRemove(u"Ivy");
    GuildCliMemberRemove(u"Ned");
    EXPECT_EQ(Counts(1).total, 0u);
    EXPECT_EQ(Counts(1).online, 0u);
}

TEST_F(GuildRosterTest, TheMinuteTickRefreshesOfflineAges) {
    Roster(3);
    Open();
    const uint32_t bo = GuildCliCtx().membersByName[u"Bo"];
    EXPECT_EQ(State(3, bo).ageUnit, uint32_t(TIME_UNIT_MINUTE));
    EXPECT_EQ(State(3, bo).ageCount, 30u);
    // 30 minutes plus 31 makes 61, and the minute stepped below makes 62, which shows as 1 hour.
    GuildCliCtx().members[bo]->time -= 31 * 60000; // the member went offline an hour ago now
    Step(60000);
    Step();
    EXPECT_EQ(State(3, bo).ageUnit, uint32_t(TIME_UNIT_HOUR)) << "no server message was needed";
    EXPECT_EQ(State(3, bo).ageCount, 1u);
}

TEST_F(GuildRosterTest, CollapsedCategoriesStayCollapsed) {
    Roster(3);
    Open();
    // The notification is sent in the header's place; its parameter is 0 for closed and 1 for
    // open. The memory is a mask with one bit per kind, so closing kind 3 sets 1 << 3 = 8.
    FrameNotify(FrameGetChild(Category(3), GUILD_CATEGORY_HEADER), UI_GROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_EQ(GuildContextGet()->collapsedMemberCategories, 1u << 3);
    EXPECT_FALSE(FrameIsShown(Entries(3)));
    // Opens the window a second time. The mask lives in the guild context and not in the frames,
    // so the category comes up closed.
    Open();
    EXPECT_FALSE(FrameIsShown(Entries(3))) << "reopened collapsed";
    FrameNotify(FrameGetChild(Category(3), GUILD_CATEGORY_HEADER), UI_GROUP_NOTIFY_OPEN, 1, 0);
    EXPECT_EQ(GuildContextGet()->collapsedMemberCategories, 0u);
}

// A rank outside 1-5 is the server's value: its members share one category that sorts last and
// remembers nothing, so no rank reaches a bit past the mask or makes a category without a kind.
TEST_F(GuildRosterTest, RanksOutsideTheTableKeepNoCollapseBit) {
    Roster(3);
    AddMember(u"Odd", 0);
    Open();
    EXPECT_EQ(Kinds().back(), GUILD_MEMBER_KIND_OTHER) << "sorted last";
    FrameNotify(FrameGetChild(Category(GUILD_MEMBER_KIND_OTHER), GUILD_CATEGORY_HEADER),
                UI_GROUP_NOTIFY_OPEN, 0, 0);
    // Closing this category works as for the others but leaves the mask at 0.
    EXPECT_EQ(GuildContextGet()->collapsedMemberCategories, 0u);
    // A kind beyond the remembered range decodes to 0, so 40 is never used as a shift in the mask.
    // The alliance list has a smaller range: 3 passes and 4 becomes 0.
    EXPECT_EQ(GuildDecodeKind(40, GUILD_MEMBER_KINDS_REMEMBERED), 0u);
    EXPECT_EQ(GuildDecodeKind(3, GUILD_ALLIANCE_KINDS_REMEMBERED), 3u);
    EXPECT_EQ(GuildDecodeKind(4, GUILD_ALLIANCE_KINDS_REMEMBERED), 0u);
}

} // namespace
