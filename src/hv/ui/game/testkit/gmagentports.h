// The agent view's ports for a process without a map or sound: flat open ground and silence.
// Header only and free of the test framework, so that benches use them too.
#pragma once

#include "hv/agentview/avint.h"
#include "hv/agentview/avsound.h"

namespace gmtestkit {

// Flat open ground at height 0 over a wide rectangle: every view stands on it, none in water.
inline const AvGroundPort& FlatGround() {
    static const AvGroundPort s_port = {
        [](float rect[4]) {
            rect[0] = rect[1] = -50000;
            rect[2] = rect[3] = 50000;
        },
        [](const MapPos&, float) { return 0.0f; },
        [](const MapPos&, float, float normal[3]) {
            normal[0] = normal[1] = 0;
            normal[2] = -1;
        },
        [](const MapPos&) { return 4u; },
        [](const float[2], const float[2], TArray<float>*) { return 0u; },
        [] { return 0.0f; },
        [](MapLightRecord*) { return false; },
        [] { return false; },
        [] { return 0u; },
    };
    return s_port;
}

// Sounds that are never made: every play answers no sound, every query nothing.
inline const AvSoundPort& Silence() {
    static const AvSoundPort s_port = {
        [](const char16_t*, uint32_t, const SndVector*, float) { return HSound(nullptr); },
        [](HSound, uint32_t, int32_t) {},
        [](HSound) {},
        [](uint32_t, int32_t) { return 0; },
        [](uint32_t) { return 0; },
        [](int32_t, int32_t) {},
        [] { return 0u; },
        [](HSound, const SndVector*) { return false; },
        [](HSound, uint32_t) {},
        [](HSound) {},
        [](HSound) { return 0.0f; },
        [](HSound) { return false; },
        [](HSound) { return HSound(nullptr); },
    };
    return s_port;
}

} // namespace gmtestkit
