/*
 * Checks the hair style window on two levels: the free functions that wrap, compose and look up
 * appearance words, and the live window driven through frame notifications. Tests describe a
 * character as a Look, which Word packs into the appearance word that the window and the composer
 * take as the current one. The window tests set word and feature uses before Open, act through
 * Pick, Click and Tick, then read back through state messages, doll snapshots and the recorded
 * character messages. The word override, the account features, the sound hook and the sound list
 * outlive a single test, so the fixtures set or clear them around each one.
 */
#include "hv/ui/game/doll/gmhairstyle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constchar.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiapi.h"

namespace gmhairstyle_test {

namespace {

// The defaults are a look for which every selection is valid, and the composing and window tests
// name these numbers directly. Size is on the picked scale of 0 to 15, so 8 is stored as 0.
struct Look {
    uint32_t profession = 1, sex = 0, face = 1, hairColor = 2, hairStyle = 3, skin = 1, size = 8;
};

// Packs each field into its own slot and joins them with OR, which works because the slots do not
// overlap. The size subtraction is unsigned: size 3 becomes -5 modulo 2^32, and its low four bits,
// 11, are what the size checks rely on.
uint32_t Word(const Look& look) {
    return CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, look.profession) |
           CharCliAppearancePack(CHAR_APPEARANCE_SEX, look.sex) |
           CharCliAppearancePack(CHAR_APPEARANCE_FACE, look.face) |
           CharCliAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, look.hairColor) |
           CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, look.hairStyle) |
           CharCliAppearancePack(CHAR_APPEARANCE_SKIN_COLOR, look.skin) |
           CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, look.size - 8);
}

// Takes the word first, whereas CharCliAppearanceUnpack takes the slot first. Both are plain
// integers, so a swapped call would still compile.
uint32_t Get(uint32_t word, unsigned slot) {
    return CharCliAppearanceUnpack(slot, word);
}

TEST(GmHairStyle, SettersWrapOnePastEitherEnd) {
    struct Case {
        // With maximum 5, the value 6 is one past the end and gives 0, while 7 and ~0u, which is
        // -1, give 5. With maximum 0 both rules lead to 0, since 1 wraps and 2 is clamped to the
        // maximum itself.
        uint32_t value, maximum, result;
    } cases[] = {
        {0, 5, 0}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {~0u, 5, 5}, {~0u, 0, 0}, {1, 0, 0}, {2, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmHairStyleWrap(c.value, c.maximum), c.result) << c.value << "/" << c.maximum;
}

// For the functions that work on the current word and need no window. The word is a member, so the
// pointer handed to the override stays valid until TearDown passes null.
class GmHairWord : public ::testing::Test {
protected:
    void SetUp() override { Use(Look()); }
    void TearDown() override { GmHairSetAppearanceForTest(nullptr); }
    void Use(const Look& look) {
        m_word = Word(look);
        GmHairSetAppearanceForTest(&m_word);
    }
    uint32_t m_word = 0;
};

TEST_F(GmHairWord, ComposingReplacesOnlyValuesBelowTheirBounds) {
    // 99 lies above all the bounds (64, 32 and 16), so it means "keep" in any column and each such
    // row tests one argument alone. The kept values are those of the default Look: style 3, colour
    // 2, skin 1, face 1, and slot value 0 for size 8. A row names the one slot it reads back.
    struct Case {
        const char* name;
        uint32_t style, color, skin, face, size;
        bool sex;
        uint32_t slot, expect;
    } cases[] = {
        {"style 63", 63, 99, 99, 99, 99, false, CHAR_APPEARANCE_HAIR_STYLE, 63},
        {"style 64 keeps", 64, 99, 99, 99, 99, false, CHAR_APPEARANCE_HAIR_STYLE, 3},
        {"colour 31", 99, 31, 99, 99, 99, false, CHAR_APPEARANCE_HAIR_COLOR, 31},
        {"colour 32 keeps", 99, 32, 99, 99, 99, false, CHAR_APPEARANCE_HAIR_COLOR, 2},
        {"skin 31", 99, 99, 31, 99, 99, false, CHAR_APPEARANCE_SKIN_COLOR, 31},
        {"skin 32 keeps", 99, 99, 32, 99, 99, false, CHAR_APPEARANCE_SKIN_COLOR, 1},
        {"face 31", 99, 99, 99, 31, 99, false, CHAR_APPEARANCE_FACE, 31},
        {"face 32 keeps", 99, 99, 99, 32, 99, false, CHAR_APPEARANCE_FACE, 1},
        {"size 0", 99, 99, 99, 99, 0, false, CHAR_APPEARANCE_HEIGHT,
         Get(CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, uint32_t(-8)), CHAR_APPEARANCE_HEIGHT)},
        {"size 15", 99, 99, 99, 99, 15, false, CHAR_APPEARANCE_HEIGHT, 7},
        {"size 16 keeps", 99, 99, 99, 99, 16, false, CHAR_APPEARANCE_HEIGHT, 0},
        {"sex flips", 99, 99, 99, 99, 99, true, CHAR_APPEARANCE_SEX, 1},
        {"profession stays", 0, 0, 0, 0, 0, true, CHAR_APPEARANCE_PROFESSION, 1},
    };
    for (const Case& c : cases) {
        const uint32_t word =
            GmHairComposeAppearance(c.style, c.color, c.skin, c.face, c.size, c.sex);
        EXPECT_EQ(Get(word, c.slot), c.expect) << c.name;
    }
    // A size read back from slot 5 is the size picked.
    for (uint32_t size = 0; size < 16; ++size) {
        // Undoes the offset modulo 16. Size 3 is stored with low bits 11, and 11 - 8 = 3; size 15
        // is stored as 7, and 7 - 8 = -1, which the mask turns back into 15.
        const uint32_t word = GmHairComposeAppearance(99, 99, 99, 99, size, false);
        EXPECT_EQ((Get(word, CHAR_APPEARANCE_HEIGHT) - 8) & 15, size);
    }
}

TEST_F(GmHairWord, HairColourIconsShowAStyleWithVisibleHair) {
    // The replacement depends on profession, sex and style together: style 0 of profession 3
    // becomes 3 for sex 0 but is kept for sex 1. A lookup that ignored one of the three would fail
    // on such a pair.
    struct Row {
        uint32_t profession, sex, style, shown;
    } rows[] = {
        {4, 0, 19, 15},
        {3, 0, 0, 3},
        {3, 0, 4, 3},
        {3, 0, 5, 3},
        {3, 0, 6, 3},
        {3, 0, 7, 3},
        {3, 0, 8, 3},
        {3, 0, 17, 3},
        {3, 0, 18, 3},
        {3, 0, 19, 3},
        {3, 1, 4, 3},
        {1, 0, 0, 3},
        {1, 0, 1, 3},
        {1, 0, 21, 3},
        {1, 1, 20, 10},
        {2, 0, 17, 4},
        {2, 0, 20, 4},
        {2, 1, 22, 2},
        {10, 0, 1, 0},
        {10, 1, 6, 3},
        {8, 0, 2, 3},
        {9, 0, 3, 2},
        // Not in the table: kept.
        {4, 1, 19, 19},
        {3, 1, 0, 0},
        {5, 0, 0, 0},
        {9, 1, 3, 3},
    };
    for (const Row& row : rows) {
        Look look;
        look.profession = row.profession, look.sex = row.sex, look.hairStyle = row.style;
        const uint32_t shown = GmHairColorIconAppearance(Word(look));
        EXPECT_EQ(Get(shown, CHAR_APPEARANCE_HAIR_STYLE), row.shown)
            << row.profession << "/" << row.sex << "/" << row.style;
        // Packing ~0u yields a mask of all the style slot's bits. Clearing them on both sides
        // shows that the function changed nothing but the style.
        EXPECT_EQ(shown & ~CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, ~0u),
                  Word(look) & ~CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, ~0u));
    }
    // A hair-colour icon's word: its index as the colour, then the visible style.
    Look look;
    look.profession = 4, look.hairStyle = 19;
    // Both changes have to show in one word: colour 5 from the icon's index, and style 15 in place
    // of 19 by the first row of the table above.
    const uint32_t icon = GmHairPickerWord(Word(look), CHAR_APPEARANCE_HAIR_COLOR, 5);
    EXPECT_EQ(Get(icon, CHAR_APPEARANCE_HAIR_COLOR), 5u);
    EXPECT_EQ(Get(icon, CHAR_APPEARANCE_HAIR_STYLE), 15u);
    EXPECT_EQ(GmHairPickerWord(Word(look), CHAR_APPEARANCE_HAIR_STYLE, 64), Word(look))
        << "an index past the slot's bound shows the word as it is";
    // Index 40 is below the composing bound of 64, so it goes into the word as it is. The function
    // is given no picker maximum, so keeping the index among the real choices is up to the caller.
    EXPECT_EQ(Get(GmHairPickerWord(Word(look), CHAR_APPEARANCE_HAIR_STYLE, 40),
                  CHAR_APPEARANCE_HAIR_STYLE),
              40u);
}

TEST(GmHairStyle, CostTextNamesTheFeatureThatPays) {
    // Without a sex change, 87542 appears in just one case: feature 101 has no uses left and 102
    // has some. With both used up the line falls back to 87541. A sex change gives 87542 whatever
    // the counts are.
    struct Case {
        bool sex;
        uint32_t change, sexChange, text;
    } cases[] = {
        {false, 1, 1, 87541}, {false, 1, 0, 87541}, {false, 0, 1, 87542},
        {false, 0, 0, 87541}, {true, 1, 1, 87542},  {true, 0, 0, 87542},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmHairStyleCostText(c.sex, c.change, c.sexChange), c.text)
            << c.sex << c.change << c.sexChange;
}

// Goes through all the professions and both sexes the tables answer for. The limits are last
// indexes, hence the counts less one; size has no table and is fixed at 15.
TEST(GmHairStyle, LimitsAreTheTablesCountsLessOne) {
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const GmHairLimits limits = GmHairStyleLimits(profession, sex);
            // Faces are counted per chapter, so the total is the sum over the three chapters. The
            // other selections are compared with a single count.
            uint32_t faces = 0;
            for (uint32_t chapter = 0; chapter < 3; ++chapter)
                faces += ConstCharGetAppearanceChoices(0, chapter, profession, sex);
            EXPECT_EQ(limits.maximum[GM_HAIR_PICK_INDEX_FACE], faces - 1);
            EXPECT_EQ(limits.maximum[GM_HAIR_PICK_INDEX_STYLE],
                      ConstCharGetHairStyleCount(profession, sex) - 1);
            EXPECT_EQ(limits.maximum[GM_HAIR_PICK_INDEX_COLOR],
                      ConstCharGetHairColorCount(profession) - 1);
            EXPECT_EQ(limits.maximum[GM_HAIR_PICK_INDEX_SKIN],
                      ConstCharGetSkinColorCount(profession) - 1);
            EXPECT_EQ(limits.maximum[GM_HAIR_PICK_INDEX_SIZE], 15u);
        }
    }
}

// The sound hook's lambda captures nothing, so the list it fills must be reachable without the
// fixture. Being static, it keeps its entries from test to test until it is cleared.
std::vector<std::u16string>& Sounds() {
    static std::vector<std::u16string> s_sounds;
    return s_sounds;
}

// Opens the real window under a test parent. The word and the feature counts must be in place
// before Open, because the window takes its starting selections from the word; a test that wants
// others calls Use or Features first.
class GmHairStyleTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeParent();
        Use(Look());
        Features(1, 1);
        Sounds().clear();
        UiSetSoundHookForTest([](const char16_t* path, uint32_t) { Sounds().push_back(path); });
    }
    void TearDown() override {
        // The window may already be gone, since a successful Apply closes it, and a test may never
        // have opened one. It is destroyed before the hook, the word and the base fixture are
        // taken away, so it does not outlive what it was opened with.
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        UiSetSoundHookForTest(nullptr);
        GmHairSetAppearanceForTest(nullptr);
        AccountCliGetContext()->features.clear();
        GmViewTest::TearDown();
    }
    void Use(const Look& look) {
        m_word = Word(look);
        GmHairSetAppearanceForTest(&m_word);
    }
    // Replaces the whole list, so a count of 0 means a feature that is present but has no uses,
    // not one that is missing from the account.
    static void Features(uint32_t change, uint32_t sexChange) {
        AccountCliGetContext()->features = {{GM_HAIR_FEATURE_CHANGE, change, 0},
                                            {GM_HAIR_FEATURE_SEX_CHANGE, sexChange, 0}};
    }
    // Overwrites m_window, so a test that opens several times must see the earlier window closed
    // first: TearDown reaches only the last one.
    uint32_t Open() {
        m_window = FrameCreate(m_parent, 0, 15, GmHairStyleProc, 0, u"HairStyle");
        // The window can close itself while it is being created, as it does for a profession
        // outside the tables, and then there is no frame to place.
        if (FrameIsValid(m_window))
            FrameSetRect(m_window, {50, 50}, {700, 600});
        Advance();
        GrDeviceEndFrame(nullptr); // what the dolls queued is drawn before they may close
        return m_window;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // The window fills the structure during the send. It starts zeroed, so without an answer all
    // selections and limits read 0.
    GmHairStyleState State() const {
        GmHairStyleState state = {};
        FrameSendMsg(m_window, GM_HAIR_MSG_STATE, nullptr, &state);
        return state;
    }
    GmHairPickerState Picker(uint32_t code) const {
        GmHairPickerState state = {};
        FrameSendMsg(Child(code), GM_HAIR_PICKER_MSG_STATE, nullptr, &state);
        return state;
    }
    // Sends the notification a picker gives its window, without checking the index. That lets
    // tests pass values no icon has, such as the last index plus one or ~0u.
    void Pick(uint32_t code, uint32_t index) {
        FrameNotify(Child(code), GM_HAIR_PICKER_NOTIFY_PICK, index, 0);
    }
    void Click(uint32_t code) { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // Flips the check mark before sending the click, so a handler that reads the box finds the new
    // state. Click alone would leave the mark as it was.
    void Tick(uint32_t code) {
        CtlBtnSetChecked(Child(code), !CtlBtnIsChecked(Child(code)));
        Click(code);
    }
    bool ApplyEnabled() const { return FrameIsEnabled(Child(GM_HAIR_APPLY)); }
    // Empty while the line is hidden. The text is compared in coded form against TextEncode of its
    // id, so the checks do not depend on wording or language.
    std::u16string Cost() const {
        std::u16string text;
        if (FrameIsShown(Child(GM_HAIR_COST)))
            CtlTextMlGetCodedText(Child(GM_HAIR_COST), &text);
        return text;
    }
    // Returns the first word of each recorded message 83, with ~0u standing for an empty record so
    // that it still counts. The Apply cases rely on a call returning only what was sent since the
    // previous call.
    std::vector<uint32_t> Sent() {
        std::vector<uint32_t> words;
        for (const std::vector<uint32_t>& record : SentCharWords(83))
            words.push_back(record.empty() ? ~0u : record[0]);
        return words;
    }

    uint32_t m_parent = 0;
    uint32_t m_window = 0;
    uint32_t m_word = 0;
};

TEST_F(GmHairStyleTest, OpensOnTheCurrentLookWithApplyOff) {
    Open();
    const GmHairStyleState state = State();
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_FACE], 1u);
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_COLOR], 2u);
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_STYLE], 3u);
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_SKIN], 1u);
    // The default Look has size 8, which the word stores as 0; the window must add the offset back
    // to arrive at 8 again.
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_SIZE], 8u);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(Cost(), u"");
    const GmHairPickerState style = Picker(GM_HAIR_PICK_STYLE);
    EXPECT_EQ(style.kind, CHAR_APPEARANCE_HAIR_STYLE);
    EXPECT_EQ(style.maximum, state.limits.maximum[GM_HAIR_PICK_INDEX_STYLE]);
    // Icons are numbered from 0 to the maximum, so there is one more of them than the maximum
    // says.
    EXPECT_EQ(style.icons, style.maximum + 1);
    EXPECT_EQ(style.selected, 3u);
    EXPECT_EQ(Picker(GM_HAIR_PICK_SKIN).kind, CHAR_APPEARANCE_SKIN_COLOR);
    EXPECT_EQ(Picker(GM_HAIR_PICK_FACE).word, m_word);
}

TEST_F(GmHairStyleTest, SteppingPastEitherEndWraps) {
    Open();
    const uint32_t last = State().limits.maximum[GM_HAIR_PICK_INDEX_STYLE];
    // The index goes through the window's setter and back to the picker, so the picker must end up
    // showing the wrapped index 0 and not the one it sent.
    Pick(GM_HAIR_PICK_STYLE, last + 1);
    EXPECT_EQ(State().selection[GM_HAIR_PICK_INDEX_STYLE], 0u);
    EXPECT_EQ(Picker(GM_HAIR_PICK_STYLE).selected, 0u);
    Pick(GM_HAIR_PICK_STYLE, ~0u);
    EXPECT_EQ(State().selection[GM_HAIR_PICK_INDEX_STYLE], last);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(Cost(), TextEncode(87541));
    // 16 is one past the fixed maximum of 15, so the slider's value follows the same rule as the
    // pickers and wraps to 0.
    FrameNotify(Child(GM_HAIR_SIZE_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 16, 0);
    EXPECT_EQ(State().selection[GM_HAIR_PICK_INDEX_SIZE], 0u);
}

TEST_F(GmHairStyleTest, ApplyAsksThenSendsTheComposedWord) {
    // A sex change does not accept feature 101, so uses of 101 alone still lead to the notice
    // 87741. A game master is asked with 87544 even though both counts are 0.
    struct Case {
        const char* name;
        uint32_t change, sexChange;
        bool gameMaster, sexBox;
        uint32_t text; // the confirmation's, or the notice's
        bool sends;
    } cases[] = {
        {"feature 101 pays", 1, 0, false, false, 87543, true},
        {"101 used up, 102 pays", 0, 1, false, false, 87544, true},
        {"a sex change needs 102", 1, 1, false, true, 87544, true},
        {"no uses", 0, 0, false, false, 87741, false},
        {"a sex change without 102", 1, 0, false, true, 87741, false},
        {"a game master passes", 0, 0, true, false, 87544, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Features(c.change, c.sexChange);
        MissionCliGetContext()->playerFlags = c.gameMaster ? PLAYER_FLAG_GAME_MASTER : 0;
        Open();
        // The default colour is 2, so picking 0 makes a real change to apply. It is also the value
        // looked for in the sent word.
        Pick(GM_HAIR_PICK_COLOR, 0);
        if (c.sexBox)
            Tick(GM_HAIR_SEX_CHANGE);
        Click(GM_HAIR_APPLY);
        const uint32_t box = Child(GM_HAIR_CONFIRM);
        ASSERT_TRUE(box);
        std::u16string body;
        CtlTextMlGetCodedText(FrameGetChild(box, 1), &body); // the box's text page
        EXPECT_EQ(body, TextEncode(c.text));
        // Tells the two boxes apart: the confirmation has all of these style bits set, the notice
        // does not.
        EXPECT_EQ(FrameTestStyles(box, 0x254000) == 0x254000, c.sends);
        EXPECT_TRUE(Sent().empty()) << "nothing before the answer";
        // The same answer goes to both boxes. On the confirmation it sends the word, plays one
        // sound and closes the window; on the notice it must send nothing and leave the window
        // open.
        FrameNotify(box, DLG_MSG_NOTIFY_BTN6, 0, 0);
        const std::vector<uint32_t> sent = Sent();
        if (c.sends) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(Get(sent[0], CHAR_APPEARANCE_HAIR_COLOR), 0u);
            EXPECT_EQ(Get(sent[0], CHAR_APPEARANCE_HAIR_STYLE), 3u);
            EXPECT_EQ(Get(sent[0], CHAR_APPEARANCE_SEX), c.sexBox ? 1u : 0u);
            EXPECT_FALSE(FrameIsValid(m_window));
            EXPECT_EQ(Sounds().size(), 1u);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(FrameIsValid(m_window));
            // The window stays open after a notice, so it is destroyed by hand before the next
            // case opens another.
            FrameDestroy(m_window);
        }
        Sounds().clear();
    }
}

// Apply follows the difference from the look the window opened with, not whether something was
// clicked: ticking the box enables it and unticking turns it off again.
TEST_F(GmHairStyleTest, TheSexBoxAloneIsAChangeOfItsOwnCost) {
    Open();
    EXPECT_FALSE(ApplyEnabled());
    Tick(GM_HAIR_SEX_CHANGE);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(Cost(), TextEncode(87542));
    // The pickers must receive a word with the new sex, or their icons would go on showing heads
    // of the old one.
    EXPECT_EQ(Get(Picker(GM_HAIR_PICK_STYLE).word, CHAR_APPEARANCE_SEX), 1u);
    Tick(GM_HAIR_SEX_CHANGE);
    EXPECT_FALSE(ApplyEnabled());
}

// Turning the sex change on passes each selection through its setter with the other sex's
// maxima: one past the last style wraps to 0, further ones become the last.
TEST_F(GmHairStyleTest, ASexChangeClampsTheSelectionsToTheOtherSex) {
    Look look;
    look.profession = 0;
    // Sex 0 needs at least two more styles than sex 1, so that the last case, other + 2, is still
    // a valid style before the change. If sex 1 had 10 styles, other would be 9 and sex 0 would
    // have 12 or more, making index 11 valid. Profession 0 marks that none was found yet.
    for (uint32_t p = 1; p <= 10 && !look.profession; ++p)
        if (ConstCharGetHairStyleCount(p, 0) > ConstCharGetHairStyleCount(p, 1) + 1)
            look.profession = p;
    ASSERT_NE(look.profession, 0u) << "a profession whose men have two more styles";
    const uint32_t other = ConstCharGetHairStyleCount(look.profession, 1) - 1;
    struct Case {
        uint32_t style, after;
    } cases[] = {{other, other}, {other + 1, 0}, {other + 2, other}};
    for (const Case& c : cases) {
        look.hairStyle = c.style;
        Use(look);
        Open();
        // The style must open unchanged, which shows that the later value comes from the tick and
        // not from opening.
        EXPECT_EQ(State().selection[GM_HAIR_PICK_INDEX_STYLE], c.style);
        Tick(GM_HAIR_SEX_CHANGE);
        EXPECT_EQ(State().limits.maximum[GM_HAIR_PICK_INDEX_STYLE], other);
        EXPECT_EQ(State().selection[GM_HAIR_PICK_INDEX_STYLE], c.after) << c.style;
        EXPECT_EQ(Picker(GM_HAIR_PICK_STYLE).icons, other + 1);
        FrameDestroy(m_window);
    }
}

TEST_F(GmHairStyleTest, RandomDrawsFromEachPropertysChoicesAndKeepsTheSize) {
    Open();
    // Sets a size other than the default 8, so that keeping the size can be told from resetting
    // it.
    FrameNotify(Child(GM_HAIR_SIZE_SLIDER), CTL_SLIDER_NOTIFY_RELEASED, 3, 0);
    // Adds up the choices of one appearance kind over the three chapters, for the default
    // profession 1 and sex 0. The kinds used below are 0 for face, 1 for hair colour, 2 for hair
    // style and 7 for skin colour.
    auto sum = [](uint32_t appearance) {
        uint32_t total = 0;
        for (uint32_t chapter = 0; chapter < 3; ++chapter)
            total += ConstCharGetAppearanceChoices(appearance, chapter, 1, 0);
        return total;
    };
    RandomSeed(1234, 5678);
    // Draws ahead the numbers the button will use, then seeds again so that it gets the same ones.
    // A braced list is evaluated from left to right, so the order is certain. Any other draw
    // between the second seeding and the click would shift the sequence.
    const uint32_t draws[4] = {RandomGetU32(), RandomGetU32(), RandomGetU32(), RandomGetU32()};
    RandomSeed(1234, 5678);
    Click(GM_HAIR_RANDOM);
    const GmHairStyleState state = State();
    const GmHairLimits& limits = state.limits;
    // Face, hair colour, hair style, skin colour in turn; the setters clamp to the maxima.
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_FACE],
              GmHairStyleWrap(draws[0] % sum(0), limits.maximum[GM_HAIR_PICK_INDEX_FACE]));
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_COLOR],
              GmHairStyleWrap(draws[1] % sum(1), limits.maximum[GM_HAIR_PICK_INDEX_COLOR]));
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_STYLE],
              GmHairStyleWrap(draws[2] % sum(2), limits.maximum[GM_HAIR_PICK_INDEX_STYLE]));
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_SKIN],
              GmHairStyleWrap(draws[3] % sum(7), limits.maximum[GM_HAIR_PICK_INDEX_SKIN]));
    EXPECT_EQ(state.selection[GM_HAIR_PICK_INDEX_SIZE], 3u);
    for (uint32_t pick = 0; pick < GM_HAIR_PICKS; ++pick)
        EXPECT_LE(state.selection[pick], limits.maximum[pick]) << pick;
}

TEST_F(GmHairStyleTest, TheHelmBoxShowsOrHidesOnlyTheHeadgear) {
    invtest::World world;
    CharCliCtx().statsVisible = 0xA0; // the costume slots shown
    const uint32_t helm = ItemCliGetTypeEquipSlot(16), hat = ItemCliGetTypeEquipSlot(45);
    ASSERT_LT(helm, 9u);
    ASSERT_LT(hat, 9u);
    ASSERT_NE(helm, hat);
    // ITEM_TYPES is one past the last type and means "not found yet"; the loop stops at the first
    // match.
    uint32_t bodyType = ITEM_TYPES;
    for (uint32_t type = 0; type < ITEM_TYPES && bodyType == ITEM_TYPES; ++type) {
        const uint32_t slot = ItemCliGetTypeEquipSlot(type);
        // Looks for equipment in a slot from 2 to 8 that is neither of the two headgear slots, to
        // serve as the piece the box must not touch.
        if (slot >= 2 && slot < 9 && slot != helm && slot != hat)
            bodyType = type;
    }
    const uint32_t body = ItemCliGetTypeEquipSlot(bodyType);
    world.Item(80, 16);
    world.Equip(80, helm);
    world.Item(81, 45);
    world.Equip(81, hat);
    world.Item(82, bodyType);
    world.Equip(82, body);
    Open();
    const uint32_t preview = Child(GM_HAIR_PREVIEW);
    // The box starts unticked with both headgear items hidden, the first tick shows items 80 and
    // 81, and the second hides them again. Item 82 has to stay on the doll through all three
    // steps.
    struct Step {
        bool tick;
        uint32_t helm, hat;
    } steps[] = {{false, 0, 0}, {true, 80, 81}, {true, 0, 0}};
    for (const Step& step : steps) {
        if (step.tick)
            Tick(GM_HAIR_HELM);
        GmDollSnapshot doll = {};
        ASSERT_TRUE(GmDollSnapshotOf(preview, &doll));
        EXPECT_EQ(doll.slotItems[helm], step.helm);
        EXPECT_EQ(doll.slotItems[hat], step.hat);
        EXPECT_EQ(doll.slotItems[body], 82u) << "the rest of the equipment stays";
    }
    // The window goes before the local item world does; TearDown would come too late, as it runs
    // after the test body has ended.
    FrameDestroy(m_window);
}

TEST_F(GmHairStyleTest, ThePreviewFadesInOverASecond) {
    Open();
    const uint32_t preview = Child(GM_HAIR_PREVIEW);
    Pick(GM_HAIR_PICK_FACE, 0);
    GmDollSnapshot doll = {};
    ASSERT_TRUE(GmDollSnapshotOf(preview, &doll));
    // A pick puts the new look on the doll at once and starts it fully transparent, so only the
    // opacity changes over time.
    EXPECT_EQ(doll.opacity, 0.0f);
    EXPECT_EQ(Get(doll.appearance, CHAR_APPEARANCE_FACE), 0u);
    float last = 0;
    for (int step = 0; step < 30; ++step) {
        // The timer message is sent by hand with its elapsed time, so the fade does not depend on
        // the real clock. Thirty steps of 0.01666 s make about 0.5 s, and so an opacity of about
        // 0.5; the tolerance covers the rounding of the added floats.
        const FrameMsgTimer timer = {0, GM_HAIR_FADE_PERIOD};
        IFrameSend(preview, FRAME_MSG_TIMER, &timer, nullptr);
        ASSERT_TRUE(GmDollSnapshotOf(preview, &doll));
        EXPECT_GT(doll.opacity, last);
        last = doll.opacity;
    }
    EXPECT_NEAR(last, 30 * GM_HAIR_FADE_PERIOD, 1e-4);
    // Brings the total to 130 steps, about 2.17 s, well past the one-second fade. The opacity must
    // stop at exactly 1 and not run on.
    for (int step = 0; step < 100; ++step) {
        const FrameMsgTimer timer = {0, GM_HAIR_FADE_PERIOD};
        IFrameSend(preview, FRAME_MSG_TIMER, &timer, nullptr);
    }
    ASSERT_TRUE(GmDollSnapshotOf(preview, &doll));
    EXPECT_EQ(doll.opacity, 1.0f);
}

// The constant tables answer only for professions 1-10 and sexes 0-1; a word from the server
// outside them used to reach their assertions. The window now closes at once.
TEST_F(GmHairStyleTest, AWordTheTablesCannotAnswerClosesTheWindow) {
    // 0 and 11 are the nearest values on either side of the valid range 1 to 10. No window should
    // be left after a round, so the loop has none to destroy.
    for (uint32_t profession : {0u, 11u, 15u}) {
        Look look;
        look.profession = profession;
        Use(look);
        Open();
        EXPECT_FALSE(FrameIsValid(m_window)) << profession;
    }
}

// The pickers (and the mercenary roster's) lay their icons out in rows from the top, as many
// whole icons to a row as the list is wide, at least one.
TEST_F(GmHairStyleTest, PickerIconsFillRowsFromTheTop) {
    uint32_t icons[5];
    for (uint32_t i = 0; i < 5; ++i)
        icons[i] = FrameCreate(m_parent, 0, 100 + i, FrameDefProc, 0, nullptr);
    // y counts upwards from the bottom, so in a list 300 high the top row lies at 300 - 84 = 216,
    // the next at 132, then 48. Width 200 holds two whole icons, so five need three rows: 168 by
    // 252. Width 420 holds exactly five. Width 50 holds less than one, yet one is placed per row,
    // and the fifth ends at 300 - 5 * 84 = -120, below the list.
    struct Case {
        float width;
        FramePoint desired;
        FramePoint place[5];
    } cases[] = {
        {200, {168, 252}, {{0, 216}, {84, 216}, {0, 132}, {84, 132}, {0, 48}}},
        {420, {420, 84}, {{0, 216}, {84, 216}, {168, 216}, {252, 216}, {336, 216}}},
        {50, {84, 420}, {{0, 216}, {0, 132}, {0, 48}, {0, -36}, {0, -120}}},
    };
    for (const Case& c : cases) {
        FramePoint desired = {};
        // The height of 1000 is only what is available; the desired height comes from the number
        // of rows, as 84 for a single row shows.
        const FrameMeasureMsg measure = {c.width, 1000, &desired};
        GmHairPickerMeasureIcons(icons, 5, &measure);
        EXPECT_EQ(desired.x, c.desired.x) << c.width;
        EXPECT_EQ(desired.y, c.desired.y) << c.width;
        const FrameLayoutMsg layout = {c.width, 300, {0, 0, c.width, 300}};
        GmHairPickerPlaceIcons(icons, 5, &layout);
        Advance(); // the rectangles apply with the layout pass
        for (uint32_t i = 0; i < 5; ++i) {
            FramePoint pos = {}, size = {};
            FrameGetRect(icons[i], &pos, &size, nullptr, nullptr);
            EXPECT_EQ(pos.x, c.place[i].x) << c.width << " icon " << i;
            EXPECT_EQ(pos.y, c.place[i].y) << c.width << " icon " << i;
            EXPECT_EQ(size.x, 84) << c.width << " icon " << i;
        }
    }
    // The icons hang directly under the test parent and not under a hair style window, so
    // TearDown's destruction of m_window would not reach them.
    for (uint32_t icon : icons)
        FrameDestroy(icon);
}

} // namespace

} // namespace gmhairstyle_test
