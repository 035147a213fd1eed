#include "engine/sound/sndfilter.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// The level moves toward 90% of the step's peak with a bounded acceleration, so it neither
// jumps with single clicks nor lags a word behind.
constexpr float PEAK_SCALE = 0.9f / 32768.0f;
constexpr float MIN_ACCEL = -0.00004f;
constexpr float MAX_ACCEL = 0.00009f;

} // namespace

SndFilter* SndFilterCreate(uint32_t kind) {
    if (kind != 0) {
        ASSERTMSG(false, "0");
        return nullptr;
    }
    auto* filter = new SndFilter;
    filter->m_refCount.store(1);
    return filter;
}

SndFilter::~SndFilter() {
    ASSERTMSG(!m_refCount.load(), "!m_refCount");
}

void SndFilter::Init(const SndFormat* format, uint32_t ringSize) {
    ASSERTMSG(format, "wfx");
    m_format = *format;
    // Playback reads from SND_FILTER_READ_START on: a smaller ring would read past its end.
    m_ringSize = ringSize > SND_FILTER_READ_START ? ringSize : SND_FILTER_READ_START + 1;
    Reset();
    m_ring = std::make_unique<std::atomic<float>[]>(m_ringSize);
    for (uint32_t i = 0; i < m_ringSize; ++i)
        m_ring[i].store(0.0f);
    m_samplesPerStep = m_format.samplesPerSec / 1000;
}

void SndFilter::FinishStep() {
    float level = m_level.load();
    float accel = m_peak * PEAK_SCALE - level - m_velocity;
    if (accel <= MIN_ACCEL)
        accel = MIN_ACCEL;
    if (accel >= MAX_ACCEL)
        accel = MAX_ACCEL;
    m_velocity += accel;
    level += m_velocity;
    if (level < 0.0f) {
        level = 0.0f;
        m_velocity = 0.0f;
    } else if (level > SND_FILTER_MAX_LEVEL) {
        level = SND_FILTER_MAX_LEVEL;
        m_velocity = 0.0f;
    }
    m_level.store(level);
    uint32_t write = m_writeIndex.load();
    m_ring[write].store(level);
    m_writeIndex.store((write + 1) % m_ringSize);
    m_sampleCounter = 0;
    m_peak = 0.0f;
}

void SndFilter::Feed(const void* samples, uint32_t bytes) {
    if (!m_ringSize)
        return;
    const auto* data = static_cast<const uint8_t*>(samples);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        if (m_sampleCounter == m_samplesPerStep)
            FinishStep();
        auto sample = int16_t(uint16_t(data[i] | data[i + 1] << 8));
        float magnitude = sample < 0 ? -float(sample) : float(sample);
        if (magnitude > m_peak)
            m_peak = magnitude;
        ++m_sampleCounter;
    }
    m_fed.store(1);
}

void SndFilter::GetLevel(float* level) {
    if (!m_stepCount.load() || !m_fed.load()) {
        *level = m_level.load();
        return;
    }
    uint32_t write = m_writeIndex.load();
    uint32_t read = m_readIndex.load();
    if (read == write) {
        *level = 0.0f;
        return;
    }
    *level = m_ring[read].load();
    uint32_t steps = m_stepCount.load();
    for (uint32_t i = 0; i < steps && read != write; ++i)
        read = (read + 1) % m_ringSize;
    m_readIndex.store(read);
}

void SndFilter::Reset() {
    m_readIndex.store(SND_FILTER_READ_START);
}

void SndFilter::ChainSetStepCount(uint32_t steps) {
    for (SndFilter* filter = this; filter; filter = filter->m_next)
        filter->m_stepCount.store(steps);
}

void SndFilter::ChainFeed(const void* samples, uint32_t bytes) {
    for (SndFilter* filter = this; filter; filter = filter->m_next)
        filter->Feed(samples, bytes);
}

void SndFilter::ChainReset() {
    for (SndFilter* filter = this; filter; filter = filter->m_next)
        filter->Reset();
}

SndFilter* SndFilter::Last() {
    SndFilter* filter = this;
    while (filter->m_next)
        filter = filter->m_next;
    return filter;
}

void SndFilter::ChainAddRef() {
    Last()->m_refCount.fetch_add(1);
}

void SndFilter::ChainRelease() {
    SndFilter* last = Last();
    int32_t prevCount = last->m_refCount.fetch_sub(1);
    ASSERTMSG(prevCount, "prevCount");
    if (prevCount == 1)
        delete last;
}
