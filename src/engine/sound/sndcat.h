// Sound categories: every sound belongs to one. A category adds its volume to its sounds,
// gives the environment its effects level, and limits how many of its sounds play at once;
// the limit moves between MinSounds and MaxSounds with the core's availability level.
// A key that names no category falls into the default category, created on first use.
#pragma once

#include <cstdint>

constexpr uint32_t SND_CATEGORY_DEFAULT_KEY = 0xD2FA8D3F;
constexpr uint32_t SND_CATEGORY_MUSIC_KEY = 0x300A2B5B;
constexpr unsigned SND_CATEGORY_NAME_CHARS = 7;

struct SndCategory {
    uint32_t key;
    int32_t volume;  // millibels added to its sounds
    int32_t effects; // room level its sounds get, millibels
    int32_t playing; // sounds holding a voice
    int32_t maxSounds;
    int32_t allowed; // current limit of playing sounds
    int32_t minSounds;
    int32_t soundType; // ORed into the flags of a sound without type bits
    int32_t mode3d;    // 0 non-positional, 1 positional, 2 positional and movable
    int32_t solo;
    int32_t mute;
    char name[SND_CATEGORY_NAME_CHARS + 1];
};

// clang-format off
uint32_t     SndCategoryKey(const char* name);          // from the lower-case letters of 7 characters
SndCategory* SndGetCategory(uint32_t key);              // the default category when none has the key
SndCategory* SndFindOrCreateCategory(uint32_t key);     // created when missing
uint32_t     SndGetDefaultCategoryKey();
uint32_t     SndGetMusicCategoryKey();
// clang-format on
