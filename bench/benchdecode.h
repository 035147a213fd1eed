// A text decoder for the frame benchmarks: requests queue until the benchmark answers them,
// each coded text standing for itself, as a decoder answering from its cache would.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/frame/frint.h"

struct BenchDecodePending {
    std::u16string coded;
    FrameTextResult result; // null once cancelled
    void* param;
};

// The requests not answered yet, and where each (result, param) pair sits among them: a
// cancel finds its requests by hash, as the program's decoder does, so tearing down a
// thousand rows costs the rows, not the queue.
struct BenchDecodeQueue {
    std::vector<BenchDecodePending> pending;
    std::unordered_multimap<uintptr_t, size_t> where;
};

inline BenchDecodeQueue& BenchDecodeState() {
    static BenchDecodeQueue s_queue;
    return s_queue;
}

inline uintptr_t BenchDecodeKey(FrameTextResult result, const void* param) {
    return reinterpret_cast<uintptr_t>(result) ^ reinterpret_cast<uintptr_t>(param);
}

// Queues one request; the decoder's decode operation.
inline void BenchDecode(const char16_t* coded, FrameTextResult result, void* param) {
    BenchDecodeQueue& queue = BenchDecodeState();
    queue.where.emplace(BenchDecodeKey(result, param), queue.pending.size());
    queue.pending.push_back({coded, result, param});
}

// A text set again before its decode came back drops the old request.
inline void BenchCancelDecode(FrameTextResult result, void* param) {
    BenchDecodeQueue& queue = BenchDecodeState();
    auto [first, last] = queue.where.equal_range(BenchDecodeKey(result, param));
    while (first != last) {
        BenchDecodePending& p = queue.pending[first->second];
        if (p.result == result && p.param == param) {
            p.result = nullptr;
            first = queue.where.erase(first);
        } else {
            ++first;
        }
    }
}

// Forgets every request without answering it.
inline void BenchClearDecodes() {
    BenchDecodeState().pending.clear();
    BenchDecodeState().where.clear();
}

// Answers every queued request; requests made while answering wait for the next call.
inline void BenchAnswerDecodes() {
    std::vector<BenchDecodePending> pending;
    pending.swap(BenchDecodeState().pending);
    BenchDecodeState().where.clear();
    for (const BenchDecodePending& p : pending)
        if (p.result)
            p.result(p.param, p.coded.c_str());
}
