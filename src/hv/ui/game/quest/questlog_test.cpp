// The quest log: groups and their order, the objectives tokenizer, the details pages, the
// mission's objectives, the active quest, abandoning and the events that reshape the list.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/frame/frtest.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/quest/questapi.h"

namespace {

// Drives a real quest log window against a test link that records what the client would send. Each
// test fills the client's quest state, opens the window and then acts as the player, through list
// selections and button notifications, or as the server, through client calls and broadcast
// events. Results are read back from the frames and from the recorded messages. Reading the
// messages of one id also empties them, so tests call Sent once to drop earlier traffic before the
// step they check.
constexpr uint32_t PRIMARY = 11;
constexpr uint32_t FRONTIER = 12;
constexpr uint32_t MARKED = 13;

// Owns the property context, the link and at most one log window, and offers short ways to reach
// the window's parts by their child codes.
class QuestLogTest : public uictltest::UiControlTest {
protected:
    // The property context and the link are in place before the client state is reset. The group
    // states are cleared too, because they outlive a window and would carry a collapsed group into
    // the next test.
    void SetUp() override {
        UiControlTest::SetUp();
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        m_link = std::make_unique<charclitest::TestCharLink>();
        CharCliReset();
        MissionCliResetForTest();
        // An outpost is the starting point, so the abandon button is usable unless a test changes
        // the map.
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        QuestGroupStatesClear();
    }
    // The window goes first, while the link and the property context it may use still exist; the
    // context is unset before it is destroyed.
    void TearDown() override {
        if (m_log && FrameIsValid(m_log))
            FrameDestroy(m_log);
        m_link.reset();
        MissionCliResetForTest();
        UiControlTest::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }
    // With y at 1 and the given x, this stands for a marker that differs from
    // CharCliQuestNoMarker.
    static CharCliQuestMarker At(float x) { return {x, 1, 0, 0}; }
    // A quest as message 72 gives it: the name and category are coded texts.
    static void AddQuest(uint32_t id, uint32_t flags, const char16_t* category,
                         CharCliQuestMarker marker = CharCliQuestNoMarker()) {
        // Gives each quest its own name text: id 11 is named by text 1011.
        const std::u16string name = TextEncode(1000 + id);
        const CharCliQuestTexts texts = {name.c_str(), u"", category};
        CharCliQuestAdd(id, marker, CHAR_QUEST_NO_MAP, flags, texts, 0);
    }
    // The three quests of the game-peer scenario.
    void ThreeQuests() {
        // The two categories are kept in members so that tests can put further quests into the
        // same groups.
        m_frontier = TextEncode(2000);
        m_other = TextEncode(2001);
        AddQuest(PRIMARY, QUEST_FLAG_PRIMARY, m_other.c_str());
        AddQuest(FRONTIER, QUEST_FLAG_GROUP_40, m_frontier.c_str());
        // Added last on purpose: the newest quest becomes the active one, and this one has a
        // marker.
        AddQuest(MARKED, QUEST_FLAG_MARKER, m_other.c_str(), At(5));
    }
    // A second call replaces the window, which lets a test see what is chosen on opening and what
    // survives from one window to the next.
    uint32_t Open() {
        if (m_log && FrameIsValid(m_log))
            FrameDestroy(m_log);
        m_log = FrameCreate(MakeParent(), 0x20, 39, Quest, 0, nullptr);
        FrameSetRect(m_log, {100, 100}, {400, 500});
        Step();
        return m_log;
    }
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_LIST)); }
    uint32_t Groups() const { return FrameGetChild(List(), 0); }
    // Walks the siblings in frame order, so the result checks the order of the groups as well as
    // their presence.
    std::vector<uint32_t> GroupCodes() const {
        std::vector<uint32_t> codes;
        for (uint32_t g = FrameGetRelation(Groups(), FRAME_REL_FIRST_CHILD, 0); g;
             g = FrameGetRelation(Groups(), FRAME_REL_NEXT, g))
            codes.push_back(FrameGetChildCode(g));
        return codes;
    }
    QuestTag Selected() const {
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(List(), QUEST_LIST_MSG_SELECTED, nullptr, &tag);
        return tag;
    }
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_DETAILS)); }
    // Reads the tag from the details page itself, to be compared with the list's own selection;
    // without a page it is QUEST_TAG_NONE.
    QuestTag Shown() const {
        QuestTag tag = QUEST_TAG_NONE;
        if (Page())
            FrameSendMsg(Page(), QUEST_PAGE_MSG_TAG, nullptr, &tag);
        return tag;
    }
    // The player picks an entry: the group's list selects it.
    void Pick(const QuestTag& tag) const {
        const uint32_t group = CtlFrameListGetItemFrameId(Groups(), QuestGroupOf(tag).code);
        CtlFrameListSetSelection(FrameGetChild(group, 1), QuestItemCode(tag));
    }
    // Turns each recorded message into 32-bit words, leaving out its first four bytes: a record of
    // 12 bytes gives the words at offsets 4 and 8. A tail shorter than a word is dropped.
    std::vector<std::vector<uint32_t>> Sent(uint32_t id) {
        std::vector<std::vector<uint32_t>> words;
        for (const std::vector<uint8_t>& record : m_link->Sent(id)) {
            std::vector<uint32_t> w;
            for (size_t at = 4; at + 4 <= record.size(); at += 4)
                w.push_back(LoadU32(record.data() + at));
            words.push_back(w);
        }
        return words;
    }
    uint32_t Abandon() const { return FrameGetChild(m_log, QUEST_LOG_ABANDON); }
    std::vector<uint32_t> TaskCodes(uint32_t list) const {
        std::vector<uint32_t> codes;
        for (uint32_t t = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); t;
             t = FrameGetRelation(list, FRAME_REL_NEXT, t))
            codes.push_back(FrameGetChildCode(t));
        return codes;
    }
    static std::u16string TaskText(uint32_t task) {
        std::u16string coded;
        FrameSendMsg(FrameGetChild(task, QUEST_TASK_TEXT), CTL_TEXTML_MSG_GET_CODED, nullptr,
                     &coded);
        return coded;
    }

    PropContext* m_props = nullptr;
    std::unique_ptr<charclitest::TestCharLink> m_link;
    // Stays 0 until the first Open; later uses check FrameIsValid, as the frame may be gone
    // already.
    uint32_t m_log = 0;
    std::u16string m_frontier, m_other;
};

TEST(QuestObjectives, Tokenizer) {
    struct Case {
        const char16_t* decoded;
        std::vector<std::pair<std::u16string, bool>> tasks;
    };
    // Text after {s} is an open task and text after {sc} a done one, in either letter case; text
    // before the first token is open. A token directly behind another is taken as text, so
    // {s}{sc}done gives one open task, while {sc} alone gives none.
    const Case cases[] = {
        {u"{s}Find the key{sc}Open the gate", {{u"Find the key", false}, {u"Open the gate", true}}},
        {u"Talk first{s}Then fight", {{u"Talk first", false}, {u"Then fight", false}}},
        {u"{s}Only one{sc}", {{u"Only one", false}}},
        {u"{S}Upper{SC}Case", {{u"Upper", false}, {u"Case", true}}},
        {u"{s}{sc}done", {{u"{sc}done", false}}},
        {u"{sc}", {}},
        {u"", {}},
        {u"no tokens", {{u"no tokens", false}}},
        {u"{x}brace", {{u"{x}brace", false}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::u16string, bool>> got;
        for (const QuestTaskSpec& task : QuestObjectivesSplit(c.decoded))
            got.push_back({task.text, task.done});
        // The failure message narrows the text unit by unit, which is enough for the plain ASCII
        // of these cases.
        EXPECT_EQ(got, c.tasks) << std::string(
            c.decoded, c.decoded + std::char_traits<char16_t>::length(c.decoded));
    }
}

// Four quests and a mission end up in three groups: PRIMARY joins the mission under code 0 despite
// its category, FRONTIER and 14 share one, and MARKED has the last to itself.
TEST_F(QuestLogTest, GroupsBySortCodeWithTheMissionFirst) {
    ThreeQuests();
    CharCliQuestMissionAdd(1, 1, TextEncode(3000));
    AddQuest(14, 0, m_frontier.c_str());
    Open();
    const uint32_t frontier = QuestGroupOf({QUEST_TYPE_CHALLENGE, FRONTIER}).code;
    const uint32_t other = QuestGroupOf({QUEST_TYPE_CHALLENGE, MARKED}).code;
    EXPECT_EQ(GroupCodes(), (std::vector<uint32_t>{0, frontier, other}));
    EXPECT_EQ(QuestGroupOf({QUEST_TYPE_CHALLENGE, 14}).code, frontier)
        << "same category without 0x40 shares the group";
    const uint32_t first = CtlFrameListGetItemFrameId(Groups(), 0);
    EXPECT_TRUE(
        CtlFrameListGetItemFrameId(FrameGetChild(first, 1), QuestItemCode(QUEST_TAG_MISSION)));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(first, 1),
                                           QuestItemCode({QUEST_TYPE_CHALLENGE, PRIMARY})))
        << "primary quests join the mission";
}

// Covers both sides of the marker rule, and that a quest added while the log is open takes the
// selection even without a marker.
TEST_F(QuestLogTest, InitialSelectionPrefersAMarkedActiveQuest) {
    ThreeQuests(); // the last added, MARKED, is active
    CharCliQuestMissionAdd(1, 1, TextEncode(3000));
    Open();
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, MARKED}));
    EXPECT_EQ(Shown(), Selected());
    AddQuest(15, 0, m_other.c_str()); // active, without a marker; the log follows it
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 15}));
    Open();
    EXPECT_EQ(Selected(), QUEST_TAG_MISSION) << "an active quest without marker gives way";
}

TEST_F(QuestLogTest, ChoosingEntriesSetsTheActiveQuest) {
    ThreeQuests();
    CharCliQuestMissionAdd(1, 1, TextEncode(3000));
    Open();
    // Drops whatever was sent so far, so the next check sees only the pick.
    Sent(18);
    Pick({QUEST_TYPE_CHALLENGE, MARKED});
    EXPECT_TRUE(Sent(18).empty()) << "already the active one";
    Pick({QUEST_TYPE_CHALLENGE, FRONTIER});
    EXPECT_EQ(Sent(18), (std::vector<std::vector<uint32_t>>{{FRONTIER, 1}})) << "no marker: 1";
    // Choosing the mission clears the active quest, which goes out as message 17.
    Pick(QUEST_TAG_MISSION);
    EXPECT_EQ(Sent(17).size(), 1u);
    EXPECT_EQ(Shown(), QUEST_TAG_MISSION);
    // The pick that was silent at the start now sends a request, because the client no longer
    // holds MARKED as active. Its second word is 0, as this quest has a marker.
    Pick({QUEST_TYPE_CHALLENGE, MARKED});
    EXPECT_EQ(Sent(18), (std::vector<std::vector<uint32_t>>{{MARKED, 0}}));
}

// The server may make a quest active that the log does not list, or add one whose id the
// list refuses: the selection and the details stay, and nothing is asked for.
TEST_F(QuestLogTest, EventsNamingAQuestTheListLacksChangeNothing) {
    ThreeQuests();
    Open();
    // The same page frame afterwards proves that the details were not rebuilt, not merely that
    // they show the same quest.
    const QuestTag before = Selected();
    const uint32_t page = Page();
    Sent(16);
    // No quest 77 was added, so Show finds that the list did not take the selection and returns
    // early.
    const CharCliQuestEvent unknown = {77, CharCliQuestNoMarker(), 0, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_ACTIVE, &unknown, nullptr);
    EXPECT_EQ(Selected(), before);
    EXPECT_EQ(Page(), page);
    // The id for which ITEM_CODE_CHALLENGE_FIRST plus the id lands on ITEM_CODE_CHALLENGE_TERM,
    // the first one past the range. It is broadcast directly, without adding a quest to the
    // client.
    const CharCliQuestEvent refused = {ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST,
                                       CharCliQuestNoMarker(), 0, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_ADDED, &refused, nullptr);
    EXPECT_EQ(Selected(), before);
    EXPECT_EQ(Page(), page);
    EXPECT_TRUE(Sent(16).empty()) << "no details asked for a quest not listed";
}

TEST_F(QuestLogTest, APageWithoutDetailsAsksOnceAndFillsWhenTheyCome) {
    ThreeQuests();
    Open();
    EXPECT_EQ(Sent(16), (std::vector<std::vector<uint32_t>>{{MARKED}}));
    const std::u16string location = TextEncode(4000);
    const std::u16string objectives = QuestLiteral(u"{s}Find{sc}Done");
    CharCliQuestSetTexts(MARKED, objectives.c_str(), location.c_str());
    // The tasks are split from the decoded text, so they appear only after the pending decodes are
    // answered.
    frtest::AnswerDecodes();
    const uint32_t tasks = FrameGetChild(Page(), QUEST_PAGE_TASKS);
    ASSERT_EQ(TaskCodes(tasks).size(), 3u) << "the test decoder shows the coded words in brackets";
    // The bracket before the first token makes a task of its own, which puts Find at code 1 and
    // not 0.
    EXPECT_EQ(TaskText(CtlFrameListGetItemFrameId(tasks, 1)),
              std::u16string(QuestLiteral(u"Find")));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(), QUEST_PAGE_LOCATION)));
    std::u16string description;
    FrameSendMsg(FrameGetChild(Page(), QUEST_PAGE_DESCRIPTION), CTL_TEXTML_MSG_GET_CODED, nullptr,
                 &description);
    EXPECT_EQ(description, std::u16string(TextEncode(1))) << "no description: text 1";
    EXPECT_TRUE(Sent(16).empty());
}

// The details event promises details; a page that finds none keeps what it shows.
TEST_F(QuestLogTest, ADetailsEventWithoutDetailsLeavesThePage) {
    ThreeQuests();
    Open();
    const uint32_t page = Page();
    const CharCliQuestEvent event = {MARKED, CharCliQuestNoMarker(), 0, 0};
    // Sent without storing any texts, so the page finds nothing new and must neither be replaced
    // nor gain tasks.
    FrameBroadcastMsg(UI_MSG_CHAR_QUEST_TEXTS, &event, nullptr);
    EXPECT_EQ(Page(), page);
    EXPECT_TRUE(CtlFrameListIsEmpty(FrameGetChild(page, QUEST_PAGE_TASKS)));
}

TEST_F(QuestLogTest, AbandonButtonByFlagsAndMap) {
    ThreeQuests();
    AddQuest(16, QUEST_FLAG_NO_ABANDON, m_other.c_str(), At(1));
    Open();
    Pick({QUEST_TYPE_CHALLENGE, PRIMARY});
    EXPECT_FALSE(FrameIsShown(Abandon())) << "a primary quest is never abandoned";
    // The tooltip's text as the tooltip will get it: a whole coded text, terminated.
    auto tip = [&]() -> std::u16string {
        const FrameTipRecord* record = FrameLookup(Abandon())->tip;
        if (!record || !record->proc)
            return u"(none)";
        const auto* text = static_cast<const char16_t*>(record->createParam);
        const size_t units = record->bytes / sizeof(char16_t);
        if (!units || text[units - 1])
            return u"(not a terminated text)";
        EXPECT_EQ(record->anchorFlags, 4u);
        EXPECT_EQ(record->tipFlags, 2u);
        return std::u16string(text, units - 1);
    };
    Pick({QUEST_TYPE_CHALLENGE, 16});
    EXPECT_TRUE(FrameIsShown(Abandon()));
    EXPECT_FALSE(FrameIsEnabled(Abandon()));
    EXPECT_EQ(tip(), std::u16string(TextEncode(73947))) << "a fixed quest says so";
    Pick({QUEST_TYPE_CHALLENGE, MARKED});
    EXPECT_TRUE(FrameIsEnabled(Abandon()));
    // The tooltip set for quest 16 must be gone, or an enabled button would still give a reason
    // for being disabled.
    EXPECT_FALSE(FrameHasTooltip(Abandon()));
    // The button is worked out again when an entry is chosen, so the map changes before the next
    // pick.
    MissionCliGetContext()->map = 7;
    Pick({QUEST_TYPE_CHALLENGE, FRONTIER});
    EXPECT_FALSE(FrameIsEnabled(Abandon())) << "outside an outpost";
    EXPECT_EQ(tip(), std::u16string(TextEncode(1119))) << "the outpost is named as the reason";
}

TEST_F(QuestLogTest, AbandonAsksThenSends15) {
    ThreeQuests();
    Open();
    FrameNotify(Abandon(), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t confirm = FrameGetChild(m_log, QUEST_LOG_CONFIRM);
    ASSERT_TRUE(confirm);
    Sent(15);
    // Button 5 is the confirming answer. MARKED is still in the client afterwards, since this only
    // sends the request, so the question can be asked again.
    FrameNotify(confirm, DLG_MSG_NOTIFY_BTN5, 0, 0);
    EXPECT_EQ(Sent(15), (std::vector<std::vector<uint32_t>>{{MARKED}}));
    FrameNotify(Abandon(), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(FrameGetChild(m_log, QUEST_LOG_CONFIRM));
    // The removal event finds the dialog asking about this very quest and closes it. MARKED was
    // alone in its group, which leaves the group of PRIMARY and that of FRONTIER.
    CharCliQuestRemove(MARKED);
    EXPECT_FALSE(FrameGetChild(m_log, QUEST_LOG_CONFIRM)) << "its quest went: the question too";
    EXPECT_EQ(GroupCodes().size(), 2u) << "the emptied group went";
}

TEST_F(QuestLogTest, MissionObjectivesFollowTheirEvents) {
    CharCliQuestMissionAdd(1, 1, TextEncode(3000));
    CharCliQuestMissionAdd(2, 0, u""); // an empty text from the server
    Open();
    ASSERT_EQ(Shown(), QUEST_TAG_MISSION);
    // Fetched once and used across the later events, so the test also shows that the page updates
    // its list in place.
    const uint32_t list = CtlViewGetPage(FrameGetChild(Page(), QUEST_MISSION_VIEW));
    // The codes are the objective ids, in the order they were added.
    EXPECT_EQ(TaskCodes(list), (std::vector<uint32_t>{1, 2}));
    const uint32_t second = CtlFrameListGetItemFrameId(list, 2);
    EXPECT_EQ(TaskText(second), std::u16string(TextEncode(1))) << "shown as text 1, not a crash";
    EXPECT_FALSE(FrameGetChild(second, QUEST_TASK_BULLET)) << "no bullet without flag bit 0";
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 1), QUEST_TASK_BULLET));
    CharCliQuestMissionSetText(1, u"");
    EXPECT_EQ(TaskText(CtlFrameListGetItemFrameId(list, 1)), std::u16string(TextEncode(1)));
    CharCliQuestMissionAdd(3, 3, TextEncode(3002));
    EXPECT_EQ(TaskCodes(list), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(QuestLogTest, CollapsedGroupsStayCollapsed) {
    ThreeQuests();
    Open();
    const uint32_t frontier = QuestGroupOf({QUEST_TYPE_CHALLENGE, FRONTIER}).code;
    const uint32_t group = CtlFrameListGetItemFrameId(Groups(), frontier);
    // Notifies through the group's header, child 0, with 0 as the open state, which collapses the
    // entries in child 1.
    FrameNotify(FrameGetChild(group, 0), UI_GROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, 1)));
    // The new window has new frames but the same group code, so the collapsed state must come from
    // outside the window.
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(Groups(), frontier), 1)));
}

// Texts of the server reach the encoder only when they are well formed.
TEST_F(QuestLogTest, MalformedTextsShowEmpty) {
    const std::u16string broken = u"Hunt"; // plain text where coded text belongs
    const CharCliQuestTexts texts = {broken.c_str(), u"", broken.c_str()};
    CharCliQuestAdd(21, At(2), CHAR_QUEST_NO_MAP, QUEST_FLAG_MARKER, texts, 0);
    CharCliQuestSetTexts(21, broken.c_str(), broken.c_str());
    CharCliQuestMissionAdd(1, 1, broken.c_str());
    Open();
    EXPECT_EQ(QuestCoded(broken.c_str()), std::u16string(TextEncode(0)));
    EXPECT_EQ(Shown(), (QuestTag{QUEST_TYPE_CHALLENGE, 21}));
}

// Without quests or a mission no entry is selected, no details page is created and the button
// stays hidden.
TEST_F(QuestLogTest, NothingToShow) {
    Open();
    EXPECT_TRUE(GroupCodes().empty());
    EXPECT_EQ(Page(), 0u);
    EXPECT_FALSE(FrameIsShown(Abandon()));
}

} // namespace
