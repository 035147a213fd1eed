/*
 * Tests the help guide by driving its real frame procedures: the tests put skills, missions,
 * guilds, invitations, professions or hot keys into the client state the guide reads, create a
 * group, page or window, and read the result back from the link controls. Later changes reach an
 * existing group through the record's events or a broadcast message, so several tests read the
 * same group before and after one. The fixture's setup has to run first, since it makes the player
 * and the frame list that the groups hang in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frtest.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlweblink.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiapi.h"

namespace gmhelpguidewindow_test {

namespace {

// Player id and agent id differ, so a lookup given the wrong one of the two does not match by
// accident.
constexpr uint32_t ME = 3, ME_AGENT = 40;

// An entry as the test reads it: the link's message and value, shown or not.
struct Entry {
    uint32_t link;
    // Only value[0] of the link. A mission link carries its map kind in value[1], which has to be
    // read from the link state itself.
    uint32_t value;
    bool shown;
    bool operator==(const Entry& o) const {
        return link == o.link && value == o.value && shown == o.shown;
    }
};

class HelpGuideWindowTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        UrlSetLanguage(0); // as the shell does at start-up: the guide's links build addresses
        m_parent = MakeParent();
        // The context's player id and the player added below share ME, which makes ME_AGENT the
        // character whose bar and professions the guide shows.
        MissionCliGetContext()->playerId = ME;
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        m_list = FrameCreate(m_parent, 0x300, 50, CtlFrameListProc, 0, nullptr);
    }
    // A group of the type as the page makes it, with a header.
    uint32_t Group(uint32_t type) {
        // Each group takes a fresh code, so a test can hold two groups of one type in the list at
        // once. The type travels as the creation parameter.
        const uint32_t group =
            CtlFrameListAddItem(m_list, 0x1000, m_nextCode++, HelpGuideGroupProc, type);
        Advance();
        return group;
    }
    // Reads the links in list order, hidden ones included, so comparing the result checks order
    // and visibility together. An empty list leaves item at 0 and gives an empty vector.
    static std::vector<Entry> Entries(uint32_t group) {
        const uint32_t list = FrameGetChild(group, HELP_GUIDE_GROUP_ENTRIES);
        std::vector<Entry> entries;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            const UiCtlWebLinkState* state = UiCtlWebLinkGetState(item);
            entries.push_back(
                {state->linkMsg, state->value[0], CtlFrameListIsItemShown(list, code) != 0});
            uint32_t next = 0;
            // The code goes in by value as the place to continue from and comes back as the code
            // of the item found. With next preset to 0, a search that finds nothing ends the loop.
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
        return entries;
    }
    // The same walk as Entries, but collecting names, because guild links are told apart by name
    // here.
    static std::vector<std::u16string> Guilds(uint32_t group) {
        const uint32_t list = FrameGetChild(group, HELP_GUIDE_GROUP_ENTRIES);
        std::vector<std::u16string> names;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            names.push_back(UiCtlWebLinkGetState(item)->name);
            uint32_t next = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
        return names;
    }
    static uint32_t Available(uint32_t group) {
        // Starts at 0, so a group that leaves the result untouched reads as having nothing to
        // show.
        uint32_t available = 0;
        FrameSendMsg(group, HELP_GUIDE_GROUP_MSG_AVAILABLE, nullptr, &available);
        return available;
    }
    static void AddGuild(uint32_t id, const char16_t* name) {
        auto& guilds = GuildCliCtx().guilds;
        // The id is also the index. Adding guild 4 to an empty table grows it to five slots and
        // leaves 0 to 3 without a guild.
        if (guilds.size() <= id)
            guilds.resize(id + 1);
        guilds[id] = std::make_unique<GuildCliGuild>();
        guilds[id]->guildId = id;
        // copy writes no terminator, so this relies on the new guild's name being zeroed, and the
        // limit keeps the last character free for it.
        std::u16string(name).copy(guilds[id]->name, GUILD_NAME_CHARS - 1);
    }
    // Takes the skills in slot order, with 0 for an empty slot.
    void Bar(std::vector<uint32_t> skills) {
        const std::vector<uint32_t> copies(skills.size(), 0);
        CharCliHotKeySetAllFromServer(ME_AGENT, uint32_t(skills.size()), skills.data(),
                                      copies.data(), 1);
    }

    uint32_t m_parent = 0, m_list = 0, m_nextCode = 0;
};

constexpr uint32_t SKILL = UI_CTL_WEB_LINK_MSG_SKILL, MISSION = UI_CTL_WEB_LINK_MSG_MISSION;

TEST_F(HelpGuideWindowTest, RecentSkillsShowTenAtMostAndNoneOfTheBar) {
    // Fourteen skills less the two on the bar leave twelve candidates. Going from 14 down, the
    // list skips 14 and 12 and is full at 3, so 2 and 1 are cut off.
    for (uint32_t skill = 1; skill <= 14; ++skill)
        HelpGuideAddSkill(skill);
    Bar({14, 12});
    const uint32_t group = Group(HELP_GROUP_SKILLS);
    std::vector<Entry> expected;
    for (uint32_t skill : {13u, 11u, 10u, 9u, 8u, 7u, 6u, 5u, 4u, 3u})
        expected.push_back({SKILL, skill, true});
    EXPECT_EQ(Entries(group), expected) << "newest first, walking past the bar's skills";
    // A skill used again comes to the front through the record's event.
    HelpGuideAddSkill(2);
    // Skill 2 was below the cut before. Now it leads, and the size stays at ten because an older
    // skill drops off the end.
    EXPECT_EQ(Entries(group).front(), (Entry{SKILL, 2, true}));
    EXPECT_EQ(Entries(group).size(), 10u);
}

TEST_F(HelpGuideWindowTest, RecentMissionsFollowTheRecordAndSkipBadMapKinds) {
    // Made while the record is empty, so the entries checked later can only have come through the
    // record's events.
    const uint32_t group = Group(HELP_GROUP_MISSIONS);
    EXPECT_TRUE(Entries(group).empty());
    EXPECT_EQ(Available(group), 0u);
    HelpGuideAddMission(10, MISSION_MAP_OUTPOST);
    HelpGuideAddMission(11, MISSION_MAP_GAME);
    EXPECT_EQ(Entries(group), (std::vector<Entry>{{MISSION, 11, true}, {MISSION, 10, true}}));
    EXPECT_EQ(Available(group), 1u);
    const uint32_t list = FrameGetChild(group, HELP_GUIDE_GROUP_ENTRIES);
    uint32_t first = 0, code = 0;
    CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    EXPECT_EQ(UiCtlWebLinkGetState(first)->value[1], MISSION_MAP_GAME);
    HelpGuideClear();
    HelpGuideAddMission(12, MISSION_MAP_GAME); // the event rebuilds from the emptied record
    EXPECT_EQ(Entries(group), (std::vector<Entry>{{MISSION, 12, true}}));
}

TEST_F(HelpGuideWindowTest, AGuildBothKnownAndInvitingIsListedOnceInNaturalOrder) {
    AddGuild(4, u"Guild 10");
    AddGuild(7, u"Guild 9");
    GuildCliInvitation invitation = {};
    std::u16string(u"Guild 10").copy(invitation.guildName, GUILD_NAME_CHARS - 1);
    ASSERT_NE(GuildCliInvitationReceived(invitation), 0u);
    // Clearing between uses matters: "Guild 2" copied over "Guild 10" would leave the final 0
    // behind and read "Guild 20".
    invitation = {};
    std::u16string(u"Guild 2").copy(invitation.guildName, GUILD_NAME_CHARS - 1);
    ASSERT_NE(GuildCliInvitationReceived(invitation), 0u);
    invitation = {}; // a nameless invitation is skipped
    ASSERT_NE(GuildCliInvitationReceived(invitation), 0u);
    const uint32_t group = Group(HELP_GROUP_GUILDS);
    // Two known guilds and two named invitations give three entries, as "Guild 10" is in both
    // sources. Digits compare as numbers, 2, 9, 10, where plain text order would put "Guild 10"
    // first.
    EXPECT_EQ(Guilds(group), (std::vector<std::u16string>{u"Guild 2", u"Guild 9", u"Guild 10"}));
}

TEST_F(HelpGuideWindowTest, TheCharactersGroupHoldsItsProfessionsAndBar) {
    const uint32_t group = Group(HELP_GROUP_MINE);
    EXPECT_TRUE(Entries(group).empty()) << "nothing known of the character yet";
    CharCliProfessionSet(ME_AGENT, 3, 0, 0);
    // The zeros are empty slots and must yield no links, so only 21 and 22 follow the profession.
    Bar({0, 21, 0, 22});
    const uint32_t professions[3] = {ME_AGENT, 3, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION, professions, nullptr);
    constexpr uint32_t PROFESSION = UI_CTL_WEB_LINK_MSG_PROFESSION;
    EXPECT_EQ(Entries(group),
              (std::vector<Entry>{{PROFESSION, 3, true}, {SKILL, 21, true}, {SKILL, 22, true}}));
    CharCliProfessionSet(ME_AGENT, 3, 6, 0);
    // The test sends no broadcast here, so setting the profession must itself update the group.
    // The secondary sits at index 1, between the primary and the skills.
    EXPECT_EQ(Entries(group)[1], (Entry{PROFESSION, 6, true})) << "the secondary, on its event";
    // A bar change is heard for the controlled character only.
    for (CharCliHotKeyState& state : CharCliCtx().hotKeyStates)
        if (state.agent == ME_AGENT)
            state.keys[7].skill = 23;
    // Skill 23 was written straight into the key state, which tells no one. The list therefore
    // stays at four entries, professions 3 and 6 and skills 21 and 22, through another agent's
    // message and grows only on the character's own.
    const uint32_t hero[1] = {ME_AGENT + 1};
    FrameBroadcastMsg(UI_MSG_CHAR_HOTKEYS, hero, nullptr);
    EXPECT_EQ(Entries(group).size(), 4u);
    const uint32_t own[1] = {ME_AGENT};
    FrameBroadcastMsg(UI_MSG_CHAR_HOTKEYS, own, nullptr);
    EXPECT_EQ(Entries(group).back(), (Entry{SKILL, 23, true}));
}

TEST_F(HelpGuideWindowTest, TheCurrentMissionIsListedOnlyOnAMapOfAKind) {
    CharCliQuestMissionAdd(5, 0, u"Find the relic");
    struct Case {
        uint32_t mapKind;
        size_t entries;
    } cases[] = {{MISSION_MAP_GAME, 1}, {MISSION_MAP_OUTPOST, 1}, {2, 0}};
    for (const Case& c : cases) {
        // The mission id is the same in each case, so the map kind alone decides the count. Both
        // fields are set before the group is made because these plain writes raise no event.
        MissionCliGetContext()->missionId = 33;
        MissionCliGetContext()->map = c.mapKind;
        const uint32_t group = Group(HELP_GROUP_QUESTS);
        EXPECT_EQ(Entries(group).size(), c.entries) << c.mapKind;
        // Each case needs a group built anew from the context.
        FrameDestroy(group);
    }
}

TEST_F(HelpGuideWindowTest, GeneralPagesAndCollapsingForLaterWindows) {
    const uint32_t general = Group(HELP_GROUP_GENERAL);
    std::vector<Entry> pages;
    for (uint32_t url : {4u, 5u, 19u, 3u, 39u})
        pages.push_back({UI_CTL_WEB_LINK_MSG_URL, url, true});
    // The vector comparison fixes the order of the pages too, which is not numeric.
    EXPECT_EQ(Entries(general), pages);
    const uint32_t header = FrameGetChild(general, HELP_GUIDE_GROUP_HEADER);
    const uint32_t list = FrameGetChild(general, HELP_GUIDE_GROUP_ENTRIES);
    EXPECT_TRUE(FrameIsShown(list));
    // The notification's value is the new state, 0 for collapsed and 1 for open.
    FrameNotify(header, UI_GROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(list));
    EXPECT_FALSE(HelpGuideGroupIsOpen(HELP_GROUP_GENERAL));
    EXPECT_TRUE(HelpGuideGroupIsOpen(HELP_GROUP_SKILLS));
    // The open state is kept per group type, not per frame, so a second general group starts
    // collapsed while the skills type stays open.
    const uint32_t later = Group(HELP_GROUP_GENERAL);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(later, HELP_GUIDE_GROUP_ENTRIES)));
    FrameNotify(FrameGetChild(later, HELP_GUIDE_GROUP_HEADER), UI_GROUP_NOTIFY_OPEN, 1, 0);
    EXPECT_TRUE(HelpGuideGroupIsOpen(HELP_GROUP_GENERAL));
}

TEST_F(HelpGuideWindowTest, ThePageShowsAGroupOnlyWhileItHasPages) {
    const uint32_t page = FrameCreate(m_parent, 0, 51, HelpGuidePageProc, 0, nullptr);
    Advance();
    const uint32_t general = FrameGetChild(page, HELP_GUIDE_PAGE_GENERAL);
    const uint32_t mine = FrameGetChild(page, HELP_GUIDE_PAGE_MINE);
    // Item codes run on across both lists: the general group has 0 and the second list starts at
    // 1, which makes the skills group 3 and the character's own group 2.
    EXPECT_TRUE(CtlFrameListIsItemShown(general, 0));
    // Codes in creation order: quests, mine, skills, missions, guilds.
    for (uint32_t code = 1; code <= 5; ++code)
        EXPECT_FALSE(CtlFrameListIsItemShown(mine, code)) << code;
    HelpGuideAddSkill(30);
    EXPECT_TRUE(CtlFrameListIsItemShown(mine, 3));
    // Recent skills leave out what is on the bar, so moving 30 there empties the skills group and
    // fills the character's group in one step.
    Bar({30});
    const uint32_t own[1] = {ME_AGENT};
    FrameBroadcastMsg(UI_MSG_CHAR_HOTKEYS, own, nullptr);
    EXPECT_FALSE(CtlFrameListIsItemShown(mine, 3)) << "its only skill went onto the bar";
    EXPECT_TRUE(CtlFrameListIsItemShown(mine, 2)) << "where the character's group shows it";
}

TEST_F(HelpGuideWindowTest, SearchOpensTheWikisSearchOrItsStartPage) {
    std::vector<std::string> opened;
    FrameRegisterMsg(m_parent, UI_MSG_OPEN_URL);
    // Catches the addresses the window asks to open. Each is copied into a string, and the hook
    // holds a reference to the local vector.
    frtest::T().hooks[m_parent] = [&opened](const FrameMsgHdr* hdr, const void* arg,
                                            void*) -> uint32_t {
        if (hdr->msgId == UI_MSG_OPEN_URL)
            opened.emplace_back(static_cast<const char*>(arg));
        return 0;
    };
    const uint32_t window = FrameCreate(m_parent, 0, 52, HelpGuideProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {300, 400});
    Advance();
    const uint32_t edit = FrameGetChild(window, HELP_GUIDE_EDIT_SEARCH);
    // Clicked while the box is still empty, which must open the start page.
    FrameNotify(FrameGetChild(window, HELP_GUIDE_BTN_SEARCH), CTL_BTN_NOTIFY_CLICK, 0, 0);
    CtlEditSetText(edit, u"rock & roll");
    FrameNotify(edit, 9, 0, 0); // Enter
    // Removed before the ASSERT below, which leaves the test at once on failure and would
    // otherwise keep a hook referring to a destroyed vector.
    frtest::T().hooks.erase(m_parent);
    char start[HELP_GUIDE_ADDRESS_CHARS] = {}, search[HELP_GUIDE_ADDRESS_CHARS] = {};
    HelpGuideSearchAddress(u"", start, HELP_GUIDE_ADDRESS_CHARS);
    HelpGuideSearchAddress(u"rock & roll", search, HELP_GUIDE_ADDRESS_CHARS);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], start);
    EXPECT_EQ(opened[1], search);
    // The expected addresses come from the same builder the window is compared with, so this check
    // pins the encoding itself: spaces become + and the ampersand %26, which keeps it from
    // splitting the query.
    EXPECT_NE(opened[1].find("rock+%26+roll"), std::string::npos) << opened[1];
}

} // namespace

} // namespace gmhelpguidewindow_test
