// The play clock of one open stream: how many frames the endpoint has played since it
// started, read from the audio clock so a manual clock makes every test exact. The 32-bit
// millisecond clock is extended to 64 bits as it is read.
#pragma once

#include <cstdint>

class AudioPlayClock {
public:
    // clang-format off
    void     Start(uint32_t rate);          // from now, 0 frames
    void     Stop();
    bool     Running() const { return m_running; }
    uint64_t Frames();                      // played since Start, by the clock
    uint32_t NowMs() const;
    // clang-format on

private:
    bool m_running = false;
    uint32_t m_rate = 0;
    uint32_t m_lastMs = 0;
    uint64_t m_elapsedMs = 0;
};
