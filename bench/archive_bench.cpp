// Reading 1,000 content files back from the archive against reading the same bytes from
// 1,000 plain files. Cold: the page cache of every file is dropped before each pass and the
// archive is opened afresh (its tables loaded); warm: the archive stays open and the bytes
// sit in the page cache. Compare the bytes_per_second of the cold pair; the warm pair runs
// interleaved in one benchmark and prints its ratio.
// One side's heap must not decide the other's figure: freed memory would go back to the
// system (a trimmed heap, a moved mmap threshold) and the next side would pay the page
// faults of getting it again, so the allocator keeps what it was given for the whole run.
// The scratch folder is unique per run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/os/win32/ospath.h"
#include "benchpair.h"
#include "benchscratch.h"

namespace {

constexpr uint32_t BENCH_FILES = 1000;

struct Content {
    std::string folder;
    std::string archivePosix;
    char16_t archivePath[MAX_PATH];
    std::vector<uint32_t> sizes;
    uint64_t totalBytes = 0;

    std::string PlainPath(uint32_t id) const { return folder + "/" + std::to_string(id); }
};

// Files of 1 to 64 KB of poorly compressible bytes, as most content is already packed.
std::vector<uint8_t> Bytes(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345;
        b = uint8_t(x >> 23);
    }
    return bytes;
}

const Content& GetContent() {
    static const Content* s_content = [] {
        // Fixed thresholds: nothing freed goes back to the system, whichever side freed it.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        Content* c = new Content;
        c->folder = BenchScratchDir("archive-bench");
        c->archivePosix = c->folder + "/content.dat";
        unlink(c->archivePosix.c_str());
        OsPathFromPosix(c->archivePath, MAX_PATH, c->archivePosix.c_str());
        unsigned error = 0;
        ExeArchive* archive = ExeArchiveOpen(c->archivePath, FILE_OPEN_WRITE, &error, nullptr);
        if (!archive)
            std::abort();
        ExeArchiveSetAutoCommit(archive, false);
        uint32_t x = 7;
        for (uint32_t id = 1; id <= BENCH_FILES; ++id) {
            x = x * 1664525u + 1013904223u;
            const uint32_t size = 1024 + (x >> 8) % (63 * 1024);
            const std::vector<uint8_t> bytes = Bytes(size, id);
            bool opened = false;
            ExeArchiveWriteStream(archive, id, 0, bytes.data(), size, FILE_WRITE_RAW, &opened);
            ExeArchiveCloseStream(archive, id, 0, &opened);
            const int fd = open(c->PlainPath(id).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || write(fd, bytes.data(), size) != ssize_t(size))
                std::abort();
            close(fd);
            c->sizes.push_back(size);
            c->totalBytes += size;
        }
        ExeArchiveSetAutoCommit(archive, true);
        ExeArchiveWaitIdle(archive);
        ExeArchiveRelease(archive);
        return c;
    }();
    return *s_content;
}

void DropCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

void DropAllCaches(const Content& c) {
    DropCache(c.archivePosix);
    for (uint32_t id = 1; id <= BENCH_FILES; ++id)
        DropCache(c.PlainPath(id));
}

// Opens every stream first, so their reads queue up behind each other, then locks each.
uint64_t ReadArchive(ExeArchive* archive) {
    std::vector<uint8_t> opened(BENCH_FILES + 1);
    for (uint32_t id = 1; id <= BENCH_FILES; ++id) {
        bool open = false;
        ExeArchiveOpenStream(archive, id, 0, FILE_OPEN_READ, &open);
        opened[id] = open;
    }
    uint64_t sum = 0;
    for (uint32_t id = 1; id <= BENCH_FILES; ++id) {
        uint32_t bytes = 0;
        const uint8_t* data = ExeArchiveLockStream(archive, id, 0, &bytes);
        sum += bytes ? data[bytes - 1] : 0;
        ExeUnlock(data);
        bool open = opened[id];
        ExeArchiveCloseStream(archive, id, 0, &open);
    }
    return sum;
}

uint64_t ReadPlain(const Content& c, std::vector<uint8_t>* buffer) {
    uint64_t sum = 0;
    for (uint32_t id = 1; id <= BENCH_FILES; ++id) {
        const int fd = open(c.PlainPath(id).c_str(), O_RDONLY);
        struct stat info;
        fstat(fd, &info);
        buffer->resize(size_t(info.st_size));
        const ssize_t got = read(fd, buffer->data(), buffer->size());
        close(fd);
        sum += got > 0 ? (*buffer)[size_t(got) - 1] : 0;
    }
    return sum;
}

// The same reads, each file into a block of its own that lives until every file is read, as
// the archive's open streams each hold their bytes.
uint64_t ReadPlainKept(const Content& c) {
    std::vector<uint8_t*> blocks(BENCH_FILES + 1);
    uint64_t sum = 0;
    for (uint32_t id = 1; id <= BENCH_FILES; ++id) {
        const int fd = open(c.PlainPath(id).c_str(), O_RDONLY);
        struct stat info;
        fstat(fd, &info);
        blocks[id] = static_cast<uint8_t*>(std::malloc(size_t(info.st_size)));
        const ssize_t got = read(fd, blocks[id], size_t(info.st_size));
        close(fd);
        sum += got > 0 ? blocks[id][size_t(got) - 1] : 0;
    }
    for (uint8_t* block : blocks)
        std::free(block);
    return sum;
}

ExeArchive* OpenArchive(const Content& c) {
    unsigned error = 0;
    ExeArchive* archive = ExeArchiveOpen(c.archivePath, FILE_OPEN_READ, &error, nullptr);
    if (!archive)
        std::abort();
    return archive;
}

void BM_ArchiveCold(benchmark::State& state) {
    const Content& c = GetContent();
    for (auto _ : state) {
        state.PauseTiming();
        DropAllCaches(c);
        state.ResumeTiming();
        ExeArchive* archive = OpenArchive(c);
        benchmark::DoNotOptimize(ReadArchive(archive));
        ExeArchiveRelease(archive);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * c.totalBytes));
}

void BM_PlainCold(benchmark::State& state) {
    const Content& c = GetContent();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        state.PauseTiming();
        DropAllCaches(c);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadPlain(c, &buffer));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * c.totalBytes));
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Warm passes, the archive's and the plain files' interleaved; the plain reads go into one
// reused buffer (kept 0) or into a block per file (kept 1). Beside the wall-clock ratio, the
// CPU time of the whole process per pass (every thread): on a machine shared with other work
// the archive's hand-offs between threads wait for a core, which the wall clock counts.
void BM_Warm_vs_plain(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    const Content& c = GetContent();
    ExeArchive* archive = OpenArchive(c);
    std::vector<uint8_t> buffer;
    ReadArchive(archive); // the page cache holds every byte
    ReadPlain(c, &buffer);
    CBenchPair pair;
    double archiveCpu = 0, plainCpu = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                const double start = ProcessCpuSeconds();
                benchmark::DoNotOptimize(ReadArchive(archive));
                archiveCpu += ProcessCpuSeconds() - start;
            },
            [&] {
                const double start = ProcessCpuSeconds();
                benchmark::DoNotOptimize(kept ? ReadPlainKept(c) : ReadPlain(c, &buffer));
                plainCpu += ProcessCpuSeconds() - start;
            });
    }
    ExeArchiveRelease(archive);
    pair.Report(state, double(c.totalBytes), "plain");
    const double passes = double(state.iterations());
    state.counters["hv_cpu_ms"] = archiveCpu * 1e3 / passes;
    state.counters["plain_cpu_ms"] = plainCpu * 1e3 / passes;
}

} // namespace

BENCHMARK(BM_ArchiveCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Warm_vs_plain)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
