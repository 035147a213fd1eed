// What the interface asks of the game's configuration and content before the server has
// sent any: names read as their defaults, the languages are only kept, no mission has a game
// type and the content masks are not computed.
#include <atomic>

#include "hv/mission/cli/mscliapi.h"

uint32_t MissionCliGetConfigInt(const char* name, uint32_t defaultValue) {
    (void)name;
    // No configuration message has arrived.
    return defaultValue;
}

namespace {

std::atomic<uint32_t> s_audioLanguage{0};
std::atomic<uint32_t> s_textLanguage{0};

} // namespace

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

uint32_t MissionCliGetGameType(uint32_t mission, uint32_t flag) {
    (void)mission;
    (void)flag;
    return GAME_TYPES;
}

void MissionCliResetContentMasks() {}

uint32_t MissionCliGetContentMaskA() {
    return 0;
}

uint32_t MissionCliGetContentMaskB() {
    return 0;
}
