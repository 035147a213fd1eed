// A text decoder for the frame benchmarks: requests queue until the benchmark answers them,
// each coded text standing for itself, as a decoder answering from its cache would.
#pragma once

#include <string>
#include <vector>

#include "engine/frame/frint.h"

struct BenchDecodePending {
    std::u16string coded;
    FrameTextResult result;
    void* param;
};

// The requests not answered yet.
inline std::vector<BenchDecodePending>& BenchDecodes() {
    static std::vector<BenchDecodePending> s_pending;
    return s_pending;
}

// Queues one request; the decoder's decode operation.
inline void BenchDecode(const char16_t* coded, FrameTextResult result, void* param) {
    BenchDecodes().push_back({coded, result, param});
}

// Answers every queued request.
inline void BenchAnswerDecodes() {
    std::vector<BenchDecodePending> pending;
    pending.swap(BenchDecodes());
    for (const BenchDecodePending& p : pending)
        p.result(p.param, p.coded.c_str());
}
