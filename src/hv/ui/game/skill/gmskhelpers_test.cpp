// The skill description helpers: type lines, values, descriptions as coded-text structure,
// quarters, availability, attribute ranks. Hot keys are in gmskhotkey_test.cpp.
#include "hv/ui/game/skill/gmskhelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "contenttest.h"
#include "hv/const/constcontent.h"
#include "hv/const/consttxt.h"
#include "strfile.h"

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "base/rtl/prop.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constsealed.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/skill/gmskhelpersint.h"

namespace gmskhelpers_test {

namespace {

// Short forms so that a case of the tables below fits in half a line.
constexpr uint32_t E = SKILLFLAG_ELITE, T = SKILLFLAG_TOUCH, H = SKILLFLAG_HALF_RANGE;
constexpr uint32_t ALT = CONST_SKILL_FLAG_ALT_WORDING;
// Two different ids, so a description built from the wrong one of the row's text words fails the
// comparison.
constexpr uint32_t FULL_TEXT = 24963, CONCISE_TEXT = 59240;

// Copies the words up to the ending zero into a string of its own. The helpers return scratch text
// that is valid only until the next recycle, so a comparison must not hold on to the pointers.
std::u16string Coded(const char16_t* coded) {
    std::u16string words;
    for (; *coded; ++coded)
        words += *coded;
    return words;
}

// Byte b sits in word b / 4, counted from the low end: byte 6 is bits 16 to 23 of word 1. The old
// byte is masked out first, so setting it twice does not mix the two values.
void SetByte(ConstSkillRow& row, unsigned b, uint32_t value) {
    uint32_t& word = row.words[b / 4];
    const unsigned shift = 8 * (b % 4);
    word = (word & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
}

// A row of our own: an attribute skill of profession 1 with the given type and flags.
ConstSkillRow MakeRow(uint32_t type, uint32_t flags) {
    ConstSkillRow row = {};
    // This id shows up in the expected log messages as "(skill 4321)".
    row.words[CONST_SKILL_WORD_ID] = 4321;
    row.words[CONST_SKILL_WORD_TYPE] = type;
    row.words[CONST_SKILL_WORD_FLAGS] = flags;
    // An id equal to CONST_SKILLS is out of range and so stands for no base skill.
    row.words[CONST_SKILL_WORD_BASE_SKILL] = CONST_SKILLS;
    row.words[CONST_SKILL_WORD_CONCISE] = CONCISE_TEXT;
    row.words[CONST_SKILL_WORD_DESCRIPTION] = FULL_TEXT;
    SetByte(row, CONST_SKILL_BYTE_PROFESSION, 1);
    SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, 21);
    // A byte left at 0 would make this a skill of title 0, so the none value has to be written
    // out.
    SetByte(row, CONST_SKILL_BYTE_TITLE, CONST_SKILL_TITLE_NONE);
    return row;
}

// The first skill of the table that passes the test; 0 when none does.
uint32_t FindSkill(const std::function<bool(const ConstSkillRow&)>& test) {
    // Starts at 1, because 0 is the answer for no match and could not be told apart from a find.
    for (uint32_t s = 1; s < CONST_SKILLS; ++s) {
        if (test(*ConstSkillGet(s)))
            return s;
    }
    return 0;
}

// Mission 0 is a possible match here, so a failed search returns MISSIONS, one past the last id.
// Callers check for it with ASSERT_LT.
uint32_t FindMission(const std::function<bool(uint32_t, const ConstMissionClientData&)>& test) {
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        if (test(m, *ConstMissionGetClientData(m)))
            return m;
    }
    return MISSIONS;
}

uint32_t Flags(const ConstSkillRow& row) {
    return row.words[CONST_SKILL_WORD_FLAGS];
}

// The value text the helpers append, written out by hand.
std::u16string Value(uint32_t low, uint32_t high, bool grows) {
    // The colour markup is spelled out again instead of using the helpers' constants, so a change
    // to it in the helpers makes the tests fail.
    TextBuffer buffer;
    if (grows)
        TextAppendParamsToBuffer(&buffer, GM_TEXT_LITERAL, TEXT_PARAM_STR1, u"<c=#8fff8f>", 0);
    if (low == high)
        TextAppendParamsToBuffer(&buffer, GM_TEXT_NUMBER, TEXT_PARAM_NUM1, low, 0);
    else
        TextAppendParamsToBuffer(&buffer, GM_TEXT_RANGE, TEXT_PARAM_NUM1, low, TEXT_PARAM_NUM1 + 1,
                                 high, 0);
    if (grows)
        TextAppendParamsToBuffer(&buffer, GM_TEXT_LITERAL, TEXT_PARAM_STR1, u"</c>", 0);
    return Coded(buffer.Ptr());
}

// Runs each test in a property context of its own, with the preferences, character client and
// mission client reset on both sides, so no test sees the state another one left.
class GmSkill : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        PrefStateReset();
        // Marks the preferences as initialized by hand; the tests then write flags and values
        // straight into the state.
        PrefGetState().initialized = 1;
        CharCliReset();
        MissionCliResetForTest();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the client states are reset while the context is still current,
        // and the context is taken off the thread before it is destroyed.
        LogQueueClose(m_log);
        MissionCliResetForTest();
        CharCliReset();
        PrefStateReset();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static void SetConcise(bool on) {
        PrefGetState().flags[PREF_FLAG_CONCISE_SKILL_TEXT] = on ? 1 : 0;
    }
    // Writes the id alone, without loading a map. That is enough for CurrentMission, which takes
    // everything else from the constant table.
    static void SetMission(uint32_t mission) { MissionCliGetContext()->missionId = mission; }
    // Empties the queue as it reads, so a second call returns only the messages logged since the
    // first. The 2 is the level the helpers pass to LogMsgA.
    std::vector<std::string> TakeLog() { return LogTestDrain(m_log, 2); }

    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
};

struct TypeCase {
    uint32_t type, flags;
    bool concise;
    // The argument that strips the variants; it is 1 in the cases that expect the plain id despite
    // the flags.
    uint32_t plain;
    uint32_t want;
};

TEST_F(GmSkill, TypeLinesFollowTypeFlagsAndTheConcisePreference) {
    // The same flags appear with and without the concise preference. Type 4 with touch gives 948
    // in the long form and 64891 in the concise one, while elite has its own text in both.
    const TypeCase cases[] = {
        {4, 0, false, 0, 948},           {4, E, false, 0, 949},
        {4, T, false, 0, 948},           {4, T, true, 0, 64891},
        {4, T | E, true, 0, 64889},      {4, H, true, 0, 64890},
        {4, H | E, true, 0, 71977},      {4, T | E, true, 1, 948},
        {4, H | E, false, 0, 949},       {5, H, true, 0, 64887},
        {5, T | E, true, 0, 64886},      {7, T, true, 0, 64885},
        {7, H | E, true, 0, 82818},      {10, T, true, 0, 64895},
        {10, H, true, 0, 71979},         {6, T, true, 0, 950},
        {6, T | E, true, 0, 951},        {6, ALT, false, 0, 92313},
        {6, ALT | E, true, 0, 92312},    {1, 0, true, 0, 34036},
        {2, 0, false, 0, 931},           {3, E, true, 0, 957},
        {13, 0, true, 0, 52243},         {29, 0, true, 0, 51773},
        {17, E, true, 0, GM_TEXT_EMPTY}, {18, 0, false, 0, GM_TEXT_EMPTY},
        {26, E, false, 0, 39729},        {28, 0, false, 0, 18450},
        {25, E, true, 1, 954},
    };
    for (const TypeCase& c : cases) {
        SetConcise(c.concise);
        EXPECT_EQ(GmSkillRowGetTypeTextId(MakeRow(c.type, c.flags), c.plain), c.want)
            << "type " << c.type << " flags 0x" << std::hex << c.flags << " concise " << c.concise
            << " plain " << c.plain;
    }
    // None of these types may reach the message about a missing text.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GmSkill, GlobalSkillsGoByTitleThenProfession) {
    ConstSkillRow titled = MakeRow(22, E);
    // Profession 1 has no global text, so the right answer shows that the title was used and the
    // profession was not needed.
    SetByte(titled, CONST_SKILL_BYTE_TITLE, 40);
    EXPECT_EQ(GmSkillRowGetTypeTextId(titled, 0), 73527u);
    // The plain form drops the elite flag and with it the step to the next id.
    EXPECT_EQ(GmSkillRowGetTypeTextId(titled, 1), 73526u);
    ConstSkillRow global = MakeRow(22, 0);
    const uint32_t byProfession[][2] = {{2, 932}, {8, 934}};
    // The rows of MakeRow have no title, so the profession alone decides from here on.
    for (const auto& [profession, want] : byProfession) {
        SetByte(global, CONST_SKILL_BYTE_PROFESSION, profession);
        EXPECT_EQ(GmSkillRowGetTypeTextId(global, 0), want) << "profession " << profession;
    }
    global.words[CONST_SKILL_WORD_FLAGS] = E;
    EXPECT_EQ(GmSkillRowGetTypeTextId(global, 0), 935u);
    // Profession 5 has no entry, which gives the neutral text and one message. The title 48 in
    // that message is the none value.
    SetByte(global, CONST_SKILL_BYTE_PROFESSION, 5);
    EXPECT_EQ(GmSkillRowGetTypeTextId(global, 0), GM_TEXT_UNKNOWN);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{
                             "There is no string to describe a global skill that is associated "
                             "with profession 5 and title 48. (skill 4321)"});
    // Types 30 and 0 lie on either side of the table's keys and have no row, so each one logs a
    // message.
    EXPECT_EQ(GmSkillRowGetTypeTextId(MakeRow(30, 0), 0), GM_TEXT_UNKNOWN);
    EXPECT_EQ(GmSkillRowGetTypeTextId(MakeRow(0, 0), 0), GM_TEXT_UNKNOWN);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"There is no string to describe skill 4321's type.",
                                        "There is no string to describe skill 4321's type."}));
}

TEST_F(GmSkill, AttackLinesFollowCompatibilityAndComboState) {
    // Combo 0 selects the table by compatibility alone. With a combo state, compatibility 8 gives
    // a text for each state, while 185 gives the same pair for states 1 and 3.
    struct Case {
        uint32_t compat, combo, flags;
        uint32_t want;
    } cases[] = {
        {255, 0, 0, 911},  {1, 0, E, 914},        {2, 0, H, 64883},  {2, 0, H | E, 71973},
        {16, 0, 0, 917},   {185, 0, 0, 919},      {128, 0, E, 922},  {32, 0, 0, 36630},
        {64, 0, T, 71975}, {64, 0, T | E, 71974}, {70, 0, E, 40706}, {8, 3, 0, 925},
        {8, 1, E, 928},    {8, 2, 0, 929},        {185, 1, 0, 919},  {185, 3, E, 920},
    };
    // The half-range and touch cases need the preference, as the long form would strip those flags
    // before the attack table is read.
    SetConcise(true);
    for (const Case& c : cases) {
        ConstSkillRow row = MakeRow(14, c.flags);
        row.words[CONST_SKILL_WORD_ATTACK_COMPATIBILITY] = c.compat;
        SetByte(row, CONST_SKILL_BYTE_COMBO_PROVIDED, c.combo);
        EXPECT_EQ(GmSkillRowGetTypeTextId(row, 0), c.want)
            << "compat " << c.compat << " combo " << c.combo;
    }
    EXPECT_TRUE(TakeLog().empty());

    // Compatibility 4 has no row at all. Compatibility 16 has one, but only for attacks without a
    // combo state, so it fails as soon as the state is set to 1.
    ConstSkillRow odd = MakeRow(14, 0);
    odd.words[CONST_SKILL_WORD_ATTACK_COMPATIBILITY] = 4;
    EXPECT_EQ(GmSkillRowGetTypeTextId(odd, 0), GM_TEXT_UNKNOWN);
    odd.words[CONST_SKILL_WORD_ATTACK_COMPATIBILITY] = 16;
    SetByte(odd, CONST_SKILL_BYTE_COMBO_PROVIDED, 1);
    EXPECT_EQ(GmSkillRowGetTypeTextId(odd, 0), GM_TEXT_UNKNOWN);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{
                  "There is no string to describe an attack skill with attackCompat flags of "
                  "0x0004. (skill 4321)",
                  "There is no string to describe an attack skill that provides combo state 1 "
                  "and has attackCompat flags of 0x0010. (skill 4321)"}));
}

// A death test runs its statement in a child process and matches the pattern against the error
// output. The test process itself survives each fault and can go on to the next.
TEST_F(GmSkill, FlagsATypeNeverCarriesAreFaultsOfTheTable) {
    SetConcise(true);
    EXPECT_DEATH(GmSkillRowGetTypeTextId(MakeRow(1, E), 0), "SKILLFLAG_ELITE");
    EXPECT_DEATH(GmSkillRowGetTypeTextId(MakeRow(3, T), 0), "SKILLFLAG_TOUCH");
    EXPECT_DEATH(GmSkillRowGetTypeTextId(MakeRow(8, H), 0), "SKILLFLAG_HALF_RANGE");
    // Type 4 has both a touch and a half-range text, so the single checks pass and only the check
    // against having both stops it. The brackets are escaped because the pattern is a regular
    // expression.
    EXPECT_DEATH(GmSkillRowGetTypeTextId(MakeRow(4, T | H), 0),
                 "SKILLFLAG_HALF_RANGE\\) && \\(flags & SKILLFLAG_TOUCH");
    // Compatibility 2 has half-range texts but no touch texts, so the attack table is held to the
    // same checks as the common one.
    ConstSkillRow attack = MakeRow(14, T);
    attack.words[CONST_SKILL_WORD_ATTACK_COMPATIBILITY] = 2;
    EXPECT_DEATH(GmSkillRowGetTypeTextId(attack, 0), "SKILLFLAG_TOUCH");
    // The long form names touch and half range itself: no fault without the preference.
    SetConcise(false);
    // The same row as in the fourth death case: both flags are stripped before PickText sees them,
    // which leaves the plain text.
    EXPECT_EQ(GmSkillRowGetTypeTextId(MakeRow(4, T | H), 0), 948u);
}

TEST_F(GmSkill, TypeTwentyNineHasNoLineOnChapterFiveMissions) {
    const uint32_t fifth = FindMission([](uint32_t, const ConstMissionClientData& row) {
        return row.words[CONST_MISSION_WORD_CHAPTER] == 5;
    });
    const uint32_t other = FindMission([](uint32_t, const ConstMissionClientData& row) {
        return row.words[CONST_MISSION_WORD_CHAPTER] != 5;
    });
    // Without a chapter five mission in the table, the mission id would be out of range and the
    // type line would be shown, so the search is checked first.
    ASSERT_LT(fifth, MISSIONS);
    SetMission(fifth);
    EXPECT_EQ(GmSkillRowGetTypeTextId(MakeRow(29, 0), 0), GM_TEXT_EMPTY);
    // Only the mission changes between the two expectations, so the chapter alone removes the
    // line.
    SetMission(other);
    EXPECT_EQ(GmSkillRowGetTypeTextId(MakeRow(29, 0), 0), 51773u);
}

TEST_F(GmSkill, ValuesScaleAndColourOnlyWhatGrows) {
    // Covers a growing pair as a range and at a single level, a constant pair at both, a falling
    // pair and a negative one. The single level of (10, 40) at 5 is 10 + 30 * 5 / 15 = 20 and
    // keeps its colour.
    struct Case {
        int32_t first, last;
        uint32_t low, high;
        std::u16string want;
    } cases[] = {
        {10, 40, 0, 12, Value(10, 34, true)}, // 10 + round(30 x 12 / 15)
        {10, 40, 5, 5, Value(20, 20, true)},  {7, 7, 0, 12, Value(7, 7, false)},
        {7, 7, 3, 3, Value(7, 7, false)},     {20, 0, 0, 15, Value(20, 0, true)},
        {-5, -5, 0, 12, Value(0, 0, false)}, // never below 0
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, as the helper appends to what is already there.
        TextBuffer buffer;
        GmSkillAppendValue(&buffer, c.first, c.last, c.low, c.high);
        EXPECT_EQ(Coded(buffer.Ptr()), c.want)
            << "(" << c.first << ", " << c.last << ") levels " << c.low << "-" << c.high;
    }
}

TEST_F(GmSkill, DescriptionsNestTypeLineDescriptionAndAttributeLine) {
    ConstSkillRow row = MakeRow(4, 0);
    const int32_t pairs[3][2] = {{1, 1}, {10, 40}, {5, 5}}; // stored: the third parameter first
    for (unsigned p = 0; p < 3; ++p) {
        row.words[CONST_SKILL_WORD_VALUES + 2 * p] = uint32_t(pairs[p][0]);
        row.words[CONST_SKILL_WORD_VALUES + 2 * p + 1] = uint32_t(pairs[p][1]);
    }
    // The middle pair (10, 40) is the first parameter, followed by (5, 5) and (1, 1). The three
    // differ, so a mixed-up order cannot pass.
    const std::u16string first = Value(10, 34, true), second = Value(5, 5, false),
                         third = Value(1, 1, false);
    // Builds the expected description with the parameters in text order, where the row stores them
    // with the third one first.
    const auto describe = [&](uint32_t textId) {
        return Coded(TextEncodeParams(textId, TEXT_PARAM_CODED1, first.c_str(),
                                      TEXT_PARAM_CODED1 + 1, second.c_str(), TEXT_PARAM_CODED1 + 2,
                                      third.c_str(), 0));
    };
    const std::u16string attribute = Coded(TextEncodeParams(GM_TEXT_ATTRIBUTE, TEXT_PARAM_CODED1,
                                                            TextEncode(ConstAttribGetName(21)), 0));
    const std::u16string typeLine = Coded(TextEncode(948));
    // The type line is the same in both rounds, because the argument under test selects only the
    // description text and the row carries no variant flags.
    for (uint32_t concise : {0u, 1u}) {
        const std::u16string description = describe(concise ? CONCISE_TEXT : FULL_TEXT);
        const std::u16string want = Coded(TextEncodeParams(
            GM_TEXT_TYPED, TEXT_PARAM_CODED1, typeLine.c_str(), TEXT_PARAM_CODED1 + 1,
            description.c_str(), TEXT_PARAM_CODED1 + 2, attribute.c_str(), 0));
        EXPECT_EQ(Coded(GmSkillRowGetDescription(row, 0, 12, concise)), want)
            << "concise " << concise;
    }

    // Without a type line: the description and the attribute line alone.
    row.words[CONST_SKILL_WORD_TYPE] = 17;
    // Type 17 has no type line, so the description moves up to the first parameter and the
    // attribute line to the second.
    const std::u16string full = describe(FULL_TEXT);
    EXPECT_EQ(Coded(GmSkillRowGetDescription(row, 0, 12, 0)),
              Coded(TextEncodeParams(GM_TEXT_UNTYPED, TEXT_PARAM_CODED1, full.c_str(),
                                     TEXT_PARAM_CODED1 + 1, attribute.c_str(), 0)));

    // A title skill names its title; no attribute, or type 8, names nothing.
    const std::u16string empty = Coded(TextEncode(GM_TEXT_EMPTY));
    const std::u16string title = Coded(TextEncodeParams(
        GM_TEXT_TITLE, TEXT_PARAM_CODED1, TextEncode(ConstTitleGetClientData(3)->name), 0));
    struct Line {
        uint32_t attribute, title, type;
        // The first row has both attribute 21 and title 3, and the title wins. The second has
        // neither, with 51 and 48 as the none values. The third has an attribute, but type 8 hides
        // it.
        std::u16string want;
    } lines[] = {{21, 3, 17, title}, {51, 48, 17, empty}, {21, 48, 8, empty}};
    for (const Line& line : lines) {
        SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, line.attribute);
        SetByte(row, CONST_SKILL_BYTE_TITLE, line.title);
        row.words[CONST_SKILL_WORD_TYPE] = line.type;
        const std::u16string shown = Coded(GmSkillRowGetDescription(row, 0, 12, 0));
        const std::u16string typeText = Coded(TextEncode(940));
        // Type 17 uses the frame without a type line, and type 8 the one with it; 940 is the plain
        // text of type 8.
        const std::u16string want =
            line.type == 17
                ? Coded(TextEncodeParams(GM_TEXT_UNTYPED, TEXT_PARAM_CODED1, full.c_str(),
                                         TEXT_PARAM_CODED1 + 1, line.want.c_str(), 0))
                : Coded(TextEncodeParams(GM_TEXT_TYPED, TEXT_PARAM_CODED1, typeText.c_str(),
                                         TEXT_PARAM_CODED1 + 1, full.c_str(), TEXT_PARAM_CODED1 + 2,
                                         line.want.c_str(), 0));
        EXPECT_EQ(shown, want) << "attribute " << line.attribute << " title " << line.title;
    }
}

// The tip and the range form span 0-12 for an attribute skill and 0-15 for a title skill.
TEST_F(GmSkill, TipsSpanTheAttributeOrTitleRange) {
    // The pair at offset 2 belongs to the first parameter. It must have two different values, or
    // the description would read the same at every level and the checks on the range would prove
    // nothing.
    const uint32_t attributeSkill = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_TITLE) == CONST_SKILL_TITLE_NONE &&
               row.words[CONST_SKILL_WORD_VALUES + 2] != row.words[CONST_SKILL_WORD_VALUES + 3];
    });
    const uint32_t titleSkill = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_TITLE) < CONST_TITLES &&
               row.words[CONST_SKILL_WORD_VALUES + 2] != row.words[CONST_SKILL_WORD_VALUES + 3];
    });
    ASSERT_NE(attributeSkill, 0u);
    ASSERT_NE(titleSkill, 0u);
    // GmSkillGetRangeDescription and GmSkillGetLevelDescription read the preference, so it must
    // agree with the 1 passed to the functions they are compared with.
    SetConcise(true);
    const struct { uint32_t skill, high; } cases[] = {{attributeSkill, 12}, {titleSkill, 15}};
    for (const auto& c : cases) {
        const std::u16string tip = Coded(GmSkillGetTipText(c.skill, 1));
        EXPECT_EQ(tip, Coded(GmSkillGetDescription(c.skill, 0, c.high, 1))) << c.skill;
        EXPECT_EQ(Coded(GmSkillGetRangeDescription(c.skill)), tip) << c.skill;
        // One level less must change the text, which shows that the tip really reaches the top
        // level.
        EXPECT_NE(tip, Coded(GmSkillGetDescription(c.skill, 0, c.high - 1, 1))) << c.skill;
        EXPECT_EQ(Coded(GmSkillGetLevelDescription(c.skill, 7)),
                  Coded(GmSkillGetDescription(c.skill, 7, 7, 1)));
    }
}

// Every row of the demo table is described, in both forms, without reaching a fault.
TEST_F(GmSkill, EveryDemoRowIsDescribed) {
    // The preference is switched together with the argument, because touch and half-range flags
    // reach the table's assertions only in the concise form.
    for (bool concise : {false, true}) {
        SetConcise(concise);
        // Starts at 0, so the row for the empty slot must give valid coded text as well.
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            ASSERT_EQ(TextValidateCoded(GmSkillGetDescription(skill, 0, 12, concise)), 1)
                << "skill " << skill;
            ASSERT_EQ(TextValidateCoded(GmSkillGetTypeText(skill)), 1) << "skill " << skill;
            // Releases the scratch texts of each skill, so the loop does not pile up the text of
            // the whole table.
            TextRecycleBuffers();
        }
    }
}

TEST_F(GmSkill, QuartersShowWholesAndAFraction) {
    const std::u16string empty = Coded(TextEncode(GM_TEXT_EMPTY));
    // Appends the fraction to the wholes, or to the empty text for values below 1, in the same way
    // as the helper.
    const auto with = [](const std::u16string& head, const char16_t* fraction) {
        return Coded(TextAppendParams(head.c_str(), GM_TEXT_LITERAL, TEXT_PARAM_STR1, fraction, 0));
    };
    const auto number = [](uint32_t n) {
        return Coded(TextEncodeParams(GM_TEXT_NUMBER, TEXT_PARAM_NUM1, n, 0));
    };
    // 0.1 is 0.4 of a quarter and would round to none, but is raised to one. 3.9 is 15.6 quarters
    // and rounds up to 16, so the whole number carries over and no fraction remains.
    const struct {
        float value;
        std::u16string want;
    } cases[] = {
        {0.0f, empty},
        {0.1f, with(empty, u"\u00BC")}, // never rounds down to nothing
        {0.25f, with(empty, u"\u00BC")},
        {0.5f, with(empty, u"\u00BD")},
        {0.75f, with(empty, u"\u00BE")},
        {1.0f, number(1)},
        {1.5f, with(number(1), u"\u00BD")},
        {3.9f, number(4)},
        {2.25f, with(number(2), u"\u00BC")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Coded(GmFormatQuarters(c.value)), c.want) << c.value;
    // A negative value is a fault of the caller and stops the program instead of being shown.
    EXPECT_DEATH(GmFormatQuarters(-0.5f), "value >= 0");
}

TEST_F(GmSkill, ActivationTimeIsTheRowsSeconds) {
    // The search compares bit patterns, since the row keeps the float in an integer word.
    const uint32_t skill = FindSkill([](const ConstSkillRow& row) {
        return row.words[CONST_SKILL_WORD_ACTIVATION] == 0x3FC00000; // 1.5f
    });
    const uint32_t quick = FindSkill([](const ConstSkillRow& row) {
        return row.words[CONST_SKILL_WORD_ACTIVATION] == 0x3E800000; // 0.25f
    });
    ASSERT_NE(quick, 0u);
    EXPECT_EQ(GmSkillGetActivationTime(quick), 0.25f);
    // A row with 1.5 seconds is checked only if the table has one; the quarter-second row is
    // required, so the test cannot pass without any check.
    if (skill) {
        EXPECT_EQ(GmSkillGetActivationTime(skill), 1.5f);
    }
}

TEST_F(GmSkill, AttributeTextNamesTheAttribute) {
    const uint32_t none = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE) == CONST_SKILL_ATTRIBUTE_NONE;
    });
    const uint32_t some = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE) < CONST_SKILL_ATTRIBUTE_NONE;
    });
    ASSERT_NE(none, 0u);
    ASSERT_NE(some, 0u);
    // The none value must not be looked up as an attribute name; it gives the empty text.
    EXPECT_EQ(Coded(GmSkillGetAttributeText(none)), Coded(TextEncode(GM_TEXT_EMPTY)));
    const uint32_t attribute = ConstSkillByte(*ConstSkillGet(some), CONST_SKILL_BYTE_ATTRIBUTE);
    EXPECT_EQ(Coded(GmSkillGetAttributeText(some)),
              Coded(TextEncode(ConstAttribGetName(attribute))));
}

// The account's content, the mission's rules and the sealed deck decide.
TEST_F(GmSkill, AvailabilityFollowsMissionContentAndSealedDeck) {
    MissionCliContext& mission = *MissionCliGetContext();
    // The first entry serves as content mask A and the second as mask B. The other two are cleared
    // so that nothing carries over from the case before.
    const auto masks = [&](uint32_t a, uint32_t b) {
        mission.contentMasks[0] = a;
        mission.contentMasks[1] = b;
        mission.contentMasks[2] = 0;
        mission.contentMasks[3] = 0;
    };
    // Chosen so that no earlier rule applies: no ban, not of type 1, not unlocking everything and
    // no sealed deck. Only the content mask is left to decide.
    const uint32_t plainMission = FindMission([](uint32_t m, const ConstMissionClientData& row) {
        return !(row.words[CONST_MISSION_WORD_FLAGS] & 0x40000) &&
               row.words[CONST_MISSION_WORD_TYPE] != 1 && !ConstMapUnlocksAllSkills(m) &&
               !ConstMapUsesSealedDeck(m);
    });
    const uint32_t forbidding = FindMission([](uint32_t m, const ConstMissionClientData& row) {
        return (row.words[CONST_MISSION_WORD_FLAGS] & 0x40000) && !ConstMapUnlocksAllSkills(m);
    });
    // Leaves out missions that forbid restricted skills and the class code that admits elites, so
    // a refusal here can come only from the elite rule.
    const uint32_t eliteBarred = FindMission([](uint32_t, const ConstMissionClientData& row) {
        return !(row.words[CONST_MISSION_WORD_FLAGS] & 0x40000) &&
               row.words[CONST_MISSION_WORD_TYPE] == 1 &&
               row.words[CONST_MISSION_WORD_CLASS_CODE] != 20;
    });
    // Chapter 3 and none of the flags the mission rules look at, so its answer depends on bit 3 of
    // the mask.
    const uint32_t plain = FindSkill([](const ConstSkillRow& row) {
        return !(Flags(row) & (E | CONST_SKILL_FLAG_LIMITED | CONST_SKILL_FLAG_RESTRICTED)) &&
               (row.words[CONST_SKILL_WORD_CHAPTER] & 0xFF) == 3;
    });
    const uint32_t common = FindSkill([](const ConstSkillRow& row) {
        return !(Flags(row) & (E | CONST_SKILL_FLAG_LIMITED | CONST_SKILL_FLAG_RESTRICTED)) &&
               (row.words[CONST_SKILL_WORD_CHAPTER] & 0xFF) == 0;
    });
    // The elite flag is excluded, so the ban on limited skills is the rule under test and not the
    // one on elites.
    const uint32_t restricted = FindSkill([](const ConstSkillRow& row) {
        return (Flags(row) & CONST_SKILL_FLAG_LIMITED) && !(Flags(row) & E);
    });
    const uint32_t elite = FindSkill([](const ConstSkillRow& row) { return Flags(row) & E; });
    for (uint32_t found : {plainMission, forbidding, eliteBarred})
        ASSERT_LT(found, MISSIONS);
    for (uint32_t found : {plain, common, restricted, elite})
        ASSERT_NE(found, 0u);
    // Chapter 3 is bit 3, that is 8; taking it out of 0xFF leaves every other chapter set.
    const uint32_t all = 0xFF, chapter3 = 1u << 3; // every chapter
    // In the lacking and alternate cases the mask not in use holds the opposite answer, so reading
    // the wrong one fails. Map 721 passes with empty masks because it unlocks every skill. An id
    // of MISSIONS has no row, so the mission rules are skipped and mask A decides.
    const struct {
        const char* what;
        uint32_t skill, mission, maskA, maskB, stateFlags;
        uint32_t want;
    } cases[] = {
        {"no skill", 0, forbidding, 0, 0, 0, 1},
        {"content held", plain, plainMission, chapter3, 0, 0, 1},
        {"content lacking", plain, plainMission, all & ~chapter3, all, 0, 0},
        {"alternate content reads mask B", plain, plainMission, all, all & ~chapter3,
         MISSION_STATE_ALT_CONTENT, 0},
        {"chapter 0 everywhere", common, plainMission, 0, 0, 0, 1},
        {"restricted where forbidden", restricted, forbidding, all, all, 0, 0},
        {"restricted elsewhere", restricted, plainMission, all, all, 0, 1},
        {"elite on a mission of type 1", elite, eliteBarred, all, all, 0, 0},
        {"every skill on map 721", plain, 721, 0, 0, 0, 1},
        {"before any map", plain, MISSIONS, chapter3, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SetMission(c.mission);
        masks(c.maskA, c.maskB);
        mission.stateFlags = c.stateFlags;
        EXPECT_EQ(GmSkillIsAvailable(c.skill), c.want) << c.what;
    }
}

TEST_F(GmSkill, ASealedDeckMapAllowsTheDecksSkillsOnly) {
    constexpr uint32_t SEALED_MAP = 796, SEED = 12345;
    ASSERT_TRUE(ConstMapUsesSealedDeck(SEALED_MAP));
    MissionCliContext& mission = *MissionCliGetContext();
    SetMission(SEALED_MAP);
    // With every chapter held, the content mask would allow each skill, so a refusal can come only
    // from the deck.
    for (uint32_t& mask : mission.contentMasks)
        mask = 0xFF; // every chapter
    // One skill of the deck and one outside it, neither elite.
    uint32_t inDeck = 0, outside = 0;
    // Ends as soon as one skill of each kind is found.
    for (uint32_t s = 1; s < CONST_SKILLS && (!inDeck || !outside); ++s) {
        const ConstSkillRow& row = *ConstSkillGet(s);
        // Linked skills would be looked up under another id, and elite, limited or restricted ones
        // meet rules of their own, so they would blur what is tested here.
        if (Flags(row) &
            (E | CONST_SKILL_FLAG_LINKED | CONST_SKILL_FLAG_LIMITED | CONST_SKILL_FLAG_RESTRICTED))
            continue;
        const uint32_t profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
        const bool has = ConstSealedDeckHasSkill(s, SEED, profession, false) ||
                         ConstSealedDeckHasSkill(s, SEED, 0, false);
        // A reference to whichever of the two the skill belongs to; the test below keeps the first
        // find and ignores later ones.
        uint32_t& pick = has ? inDeck : outside;
        if (!pick)
            pick = s;
    }
    ASSERT_NE(inDeck, 0u);
    ASSERT_NE(outside, 0u);
    // The search above used the same seed directly; the helper reads it from the preferences, so
    // the two must agree.
    PrefGetState().values[PREF_VALUE_SEALED_SEED] = SEED;
    EXPECT_EQ(GmSkillIsAvailable(inDeck), 1u);
    EXPECT_EQ(GmSkillIsAvailable(outside), 0u);

    // An elite skill of the deck only for a character of its profession.
    const uint32_t elite = FindSkill([](const ConstSkillRow& row) {
        const uint32_t profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
        // Looks for an elite in the deck's part for its own profession. Linked skills are left out
        // so that the id tested is the row's own.
        return (Flags(row) & E) && !(Flags(row) & CONST_SKILL_FLAG_LINKED) &&
               ConstSealedDeckHasSkill(row.words[CONST_SKILL_WORD_ID], SEED, profession, true);
    });
    ASSERT_NE(elite, 0u);
    const uint32_t profession = ConstSkillByte(*ConstSkillGet(elite), CONST_SKILL_BYTE_PROFESSION);
    EXPECT_EQ(GmSkillIsAvailable(elite), 0u) << "no controlled character";
    constexpr uint32_t ME = 3, ME_AGENT = 10;
    // Marks this player as our own, so the agent added next becomes the controlled character whose
    // profession the helper reads.
    mission.playerId = ME;
    CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
    // Picks a different profession in the range 1 to 10: 3 becomes 4, and 10 wraps round to 1.
    CharCliProfessionSet(ME_AGENT, profession % 10 + 1, 0, 0);
    EXPECT_EQ(GmSkillIsAvailable(elite), 0u) << "another primary profession";
    CharCliProfessionSet(ME_AGENT, profession, 0, 0);
    EXPECT_EQ(GmSkillIsAvailable(elite), 1u);

    // Seed 0 turns the deck off, and the full content mask then allows the skill that was refused
    // before.
    PrefGetState().values[PREF_VALUE_SEALED_SEED] = 0;
    EXPECT_EQ(GmSkillIsAvailable(outside), 1u) << "without a seed the content decides";
}

// Attribute skills read the agent's attribute; title skills the controlled character's tier.
TEST_F(GmSkill, RanksComeFromAttributesOrTitleTiers) {
    constexpr uint32_t AGENT = 10, HERO_AGENT = 11;
    const uint32_t attributeSkill = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_TITLE) == CONST_SKILL_TITLE_NONE &&
               ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE) < CONST_SKILL_ATTRIBUTE_NONE;
    });
    const uint32_t noneSkill = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_TITLE) == CONST_SKILL_TITLE_NONE &&
               ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE) == CONST_SKILL_ATTRIBUTE_NONE;
    });
    const uint32_t titleSkill = FindSkill([](const ConstSkillRow& row) {
        return ConstSkillByte(row, CONST_SKILL_BYTE_TITLE) < CONST_TITLES;
    });
    ASSERT_NE(attributeSkill, 0u);
    ASSERT_NE(noneSkill, 0u);
    ASSERT_NE(titleSkill, 0u);
    const uint32_t attribute =
        ConstSkillByte(*ConstSkillGet(attributeSkill), CONST_SKILL_BYTE_ATTRIBUTE);
    // The agent has no attribute state yet, so the rank is 0 before any entry is looked up.
    EXPECT_EQ(GmSkillGetAttributeRank(attributeSkill, AGENT), 0u) << "no attribute state";
    CharCliAttribStateAdd(AGENT, 0, 0);
    // The two numbers differ on purpose: the rank must come from the 11, not from the 9.
    CharCliAttribSet(AGENT, attribute, 9, 11);
    EXPECT_EQ(GmSkillGetAttributeRank(attributeSkill, AGENT), 11u);
    // Stored as unsigned and read back as -3, which must give 0 and not a huge rank.
    CharCliAttribSet(AGENT, attribute, 0, uint32_t(-3));
    EXPECT_EQ(GmSkillGetAttributeRank(attributeSkill, AGENT), 0u) << "a negative value";
    EXPECT_EQ(GmSkillGetAttributeRank(noneSkill, AGENT), 0u);

    const uint32_t title = ConstSkillByte(*ConstSkillGet(titleSkill), CONST_SKILL_BYTE_TITLE);
    // The title has not been sent yet, so the enumeration ends without finding it and no progress
    // record is read.
    EXPECT_EQ(GmSkillGetAttributeRank(titleSkill, AGENT), 0u) << "a title without points";
    // The ranks are number * 30 / divisor: 3 of 10 gives 9, 5 of 10 gives 15, 9 of 10 gives 27 and
    // is cut to 15, and 1 of 4 gives 7.5, rounded down to 7.
    const struct {
        uint32_t tier, tierFlags, number, divisor;
        uint32_t want;
    } cases[] = {
        {2, 0, 3, 10, 9},  {2, 0, 5, 10, 15}, {2, 0, 9, 10, 15},
        {2, 0, 1, 4, 7},   {2, 1, 5, 10, 0}, // a tier counted in tenths has no rank
        {2, 0, 5, 0, 0},                     // no divisor from the server
        {90, 0, 5, 10, 0},                   // a tier the server never sent
    };
    for (const auto& c : cases) {
        // Tier 90 is left unset, so looking it up must fail and give rank 0.
        if (c.tier == 2)
            CharCliTitleTierSet(2, c.tierFlags, c.number, u"");
        // Word 2 is the tier index and word 6 the divisor, the two words the rank is worked out
        // from.
        uint32_t words[CHAR_TITLE_WORDS] = {0, 100, c.tier, 0, 0, 0, c.divisor, 0};
        CharCliTitleSet(title, words, u"", u"");
        EXPECT_EQ(GmSkillGetAttributeRank(titleSkill, AGENT), c.want)
            << "tier " << c.tier << " number " << c.number << " divisor " << c.divisor;
    }
    CharCliHeroActivate(3, HERO_AGENT, 0, 0);
    EXPECT_EQ(GmSkillGetAttributeRank(titleSkill, HERO_AGENT), 0u) << "heroes hold no titles";
    // A zero skill or agent is a fault of the caller, unlike a skill without a rank, which gives
    // 0.
    EXPECT_DEATH(GmSkillGetAttributeRank(0, AGENT), "skillId");
    EXPECT_DEATH(GmSkillGetAttributeRank(titleSkill, 0), "agentId");
}

// The demo archive's English shows a description whole: its type line, the numbers of its
// level range (the growing one marked up) and its attribute line.
TEST_F(GmSkill, TheDemoArchiveDecodesADescription) {
    const char* dir = std::getenv("HV_TEST_TMP");
    // The process id in the name keeps test processes that run at the same time from writing to
    // one file.
    const std::string host =
        std::string(dir && *dir ? dir : "/tmp") + "/gmskill-" + std::to_string(getpid()) + ".dat";
    std::string error;
    ASSERT_TRUE(ContentTestArchive(host, &error)) << error;
    // Widens each byte to one character, which is correct for a plain ASCII path.
    const std::u16string path(host.begin(), host.end());
    unsigned openError = 0;
    HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ, &openError, nullptr);
    ASSERT_TRUE(archive) << openError;
    // The default archive belongs to the default context.
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(m_context);
    // Texts are read from the archive alone, so a request to download one does nothing.
    TextSetDownloadFunc([](uint32_t) {}, STRFILE_MAX_TEXTS);
    TextSetLanguageFiles(0, CONST_TEXT_FILES, ConstTextGetFileIds(0));

    ConstSkillRow row = MakeRow(4, 0);
    // The same pairs as in the structure test, stored with the third parameter first: 10 to 34 is
    // the damage, 5 the seconds and 1 the energy.
    const int32_t pairs[3][2] = {{1, 1}, {10, 40}, {5, 5}};
    for (unsigned p = 0; p < 3; ++p) {
        row.words[CONST_SKILL_WORD_VALUES + 2 * p] = uint32_t(pairs[p][0]);
        row.words[CONST_SKILL_WORD_VALUES + 2 * p + 1] = uint32_t(pairs[p][1]);
    }
    std::u16string shown;
    // The callback is a plain function and cannot capture, so the string to fill travels through
    // the parameter. The text is copied at once into a string that outlives the call.
    TextDecode(
        GmSkillRowGetDescription(row, 0, 12, 1),
        [](void* param, const char16_t* text) { *static_cast<std::u16string*>(param) = text; },
        &shown);
    // The decoded text may arrive only after some updates. The loop stops as soon as it is there
    // and gives up after 50 rounds, so a text that never comes fails the comparison instead of
    // hanging the test.
    for (int i = 0; i < 50 && shown.empty(); ++i)
        TextUpdate(10);
    // Only the pair that scales is wrapped in the colour markup; the constant 5 and 1 stay plain.
    EXPECT_EQ(shown, u"Spell. <c=#8fff8f>10...34</c> damage; 5 seconds; 1 energy. (Battle craft)");

    // The default archive was set in the default context, so it has to be cleared there too,
    // before the handle is closed and the file removed.
    PropContextSet(nullptr);
    FileSetDefaultArchive(nullptr);
    PropContextSet(m_context);
    HandleCloseIfOpen(archive);
    std::remove(host.c_str());
}

} // namespace

} // namespace gmskhelpers_test
