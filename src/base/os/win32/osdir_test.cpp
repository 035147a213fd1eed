#include "base/os/win32/osdir.h"
#include "platform/os/osenvtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string MakeTempDir() {
    const char* root = getenv("HV_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    mkdir(base.c_str(), 0700);
    std::string pattern = base + "/osdir.XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Host path in the program's grammar; the tests use ASCII paths only.
std::u16string ProgramPath(const std::string& host) {
    std::u16string out;
    for (char c : host)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void Fail(const std::string& why) {
    fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

} // namespace

TEST(OsDir, DefaultsFollowTheBaseDirectoryVariables) {
    EnvScope home("HOME", "/home/player");
    struct Case {
        const char* data;
        const char* config;
        const char* expectedData;
        const char* expectedConfig;
    };
    const Case cases[] = {
        {"/srv/data", "/srv/conf", "/srv/data/Halvorn/", "/srv/conf/Halvorn/"},
        {nullptr, nullptr, "/home/player/.local/share/Halvorn/", "/home/player/.config/Halvorn/"},
        {"", "", "/home/player/.local/share/Halvorn/", "/home/player/.config/Halvorn/"},
        // Relative values are not allowed by the base-directory rules and are ignored.
        {"rel/data", "rel", "/home/player/.local/share/Halvorn/", "/home/player/.config/Halvorn/"},
    };
    for (const Case& c : cases) {
        EnvScope data("XDG_DATA_HOME", c.data);
        EnvScope config("XDG_CONFIG_HOME", c.config);
        char path[256];
        ASSERT_TRUE(OsDirDefaultUserData(path, sizeof(path)));
        EXPECT_STREQ(path, c.expectedData);
        ASSERT_TRUE(OsDirDefaultSettings(path, sizeof(path)));
        EXPECT_STREQ(path, c.expectedConfig);
    }
    char tiny[8];
    EXPECT_FALSE(OsDirDefaultUserData(tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "");
}

TEST(OsDir, SettingsFolderIsCreatedWhereTheVariablePoints) {
    const std::string root = MakeTempDir();
    ASSERT_FALSE(root.empty());
    EnvScope config("XDG_CONFIG_HOME", (root + "/conf").c_str());
    char16_t path[OS_DIR_CHARS];
    OsGetSettingsDir(OS_DIR_CHARS, path);
    EXPECT_EQ(std::u16string(path), ProgramPath(root + "/conf/Halvorn/"));
    EXPECT_TRUE(IsDir(root + "/conf/Halvorn"));
    struct stat st;
    ASSERT_EQ(stat((root + "/conf/Halvorn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "created folders are private";

    char16_t small[8] = u"junk";
    OsGetSettingsDir(8, small);
    EXPECT_EQ(small[0], 0) << "a folder that does not fit is not cut";
}

// The user-data folder is fixed once per process, so each scenario runs in a fresh one.
static void DefaultThenSet(const std::string& root) {
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    char16_t path[OS_DIR_CHARS];
    OsGetUserDataDir(OS_DIR_CHARS, path);
    if (std::u16string(path) != ProgramPath(root + "/data/Halvorn/"))
        Fail("default folder is " + Narrow(path));
    if (!IsDir(root + "/data/Halvorn"))
        Fail("default folder was not created");
    OsSetUserDataDir(ProgramPath(root + "/later").c_str());
    OsGetUserDataDir(OS_DIR_CHARS, path);
    if (std::u16string(path) != ProgramPath(root + "/data/Halvorn/"))
        Fail("a later set changed the folder to " + Narrow(path));
    if (IsDir(root + "/later"))
        Fail("a later set created its folder");
    std::exit(0);
}

static void SetOnceWithParents(const std::string& root) {
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    OsSetUserDataDir(u"");                               // ignored: the default stays available
    OsSetUserDataDir(std::u16string(300, u'a').c_str()); // ignored: does not fit
    const std::u16string wanted = ProgramPath(root + "/a/b/c");
    OsSetUserDataDir(wanted.c_str());
    OsSetUserDataDir(ProgramPath(root + "/second").c_str());
    char16_t path[OS_DIR_CHARS];
    OsGetUserDataDir(OS_DIR_CHARS, path);
    if (std::u16string(path) != wanted)
        Fail("folder is " + Narrow(path));
    if (!IsDir(root + "/a/b/c"))
        Fail("missing parents were not created");
    if (IsDir(root + "/second") || IsDir(root + "/data"))
        Fail("a folder other than the first set one was created");
    std::exit(0);
}

TEST(OsDirDeathTest, UserDataFolderIsFixedByTheFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string first = MakeTempDir();
    const std::string second = MakeTempDir();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EXIT(DefaultThenSet(first), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(SetOnceWithParents(second), ::testing::ExitedWithCode(0), "");
}
