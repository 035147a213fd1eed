#include "platform/os/osenvtest.h"
#include "platform/os/osshellitem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Its own namespace, so batch-compiled test files never share helper names.
namespace osshellitem_test {

namespace {

std::string MakeTempDir(const char* tag) {
    const char* root = getenv("HV_TEST_DIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/" + tag + ".XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            text += char(c);
        fclose(f);
    }
    return text;
}

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

TEST(OsShellItem, LauncherQuotesTheCommand) {
    const std::string dir = MakeTempDir("osshellitem");
    const std::string path = dir + "/Halvorn.desktop";
    ASSERT_TRUE(OsShellWriteLauncher(path.c_str(), "Hal\\vorn", "/opt/My Games/Hv \"x\" $1 50%",
                                     "-mce  -x"));
    EXPECT_EQ(ReadText(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Hal\\\\vorn\n"
              "Exec=\"/opt/My Games/Hv \\\\\"x\\\\\" \\\\$1 50%%\" \"-mce\" \"-x\"\n"
              "Terminal=false\n");
    EXPECT_EQ(ModeOf(path), 0755u);
}

TEST(OsShellItem, LauncherRefusesControlCharacters) {
    const std::string dir = MakeTempDir("osshellitem");
    const std::string path = dir + "/x.desktop";
    struct Case {
        const char* name;
        const char* target;
        const char* arguments;
    };
    const Case cases[] = {
        {"Name\nExec=evil", "/opt/Hv", ""},
        {"Halvorn", "/opt/Hv\n[Desktop Entry]", ""},
        {"Halvorn", "/opt/Hv", "-a\r-b"},
        {"Halvorn", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(OsShellWriteLauncher(path.c_str(), c.name, c.target, c.arguments));
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing written";
    }
}

TEST(OsShellItem, WebLinkTakesOnlyWebAddresses) {
    const std::string dir = MakeTempDir("osshellitem");
    const std::string path = dir + "/site.url";
    EXPECT_FALSE(OsShellWriteWebLink(path.c_str(), "file:///etc/passwd"));
    EXPECT_FALSE(OsShellWriteWebLink(path.c_str(), "https://a.example/\nURL=x"));
    ASSERT_TRUE(OsShellWriteWebLink(path.c_str(), "https://www.example.com/halvorn"));
    EXPECT_EQ(ReadText(path), "[InternetShortcut]\nURL=https://www.example.com/halvorn\n");
    EXPECT_EQ(ModeOf(path), 0644u);
}

TEST(OsShellItem, FoldersFollowTheEnvironment) {
    const std::string dir = MakeTempDir("osshellitem");
    const std::string data = dir + "/data";
    const std::string desktop = dir + "/Desk";
    EnvScope dataHome("XDG_DATA_HOME", data.c_str());
    EnvScope desktopDir("XDG_DESKTOP_DIR", desktop.c_str());
    EnvScope documentsDir("XDG_DOCUMENTS_DIR", nullptr);
    EnvScope home("HOME", dir.c_str());
    OsShellSetMachineRoot((dir + "/machine/").c_str());
    char path[1024];

    // The desktop folder is never made, the programs folder on request.
    EXPECT_FALSE(OsShellGetFolder(OS_SHELL_USER_DESKTOP, true, path, sizeof(path)));
    EXPECT_EQ(path[0], 0);
    mkdir(desktop.c_str(), 0700);
    ASSERT_TRUE(OsShellGetFolder(OS_SHELL_USER_DESKTOP, false, path, sizeof(path)));
    EXPECT_EQ(std::string(path), desktop);
    EXPECT_FALSE(OsShellGetFolder(OS_SHELL_USER_PROGRAMS, false, path, sizeof(path)));
    ASSERT_TRUE(OsShellGetFolder(OS_SHELL_USER_PROGRAMS, true, path, sizeof(path)));
    EXPECT_EQ(std::string(path), data + "/applications");
    ASSERT_TRUE(OsShellGetFolder(OS_SHELL_DOCUMENTS, true, path, sizeof(path)));
    EXPECT_EQ(std::string(path), dir + "/Documents");
    ASSERT_TRUE(OsShellGetFolder(OS_SHELL_COMMON_PROGRAMS, true, path, sizeof(path)));
    EXPECT_EQ(std::string(path), dir + "/machine/usr/local/share/applications");
    EXPECT_FALSE(OsShellGetFolder(OS_SHELL_PROGRAM_FILES, false, path, 8)) << "does not fit";
    OsShellSetMachineRoot(nullptr);
}

} // namespace

} // namespace osshellitem_test
