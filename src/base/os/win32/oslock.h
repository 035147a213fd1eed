// The process-wide lock object: a status word, a semaphore (count 0, at most 1024) and an
// auto-reset event. The program keeps one for its whole life; it must be idle (status 0)
// when it is destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>

class COsLock {
public:
    COsLock();  // creates the semaphore and the event, both unsignalled
    ~COsLock(); // fatal when the status word is not 0

    COsLock(const COsLock&) = delete;
    COsLock& operator=(const COsLock&) = delete;

private:
    // Auto-reset event: a wait consumes the signal.
    struct Event {
        std::mutex mutex;
        std::condition_variable changed;
        bool signalled = false;
    };

    uint32_t m_status = 0;
    std::counting_semaphore<1024> m_semaphore{0};
    Event m_event;

    friend struct COsLockTestAccess;
};
