// The program run as a child process by the end-to-end tests. A run is owned: one the test did
// not wait for (a failed check returned early) is told to quit and reaped when its owner goes,
// so no run outlives its test.
#pragma once

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/os/osproc.h"
#include "platform/os/ossignal.h"

namespace mainruntest {

// Only a broken run comes near this; a working one is done long before, even on a machine
// loaded far past its cores.
constexpr auto EXIT_LIMIT = std::chrono::seconds(300);
// A run told to quit that has not ended by then hung in its shutdown and is killed.
constexpr auto KILL_GRACE = std::chrono::seconds(30);

// How a waited child ended; hadToBeStopped when it did not end by itself within the limit.
struct ExitResult {
    bool waited = false;
    int code = -2;
    bool hadToBeStopped = false;
};

// Waits for a child; one that does not end by itself within limit is told to quit, which the
// result reports, and killed when that does not end it either, so the wait always returns.
// No pid (a spawn that failed) is not waited: a wait for -1 would take any child.
inline ExitResult WaitExit(int pid, std::chrono::seconds limit = EXIT_LIMIT) {
    if (pid <= 0)
        return {};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool stopped = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, limit, [&] { return finished; }))
            return;
        stopped = true;
        OsSignalSendQuit(pid, OS_QUIT_SIGNAL_TERMINATE);
        if (!done.wait_for(lock, KILL_GRACE, [&] { return finished; }))
            kill(pid, SIGKILL);
    });
    ExitResult result;
    result.waited = OsProcWait(pid, &result.code);
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    guard.join();
    result.hadToBeStopped = stopped;
    return result;
}

// A started child (a pid of 0 or less: none started). Wait hands it to the test; otherwise the
// owner tells it to quit and reaps it.
class ChildRun {
public:
    explicit ChildRun(int pid) : m_pid(pid) {}
    ChildRun(ChildRun&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    ChildRun& operator=(ChildRun&&) = delete;
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun() {
        if (m_pid <= 0)
            return;
        OsSignalSendQuit(m_pid, OS_QUIT_SIGNAL_TERMINATE);
        WaitExit(m_pid, KILL_GRACE);
    }

    int Pid() const { return m_pid; }
    // The test's own wait; afterwards the owner has nothing left to end.
    ExitResult Wait(std::chrono::seconds limit = EXIT_LIMIT) {
        return WaitExit(std::exchange(m_pid, -1), limit);
    }

private:
    int m_pid;
};

} // namespace mainruntest
