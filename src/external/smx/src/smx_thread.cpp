#include "external/smx/src/smx_thread.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"

#include <chrono>
#include <new>

namespace Smx {

MeteredSection* MeteredSection::create(int32_t initial, int32_t maximum, const char* name) {
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return nullptr;
    if (name) {
        unsigned length = 0;
        while (name[length] && length <= 128)
            ++length;
        if (length > 128)
            return nullptr;
    }
    void* memory = Pool().Alloc(sizeof(MeteredSection));
    if (!memory)
        return nullptr;
    return new (memory) MeteredSection(initial, maximum);
}

uint32_t MeteredSection::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_available <= 0) {
        ++m_waiting;
        if (timeoutMs == METERED_INFINITE) {
            m_signal.wait(guard);
        } else if (m_signal.wait_until(guard, deadline) == std::cv_status::timeout &&
                   m_available <= 0) {
            --m_waiting;
            return METERED_TIMEOUT;
        }
        --m_waiting;
    }
    --m_available;
    return 0;
}

bool MeteredSection::release(int32_t count, int32_t* previous) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (previous)
        *previous = m_available;
    if (count < 0 || count > m_maximum - m_available)
        return false;
    m_available += count;
    // Each count wakes at most one waiter; a woken waiter that finds none left waits again.
    for (int32_t woken = 0; woken < count && woken < m_waiting; ++woken)
        m_signal.notify_one();
    return true;
}

void MeteredSection::close() {
    this->~MeteredSection();
    Pool().Free(this);
}

Thread::Thread()
    : m_name{}, m_handle(nullptr), m_running(false), m_arg(nullptr), m_wakeSemaphore(nullptr),
      m_endSemaphore(nullptr), m_callback(nullptr), m_sleepMs(0) {}

Thread::~Thread() {
    closeThread();
}

Result Thread::initThread(const char* name, ThreadCallback callback, void* arg, int priority,
                          void* stack, uint32_t stackSize, bool wakeSemaphore, uint32_t sleepMs) {
    m_callback = callback;
    m_arg = arg;
    m_sleepMs = sleepMs;
    m_running.store(false, std::memory_order_relaxed);
    if (priority < -2 || priority > 3)
        return ResultInvalidParam;
    if (wakeSemaphore) {
        const Result result = OsSemaphoreCreate(&m_wakeSemaphore);
        if (result != ResultOk)
            return result;
    }
    const char* source = name ? name : "?????";
    unsigned length = 0;
    while (source[length] && length < THREAD_NAME_BYTES - 1) {
        m_name[length] = source[length];
        ++length;
    }
    m_name[length] = 0;
    const Result result =
        OsThreadCreate(m_name, entry, this, priority, stack, stackSize, &m_handle);
    if (result != ResultOk) {
        if (m_wakeSemaphore)
            OsSemaphoreFree(m_wakeSemaphore);
        m_wakeSemaphore = nullptr;
        m_handle = nullptr;
        return result;
    }
    while (!isRunning())
        OsSleep(1);
    return ResultOk;
}

Result Thread::closeThread() {
    if (!isRunning())
        return ResultOk;
    Result result = OsSemaphoreCreate(&m_endSemaphore);
    if (result != ResultOk)
        return result;
    m_running.store(false, std::memory_order_release);
    if (m_wakeSemaphore)
        OsSemaphoreSignal(m_wakeSemaphore);
    OsSemaphoreWait(m_endSemaphore);
    // The worker may still be leaving release(): only its end makes the semaphores safe to free.
    OsThreadClose(m_handle);
    m_handle = nullptr;
    OsSemaphoreFree(m_endSemaphore);
    m_endSemaphore = nullptr;
    if (m_wakeSemaphore)
        OsSemaphoreFree(m_wakeSemaphore);
    m_wakeSemaphore = nullptr;
    return ResultOk;
}

Result Thread::wakeThread() {
    if (m_wakeSemaphore)
        OsSemaphoreSignal(m_wakeSemaphore);
    return ResultOk;
}

unsigned Thread::entry(void* param) {
    Thread* self = static_cast<Thread*>(param);
    uint32_t id = 0;
    OsThreadGetCurrentId(&id);
    Pool().ThreadSlot(id);
    self->m_running.store(true, std::memory_order_release);
    do {
        if (self->m_wakeSemaphore)
            OsSemaphoreWait(self->m_wakeSemaphore);
        if (!self->isRunning())
            break;
        if (self->m_callback)
            self->m_callback(self->m_arg);
        else
            self->threadBody();
        if (self->m_sleepMs)
            OsSleep(self->m_sleepMs);
    } while (self->isRunning());
    Pool().ReleaseThreadSlot(id);
    OsSemaphoreSignal(self->m_endSemaphore);
    return 0;
}

} // namespace Smx
