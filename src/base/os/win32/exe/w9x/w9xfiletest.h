// Helpers for the worker file tests: their folder (TestFiles) and a recorder of the
// notifications a file receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osfoldertest.h"

struct TestNote {
    unsigned code;
    unsigned result;
    uint32_t key;
    void* user;
};

class TestNotes {
public:
    static void Proc(ExeFile*, unsigned code, ExeFileNotifyRecord* record, void** context) {
        static_cast<TestNotes*>(*context)->Add({code, record->result, record->key, record->user});
    }
    void Add(const TestNote& note) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.push_back(note);
        m_changed.notify_all();
    }
    // The first count notes, once they are there (the limit only stops a broken build).
    std::vector<TestNote> Wait(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_notes.size() >= count; });
        return m_notes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TestNote> m_notes;
};
