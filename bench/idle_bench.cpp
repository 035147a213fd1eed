// The game loop while nothing happens: an interactive event context at 60 frames a second
// whose handlers do nothing, run by the platform's idle procedure on the worker threads.
// Counters: the median and the spread of the tick period, and the process's CPU time as a
// share of one core. There is no anchor: the goals are the frame period itself and a CPU
// share near zero.
#include "base/os/win32/exe/exeio.h"
#include "engine/event/eventapi.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned IDLE_TICKS = 240; // four seconds at 60 frames a second
constexpr uint32_t IDLE_FRAME_RATE = 60;

struct Ticks {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
};

Ticks& TickLog() {
    static Ticks s_ticks;
    return s_ticks;
}

void RecordTicks(const EventDispatchRecord* record, const void*) {
    if (record->id == EVENT_START) {
        EventRegisterHandler(EVENT_TICK, RecordTicks, 0);
        return;
    }
    Ticks& ticks = TickLog();
    std::lock_guard<std::mutex> lock(ticks.mutex);
    ticks.times.push_back(std::chrono::steady_clock::now());
    if (ticks.times.size() == IDLE_TICKS)
        EventContextQuit(); // the platform's run ends with the last context
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_IdleLoop(benchmark::State& state) {
    EventSetFrameRate(IDLE_FRAME_RATE);
    std::vector<double> periods;
    double cpuSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        Ticks& ticks = TickLog();
        {
            std::lock_guard<std::mutex> lock(ticks.mutex);
            ticks.times.clear();
        }
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        EventContextCreate(RecordTicks, 0, nullptr, nullptr);
        ExeRun(); // as the program's main thread does, until the last context has ended
        std::unique_lock<std::mutex> lock(ticks.mutex);
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        wallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        for (size_t i = 1; i < ticks.times.size(); ++i)
            periods.push_back(
                std::chrono::duration<double, std::milli>(ticks.times[i] - ticks.times[i - 1])
                    .count());
    }
    if (periods.empty()) {
        state.SkipWithError("the context did not tick");
        return;
    }
    std::sort(periods.begin(), periods.end());
    state.counters["period_median_ms"] = periods[periods.size() / 2];
    state.counters["period_p05_ms"] = periods[periods.size() / 20];
    state.counters["period_p95_ms"] = periods[periods.size() * 19 / 20];
    state.counters["cpu_share_of_core"] = cpuSeconds / wallSeconds;
    state.counters["ticks"] = double(periods.size() + 1);
}

} // namespace

BENCHMARK(BM_IdleLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
