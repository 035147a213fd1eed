#include "platform/os/osproc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Its own namespace, so batch-compiled test files never share helper names.
namespace osproc_test {

namespace {

// A fresh folder of the test's own under the per-process test folder.
std::string Folder(const char* name) {
    const std::string dir = std::string(std::getenv("HV_TEST_DIR")) + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

TEST(OsProc, ArgumentsReachTheProgramAsTheyStand) {
    const std::string dir = Folder("osproc-args");
    const std::string program = dir + "/echo args";
    WriteText(program, "#!/bin/sh\nout=$1\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                       "> \"$out\"\n");
    ASSERT_TRUE(OsProcMarkRunnable(program.c_str()));
    const std::string out = dir + "/out";
    // Shell syntax in an argument must arrive as plain text: nothing here goes through a shell.
    const char* argv[] = {program.c_str(), out.c_str(),  "a b", "$(touch hacked)",
                          ";rm -rf x",     "\"quoted\"", "",    nullptr};
    const int process = OsProcSpawn(program.c_str(), argv);
    ASSERT_GT(process, 0) << errno;
    int code = -2;
    ASSERT_TRUE(OsProcWait(process, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadText(out), "a b\n$(touch hacked)\n;rm -rf x\n\"quoted\"\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/hacked"));
    EXPECT_FALSE(std::filesystem::exists("hacked"));
}

TEST(OsProc, WaitReportsTheExitStatus) {
    const std::string dir = Folder("osproc-exit");
    const std::string program = dir + "/exit7";
    WriteText(program, "#!/bin/sh\nexit 7\n");
    ASSERT_TRUE(OsProcMarkRunnable(program.c_str()));
    const char* argv[] = {program.c_str(), nullptr};
    const int process = OsProcSpawn(program.c_str(), argv);
    ASSERT_GT(process, 0);
    int code = 0;
    ASSERT_TRUE(OsProcWait(process, &code));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(OsProcWait(process, &code)) << "a process is waited for once";
}

TEST(OsProc, SpawnRefusesWhatCannotRun) {
    const std::string dir = Folder("osproc-refuse");
    WriteText(dir + "/plain", "#!/bin/sh\nexit 0\n");
    chmod((dir + "/plain").c_str(), 0644);
    struct Case {
        std::string program;
        int error;
    } cases[] = {
        {dir + "/missing", ENOENT},
        {dir + "/plain", EACCES},
        {"sh", ENOENT}, // no search along PATH
    };
    for (const Case& c : cases) {
        const char* argv[] = {c.program.c_str(), nullptr};
        errno = 0;
        EXPECT_EQ(OsProcSpawn(c.program.c_str(), argv), -1) << c.program;
        EXPECT_EQ(errno, c.error) << c.program;
    }
    const char* none[] = {nullptr};
    EXPECT_EQ(OsProcSpawn("/bin/sh", none), -1) << "argv needs its first entry";
}

TEST(OsProc, FileModesAndReplace) {
    const std::string dir = Folder("osproc-files");
    const std::string file = dir + "/image";
    WriteText(file, "bytes");
    chmod(file.c_str(), 0444);
    ASSERT_TRUE(OsProcClearReadOnly(file.c_str()));
    EXPECT_EQ(ModeOf(file), 0644u);
    ASSERT_TRUE(OsProcMarkRunnable(file.c_str()));
    EXPECT_EQ(ModeOf(file), 0755u);
    chmod(file.c_str(), 0600);
    ASSERT_TRUE(OsProcMarkRunnable(file.c_str()));
    EXPECT_EQ(ModeOf(file), 0700u) << "running is granted only to those who may read";
    EXPECT_FALSE(OsProcMarkRunnable(dir.c_str())) << "folders are no programs";

    WriteText(dir + "/new", "new");
    ASSERT_TRUE(OsProcReplaceFile((dir + "/new").c_str(), file.c_str()));
    EXPECT_EQ(ReadText(file), "new");
    EXPECT_FALSE(std::filesystem::exists(dir + "/new"));
    EXPECT_FALSE(OsProcReplaceFile((dir + "/gone").c_str(), file.c_str()));
    EXPECT_EQ(ReadText(file), "new");
}

TEST(OsProc, LockWaitsForItsHolder) {
    const std::string dir = Folder("osproc-lock");
    const std::string lockPath = dir + "/lock";
    const std::string shared = dir + "/shared";
    WriteText(shared, "1");
    const int lock = OsProcLockWait(lockPath.c_str());
    ASSERT_GE(lock, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Gets the lock only after the parent wrote "2" and let go.
        const int mine = OsProcLockWait(lockPath.c_str());
        _exit(mine >= 0 && ReadText(shared) == "2" ? 0 : 1);
    }
    WriteText(shared, "2");
    ASSERT_TRUE(OsProcLockRelease(lock));
    int code = -2;
    ASSERT_TRUE(OsProcWait(child, &code));
    EXPECT_EQ(code, 0) << "the waiter got the lock while its holder still had it";
    EXPECT_FALSE(OsProcLockRelease(-1));
}

TEST(OsProc, LockOfAnEndedHolderComesFree) {
    const std::string lockPath = Folder("osproc-abandon") + "/lock";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(OsProcLockWait(lockPath.c_str()) >= 0 ? 0 : 1); // ends without releasing
    int code = -2;
    ASSERT_TRUE(OsProcWait(child, &code));
    ASSERT_EQ(code, 0);
    const int lock = OsProcLockWait(lockPath.c_str());
    EXPECT_GE(lock, 0);
    EXPECT_TRUE(OsProcLockRelease(lock));
}

} // namespace

} // namespace osproc_test
