/*
 * Checks the embedded start-up texts through three lookups: the text in the shown language, the
 * text in a fixed column, and the column chosen for a code-page group and language. Expected
 * strings are written out, so a text that moves to another key fails here. The first test sets no
 * language and relies on the process showing English. The last one changes the process-wide
 * language and code-page group, so it resets both before it ends.
 */
#include "hv/const/consttxt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/os/win32/oslocale.h"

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
    // Only the heading and the blank line below it are compared: 17 letters and spaces plus 2
    // newlines give the length 19, so the body may be reworded.
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(8), "Unable To Connect\n\n", 19), 0);
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(11), "Already Running\n\n", 17), 0);
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(57), "Unsupported Video Card\n\n", 24), 0);
    EXPECT_EQ(std::strncmp(ConstTxtEmbGet(60), "Unable To Revert Video Settings\n\n", 33), 0);
}

TEST(ConstTxt, EveryKeyHasItsEnglishText) {
    struct Case {
        unsigned key;
        const char* text;
    };
    const Case cases[] = {
        {27, "Halvorn"},
        {28, "&Location"},
        {35, "C:\\Program Files"},
        {41, "Uninstall Successful"},
        {47, "&Include email reply address"},
        {50, "Cancel send:%u"},
        {51, "Sho&w details >>"},
        {61, "Gathering adapter settings"},
        {71, "&View results"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ConstTxtEmbGetIn(c.key, 0), c.text) << "text " << c.key;
    // Column 0 needs a text for every key because lookups in other languages fall back to it.
    for (unsigned key = 0; key < CONST_TXT_EMB_COUNT; ++key)
        EXPECT_NE(ConstTxtEmbGetIn(key, 0)[0], 0) << "text " << key << " is empty";
    EXPECT_NE(std::strstr(ConstTxtEmbGetIn(40, 0), "%u MB"), nullptr);
    EXPECT_DEATH(ConstTxtEmbGet(72), "textEmb < TEXTEMBS");
}

TEST(ConstTxt, TheLanguageShowsOnlyWhereTheCodePageCanDrawIt) {
    struct Case {
        unsigned group, language, column;
    };
    // The expected column is the language's own number or 0: language 2 gives 2 in group 1 but 0
    // in group 2.
    const Case cases[] = {
        {2, 1, 1}, {2, 2, 0}, {1, 2, 2}, {1, 5, 5},   {1, 1, 0}, {1, 6, 0}, {3, 6, 6}, {4, 7, 7},
        {4, 6, 0}, {5, 8, 8}, {6, 9, 9}, {7, 10, 10}, {7, 9, 0}, {0, 3, 0}, {1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstTxtEmbColumn(c.group, c.language), c.column)
            << "group " << c.group << " language " << c.language;

    // The checks below are EXPECTs, which do not leave the test on failure, so the restoring calls
    // at the end still run.
    const unsigned before = ConstTxtEmbGetLanguage();
    ConstTxtEmbSetLanguage(3);
    OsSetCodePageGroupForTest(1);
    EXPECT_STREQ(ConstTxtEmbGet(54), "Nein");
    EXPECT_STREQ(ConstTxtEmbGet(0), ConstTxtEmbGetIn(0, 0)); // no German text: English
    OsSetCodePageGroupForTest(2); // a Korean code page with a German user: English
    EXPECT_STREQ(ConstTxtEmbGet(54), "No");
    ConstTxtEmbSetLanguage(2);
    EXPECT_STREQ(ConstTxtEmbGet(54), "No"); // French on a Korean code page
    OsSetCodePageGroupForTest(-1);
    ConstTxtEmbSetLanguage(before);
}
