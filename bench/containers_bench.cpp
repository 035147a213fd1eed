// Container speed against the standard library: hash lookups and pooled allocation.
#include "base/rtl/hash.h"
#include "base/rtl/pool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

struct Node : THashKeyVal<unsigned> {
    unsigned payload = 0;
    THashLink<Node> link;
};

std::vector<unsigned> MakeKeys(unsigned count) {
    std::vector<unsigned> keys(count);
    uint32_t seed = 1;
    for (unsigned& key : keys)
        key = seed = seed * 1664525 + 1013904223;
    return keys;
}

void HashFind(benchmark::State& state, unsigned maxSlots) {
    const std::vector<unsigned> keys = MakeKeys(unsigned(state.range(0)));
    std::vector<Node> nodes(keys.size());
    THash<Node, THashKeyVal<unsigned>> hash(LINK_OFFSET(Node, link));
    hash.SetMaxSlots(maxSlots);
    for (size_t i = 0; i < keys.size(); ++i) {
        nodes[i].m_key = keys[i];
        nodes[i].payload = unsigned(i);
        hash.Add(&nodes[i]);
    }
    size_t i = 0;
    for (auto _ : state) {
        Node* node = hash.Find(keys[i]);
        benchmark::DoNotOptimize(node);
        if (++i == keys.size())
            i = 0;
    }
    state.counters["slots"] = hash.SlotCount();
}

void BM_HashFind(benchmark::State& state) {
    HashFind(state, 1024);
}
void BM_HashFindMoreSlots(benchmark::State& state) {
    HashFind(state, 1u << 20);
}

void BM_UnorderedMapFind(benchmark::State& state) {
    const std::vector<unsigned> keys = MakeKeys(unsigned(state.range(0)));
    std::unordered_map<unsigned, unsigned> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map[keys[i]] = unsigned(i);
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(keys[i]);
        benchmark::DoNotOptimize(it);
        if (++i == keys.size())
            i = 0;
    }
}

constexpr unsigned ELEMENT_BYTES = 48;
constexpr unsigned BATCH = 64;

struct Record {
    char bytes[ELEMENT_BYTES];
};

void BM_BlockPoolAllocFree(benchmark::State& state) {
    TBlockPool pool;
    void* live[BATCH];
    for (auto _ : state) {
        for (void*& p : live)
            p = pool.Alloc(ELEMENT_BYTES, "Record");
        benchmark::DoNotOptimize(live);
        for (void* p : live)
            pool.Free(p);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void BM_NewDelete(benchmark::State& state) {
    Record* live[BATCH];
    for (auto _ : state) {
        for (Record*& p : live)
            p = new Record;
        benchmark::DoNotOptimize(live);
        for (Record* p : live)
            delete p;
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

} // namespace

BENCHMARK(BM_HashFind)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_HashFindMoreSlots)->Arg(10000)->Arg(100000);
BENCHMARK(BM_UnorderedMapFind)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BlockPoolAllocFree);
BENCHMARK(BM_NewDelete);
