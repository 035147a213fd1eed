// The source unit that resamples a producer which writes whole blocks: its read callback
// fills a ring of two blocks (with guard frames past its end for the interpolation) and
// the unit walks the ring at its step. A producer that reports its end is not read again;
// the ring after the end mark reads as silence and the unit then goes idle. The input-fed
// kind (7) fills its ring from the mix of its inputs instead and never stops at a mark.
#pragma once

#include "external/smx/src/smx_dsp.h"

namespace Smx {

class DSPResampler : public DSPI {
public:
    using DSPI::DSPI;

    // clang-format off
    Result read(float* in, float** out, uint32_t* length, int channels, int* outChannels, int speakerMode) override;
    Result initFromDescription(const DSPUnitDescription* description) override;
    // Restarts the ring at the source position.
    Result setPosition(uint32_t position, bool recurse) override;
    Result release(bool freeObject) override;
    // The input-fed kind connects the input and starts its ring over; the other answers 14.
    Result setSourceInput(DSPI* input) override;
    void   setFrequency(float frequency);
    // What position reports need: the source's length and loop, as the channel plays it.
    void   setPlayRegion(uint32_t length, uint32_t loopStart, uint32_t loopLength, int loopCount, uint32_t mode);
    uint64_t sourcePosition() const { return m_sourcePosition; }
    // clang-format on

private:
    unsigned char* ringAt(uint32_t frame) const;
    bool inputFed() const { return m_description.kind == DSPKIND_RESAMPLER; }
    Result fillBlock();
    Result fillFromInputs(uint32_t at);
    void advanceSource(uint32_t frames);

    uint64_t m_sourcePosition = 0;
    uint64_t m_step = 0;
    float m_frequency = 0.0f;
    int32_t m_outputRate = 0;
    uint64_t m_readPosition = 0;
    unsigned char* m_ringMemory = nullptr;
    unsigned char* m_ring = nullptr;
    int m_ringChannels = 0;
    int m_ringCapacity = 0;        // channels a ring frame has room for
    float* m_inputBlock = nullptr; // the input-fed kind's mix of one block
    float* m_produced = nullptr;   // and its output, apart from the buffers its inputs use
    int m_speakerMode = 0;
    uint32_t m_ringFormat = 5;
    uint32_t m_blockLength = 0;
    uint32_t m_ringLength = 0;
    uint32_t m_writePosition = 0;
    int64_t m_endMark = -1;
    uint32_t m_guardFrames = 4;
    int m_blocksToFill = 2;
    uint32_t m_length = 0xFFFFFFFF;
    uint32_t m_loopStart = 0;
    uint32_t m_loopLength = 0;
    int m_loopCount = -1;
    uint32_t m_mode = 0;
};

} // namespace Smx
