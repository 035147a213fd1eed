// Inside the random pool: its stirring sources, replaceable by tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct RandomPoolSources {
    uint32_t (*ms)();
    uint64_t (*fileTime)();
    uint32_t (*ioCounter)(unsigned id);
    bool (*system)(void* dst, size_t bytes);
};

// clang-format off
void RandomPoolSetSources(const RandomPoolSources* sources); // null: the platform's own
void RandomPoolReset();                                      // the pool back to zeros
// clang-format on
