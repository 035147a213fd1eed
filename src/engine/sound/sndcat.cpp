#include "engine/sound/sndcat.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"

namespace {

// Limits of categories made while no category file is loaded.
constexpr int32_t FALLBACK_MIN = 4;
constexpr int32_t FALLBACK_ALLOWED = 8;
constexpr int32_t FALLBACK_MAX = 12;
constexpr uint32_t KEY_BASE = 0x30000000;
// Limits from the file are bounded: a category never plays more sounds than the active queue
// holds, and the rounding below stays exact.
constexpr int32_t MAX_LIMIT = 4096;
constexpr uint32_t LETTER_RADIX = 23;

struct CategoryState {
    std::unordered_map<uint32_t, std::unique_ptr<SndCategory>> table;
    int32_t soloPresent = 0;
    int32_t fileFailed = 1;
};

CategoryState& Categories() {
    static CategoryState s_state;
    return s_state;
}

// Letters fold onto 23 digits: a..j are 0..9, k..u 9..19, v 15, w..y 20..22, z 21.
void LetterDigit(char c, uint32_t* radix, uint32_t* digit) {
    if (c < 'a' || c > 'z') {
        *radix = 1;
        *digit = 0;
        return;
    }
    int32_t d = c - 'a';
    d -= (c > 'j') + (c > 'u') + (c > 'y') + (c == 'z');
    if (c == 'v')
        d -= 4;
    *radix = LETTER_RADIX;
    *digit = uint32_t(d);
}

void UpdateAllowed(SndCategory* category, float level) {
    if ((Categories().soloPresent && !category->solo) || category->mute) {
        category->allowed = 0;
        return;
    }
    float span = float(category->maxSounds - category->minSounds);
    int32_t v = MathRoundToInt(float(category->minSounds) + span * level);
    if (v - category->allowed > 1 || category->allowed - v > 1)
        category->allowed = v;
}

void LoadSection(HProfile profile, const char16_t* section) {
    unsigned length = StrLen(section);
    if (length > SND_CATEGORY_NAME_CHARS) {
        LogMsg(2, u"Sound: Category name '%s' is longer than seven characters", section);
        return;
    }
    char name[SND_CATEGORY_NAME_CHARS + 1] = {};
    // Only a..z count for the key; anything else stands as a character that adds nothing.
    for (unsigned i = 0; i < length; ++i)
        name[i] = section[i] < 0x80 ? char(section[i]) : '?';
    SndCategory* category = SndFindOrCreateCategory(SndCategoryKey(name));
    category->volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
    category->effects = ProfileGetInt(profile, section, u"Effects", -10000, 0);
    category->minSounds =
        std::clamp(ProfileGetInt(profile, section, u"MinSounds", 4, 0), 0, MAX_LIMIT);
    category->maxSounds =
        std::clamp(ProfileGetInt(profile, section, u"MaxSounds", 8, 0), 0, MAX_LIMIT);
    category->allowed = category->maxSounds;
    category->soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
    category->mode3d = ProfileGetInt(profile, section, u"3DMode", 0, 0);
    category->solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
    category->mute = ProfileGetInt(profile, section, u"Mute", 0, 0);
    if (category->solo)
        Categories().soloPresent = 1;
    for (unsigned i = 0; i <= SND_CATEGORY_NAME_CHARS; ++i)
        category->name[i] = name[i];
    UpdateAllowed(category, SndGetAvailability());
}

} // namespace

uint32_t SndCategoryKey(const char* name) {
    char chars[SND_CATEGORY_NAME_CHARS] = {};
    for (unsigned i = 0; i < SND_CATEGORY_NAME_CHARS && name[i]; ++i)
        chars[i] = name[i];
    uint32_t key = 0;
    for (int i = SND_CATEGORY_NAME_CHARS - 1; i >= 0; --i) {
        uint32_t radix, digit;
        LetterDigit(chars[i], &radix, &digit);
        key = key * radix + digit;
    }
    return key + KEY_BASE;
}

void SndLoadCategories(const char16_t* path) {
    CategoryState& state = Categories();
    state.fileFailed = 0;
    if (!path || !path[0]) {
        state.fileFailed = 1;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        char16_t text[260];
        SndPathForLog(path, text, 260);
        LogMsg(2, u"Sound: Failed to load category init file %s", text);
        state.fileFailed = 1;
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        LoadSection(profile, section);
    HandleClose(sections);
    HandleClose(profile);
}

SndCategory* SndFindOrCreateCategory(uint32_t key) {
    CategoryState& state = Categories();
    auto found = state.table.find(key);
    if (found != state.table.end())
        return found->second.get();
    auto category = std::make_unique<SndCategory>();
    *category = {};
    category->key = key;
    if (state.fileFailed) {
        category->minSounds = FALLBACK_MIN;
        category->allowed = FALLBACK_ALLOWED;
        category->maxSounds = FALLBACK_MAX;
    }
    SndCategory* result = category.get();
    state.table.emplace(key, std::move(category));
    return result;
}

SndCategory* SndGetCategory(uint32_t key) {
    auto found = Categories().table.find(key);
    if (found != Categories().table.end())
        return found->second.get();
    return SndFindOrCreateCategory(SND_CATEGORY_DEFAULT_KEY);
}

uint32_t SndGetDefaultCategoryKey() {
    return SND_CATEGORY_DEFAULT_KEY;
}

uint32_t SndGetMusicCategoryKey() {
    return SND_CATEGORY_MUSIC_KEY;
}

void SndUpdateCategoryLimits() {
    float level = SndGetAvailability();
    for (auto& entry : Categories().table)
        UpdateAllowed(entry.second.get(), level);
}

void SndDestroyCategories() {
    Categories().table.clear();
}

void SndCategoriesResetState() {
    Categories().table.clear();
    Categories().soloPresent = 0;
    Categories().fileFailed = 1;
}
