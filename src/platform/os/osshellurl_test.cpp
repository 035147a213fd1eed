#include "platform/os/osshellurl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class OsShell : public ::testing::Test {
protected:
    void SetUp() override {
        OsShellSetLaunch(false, nullptr);
        OsShellClearRequests();
        const char* dir = std::getenv("HV_TEST_DIR");
        m_dir = dir ? dir : "/tmp";
    }
    void TearDown() override {
        OsShellSetLaunch(false, nullptr);
        OsShellClearRequests();
    }

    // An opener that writes how many arguments it got and the first one.
    std::string WriteOpener() {
        std::string path = m_dir + "/opener.sh";
        std::ofstream script(path);
        script << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$0.out\"\nexit 3\n";
        script.close();
        chmod(path.c_str(), 0700);
        return path;
    }

    static std::string Read(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_dir;
};

} // namespace

TEST_F(OsShell, OnlyPlainWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://a.test/x?y=1&z=$(id);w", true},
        {"HTTP://A.TEST", true},
        {"http://a", true},
        {"https://", false},
        {"http:/a.test", false},
        {"file:///etc/passwd", false},
        {"-https://a.test", false},
        {"javascript:alert(1)", false},
        {"https://a.test/a b", false},
        {"https://a.test/\t", false},
        {"https://a.test/\x7F", false},
        {"https://\xC3\xA9.test", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsShellIsOpenableUrl(c.url), c.openable) << c.url;
        EXPECT_EQ(OsShellOpenUrl(c.url), c.openable) << c.url;
    }
    EXPECT_FALSE(OsShellIsOpenableUrl(nullptr));
    EXPECT_FALSE(OsShellIsOpenableUrl(("https://" + std::string(2100, 'a')).c_str()));
    EXPECT_EQ(OsShellRequestCount(), 3u) << "refused addresses are not kept";
}

TEST_F(OsShell, RequestsAreKeptNewestLast) {
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(OsShellOpenUrl(("https://a.test/" + std::to_string(i)).c_str()));
    ASSERT_EQ(OsShellRequestCount(), OS_SHELL_KEPT_REQUESTS);
    char url[64];
    ASSERT_TRUE(OsShellGetRequest(0, url, sizeof(url)));
    EXPECT_STREQ(url, "https://a.test/4");
    ASSERT_TRUE(OsShellGetRequest(OS_SHELL_KEPT_REQUESTS - 1, url, sizeof(url)));
    EXPECT_STREQ(url, "https://a.test/19");
    EXPECT_FALSE(OsShellGetRequest(OS_SHELL_KEPT_REQUESTS, url, sizeof(url)));
    EXPECT_FALSE(OsShellGetRequest(0, url, 5)) << "does not fit";
    EXPECT_STREQ(url, "");
}

TEST_F(OsShell, OpenerGetsTheAddressAsOneArgument) {
    std::string opener = WriteOpener();
    std::string marker = m_dir + "/injected";
    std::string url = "https://a.test/?q=1;touch${IFS}" + marker + "&r=`id`|x";
    EXPECT_EQ(OsShellRunOpener(opener.c_str(), url.c_str(), true), 3);
    EXPECT_EQ(Read(opener + ".out"), "1\n" + url);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the address reached a shell";
}

TEST_F(OsShell, LaunchingIsOptInAndReportsAMissingOpener) {
    std::string missing = m_dir + "/no-such-opener";
    OsShellSetLaunch(true, missing.c_str());
    EXPECT_FALSE(OsShellOpenUrl("https://a.test/"));
    EXPECT_EQ(OsShellRequestCount(), 1u) << "the request is still kept";
    EXPECT_EQ(OsShellRunOpener(missing.c_str(), "https://a.test/", true), -1);

    OsShellSetLaunch(false, missing.c_str());
    EXPECT_TRUE(OsShellOpenUrl("https://a.test/")) << "recorded only";
}
