// The quest effect: a one-second burst of two orange glows turning in opposite directions that
// swell, shrink and fade, after which the frame destroys itself. The compass shows it over a
// newly set quest marker; other windows borrow it to flash a spot. The creator sizes and places
// the frame; the create parameter points to the base size (a float).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The animation's state, apart from the frame, so its steps can be checked alone.
struct CompassQuestEffectState {
    float baseSize;
    float smoothing = 0.5f;
    float value = 0.0001f;
    float target = 0;
    float velocity = 0;
    float elapsed = 0;
};

// What one step shows.
struct CompassQuestEffectLook {
    uint32_t color; // 0xFF8019 with the envelope's alpha
    float scale[2]; // the two glows; the second is always 1.65 times the first
    float angle[2]; // radians about (0, 0, -1)
    bool done;      // more than a second has passed: the frame goes
};

constexpr float COMPASS_QUEST_EFFECT_SIZE = 65; // the compass's burst, 65 x 65

// clang-format off
CompassQuestEffectLook CompassQuestEffectStep(CompassQuestEffectState* state, float seconds);
uint32_t GmCompassQuestEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
float    CompassQuestEffectGetBaseSize(uint32_t frame); // 0: not a burst
uint32_t CompassQuestEffectMadeCount();                 // bursts made since the last reset
void     CompassQuestEffectResetCountForTest();
// clang-format on
