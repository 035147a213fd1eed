#include "hv/mission/cli/mscliapi.h"

#include <atomic>

uint32_t MissionCliGetConfigInt(const char* name, uint32_t defaultValue) {
    (void)name;
    // No configuration message has arrived.
    return defaultValue;
}

namespace {

std::atomic<uint32_t> s_audioLanguage{0};
std::atomic<uint32_t> s_textLanguage{0};

} // namespace

bool MissionCliIsGameMaster() {
    return false;
}

void MissionCliSetAudioLanguage(uint32_t language) {
    s_audioLanguage.store(language, std::memory_order_relaxed);
}

void MissionCliSetTextLanguage(uint32_t language) {
    s_textLanguage.store(language, std::memory_order_relaxed);
}

uint32_t MissionCliGetAudioLanguage() {
    return s_audioLanguage.load(std::memory_order_relaxed);
}

uint32_t MissionCliGetTextLanguage() {
    return s_textLanguage.load(std::memory_order_relaxed);
}
