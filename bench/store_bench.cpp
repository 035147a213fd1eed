// The store's price texts against the C library's wide formatting of the same amounts, the
// purchase rules over random carts, the store's open against the loopback login peer, the skill
// list of the largest entry, and one store frame (five scenes and the overlay behind the category
// page) against the pre-game frame, both drawn by the headless program unpaced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/win32/ospath.h"
#include "benchpair.h"
#include "contentgen.h"
#include "contentprefs.h"
#include "hv/ui/store/storepeertest.h"
#include "hv/ui/store/storeprice.h"
#include "hv/ui/store/storeshopcart.h"
#include "hv/ui/store/storeskilllist.h"
#include "hv/ui/store/storetest.h"
#include "platform/os/osproc.h"
#include "tools/loginpeer/loginpeer.h"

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

// One open of the store against a fresh peer (the peer started and the client logged in
// beforehand, untimed): from making the window to the first frame drawn on its start page.
class StoreOpenRun : public storetest::StorePeerTest {
public:
    void TestBody() override {}
    // Milliseconds, or a negative figure when the open did not reach the start page and draw.
    double Open() {
        SetUp();
        double ms = -1;
        if (!HasFatalFailure()) {
            const auto start = std::chrono::steady_clock::now();
            OpenStore(7);
            Forward(NETCLI_EVENT_STORE);
            Forward(NETCLI_EVENT_CATALOGUE);
            const size_t drawn =
                std::count(frtest::T().draws.begin(), frtest::T().draws.end(), "end");
            if (!HasFatalFailure() && State() == STORE_STATE_START_PAGE) {
                Step(16);
                const auto stop = std::chrono::steady_clock::now();
                if (size_t(std::count(frtest::T().draws.begin(), frtest::T().draws.end(), "end")) >
                    drawn)
                    ms = std::chrono::duration<double, std::milli>(stop - start).count();
            }
        }
        TearDown();
        return ms;
    }
};

// The median of twenty opens, each against its own peer; the goal is under 250 ms.
void BM_StoreOpen(benchmark::State& state) {
    constexpr unsigned OPENS = 20;
    constexpr double GOAL_MS = 250;
    double median = 0;
    for (auto _ : state) {
        std::vector<double> times;
        for (unsigned i = 0; i < OPENS; ++i) {
            StoreOpenRun run;
            times.push_back(run.Open());
        }
        if (*std::min_element(times.begin(), times.end()) < 0) {
            state.SkipWithError("the store did not reach its start page");
            return;
        }
        std::nth_element(times.begin(), times.begin() + OPENS / 2, times.end());
        const double upper = times[OPENS / 2];
        median = (upper + *std::max_element(times.begin(), times.begin() + OPENS / 2)) / 2;
        state.SetIterationTime(median / 1000);
    }
    state.counters["median_ms"] = median;
    state.counters["under_goal"] = median < GOAL_MS;
    std::printf("store open, median of %u: %.1f ms, goal under %.0f ms: %s\n", OPENS, median,
                GOAL_MS, median < GOAL_MS ? "met" : "missed");
}
BENCHMARK(BM_StoreOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The skill list of entry 53 (chapter 4, eleven professions): filled, every name decoded (the
// test decoder answers at once when asked) and sorted, until the rows are assigned.
class SkillListRun : public storetest::StoreTest {
public:
    void TestBody() override {}
    // Milliseconds, or a negative figure when the rows were not assigned.
    double Fill() {
        SetUp();
        double ms = -1;
        const uint32_t list = FrameCreate(0, 0x300, 9, StoreSkillListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {600, 500});
        const auto start = std::chrono::steady_clock::now();
        StoreSkillCounts counts = {};
        FrameSendMsg(list, STORE_SKILLS_MSG_FILL, reinterpret_cast<const void*>(uintptr_t(53)),
                     &counts);
        frtest::AnswerDecodes();
        const auto stop = std::chrono::steady_clock::now();
        const uint32_t view = FrameGetChild(list, STORE_SKILLS_VIEW);
        const uint32_t row = CtlFrameListGetItemFrameId(view, 1); // the first group's first row
        if (counts.chapter > 0 && row && StoreSkillRowGetSkill(row, 0) != 0)
            ms = std::chrono::duration<double, std::milli>(stop - start).count();
        FrameDestroy(list);
        TearDown();
        return ms;
    }
};

// The median of twenty fills; the goal is under 50 ms.
void BM_StoreSkillListFill(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            SkillListRun run;
            const double ms = run.Fill();
            if (ms < 0) {
                state.SkipWithError("the skill list's rows were not assigned");
                return;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        state.SetIterationTime(times[times.size() / 2] / 1000);
    }
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.SetLabel("goal under 50 ms");
}
BENCHMARK(BM_StoreSkillListFill)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

constexpr unsigned TIMED_FRAMES = 200;

// The program headless and unpaced with its own archive and folders; its exit code.
int RunProgram(const fs::path& dir, const std::vector<std::string>& extra,
               const std::vector<std::string>& switches = {}) {
    std::vector<std::string> args = {"/usr/bin/env",
                                     "XDG_DATA_HOME=" + (dir / "data").string(),
                                     "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                     "HV_HEADLESS=1",
                                     "HV_NO_DOWNLOAD=1",
                                     "HV_PRESENT_NO_WAIT=1",
                                     "HV_STILL_FRAMES=draw"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir / "Hv").string());
    args.insert(args.end(), switches.begin(), switches.end());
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

// Frames per second written as "n seconds" to the file; 0 when absent.
double RateOf(const fs::path& file) {
    std::ifstream in(file);
    unsigned frames = 0;
    double seconds = 0;
    if (!(in >> frames >> seconds) || frames != TIMED_FRAMES || seconds <= 0)
        return 0;
    return frames / seconds;
}

bool PrepareProgram(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(HV_PROGRAM_PATH, dir / "Hv");
    char16_t archive[MAX_PATH];
    std::string error;
    if (!OsPathFromPosix(archive, MAX_PATH, (dir / "Hv.dat").c_str()) ||
        !ContentWriteArchive(archive, &error) || !ContentWriteLocalPref(archive, u"PostProcess", 0))
        return false;
    // The first run is asked about the unknown hardware and ends; the second warms the archive.
    const std::vector<std::string> capture = {"HV_CAPTURE=" + (dir / "first.png").string()};
    return RunProgram(dir, capture) == 0 && RunProgram(dir, capture) == 0;
}

double PregameRate(const fs::path& dir) {
    fs::remove(dir / "first.png.frames");
    if (RunProgram(dir, {"HV_CAPTURE=" + (dir / "first.png").string(),
                         "HV_CAPTURE_FRAMES=" + std::to_string(TIMED_FRAMES)}) != 0)
        return 0;
    return RateOf(dir / "first.png.frames");
}

// Logged in, the store opened with shop flag 0x20, its banner clicked: the category page over
// the backdrop's five scenes and the overlay, timed.
double StoreRate(const fs::path& dir, uint16_t port) {
    const fs::path frames = dir / "store.frames", script = dir / "script.txt";
    fs::remove(frames);
    std::ofstream(script)
        << "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\nkey 13\n"
           "wait-state 2\nnotify 2 5 1 : 12 7 32 0\nwait-state 6\nwait-seconds 1\n"
           "click 2 4 17 0\nwait-seconds 2\ntime-frames "
        << TIMED_FRAMES << " " << frames.string() << "\nquit\n";
    if (RunProgram(dir, {"HV_INPUT=" + script.string(), "HV_INPUT_TIMEOUT=60"},
                   {"-authsrv:127.0.0.1:" + std::to_string(port)}) != 0)
        return 0;
    return RateOf(frames);
}

// The ratio of store frames to pre-game frames, each side timed in turn; the goal is 0.5 or more.
void BM_StoreFrameAgainstPregame(benchmark::State& state) {
    const char* base = std::getenv("TMPDIR");
    const fs::path dir =
        fs::path(base && *base ? base : "/tmp") / ("hvstore-" + std::to_string(getpid()));
    LoginPeerConfig config;
    config.store.enabled = true;
    config.store.products = {{51, 9.99f}};
    LoginPeer* peer = LoginPeerStart(config);
    if (!peer || !PrepareProgram(dir)) {
        state.SkipWithError("no peer or no program to run");
        if (peer)
            LoginPeerStop(peer);
        fs::remove_all(dir);
        return;
    }
    double storeSum = 0, pregameSum = 0;
    for (auto _ : state) {
        const double store = StoreRate(dir, LoginPeerGetPort(peer));
        const double pregame = PregameRate(dir);
        if (store <= 0 || pregame <= 0) {
            state.SkipWithError("a run did not time its frames");
            break;
        }
        storeSum += store;
        pregameSum += pregame;
        state.SetIterationTime(1.0 / store);
    }
    if (pregameSum > 0) {
        const double runs = double(state.iterations());
        state.counters["store_fps"] = storeSum / runs;
        state.counters["pregame_fps"] = pregameSum / runs;
        state.counters["ratio"] = storeSum / pregameSum;
    }
    state.SetLabel("goal: ratio 0.5 or more");
    LoginPeerStop(peer);
    fs::remove_all(dir);
}
BENCHMARK(BM_StoreFrameAgainstPregame)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
