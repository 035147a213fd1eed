// SHA-1, SHA-256 and RC4 throughput over 256 MiB, and 512-bit modular exponentiations per
// second. HV_CRYPT_BENCH_FILE=path also writes the buffer there for comparison with
// sha1sum and sha256sum.
#include "base/crypt/crypt.h"
#include "base/services/bignum.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t CRYPT_BENCH_BYTES = size_t(256) << 20;

const std::vector<uint8_t>& CryptBenchBuffer() {
    static const std::vector<uint8_t> s_buffer = [] {
        std::vector<uint8_t> buffer(CRYPT_BENCH_BYTES);
        uint32_t seed = 0x2545F491;
        for (uint8_t& b : buffer) {
            seed = seed * 1664525 + 1013904223;
            b = uint8_t(seed >> 24);
        }
        if (const char* path = std::getenv("HV_CRYPT_BENCH_FILE")) {
            if (FILE* file = std::fopen(path, "wb")) {
                std::fwrite(buffer.data(), 1, buffer.size(), file);
                std::fclose(file);
            }
        }
        return buffer;
    }();
    return s_buffer;
}

void DigestBench(benchmark::State& state, unsigned algorithm) {
    const std::vector<uint8_t>& buffer = CryptBenchBuffer();
    uint8_t digest[CRYPT_SHA256_BYTES];
    for (auto _ : state) {
        CryptDigest(algorithm, digest, unsigned(buffer.size()), buffer.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    state.counters["MB/s"] = benchmark::Counter(double(buffer.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sha1(benchmark::State& state) {
    DigestBench(state, CRYPT_ALG_SHA1);
}

void BM_Sha256(benchmark::State& state) {
    DigestBench(state, CRYPT_ALG_SHA256);
}

void BM_Rc4(benchmark::State& state) {
    const std::vector<uint8_t>& buffer = CryptBenchBuffer();
    const uint8_t key[CRYPT_KEY_MATERIAL_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    HCryptKey handle = CryptKeyCreate(CRYPT_ALG_RC4, sizeof(key), key);
    TArray<uint8_t> output;
    for (auto _ : state) {
        CryptKeyProcess(handle, &output, unsigned(buffer.size()), buffer.data());
        benchmark::DoNotOptimize(output.Ptr());
    }
    HandleClose(handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    state.counters["MB/s"] = benchmark::Counter(double(buffer.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ModExp512(benchmark::State& state) {
    CBigNum seed(0x1234567);
    CBigNum base;
    CBigNum exponent;
    CBigNum modulus;
    base.Random(512, &seed);
    exponent.Random(512, &seed);
    modulus.Random(512, &seed);
    // A full 512-bit odd modulus, as in the key exchange.
    modulus[0] |= 1;
    modulus[15] |= 0x80000000;
    CBigNum result;
    for (auto _ : state) {
        result.ModExp(base, exponent, modulus);
        benchmark::DoNotOptimize(result.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Rc4)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ModExp512)->Unit(benchmark::kMicrosecond);
