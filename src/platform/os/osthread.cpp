#include "platform/os/osthread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

struct OsThread {
    pthread_t thread{};
    OsThreadProc proc = nullptr;
    void* param = nullptr;
    char name[16] = {};
    std::atomic<int> refs{2}; // the handle and the running thread
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool ended = false;
    unsigned exitCode = 0;
    std::atomic<uint32_t> systemId{0};
};

namespace {

// Kernel limit for thread names: 15 bytes and the terminator.
constexpr size_t THREAD_NAME_BYTES = 16;
constexpr unsigned MAX_WAIT_EVENTS = 8;

std::atomic<OsThreadCaptureHook> s_captureHook{nullptr};

void ReleaseThread(OsThread* thread) {
    if (thread->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete thread;
}

// Copies at most 15 bytes without splitting a UTF-8 sequence.
void CopyThreadName(char* dst, const char* src) {
    size_t n = src ? std::strlen(src) : 0;
    if (n >= THREAD_NAME_BYTES) {
        n = THREAD_NAME_BYTES - 1;
        while (n && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = 0;
}

void* ThreadMain(void* arg) {
    OsThread* thread = static_cast<OsThread*>(arg);
    thread->systemId.store(OsThreadCurrentSystemId(), std::memory_order_release);
    if (thread->name[0])
        pthread_setname_np(pthread_self(), thread->name);
    {
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->changed.wait(lock, [thread] { return thread->started; });
    }
    unsigned code = thread->proc(thread->param);
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->exitCode = code;
        thread->ended = true;
    }
    thread->changed.notify_all();
    ReleaseThread(thread);
    return nullptr;
}

// Every event shares one lock, so a wait on several events sees all their states at once.
// Each waiting thread has its own condition variable, hung on every event it waits for.
std::mutex& EventLock() {
    static std::mutex* lock = new std::mutex; // outlives threads still running at exit
    return *lock;
}

struct EventWaiter {
    std::condition_variable wake;
};

struct WaiterNode {
    EventWaiter* waiter;
    WaiterNode* next;
};

} // namespace

struct OsEvent {
    bool manualReset;
    bool signalled;
    WaiterNode* waiters; // guarded by EventLock
};

OsThread* OsThreadCreate(OsThreadProc proc, void* param, const char* name, bool held) {
    OsThread* thread = new OsThread;
    thread->proc = proc;
    thread->param = param;
    thread->started = !held;
    CopyThreadName(thread->name, name);
    int error = pthread_create(&thread->thread, nullptr, ThreadMain, thread);
    if (error) {
        delete thread;
        errno = error;
        return nullptr;
    }
    return thread;
}

void OsThreadStart(OsThread* thread) {
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->started = true;
    }
    thread->changed.notify_all();
}

bool OsThreadWait(OsThread* thread, uint32_t ms) {
    std::unique_lock<std::mutex> lock(thread->mutex);
    auto ended = [thread] { return thread->ended; };
    if (ms == OS_INFINITE) {
        thread->changed.wait(lock, ended);
        return true;
    }
    return thread->changed.wait_for(lock, std::chrono::milliseconds(ms), ended);
}

bool OsThreadExitCode(OsThread* thread, unsigned* code) {
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (!thread->ended)
        return false;
    *code = thread->exitCode;
    return true;
}

void OsThreadClose(OsThread* thread) {
    bool ended;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        ended = thread->ended;
    }
    // An ended thread is only returning from its start function: joining costs nothing.
    if (ended)
        pthread_join(thread->thread, nullptr);
    else
        pthread_detach(thread->thread);
    ReleaseThread(thread);
}

uint32_t OsThreadSystemId(OsThread* thread) {
    return thread->systemId.load(std::memory_order_acquire);
}

uint32_t OsThreadCurrentSystemId() {
    return uint32_t(syscall(SYS_gettid));
}

bool OsThreadSendSignal(OsThread* thread, int signal) {
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (thread->ended)
        return false;
    return pthread_kill(thread->thread, signal) == 0;
}

void OsSleep(uint32_t ms) {
    if (!ms) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void OsThreadSetCaptureHook(OsThreadCaptureHook hook) {
    s_captureHook.store(hook, std::memory_order_release);
}

bool OsThreadCaptureRegisters(OsThread* thread, void* registers, size_t bytes) {
    OsThreadCaptureHook hook = s_captureHook.load(std::memory_order_acquire);
    return hook && hook(thread, registers, bytes);
}

OsEvent* OsEventCreate(bool manualReset, bool signalled) {
    return new OsEvent{manualReset, signalled, nullptr};
}

void OsEventSet(OsEvent* event) {
    std::lock_guard<std::mutex> lock(EventLock());
    event->signalled = true;
    // Every waiter looks again; an auto-reset signal goes to whichever takes it first.
    for (WaiterNode* node = event->waiters; node; node = node->next)
        node->waiter->wake.notify_one();
}

void OsEventReset(OsEvent* event) {
    std::lock_guard<std::mutex> lock(EventLock());
    event->signalled = false;
}

bool OsEventWait(OsEvent* event, uint32_t ms) {
    OsEvent* const events[1] = {event};
    return OsEventWaitAny(events, 1, ms) == 0;
}

int OsEventWaitAny(OsEvent* const events[], unsigned count, uint32_t ms) {
    if (!count || count > MAX_WAIT_EVENTS)
        return OS_WAIT_TIMEOUT;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    EventWaiter waiter;
    WaiterNode nodes[MAX_WAIT_EVENTS];
    std::unique_lock<std::mutex> lock(EventLock());
    for (;;) {
        for (unsigned i = 0; i < count; ++i) {
            if (events[i]->signalled) {
                if (!events[i]->manualReset)
                    events[i]->signalled = false;
                return int(i);
            }
        }
        if (!ms)
            return OS_WAIT_TIMEOUT;
        for (unsigned i = 0; i < count; ++i) {
            nodes[i] = {&waiter, events[i]->waiters};
            events[i]->waiters = &nodes[i];
        }
        bool timedOut = false;
        if (ms == OS_INFINITE)
            waiter.wake.wait(lock);
        else
            timedOut = waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout;
        for (unsigned i = 0; i < count; ++i) {
            WaiterNode** link = &events[i]->waiters;
            while (*link != &nodes[i])
                link = &(*link)->next;
            *link = nodes[i].next;
        }
        if (timedOut) {
            // A signal that raced the time-out still counts.
            for (unsigned i = 0; i < count; ++i) {
                if (events[i]->signalled) {
                    if (!events[i]->manualReset)
                        events[i]->signalled = false;
                    return int(i);
                }
            }
            return OS_WAIT_TIMEOUT;
        }
    }
}

void OsEventClose(OsEvent* event) {
    delete event;
}
