// Times the project's code and its anchor back to back inside every iteration, alternating
// which goes first, so a busy machine slows both alike. Report puts the speeds and their
// ratio (project speed / anchor speed: above 1 the project is faster) into the counters.
// Wall time by default; BENCH_THREAD_CPU times the processor time of the calling thread,
// for work that runs on it alone (an effect, a decoder), so a busy machine's waits count
// on neither side; BENCH_PROCESS_CPU times every thread of the process, for work that
// starts threads of its own.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>

#if defined(__GNUC__) && !defined(__clang__)
#define BENCH_PAIR_APART __attribute__((noipa))
#else
#define BENCH_PAIR_APART __attribute__((noinline))
#endif

enum BenchClock { BENCH_WALL, BENCH_THREAD_CPU, BENCH_PROCESS_CPU };

class CBenchPair {
public:
    explicit CBenchPair(BenchClock clock = BENCH_WALL) : m_clock(clock) {}
    template <class P, class A> void Run(P project, A anchor);
    // As Run, each side's untimed preparation run right before it.
    template <class PP, class P, class PA, class A>
    void RunPrepared(PP prepareProject, P project, PA prepareAnchor, A anchor);
    void Report(benchmark::State& state, double bytesPerRun, const std::string& anchorName) const;
    double ProjectSeconds() const { return m_projectSeconds; }
    double AnchorSeconds() const { return m_anchorSeconds; }

private:
    // Kept whole and apart per side (not inlined, split or merged with the other side's
    // identical code), so a profiler can collect exactly one side's timed part by its name.
    template <class F> BENCH_PAIR_APART double Time(F run) const;

    BenchClock m_clock;
    double m_projectSeconds = 0;
    double m_anchorSeconds = 0;
    unsigned m_runs = 0;
};

template <class F> double CBenchPair::Time(F run) const {
    if (m_clock != BENCH_WALL) {
        const clockid_t id =
            m_clock == BENCH_THREAD_CPU ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID;
        timespec start{}, end{};
        clock_gettime(id, &start);
        run();
        clock_gettime(id, &end);
        return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    }
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class P, class A> void CBenchPair::Run(P project, A anchor) {
    RunPrepared([] {}, project, [] {}, anchor);
}

template <class PP, class P, class PA, class A>
void CBenchPair::RunPrepared(PP prepareProject, P project, PA prepareAnchor, A anchor) {
    if (m_runs++ & 1) {
        prepareAnchor();
        m_anchorSeconds += Time(anchor);
        prepareProject();
        m_projectSeconds += Time(project);
    } else {
        prepareProject();
        m_projectSeconds += Time(project);
        prepareAnchor();
        m_anchorSeconds += Time(anchor);
    }
}

inline void CBenchPair::Report(benchmark::State& state, double bytesPerRun,
                               const std::string& anchorName) const {
    if (!m_runs)
        return;
    if (bytesPerRun > 0) {
        state.counters["hv_MBps"] = bytesPerRun * m_runs / m_projectSeconds / 1e6;
        state.counters[anchorName + "_MBps"] = bytesPerRun * m_runs / m_anchorSeconds / 1e6;
    }
    state.counters["hv_ms"] = m_projectSeconds * 1e3 / m_runs;
    state.counters[anchorName + "_ms"] = m_anchorSeconds * 1e3 / m_runs;
    state.counters["ratio"] = m_anchorSeconds / m_projectSeconds;
}
