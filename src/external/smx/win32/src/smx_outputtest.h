// Test helpers shared by the output tests.
#pragma once

#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <vector>

namespace Smx {

// A looping stereo 16-bit sound of a tenth of a second holding one value.
inline SoundI* ConstantSound(SystemI* system, int16_t value, uint32_t rate = 48000) {
    std::vector<int16_t> pcm(2 * size_t(rate) / 10, value);
    SoundCreateInfo info;
    info.length = uint32_t(pcm.size() * 2);
    info.channels = 2;
    info.defaultFrequency = rate;
    info.format = FORMAT_PCM16;
    SoundI* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                  0x800 | MODE_RAW | MODE_LOOP_NORMAL | MODE_2D | MODE_SOFTWARE,
                                  &info, &sound),
              ResultOk);
    return sound;
}

} // namespace Smx
