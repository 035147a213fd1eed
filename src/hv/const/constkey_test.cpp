/*
 * Checks the coded key and control texts, the default bindings and the account feature texts
 * against literal ids. Expected strings are built with the same text encoder the code uses, so the
 * tests pin the chosen id and numbers and not the encoding itself. Numbers just outside the tables
 * must end the process with the quoted assertion.
 */
#include "hv/const/constkey.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/text/textapi.h"
#include "hv/const/constaccount.h"

namespace {

// A negative number means the parameter is absent; 0 has to stay usable because keypad 0 is
// numbered 0. Returning a string copies the scratch result, so later encodings cannot disturb it.
std::u16string Coded(uint32_t id, int num1 = -1, int num2 = -1) {
    if (num2 >= 0)
        return TextEncodeParams(id, TEXT_PARAM_NUM1, uint32_t(num1), TEXT_PARAM_NUM1 + 1,
                                uint32_t(num2), 0);
    if (num1 >= 0)
        return TextEncodeParams(id, TEXT_PARAM_NUM1, uint32_t(num1), 0);
    return TextEncode(id);
}

TEST(ConstKey, NamesOfKeysAndControls) {
    struct Case {
        uint32_t key;
        std::u16string want;
    };
    // The first two rows depend on OsKeyToChar giving A and 1 for keys 65 and 49. The control rows
    // take members from inside and at the ends of numbered runs, where a wrong offset would show.
    const Case cases[] = {
        {65, TextEncodeParams(8, TEXT_PARAM_STR1, u"A", 0)}, // the key that types A
        {49, TextEncodeParams(8, TEXT_PARAM_STR1, u"1", 0)},
        {33, Coded(1553, 2)}, // F2
        {95, Coded(1584, 0)}, // keypad 0 keeps its name
        {104, Coded(1584, 9)},
        {107, Coded(1587, 1)},
        {21, Coded(1542)}, // the space bar types nothing printable
        {0, Coded(1521)},
        {116, Coded(1)},
        {128, Coded(1417)},
        {130, Coded(1421, 2)},
        {157, Coded(1495, 8)},
        {198, Coded(1495, 9)},
        {233, Coded(80955, 5, 1)},
        {290, Coded(80955, 5, 7)},
        {297, Coded(93719)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(ConstKeyEncodeName(c.key)), c.want) << "key " << c.key;
    EXPECT_EQ(std::u16string(ConstKeyEncodeCommandText(233)), Coded(80956, 5, 1));
    EXPECT_EQ(std::u16string(ConstKeyEncodeCommandText(181)), Coded(1430, 2));
    EXPECT_EQ(std::u16string(ConstKeyGetActionText(143)), Coded(50553));
    // 117 is the first number in the gap between keys and controls, 298 the first past the end.
    // Death patterns are regular expressions, hence the escaped parentheses.
    EXPECT_DEATH(ConstKeyEncodeName(117), "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)");
    EXPECT_DEATH(ConstKeyEncodeName(298), "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)");
    EXPECT_DEATH(ConstKeyEncodeCommandText(127), "key >= CONST_KEY_FIRST");
    EXPECT_DEATH(ConstKeyEncodeCommandText(298), "key < CONST_KEY_TERM");
}

TEST(ConstKey, DefaultBindings) {
    const uint32_t* bindings = ConstKeyGetDefaultBindings();
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings[0], 137u);
    EXPECT_EQ(bindings[41], 228u);
    EXPECT_EQ(bindings[89], 253u);
    EXPECT_EQ(bindings[116], 116u);
    // No entry may fall in the gap 117-127, which names neither a key nor a control.
    for (unsigned k = 0; k < CONST_KEYS; ++k)
        EXPECT_TRUE(bindings[k] < CONST_KEYS ||
                    (bindings[k] >= CONST_KEY_FIRST && bindings[k] < CONST_KEY_TERM))
            << "key " << k;
}

} // namespace

namespace {

TEST(ConstAccount, FeatureTexts) {
    struct Case {
        uint32_t feature, text;
    };
    // Some features share a text, such as 2 with 44 and 6 with 131. 131 is also the last valid
    // feature, as the death check on 132 shows.
    const Case cases[] = {{1, 2073}, {2, 2074}, {44, 2074},  {3, 2075},   {45, 2075},
                          {4, 2077}, {5, 2076}, {36, 78987}, {6, 100298}, {131, 100298}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConstAccountGetFeatureText(c.feature), c.text) << c.feature;
        EXPECT_EQ(ConstAccountGetFeatureNameText(c.feature), c.text) << c.feature;
    }
    EXPECT_DEATH(ConstAccountGetFeatureText(132), "accountFeature < ACCOUNT_FEATURES");
}

} // namespace
