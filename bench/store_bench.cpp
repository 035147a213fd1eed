// The store's price texts against the C library's wide formatting of the same amounts, the
// purchase rules over random carts, and the store's open against the loopback login peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <random>
#include <vector>

#include "benchpair.h"
#include "hv/ui/store/storepeertest.h"
#include "hv/ui/store/storeprice.h"
#include "hv/ui/store/storeshopcart.h"

namespace {

constexpr unsigned AMOUNTS = 100000;

std::vector<float> Amounts() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cents(0, 99999);
    std::vector<float> amounts(AMOUNTS);
    for (float& amount : amounts)
        amount = float(cents(random)) / 100.0f;
    return amounts;
}

// Anchor: glibc's swprintf(L"%.2f") of the same amounts, the cost of the formatting alone.
void BM_StorePriceText(benchmark::State& state) {
    const std::vector<float> amounts = Amounts();
    CBenchPair pair(BENCH_THREAD_CPU);
    size_t sink = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                for (unsigned i = 0; i < AMOUNTS; ++i)
                    sink += StorePriceAmountText(i % 4, amounts[i]).size();
            },
            [&] {
                wchar_t text[128];
                for (unsigned i = 0; i < AMOUNTS; ++i)
                    sink += size_t(std::swprintf(text, 128, L"%.2f", double(amounts[i])));
            });
    }
    benchmark::DoNotOptimize(sink);
    pair.Report(state, double(AMOUNTS), "swprintf %.2f");
}
BENCHMARK(BM_StorePriceText)->Unit(benchmark::kMillisecond);

// Calls per second of the rules for every entry, each over a cart of up to eight random lines.
void BM_StoreShopCartCanAdd(benchmark::State& state) {
    constexpr unsigned CARTS = 10000;
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> entry(0, STORE_ENTRIES - 1), lines(0, 8),
        quantity(1, 4);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> carts(CARTS);
    for (auto& cart : carts) {
        for (uint32_t n = lines(random); n > 0; --n)
            cart.push_back({entry(random), quantity(random)});
    }
    StoreShopCart cart;
    size_t sink = 0, calls = 0;
    for (auto _ : state) {
        for (const auto& lines : carts) {
            StoreShopCartInit(&cart);
            for (const auto& [e, q] : lines)
                cart.lines.Add({ConstStoreGet(e), q});
            for (uint32_t e = 0; e < STORE_ENTRIES; ++e)
                sink += StoreShopCartCanAdd(e);
            calls += STORE_ENTRIES;
        }
    }
    StoreShopCartFree();
    benchmark::DoNotOptimize(sink);
    state.counters["calls_per_second"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreShopCartCanAdd)->Unit(benchmark::kMillisecond);

// One open of the store against a fresh peer (the peer started and the client logged in
// beforehand, untimed): from making the window to the first frame drawn on its start page.
class StoreOpenRun : public storetest::StorePeerTest {
public:
    void TestBody() override {}
    // Milliseconds, or a negative figure when the open did not reach the start page and draw.
    double Open() {
        SetUp();
        double ms = -1;
        if (!HasFatalFailure()) {
            const auto start = std::chrono::steady_clock::now();
            OpenStore(7);
            Forward(NETCLI_EVENT_STORE);
            Forward(NETCLI_EVENT_CATALOGUE);
            const size_t drawn =
                std::count(frtest::T().draws.begin(), frtest::T().draws.end(), "end");
            if (!HasFatalFailure() && State() == STORE_STATE_START_PAGE) {
                Step(16);
                const auto stop = std::chrono::steady_clock::now();
                if (size_t(std::count(frtest::T().draws.begin(), frtest::T().draws.end(), "end")) >
                    drawn)
                    ms = std::chrono::duration<double, std::milli>(stop - start).count();
            }
        }
        TearDown();
        return ms;
    }
};

// The median of twenty opens, each against its own peer; the goal is under 250 ms.
void BM_StoreOpen(benchmark::State& state) {
    constexpr unsigned OPENS = 20;
    constexpr double GOAL_MS = 250;
    double median = 0;
    for (auto _ : state) {
        std::vector<double> times;
        for (unsigned i = 0; i < OPENS; ++i) {
            StoreOpenRun run;
            times.push_back(run.Open());
        }
        if (*std::min_element(times.begin(), times.end()) < 0) {
            state.SkipWithError("the store did not reach its start page");
            return;
        }
        std::nth_element(times.begin(), times.begin() + OPENS / 2, times.end());
        const double upper = times[OPENS / 2];
        median = (upper + *std::max_element(times.begin(), times.begin() + OPENS / 2)) / 2;
        state.SetIterationTime(median / 1000);
    }
    state.counters["median_ms"] = median;
    state.counters["under_goal"] = median < GOAL_MS;
    std::printf("store open, median of %u: %.1f ms, goal under %.0f ms: %s\n", OPENS, median,
                GOAL_MS, median < GOAL_MS ? "met" : "missed");
}
BENCHMARK(BM_StoreOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
