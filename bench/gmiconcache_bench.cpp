// The skill icons' texture cache: 1,000 file ids acquired, read, released and trimmed to 100,
// beside a plain std::unordered_map with a use-ordered std::list doing the same bookkeeping
// (ratio = anchor time / ours; goal 0.5). Textures are stand-ins, so both sides time only the
// cache's own work. Processor time of the calling thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <unordered_map>

#include "benchpair.h"
#include "hv/ui/game/controls/gmctltexturecache.h"

namespace {

constexpr uint32_t IDS = 1000;
constexpr uint32_t KEEP = 100;
// Only the address is used: it gives both sides the same non-null handle for every id, with
// nothing loaded behind it.
char s_texture;

const Controls::TextureCacheLoader STAND_IN = {
    [](uint32_t, const uint32_t*) { return reinterpret_cast<HandleRec*>(&s_texture); },
    [](HandleRec*) {},
    [](HandleRec* texture) { return texture; },
};

// The anchor: the same records and use order, written directly.
struct Anchor {
    struct Record {
        uint32_t id;
        HandleRec* texture;
        uint32_t refs;
    };
    // Least recently used at the front, most recently used at the back. The table keeps iterators
    // into this list, which stay valid while other records are moved or erased.
    std::list<Record> order;
    std::unordered_map<uint32_t, std::list<Record>::iterator> table;

    HandleRec* Acquire(uint32_t id) {
        auto found = table.find(id);
        if (found == table.end()) {
            // Starts at zero because the increment below serves new and existing records alike, so
            // a first acquire ends with one reference.
            order.push_back({id, reinterpret_cast<HandleRec*>(&s_texture), 0});
            found = table.emplace(id, std::prev(order.end())).first;
        }
        ++found->second->refs;
        // Splicing relinks the node without copying it, so the iterator held in the table remains
        // good.
        order.splice(order.end(), order, found->second);
        return found->second->texture;
    }
    // Counts as a use but takes no reference. The id must be present, as the lookup is not
    // checked.
    HandleRec* Get(uint32_t id) {
        const auto record = table.find(id)->second;
        order.splice(order.end(), order, record);
        return record->texture;
    }
    // Needs a present id with a reference left, or the unsigned count would wrap. The record stays
    // in place until a trim.
    void Release(uint32_t id) { --table.find(id)->second->refs; }
    // Drops unreferenced records from the oldest on and steps over held ones, so the list can stay
    // longer than keep if too many are held.
    void Trim(size_t keep) {
        for (auto record = order.begin(); record != order.end() && order.size() > keep;) {
            if (record->refs) {
                ++record;
                continue;
            }
            // The table entry goes first, since its key is read from the node erased next.
            table.erase(record->id);
            record = order.erase(record);
        }
    }
};

void BM_IconCache(benchmark::State& state) {
    uintptr_t sink = 0;
    const auto ours = [&] {
        Controls::TextureCache cache(&STAND_IN);
        for (uint32_t id = 0; id < IDS; ++id) {
            HandleRec* texture = nullptr;
            cache.Acquire(id, &texture);
            sink += reinterpret_cast<uintptr_t>(texture);
        }
        // Moves 334 ids behind the other 666, so a trim in use order to 100 drops those 666 and
        // then 0 to 699 of the multiples of three, leaving 702 to 999.
        for (uint32_t id = 0; id < IDS; id += 3) {
            HandleRec* texture = nullptr;
            cache.Get(id, &texture);
            sink += reinterpret_cast<uintptr_t>(texture);
        }
        for (uint32_t id = 0; id < IDS; ++id)
            cache.Release(id);
        cache.Trim(KEEP);
        sink += cache.GetCount();
    };
    const auto anchor = [&] {
        Anchor cache;
        for (uint32_t id = 0; id < IDS; ++id)
            sink += reinterpret_cast<uintptr_t>(cache.Acquire(id));
        for (uint32_t id = 0; id < IDS; id += 3)
            sink += reinterpret_cast<uintptr_t>(cache.Get(id));
        for (uint32_t id = 0; id < IDS; ++id)
            cache.Release(id);
        cache.Trim(KEEP);
        sink += cache.order.size();
    };
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(ours, anchor);
    pair.Report(state, 0, "map_list");
    benchmark::DoNotOptimize(sink);
    std::printf("icon cache: ratio %.2f (anchor time / ours; goal 0.5)\n",
                pair.AnchorSeconds() / pair.ProjectSeconds());
}
BENCHMARK(BM_IconCache)->Unit(benchmark::kMicrosecond);

} // namespace
