/*
 * Receives played frames and does the arithmetic that paces a caller against a sink's queue. The
 * capture sink appends each write to its byte store and, once a queue is set, moves the count from
 * room to delay. The free functions read that queue through the virtual call, and the heard count
 * turns handed frames and delay into a position.
 */
#include "platform/audio/audiosink.h"

#include <algorithm>

namespace {

class NullSink final : public AudioSink {
public:
    void Write(const uint8_t*, uint32_t, const AudioWaveFormat&, uint32_t) override {}
};

} // namespace

void AudioCaptureSink::Write(const uint8_t* frames, uint32_t count, const AudioWaveFormat& format,
                             uint32_t timeMs) {
    const uint32_t frameBytes = format.blockAlign;
    std::lock_guard<std::mutex> guard(m_lock);
    // Pushed before m_frames grows, so writes of 100 and 50 frames are marked 0 and 100.
    m_marks.push_back({m_frames, timeMs});
    m_bytes.insert(m_bytes.end(), frames, frames + size_t(count) * frameBytes);
    m_frames += count;
    m_frameBytes = frameBytes;
    TakeIntoQueue(count);
}

std::vector<uint8_t> AudioCaptureSink::Bytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

std::vector<AudioCaptureSink::Mark> AudioCaptureSink::Marks() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_marks;
}

uint64_t AudioCaptureSink::Frames() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames;
}

uint32_t AudioCaptureSink::FrameBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frameBytes;
}

void AudioCaptureSink::SetQueue(uint32_t delayFrames, uint32_t roomFrames) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queued = true;
    m_delay = delayFrames;
    m_room = roomFrames;
}

// Runs under the lock Write already holds; m_lock is not recursive, so locking here again would
// deadlock.
void AudioCaptureSink::TakeIntoQueue(uint32_t count) {
    if (!m_queued)
        return;
    // With delay 100 and room 30, a write of 50 leaves delay 130 and room 0; all 50 are still
    // captured.
    const uint32_t taken = std::min(count, m_room);
    m_room -= taken;
    m_delay += taken;
}

bool AudioCaptureSink::Queue(uint32_t* delayFrames, uint32_t* roomFrames) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (delayFrames)
        *delayFrames = m_delay;
    if (roomFrames)
        *roomFrames = m_room;
    return m_queued;
}

uint64_t AudioSinkTake(AudioSink* sink, uint64_t frames) {
    uint32_t room = 0;
    if (!sink || !sink->Queue(nullptr, &room))
        return frames;
    return std::min<uint64_t>(frames, room);
}

uint32_t AudioSinkDelay(AudioSink* sink) {
    uint32_t delay = 0;
    if (!sink || !sink->Queue(&delay, nullptr))
        return 0;
    return delay;
}

// Handed 480 with delay 500 counts as 0 instead of wrapping, and the maximum then keeps any higher
// earlier count.
uint64_t AudioHeardCount::Update(uint64_t handed, uint32_t delay) {
    const uint64_t heard = handed > delay ? handed - delay : 0;
    m_heard = std::max(m_heard, heard);
    return m_heard;
}

std::shared_ptr<AudioSink> AudioNullSinkCreate() {
    return std::make_shared<NullSink>();
}
