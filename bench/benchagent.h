// Open ground for the benchmarks that run the agent engine: walkable everywhere, no obstacles,
// walks and paths straight to their ends, distances as the crow flies.
#pragma once

#include <cmath>

#include "engine/agent/agapi.h"

inline const AgentMapServices BENCH_OPEN_GROUND = {
    [](const AgentPoint&) { return true; },
    [](const AgentPoint&, const AgentVec2&, float, const float*, AgentVec2*, float*) {
        return INFINITY;
    },
    [](const AgentPoint& start, const AgentVec2& v, uint32_t, unsigned max, AgentPoint* out) {
        if (!max)
            return 0u;
        out[0] = {start.x + v.x, start.y + v.y, start.plane, 0};
        return 1u;
    },
    [](const AgentPoint& a, const AgentPoint& b, float limit, bool) {
        return std::fmin(std::hypot(a.x - b.x, a.y - b.y), limit + 1);
    },
    [](const AgentPoint&, const AgentPoint& to, float, unsigned max, AgentPoint* out) {
        if (!max)
            return 0u;
        out[0] = to;
        return 1u;
    },
};
