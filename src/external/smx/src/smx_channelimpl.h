// A voice behind a channel object: what the source units read of it while they play. The
// loop region and mode are the voice's own copies, so a channel can loop a sound
// differently from the sound's defaults.
#pragma once

#include <cstdint>

namespace Smx {

class SoundI;
class SystemI;

constexpr uint32_t CHANNEL_LOOP_OFF = 0x1;
constexpr uint32_t CHANNEL_LOOP_NORMAL = 0x2;
constexpr uint32_t CHANNEL_LOOP_BIDI = 0x4;

class ChannelImpl {
public:
    virtual ~ChannelImpl() = default;

    // True when the mode loops (normal or both ways) over a region and loops remain; an
    // empty region would turn on the spot for ever.
    bool loops() const {
        return (m_mode & (CHANNEL_LOOP_NORMAL | CHANNEL_LOOP_BIDI)) && m_loopCount != 0 &&
               m_loopLength;
    }

    SystemI* m_system = nullptr;
    SoundI* m_sound = nullptr;
    uint32_t m_mode = 0;
    uint32_t m_position = 0;
    int m_direction = 0;  // 0 forward, 1 backward
    int m_loopCount = -1; // -1 endless
    uint32_t m_loopStart = 0;
    uint32_t m_loopLength = 0;
    float m_maxFrequency = 1000000.0f;
    float m_minFrequency = 100.0f;
    int m_subSoundIndex = 0; // the current sentence entry
};

} // namespace Smx
