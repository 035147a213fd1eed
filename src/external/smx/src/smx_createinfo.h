// The record a caller gives sound creation: length, format and callbacks for raw, user
// and memory data. Its size field must equal sizeof(SoundCreateInfo).
#pragma once

#include "external/smx/src/smx_file.h"

#include <cstdint>

namespace Smx {

class SoundI;

using SoundPcmReadCallback = Result (*)(SoundI* sound, void* data, uint32_t bytes);
using SoundPcmSetPosCallback = Result (*)(SoundI* sound, int subsound, uint32_t position,
                                          uint32_t unit);

struct SoundCreateInfo {
    uint32_t size = sizeof(SoundCreateInfo);
    uint32_t length = 0;
    uint32_t fileOffset = 0;
    int32_t channels = 0;
    int32_t defaultFrequency = 0;
    uint32_t format = 0;
    uint32_t decodeBufferSize = 0;
    int32_t initialSubsound = 0;
    int32_t subsoundCount = 0;
    const int32_t* inclusionList = nullptr;
    int32_t inclusionListCount = 0;
    SoundPcmReadCallback pcmRead = nullptr;
    SoundPcmSetPosCallback pcmSetPosition = nullptr;
    const char* encryptionKey = nullptr;
    void* userData = nullptr;
    uint32_t suggestedCodecType = 0;
    FileCallbacks fileCallbacks; // used only when all four are set
    uint32_t speakerMap = 0;
    void* initialSoundGroup = nullptr;
    uint32_t initialSeekPosition = 0;
    uint32_t initialSeekUnit = 0;
    // Told the outcome of a non-blocking creation, on the loader's thread.
    Result (*nonBlockCallback)(SoundI* sound, Result result) = nullptr;
};

// Mode bits of sound creation that the codecs look at.
constexpr uint32_t MODE_LOOP_NORMAL = 0x2;
constexpr uint32_t MODE_SOFTWARE = 0x40;
constexpr uint32_t MODE_COMPRESSED_SAMPLE = 0x200;
constexpr uint32_t MODE_USER = 0x400;
constexpr uint32_t MODE_RAW = 0x1000;
constexpr uint32_t MODE_IGNORE_TAGS = 0x02000000;

// Position units.
constexpr uint32_t UNIT_MS = 1;
constexpr uint32_t UNIT_PCM = 2;
constexpr uint32_t UNIT_PCM_BYTES = 4;
constexpr uint32_t UNIT_RAW_BYTES = 8;

} // namespace Smx
