/*
 * Drives a live name creator through its child controls and compares what a player would see: the
 * modes offered, validity, the result line, marked characters, rule lines and layout. Make sets
 * the test territory, creates the control and hooks MarkSpy onto its edit; Type and ChooseMode
 * then imitate input by changing a child and sending that child's change notification. Result,
 * Lines, LineText and Modes read the outcome back from the child frames. The recorded marks and
 * the test territory are shared state, so a test works with one creator at a time and TearDown
 * puts the territory back.
 */
#include "hv/ui/char/uinamecreator.h"

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"
#include "net/gamelib/gmapi.h"

namespace uinamecreator_test {

namespace {

using namespace uictltest;

// A null coded text becomes an empty string, because a std::u16string must not be built from a
// null pointer.
std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Expected texts stay in coded form, the form the GetCodedText calls return, so a comparison does
// not depend on the displayed wording.
std::u16string Text(uint32_t id) {
    return Coded(TextEncode(id));
}

std::u16string TextNum(uint32_t id, uint32_t number) {
    return Coded(TextEncodeParams(id, TEXT_PARAM_NUM1, number, 0u));
}

// The marks the edit was last given, one '0' or '1' per character.
std::string& Marks() {
    static std::string s_marks;
    return s_marks;
}

// Added to the edit as a further class, it copies the per-character classes out of each
// CTL_EDIT_MSG_SET_CLASSES. A nonzero class of whatever value counts as a mark, so classes 0, 0, 2
// are recorded as 001.
uint32_t MarkSpy(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CTL_EDIT_MSG_SET_CLASSES) {
        const CtlEditClasses* classes = static_cast<const CtlEditClasses*>(arg);
        // Emptied first so that the string holds the latest marks only, not a run of all the
        // checks so far.
        Marks().clear();
        for (uint32_t i = 0; i < classes->count; ++i)
            Marks() += classes->values[i] ? '1' : '0';
    }
    // Every message goes on, including the one just recorded; the spy must not take the marks away
    // from the edit.
    return FrameDefProc(hdr, arg, out);
}

class UiNameCreator : public UiControlTest {
protected:
    void TearDown() override {
        // The territory set by Make outlives the frames, so without this reset it would carry over
        // into the next test.
        UiNameCreatorSetTerritoryForTest(-1);
        UiControlTest::TearDown();
    }
    // Overwrites m_parent, so a caller that makes several creators destroys the old parent before
    // the next call.
    uint32_t Make(int32_t territory, uint32_t creatorType) {
        // Has to come before FrameCreate, since the control already picks its modes and checks the
        // empty name while it is created.
        UiNameCreatorSetTerritoryForTest(territory);
        m_parent = MakeParent(0, 0, 0, 600, 700);
        uint32_t id = FrameCreate(m_parent, 0, 1, UiNameCreatorProc, creatorType, u"Name");
        FrameSetRect(id, {0, 0}, {600, 700});
        // The edit exists only once the creator does, so the marks of the check made on create are
        // not recorded. The clear below also drops what an earlier creator left behind.
        FrameAddClass(Edit(id), MarkSpy, 0);
        Marks().clear();
        return id;
    }
    static uint32_t Edit(uint32_t id) { return FrameGetChild(id, NAME_CREATOR_CHILD_EDIT); }
    // Gives 0 when no line was ever made for this check; a line made for another mode can exist
    // and be hidden.
    static uint32_t Line(uint32_t id, uint32_t check) {
        return FrameGetChild(id, NAME_CREATOR_CHILD_RULES + check);
    }
    // Sets the text and then sends the edit's change notification itself. Run expects exactly one
    // notification from the creator for this pair.
    void Type(uint32_t id, const char16_t* text) {
        CtlEditSetText(Edit(id), text);
        FrameNotify(Edit(id), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // Takes a position in the list, not a mode value. With the modes {4, 2} of territory 1, index
    // 1 chooses mode 2 and index 0 goes back to mode 4.
    void ChooseMode(uint32_t id, uint32_t index) {
        uint32_t list = FrameGetChild(id, NAME_CREATOR_CHILD_MODES);
        CtlDropListSetSelection(list, index);
        FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, index, 0);
    }
    static std::u16string Result(uint32_t id) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(id, NAME_CREATOR_CHILD_RESULT), &text);
        return text;
    }
    // Shown rule lines as "check:passed", in table order.
    static std::string Lines(uint32_t id) {
        std::string lines;
        for (uint32_t check = 0; check < RULE_CHECKS; ++check) {
            // Lines that are missing or hidden are left out, so the string also proves which rules
            // apply in the current mode. Each entry ends in a space, which the expected strings
            // must include.
            uint32_t line = Line(id, check);
            if (!line || !FrameIsShown(line))
                continue;
            // Child 0 of a rule line is its icon and child 1 its text. Any image other than the
            // passed one is reported as a minus.
            const uint32_t image = CtlImageListGetIndex(FrameGetChild(line, 0));
            lines += std::to_string(check) + (image == NAME_RULE_IMAGE_PASSED ? "+ " : "- ");
        }
        return lines;
    }
    static std::u16string LineText(uint32_t id, uint32_t check) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(Line(id, check), 1), &text);
        return text;
    }
    // Collects the item values, which are the name modes, in list order.
    static std::vector<uint32_t> Modes(uint32_t id) {
        uint32_t list = FrameGetChild(id, NAME_CREATOR_CHILD_MODES);
        std::vector<uint32_t> modes;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            modes.push_back(CtlDropListGetItemValue(list, i));
        return modes;
    }

    uint32_t m_parent = 0;
};

// A tag gets just the first of its territory's modes: territory 1 offers {4, 2} for a character
// but {4} for a tag. Territory 9 yields mode 2 alone.
TEST_F(UiNameCreator, OffersTheTerritorysWritingSystemsFirstSelected) {
    struct Case {
        int32_t territory;
        uint32_t creatorType;
        std::vector<uint32_t> modes;
    };
    const Case cases[] = {
        {0, NAME_CREATOR_CHARACTER, {2}},    {1, NAME_CREATOR_CHARACTER, {4, 2}},
        {2, NAME_CREATOR_GUILD, {2}},        {3, NAME_CREATOR_GUILD, {1, 2}},
        {4, NAME_CREATOR_CHARACTER, {3, 2}}, {5, NAME_CREATOR_CHARACTER, {0, 2}},
        {6, NAME_CREATOR_GUILD, {0, 2}},     {9, NAME_CREATOR_CHARACTER, {2}},
        {1, NAME_CREATOR_TAG, {4}},          {4, NAME_CREATOR_TAG, {3}},
    };
    for (const Case& c : cases) {
        uint32_t id = Make(c.territory, c.creatorType);
        EXPECT_EQ(Modes(id), c.modes) << "territory " << c.territory << " type " << c.creatorType;
        const uint32_t chooses = c.modes.size() > 1;
        EXPECT_EQ(FrameIsShown(FrameGetChild(id, NAME_CREATOR_CHILD_MODES)), chooses)
            << "the mode list shows only with a choice, territory " << c.territory;
        EXPECT_EQ(FrameIsShown(FrameGetChild(id, NAME_CREATOR_CHILD_MODE_LABEL)), chooses);
        FrameDestroy(m_parent);
    }
}

struct CheckCase {
    const char* what;
    const char16_t* name;
    bool valid;
    // Text 1173 for a name that breaks a rule, 1171 with the number of characters left for a valid
    // one, 1172 for a valid one with none left.
    std::u16string result; // coded result line
    std::string marks;
    std::string lines;
};

// Types each name into a fresh creator and compares validity, result line, marks and lines.
class UiNameCreatorChecks : public UiNameCreator {
protected:
    // Each case gets its own creator, so no text, mode or marks leak from one name into the next.
    void Run(int32_t territory, uint32_t creatorType, const std::vector<CheckCase>& cases) {
        for (const CheckCase& c : cases) {
            uint32_t id = Make(territory, creatorType);
            // Drops notifications recorded up to here; the check below then sees only those caused
            // by typing. One is expected for invalid names too.
            m_notes.clear();
            Type(id, c.name);
            EXPECT_EQ(UiNameCreatorIsValid(id), uint32_t(c.valid)) << c.what;
            EXPECT_EQ(Result(id), c.result) << c.what;
            EXPECT_EQ(Marks(), c.marks) << c.what << ": marked characters";
            EXPECT_EQ(Lines(id), c.lines) << c.what << ": rule lines";
            EXPECT_EQ(NotesOf(id), std::vector<uint32_t>{NAME_CREATOR_NOTIFY_CHANGED}) << c.what;
            FrameDestroy(m_parent);
        }
    }
};

// The limit is 19: seven characters leave 12, nineteen leave none, and with twenty only the last
// is marked. A single word fails check 4 without any mark, because no one character is at fault.
TEST_F(UiNameCreatorChecks, English) {
    Run(0, NAME_CREATOR_CHARACTER,
        {
            {"empty", u"", false, Text(1173), "", "0+ 1- 2+ 4- "},
            {"two words", u"Abc Def", true, TextNum(1171, 12), "0000000", "0+ 1+ 2+ 4+ "},
            {"one word", u"Abcdef", false, Text(1173), "000000", "0+ 1+ 2+ 4- "},
            {"digit", u"Abc D3f", false, Text(1173), "0000010", "0+ 1+ 2- 4+ "},
            {"nineteen fill it", u"Abcdefghi Klmnopqrs", true, Text(1172), "0000000000000000000",
             "0+ 1+ 2+ 4+ "},
            {"twenty letters", u"Abcdefghij Klmnopqrs", false, Text(1173), "00000000000000000001",
             "0- 1+ 2+ 4+ "},
        });
}

// Eight ideographs fit, so the ninth is marked. The ideograph of the other set fails check 2 and,
// although two characters were typed, the minimum as well. A space is reported by check 5, not by
// check 2.
TEST_F(UiNameCreatorChecks, ChineseSimplifiedAndTraditional) {
    Run(5, NAME_CREATOR_CHARACTER,
        {
            {"space", u"\u4E00 \u4E00", false, Text(1173), "010", "0+ 1+ 2+ 3+ 5- "},
            {"nine ideographs", u"\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00\u4E00", false,
             Text(1173), "000000001", "0- 1+ 2+ 3+ 5+ "},
            {"ideograph of the other set", u"\u4E02\u4E00", false, Text(1173), "10",
             "0+ 1- 2- 3+ 5+ "},
        });
    Run(3, NAME_CREATOR_CHARACTER,
        {{"no ideograph", u"Abcd", false, Text(1173), "0000", "0+ 1+ 2+ 3- 5+ "}});
}

// A middle dot passes between kana but is marked at the end of the name. Korean accepts Latin
// letters and digits as long as check 3 finds Hangul.
TEST_F(UiNameCreatorChecks, JapaneseAndKorean) {
    Run(4, NAME_CREATOR_CHARACTER,
        {
            {"kana with middle dot", u"\u30A2\u30FB\u30A4", true, TextNum(1171, 10), "000",
             "0+ 1+ 2+ 3+ 5+ "},
            {"trailing middle dot", u"\u30A2\u30A4\u30FB", false, Text(1173), "001",
             "0+ 1+ 2- 3+ 5+ "},
        });
    Run(1, NAME_CREATOR_CHARACTER,
        {
            {"Hangul and letters", u"\uAC00\uB098 Ab1", true, TextNum(1171, 13), "000000",
             "0+ 1+ 2+ 3+ "},
            {"no Hangul", u"Ab", false, Text(1173), "00", "0+ 1- 2+ 3- "},
        });
}

// A tag holds at most four characters, so two leave 2 and the fifth is marked.
TEST_F(UiNameCreatorChecks, GuildTag) {
    Run(0, NAME_CREATOR_TAG,
        {
            {"five", u"ABCDE", false, Text(1173), "00001", "0- 1+ 2+ 5+ "},
            {"capitals", u"AB", true, TextNum(1171, 2), "00", "0+ 1+ 2+ 5+ "},
            {"space", u"A B", false, Text(1173), "010", "0+ 1+ 2+ 5- "},
        });
}

// Nothing is typed here, so the lines show the result of the check made on create. The limits are
// part of the texts: 19 and 3 for a character name, 4 and 2 for a tag.
TEST_F(UiNameCreator, RuleLinesAndHelpTellTheModesRules) {
    uint32_t name = Make(0, NAME_CREATOR_CHARACTER);
    EXPECT_EQ(UiNameCreatorIsValid(name), 0u) << "the empty name is checked on create";
    EXPECT_EQ(LineText(name, 0), TextNum(1180, 19)) << "maximum passed";
    EXPECT_EQ(LineText(name, 1), TextNum(1181, 3)) << "minimum failed";
    EXPECT_EQ(LineText(name, 2), Text(1198));
    EXPECT_EQ(LineText(name, 4), Text(1191));
    uint32_t help = FrameGetChild(name, NAME_CREATOR_CHILD_HELP);
    std::u16string helpText;
    CtlTextGetCodedText(help, &helpText);
    EXPECT_TRUE(FrameIsShown(help));
    EXPECT_EQ(helpText, Text(1176));
    FrameDestroy(m_parent);

    uint32_t tag = Make(1, NAME_CREATOR_TAG);
    EXPECT_EQ(Lines(tag), "0+ 1- 2+ 5+ ");
    EXPECT_EQ(LineText(tag, 0), TextNum(1180, 4));
    EXPECT_EQ(LineText(tag, 1), TextNum(1181, 2));
    EXPECT_EQ(LineText(tag, 2), Text(1204)) << "a Korean tag's own foreign-character text";
    EXPECT_EQ(LineText(tag, 5), Text(1206));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tag, NAME_CREATOR_CHILD_HELP))) << "a tag has no help";
    FrameDestroy(m_parent);

    uint32_t chinese = Make(5, NAME_CREATOR_GUILD);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(chinese, NAME_CREATOR_CHILD_HELP)))
        << "mode 0 has no help";
    EXPECT_EQ(LineText(chinese, 3), Text(18430));
}

// The typed text stays the same throughout; only the mode changes, and with it the verdict on that
// text.
TEST_F(UiNameCreator, ChangingTheModeRebuildsTheLinesAndChecksAgain) {
    uint32_t id = Make(1, NAME_CREATOR_CHARACTER);
    Type(id, u"Abc Def");
    EXPECT_EQ(UiNameCreatorIsValid(id), 0u) << "Korean needs a Hangul syllable";
    EXPECT_EQ(Lines(id), "0+ 1+ 2+ 3- ");
    uint32_t korean = Line(id, 3);
    m_notes.clear();
    ChooseMode(id, 1);
    EXPECT_EQ(NotesOf(id), std::vector<uint32_t>{NAME_CREATOR_NOTIFY_CHANGED});
    EXPECT_EQ(UiNameCreatorIsValid(id), 1u);
    EXPECT_EQ(Lines(id), "0+ 1+ 2+ 4+ ") << "the Korean line hides, the two-word line appears";
    EXPECT_EQ(LineText(id, 0), TextNum(1180, 19));
    ChooseMode(id, 0);
    EXPECT_EQ(Line(id, 3), korean) << "a hidden line is shown again, not made anew";
    EXPECT_EQ(Lines(id), "0+ 1+ 2+ 3- ");
    EXPECT_EQ(LineText(id, 2), Text(1202));

    // Eight elements hold the seven characters and the terminating zero.
    char16_t text[8] = {};
    UiNameCreatorGetText(id, 8, text);
    EXPECT_EQ(std::u16string(text), u"Abc Def");
    EXPECT_EQ(FrameSendMsg(id, NAME_CREATOR_MSG_GET_LENGTH, nullptr, nullptr), 7u);
    FrameEnable(id, 0);
    EXPECT_FALSE(FrameIsEnabled(Edit(id)));
    EXPECT_FALSE(FrameIsEnabled(Line(id, 3)));
}

TEST_F(UiNameCreator, StacksModesEditResultHelpAndRulesDownward) {
    uint32_t id = Make(1, NAME_CREATOR_CHARACTER);
    // Lets the frames run a step before their screen rectangles are read.
    Step();
    auto top = [](uint32_t frame) { return FrameGetScreenRect(frame).y2; };
    auto bottom = [](uint32_t frame) { return FrameGetScreenRect(frame).y1; };
    const uint32_t order[] = {NAME_CREATOR_CHILD_MODES,     NAME_CREATOR_CHILD_EDIT,
                              NAME_CREATOR_CHILD_RESULT,    NAME_CREATOR_CHILD_HELP,
                              NAME_CREATOR_CHILD_RULES + 0, NAME_CREATOR_CHILD_RULES + 1,
                              NAME_CREATOR_CHILD_RULES + 3, NAME_CREATOR_CHILD_RULES + 2};
    for (size_t i = 1; i < std::size(order); ++i) {
        EXPECT_LE(top(FrameGetChild(id, order[i])), bottom(FrameGetChild(id, order[i - 1])))
            << "child " << order[i] << " below child " << order[i - 1];
    }
    const FrameRectF edit = FrameGetScreenRect(Edit(id));
    EXPECT_EQ(edit.x2 - edit.x1, 250.0f) << "the edit is at most 250 wide";
    EXPECT_EQ(top(FrameGetChild(id, NAME_CREATOR_CHILD_MODES)),
              top(FrameGetChild(id, NAME_CREATOR_CHILD_MODE_LABEL)))
        << "the label sits beside the list";
    // The measured height must equal the distance from the top of the mode list to the bottom of
    // the last rule line.
    const FramePoint measured = FrameMeasure(id, {600, 700});
    EXPECT_NEAR(measured.y,
                top(FrameGetChild(id, NAME_CREATOR_CHILD_MODES)) -
                    bottom(FrameGetChild(id, NAME_CREATOR_CHILD_RULES + 2)),
                0.5f)
        << "measure walks the same stack";
}

} // namespace

} // namespace uinamecreator_test
