#include "base/os/win32/exe/exewatchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/oscrash.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"
#include "platform/os/osthread.h"

namespace {

constexpr uint32_t VK_D = 0x44;
constexpr uint32_t VK_L = 0x4C;
constexpr uint32_t WAIT_MS = 60000;

// Every case runs in a child process of its own: the watchdog and the exit routine are
// process-wide, and the parent's leftover threads must not appear in the reports. The
// parent makes the folder; the child finds it in the environment it inherits.
std::string CaseFolder(const std::string& name) {
    const char* run = getenv("HV_WATCHDOG_TEST_DIR");
    std::string dir;
    if (run) {
        dir = run;
    } else {
        const char* tmp = getenv("HV_TEST_DIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/watchdog-XXXXXX";
        if (!mkdtemp(dir.data()))
            return "/tmp";
        setenv("HV_WATCHDOG_TEST_DIR", dir.c_str(), 1);
    }
    dir += "/" + name;
    mkdir(dir.c_str(), 0700);
    // A repeated run starts without the last run's report.
    unlink((dir + "/Halvorn/Tolvanor.log").c_str());
    return dir;
}

std::string ReadReport(const std::string& dir) {
    std::ifstream in(dir + "/Halvorn/Tolvanor.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Threads of this process with that kernel name.
unsigned CountThreadsNamed(const char* name) {
    unsigned count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        count += text == name;
    }
    closedir(tasks);
    return count;
}

OsEvent* s_release;

unsigned WaitForRelease(ExeThread*) {
    OsEventWait(s_release, OS_INFINITE);
    return 0;
}

unsigned ReturnAtOnce(ExeThread*) {
    return 0;
}

void HoldChord(bool down) {
    for (uint32_t vk : {VK_D, VK_L, VK_MENU, VK_SHIFT, VK_CONTROL})
        OsWinSetKeyDown(vk, down);
}

// One watchdog wake-up that starts after the keys are as the caller set them: the pass
// count is read under the thread-list lock, which every pass holds while it reads the keys.
bool OneFreshPass() {
    uint32_t passes;
    {
        CCritSectLock lock(ExeThreadListLock());
        passes = ExeDeadlockWatchdogPasses();
    }
    ExeDeadlockWatchdogWake();
    return ExeDeadlockWatchdogWaitPasses(passes + 1, WAIT_MS);
}

void Say(const char* text) {
    OsCrashWriteStderr(text);
}

class ExeWatchdog : public ::testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

} // namespace

TEST_F(ExeWatchdog, ChordReportsOncePerWakeWhileHeldAndNothingWhenDisabled) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP()
        << "the thread report parks threads through a signal the thread sanitizer cannot follow";
#endif
    const std::string dir = CaseFolder("chord");
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", dir.c_str(), 1);
            s_release = OsEventCreate(true, false);
            OsThread* sleeper = ExeThreadCreate(WaitForRelease, nullptr, u"Sleeper");
            ExeDeadlockWatchdogSet(EXE_WATCHDOG_KEY_REPORT, 0);
            ExeDeadlockWatchdogSet(EXE_WATCHDOG_KEY_REPORT, 0);
            if (!OneFreshPass())
                Say("no pass without the chord\n");
            // The thread has named itself by the end of its first pass.
            if (CountThreadsNamed("ExeWatchdog") != 1)
                Say("watchdog threads != 1\n");
            HoldChord(true);
            if (!OneFreshPass() || !OneFreshPass())
                Say("no pass with the chord\n");
            ExeDeadlockWatchdogSet(0, EXE_WATCHDOG_KEY_REPORT);
            if (!OneFreshPass())
                Say("no pass with the option cleared\n");
            if (CountThreadsNamed("ExeWatchdog") != 1)
                Say("the watchdog ended with the option\n");
            OsEventSet(s_release);
            ExeThreadJoin(sleeper);
            Say("watchdog case done\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^watchdog case done\n$");
    const std::string report = ReadReport(dir);
    EXPECT_EQ(CountOf(report, "Check Deadlock"), 2u) << "one report per wake-up with the chord";
    EXPECT_EQ(CountOf(report, "SleeperThread 0x"), 2u) << report.substr(0, 2000);
}

TEST_F(ExeWatchdog, ExitReportsThreadsThatNeverEnd) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP()
        << "the thread report parks threads through a signal the thread sanitizer cannot follow";
#endif
    const std::string dir = CaseFolder("stuck");
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", dir.c_str(), 1);
            s_release = OsEventCreate(true, false);
            OsThread* stuck = ExeThreadCreate(WaitForRelease, nullptr, u"Stuck");
            ExeDeadlockWatchdogSet(EXE_WATCHDOG_KEY_REPORT, 0);
            ExeDeadlockWatchdogSetExitTries(1); // the thread never ends: no need for ten seconds
            LogQueue* log = LogQueueOpen(0);
            ExeIoShutdown();
            int severity;
            while (const char16_t* line = LogQueuePop(log, &severity)) {
                if (severity == LOG_QUEUE_MARK)
                    break;
                char text[256];
                StrToUtf8(text, line, sizeof(text));
                if (severity == 2 && !StrCmpA(text, "Deadlock on shutdown"))
                    Say("logged: Deadlock on shutdown\n");
            }
            LogQueueClose(log);
            if (CountThreadsNamed("ExeWatchdog"))
                Say("the watchdog outlived the exit\n");
            OsEventSet(s_release);
            ExeThreadJoin(stuck);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^logged: Deadlock on shutdown\n$");
    const std::string report = ReadReport(dir);
    EXPECT_EQ(CountOf(report, "Check Deadlock"), 1u);
    EXPECT_EQ(CountOf(report, "StuckThread 0x"), 1u) << report.substr(0, 2000);
}

TEST_F(ExeWatchdog, ExitWithEveryThreadEndedWritesNoReport) {
    const std::string dir = CaseFolder("clean");
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", dir.c_str(), 1);
            ExeThreadJoin(ExeThreadCreate(ReturnAtOnce, nullptr, u"Short"));
            ExeDeadlockWatchdogSet(EXE_WATCHDOG_KEY_REPORT, 0);
            LogQueue* log = LogQueueOpen(0);
            ExeIoShutdown();
            int severity;
            while (const char16_t* line = LogQueuePop(log, &severity)) {
                if (severity == LOG_QUEUE_MARK)
                    break;
                char text[256];
                StrToUtf8(text, line, sizeof(text));
                Say("logged: ");
                Say(text);
                Say("\n");
            }
            Say("clean exit\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^clean exit\n$");
    EXPECT_EQ(ReadReport(dir), "") << "a report although every thread had ended";
}
