// The program from exec to its first pre-game frame, headless, with no file server to wait
// for: each run captures that frame and quits, so its whole life is the figure. The archive
// is written once and warmed by first runs (the first also meets the hardware question);
// ten repetitions give the median.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/win32/ospath.h"
#include "contentgen.h"
#include "platform/os/osproc.h"

#ifndef HV_PROGRAM_PATH
#error "the shell benchmark needs HV_PROGRAM_PATH"
#endif

namespace {

namespace fs = std::filesystem;

fs::path BenchDir() {
    const char* base = std::getenv("TMPDIR");
    return fs::path(base && *base ? base : "/tmp") / ("hvbench-" + std::to_string(getpid()));
}

// One run to its first pre-game frame; its exit code.
int RunOnce(const fs::path& dir) {
    const std::vector<std::string> args = {"/usr/bin/env",
                                           "XDG_DATA_HOME=" + (dir / "data").string(),
                                           "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                           "HV_HEADLESS=1",
                                           "HV_NO_DOWNLOAD=1",
                                           "HV_CAPTURE=" + (dir / "first.png").string(),
                                           (dir / "Hv").string()};
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int pid = OsProcSpawn(argv[0], argv.data());
    int code = -1;
    if (pid <= 0 || !OsProcWait(pid, &code))
        return -1;
    return code;
}

bool Prepare(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(HV_PROGRAM_PATH, dir / "Hv");
    char16_t archive[MAX_PATH];
    std::string error;
    if (!OsPathFromPosix(archive, MAX_PATH, (dir / "Hv.dat").c_str()) ||
        !ContentWriteArchive(archive, &error))
        return false;
    // The first run is asked about the unknown hardware and ends; the second warms the archive.
    return RunOnce(dir) == 0 && RunOnce(dir) == 0 && fs::exists(dir / "first.png");
}

void BM_ExecToFirstPregameFrame(benchmark::State& state) {
    const fs::path dir = BenchDir();
    if (!Prepare(dir)) {
        state.SkipWithError("the program did not reach its pre-game frame");
        fs::remove_all(dir);
        return;
    }
    for (auto _ : state) {
        fs::remove(dir / "first.png");
        const auto start = std::chrono::steady_clock::now();
        const int code = RunOnce(dir);
        const auto end = std::chrono::steady_clock::now();
        if (code != 0 || !fs::exists(dir / "first.png")) {
            state.SkipWithError("a run did not capture its pre-game frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ExecToFirstPregameFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->Unit(benchmark::kMillisecond);

} // namespace
