// Preview mannequins: standing character figures that are not agents, each a player composite
// dressed with listed component files, placed at a world point and drawn with the world. The
// character client's handlers of three server messages place, dress and clear them.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct HandleRec;

constexpr uint32_t MANNEQUINS = 64;
constexpr uint32_t MANNEQUIN_SEQUENCE_IDLE = 0x8985FC38;
constexpr float MANNEQUIN_SCALE = 2.5f;
constexpr float MANNEQUIN_DRAW_RANGE_SQ = 2.5e7f; // 5000 units from the camera
constexpr uint32_t MANNEQUIN_DOWNLOAD_FLAGS = 16;
constexpr uint32_t MANNEQUIN_COMPOSITE_KIND = 2;

struct Mannequin {
    float facing[2] = {1, 0};
    float position[3] = {};
    HandleRec* composite = nullptr;
    HandleRec* model = nullptr;
};

// clang-format off
Mannequin* MannequinGet(uint32_t index);                // made on first use; index < MANNEQUINS
const Mannequin* MannequinFind(uint32_t index);         // null: never used
uint32_t MannequinGetCount();                           // one past the highest index used
void     MannequinPlace(uint32_t index, const float position[3], const float facing[2]);
void     MannequinDress(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* files,
                        const uint32_t* dyes, const uint32_t* modes);
void     MannequinClear(uint32_t index);                // the place stays
void     MannequinCollectModels(const float camera[3], float seconds, TArray<HandleRec*>* drawList);
void     MannequinShutdown();
// clang-format on
