#include "hv/const/consttxt.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ConstTxt, EmbeddedTextsSitOnTheirIds) {
    struct Case {
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {0, "Halvorn is currently installed at this location:"},
        {7, "Repairing data archive..."},
        {13, "OK"},
        {17, "Downloading %u.%uMB (%uKB/sec)"},
        {23, "%u files remaining"},
        {25, "Please insert disc %u."},
        {26, "Disable virus scanner if you experience installation issues."},
        {52, "Halvorn"},
        {53, "Yes"},
        {54, "No"},
        {55, "OK"},
        {56, "Do you want to continue?"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ConstTxtEmbGet(c.id), c.text) << "text " << c.id;
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(8), "Unable To Connect\n\n", 19), 0);
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(11), "Already Running\n\n", 17), 0);
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(57), "Unsupported Video Card\n\n", 24), 0);
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(60), "Unable To Revert Video Settings\n\n", 33), 0);
}

TEST(ConstTxt, RowsNotFilledAreEmptyAndOtherLanguagesFallBackToEnglish) {
    EXPECT_STREQ(ConstTxtEmbGet(27), "");
    EXPECT_STREQ(ConstTxtEmbGet(51), "");
    EXPECT_STREQ(ConstTxtEmbGet(71), "");
    unsigned before = ConstTxtEmbGetLanguage();
    ConstTxtEmbSetLanguage(3);
    EXPECT_STREQ(ConstTxtEmbGet(54), "No");
    ConstTxtEmbSetLanguage(before);
}
