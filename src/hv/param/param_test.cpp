#include "hv/param/param.h"

#include "platform/os/oscmdline.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct SwitchCase {
    const char16_t* line;
    unsigned id;
    uint32_t value;       // flags and values
    const char16_t* text; // strings
};

// Every switch of the table, each given alone with its parameter id.
const SwitchCase kSwitches[] = {
    {u"-authsrv=login.example:6112", PARAM_STRING_AUTHSRV, 0, u"login.example:6112"},
    {u"-bmp", PARAM_FLAG_BMP, 1, nullptr},
    {u"-character Hero", PARAM_STRING_CHARACTER, 0, u"Hero"},
    {u"-diag", PARAM_FLAG_DIAG, 1, nullptr},
    {u"-dsound", PARAM_FLAG_DSOUND, 1, nullptr},
    {u"-email \"a b@example.com\"", PARAM_STRING_EMAIL, 0, u"a b@example.com"},
    {u"-exit", PARAM_FLAG_EXIT, 1, nullptr},
    {u"-fps 30", PARAM_VALUE_FPS, 30, nullptr},
    {u"-fqdn", PARAM_FLAG_FQDN, 1, nullptr},
    {u"-lodfull", PARAM_FLAG_LODFULL, 1, nullptr},
    {u"-image", PARAM_FLAG_IMAGE, 1, nullptr},
    {u"-map=m1", PARAM_STRING_MAP, 0, u"m1"},
    {u"-mce", PARAM_FLAG_MCE, 1, nullptr},
    {u"-mute", PARAM_FLAG_MUTE, 1, nullptr},
    {u"-oldfov", PARAM_FLAG_OLDFOV, 1, nullptr},
    {u"-password secret", PARAM_STRING_PASSWORD, 0, u"secret"},
    {u"-perf", PARAM_FLAG_PERF, 1, nullptr},
    {u"-port 0x17E0", PARAM_VALUE_PORT, 6112, nullptr},
    {u"-portal init", PARAM_STRING_PORTAL, 0, u"init"},
    {u"-portaldll x.dll", PARAM_STRING_PORTALDLL, 0, u"x.dll"},
    {u"-prefresetlocal", PARAM_FLAG_PREFRESETLOCAL, 1, nullptr},
    {u"-repair", PARAM_FLAG_REPAIR, 1, nullptr},
    {u"-resetmap", PARAM_FLAG_RESETMAP, 1, nullptr},
    {u"-nofqdn", PARAM_FLAG_NOFQDN, 1, nullptr},
    {u"-noshaders", PARAM_FLAG_NOSHADERS, 1, nullptr},
    {u"-nosound", PARAM_FLAG_NOSOUND, 1, nullptr},
    {u"-noui", PARAM_FLAG_NOUI, 1, nullptr},
    {u"-sndasio", PARAM_FLAG_SNDASIO, 1, nullptr},
    {u"-sndfastbuf", PARAM_FLAG_SNDFASTBUF, 1, nullptr},
    {u"-sndwinmm", PARAM_FLAG_SNDWINMM, 1, nullptr},
    {u"-uninstall", PARAM_FLAG_UNINSTALL, 1, nullptr},
    {u"-update", PARAM_FLAG_UPDATE, 1, nullptr},
    {u"-windowed", PARAM_FLAG_WINDOWED, 1, nullptr},
};

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

void ClearAll() {
    for (unsigned id = 0; id < PARAM_FLAG_COUNT; ++id)
        ParamSetFlag(id, 0);
    for (unsigned id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRING_COUNT; ++id)
        ParamSetString(id, u"");
}

// Each switch fills its own parameter and nothing else.
TEST(Param, EverySwitchFillsItsOwnId) {
    static_assert(std::size(kSwitches) == 33);
    for (const SwitchCase& c : kSwitches) {
        ClearAll();
        ParamParse(c.line);
        const std::string what = Narrow(c.line);
        for (unsigned id = 0; id < PARAM_FLAG_COUNT; ++id)
            EXPECT_EQ(ParamGetFlag(id), id == c.id ? c.value : 0u) << what << ": flag " << id;
        for (unsigned id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRING_COUNT; ++id)
            EXPECT_EQ(std::u16string(ParamGetString(id)), id == c.id ? c.text : u"")
                << what << ": string " << id;
        for (unsigned id = PARAM_VALUE_FIRST; id < PARAM_VALUE_FIRST + PARAM_VALUE_COUNT; ++id)
            EXPECT_EQ(ParamGetValue(id), id == c.id ? c.value : 0u) << what << ": value " << id;
    }
}

TEST(Param, UnknownSwitchesAndStrayWordsAreIgnored) {
    ClearAll();
    ParamParse(u"-bogus -WINDOWED stray -fps=45 -mute -nosuch=1 -email x@y");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 45u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"x@y");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_RECORDFILE)), u"");

    // A bad value gives no message and leaves 0.
    ParamParse(u"-fps fast -bmp");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_BMP), 1u);
}

TEST(Param, LongStringsAreCut) {
    const std::u16string longText(300, u'x');
    ParamParse((u"-password=" + longText).c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), longText.substr(0, 259));

    ParamSetString(PARAM_STRING_AUTHSRV, longText.c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_AUTHSRV)), longText.substr(0, 259));

    // A character of two units that does not fit is dropped whole.
    const std::u16string pair = std::u16string(258, u'y') + u"\U0001F600";
    ParamSetString(PARAM_STRING_EMAIL, pair.c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), pair.substr(0, 258));
}

TEST(Param, CodeSetsParametersWithoutSwitches) {
    EXPECT_TRUE(ParamSetFlag(PARAM_FLAG_LOCALSERVERS, 1));
    EXPECT_TRUE(ParamSetString(PARAM_STRING_PORTAL, u"127.0.0.1"));
    ParamParse(u"-bmp");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_LOCALSERVERS), 1u) << "a parse touches only switch rows";
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PORTAL)), u"")
        << "the portal row is filled from the command line";
    ParamSetFlag(PARAM_FLAG_LOCALSERVERS, 0);
}

TEST(Param, InitializeParsesTheProcessCommandLineOnce) {
    const char* first[] = {"/games/Hv", "-diag", "-email", "first@example.com"};
    OsCmdLineCapture(4, first);
    ParamInitialize();
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_DIAG), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"first@example.com");

    const char* second[] = {"/games/Hv", "-bmp"};
    OsCmdLineCapture(2, second);
    ParamInitialize();
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_DIAG), 1u) << "a second call must not parse again";
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_BMP), 0u);
    // The parse is once per process, but what it filled in is not this test's to keep.
    OsCmdLineCapture(0, nullptr);
    ParamSetFlag(PARAM_FLAG_DIAG, 0);
    ParamSetString(PARAM_STRING_EMAIL, u"");
}

TEST(ParamDeathTest, IdsOutsideTheirKindAreFatal) {
    EXPECT_DEATH(ParamGetFlag(PARAM_STRING_FIRST), "flag - PARAM_FLAG_FIRST");
    EXPECT_DEATH(ParamSetFlag(PARAM_STRING_FIRST, 1), "flag - PARAM_FLAG_FIRST");
    EXPECT_DEATH(ParamGetString(PARAM_VALUE_FIRST), "string - PARAM_STRING_FIRST");
    EXPECT_DEATH(ParamGetString(PARAM_FLAG_EXIT), "string - PARAM_STRING_FIRST");
    EXPECT_DEATH(ParamSetString(PARAM_FLAG_EXIT, u"x"), "string - PARAM_STRING_FIRST");
    EXPECT_DEATH(ParamGetValue(52), "value - PARAM_VALUE_FIRST");
}

} // namespace
