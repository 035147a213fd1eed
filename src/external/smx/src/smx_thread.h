// The library's worker threads and its counting semaphore. A Thread runs its callback (or
// its own threadBody) pass after pass, waiting on its wake semaphore before each pass
// when it has one; closeThread returns only after the worker has left its loop and ended.
#pragma once

#include "external/smx/src/smx_result.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Smx {

struct OsThreadHandle;

constexpr int32_t METERED_MAXIMUM = 65535;
constexpr uint32_t METERED_TIMEOUT = 258; // wait: the time-out passed
constexpr uint32_t METERED_INFINITE = 0xFFFFFFFF;
constexpr unsigned THREAD_NAME_BYTES = 256;

class MeteredSection {
public:
    // clang-format off
    // Null when refused: maximum not positive, initial outside 0..maximum, a name over 128 characters.
    static MeteredSection* create(int32_t initial, int32_t maximum, const char* name);
    uint32_t wait(uint32_t timeoutMs);               // 0 with one count taken, or METERED_TIMEOUT
    bool     release(int32_t count, int32_t* previous); // false when the maximum would be passed
    void     close();                                // frees the semaphore; nobody may wait on it
    // clang-format on

private:
    MeteredSection(int32_t initial, int32_t maximum) : m_available(initial), m_maximum(maximum) {}

    std::mutex m_lock;
    std::condition_variable m_signal;
    int32_t m_waiting = 0;
    int32_t m_available;
    int32_t m_maximum;
};

using ThreadCallback = void (*)(void* arg);

class Thread {
public:
    Thread();
    virtual ~Thread();
    virtual Result threadBody() { return ResultOk; } // one pass when no callback is given

    // clang-format off
    // Starts the worker; priority -2..3 (else 37); returns once the worker runs.
    Result initThread(const char* name, ThreadCallback callback, void* arg, int priority, void* stack,
                      uint32_t stackSize, bool wakeSemaphore, uint32_t sleepMs);
    Result closeThread();                  // stops the worker and waits for its end; 0 when not running
    Result wakeThread();                   // one more pass for a worker with a wake semaphore
    bool   isRunning() const { return m_running.load(std::memory_order_acquire); }
    const char* name() const { return m_name; }
    // clang-format on

private:
    static unsigned entry(void* self);

    char m_name[THREAD_NAME_BYTES];
    OsThreadHandle* m_handle;
    std::atomic<bool> m_running;
    void* m_arg;
    MeteredSection* m_wakeSemaphore;
    MeteredSection* m_endSemaphore; // made by closeThread before it clears m_running
    ThreadCallback m_callback;
    uint32_t m_sleepMs;
};

} // namespace Smx
