// Helpers for the worker file tests: a folder of their own under the test process's
// folder, paths in both grammars, and a recorder of the notifications a file receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/ospath.h"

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

// A folder for one test: host path and program path.
struct TestFolder {
    explicit TestFolder(const char* name) {
        const char* base = std::getenv("HV_TEST_DIR");
        host = std::string(base ? base : "/tmp") + "/" + name;
        mkdir(host.c_str(), 0777);
    }
    std::string Host(const char* file) const { return host + "/" + file; }
    std::u16string Path(const char* file) const {
        char16_t path[MAX_PATH];
        OsPathFromPosix(path, MAX_PATH, Host(file).c_str());
        return path;
    }
    void Put(const char* file, const std::string& bytes) const {
        std::ofstream(Host(file), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Get(const char* file) const {
        std::ifstream in(Host(file), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string host;
};
