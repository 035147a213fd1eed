#include "platform/audio/audiotimer.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Timer {
    uint32_t id = 0;
    uint32_t period = 1;
    AudioTimerProc proc = nullptr;
    void* user = nullptr;
    uint32_t due = 0;
    bool stop = false;
    bool detached = false; // killed by its own pass: the loop frees it on the way out
    std::thread thread;
};

struct Clock {
    std::mutex lock;
    std::condition_variable changed;
    bool manual = false;
    uint32_t manualMs = 0;
    uint32_t nextId = 1;
    std::list<std::unique_ptr<Timer>> timers;
};

Clock& TheClock() {
    static Clock clock;
    return clock;
}

uint32_t RealMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t NowLocked(const Clock& clock) {
    return clock.manual ? clock.manualMs : RealMs();
}

// Due when the clock has reached the mark; compared as a signed distance so the clock may wrap.
bool Reached(uint32_t now, uint32_t mark) {
    return int32_t(now - mark) >= 0;
}

void TimerLoop(Timer* timer) {
    Clock& clock = TheClock();
    std::unique_lock<std::mutex> guard(clock.lock);
    while (!timer->stop) {
        const uint32_t now = NowLocked(clock);
        if (Reached(now, timer->due)) {
            guard.unlock();
            timer->proc(timer->id, timer->user);
            guard.lock();
            timer->due += timer->period;
            clock.changed.notify_all();
            continue;
        }
        if (clock.manual)
            clock.changed.wait(guard);
        else
            clock.changed.wait_for(guard, std::chrono::milliseconds(timer->due - now));
    }
    if (timer->detached) {
        guard.unlock();
        delete timer;
    }
}

bool AllCaughtUp(const Clock& clock) {
    for (const auto& timer : clock.timers)
        if (!timer->stop && Reached(clock.manualMs, timer->due))
            return false;
    return true;
}

} // namespace

uint32_t AudioTimeGetTime() {
    Clock& clock = TheClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    return NowLocked(clock);
}

void AudioClockSetManual(bool manual, uint32_t startMs) {
    Clock& clock = TheClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.manual = manual;
    clock.manualMs = startMs;
    // Timers restart their period from the new clock rather than catching up a jump.
    const uint32_t now = NowLocked(clock);
    for (auto& timer : clock.timers)
        timer->due = now + timer->period;
    clock.changed.notify_all();
}

bool AudioClockIsManual() {
    Clock& clock = TheClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    return clock.manual;
}

void AudioClockAdvance(uint32_t ms) {
    Clock& clock = TheClock();
    std::unique_lock<std::mutex> guard(clock.lock);
    if (!clock.manual)
        return;
    clock.manualMs += ms;
    clock.changed.notify_all();
    clock.changed.wait(guard, [&] { return AllCaughtUp(clock); });
}

uint32_t AudioTimerSetEvent(uint32_t periodMs, AudioTimerProc proc, void* user) {
    if (!proc)
        return 0;
    Clock& clock = TheClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    auto timer = std::make_unique<Timer>();
    timer->id = clock.nextId++;
    if (!clock.nextId)
        clock.nextId = 1;
    timer->period = periodMs ? periodMs : 1;
    timer->proc = proc;
    timer->user = user;
    timer->due = NowLocked(clock) + timer->period;
    timer->thread = std::thread(TimerLoop, timer.get());
    const uint32_t id = timer->id;
    clock.timers.push_back(std::move(timer));
    return id;
}

bool AudioTimerKillEvent(uint32_t id) {
    Clock& clock = TheClock();
    std::unique_ptr<Timer> found;
    {
        std::lock_guard<std::mutex> guard(clock.lock);
        for (auto it = clock.timers.begin(); it != clock.timers.end(); ++it) {
            if ((*it)->id != id)
                continue;
            found = std::move(*it);
            clock.timers.erase(it);
            break;
        }
        if (!found)
            return false;
        found->stop = true;
        clock.changed.notify_all();
        // A pass that kills its own timer cannot wait for itself.
        if (found->thread.get_id() == std::this_thread::get_id()) {
            found->detached = true;
            found->thread.detach();
            found.release();
            return true;
        }
    }
    found->thread.join();
    return true;
}
