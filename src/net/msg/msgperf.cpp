// Traffic counters: received and sent bytes in a ring of eight 512 ms buckets, each
// holding the running total at its end. Totals grow with atomic adds; moving to a new
// bucket and reading a rate take the lock.
#include <atomic>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/critsect.h"
#include "base/rtl/rtltime.h"
#include "net/msg/msgint.h"

namespace {

constexpr unsigned PERF_BUCKETS = 8;
constexpr uint32_t PERF_BUCKET_MASK = ~uint32_t(511); // 512 ms per bucket
constexpr uint32_t PERF_WINDOW_MS = 4096;

struct PerfBucket {
    std::atomic<uint32_t> start;
    std::atomic<uint32_t> total;
};

struct PerfTable {
    std::atomic<uint32_t> current;
    PerfBucket buckets[PERF_BUCKETS];
};

struct PerfTables {
    CCritSect lock;
    PerfTable s_tables[2];
};

PerfTables& Tables() {
    static PerfTables tables;
    return tables;
}

} // namespace

void MsgPerfAdd(unsigned counter, uint32_t bytes) {
    PerfTables& tables = Tables();
    ASSERTMSG(counter < 2, "counter < arrsize(s_tables)");
    PerfTable& table = tables.s_tables[counter];
    const uint32_t t = TimeGetMs() & PERF_BUCKET_MASK;
    PerfBucket* bucket = &table.buckets[table.current.load()];
    if (bucket->start.load() != t) {
        CCritSectLock lock(tables.lock);
        const unsigned current = table.current.load();
        const unsigned next = (current + 1) % PERF_BUCKETS;
        bucket = &table.buckets[current];
        if (bucket->start.load() != t) {
            PerfBucket* fresh = &table.buckets[next];
            fresh->total.store(bucket->total.load());
            fresh->start.store(t);
            table.current.store(next);
            bucket = fresh;
        }
    }
    bucket->total.fetch_add(bytes);
}

uint32_t MsgPerfGetRate(unsigned counter) {
    PerfTables& tables = Tables();
    ASSERTMSG(counter < 2, "counter < arrsize(s_tables)");
    CCritSectLock lock(tables.lock);
    const PerfTable& table = tables.s_tables[counter];
    const uint32_t t = TimeGetMs() & PERF_BUCKET_MASK;
    const unsigned current = table.current.load();
    for (unsigned step = 1; step <= PERF_BUCKETS; ++step) {
        const PerfBucket& bucket = table.buckets[(current + step) % PERF_BUCKETS];
        const uint32_t start = bucket.start.load();
        if (t - start > PERF_WINDOW_MS)
            continue;
        if (start == t)
            return 0;
        // 64 bits: a 32-bit product wraps above about 1 MB/s.
        const uint64_t bytes = uint64_t(table.buckets[current].total.load() - bucket.total.load());
        return uint32_t(bytes * 1000 / (t - start));
    }
    return 0;
}

void MsgPerfReset() {
    PerfTables& tables = Tables();
    CCritSectLock lock(tables.lock);
    for (PerfTable& table : tables.s_tables) {
        table.current.store(0);
        for (PerfBucket& bucket : table.buckets) {
            bucket.start.store(0);
            bucket.total.store(0);
        }
    }
}
