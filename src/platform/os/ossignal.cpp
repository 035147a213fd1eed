#include "platform/os/ossignal.h"

#include <atomic>
#include <csignal>
#include <iterator>

#include <signal.h>
#include <sys/types.h>

namespace {

// Stored from the handler: it must be lock-free to be safe there.
std::atomic<int> s_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnQuitSignal(int sig) {
    if (s_quitSignal.exchange(sig, std::memory_order_relaxed)) {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP}; // by OsQuitSignal

int SignalNumber(OsQuitSignal which) {
    return which < std::size(QUIT_SIGNALS) ? QUIT_SIGNALS[which] : SIGTERM;
}

} // namespace

bool OsSignalQuitInstall() {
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
