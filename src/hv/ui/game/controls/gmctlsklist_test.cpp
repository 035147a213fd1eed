// The skill list with its groups and entries: where each sort method files a skill, the menu
// buttons' items and order, copies and removal, the order of groups and entries, preferences
// regrouping every open list, the group memory opening and closing groups, the tile grid, the
// rows' tags and figures, drags and the compact style.
#include "hv/ui/game/controls/gmctlsklist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constskilltest.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskcard.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlsklistgroup.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/game/controls/gmctlskstat.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmctlsklist_test {

namespace {

using constskilltest::SkillRows;

// The fixture registers player 3 with agent 40 and makes it the mission's own player. Tests pass
// ME_AGENT wherever a list or grouping needs a character.
constexpr uint32_t ME = 3, ME_AGENT = 40;
// Skills the tests shape.
constexpr uint32_t A = 101, B = 102, C = 103, D = 104, E = 105;

// Wraps plain text as the string parameter of coded text 8, so fake service answers have the coded
// form that list titles use.
const char16_t* Literal(const char16_t* text) {
    return TextEncodeParams(8, TEXT_PARAM_STR1, text, 0);
}

// Only the two services that group titles need are filled. typeName gives one answer for every
// type, so type groups can be told apart only by their code, and formatQuarters answers "q" below
// one second and "s" from one second up.
const GmCtlSkillServices FAKE_GAME = {
    .describeLevel = nullptr,
    .describeRange = nullptr,
    .attributeRank = nullptr,
    .isAvailable = nullptr,
    .formatQuarters = [](float seconds) { return Literal(seconds < 1 ? u"q" : u"s"); },
    .setSkillTip = nullptr,
    .setAgentSkillTip = nullptr,
    .typeName = [](uint32_t) { return Literal(u"type"); },
};

// Returns an owned string, so an expected title stays valid while later encodes run.
std::u16string Coded(uint32_t text) {
    return TextEncode(text);
}

// Gives every test the same five shaped skills, a registered player and a parent frame that
// records what the lists report. Lists are made per test with MakeList, after any preference or
// mission the test wants to be in force at creation.
class SkillListTest : public gmtestkit::GmViewEventContextTest {
protected:
    // The base comes first, because the rest relies on its environment. Services, player, skill
    // rows and preferences are then in place before any test creates a list.
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        GmCtlSkillServicesInstall(&FAKE_GAME);
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        MissionCliGetContext()->playerId = ME;
        // Every skill starts with no attribute, no title and no flags, so the lines below are the
        // only source of grouping differences between them.
        for (uint32_t skill : {A, B, C, D, E}) {
            ConstSkillRow& row = m_rows.Plain(skill);
            SkillRows::SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, CONST_SKILL_ATTRIBUTE_NONE);
            SkillRows::SetByte(row, CONST_SKILL_BYTE_TITLE, CONST_SKILL_TITLE_NONE);
            row.words[CONST_SKILL_WORD_FLAGS] = 0;
        }
        // A and B in attribute 7, C in 9, D under a title, E under neither.
        SkillRows::SetByte(m_rows[A], CONST_SKILL_BYTE_ATTRIBUTE, 7);
        SkillRows::SetByte(m_rows[B], CONST_SKILL_BYTE_ATTRIBUTE, 7);
        SkillRows::SetByte(m_rows[C], CONST_SKILL_BYTE_ATTRIBUTE, 9);
        SkillRows::SetByte(m_rows[D], CONST_SKILL_BYTE_TITLE, 4);
        // C is the only elite skill. Sorting by elite therefore puts C in group 0 and A and B in
        // group 1.
        m_rows[C].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_ELITE;
        // Both preferences are pinned because the tests address groups by code: 7, 9, 56 and 51
        // exist only under the attribute sort.
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, GM_CTL_SKILL_LIST_SORT_ATTRIBUTE);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, GM_CTL_SKILL_LIST_VIEW_ROWS);
        m_parent = MakeParent();
        // The parent's hook plays the window that owns the lists. It answers through the pointers
        // in the notification and leaves its findings in members that the tests read afterwards.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            // The argument is a FrameNotifyMsg only for this message, so everything else must
            // leave before the cast.
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const auto* n = static_cast<const FrameNotifyMsg*>(arg);
            // param1 carries the address of an entry. The entry is copied, so the record does not
            // depend on the sender's storage after the notification.
            if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                m_selected.push_back(*reinterpret_cast<const GmCtlSkillListEntry*>(n->param1));
            // m_allowDrag is 0 unless a test raises it, so a press starts no drag by default.
            if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG)
                *reinterpret_cast<uint32_t*>(n->param2) = m_allowDrag;
            // Only the question is recorded; the size is left as the list offered it.
            if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE)
                m_dragSizeAsked = true;
            return ~0u;
        };
    }
    // Player id and services are global, so they are put back before the base tears down its
    // environment.
    void TearDown() override {
        GmCtlSkillServicesInstall(nullptr);
        MissionCliGetContext()->playerId = 0;
        GmViewEventContextTest::TearDown();
    }
    // Child codes run 1, 2, 3 and so on, which keeps several lists under one parent distinct. The
    // default 300 x 600 leaves enough height for the card.
    uint32_t MakeList(uint32_t styles = 0, float w = 300, float h = 600) {
        const uint32_t list =
            FrameCreate(m_parent, styles, 1 + m_lists++, GmCtlSkillListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {w, h});
        return list;
    }
    // For messages whose argument is the value itself carried in the pointer, such as a skill, an
    // agent or a memory kind. Messages that take an entry's address go through Add and Remove.
    static void Send(uint32_t list, uint32_t msg, uintptr_t value) {
        FrameSendMsg(list, msg, reinterpret_cast<const void*>(value), nullptr);
    }
    // The entry lives only for the duration of the send, so the list must take what it needs from
    // it during the call.
    static void Add(uint32_t list, uint32_t skill, uint32_t flags = 0) {
        const GmCtlSkillListEntry entry = {skill, flags};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    static void Remove(uint32_t list, uint32_t skill, uint32_t flags = 0) {
        const GmCtlSkillListEntry entry = {skill, flags};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, &entry, nullptr);
    }
    // Groups are items of the page inside the scroll view, not children of the list, so every
    // group lookup starts here.
    static uint32_t Page(uint32_t list) {
        return CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_GROUPS));
    }
    // Walks the children from the first through each next sibling. The frame lists keep their
    // items sorted, so the result also shows the order of groups or entries.
    static std::vector<uint32_t> Codes(uint32_t frame) {
        std::vector<uint32_t> codes;
        for (uint32_t c = FrameGetRelation(frame, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelation(frame, FRAME_REL_NEXT, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
    // Gives 0 when the list has no such group, which the removal test uses to see that an emptied
    // group is gone.
    static uint32_t Group(uint32_t list, uint32_t code) {
        return CtlFrameListGetItemFrameId(Page(list), code);
    }
    static uint32_t EntryList(uint32_t list, uint32_t code) {
        return FrameGetChild(Group(list, code), GM_CTL_SKILL_LIST_GROUP_ENTRIES);
    }
    // An entry's code is its skill plus 0x10000 for each earlier copy. The first A is 101 and the
    // second is 101 + 65536 = 65637.
    static uint32_t Entry(uint32_t list, uint32_t group, uint32_t code) {
        return CtlFrameListGetItemFrameId(EntryList(list, group), code);
    }
    static std::u16string TextOf(uint32_t text) {
        std::u16string coded;
        CtlTextGetCodedText(text, &coded);
        return coded;
    }
    // The entry starts zeroed, so a list that writes nothing reads as skill 0, which no entry can
    // have.
    static GmCtlSkillListEntry Selection(uint32_t list) {
        GmCtlSkillListEntry entry = {};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    static uint32_t Copies(uint32_t list, uint32_t skill) {
        const GmCtlSkillListEntry entry = {skill, 0};
        uint32_t count = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, &entry, &count);
        return count;
    }
    // Reads the state from whether the group's entry list is shown. The group must exist, so tests
    // add a skill to it first.
    static uint32_t Expanded(uint32_t list, uint32_t code) {
        return FrameIsShown(EntryList(list, code));
    }
    // Sends the press straight to the entry frame, so the result does not depend on where layout
    // placed it or on hit testing.
    static void PressEntry(uint32_t entry) {
        FrameMouseMsg mouse = {0, 0, 1, 1, entry, 1, 0};
        IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // Answers the decodes one by one: an answer may cancel another (a row sets its name text).
    void Settle() {
        // An answer can queue further decodes, so the loop runs until the queue is empty. The
        // limit of 1000 stops a test from hanging if answers keep producing new ones.
        for (int i = 0; i < 1000 && !frtest::T().decodes.empty(); ++i) {
            // The two queues run in parallel, so both fronts are taken and erased before the
            // callback runs; the callback may itself add or cancel decodes. The answer is the
            // coded text in brackets, so different coded texts decode to different names.
            const auto decode = frtest::T().decodes.front();
            const std::u16string text = u"[" + frtest::T().coded.front() + u"]";
            frtest::T().decodes.erase(frtest::T().decodes.begin());
            frtest::T().coded.erase(frtest::T().coded.begin());
            decode.first(decode.second, text.c_str());
        }
        // Layout follows the new texts only in a step, and positions or order read before it could
        // be stale.
        Step();
    }

    SkillRows m_rows;
    uint32_t m_parent = 0;
    // Counts the lists made so far and supplies the next child code.
    uint32_t m_lists = 0;
    uint32_t m_allowDrag = 0;
    bool m_dragSizeAsked = false;
    std::vector<GmCtlSkillListEntry> m_selected;
};

// All cases shape the same row one after another and nothing is undone between them, so each case
// builds on the ones before it. Moving or removing one can change what later cases expect.
TEST_F(SkillListTest, EachSortMethodFilesASkillUnderItsGroup) {
    ConstSkillRow& row = m_rows[E];
    const auto grouping = [&](uint32_t method, uint32_t agent = 0) {
        return GmCtlSkillListGroupOf(method, E, agent);
    };
    // shape edits the row just before the grouping is asked for. method, agent and the expected
    // code, key and title belong to the row as it stands then.
    struct Case {
        const char* what;
        std::function<void()> shape;
        uint32_t method, agent, code;
        int32_t key;
        std::u16string title;
    };
    const Case cases[] = {
        {"attribute", [&] { SkillRows::SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, 12); }, 0, 0, 12, 0,
         Coded(ConstAttribGetName(12))},
        {"title",
         [&] {
             // The previous case left attribute 12 on the row. It is cleared so that the title
             // alone decides the group.
             SkillRows::SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, CONST_SKILL_ATTRIBUTE_NONE);
             SkillRows::SetByte(row, CONST_SKILL_BYTE_TITLE, 4);
         },
         0, 0, 56, 1, Coded(ConstTitleGetClientData(4)->name)},
        {"neither",
         [&] { SkillRows::SetByte(row, CONST_SKILL_BYTE_TITLE, CONST_SKILL_TITLE_NONE); }, 0, 0, 51,
         2, Coded(886)},
        {"both",
         [&] {
             // With an attribute and a title at once the skill gets the invalid code, yet it keeps
             // the key and title of the "neither" group, so it sorts last beside it.
             SkillRows::SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, 3);
             SkillRows::SetByte(row, CONST_SKILL_BYTE_TITLE, 2);
         },
         0, 0, GM_CTL_SKILL_LIST_GROUP_INVALID, 2, Coded(886)},
        {"chapter 3", [&] { row.words[CONST_SKILL_WORD_CHAPTER] = 3; }, 1, 0, 3, 3,
         Coded(ConstChapterGetTitle(3))},
        {"chapter 0", [&] { row.words[CONST_SKILL_WORD_CHAPTER] = 0; }, 1, 0, 0, 0, Coded(888)},
        {"no cost", [] {}, 2, 0, 0, 0, Coded(892)},
        {"adrenaline", [&] { row.words[CONST_SKILL_WORD_ADRENALINE] = 101; }, 2, 0, 0x10005,
         0x10005, TextEncodeParams(58915, TEXT_PARAM_NUM1, 5, 0)},
        {"energy",
         [&] {
             // Adrenaline from the previous case is cleared so that energy is the only cost. Keys
             // rise from 0 for no cost through 0x10000 plus adrenaline to 0x20000 plus energy,
             // which puts every energy group after the adrenaline ones.
             row.words[CONST_SKILL_WORD_ADRENALINE] = 0;
             SkillRows::SetByte(row, CONST_SKILL_BYTE_ENERGY_INDEX, 3);
         },
         2, 0, 0x20000 + uint32_t(*ConstSkillGetEnergy(3)),
         int32_t(0x20000 + *ConstSkillGetEnergy(3)),
         TextEncodeParams(58916, TEXT_PARAM_NUM1, *ConstSkillGetEnergy(3), 0)},
        {"not elite", [] {}, 3, 0, 1, 1, Coded(59870)},
        {"elite", [&] { row.words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_ELITE; }, 3, 0, 0, 0,
         Coded(59869)},
        {"no profession", [&] { SkillRows::SetByte(row, CONST_SKILL_BYTE_PROFESSION, 0); }, 4,
         ME_AGENT, 0, 0, Coded(57818)},
        {"profession without agent",
         [&] { SkillRows::SetByte(row, CONST_SKILL_BYTE_PROFESSION, 2); }, 4, 0, 2, 4,
         TextEncodeParams(57821, TEXT_PARAM_CODED1, Coded(ConstCharGetProfessionName(2)).c_str(),
                          0)},
        {"primary", [&] { CharCliProfessionSet(ME_AGENT, 2, 5, 0); }, 4, ME_AGENT, 2, 1,
         Coded(57820)},
        {"secondary", [&] { SkillRows::SetByte(row, CONST_SKILL_BYTE_PROFESSION, 5); }, 4, ME_AGENT,
         5, 2, Coded(57822)},
        {"another", [&] { SkillRows::SetByte(row, CONST_SKILL_BYTE_PROFESSION, 6); }, 4, ME_AGENT,
         6, 3, Coded(57819)},
        {"no recharge", [] {}, 5, 0, 0, 0, Coded(58917)},
        {"special recharge", [&] { row.words[CONST_SKILL_WORD_RECHARGE] = 0x7FFFFFFF; }, 5, 0,
         0x7FFFFFFF, 0x7FFFFFFF, Coded(58918)},
        {"recharge 20", [&] { row.words[CONST_SKILL_WORD_RECHARGE] = 20; }, 5, 0, 20, 20,
         TextEncodeParams(58919, TEXT_PARAM_NUM1, 20, 0)},
        {"type 3", [&] { row.words[CONST_SKILL_WORD_TYPE] = 3; }, 6, 0,
         ((3u + (4u << 20)) << 8) | 11, 0, Literal(u"type")},
        {"type 16 as 10", [&] { row.words[CONST_SKILL_WORD_TYPE] = 16; }, 6, 0,
         ((10u + (4u << 20)) << 8) | 11, 0, Literal(u"type")},
        {"type 6 other wording",
         [&] {
             // Flag bit 23 adds 256 to the type before the shift: 6 + 0x400000 + 0x100 = 0x400106,
             // shifted by 8 and joined with 11 gives 0x4001060B. The same type with and without
             // the flag lands in separate groups.
             row.words[CONST_SKILL_WORD_TYPE] = 6;
             row.words[CONST_SKILL_WORD_FLAGS] = 1u << 23;
         },
         6, 0, ((6u + (4u << 20) + 256) << 8) | 11, 0, Literal(u"type")},
        {"type 14 combo",
         [&] {
             // For type 14 the provided combo, 2, takes the place of the 4 in the upper bits, and
             // the weapon requirement, 3, is added times 256. That makes 0x20030E, and the code
             // 0x20030E0B. These values stay on the row for the type 22 case, whose code ignores
             // them and instead ends in 6, the profession set earlier.
             row.words[CONST_SKILL_WORD_TYPE] = 14;
             SkillRows::SetByte(row, CONST_SKILL_BYTE_COMBO_PROVIDED, 2);
             row.words[CONST_SKILL_WORD_WEAPON_REQUIREMENT] = 3;
         },
         6, 0, ((14u + (2u << 20) + 3 * 256) << 8) | 11, 0, Literal(u"type")},
        {"type 22 profession", [&] { row.words[CONST_SKILL_WORD_TYPE] = 22; }, 6, 0,
         ((22u + (4u << 20)) << 8) | 6, 0, Literal(u"type")},
        {"instant", [] {}, 7, 0, 0, 0, Coded(58920)},
        {"1.5 s", [&] { SkillRows::SetActivation(row, 1.5f); }, 7, 0, 1500, 1500,
         TextEncodeParams(58921, TEXT_PARAM_CODED1, Literal(u"s"), 0)},
    };
    for (const Case& c : cases) {
        // The shape must run before the grouping call, including the empty shapes, which test the
        // row as the previous case left it.
        c.shape();
        const GmCtlSkillListGrouping g = grouping(c.method, c.agent);
        EXPECT_EQ(g.code, c.code) << c.what;
        EXPECT_EQ(g.key, c.key) << c.what;
        EXPECT_TRUE(g.title == c.title) << c.what;
    }
    // Methods run from 0 to 7, so 8 is the first value refused.
    EXPECT_DEATH(GmCtlSkillListGroupOf(8, E, 0), "sortMethod");
    // The row is changed here rather than inside the death check, whose statement runs in a child
    // process. Chapter 6 has no group, and the call must stop instead of inventing one.
    row.words[CONST_SKILL_WORD_CHAPTER] = 6;
    EXPECT_DEATH(GmCtlSkillListGroupOf(1, E, 0), "CHAPTER_GROUPING_CHAPTER_TERM");
}

// These functions need no frames or preferences, so the test runs without the fixture.
TEST(SkillListMenu, ItemsIconsAndOrderOfEachMode) {
    // Icons are numbered across all modes: 0-2 for rarity, 3-4 for on/off, 12-14 for the views and
    // 15-16 for the sealed deck. The elite sort has no icon of its own and shares icon 2 with
    // rarity value 2.
    const struct {
        uint32_t mode, value;
        GmCtlSkillListMenuItem item;
    } items[] = {
        {1, 0, {0, 57738, 57739}},  {1, 2, {2, 57742, 57743}},  {2, 1, {3, 57747, 57748}},
        {2, 0, {4, 57749, 57750}},  {3, 0, {5, 901, 57811}},    {3, 3, {2, 59867, 59868}},
        {3, 7, {11, 57827, 57828}}, {4, 0, {12, 57753, 57754}}, {4, 2, {14, 57751, 57752}},
        {5, 1, {15, 89070, 89071}}, {5, 0, {16, 89072, 89073}},
    };
    for (const auto& c : items) {
        const GmCtlSkillListMenuItem got = GmCtlSkillListMenuGetItem(c.mode, c.value);
        EXPECT_EQ(got.icon, c.item.icon) << c.mode << "/" << c.value;
        EXPECT_EQ(got.text, c.item.text) << c.mode << "/" << c.value;
        EXPECT_EQ(got.tip, c.item.tip) << c.mode << "/" << c.value;
    }
    // The order is that of the drop list, not of the values: sorting starts with attribute (0),
    // profession (4) and type (6), and ends with chapter (1). Mode 0 has no menu and gives an
    // empty list.
    const struct {
        uint32_t mode;
        std::vector<uint32_t> order;
    } orders[] = {{1, {2, 1, 0}}, {2, {0, 1}}, {3, {0, 4, 6, 2, 7, 5, 3, 1}},
                  {4, {2, 1, 0}}, {5, {1, 0}}, {0, {}}};
    for (const auto& c : orders) {
        // Eight places are enough for the longest menu, the sort methods. Only the first count
        // values belong to the result.
        uint32_t values[8] = {};
        const uint32_t count = GmCtlSkillListMenuGetOrder(c.mode, values);
        EXPECT_EQ(std::vector<uint32_t>(values, values + count), c.order) << "mode " << c.mode;
    }
    // Icons: enabled at base + 1 for the lit kind; disabled share two images.
    EXPECT_EQ(GmCtlSkillListMenuIconImage(4, 0, true), 17u);
    EXPECT_EQ(GmCtlSkillListMenuIconImage(5, 0, true), 16u);
    // Enabled icons of this kind start at image 16, so icon 16 is image 32. The lit kind would be
    // one further, at 33.
    EXPECT_EQ(GmCtlSkillListMenuIconImage(5, 16, true), 32u);
    EXPECT_EQ(GmCtlSkillListMenuIconImage(4, 3, false), 6u);
    EXPECT_EQ(GmCtlSkillListMenuIconImage(4, 2, false), 11u);
    // Icon 7 has no disabled image, so asking for one is a caller's error and stops the program.
    EXPECT_DEATH(GmCtlSkillListMenuIconImage(4, 7, false), "skillMenuIconIndex");
    // Rarity values end at 2 and modes at 5, so both calls ask for the first value beyond the
    // range.
    EXPECT_DEATH(GmCtlSkillListMenuGetItem(1, 3), "rarityFilter");
    EXPECT_DEATH(GmCtlSkillListMenuGetItem(6, 0), "m_menuMode");
}

// Follows one skill held twice through adding, counting and removing, and checks that a group
// lives only as long as it has entries.
TEST_F(SkillListTest, CopiesAreKeptApartAndTheLastEntryTakesItsGroup) {
    const uint32_t list = MakeList();
    // Starts at 0 so that the expected 1 can come only from the list's answer.
    uint32_t empty = 0;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(empty, 1u);
    Add(list, A);
    Add(list, A);
    Add(list, C);
    EXPECT_EQ(Codes(EntryList(list, 7)), (std::vector<uint32_t>{A, A + 0x10000}));
    EXPECT_EQ(Copies(list, A), 2u);
    EXPECT_EQ(Copies(list, C), 1u);
    // Removal names the skill, not a copy. The highest copy goes first, so the code without an
    // offset stays valid until the last copy is removed.
    Remove(list, A);
    EXPECT_EQ(Codes(EntryList(list, 7)), std::vector<uint32_t>{A}) << "the second copy goes";
    Remove(list, A);
    EXPECT_FALSE(Group(list, 7)) << "the emptied group went";
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(empty, 0u);
    Remove(list, C);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(empty, 1u);
    EXPECT_DEATH(Add(list, 0), "entry.skillId");
    // B was never added and its group 7 is already gone, so there is nothing to remove. Callers
    // must remove only what the list holds.
    EXPECT_DEATH(Remove(list, B), "groupFrameId");
    EXPECT_DEATH(FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, nullptr), "isEmpty");
}

// The skills are added in mixed order, so a correct result cannot come from the order of
// insertion.
TEST_F(SkillListTest, GroupsFollowTheirKeyAndEntriesTheirNames) {
    const uint32_t list = MakeList();
    for (uint32_t skill : {E, D, B, C, A})
        Add(list, skill);
    // Names and titles are compared as decoded text, so the order is final only once all decodes
    // are answered.
    Settle();
    // Both attribute groups have key 0, so their titles decide between 7 and 9. The title group
    // has key 1 and the remaining group key 2.
    EXPECT_EQ(Codes(Page(list)), (std::vector<uint32_t>{7, 9, 56, 51}))
        << "attributes (by title), then the title, then neither";
    std::vector<std::u16string> names;
    for (uint32_t code : Codes(EntryList(list, 7))) {
        std::u16string name;
        FrameSendMsg(Entry(list, 7, code), GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &name);
        names.push_back(name);
    }
    // Stops the test here if an entry is absent, because the checks below index both names.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_LT(StrCmp(names[0].c_str(), names[1].c_str()), 0) << "entries by their names";
}

TEST_F(SkillListTest, SortAndViewPreferencesRegroupEveryListKeepingItsSelection) {
    // Two lists with different selections show that a shared preference regroups both without
    // carrying one list's selection into the other.
    const uint32_t first = MakeList(), second = MakeList(0, 300, 600);
    for (uint32_t list : {first, second})
        for (uint32_t skill : {A, B, C})
            Add(list, skill);
    Settle();
    Send(first, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, C);
    Send(second, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, B);
    EXPECT_EQ(Selection(first).skill, C);
    EXPECT_EQ(Selection(second).skill, B);
    // The choice in one list's sort menu goes through the preference to both.
    FrameNotify(FrameGetChild(first, GM_CTL_SKILL_LIST_SORT_MENU), 8, GM_CTL_SKILL_LIST_SORT_ELITE,
                0);
    for (uint32_t list : {first, second}) {
        EXPECT_EQ(Codes(Page(list)), (std::vector<uint32_t>{0, 1})) << "elite, then not";
        // The button of each list must show the elite item, including the one in the list where
        // nothing was chosen.
        GmCtlSkillListMenuItem item = {};
        FrameSendMsg(FrameGetChild(list, GM_CTL_SKILL_LIST_SORT_MENU),
                     GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM, nullptr, &item);
        EXPECT_EQ(item.text, 59867u);
    }
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), GM_CTL_SKILL_LIST_SORT_ELITE);
    // C moved from group 9 to group 0 and B from 7 to 1, so the selection has to be found again by
    // skill and not by its old place.
    EXPECT_EQ(Selection(first).skill, C);
    EXPECT_EQ(Selection(second).skill, B);
    EXPECT_EQ(GmCtlSkillImageGetState(FrameGetChild(FrameGetChild(first, GM_CTL_SKILL_LIST_CARD),
                                                    GM_CTL_SKILL_CARD_ICON))
                  .skill,
              C)
        << "the card shows the selection again";

    // The view is changed from the second list and checked in the first, so the change must travel
    // through the preference.
    FrameNotify(FrameGetChild(second, GM_CTL_SKILL_LIST_VIEW_MENU), 9, GM_CTL_SKILL_LIST_VIEW_LARGE,
                0);
    // The rebuilt entries get their sizes in the next step. A is not elite, so its tile is looked
    // up in group 1.
    Step();
    const uint32_t tile = Entry(first, 1, A);
    EXPECT_EQ(FrameGetDesiredSize(tile).x, GM_CTL_SKILL_LIST_LARGE_TILE);
    EXPECT_FALSE(FrameGetChild(tile, GM_CTL_SKILL_LIST_ENTRY_NAME)) << "a tile has no name row";
}

TEST_F(SkillListTest, GroupMemoryOpensAndClosesGroupsInEveryListOfTheCharacter) {
    // The third list gets a memory kind but no agent, so it has no character whose group memory it
    // could follow.
    const uint32_t first = MakeList(), second = MakeList(), anonymous = MakeList();
    for (uint32_t list : {first, second}) {
        // Kind and agent are set before any skill is added, so each group opens or closes by the
        // right memory as soon as it appears.
        Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_ATTRIBUTE_KIND);
        Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, ME_AGENT);
    }
    Send(anonymous, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_ATTRIBUTE_KIND);
    for (uint32_t list : {first, second, anonymous})
        for (uint32_t skill : {A, D})
            Add(list, skill);
    EXPECT_FALSE(Expanded(first, 7)) << "an attribute without points starts closed";
    EXPECT_TRUE(Expanded(first, 56)) << "a title group starts open";
    EXPECT_TRUE(Expanded(anonymous, 7)) << "a list without agent keeps everything open";

    // A click on the header opens the group in both lists of the character.
    const uint32_t header = FrameGetChild(Group(first, 7), GM_CTL_SKILL_LIST_GROUP_HEADER);
    ASSERT_TRUE(header);
    // The first parameter is the wanted state: 1 opens and 0 closes. The header belongs to the
    // first list, and the second must follow through the shared memory.
    FrameNotify(header, UI_GROUP_NOTIFY_OPEN, 1, 0);
    EXPECT_TRUE(Expanded(first, 7));
    EXPECT_TRUE(Expanded(second, 7));
    FrameNotify(header, UI_GROUP_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(Expanded(second, 7));

    // Points in the attribute open it; a new list opens it as remembered.
    CharCliAttribStateAdd(ME_AGENT, 0, 0);
    // One point in attribute 7 is enough to open its group. The list context is then told of the
    // change explicitly, as the next line does.
    CharCliAttribSet(ME_AGENT, 7, 1, 1);
    SkillListContextAttributeChanged(ME_AGENT, 7);
    EXPECT_TRUE(Expanded(first, 7));
    // This list is made after the group was opened and never sees the change itself, so its state
    // can come only from the memory. B shares attribute 7 with A.
    const uint32_t later = MakeList();
    Send(later, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_ATTRIBUTE_KIND);
    Send(later, GM_CTL_SKILL_LIST_MSG_SET_AGENT, ME_AGENT);
    Add(later, B);
    EXPECT_TRUE(Expanded(later, 7));
    // Removes the attribute state this test added for the agent, so nothing of it reaches later
    // tests.
    CharCliAttribStateRemove(ME_AGENT);
}

TEST_F(SkillListTest, TilesFillRowsCentredInTheGroup) {
    // 200 / 84 holds two whole tiles, 168 wide. The remaining 32 is split evenly, which gives the
    // left edge of 16 checked next. At width 50 no tile fits, and the count is held at 1.
    EXPECT_EQ(GmCtlSkillListGridColumns(200, 84), 2u);
    EXPECT_EQ(GmCtlSkillListGridLeft(200, 84), 16.0f);
    EXPECT_EQ(GmCtlSkillListGridColumns(50, 84), 1u) << "at least one per row";
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, GM_CTL_SKILL_LIST_VIEW_LARGE);
    // A width of 210 has room for two tiles of 84 but not for three (252), so the third copy must
    // wrap.
    const uint32_t list = MakeList(GM_CTL_SKILL_LIST_STYLE_COMPACT, 210, 600);
    for (uint32_t skill : {E, E, E})
        Add(list, skill);
    Settle();
    const uint32_t entries = EntryList(list, 51);
    FramePoint pos[3], size;
    // The three copies have the codes E, E + 0x10000 and E + 0x20000 and are placed in that order.
    for (uint32_t copy = 0; copy < 3; ++copy)
        FrameGetRect(Entry(list, 51, E + copy * 0x10000), &pos[copy], &size, nullptr, nullptr);
    FramePoint listPos, listSize;
    FrameGetRect(entries, &listPos, &listSize, nullptr, nullptr);
    // The positions below assume two columns, so a narrower entry list would make them
    // meaningless.
    ASSERT_GE(listSize.x, 168.0f);
    const float left = (listSize.x - 168) / 2;
    EXPECT_FLOAT_EQ(pos[0].x, left);
    EXPECT_FLOAT_EQ(pos[1].x, left + 84);
    EXPECT_FLOAT_EQ(pos[2].x, left) << "the third starts the next row";
    EXPECT_FLOAT_EQ(pos[0].y, pos[1].y);
    // y grows upwards here: the first row has the larger y, one tile height above the second.
    EXPECT_FLOAT_EQ(pos[0].y - pos[2].y, 84) << "rows follow downwards";
    // Two rows of 84 make the height, so the half-filled second row counts as a full one.
    EXPECT_FLOAT_EQ(listSize.y, 168);
}

// Three entries cover the three forms of a row: a tag in its own field, a tag joined to the name,
// and no tag but figures.
TEST_F(SkillListTest, RowsShowTagsOrFigures) {
    ConstSkillRow& timed = m_rows[C]; // elite
    timed.words[CONST_SKILL_WORD_RECHARGE] = 0x7FFFFFFF;
    // C needs an activation time so that its cast figure appears while its recharge figure is left
    // out, showing that each figure is decided by itself.
    SkillRows::SetActivation(timed, 2);
    const uint32_t list = MakeList(0, 400, 600);
    Add(list, A, GM_CTL_SKILL_LIST_ENTRY_TAG_903 | GM_CTL_SKILL_LIST_ENTRY_UNAVAILABLE);
    Add(list, B, GM_CTL_SKILL_LIST_ENTRY_TAG_904);
    Add(list, C);
    Settle();
    const uint32_t unavailable = Entry(list, 7, A), tagged = Entry(list, 7, B),
                   plain = Entry(list, 9, C);
    const uint32_t tag = FrameGetChild(unavailable, GM_CTL_SKILL_LIST_ENTRY_TAG);
    ASSERT_TRUE(tag) << "an unavailable tagged entry shows the tag apart";
    EXPECT_EQ(TextOf(tag), Coded(903));
    // The tag takes the room of the figures, so a row never shows both here.
    EXPECT_FALSE(FrameGetChild(unavailable, GM_CTL_SKILL_LIST_ENTRY_STAT_CAST));
    EXPECT_FALSE(FrameGetChild(tagged, GM_CTL_SKILL_LIST_ENTRY_TAG));
    std::u16string name;
    FrameSendMsg(tagged, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &name);
    // The expected name is built from the entry's own coded name and the tag's coded text, so the
    // check holds whatever the skill is called.
    const std::u16string combined = TextEncodeParams(31485, TEXT_PARAM_STR1, name.c_str(),
                                                     TEXT_PARAM_CODED1, Coded(904).c_str(), 0);
    EXPECT_EQ(TextOf(FrameGetChild(tagged, GM_CTL_SKILL_LIST_ENTRY_NAME)), combined)
        << "an available tagged entry names the tag with the skill";
    EXPECT_TRUE(FrameGetChild(plain, GM_CTL_SKILL_LIST_ENTRY_STAT_CAST));
    EXPECT_FALSE(FrameGetChild(plain, GM_CTL_SKILL_LIST_ENTRY_STAT_RECHARGE))
        << "recharge 0x7FFFFFFF shows no figure";
    EXPECT_EQ(FrameGetDesiredSize(plain).y, GM_CTL_SKILL_LIST_ROW_HEIGHT);
    EXPECT_TRUE(GmCtlSkillImageGetState(FrameGetChild(unavailable, GM_CTL_SKILL_LIST_ENTRY_ICON))
                    .desaturated);
}

// A and C lie in different groups, so the second press also shows that a selection in one group
// replaces that in another.
TEST_F(SkillListTest, APressSelectsAndADragStartsOnlyWhenTheParentAllows) {
    const uint32_t list = MakeList();
    Add(list, A);
    Add(list, C);
    Settle();
    PressEntry(Entry(list, 9, C));
    ASSERT_FALSE(m_selected.empty());
    EXPECT_EQ(m_selected.back().skill, C);
    EXPECT_EQ(Selection(list).skill, C);
    EXPECT_FALSE(m_dragSizeAsked) << "no drag without permission";
    m_allowDrag = 1;
    // Clears the records of the first press before the parent's permission changes.
    m_selected.clear();
    PressEntry(Entry(list, 7, A));
    EXPECT_EQ(Selection(list).skill, A) << "the other group's entry took the selection";
    EXPECT_TRUE(m_dragSizeAsked);
    EXPECT_TRUE(IFrameDragActive());
    // The drag belongs to the frame system and not to the list, so it is ended here before the
    // frames go.
    FrameDragEnd();
}

TEST_F(SkillListTest, ACompactListHasNoCardButReportsSelections) {
    const uint32_t list = MakeList(GM_CTL_SKILL_LIST_STYLE_COMPACT);
    EXPECT_FALSE(FrameGetChild(list, GM_CTL_SKILL_LIST_CARD));
    EXPECT_TRUE(FrameGetChild(list, GM_CTL_SKILL_LIST_SORT_MENU));
    EXPECT_TRUE(FrameGetChild(list, GM_CTL_SKILL_LIST_VIEW_MENU));
    EXPECT_FALSE(FrameGetChild(list, GM_CTL_SKILL_LIST_SEALED_MENU)) << "no sealed deck here";
    // The tag is added so that the notification can be checked for the entry's flags as well as
    // its skill.
    Add(list, A, GM_CTL_SKILL_LIST_ENTRY_TAG_903);
    Settle();
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, A);
    ASSERT_FALSE(m_selected.empty());
    EXPECT_EQ(m_selected.back().skill, A);
    EXPECT_EQ(m_selected.back().flags, GM_CTL_SKILL_LIST_ENTRY_TAG_903);
}

// The menus sit in a row along the upper edge, the card along the lower one; a list too short
// to keep 60 units of groups above the card hides it.
TEST_F(SkillListTest, TheCardGivesWayToTheGroupsInAShortList) {
    // In the tall list 600 leaves ample room. In the tight one 200 - 145 = 55, already below the
    // 60 that the groups need before the menus take their share.
    const uint32_t tall = MakeList(0, 300, 600), tight = MakeList(0, 300, 200);
    // Rectangles and the card's visibility are settled by layout, so a step must run before they
    // are read.
    Step();
    FramePoint pos, size;
    const uint32_t card = FrameGetChild(tall, GM_CTL_SKILL_LIST_CARD);
    FrameGetRect(card, &pos, &size, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(card));
    EXPECT_FLOAT_EQ(size.x, 300);
    EXPECT_FLOAT_EQ(size.y, GM_CTL_SKILL_LIST_CARD_HEIGHT);
    FramePoint viewPos, viewSize, sortPos, sortSize, menuPos;
    FrameGetRect(FrameGetChild(tall, GM_CTL_SKILL_LIST_GROUPS), &viewPos, &viewSize, nullptr,
                 nullptr);
    FrameGetRect(FrameGetChild(tall, GM_CTL_SKILL_LIST_SORT_MENU), &sortPos, &sortSize, nullptr,
                 nullptr);
    FrameGetRect(FrameGetChild(tall, GM_CTL_SKILL_LIST_VIEW_MENU), &menuPos, nullptr, nullptr,
                 nullptr);
    EXPECT_LT(sortPos.x, menuPos.x) << "the view menu rightmost, the sort menu beside it";
    // The groups get the height less the menu row with a gap of 2 and the card with a gap of 3,
    // that is 450 minus the menu's height.
    EXPECT_NEAR(viewSize.y, 600 - sortSize.y - 2 - GM_CTL_SKILL_LIST_CARD_HEIGHT - 3, 0.01f)
        << "the groups take what the menus and the card leave";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tight, GM_CTL_SKILL_LIST_CARD)));
    FrameGetRect(FrameGetChild(tight, GM_CTL_SKILL_LIST_GROUPS), &viewPos, &viewSize, nullptr,
                 nullptr);
    EXPECT_NEAR(viewSize.y, 200 - sortSize.y - 2, 0.01f) << "the card's room went back";
}

// On a sealed-deck map the list has the deck menu; its choice goes out with the deck's
// preferences in the order the deck builder reads them.
TEST_F(SkillListTest, TheSealedDeckMenuBroadcastsTheDeckSettings) {
    // Must be set before MakeList, because the list decides at creation whether it has a deck
    // menu.
    MissionCliGetContext()->missionId = 796;
    PrefSetValue(PREF_VALUE_SEALED_SEED, 1234);
    PrefSetValue(PREF_VALUE_SEALED_COUNT, 25);
    // Alternating values 0, 1, 0, 1, 0 reveal flags that are shifted by one place or all read from
    // the same one.
    for (uint32_t i = 0; i < 5; ++i)
        SetFlag(PREF_FLAG_SEALED_C0 + i, i % 2);
    const uint32_t list = MakeList();
    const uint32_t sealed = FrameGetChild(list, GM_CTL_SKILL_LIST_SEALED_MENU);
    ASSERT_TRUE(sealed);
    GmCtlSkillListMenuItem item = {};
    FrameSendMsg(sealed, GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM, nullptr, &item);
    EXPECT_EQ(item.text, 89072u) << "the deck menu starts at its value 0";
    // The hook captures nothing, so what it hears has to go through statics. They outlive the test
    // body, which is why s_got is reset before use.
    static GmCtlSkillListDeckSettings s_heard;
    static bool s_got;
    s_got = false;
    FrameSetBroadcastHook([](uint32_t msgId, const void* arg, void*) {
        if (msgId == GM_CTL_SKILL_LIST_EVENT_DECK_SETTINGS && arg) {
            s_heard = *static_cast<const GmCtlSkillListDeckSettings*>(arg);
            s_got = true;
        }
    });
    // Chooses value 1 while the menu stands at 0, so the value heard must be the new choice and
    // not the starting one.
    FrameNotify(sealed, 9, 1, 0);
    // The hook is removed before the checks, so a failed assertion cannot leave it installed for
    // other tests.
    FrameSetBroadcastHook(nullptr);
    ASSERT_TRUE(s_got);
    EXPECT_EQ(s_heard.seed, PrefGetValue(PREF_VALUE_SEALED_SEED));
    EXPECT_EQ(s_heard.seed, 1234u);
    EXPECT_EQ(std::vector<uint32_t>(s_heard.flags, s_heard.flags + 5),
              (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(s_heard.count, 25u);
    EXPECT_EQ(s_heard.value, 1u);
    // TearDown resets only the player id, so the map is put back here.
    MissionCliGetContext()->missionId = 0;
}

// The stored preferences come from a file: a value out of range starts the list at 0.
TEST_F(SkillListTest, AStoredSortMethodOutOfRangeStartsAtTheFirst) {
    // Written directly into the stored values, past PrefSetValue, as a loaded value would be. 12
    // is beyond the last sort method, 7.
    PrefGetState().values[PREF_VALUE_SKILL_LIST_SORT_METHOD] = 12;
    const uint32_t list = MakeList();
    Add(list, A);
    // Group 7 is A's attribute, so finding it shows that the list fell back to method 0.
    EXPECT_TRUE(Group(list, 7)) << "grouped by attribute";
}

} // namespace

} // namespace gmctlsklist_test
