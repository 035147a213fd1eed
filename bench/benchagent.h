// Open ground for the benchmarks that run the agent engine: walkable everywhere, no obstacles,
// walks and paths straight to their ends, distances as the crow flies; and standing
// characters made by the server's create message.
#pragma once

#include <bit>
#include <cmath>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"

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

// A standing character, facing +x, with the given top speed, made by the server's create message.
inline void BenchCreateAgent(uint32_t agent, float x, float y, float maxSpeed) {
    std::vector<uint8_t> create;
    auto put = [&](uint32_t v) {
        uint8_t b[4];
        StoreU32(b, v);
        create.insert(create.end(), b, b + 4);
    };
    put(AGENT_SRV_CREATE);
    for (uint32_t v : {agent, 0u, HV_AGENTDEF_CHAR, 0u})
        put(v);
    for (float v : {x, y})
        put(std::bit_cast<uint32_t>(v));
    put(0);
    for (float v : {1.0f, 0.0f})
        put(std::bit_cast<uint32_t>(v));
    put(1);
    for (float v : {maxSpeed, 1.0f, 20.0f})
        put(std::bit_cast<uint32_t>(v));
    put(0);
    put(std::bit_cast<uint32_t>(10.0f));
    create.resize(CREATE_BYTES, 0);
    AgentMsgHandlerFor(AGENT_SRV_CREATE)(create.data(), nullptr);
}
