// The source unit of a voice playing a sample held in memory: walks the sample's PCM with a
// 32.32 position and step, through the system's interpolation, and handles loop points,
// play in both directions, sentence entries and the voice's start and end DSP clocks. It
// turns idle by itself at the end of a sample that does not loop.
#pragma once

#include "external/smx/src/smx_dsp.h"

#include <atomic>

namespace Smx {

class ChannelImpl;
class SoundI;

class DSPWaveTable : public DSPI {
public:
    using DSPI::DSPI;

    // clang-format off
    Result read(float* in, float** out, uint32_t* length, int channels, int* outChannels, int speakerMode) override;
    Result initFromDescription(const DSPUnitDescription* description) override;
    // Clears position, step, clocks and direction and plays sound for channel.
    void   start(ChannelImpl* channel, SoundI* sound);
    // A negative frequency plays backwards; a positive one plays forwards unless a bidirectional loop decides.
    void   setFrequency(float frequency);
    // Integer position min(position, the sound's or sentence's length), fraction 0; 37 without a sound.
    Result setSourcePosition(uint32_t position);
    void   setClocks(uint64_t startClock, uint64_t endClock);
    uint64_t position() const { return m_position; }
    uint64_t step() const { return m_step; }
    int    direction() const { return m_direction; }
    // clang-format on

private:
    struct Entry; // the sentence entry being read
    Result findEntry(Entry* entry) const;
    uint32_t cutByClocks(float* output, uint32_t* frames, int channels, bool* idleAfter) const;
    void playFrames(float* output, uint32_t frames, int channels, bool* ended);
    bool nextEntry(Entry* entry);
    bool turn(Entry* entry);
    void seekEntry(Entry* entry);

    // The stream pass reads the position of a voice the mixer moves: one atomic word.
    std::atomic<uint64_t> m_position = 0;
    uint64_t m_step = 0;
    int m_direction = 0;
    float m_frequency = 0.0f;
    ChannelImpl* m_channel = nullptr;
    SoundI* m_sound = nullptr;
    uint64_t m_startClock = 0;
    uint64_t m_endClock = 0;
};

} // namespace Smx
