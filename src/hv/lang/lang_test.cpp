#include <gtest/gtest.h>

#include "hv/lang/langapi.h"

#include <vector>

namespace {

std::vector<unsigned> Order() {
    std::vector<unsigned> order;
    for (unsigned i = 0; i < LangGetCount(); ++i)
        order.push_back(LangGetByIndex(i));
    return order;
}

TEST(Lang, OrderedListPutsTheUserLanguageFirst) {
    struct Case {
        unsigned user;
        std::vector<unsigned> order;
    };
    const Case cases[] = {
        {LANG_GERMAN, {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17}},
        {LANG_ENGLISH, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {LANG_RUSSIAN, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17}},
        {13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
    };
    for (const Case& c : cases) {
        LangSetUserLanguage(c.user);
        EXPECT_EQ(Order(), c.order) << "user language " << c.user;
        EXPECT_EQ(LangGetNameTextByIndex(0), LangGetNameText(c.order[0]));
    }
    EXPECT_DEATH(LangGetByIndex(12), "index < arrsize\\(s_langEnumLUT\\)");
    LangInitialize();
}

TEST(Lang, SecondaryLanguage) {
    struct Case {
        unsigned user;
        unsigned value;
        unsigned expected;
    };
    const Case cases[] = {
        {LANG_KOREAN, 6, 1}, {LANG_JAPANESE, 6, 0}, {LANG_JAPANESE, 7, 7},
        {LANG_GERMAN, 5, 5}, {LANG_GERMAN, 17, 3},  {LANG_ENGLISH, 99, 0},
    };
    for (const Case& c : cases) {
        LangSetUserLanguage(c.user);
        EXPECT_EQ(LangValidateSecondary(c.value), c.expected)
            << "value " << c.value << " for user language " << c.user;
    }
    LangInitialize();
    for (unsigned value = 0; value < 20; ++value)
        EXPECT_EQ(LangIsValidSecondary(value), value <= 5 || value == 7) << value;
}

TEST(Lang, NameTexts) {
    struct Case {
        unsigned language;
        uint32_t name;
        uint32_t alt;
    };
    const Case cases[] = {{0, 2563, 57796},     {7, 2570, 57803},     {8, 57795, 57804},
                          {9, 44179, 57805},    {10, 58781, 58782},   {17, 2572, 57806},
                          {11, 100298, 100298}, {18, 100298, 100298}, {1000, 100298, 100298}};
    for (const Case& c : cases) {
        EXPECT_EQ(LangGetNameText(c.language), c.name) << c.language;
        EXPECT_EQ(LangGetNameTextAlt(c.language), c.alt) << c.language;
    }
}

} // namespace
