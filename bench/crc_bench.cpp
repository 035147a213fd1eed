// Crc32 throughput against zlib's crc32 over the same 64 MiB buffer.
#include "base/services/crc.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t CRC_BENCH_BYTES = size_t(64) << 20;

const std::vector<uint8_t>& CrcBenchBuffer() {
    static const std::vector<uint8_t> s_buffer = [] {
        std::vector<uint8_t> buffer(CRC_BENCH_BYTES);
        uint32_t seed = 0x2545F491;
        for (uint8_t& b : buffer) {
            seed = seed * 1664525 + 1013904223;
            b = uint8_t(seed >> 24);
        }
        return buffer;
    }();
    return s_buffer;
}

void BM_Crc32(benchmark::State& state) {
    const std::vector<uint8_t>& buffer = CrcBenchBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, buffer.data(), buffer.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t>& buffer = CrcBenchBuffer();
    if (Crc32(0, buffer.data(), buffer.size()) !=
        uint32_t(crc32(0, buffer.data(), uInt(buffer.size())))) {
        state.SkipWithError("Crc32 and zlib disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, buffer.data(), uInt(buffer.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

} // namespace

BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
