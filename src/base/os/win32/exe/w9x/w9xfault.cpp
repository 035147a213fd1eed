#include "base/os/win32/exe/w9x/w9xfault.h"

#include <atomic>
#include <mutex>

#include "platform/os/osfileio.h"

namespace {

struct FaultPlan {
    std::mutex mutex;
    std::atomic<int> mode{W9X_FAULT_NONE}; // read without the mutex on the plain path
    uint32_t k = 0;
    int error = 0;
    uint32_t writes = 0;
    uint32_t flushes = 0;
    bool tripped = false;
};

FaultPlan& Plan() {
    static FaultPlan s_plan;
    return s_plan;
}

// What the plan makes of one operation.
enum Verdict { PASS, DROP, FAIL };

Verdict Judge(bool isWrite, bool isFlush, int* error) {
    FaultPlan& plan = Plan();
    if (plan.mode.load(std::memory_order_acquire) == W9X_FAULT_NONE)
        return PASS;
    std::lock_guard<std::mutex> lock(plan.mutex);
    const uint32_t writes = isWrite ? ++plan.writes : plan.writes;
    const uint32_t flushes = isFlush ? ++plan.flushes : plan.flushes;
    switch (plan.mode.load(std::memory_order_relaxed)) {
    case W9X_FAULT_STOP_AFTER_WRITE:
        // The cut comes right after the k-th write: it and everything before it landed.
        if (writes > plan.k || (writes == plan.k && !isWrite)) {
            plan.tripped = true;
            return DROP;
        }
        return PASS;
    case W9X_FAULT_FAIL_WRITE:
        if (isWrite && writes == plan.k) {
            plan.tripped = true;
            *error = plan.error;
            return FAIL;
        }
        return PASS;
    case W9X_FAULT_FAIL_FLUSH:
        if (isFlush && flushes == plan.k) {
            plan.tripped = true;
            *error = plan.error;
            return FAIL;
        }
        return PASS;
    default:
        return PASS;
    }
}

} // namespace

void W9xFaultSet(W9xFaultMode mode, uint32_t k, int error) {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.mutex);
    plan.k = k;
    plan.error = error;
    plan.writes = 0;
    plan.flushes = 0;
    plan.tripped = false;
    plan.mode.store(mode, std::memory_order_release);
}

void W9xFaultClear() {
    W9xFaultSet(W9X_FAULT_NONE, 0, 0);
}

uint32_t W9xFaultWriteCount() {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.mutex);
    return plan.writes;
}

uint32_t W9xFaultFlushCount() {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.mutex);
    return plan.flushes;
}

bool W9xFaultTripped() {
    FaultPlan& plan = Plan();
    std::lock_guard<std::mutex> lock(plan.mutex);
    return plan.tripped;
}

bool W9xDiskWrite(int file, uint64_t offset, const void* data, uint32_t bytes) {
    int error = 0;
    switch (Judge(true, false, &error)) {
    case DROP:
        return true;
    case FAIL:
        errno = error;
        return false;
    default:
        return OsFileWriteAt(file, offset, data, bytes);
    }
}

bool W9xDiskFlush(int file) {
    int error = 0;
    switch (Judge(false, true, &error)) {
    case DROP:
        return true;
    case FAIL:
        errno = error;
        return false;
    default:
        return OsFileSync(file);
    }
}

bool W9xDiskTruncate(int file, uint64_t size) {
    int error = 0;
    if (Judge(false, false, &error) == DROP)
        return true;
    return OsFileSetSize(file, size);
}
