#include "platform/os/osfileio.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string TestPath(const char* name) {
    const std::string dir = std::string(getenv("HV_TEST_DIR")) + "/osfileio";
    mkdir(dir.c_str(), 0777);
    return dir + "/" + name;
}

constexpr unsigned RW = OS_FILE_ACCESS_READ | OS_FILE_ACCESS_WRITE;
constexpr unsigned R = OS_FILE_ACCESS_READ;

TEST(OsFileIo, SharingModesMapOntoLocks) {
    const std::string path = TestPath("shared");
    struct Case {
        unsigned firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    } cases[] = {
        {RW, 0, R, OS_FILE_SHARE_READ, false},                // a writer excludes all
        {R, OS_FILE_SHARE_READ, R, OS_FILE_SHARE_READ, true}, // readers coexist
        {R, OS_FILE_SHARE_READ, RW, 0, false},                // a reader keeps writers out
        {R, OS_FILE_SHARE_READ, RW, OS_FILE_SHARE_READ, false},
        {RW, OS_FILE_SHARE_READ | OS_FILE_SHARE_WRITE, RW, OS_FILE_SHARE_WRITE, true},
    };
    for (const Case& c : cases) {
        const int first =
            OsFileOpenShared(path.c_str(), c.firstAccess, c.firstShare, OS_FILE_OPEN_ALWAYS);
        ASSERT_GE(first, 0);
        const int second =
            OsFileOpenShared(path.c_str(), c.secondAccess, c.secondShare, OS_FILE_OPEN_EXISTING);
        EXPECT_EQ(second >= 0, c.secondOpens) << c.firstAccess << "/" << c.firstShare << " then "
                                              << c.secondAccess << "/" << c.secondShare;
        if (second < 0) {
            EXPECT_EQ(errno, EWOULDBLOCK);
        }
        OsFileCloseShared(second);
        OsFileCloseShared(first);
    }
}

TEST(OsFileIo, CreationModesAndPositionedIo) {
    const std::string path = TestPath("modes");
    unlink(path.c_str());
    EXPECT_LT(OsFileOpenShared(path.c_str(), RW, 0, OS_FILE_OPEN_EXISTING), 0);
    EXPECT_EQ(errno, ENOENT);
    int fd = OsFileOpenShared(path.c_str(), RW, 0, OS_FILE_CREATE_NEW);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(OsFileWriteAt(fd, 4, "tail", 4));
    char buffer[12];
    uint32_t done = 0;
    ASSERT_TRUE(OsFileReadAt(fd, 0, buffer, sizeof(buffer), &done));
    EXPECT_EQ(done, 8u) << "a read stops at the end of the file";
    EXPECT_EQ(std::string(buffer, 8), std::string(4, '\0') + "tail");
    OsFileStatus status;
    ASSERT_TRUE(OsFileGetStatus(fd, &status));
    EXPECT_EQ(status.size, 8u);
    EXPECT_TRUE(status.regular);
    ASSERT_TRUE(OsFileSetTime(fd, 130'000'000'000'000'000ull));
    ASSERT_TRUE(OsFileGetStatus(fd, &status));
    EXPECT_EQ(status.lastWriteTime, 130'000'000'000'000'000ull);
    OsFileCloseShared(fd);

    EXPECT_LT(OsFileOpenShared(path.c_str(), RW, 0, OS_FILE_CREATE_NEW), 0);
    EXPECT_EQ(errno, EEXIST);
    fd = OsFileOpenShared(path.c_str(), RW, 0, OS_FILE_CREATE_ALWAYS);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(OsFileGetStatus(fd, &status));
    EXPECT_EQ(status.size, 0u) << "create-always empties the file";
    // Emptying waits for the lock: a file in use keeps its content.
    ASSERT_TRUE(OsFileWriteAt(fd, 0, "keep", 4));
    EXPECT_LT(OsFileOpenShared(path.c_str(), RW, 0, OS_FILE_TRUNCATE_EXISTING), 0);
    ASSERT_TRUE(OsFileGetStatus(fd, &status));
    EXPECT_EQ(status.size, 4u);
    OsFileCloseShared(fd);

    EXPECT_LT(OsFileOpenShared(TestPath("").c_str(), R, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING),
              0);
    EXPECT_EQ(errno, EISDIR);
}

} // namespace
