// Helpers for the thread, timer and worker tests: a record of values that other threads
// add to, and a gate that holds a thread until the test opens it. Waits are for events,
// never for time; the limit only keeps a broken build from hanging the test run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/os/osthread.h"

class TestRecord {
public:
    // Notifies under the lock: a waiter that sees the value may destroy the record at once.
    void Add(int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(value);
        m_changed.notify_all();
    }
    std::vector<int> Values() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.size();
    }
    // True once count values are recorded.
    bool WaitCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1),
                                  [&] { return m_values.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_values;
};

class TestGate {
public:
    TestGate() : m_event(OsEventCreate(true, false)) {}
    ~TestGate() { OsEventClose(m_event); }
    TestGate(const TestGate&) = delete;
    TestGate& operator=(const TestGate&) = delete;
    void Open() { OsEventSet(m_event); }
    bool Wait() { return OsEventWait(m_event, 60000); }

private:
    OsEvent* m_event;
};
