// The level follower: turns decoded 16-bit PCM into a smoothed loudness curve, one value per
// millisecond-sized step of audio, and plays the curve back in step with the sound (a speaking
// character's mouth follows it). The decode thread feeds it ahead of playback while the game
// thread reads it; the ring, its indexes and the level are atomic, nothing else is shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/sound/snddev.h"

constexpr uint32_t SND_FILTER_READ_START = 200; // playback starts this many steps behind
constexpr float SND_FILTER_MAX_LEVEL = 0.4f;

class SndFilter {
public:
    // clang-format off
    void     Init(const SndFormat* format, uint32_t ringSize); // zeroed ring; at least 201 values
    void     GetLevel(float* level);                           // the level of the current playback step
    void     Feed(const void* samples, uint32_t bytes);        // signed 16-bit; an odd last byte is ignored
    void     Reset();                                          // playback back to the start offset
    uint32_t GetWriteIndex() const { return m_writeIndex.load(); } // next ring value to write
    uint32_t GetRingSize() const { return m_ringSize; }

    // Applied to this follower and every follower chained behind it.
    void     ChainSetStepCount(uint32_t steps);
    void     ChainFeed(const void* samples, uint32_t bytes);
    void     ChainReset();
    // Reference counting acts on the last follower of the chain.
    void     ChainAddRef();
    void     ChainRelease();                                   // destroys it at zero
    // clang-format on

    SndFilter* m_next = nullptr;

private:
    friend SndFilter* SndFilterCreate(uint32_t kind);
    SndFilter() = default;
    ~SndFilter();
    SndFilter* Last();
    void FinishStep();

    std::atomic<int32_t> m_refCount{0};
    SndFormat m_format{};
    uint32_t m_ringSize = 0;
    std::atomic<uint32_t> m_stepCount{0};
    std::unique_ptr<std::atomic<float>[]> m_ring;
    // Reset by the game thread while a stream's start on the decode thread may reset it too.
    std::atomic<uint32_t> m_readIndex{SND_FILTER_READ_START};
    std::atomic<uint32_t> m_writeIndex{0};
    uint32_t m_samplesPerStep = 0;
    uint32_t m_sampleCounter = 0;
    float m_peak = 0;
    std::atomic<float> m_level{0};
    float m_velocity = 0;
    std::atomic<int32_t> m_fed{0};
};

SndFilter* SndFilterCreate(uint32_t kind); // kind 0, one reference
