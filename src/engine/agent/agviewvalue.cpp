/*
 * Shares one process-wide number, 0 until set, between threads.
 */
#include <atomic>

#include "engine/agent/agapi.h"

namespace {

std::atomic<uint32_t> s_value410{0};

} // namespace

// Relaxed: a reader seeing the value may miss earlier writes.
void AgentViewSetValue410(uint32_t value) {
    s_value410.store(value, std::memory_order_relaxed);
}

uint32_t AgentViewGetValue410() {
    return s_value410.load(std::memory_order_relaxed);
}
