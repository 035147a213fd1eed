#include "platform/os/ossignal.h"

#include <atomic>
#include <csignal>
#include <iterator>

#include <cerrno>
#include <cstdint>

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Stored from the handler: it must be lock-free to be safe there.
std::atomic<int> s_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> s_wakeFd{-1};

// Made once, before any handler can run: the handler itself may only write to it.
int WakeFd() {
    static const int fd = [] {
        int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        s_wakeFd.store(made, std::memory_order_relaxed);
        return made;
    }();
    return fd;
}

void OnQuitSignal(int sig) {
    if (s_quitSignal.exchange(sig, std::memory_order_relaxed)) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    int fd = s_wakeFd.load(std::memory_order_relaxed);
    if (fd < 0)
        return;
    int saved = errno;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(fd, &one, sizeof(one));
    errno = saved;
}

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP}; // by OsQuitSignal

int SignalNumber(OsQuitSignal which) {
    return which < std::size(QUIT_SIGNALS) ? QUIT_SIGNALS[which] : SIGTERM;
}

} // namespace

bool OsSignalQuitInstall() {
    WakeFd();
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : QUIT_SIGNALS) {
        if (sigaction(sig, &action, nullptr) != 0)
            return false;
    }
    return true;
}

bool OsSignalQuitRequested() {
    return s_quitSignal.load(std::memory_order_relaxed) != 0;
}

void OsSignalQuitClear() {
    s_quitSignal.store(0, std::memory_order_relaxed);
    int fd = WakeFd();
    uint64_t count;
    while (fd >= 0 && read(fd, &count, sizeof(count)) > 0) {
    }
}

int OsSignalQuitWakeFd() {
    return WakeFd();
}

bool OsSignalRaiseQuit(OsQuitSignal which) {
    return raise(SignalNumber(which)) == 0;
}

bool OsSignalSendQuit(int pid, OsQuitSignal which) {
    // 0 and negative ids name process groups, which a caller never means.
    if (pid <= 0)
        return false;
    return kill(pid_t(pid), SignalNumber(which)) == 0;
}
