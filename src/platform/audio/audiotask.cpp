#include "platform/audio/audiotask.h"

#include "platform/os/osprio.h"

#include <atomic>

bool AudioTaskJoin(const char* task, uint32_t* taskIndex) {
    static std::atomic<uint32_t> s_nextIndex{1};
    (void)task;
    OsThreadRaiseCurrentPriority();
    if (taskIndex)
        *taskIndex = s_nextIndex.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void AudioTaskLeave(uint32_t taskIndex) {
    (void)taskIndex;
}
