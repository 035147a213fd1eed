#include "base/os/win32/exe/errdump/edreport.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/log.h"
#include "platform/os/oscrash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of this run's reports. The parent makes it; death-test children, which run
// this code again, find it in the environment they inherit.
std::string RunFolder() {
    if (const char* dir = getenv("HV_ERRDUMP_TEST_DIR"))
        return dir;
    const char* tmp = getenv("HV_TEST_TMP");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    mkdir(base.c_str(), 0700);
    std::string dir = base + "/errdump-XXXXXX";
    if (!mkdtemp(dir.data()))
        return base;
    setenv("HV_ERRDUMP_TEST_DIR", dir.c_str(), 1);
    return dir;
}

// The data folder of one case, new with the run; the report lands in its Halvorn folder.
// Nothing is removed here: a death-test child runs the cases before its own again, and
// their reports must still be there.
std::string CaseFolder(const std::string& name) {
    const std::string dir = RunFolder() + "/" + name;
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Inside the child: reports go to the case folder.
void UseFolder(const std::string& dir) {
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
}

bool ReadReport(const std::string& dir, std::string* text) {
    std::ifstream in(dir + "/Halvorn/Tolvanor.log", std::ios::binary);
    if (!in)
        return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The text as a death-test pattern that matches it literally.
std::string Literal(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (strchr("\\^$.|?*+()[]{}", c))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Every piece, each after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\n"
                                            << text.substr(0, 2000);
        at = found + piece.size();
    }
}

const std::vector<std::string> COMMON_SECTIONS = {
    "App: Hv\r\n",         "*--> System <--*\r\n",
    "*--> Thread 0x",      "rip=",
    "*--> Code <--*\r\n",  "*--> Trace <--*\r\nPc:",
    "*--> Stack <--*\r\n", "*--> Error Logs <--*\r\n",
};

// The value of "name=" in the thread block.
std::string RegisterText(const std::string& text, const char* name) {
    const size_t at = text.find(std::string(name) + "=");
    return at == std::string::npos ? "" : text.substr(at + 4, 16);
}

volatile int s_never;

// Sends sig to the calling thread from another process, as kill from a shell does, and
// returns once that process has ended: the signal is then delivered on the way back.
void SignalFromAnotherProcess(int sig) {
    const pid_t target = getpid();
    const pid_t thread = pid_t(syscall(SYS_gettid));
    const pid_t sender = fork();
    if (sender == 0)
        _exit(syscall(SYS_tgkill, target, thread, sig) == 0 ? 0 : 1);
    int status = 0;
    waitpid(sender, &status, 0);
}

// A report being written, as a fault handler writes it, interrupted halfway by a step.
[[noreturn]] void InterruptedReport(void (*interruption)()) {
    OsCrashEnter();
    ErrReport* report = ErrReportAlloc();
    ErrReportWriteTitle(report, "Crash");
    ErrReportPrintf(report, "gathered before\r\n");
    interruption();
    ErrReportPrintf(report, "gathered after\r\n");
    ErrReportFinish(report, "Exception", "here", 1, nullptr);
    ErrReportFree(report);
    OsCrashExit();
}
std::atomic<int> s_threadsStarted;
std::atomic<bool> s_threadsStop;

unsigned WaitForStop(ExeThread*) {
    s_threadsStarted.fetch_add(1);
    while (!s_threadsStop.load())
        OsSleep(1);
    return 0;
}

__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    if (s_never)
        return 0;
    return Recurse(depth + 1) + pad[0];
}

// Death tests re-run the program for each child, so a folder or log kept by an earlier test
// of this process never leaks into a child.
class ErrDeath : public ::testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

} // namespace

TEST_F(ErrDeath, FatalAssertionsWriteTheReportAndExitWithOne) {
    struct Case {
        const char* name;
        void (*fire)();
        const char* expr;
        const char* file;
        int line;
    } cases[] = {
        // The line of each case is the line of its assertion.
        // clang-format off
        {"assert", [] { ASSERT(1 + 1 == 3); }, "1 + 1 == 3", __FILE__, __LINE__},
        {"assertmsg", [] { ASSERTMSG(s_never, "Out of memory"); }, "Out of memory", __FILE__, __LINE__},
        {"fatal", [] { FATAL("!s_idleProcs.Count()"); }, "!s_idleProcs.Count()", __FILE__, __LINE__},
        {"nullpath", [] { ErrAssertFailed("result", nullptr, 7); }, "result",
         "p:\\code\\base\\os\\win32\\exe\\errdump\\ederror.cpp", 7},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = CaseFolder(c.name);
        EXPECT_EXIT(
            {
                UseFolder(dir);
                LogQueueOpen(0);
                LogMsgA(2, "logged before the %s", "assertion");
                c.fire();
            },
            ::testing::ExitedWithCode(1), Literal(std::string("Assertion: ") + c.expr));
        std::string text;
        ASSERT_TRUE(ReadReport(dir, &text)) << "no report in " << dir;
        const std::string crash = std::string("*--> Crash <--*\r\nAssertion: ") + c.expr + "\r\n" +
                                  c.file + "(" + std::to_string(c.line) + ")\r\n";
        EXPECT_EQ(text.rfind(crash, 0), 0u) << text.substr(0, 300);
        ExpectInOrder(text, COMMON_SECTIONS);
        ExpectInOrder(text, {"*--> Error Logs <--*\r\n(2) logged before the assertion\r\n"});
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF";
    }
}

TEST_F(ErrDeath, EachReportIsAppendedToTheLog) {
    const std::string dir = CaseFolder("append");
    for (int i = 0; i < 2; ++i)
        EXPECT_EXIT(
            {
                UseFolder(dir);
                FATAL("again");
            },
            ::testing::ExitedWithCode(1), "Assertion: again");
    std::string text;
    ASSERT_TRUE(ReadReport(dir, &text));
    EXPECT_EQ(text.find("*--> Crash <--*"), 0u);
    const size_t second = text.find("*--> Crash <--*", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.find("*--> Crash <--*", second + 1), std::string::npos);
}

TEST_F(ErrDeath, ReportTextIsCutAtItsLimit) {
    const std::string dir = CaseFolder("cut");
    EXPECT_EXIT(
        {
            UseFolder(dir);
            ErrAddReportSection("Big", std::string(600000, 'x').c_str());
            FATAL("big report");
        },
        ::testing::ExitedWithCode(1), "Assertion: big report");
    std::string text;
    ASSERT_TRUE(ReadReport(dir, &text));
    EXPECT_EQ(text.size(), ERR_REPORT_TEXT_BYTES - 1);
    EXPECT_EQ(text.rfind("*--> Crash <--*\r\nAssertion: big report\r\n", 0), 0u);
    ExpectInOrder(text, COMMON_SECTIONS);
    ExpectInOrder(text, {"*--> Big <--*\r\nxxxx"});
    EXPECT_EQ(text.back(), 'x');
}

TEST_F(ErrDeath, FaultsWriteAnExceptionReportAndExitWithOne) {
    struct Case {
        const char* name;
        void (*fire)();
        const char* crash;
    } cases[] = {
        {"read", [] { s_never = *reinterpret_cast<volatile int*>(uintptr_t(0x1230)); },
         "Exception: c0000005 \r\nMemory at address 00001230 could not be read\r\n"},
        {"write", [] { *reinterpret_cast<volatile int*>(uintptr_t(0x1238)) = 1; },
         "Exception: c0000005 \r\nMemory at address 00001238 could not be written\r\n"},
        {"divide",
         [] {
             asm volatile("xorl %%ecx, %%ecx\n\tdivl %%ecx" ::: "eax", "ecx", "edx");
         },
         "Exception: c0000094 \r\nApp: Hv\r\n"},
        {"illegal", [] { asm volatile("ud2"); }, "Exception: c000001d \r\nApp: Hv\r\n"},
        {"abort", [] { abort(); }, "Exception: 40000015 \r\nApp: Hv\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = CaseFolder(std::string("fault-") + c.name);
        EXPECT_EXIT(
            {
                UseFolder(dir);
                ErrInstallTopLevelFilter();
                LogQueueOpen(0);
                LogMsgA(2, "before the fault");
                ErrAddReportSection("Game Context", "MapId: 7");
                c.fire();
            },
            ::testing::ExitedWithCode(1), "Exception: ");
        std::string text;
        ASSERT_TRUE(ReadReport(dir, &text)) << "no report in " << dir;
        EXPECT_EQ(text.rfind(std::string("*--> Crash <--*\r\n") + c.crash, 0), 0u)
            << text.substr(0, 300);
        ExpectInOrder(text, COMMON_SECTIONS);
        ExpectInOrder(text, {"*--> Error Logs <--*\r\n(2) before the fault\r\n\r\n",
                             "*--> Game Context <--*\r\nMapId: 7\r\n"});
        // The walk starts at the faulting instruction.
        EXPECT_NE(text.find("*--> Trace <--*\r\nPc:" + RegisterText(text, "rip")),
                  std::string::npos)
            << text.substr(text.find("rip="), 60);
    }
}

TEST_F(ErrDeath, StackOverflowReportHasNoRegisterMemory) {
    const std::string dir = CaseFolder("overflow");
    EXPECT_EXIT(
        {
            UseFolder(dir);
            ErrInstallTopLevelFilter();
            Recurse(0);
        },
        ::testing::ExitedWithCode(1), "Exception: c00000fd");
    std::string text;
    ASSERT_TRUE(ReadReport(dir, &text));
    EXPECT_EQ(text.rfind("*--> Crash <--*\r\nException: c00000fd \r\nApp: Hv\r\n", 0), 0u);
    ExpectInOrder(text, COMMON_SECTIONS);
    // Straight from the flags line to the Code section.
    ExpectInOrder(text, {" efl=", "\r\n\r\n\r\n*--> Code <--*\r\n"});
    EXPECT_EQ(text.find("rax-32 "), std::string::npos);
    EXPECT_EQ(text.find("rsi+ 0 "), std::string::npos);
}

TEST_F(ErrDeath, BreakpointContinuesWithoutAReport) {
    const std::string dir = CaseFolder("breakpoint");
    EXPECT_EXIT(
        {
            UseFolder(dir);
            ErrInstallTopLevelFilter();
            asm volatile("int3");
            OsCrashWriteStderr("went on past the breakpoint\n");
            _exit(7);
        },
        ::testing::ExitedWithCode(7), "went on past the breakpoint");
    std::string text;
    EXPECT_FALSE(ReadReport(dir, &text)) << text.substr(0, 200);
}

TEST_F(ErrDeath, FaultInsideAReportEndsAtOnce) {
    const std::string dir = CaseFolder("nested");
    EXPECT_EXIT(
        {
            UseFolder(dir);
            ErrInstallTopLevelFilter();
            OsCrashEnter(); // as if this thread were writing a report already
            *reinterpret_cast<volatile int*>(uintptr_t(0x1230)) = 1;
        },
        ::testing::ExitedWithCode(1), "Fault while writing a crash report");
    std::string text;
    EXPECT_FALSE(ReadReport(dir, &text));
}

TEST_F(ErrDeath, ASignalSentWithKillIsReportedAsSent) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer delivers a sent signal inside its own interceptors, "
                    "where no report can be written";
#endif
    const std::string dir = CaseFolder("sent");
    EXPECT_EXIT(
        {
            UseFolder(dir);
            ErrInstallTopLevelFilter();
            SignalFromAnotherProcess(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "Exception: 40010005");
    std::string text;
    ASSERT_TRUE(ReadReport(dir, &text));
    EXPECT_EQ(
        text.rfind("*--> Crash <--*\r\nException: 40010005 \r\nSignal 11 sent by process ", 0), 0u)
        << text.substr(0, 300);
    EXPECT_EQ(text.find("Memory at address"), std::string::npos) << "a sent signal read nothing";
    ExpectInOrder(text, COMMON_SECTIONS);
}

TEST_F(ErrDeath, ASecondSignalKeepsTheReport) {
    const struct {
        const char* name;
        void (*interruption)();
        const char* stderrText;
        std::vector<std::string> logged;
    } cases[] = {
        {"a genuine fault writes what was gathered",
         [] { *reinterpret_cast<volatile int*>(uintptr_t(0x1240)) = 1; },
         "Fault while writing a crash report",
         {"*--> Crash <--*\r\n", "gathered before\r\n",
          "*--> Fault while writing this report <--*\r\n"}},
        {"a genuine abort writes what was gathered",
         [] { abort(); },
         "Fault while writing a crash report",
         {"gathered before\r\n", "*--> Fault while writing this report <--*\r\n"}},
        {"a fault sent by another process is ignored",
         [] { SignalFromAnotherProcess(SIGSEGV); },
         "",
         {"gathered before\r\n", "gathered after\r\n"}},
        {"an abort sent by another process is ignored",
         [] { SignalFromAnotherProcess(SIGABRT); },
         "",
         {"gathered before\r\n", "gathered after\r\n"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = CaseFolder("second-" + std::to_string(index++));
        EXPECT_EXIT(
            {
                UseFolder(dir);
                ErrInstallTopLevelFilter();
                InterruptedReport(c.interruption);
            },
            ::testing::ExitedWithCode(1), c.stderrText);
        std::string text;
        ASSERT_TRUE(ReadReport(dir, &text)) << "the report was lost";
        ExpectInOrder(text, c.logged);
    }
}

TEST_F(ErrDeath, ThreadReportShowsEveryListedThreadAndLetsThemGo) {
    const std::string dir = CaseFolder("threads");
    EXPECT_EXIT(
        {
            UseFolder(dir);
            OsThread* alpha = ExeThreadCreate(WaitForStop, nullptr, u"Alpha");
            OsThread* beta = ExeThreadCreate(WaitForStop, nullptr, u"Beta");
            while (s_threadsStarted.load() < 2)
                OsSleep(1);
            {
                CCritSectLock lock(ExeThreadListLock());
                ErrReportThreads(&ExeThreadList());
            }
            s_threadsStop.store(true);
            ExeThreadJoin(alpha);
            ExeThreadJoin(beta);
            OsCrashWriteStderr("threads went on\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "threads went on");
    std::string text;
    ASSERT_TRUE(ReadReport(dir, &text));
    EXPECT_EQ(text.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Hv\r\n", 0), 0u)
        << text.substr(0, 200);
    ExpectInOrder(text, {"*--> System <--*\r\n", "*--> AlphaThread 0x", "*--> Code <--*\r\n",
                         "*--> Trace <--*\r\nPc:", "*--> BetaThread 0x", "*--> Stack <--*\r\n"});
    EXPECT_EQ(text.find("Error Logs"), std::string::npos) << "the thread report has no log";
}

TEST_F(ErrDeath, LogPathThatWouldBeCutWritesNoFile) {
    // A data folder whose path fits, but not with the log's name after it.
    const std::string base = RunFolder() + "/";
    const size_t folderChars = 250; // "<base><padding>/Halvorn/"
    const std::string dir = base + std::string(folderChars - base.size() - 9, 'd');
    mkdir(dir.c_str(), 0700);
    EXPECT_EXIT(
        {
            UseFolder(dir);
            FATAL("long folder");
        },
        ::testing::ExitedWithCode(1), "Assertion: long folder");
    const std::string halvorn = dir + "/Halvorn";
    struct stat st;
    ASSERT_EQ(stat(halvorn.c_str(), &st), 0) << "the data folder itself is made";
    DIR* listing = opendir(halvorn.c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> files;
    while (dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
            files.push_back(entry->d_name);
    closedir(listing);
    EXPECT_TRUE(files.empty()) << "wrote " << files[0];
}
