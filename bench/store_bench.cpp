// The store's price texts against the C library's wide formatting of the same amounts, and the
// purchase rules over random carts.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <random>
#include <vector>

#include "benchpair.h"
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

} // namespace

BENCHMARK_MAIN();
