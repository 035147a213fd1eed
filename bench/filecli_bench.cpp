// 1,000 files of 1 KB to 1 MB, half of them compressible, fetched from the loopback file
// peer into a fresh archive by the file client (lookups, connection, requests, checks,
// decompression, archive writes), against copying the same bytes from 1,000 plain files
// into 1,000 plain files (open, write, close each). The peer packs each file once, before
// the first timed pass. Both sides call fsync as often: the benchmark counts the fsync calls
// of every fetch (its archive's flushes) and the copies fsync, spread evenly over their
// files, the mean count of the fetches so far (an untimed fetch seeds it). The durability
// differs and is printed beside the figure: each of the fetch's commits makes everything
// fetched so far durable, each of the copy's fsyncs only the file just copied. The mean
// counts of both sides are printed too.
// - BM_FetchAutoCommit: automatic commit on (every change commits as soon as the archive
//   is ready, with its two flushes);
// - BM_FetchLoadingScreen: as the loading screen runs it, automatic commit off during the
//   download and one commit at the end.
// Both fetches first fetch one file (the table arrives and the archive's clean-up commits),
// then the rest. The scratch folder is unique per run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/file/exearchive.h"
#include "base/os/win32/ospath.h"
#include "benchpair.h"
#include "benchscratch.h"
#include "net/filecli/filecli.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

// Every fsync of the process, the archive's included, counted on the way to the system.
std::atomic<uint64_t> s_fsyncs{0};

extern "C" int fsync(int fd) {
    s_fsyncs.fetch_add(1, std::memory_order_relaxed);
    return int(syscall(SYS_fsync, fd));
}

namespace {

constexpr unsigned FILES = 1000;
constexpr uint32_t DEP_FILE = 30001;

struct Fixture {
    FilePeer* peer = nullptr;
    std::vector<std::vector<uint8_t>> contents;
    std::vector<uint32_t> baseIds;
    std::string folder;
    uint64_t totalBytes = 0;
};

bool Loopback(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

// Writes the file and fsyncs it `syncs` times.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t syncs = 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        std::abort();
    for (uint64_t n = 0; n < syncs; ++n)
        if (fsync(fd))
            std::abort();
    close(fd);
}

ExeArchive* FreshArchive(const Fixture& f, unsigned pass) {
    const std::string posix = f.folder + "/fetch" + std::to_string(pass % 2) + ".dat";
    unlink(posix.c_str());
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, MAX_PATH, posix.c_str());
    unsigned error = 0;
    ExeArchive* archive = ExeArchiveOpen(path, FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        std::abort();
    const std::vector<uint8_t> profile = FilePeerPortProfile(FilePeerGetPort(f.peer));
    bool opened = false;
    ExeArchiveWriteStream(archive, 1, 0, profile.data(), uint32_t(profile.size()), 0, &opened);
    ExeArchiveCloseStream(archive, 1, 0, &opened);
    return archive;
}

void WaitTask(uint32_t sequence) {
    while (FileCliGetTaskState(sequence) != FILECLI_STATE_COMPLETE)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void Fetch(const Fixture& f, unsigned pass, bool autoCommit) {
    ExeArchive* archive = FreshArchive(f, pass);
    FileCliStart(archive, 0, nullptr);
    FileCliSetMode(1);
    WaitTask(FileCliRequest(f.baseIds.data(), 1, 1));
    if (!autoCommit)
        ExeArchiveSetAutoCommit(archive, false);
    WaitTask(FileCliRequest(f.baseIds.data(), FILES, 1));
    FileCliStop();
    ExeArchiveSetAutoCommit(archive, true);
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
}

// Copies every file, fsyncing `syncs` of them spread over the files (the last one among
// them); returns how many fsyncs it made.
uint64_t Copy(const Fixture& f, uint64_t syncs) {
    std::vector<uint8_t> buffer;
    uint64_t made = 0;
    for (unsigned i = 0; i < FILES; ++i) {
        const std::string from = f.folder + "/src" + std::to_string(i);
        const int in = open(from.c_str(), O_RDONLY);
        buffer.resize(f.contents[i].size());
        if (in < 0 || read(in, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
            std::abort();
        close(in);
        const uint64_t due = syncs * (i + 1) / FILES;
        WriteFile(f.folder + "/dst" + std::to_string(i), buffer, due - made);
        made = due;
    }
    return made;
}

Fixture& GetFixture() {
    static Fixture* s_fixture = [] {
        Fixture* f = new Fixture;
        f->folder = BenchScratchDir("filecli-bench");
        OsLookupSetHook(Loopback);
        FilePeerConfig config;
        config.depTableFileId = DEP_FILE;
        config.chunkBytes = 32768;
        f->peer = FilePeerStart(config);
        if (!f->peer)
            std::abort();
        std::vector<FilePeerDep> table;
        for (unsigned i = 0; i < FILES; ++i) {
            f->contents.push_back(FilePeerContent(i, 1024u << (i % 11), i % 2 == 0));
            f->totalBytes += f->contents.back().size();
            FilePeerAddFile(f->peer, 20001 + i, f->contents.back());
            WriteFile(f->folder + "/src" + std::to_string(i), f->contents.back());
            table.push_back({20001 + i, 10001 + i, {}});
            f->baseIds.push_back(10001 + i);
        }
        FilePeerAddFile(f->peer, DEP_FILE, FilePeerDepTable(table));
        Fetch(*f, 1, true); // packs every file once
        return f;
    }();
    return *s_fixture;
}

// One benchmark: fetch against copy, the copy fsyncing as often as the fetches did on the
// mean; an untimed fetch first seeds the mean.
void FetchAgainstCopy(benchmark::State& state, bool autoCommit, const char* anchorName) {
    Fixture& f = GetFixture();
    CBenchPair pair;
    unsigned pass = 0;
    uint64_t fetchSyncs = 0, fetches = 0, copySyncs = 0, copies = 0;
    const auto fetch = [&] {
        const uint64_t before = s_fsyncs.load();
        Fetch(f, pass++, autoCommit);
        fetchSyncs += s_fsyncs.load() - before;
        ++fetches;
    };
    fetch();
    const uint64_t seedSyncs = fetchSyncs;
    fetchSyncs = fetches = 0;
    for (auto _ : state) {
        pair.Run(fetch, [&] {
            const uint64_t mean = (seedSyncs + fetchSyncs + (fetches + 1) / 2) / (fetches + 1);
            const uint64_t before = s_fsyncs.load();
            Copy(f, mean);
            copySyncs += s_fsyncs.load() - before;
            ++copies;
        });
    }
    pair.Report(state, double(f.totalBytes), anchorName);
    if (fetches && copies) {
        state.counters["hv_fsyncs_per_pass"] = double(fetchSyncs) / double(fetches);
        state.counters["copy_fsyncs_per_pass"] = double(copySyncs) / double(copies);
    }
    state.SetLabel("durable: hv everything fetched at each commit; copies the file just "
                   "copied at each fsync");
}

void BM_FetchAutoCommit(benchmark::State& state) {
    FetchAgainstCopy(state, true, "synced_copies");
}
BENCHMARK(BM_FetchAutoCommit)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_FetchLoadingScreen(benchmark::State& state) {
    FetchAgainstCopy(state, false, "synced_copies");
}
BENCHMARK(BM_FetchLoadingScreen)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace
