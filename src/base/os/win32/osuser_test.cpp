#include "base/os/win32/osuser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Its own namespace, so batch-compiled test files never share helper names.
namespace osuser_test {

namespace {

std::string MakeTempDir() {
    const char* root = getenv("HV_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    mkdir(base.c_str(), 0700);
    std::string pattern = base + "/osuser.XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::u16string Widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(OsUser, ComputerNameIsTheHostsFirstLabelOfAtMost15Chars) {
    struct Case {
        const char* host;
        bool ok;
        const char* name;
    };
    const Case cases[] = {
        {"gamebox", true, "gamebox"},
        {"gamebox.example.org", true, "gamebox"},
        {"exactly15chars0", true, "exactly15chars0"},
        {"sixteen-chars-00", false, ""},
        {"sixteen-chars-00.example.org", false, ""},
        {"", false, ""},
        {".example.org", false, ""},
    };
    for (const Case& c : cases) {
        char name[16];
        memset(name, 'x', sizeof(name));
        EXPECT_EQ(OsComputerNameFromHost(c.host, name), c.ok) << c.host;
        EXPECT_STREQ(name, c.name) << c.host;
    }
}

TEST(OsUser, NamesAreWidenedWithinTheCallersBuffer) {
    char16_t name[16];
    OsGetComputerName(16, name);
    size_t len = 0;
    while (name[len])
        ++len;
    EXPECT_LE(len, 15u);

    char16_t tiny[1] = {u'x'};
    OsGetUserName(1, tiny);
    EXPECT_EQ(tiny[0], 0) << "a one-char buffer holds only the terminator";
}

TEST(OsUser, GuidsAreRandomVersion4) {
    uint8_t a[16], b[16];
    ASSERT_TRUE(OsCreateGuid(a));
    ASSERT_TRUE(OsCreateGuid(b));
    EXPECT_NE(memcmp(a, b, 16), 0);
    for (const uint8_t* g : {a, b}) {
        EXPECT_EQ(g[7] >> 4, 4) << "version nibble (high nibble of the third field)";
        EXPECT_EQ(g[8] >> 6, 2) << "RFC 4122 variant";
    }
}

TEST(OsUser, GrantingAccessLetsEveryoneReadButNeverWrite) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char* name;
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {
        {"data.bin", 0600, 0644},
        {"program", 0700, 0755},
        {"shared", 0660, 0664},
    };
    for (const Case& c : cases) {
        const std::string host = dir + "/" + c.name;
        int fd = open(host.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
        chmod(host.c_str(), c.before);
        std::u16string path = Widen(host);
        for (char16_t& ch : path)
            if (ch == u'/')
                ch = u'\\';
        OsGrantEveryoneAccess(path.c_str());
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after) << c.name;
        unlink(host.c_str());
    }
    rmdir(dir.c_str());
}

} // namespace osuser_test
