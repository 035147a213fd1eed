#include "external/smx/src/smx_dspresampler.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_resampler.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

constexpr uint64_t TINY_STEP = 256; // steps this small produce the whole request at once
constexpr uint32_t LOOP_NORMAL = 0x2;

uint32_t BytesPerSample(uint32_t format) {
    const uint32_t bytes[] = {4, 1, 2, 3, 4, 4};
    return format <= FORMAT_PCMFLOAT ? bytes[format] : 4;
}

} // namespace

Result DSPResampler::initFromDescription(const DSPUnitDescription* description) {
    if (const Result result = DSPI::initFromDescription(description))
        return result;
    if (!m_system)
        return ResultInvalidParam;
    m_outputRate = m_system->m_outputRate;
    m_targetRate = m_outputRate;
    m_blockLength = m_system->m_dspBlockLength;
    m_ringChannels = description->channels ? description->channels : m_system->m_maxInputChannels;
    m_ringCapacity = m_ringChannels;
    // The mix of the inputs is float; the ring keeps it as it is.
    m_ringFormat = description->sampleFormat && !inputFed() ? uint32_t(description->sampleFormat)
                                                            : FORMAT_PCMFLOAT;
    m_ringLength = 2 * m_blockLength;
    const uint32_t frameBytes = BytesPerSample(m_ringFormat) * uint32_t(m_ringChannels);
    const uint64_t bytes = uint64_t(m_ringLength + 4 * m_guardFrames) * frameBytes + 16;
    if (bytes > 0x7FFFFFFF)
        return ResultMemory;
    m_ringMemory = static_cast<unsigned char*>(Pool().AllocZeroed(uint32_t(bytes)));
    if (!m_ringMemory)
        return ResultMemory;
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_ringMemory) + m_guardFrames * frameBytes;
    m_ring = reinterpret_cast<unsigned char*>((start + 15) & ~uintptr_t(15));
    if (inputFed()) {
        const uint64_t floats = uint64_t(m_blockLength) * uint32_t(m_ringCapacity);
        if (floats * sizeof(float) > 0x7FFFFFFF)
            return ResultMemory;
        m_inputBlock = static_cast<float*>(Pool().AllocZeroed(uint32_t(floats * sizeof(float))));
        m_produced = static_cast<float*>(Pool().AllocZeroed(uint32_t(floats * sizeof(float))));
        if (!m_inputBlock || !m_produced)
            return ResultMemory;
    }
    m_endMark = -1;
    m_blocksToFill = 2;
    return ResultOk;
}

Result DSPResampler::release(bool freeObject) {
    releaseCommon();
    if (m_ringMemory)
        Pool().Free(m_ringMemory);
    m_ringMemory = m_ring = nullptr;
    for (float** block : {&m_inputBlock, &m_produced}) {
        if (*block)
            Pool().Free(*block);
        *block = nullptr;
    }
    if (freeObject)
        PoolDelete(this);
    return ResultOk;
}

Result DSPResampler::setPosition(uint32_t position, bool recurse) {
    const Result result = DSPI::setPosition(position, recurse);
    m_endMark = -1;
    m_readPosition = 0;
    m_writePosition = 0;
    m_blocksToFill = 2;
    m_sourcePosition = uint64_t(position) << 32;
    return result;
}

Result DSPResampler::setSourceInput(DSPI* input) {
    if (!inputFed())
        return ResultDspNotReady;
    if (const Result result = addInput(input, nullptr))
        return result;
    m_readPosition = 0;
    m_writePosition = 0;
    m_blocksToFill = 2;
    return ResultOk;
}

void DSPResampler::setFrequency(float frequency) {
    m_frequency = frequency;
    m_step = ResampleStep(frequency, float(m_outputRate));
}

void DSPResampler::setPlayRegion(uint32_t length, uint32_t loopStart, uint32_t loopLength,
                                 int loopCount, uint32_t mode) {
    m_length = length;
    m_loopStart = loopStart;
    m_loopLength = loopLength;
    m_loopCount = loopCount;
    m_mode = mode;
}

unsigned char* DSPResampler::ringAt(uint32_t frame) const {
    return m_ring + uint64_t(frame) * BytesPerSample(m_ringFormat) * uint32_t(m_ringChannels);
}

// One block of the inputs' mix into the ring at a frame. A failed read leaves a silent
// block and marks where it stands; the unit plays on.
Result DSPResampler::fillFromInputs(uint32_t at) {
    clearProcessed();
    float* mixed = nullptr;
    int channels = 0;
    uint32_t frames = m_blockLength;
    Result result =
        pullAndMix(m_inputBlock, &mixed, &frames, m_ringCapacity, &channels, m_speakerMode);
    if (result == ResultOk && (!mixed || channels < 1 || channels > m_ringCapacity))
        result = ResultFormat;
    // The ring takes the inputs' channel count when it starts over; later blocks of another
    // count keep the ring's.
    if (result == ResultOk && m_blocksToFill == 2 && at == 0)
        m_ringChannels = channels;
    const uint32_t stride = uint32_t(m_ringChannels);
    std::memset(ringAt(at), 0, uint64_t(m_blockLength) * stride * sizeof(float));
    if (result == ResultOk) {
        const uint32_t kept = std::min(uint32_t(channels), stride);
        float* ring = reinterpret_cast<float*>(ringAt(at));
        for (uint32_t f = 0; f < frames && f < m_blockLength; ++f)
            std::memcpy(ring + uint64_t(f) * stride, mixed + uint64_t(f) * uint32_t(channels),
                        kept * sizeof(float));
    } else {
        m_endMark = at;
    }
    setFlags(0, DSP_SILENT);
    return result;
}

Result DSPResampler::fillBlock() {
    const uint32_t at = m_writePosition;
    const uint64_t blockBytes =
        uint64_t(m_blockLength) * BytesPerSample(m_ringFormat) * uint32_t(m_ringChannels);
    bool ended = false;
    Result result = ResultOk;
    if (inputFed()) {
        result = fillFromInputs(at);
    } else if (m_endMark == -1 && m_description.read) {
        m_state.instance = this;
        ended = m_description.read(&m_state, nullptr, reinterpret_cast<float*>(ringAt(at)),
                                   m_blockLength, m_ringChannels, m_ringChannels) != ResultOk;
    } else {
        std::memset(ringAt(at), 0, blockBytes);
    }
    m_writePosition = (m_writePosition + m_blockLength) % m_ringLength;
    if (ended)
        m_endMark = m_writePosition ? m_writePosition : m_ringLength;
    if (at == 0) {
        // Interpolation may read past the ring's end: keep its first frames there too.
        const uint64_t guard =
            uint64_t(2 * m_guardFrames) * BytesPerSample(m_ringFormat) * uint32_t(m_ringChannels);
        std::memcpy(ringAt(m_ringLength), ringAt(0), guard);
    }
    --m_blocksToFill;
    return result;
}

Result DSPResampler::read(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                          int speakerMode) {
    if (flags() & DSP_IDLE) {
        *out = in;
        *outChannels = channels;
        return ResultOk;
    }
    setFlags(0, DSP_SILENT);
    if (flags() & DSP_PROCESSED) {
        *out = m_outputBuffer ? m_outputBuffer : in;
        *outChannels = m_cachedChannels;
        return ResultOk;
    }
    if (!m_ring)
        return ResultInvalidParam;
    m_speakerMode = speakerMode;
    Result failed = ResultOk;
    // The first fills decide how many channels the ring holds.
    while (m_blocksToFill > 0)
        if (const Result result = fillBlock(); result != ResultOk && failed == ResultOk)
            failed = result;
    float* target = m_outputBuffer ? m_outputBuffer : in;
    // Refills read the inputs through the shared mix buffers: the block is built apart.
    float* output = inputFed() ? m_produced : target;
    if (inputFed() && *length > m_blockLength)
        *length = m_blockLength;
    const uint32_t channelCount = uint32_t(m_ringChannels);
    *out = target;
    *outChannels = m_cachedChannels = m_ringChannels;
    const int method = m_system->m_resampleMethod;
    uint32_t remaining = *length;
    uint32_t produced = 0;
    while (remaining) {
        while (m_blocksToFill > 0)
            if (const Result result = fillBlock(); result != ResultOk && failed == ResultOk)
                failed = result;
        const int64_t readFrame = int64_t(m_readPosition >> 32);
        const uint32_t fraction = uint32_t(m_readPosition);
        uint32_t n = remaining;
        bool refill = false, atEnd = false;
        if (m_step > TINY_STEP) {
            // The read leaves its block (blocks counted from ring frame 4, the wrap point) or
            // reaches the end mark; the distance runs from the exact position, fraction included.
            const int64_t block = m_blockLength;
            int64_t edge = 4 + block * ((readFrame - 4) / block + 1);
            bool endCounts = false;
            if (m_endMark != -1 && !inputFed() && m_endMark >= readFrame && m_endMark < edge) {
                edge = m_endMark;
                endCounts = true;
            }
            const uint64_t whole = uint64_t(edge - readFrame) << 32;
            const uint64_t distance = whole > fraction ? whole - fraction : 0;
            const uint64_t need = distance / m_step + (distance % m_step ? 1 : 0);
            if (need <= remaining) {
                n = uint32_t(need);
                atEnd = endCounts;
                refill = !endCounts;
            }
        }
        if (n)
            ResampleChoose(method, m_step)(output + uint64_t(produced) * channelCount, n, m_ring,
                                           m_ringFormat, &m_readPosition, m_step, m_ringChannels);
        if ((m_readPosition >> 32) >= m_ringLength + 4)
            m_readPosition -= uint64_t(m_ringLength) << 32;
        produced += n;
        remaining -= n;
        if (atEnd) {
            std::memset(output + uint64_t(produced) * channelCount, 0,
                        sizeof(float) * remaining * channelCount);
            setFlags(DSP_IDLE, 0);
            break;
        }
        if (refill)
            ++m_blocksToFill;
    }
    if (inputFed())
        std::memcpy(target, output, uint64_t(produced) * channelCount * sizeof(float));
    advanceSource(produced);
    return failed;
}

void DSPResampler::advanceSource(uint32_t frames) {
    m_sourcePosition += uint64_t(frames) * m_step;
    if (m_length == 0xFFFFFFFF && !m_loopLength)
        return;
    if (m_length != 0xFFFFFFFF && m_loopStart < m_length && m_loopStart + m_loopLength > m_length)
        m_loopLength = m_length - m_loopStart;
    const bool loops = (m_mode & LOOP_NORMAL) && m_loopCount != 0 && m_loopLength;
    const uint64_t last = loops ? uint64_t(m_loopStart) + m_loopLength - 1 : uint64_t(m_length) - 1;
    while ((m_sourcePosition >> 32) > last) {
        if (loops) {
            m_sourcePosition -= uint64_t(m_loopLength) << 32;
        } else if (m_length == 0xFFFFFFFF) {
            m_sourcePosition -= uint64_t(m_loopLength) << 32;
        } else {
            m_sourcePosition = uint64_t(m_length) << 32;
            break;
        }
    }
}

} // namespace Smx
