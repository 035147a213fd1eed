// 1,000 files of 1 KB to 1 MB, half of them compressible, fetched from the loopback file
// peer into a fresh archive by the file client (lookups, connection, requests, checks,
// decompression, archive writes), against copying the same bytes from 1,000 plain files
// into 1,000 plain files (open, write, close each). The peer packs each file once, before
// the first timed pass.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/ospath.h"
#include "base/rtl/exe/exearchive.h"
#include "benchpair.h"
#include "net/filecli/filecli.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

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

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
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

void Fetch(const Fixture& f, unsigned pass) {
    ExeArchive* archive = FreshArchive(f, pass);
    FileCliStart(archive, 0, nullptr);
    FileCliSetMode(1);
    const uint32_t sequence = FileCliRequest(f.baseIds.data(), FILES, 1);
    while (FileCliGetTaskState(sequence) != FILECLI_STATE_COMPLETE)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    FileCliStop();
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
}

void Copy(const Fixture& f) {
    std::vector<uint8_t> buffer;
    for (unsigned i = 0; i < FILES; ++i) {
        const std::string from = f.folder + "/src" + std::to_string(i);
        const int in = open(from.c_str(), O_RDONLY);
        buffer.resize(f.contents[i].size());
        if (in < 0 || read(in, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
            std::abort();
        close(in);
        WriteFile(f.folder + "/dst" + std::to_string(i), buffer);
    }
}

Fixture& GetFixture() {
    static Fixture* s_fixture = [] {
        Fixture* f = new Fixture;
        const char* tmp = std::getenv("TMPDIR");
        f->folder = std::string(tmp ? tmp : "/tmp") + "/hv-filecli-bench";
        mkdir(f->folder.c_str(), 0777);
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
        Fetch(*f, 1); // packs every file once
        return f;
    }();
    return *s_fixture;
}

void BM_FetchIntoArchive(benchmark::State& state) {
    Fixture& f = GetFixture();
    CBenchPair pair;
    unsigned pass = 0;
    for (auto _ : state)
        pair.Run([&] { Fetch(f, pass++); }, [&] { Copy(f); });
    pair.Report(state, double(f.totalBytes), "plain file copies");
}
BENCHMARK(BM_FetchIntoArchive)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
