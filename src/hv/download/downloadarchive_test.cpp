/*
 * Checks how the shared data archive is created, shared by reference count, retried when it cannot
 * be opened, and closed. Hooks replace the sleep, the rights check and the error message with
 * entries in one log, so retries are counted without waiting. A test that opens the archive names
 * its path first through UseArchive, and the teardown gives back leftover references before it
 * removes hooks and path.
 */
#include "hv/download/dnarchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

namespace {

struct HookLog {
    unsigned sleeps = 0;
    uint32_t sleptMs = 0;
    unsigned adminChecks = 0;
    bool admin = true;
    std::vector<std::string> errors;
};

// One log for the process, because the hook lambdas capture nothing and must reach it by
// themselves. It is returned by reference so that SetUp can replace it whole.
HookLog& Log() {
    static HookLog log;
    return log;
}

const DnArchiveHooks TEST_HOOKS = {
    [](uint32_t ms) {
        ++Log().sleeps;
        Log().sleptMs += ms;
    },
    [] {
        ++Log().adminChecks;
        return Log().admin;
    },
    [](const char* text) { Log().errors.push_back(text); },
};

// A folder of this test process, in the program's path grammar.
std::u16string TestFolder(const char* name) {
    const char* base = std::getenv("HV_TEST_DIR");
    std::string host = std::string(base && *base ? base : "/tmp") + "/dn-" + name;
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, MAX_PATH, host.c_str());
    return path;
}

class DnArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        // Starts the death test's child as a fresh run of the program instead of a bare fork,
        // which could inherit locks held by other threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Log() = HookLog();
        DnArchiveSetHooks(&TEST_HOOKS);
    }
    void TearDown() override {
        // Releasing without a reference is fatal, so the count is asked before each call.
        while (DnArchiveGetRefCount())
            DnArchiveRelease();
        DnArchiveSetHooks(nullptr);
        DnArchiveSetPath(nullptr);
    }
    void UseArchive(const std::u16string& folder) {
        ASSERT_EQ(PathCreateDirectoryForTest(folder), true);
        m_path = folder + u"\\Hv.dat";
        DnArchiveSetPath(m_path.c_str());
    }
    static bool PathCreateDirectoryForTest(const std::u16string& folder) {
        char host[OS_HOST_PATH_BYTES];
        if (!OsPathToPosix(host, sizeof(host), folder.c_str()))
            return false;
        std::error_code ec;
        std::filesystem::create_directories(host, ec);
        // create_directories also returns false when the folder is already there, so the answer
        // comes from looking at the result.
        return std::filesystem::is_directory(host);
    }
    std::u16string m_path;
};

// Reads through the default archive, so it works only while one is open. The text is copied out
// before the unlock, after which the pointer must not be used.
std::string ReadId(uint32_t id) {
    HFile file = FileOpenId(id, FILE_OPEN_READ, nullptr);
    if (!file)
        return "(none)";
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    std::string text(reinterpret_cast<const char*>(data), bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return text;
}

TEST_F(DnArchiveTest, CreatesTheArchiveAndMakesItTheDefault) {
    UseArchive(TestFolder("create"));
    ASSERT_TRUE(DnArchiveOpen(true));
    EXPECT_TRUE(PathIsFile(m_path.c_str())) << "a missing archive is created";
    EXPECT_NE(DnArchiveGetInterface(), nullptr);

    DnArchiveSetAutoCommit(false);
    HFile file = FileOpenId(3, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr) << "the archive is the default one";
    FileWrite(file, "kept", 4);
    HandleClose(file);
    DnArchiveRelease();
    EXPECT_FALSE(DnArchiveIsOpen());
    unsigned error = 0;
    EXPECT_EQ(FileOpenId(3, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, FILE_ERROR_BAD_ARGUMENT) << "no default archive once it is closed";

    // What was written before the last release is there at the next open.
    ASSERT_TRUE(DnArchiveOpen(true));
    EXPECT_EQ(ReadId(3), "kept");
}

TEST_F(DnArchiveTest, ReferencesShareOneOpen) {
    UseArchive(TestFolder("refs"));
    EXPECT_FALSE(DnArchiveOpen(false)) << "a reference without opening opens nothing";
    EXPECT_FALSE(DnArchiveIsOpen());
    EXPECT_TRUE(DnArchiveOpen(true));
    EXPECT_TRUE(DnArchiveOpen(true));
    // The refused open counts too: one reference from false and two from true make three, so two
    // releases still leave the archive open.
    EXPECT_EQ(DnArchiveGetRefCount(), 3u);
    DnArchiveRelease();
    DnArchiveRelease();
    EXPECT_TRUE(DnArchiveIsOpen()) << "one reference is left";
    DnArchiveRelease();
    EXPECT_FALSE(DnArchiveIsOpen());
}

TEST_F(DnArchiveTest, UnusableArchiveIsRetriedThenReported) {
    // A folder in place of the file: it can never be opened as an archive.
    UseArchive(TestFolder("blocked"));
    ASSERT_TRUE(PathCreateDirectoryForTest(m_path));
    EXPECT_FALSE(DnArchiveOpen(true));
    EXPECT_EQ(Log().adminChecks, 1u) << "the first failure asks about the rights once";
    // There is a pause between attempts but none after the last, so n attempts sleep n - 1 times.
    EXPECT_EQ(Log().sleeps, DN_ARCHIVE_OPEN_ATTEMPTS - 1);
    EXPECT_EQ(Log().sleptMs, (DN_ARCHIVE_OPEN_ATTEMPTS - 1) * DN_ARCHIVE_RETRY_MS);
    ASSERT_EQ(Log().errors.size(), 1u) << "the user is told once, at the end";
    char host[OS_HOST_PATH_BYTES];
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), m_path.c_str()));
    EXPECT_NE(Log().errors[0].find(std::string(host) + "."), std::string::npos)
        << "the message names the file as the host names it: " << Log().errors[0];
    EXPECT_FALSE(DnArchiveIsOpen());
    EXPECT_EQ(DnArchiveGetRefCount(), 1u) << "the reference is taken whatever the outcome";
}

TEST_F(DnArchiveTest, UserWithoutRightsGivesUpAtOnce) {
    UseArchive(TestFolder("norights"));
    ASSERT_TRUE(PathCreateDirectoryForTest(m_path));
    Log().admin = false;
    EXPECT_FALSE(DnArchiveOpen(true));
    EXPECT_EQ(Log().sleeps, 0u);
    EXPECT_TRUE(Log().errors.empty()) << "the rights check has told the user already";
}

TEST_F(DnArchiveTest, ReleaseWithoutReferenceIsFatal) {
    // The fatal release happens in a child process, so the count here stays zero for the teardown.
    // The pattern is looked for in what the child prints to stderr.
    EXPECT_DEATH(DnArchiveRelease(), "s_archiveRefCount");
}

} // namespace
