// Sinks: where the frames an endpoint plays end up. A device decides when frames are played
// (by the audio clock); the sink only receives them with the clock time of their play.
// The capture sink keeps everything for tests; the ALSA sink (audioalsa.h) is what the
// program plays through.
#pragma once

#include "platform/audio/audioformat.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // count frames of the format (blockAlign bytes each), played from timeMs on.
    virtual void Write(const uint8_t* frames, uint32_t count, const AudioWaveFormat& format,
                       uint32_t timeMs) = 0;
    // Frames queued ahead of the listener and the room left for more; false when the sink
    // has no device queue (it takes every frame the moment it is written) or none set up yet.
    virtual bool Queue(uint32_t* /*delayFrames*/, uint32_t* /*roomFrames*/) { return false; }
};

// Keeps every frame and the time of each write.
class AudioCaptureSink final : public AudioSink {
public:
    struct Mark {
        uint64_t firstFrame;
        uint32_t timeMs;
    };
    void Write(const uint8_t* frames, uint32_t count, const AudioWaveFormat& format,
               uint32_t timeMs) override;
    // clang-format off
    std::vector<uint8_t> Bytes() const;      // a copy of all frames so far
    std::vector<Mark>    Marks() const;
    uint64_t             Frames() const;
    uint32_t             FrameBytes() const; // of the last write; 0 before it
    // clang-format on

private:
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_bytes;
    std::vector<Mark> m_marks;
    uint64_t m_frames = 0;
    uint32_t m_frameBytes = 0;
};

// clang-format off
std::shared_ptr<AudioSink> AudioNullSinkCreate();                 // drops every frame
// clang-format on
