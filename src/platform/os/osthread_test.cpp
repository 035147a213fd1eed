#include "platform/os/osthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace {

struct NameProbe {
    char name[32];
};

unsigned ReadOwnName(void* param) {
    auto* probe = static_cast<NameProbe*>(param);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    return 7;
}

unsigned WaitOnEvent(void* param) {
    return OsEventWait(static_cast<OsEvent*>(param), OS_INFINITE);
}

} // namespace

TEST(OsThread, NameIsCutWithoutSplittingCharacters) {
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"W9xWorker", "W9xWorker"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
        // 14 ASCII bytes and a two-byte character would need 16 bytes: the character goes.
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
    };
    for (const Case& c : cases) {
        NameProbe probe = {};
        OsThread* thread = OsThreadCreate(ReadOwnName, &probe, c.given, false);
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(OsThreadWait(thread, OS_INFINITE));
        unsigned code = 0;
        EXPECT_TRUE(OsThreadExitCode(thread, &code));
        EXPECT_EQ(code, 7u);
        OsThreadClose(thread);
        EXPECT_STREQ(probe.name, c.expected) << c.given;
    }
}

TEST(OsThread, HeldThreadRunsOnlyAfterStart) {
    std::atomic<bool> ran{false};
    auto proc = [](void* param) -> unsigned {
        static_cast<std::atomic<bool>*>(param)->store(true);
        return 0;
    };
    OsThread* thread = OsThreadCreate(proc, &ran, "held", true);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(OsThreadWait(thread, 0));
    EXPECT_FALSE(ran.load());
    unsigned code;
    EXPECT_FALSE(OsThreadExitCode(thread, &code));
    OsThreadStart(thread);
    EXPECT_TRUE(OsThreadWait(thread, OS_INFINITE));
    EXPECT_TRUE(ran.load());
    OsThreadClose(thread);
}

TEST(OsThread, CaptureNeedsAHook) {
    OsEvent* release = OsEventCreate(true, false);
    OsThread* thread = OsThreadCreate(WaitOnEvent, release, "capture", false);
    char registers[16];
    EXPECT_FALSE(OsThreadCaptureRegisters(thread, registers, sizeof(registers)));
    OsThreadSetCaptureHook([](OsThread*, void* out, size_t bytes) {
        std::memset(out, 0xAB, bytes);
        return true;
    });
    EXPECT_TRUE(OsThreadCaptureRegisters(thread, registers, sizeof(registers)));
    EXPECT_EQ(uint8_t(registers[15]), 0xAB);
    OsThreadSetCaptureHook(nullptr);
    OsEventSet(release);
    OsThreadWait(thread, OS_INFINITE);
    EXPECT_FALSE(OsThreadSendSignal(thread, 0));
    OsThreadClose(thread);
    OsEventClose(release);
}

TEST(OsEvent, ResetKinds) {
    struct Case {
        bool manual;
        bool secondWait; // a second wait after one signal
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        OsEvent* event = OsEventCreate(c.manual, false);
        EXPECT_FALSE(OsEventWait(event, 0));
        EXPECT_FALSE(OsEventWait(event, 5)); // nothing can set it: a time-out
        OsEventSet(event);
        EXPECT_TRUE(OsEventWait(event, 0));
        EXPECT_EQ(OsEventWait(event, 0), c.secondWait) << "manual " << c.manual;
        OsEventReset(event);
        EXPECT_FALSE(OsEventWait(event, 0));
        OsEventClose(event);
    }
}

TEST(OsEvent, WaitAnyReportsFirstSignalled) {
    OsEvent* events[3] = {OsEventCreate(true, false), OsEventCreate(false, false),
                          OsEventCreate(false, false)};
    EXPECT_EQ(OsEventWaitAny(events, 3, 0), OS_WAIT_TIMEOUT);
    OsEventSet(events[2]);
    OsEventSet(events[1]);
    EXPECT_EQ(OsEventWaitAny(events, 3, OS_INFINITE), 1);
    EXPECT_EQ(OsEventWaitAny(events, 3, OS_INFINITE), 2);
    EXPECT_EQ(OsEventWaitAny(events, 3, 0), OS_WAIT_TIMEOUT);
    OsEventSet(events[0]);
    EXPECT_EQ(OsEventWaitAny(events, 3, 0), 0);
    EXPECT_EQ(OsEventWaitAny(events, 3, 0), 0); // manual reset stays signalled
    for (OsEvent* event : events)
        OsEventClose(event);
}

TEST(OsEvent, SetFromAnotherThreadReleasesWaiter) {
    OsEvent* events[2] = {OsEventCreate(false, false), OsEventCreate(false, false)};
    int index = -2;
    std::thread waiter([&] { index = OsEventWaitAny(events, 2, OS_INFINITE); });
    OsEventSet(events[1]);
    waiter.join();
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(OsEventWait(events[1], 0)); // the waiter consumed the signal
    EXPECT_FALSE(OsEventWait(events[0], 0));
    for (OsEvent* event : events)
        OsEventClose(event);
}
