#include "platform/audio/audiosink.h"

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
    m_marks.push_back({m_frames, timeMs});
    m_bytes.insert(m_bytes.end(), frames, frames + size_t(count) * frameBytes);
    m_frames += count;
    m_frameBytes = frameBytes;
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

std::shared_ptr<AudioSink> AudioNullSinkCreate() {
    return std::make_shared<NullSink>();
}
