// CompositeDataParse, as the composite data file is loaded (the lists and records stored),
// against reading the same 2 MB file into memory with std::fread. The file is the standard
// test content with its records repeated until it reaches 2 MB; it sits in the page cache,
// so the anchor measures the copy out of the kernel, not a disk.
#include "benchfile.h"
#include "benchpair.h"
#include "cpsdatawriter.h"
#include "hv/composite/data/cpsdata.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr size_t CPSDATA_BENCH_BYTES = size_t(2) << 20;

std::vector<uint8_t> BenchFile() {
    CpsDataSpec spec = CpsDataStandard();
    const std::vector<CompositeRecord> standard = spec.records;
    std::vector<uint8_t> bytes;
    for (;;) {
        CpsDataWrite(spec, &bytes);
        if (bytes.size() >= CPSDATA_BENCH_BYTES)
            return bytes;
        spec.records.insert(spec.records.end(), standard.begin(), standard.end());
    }
}

size_t ReadWhole(const std::string& path, std::vector<uint8_t>* into) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    const size_t read = std::fread(into->data(), 1, into->size(), file);
    std::fclose(file);
    return read;
}

void BM_CompositeDataParse_vs_fread(benchmark::State& state) {
    const std::vector<uint8_t> bytes = BenchFile();
    const std::string path = BenchTempDir() + "/cpsdata_bench.bin";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::vector<uint8_t> read(bytes.size());
    if (ReadWhole(path, &read) != bytes.size() ||
        !CompositeDataLoadBytes(bytes.data(), bytes.size())) {
        state.SkipWithError("the generated file does not read back or parse");
        return;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] { benchmark::DoNotOptimize(CompositeDataLoadBytes(bytes.data(), bytes.size())); },
            [&] { benchmark::DoNotOptimize(ReadWhole(path, &read)); });
    pair.Report(state, double(bytes.size()), "fread");
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_CompositeDataParse_vs_fread)->Unit(benchmark::kMillisecond);
