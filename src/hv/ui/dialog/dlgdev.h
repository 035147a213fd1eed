// The developers' dialogs the game view opens. The sound dialog (one at a time) tunes the
// distance model: fall-off x 100, minimum and maximum distance in percent of the default,
// and the default distance; each tuning's slider has its name label just before it and its
// value label just after it, as has each of the 23 sound categories' sliders. The text
// dialog lists the text styles and the marked-up text's named colours.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

constexpr unsigned DLG_DEV_TUNINGS = 4;
constexpr unsigned DLG_DEV_CATEGORIES = 23;
enum : unsigned {
    DLG_DEV_TUNING_FALLOFF,
    DLG_DEV_TUNING_MIN,
    DLG_DEV_TUNING_MAX,
    DLG_DEV_TUNING_DEFAULT,
};
constexpr uint32_t DLG_DEVSND_DERIVED_MIN = 12; // "DefMinDist: %.2f'"
constexpr uint32_t DLG_DEVSND_DERIVED_MAX = 13; // "DefMaxDist: %.2f'"
constexpr unsigned DLG_DEVSND_ROWS = DLG_DEV_TUNINGS + 2 + DLG_DEV_CATEGORIES;
constexpr uint32_t DlgDevTuningCode(unsigned tuning) {
    return 3 * tuning + 1;
}
constexpr uint32_t DlgDevCategoryCode(unsigned category) {
    return 15 + 3 * category;
}
using DlgDevSoundModelFunc = void (*)(float rolloff, float minFactor, float maxFactor,
                                      float defaultDistance);

// What the text dialog says of one text style.
struct DlgDevStyleFacts {
    uint32_t index;
    uint32_t font; // font kind
    uint32_t effects;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    float height;
};

// clang-format off
uint32_t       DlgDevSoundProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: tip panel
uint32_t       DlgDevTextProc(const FrameMsgHdr* hdr, const void* arg, void* out);
std::u16string DlgDevDescribeStyle(const DlgDevStyleFacts& style);
void           DlgDevSoundSetModelFunc(DlgDevSoundModelFunc func); // null: the sound layer
int32_t        DlgDevSoundGetTuning(unsigned tuning);              // kept while the program runs
int32_t        DlgDevSoundGetCategory(unsigned category);
void           DlgDevSoundResetForTest();                          // the first values again
// clang-format on
