#include "base/os/win32/exe/exeio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/rtl/log.h"
#include "base/rtl/str.h"

TEST(ExeIo, MapLastError) {
    struct Case {
        int error;
        unsigned code;
        bool logged;
    } cases[] = {
        {0, 0, false},           {ENOENT, 2, false},
        {ENOTDIR, 3, false},     {ENAMETOOLONG, 3, false},
        {ENETUNREACH, 3, false}, {EHOSTUNREACH, 3, false},
        {EACCES, 4, false},      {EPERM, 4, false},
        {EEXIST, 4, false},      {EBUSY, 5, false},
        {EWOULDBLOCK, 5, false}, {EIO, 3, true},
    };
    for (const Case& c : cases) {
        LogQueue* log = LogQueueOpen(0);
        errno = c.error;
        EXPECT_EQ(ExeMapLastError(), c.code) << "errno " << c.error;
        int severity;
        const char16_t* line = LogQueuePop(log, &severity);
        if (c.logged) {
            char16_t expected[64];
            StrPrintf(expected, 64, u"Unexpected Win32 error [%#x]", unsigned(c.error));
            ASSERT_NE(line, nullptr) << "errno " << c.error;
            EXPECT_EQ(StrCmp(line, expected), 0);
            EXPECT_EQ(severity, 1);
        } else {
            EXPECT_EQ(line, nullptr) << "errno " << c.error << " logged";
        }
        LogQueueClose(log);
    }
}

TEST(ExeIo, PerfCounters) {
    const uint32_t before = ExeGetIoPerfCounter(16);
    ExeIoPerfAdd(16, 3);
    EXPECT_EQ(ExeIoPerfCounter(16), before + 3);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ExeGetIoPerfCounter(NUM_IOPERF_COUNTERS), "Assertion: id < NUM_IOPERF_COUNTERS\n");
}

TEST(ExeIo, FatalFormatsAtMost255Characters) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ExeFatal("CreateEvent %u", 87u), "Assertion: CreateEvent 87\n");
    const std::string longText(300, 'x');
    EXPECT_DEATH(ExeFatal("%s", longText.c_str()), "Assertion: x{255}\n");
}

TEST(ExeIo, CanWaitMark) {
    ExeAssertCanWait(); // every thread may wait by default
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ExeSetCanWait(false);
            ExeAssertCanWait();
        },
        "Assertion: AssertCanWait\n");
}

TEST(ExeIo, WrappersCheckTheirArguments) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char buffer[4];
    auto notify = [](ExeFile*, unsigned, ExeFileNotifyRecord*, void**) {};
    unsigned error;
    EXPECT_DEATH(ExeFileRead(nullptr, 0, buffer, 4, 0, nullptr), "Assertion: file\n");
    EXPECT_DEATH(ExeFileWrite(reinterpret_cast<ExeFile*>(buffer), 0, nullptr, 4, 0, nullptr),
                 "Assertion: buffer\n");
    EXPECT_DEATH(ExeFileRead(reinterpret_cast<ExeFile*>(buffer), 0, buffer, 0, 0, nullptr),
                 "Assertion: bytes\n");
    EXPECT_DEATH(ExeFileOpen(nullptr, notify, &error, 0, nullptr, nullptr, nullptr),
                 "Assertion: fullPath\n");
    EXPECT_DEATH(ExeFileOpen(u"C:\\a", nullptr, &error, 0, nullptr, nullptr, nullptr),
                 "Assertion: notifyProc\n");
    EXPECT_DEATH(ExeFileOpen(u"C:\\a", notify, nullptr, 0, nullptr, nullptr, nullptr),
                 "Assertion: error\n");
    EXPECT_DEATH(ExeFileOpen(u"C:\\a\\..\\b", notify, &error, 0, nullptr, nullptr, nullptr),
                 "Assertion: !StrCmpI\\(fullPath, temp\\)\n");
}

TEST(ExeIo, MissingFolderIsAPathNotFound) {
    auto fileNotify = [](ExeFile*, unsigned, ExeFileNotifyRecord*, void**) {};
    unsigned error = 0;
    uint64_t size = 0;
    EXPECT_EQ(ExeFileOpen(u"C:\\Halvorn-missing-folder\\Hv.dat", fileNotify, &error,
                          IO_FILE_OPEN_WRITE, nullptr, &size, nullptr),
              nullptr);
    EXPECT_EQ(error, 3u) << "a missing folder is a path that was not found";
    ExeIoShutdown();
}

TEST(ExeIo, ShutdownRequiresEveryNotifyProcRemoved) {
    auto first = [](ExeSocket*, unsigned, void*, uintptr_t*) { return true; };
    auto second = [](ExeSocket*, unsigned, void*, uintptr_t*) { return false; };
    ExeIoInitialize();
    ExeNotifyProcAdd(first);
    ExeNotifyProcAdd(second);
    ExeNotifyProcAdd(first);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ExeIoShutdown(), "Assertion: NotifyProc\n");
    ExeNotifyProcRemove(first);
    ExeNotifyProcRemove(second);
    // One of the two adds of the first is still registered.
    EXPECT_DEATH(ExeIoShutdown(), "Assertion: NotifyProc\n");
    ExeNotifyProcRemove(first);
    EXPECT_DEATH(ExeNotifyProcRemove(first), "Assertion: NotifyProc\n");
    ExeIoShutdown(); // clean once every procedure is gone
}
