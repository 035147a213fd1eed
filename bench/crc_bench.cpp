// Crc32 against zlib's crc32 over the same 64 MiB buffer, the chosen path and the table
// path that machines without carry-less multiplication run.
#include "base/rtl/crc.h"
#include "base/rtl/crcint.h"
#include "benchpair.h"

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

uint32_t ZlibCrc(const std::vector<uint8_t>& buffer) {
    return uint32_t(crc32(0, buffer.data(), uInt(buffer.size())));
}

void BM_Crc32_vs_zlib(benchmark::State& state) {
    const std::vector<uint8_t>& buffer = CrcBenchBuffer();
    if (Crc32(0, buffer.data(), buffer.size()) != ZlibCrc(buffer)) {
        state.SkipWithError("Crc32 and zlib disagree");
        return;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(Crc32(0, buffer.data(), buffer.size())); },
                 [&] { benchmark::DoNotOptimize(ZlibCrc(buffer)); });
    pair.Report(state, double(buffer.size()), "zlib");
}

void BM_Crc32Sliced_vs_zlib(benchmark::State& state) {
    const std::vector<uint8_t>& buffer = CrcBenchBuffer();
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(CrcSliced(~0u, buffer.data(), buffer.size())); },
                 [&] { benchmark::DoNotOptimize(ZlibCrc(buffer)); });
    pair.Report(state, double(buffer.size()), "zlib");
}

} // namespace

BENCHMARK(BM_Crc32_vs_zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Sliced_vs_zlib)->Unit(benchmark::kMillisecond);
