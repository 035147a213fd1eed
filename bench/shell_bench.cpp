// The program from exec to its first pre-game frame (the login screen with its dialog),
// headless, with no file server to wait for: each run captures that frame and quits, so its
// whole life is the figure (goal under 1 s). The archive
// is written once and warmed by first runs (the first also meets the hardware question);
// ten repetitions give the median.
//
// The pre-game screen's frame rate, headless with post-processing off and the device not
// waiting for the display (HV_PRESENT_NO_WAIT): a run times its frames after the first,
// unpaced, and the same software device in this process presents a bare cleared frame of
// the same size as often. The ratio is the screen's rate over the bare one (goal 0.5). In
// this and the next figure the two sides take turns at going first. Both sides draw every
// frame (HV_STILL_FRAMES=draw): the device would otherwise show a frame equal to the last one
// again without drawing it, and time nothing.
//
// The login screen against the pre-game scene alone: a scripted run (HV_INPUT) waits for the
// login screen and times its frames; another presses the hide-interface button, waits out its
// countdown and times the scene with the interface hidden, the pre-game frame as it was before
// the login screen came. Both unpaced, post-processing off. The ratio is the login screen's
// rate over the bare scene's.
//
// The processor the program takes on the pre-game screen at its frame cap (the default
// settings: vertical sync, so the device's 60 Hz), headless, over 60 s after start-up:
// percent of one core (goal at most 5). Here still frames are on, as in play: the login
// screen at rest is drawn only when its caret blinks. The machine's load adds to it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/os/win32/ospath.h"
#include "base/rtl/handle.h"
#include "contentgen.h"
#include "contentprefs.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgapi.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"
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

constexpr uint32_t PREGAME_CLEAR = 0xFF111523;
constexpr unsigned TIMED_FRAMES = 200;
constexpr uint32_t WINDOWED = 2;

// One run to its first pre-game frame, then as many timed frames as asked; its exit code.
// Starts the program headless; with `capture` it captures its first pre-game frame and, with
// timed frames, times that many more, then quits. Its process id, or 0.
int Spawn(const fs::path& dir, bool capture, unsigned timedFrames = 0) {
    std::vector<std::string> args = {"/usr/bin/env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                     "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                     "HV_HEADLESS=1", "HV_NO_DOWNLOAD=1"};
    if (capture)
        args.push_back("HV_CAPTURE=" + (dir / "first.png").string());
    if (timedFrames)
        args.push_back("HV_CAPTURE_FRAMES=" + std::to_string(timedFrames));
    args.push_back((dir / "Hv").string());
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int pid = OsProcSpawn(argv[0], argv.data());
    return pid > 0 ? pid : 0;
}

// A run following a script; its exit code.
int RunScript(const fs::path& dir, const std::string& script) {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    std::vector<std::string> args = {"/usr/bin/env",
                                     "XDG_DATA_HOME=" + (dir / "data").string(),
                                     "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                     "HV_HEADLESS=1",
                                     "HV_NO_DOWNLOAD=1",
                                     "HV_INPUT=" + file.string(),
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

int RunOnce(const fs::path& dir, unsigned timedFrames = 0) {
    const int pid = Spawn(dir, true, timedFrames);
    int code = -1;
    if (pid <= 0 || !OsProcWait(pid, &code))
        return -1;
    return code;
}

bool Prepare(const fs::path& dir, bool unpaced = false) {
    // Unpaced: the device shows each frame at once instead of at the display's refresh (the
    // loop leaves the pace to the device under the default vertical sync).
    // Unpaced runs time drawing, so the device draws every frame, as a changing screen needs:
    // a still frame would otherwise be shown again undrawn.
    if (unpaced) {
        setenv("HV_PRESENT_NO_WAIT", "1", 1);
        setenv("HV_STILL_FRAMES", "draw", 1);
    } else {
        unsetenv("HV_PRESENT_NO_WAIT");
        unsetenv("HV_STILL_FRAMES");
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(HV_PROGRAM_PATH, dir / "Hv");
    char16_t archive[MAX_PATH];
    std::string error;
    if (!OsPathFromPosix(archive, MAX_PATH, (dir / "Hv.dat").c_str()) ||
        !ContentWriteArchive(archive, &error))
        return false;
    if (unpaced && !ContentWriteLocalPref(archive, u"PostProcess", 0))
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

// The timed frames of one run: frames per second, 0 when the run did not report them.
double PregameRate(const fs::path& dir) {
    fs::remove(dir / "first.png.frames");
    if (RunOnce(dir, TIMED_FRAMES) != 0)
        return 0;
    std::ifstream in(dir / "first.png.frames");
    unsigned frames = 0;
    double seconds = 0;
    if (!(in >> frames >> seconds) || frames != TIMED_FRAMES || seconds <= 0)
        return 0;
    return frames / seconds;
}

// The same software device, headless, presenting only a cleared frame.
class CBareFrames {
public:
    bool Open(uint32_t width, uint32_t height) {
        ImgStartup();
        GdiWndForceHeadless(true);
        D3d9SetStillMode(D3D9_STILL_DRAW_ALL); // every bare frame drawn, as the screen's are
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        if (!m_device)
            return false;
        GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_VSYNC, 0); // unpaced, as the screen
        GrDeviceSetMode(m_device, WINDOWED);
        return GrDeviceUpdate(m_device) != 0;
    }
    void Close() {
        if (m_device)
            HandleClose(m_device);
        m_device = nullptr;
    }
    double Rate() {
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < TIMED_FRAMES; ++i) {
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &PREGAME_CLEAR);
            GrDeviceEndFrame(m_device);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return TIMED_FRAMES / seconds;
    }

private:
    HGrDevice m_device = nullptr;
};

void BM_PregameFramesAgainstBareClear(benchmark::State& state) {
    const fs::path dir = BenchDir();
    GdiBitmap first;
    if (!Prepare(dir, true) || !GdiBitmapReadPng(&first, (dir / "first.png").c_str())) {
        state.SkipWithError("the program did not reach its pre-game frame");
        fs::remove_all(dir);
        return;
    }
    CBareFrames bare;
    if (!bare.Open(uint32_t(first.width), uint32_t(first.height))) {
        state.SkipWithError("no headless device for the bare frames");
    } else {
        double pregameSum = 0, bareSum = 0;
        bool bareFirst = false; // the sides take turns at going first
        for (auto _ : state) {
            double plain = bareFirst ? bare.Rate() : 0;
            const double pregame = PregameRate(dir);
            if (pregame <= 0) {
                state.SkipWithError("a run did not time its pre-game frames");
                break;
            }
            if (!bareFirst)
                plain = bare.Rate();
            bareFirst = !bareFirst;
            pregameSum += pregame;
            bareSum += plain;
            state.SetIterationTime(1.0 / pregame);
        }
        const double runs = double(state.iterations());
        if (runs > 0 && bareSum > 0) {
            state.counters["pregame_fps"] = pregameSum / runs;
            state.counters["bare_fps"] = bareSum / runs;
            state.counters["ratio"] = pregameSum / bareSum;
        }
        state.SetLabel("every frame drawn, still frames not kept");
    }
    bare.Close();
    GdiBitmapFree(&first);
    fs::remove_all(dir);
}
BENCHMARK(BM_PregameFramesAgainstBareClear)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// Frames per second a scripted run wrote with "time-frames"; 0 when it did not.
double ScriptedRate(const fs::path& dir, const std::string& before) {
    const fs::path frames = dir / "timed.frames";
    fs::remove(frames);
    const std::string script =
        before + "time-frames " + std::to_string(TIMED_FRAMES) + " " + frames.string() + "\nquit\n";
    if (RunScript(dir, script) != 0)
        return 0;
    std::ifstream in(frames);
    unsigned count = 0;
    double seconds = 0;
    if (!(in >> count >> seconds) || count != TIMED_FRAMES || seconds <= 0)
        return 0;
    return count / seconds;
}

// The login screen is the scene's child 0; its hide-interface button is child 1. The button
// hides the interface 1 s + 10 s after the last input.
constexpr const char* LOGIN_SCREEN = "wait-state 1\n";
constexpr const char* SCENE_ALONE = "wait-state 1\nclick 2 5 0 1\nwait-seconds 13\n";

void BM_LoginScreenFramesAgainstSceneAlone(benchmark::State& state) {
    const fs::path dir = BenchDir();
    if (!Prepare(dir, true)) {
        state.SkipWithError("the program did not reach its pre-game frame");
        fs::remove_all(dir);
        return;
    }
    double loginSum = 0, sceneSum = 0;
    bool sceneFirst = false; // the sides take turns at going first
    for (auto _ : state) {
        double scene = sceneFirst ? ScriptedRate(dir, SCENE_ALONE) : 0;
        const double login = ScriptedRate(dir, LOGIN_SCREEN);
        if (!sceneFirst)
            scene = ScriptedRate(dir, SCENE_ALONE);
        sceneFirst = !sceneFirst;
        if (login <= 0 || scene <= 0) {
            state.SkipWithError("a scripted run did not time its frames");
            break;
        }
        loginSum += login;
        sceneSum += scene;
        state.SetIterationTime(1.0 / login);
    }
    const double runs = double(state.iterations());
    if (runs > 0 && sceneSum > 0) {
        state.counters["login_fps"] = loginSum / runs;
        state.counters["scene_fps"] = sceneSum / runs;
        state.counters["ratio"] = loginSum / sceneSum;
    }
    state.SetLabel("every frame drawn, still frames not kept");
    fs::remove_all(dir);
}
BENCHMARK(BM_LoginScreenFramesAgainstSceneAlone)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// Processor seconds (user and system) a process has taken so far, or -1.
double ProcessorSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
        return -1;
    // Fields after the name: state is field 3, utime 14 and stime 15.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && rest >> field; ++n)
        if (n >= 14)
            ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void BM_PregameProcessorAtFrameCap(benchmark::State& state) {
    const fs::path dir = BenchDir();
    if (!Prepare(dir)) {
        state.SkipWithError("the program did not reach its pre-game frame");
        fs::remove_all(dir);
        return;
    }
    constexpr auto SETTLE = std::chrono::seconds(5), SPAN = std::chrono::seconds(60);
    for (auto _ : state) {
        const int pid = Spawn(dir, false);
        if (!pid) {
            state.SkipWithError("the program did not start");
            break;
        }
        std::this_thread::sleep_for(SETTLE);
        const double before = ProcessorSeconds(pid);
        std::this_thread::sleep_for(SPAN);
        const double after = ProcessorSeconds(pid);
        kill(pid, SIGTERM);
        int code = 0;
        OsProcWait(pid, &code);
        if (before < 0 || after < 0) {
            state.SkipWithError("the program ended before the span was over");
            break;
        }
        state.counters["core_percent"] = 100 * (after - before) / double(SPAN.count());
        state.SetLabel("the still login screen, kept frames shown undrawn");
        state.SetIterationTime(double(SPAN.count()));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PregameProcessorAtFrameCap)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
