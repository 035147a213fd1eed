#include "platform/os/osfileio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/oscrash.h"
#include "platform/os/osproc.h"
#include "platform/os/osshellitem.h"
#include "platform/os/ossys.h"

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

namespace {

struct Victim {
    std::string path;
    std::string link;
};

// A file of someone else's choosing and a link to it where the program writes.
Victim PlantLink(const char* name, unsigned mode) {
    Victim v = {TestPath((std::string(name) + "-victim").c_str()),
                TestPath((std::string(name) + "-link").c_str())};
    unlink(v.link.c_str());
    unlink(v.path.c_str());
    FILE* file = fopen(v.path.c_str(), "wb");
    fputs("victim", file);
    fclose(file);
    chmod(v.path.c_str(), mode);
    EXPECT_EQ(symlink(v.path.c_str(), v.link.c_str()), 0);
    return v;
}

std::string Content(const std::string& path) {
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[64];
        text.assign(buffer, fread(buffer, 1, sizeof(buffer), file));
        fclose(file);
    }
    return text;
}

unsigned ModeOf(const std::string& path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

bool Opened(int fd) {
    if (fd >= 0)
        OsFileCloseShared(fd);
    return fd >= 0;
}

} // namespace

TEST(OsFileIo, WritesAndModeChangesNeverFollowALink) {
    const struct {
        const char* name;
        bool (*write)(const char* path);
    } cases[] = {
        {"open for writing",
         [](const char* p) { return Opened(OsFileOpenShared(p, RW, 0, OS_FILE_OPEN_ALWAYS)); }},
        {"create always (empties the file)",
         [](const char* p) {
             return Opened(OsFileOpenShared(p, OS_FILE_ACCESS_WRITE, 0, OS_FILE_CREATE_ALWAYS));
         }},
        {"instance lock", [](const char* p) { return Opened(OsLockFileAcquire(p)); }},
        {"patch step lock", [](const char* p) { return Opened(OsProcLockWait(p)); }},
        {"read access for all", OsSysAddReadAccess},
        {"mark runnable", OsProcMarkRunnable},
        {"clear read-only", OsProcClearReadOnly},
        {"mark as the installed program", OsShellMarkProgram},
        {"crash report", [](const char* p) { return OsCrashAppendFile(p, "report", 6); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Victim v = PlantLink("link", 0400);
        errno = 0;
        EXPECT_FALSE(c.write(v.link.c_str())) << "went through the link";
        EXPECT_EQ(Content(v.path), "victim");
        EXPECT_EQ(ModeOf(v.path), 0400u);
    }
}

TEST(OsFileIo, FilesAreCreatedPrivateAndLogsBroughtBackToPrivate) {
    const mode_t saved = umask(0);
    const std::string created = TestPath("created");
    unlink(created.c_str());
    EXPECT_TRUE(Opened(OsFileOpenShared(created.c_str(), RW, 0, OS_FILE_CREATE_NEW)));
    EXPECT_EQ(ModeOf(created), 0600u) << "a permissive umask must not widen it";

    const std::string log = TestPath("report.log");
    unlink(log.c_str());
    ASSERT_TRUE(OsCrashAppendFile(log.c_str(), "one", 3));
    EXPECT_EQ(ModeOf(log), 0600u);
    chmod(log.c_str(), 0644);
    ASSERT_TRUE(OsCrashAppendFile(log.c_str(), "two", 3));
    EXPECT_EQ(ModeOf(log), 0600u) << "an older log readable by all is made private";
    EXPECT_EQ(Content(log), "onetwo");

    // Granting read access widens only what it must.
    EXPECT_TRUE(OsSysAddReadAccess(created.c_str()));
    EXPECT_EQ(ModeOf(created), 0644u);
    umask(saved);
}

TEST(OsFileIo, WritingNeedsARegularFile) {
    const std::string fifo = TestPath("fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Opened(OsFileOpenShared(fifo.c_str(), RW, 0, OS_FILE_OPEN_EXISTING)));
    EXPECT_FALSE(OsCrashAppendFile(fifo.c_str(), "x", 1));
    unlink(fifo.c_str());
}
