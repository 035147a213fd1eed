#include "base/os/win32/exe/exethread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetest.h"
#include "base/rtl/str.h"

namespace {

struct Probe {
    TestGate release;
    TestGate entered;
    ExeThread* record = nullptr;
    char osName[32] = {};
};

unsigned ProbeProc(ExeThread* thread) {
    auto* probe = static_cast<Probe*>(thread->param);
    probe->record = thread;
    pthread_getname_np(pthread_self(), probe->osName, sizeof(probe->osName));
    probe->entered.Open();
    probe->release.Wait();
    return 0;
}

struct Found {
    const ExeThread* record;
    bool listed;
    char16_t name[EXE_THREAD_NAME_CHARS];
};

void FindRecord(ExeThread* thread, void* param) {
    auto* found = static_cast<Found*>(param);
    if (thread == found->record) {
        found->listed = true;
        StrCopy(found->name, thread->name, EXE_THREAD_NAME_CHARS);
    }
}

} // namespace

TEST(ExeThread, ListedWhileRunningWithItsNameCut) {
    Probe probe;
    const uint32_t started = ExeGetIoPerfCounter(IOPERF_THREADS_STARTED);
    OsThread* handle = ExeThreadCreate(ProbeProc, &probe, u"ABCDEFGHIJKLMNOPQRST");
    ASSERT_TRUE(probe.entered.Wait());

    EXPECT_EQ(ExeGetIoPerfCounter(IOPERF_THREADS_STARTED), started + 1);
    EXPECT_GE(ExeThreadLiveCount(), 1u);
    Found found = {probe.record, false, {}};
    ExeThreadListWalk(FindRecord, &found);
    EXPECT_TRUE(found.listed);
    EXPECT_EQ(StrCmp(found.name, u"ABCDEFGHIJKLMNO"), 0) << "name not cut to 15 characters";
    EXPECT_STREQ(probe.osName, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(probe.record->handle, handle);
    EXPECT_EQ(probe.record->reserved, 0xFFFFFFFFu);

    probe.release.Open();
    ExeThreadJoin(handle);
    found = {probe.record, false, {}};
    ExeThreadListWalk(FindRecord, &found);
    EXPECT_FALSE(found.listed) << "an ended thread is still listed";
}

TEST(ExeThread, ProcedureResultIsTheExitCode) {
    auto proc = [](ExeThread* thread) -> unsigned {
        return *static_cast<unsigned*>(thread->param) * 2;
    };
    unsigned value = 21;
    OsThread* handle = ExeThreadCreate(proc, &value, u"Answer");
    ASSERT_TRUE(OsThreadWait(handle, OS_INFINITE));
    unsigned code = 0;
    EXPECT_TRUE(OsThreadExitCode(handle, &code));
    EXPECT_EQ(code, 42u);
    OsThreadClose(handle);
}

TEST(ExeThread, ListLockGuardsTheWalk) {
    // The watchdog holds the lock while it reads the list; a thread ending meanwhile
    // waits for it before it unlinks its record.
    Probe probe;
    OsThread* handle = ExeThreadCreate(ProbeProc, &probe, u"Locked");
    ASSERT_TRUE(probe.entered.Wait());
    ExeThreadListLock().Enter();
    probe.release.Open();
    bool listed = false;
    for (const ExeThread* t = ExeThreadList().Head(); t; t = ExeThreadList().Next(t))
        listed |= t == probe.record;
    EXPECT_TRUE(listed);
    EXPECT_FALSE(OsThreadWait(handle, 0)) << "a thread ended while the list was locked";
    ExeThreadListLock().Leave();
    ExeThreadJoin(handle);
}
