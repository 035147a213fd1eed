#include "platform/audio/audiotask.h"

#include "platform/module/osmodule.h"
#include "platform/os/osprio.h"

#include <atomic>
#include <cstdint>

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

namespace {

// The handle is the task index: the revert needs nothing else.
void* AvSetMmThreadCharacteristics(const char* task, uint32_t* taskIndex) {
    uint32_t index = 0;
    AudioTaskJoin(task, &index);
    if (taskIndex)
        *taskIndex = index;
    return reinterpret_cast<void*>(uintptr_t(index));
}

int AvRevertMmThreadCharacteristics(void* handle) {
    if (!handle)
        return 0;
    AudioTaskLeave(uint32_t(reinterpret_cast<uintptr_t>(handle)));
    return 1;
}

} // namespace

void AudioTaskRegisterModule() {
    const AudioAvSetProc set = &AvSetMmThreadCharacteristics;
    const AudioAvRevertProc revert = &AvRevertMmThreadCharacteristics;
    const OsModuleEntry entries[] = {
        {"AvSetMmThreadCharacteristicsA", reinterpret_cast<void*>(set)},
        {"AvRevertMmThreadCharacteristics", reinterpret_cast<void*>(revert)},
    };
    OsModuleRegister("avrt.dll", entries, 2);
}
