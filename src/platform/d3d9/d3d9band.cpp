// Draw workers: a large draw's rows are dealt out in interleaved bands, one set per worker,
// and each worker draws every primitive of the draw in order within its own rows. A pixel
// belongs to one worker only, so the picture is the one a single thread draws.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sched.h>

#include "platform/d3d9/d3d9raster.h"

namespace {

constexpr uint32_t BAND_ROWS = 16;
constexpr uint32_t MAX_THREADS = 16;

std::atomic<uint32_t> s_threads{0};    // 0: the processors the process may run on, at most 8
std::atomic<uint32_t> s_processors{0}; // that count once read; 0: not read yet
std::atomic<uint32_t> s_bandMinimum{D3D9_DRAW_BAND_MINIMUM};

// Workers wait for a generation number, then take the generation's jobs one at a time, as
// does the caller, who waits until every job has finished. A worker that wakes late finds
// the jobs taken: on a busy machine the caller does not wait for a worker to be scheduled
// before the work can go on. A job is taken under the lock that also guards the generation,
// so a late worker never takes a job of a generation that has ended.
class CWorkers {
public:
    ~CWorkers() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    void Run(uint32_t count, const std::function<void(uint32_t)>& job) {
        std::lock_guard<std::mutex> one(m_run); // devices on two threads take turns
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_threads.size() + 1 < count)
            m_threads.emplace_back([this] { Loop(); });
        m_job = &job;
        m_count = count;
        m_next = 0;
        m_pending = count;
        const uint64_t generation = ++m_generation;
        lock.unlock();
        m_wake.notify_all();
        lock.lock();
        TakeJobs(lock, generation);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    // Runs jobs of the generation while any is left; called and returns with the lock held.
    void TakeJobs(std::unique_lock<std::mutex>& lock, uint64_t generation) {
        while (m_generation == generation && m_next < m_count) {
            const uint32_t index = m_next++;
            const std::function<void(uint32_t)>* job = m_job;
            lock.unlock();
            (*job)(index);
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    void Loop() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
            TakeJobs(lock, seen);
        }
    }

    std::mutex m_run, m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(uint32_t)>* m_job = nullptr;
    uint32_t m_count = 0;
    uint32_t m_next = 0; // the next job to take
    uint32_t m_pending = 0;
    uint64_t m_generation = 0;
    bool m_stop = false;
};

CWorkers& Workers() {
    static CWorkers workers;
    return workers;
}

// The pixels of the primitives' bounding boxes inside the scissor, counted until they reach
// `enough`.
double CoveredPixels(const D3d9DrawState& state, std::span<const D3d9Primitive> list,
                     double enough) {
    double pixels = 0;
    const D3d9Rect& r = state.scissor;
    for (const D3d9Primitive& p : list) {
        float x0 = p.v[0].x, x1 = p.v[0].x, y0 = p.v[0].y, y1 = p.v[0].y;
        for (uint32_t i = 1; i < p.corners; ++i) {
            x0 = std::min(x0, p.v[i].x), x1 = std::max(x1, p.v[i].x);
            y0 = std::min(y0, p.v[i].y), y1 = std::max(y1, p.v[i].y);
        }
        const double w = std::min<double>(x1, r.right) - std::max<double>(x0, r.left);
        const double h = std::min<double>(y1, r.bottom) - std::max<double>(y0, r.top);
        if (w > 0 && h > 0)
            pixels += w * h; // NaN corners fail both tests and add nothing
        if (pixels >= enough)
            break;
    }
    return pixels;
}

// Whether the primitives' bounding boxes inside the viewport reach the minimum.
bool LargeEnough(const D3d9DrawState& state, std::span<const D3d9Primitive> list,
                 uint32_t minimum) {
    return !list.empty() && CoveredPixels(state, list, minimum) >= minimum;
}

// HV_DRAW_THREADS (1 to 8) caps the workers: on a machine far busier than its cores, a
// draw split over eight workers waits for the slowest of them at every call.
bool DrawThreadsFromEnvironment(uint32_t* threads) {
    const char* text = getenv("HV_DRAW_THREADS");
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 8)
        return false;
    *threads = static_cast<uint32_t>(value);
    return true;
}

} // namespace

void D3d9SetDrawThreads(uint32_t threads, uint32_t minimumPixels) {
    s_threads = std::min(threads, MAX_THREADS);
    s_bandMinimum = minimumPixels;
    s_processors = 0; // read the affinity again: the caller may have changed it
}

uint32_t ID3d9DrawThreads() {
    const uint32_t set = s_threads;
    if (set != 0)
        return set;
    uint32_t processors = s_processors;
    if (processors == 0 && DrawThreadsFromEnvironment(&processors)) {
        s_processors = processors;
        return processors;
    }
    if (processors == 0) {
        // The processors this process may run on, not the machine's: under taskset or a
        // container's limit more workers than that only take turns.
        cpu_set_t mask;
        const int allowed = sched_getaffinity(0, sizeof mask, &mask) == 0
                                ? CPU_COUNT(&mask)
                                : static_cast<int>(std::thread::hardware_concurrency());
        processors = static_cast<uint32_t>(std::clamp(allowed, 1, 8));
        s_processors = processors;
    }
    return processors;
}

uint32_t ID3d9DrawBandMinimum() {
    return s_bandMinimum;
}

uint32_t ID3d9DrawBandRows() {
    return BAND_ROWS;
}

double ID3d9DrawPixels(const D3d9DrawState& state, std::span<const D3d9Primitive> list,
                       double enough) {
    return CoveredPixels(state, list, enough);
}

void ID3d9RunOnWorkers(uint32_t count, const std::function<void(uint32_t)>& job) {
    if (count <= 1) {
        job(0);
        return;
    }
    Workers().Run(count, job);
}

void ID3d9RasterPrimitives(const D3d9DrawState& state, std::span<const D3d9Primitive> list) {
    const uint32_t threads = ID3d9DrawThreads();
    if (threads <= 1 || list.empty() || !LargeEnough(state, list, s_bandMinimum)) {
        ID3d9RasterList(state, list);
        return;
    }
    ID3d9RunOnWorkers(threads, [&](uint32_t index) {
        D3d9DrawState band = state;
        band.bandRows = BAND_ROWS;
        band.bandCount = threads;
        band.bandIndex = index;
        ID3d9RasterList(band, list);
    });
}
