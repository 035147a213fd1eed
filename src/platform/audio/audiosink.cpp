#include "platform/audio/audiosink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class NullSink final : public AudioSink {
public:
    void Write(const uint8_t*, uint32_t, uint32_t, uint32_t) override {}
};

// Writes never block the mixer: a full pipe or device drops the rest of the block.
class FileSink final : public AudioSink {
public:
    explicit FileSink(int fd) : m_fd(fd) {}
    ~FileSink() override { close(m_fd); }
    void Write(const uint8_t* frames, uint32_t count, uint32_t frameBytes, uint32_t) override {
        size_t left = size_t(count) * frameBytes;
        while (left) {
            const ssize_t done = write(m_fd, frames, left);
            if (done <= 0) {
                if (done < 0 && errno == EINTR)
                    continue;
                return;
            }
            frames += done;
            left -= size_t(done);
        }
    }

private:
    int m_fd;
};

} // namespace

void AudioCaptureSink::Write(const uint8_t* frames, uint32_t count, uint32_t frameBytes,
                             uint32_t timeMs) {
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

std::shared_ptr<AudioSink> AudioFileSinkOpen(const char* path) {
    if (!path || !*path)
        return nullptr;
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_shared<FileSink>(fd);
}
