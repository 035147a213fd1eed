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
    // From now on reports a device queue, as a card's sink would: frames ahead and room left.
    // Each write then fills the queue; only the next SetQueue drains it, as the card plays.
    void                 SetQueue(uint32_t delayFrames, uint32_t roomFrames);
    bool                 Queue(uint32_t* delayFrames, uint32_t* roomFrames) override;
    // clang-format on

private:
    void TakeIntoQueue(uint32_t count);

    mutable std::mutex m_lock;
    std::vector<uint8_t> m_bytes;
    std::vector<Mark> m_marks;
    uint64_t m_frames = 0;
    uint32_t m_frameBytes = 0;
    bool m_queued = false;
    uint32_t m_delay = 0;
    uint32_t m_room = 0;
};

// A sink with a device queue plays at the card's pace, not the clock's: a face hands it no
// more than the queue has room for, and what the face reports as played leaves out the
// frames still queued ahead of the listener. A sink without a queue follows the clock.
// clang-format off
uint64_t AudioSinkTake(AudioSink* sink, uint64_t frames); // the frames, cut to the queue's room
uint32_t AudioSinkDelay(AudioSink* sink);                 // frames ahead of the listener; 0 without a queue
// clang-format on

// A played count that follows the listener: frames handed on less those still queued. It
// never moves back, though a device restarting behind silence queues more than it was handed.
class AudioHeardCount {
public:
    // clang-format off
    uint64_t Update(uint64_t handed, uint32_t delay); // the count now
    void     Reset() { m_heard = 0; }
    // clang-format on

private:
    uint64_t m_heard = 0;
};

// clang-format off
std::shared_ptr<AudioSink> AudioNullSinkCreate();                 // drops every frame
// clang-format on
