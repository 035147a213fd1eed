// Writes MPEG audio Layer III frames field by field for the decoder's tests: the header, the
// optional CRC word, the side information and the frame's share of main data. Everything the
// standard lets a stream vary is a field here, including values a real encoder never writes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sound/mp3/mp3api.h"

// Bits most significant first, as the stream carries them.
class Mp3BitWriter {
public:
    void Put(uint32_t value, uint32_t bits);
    uint32_t BitCount() const { return (uint32_t)m_bytes.size() * 8 - ((8 - m_bit) & 7); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_bit = 0;
};

struct Mp3FrameSpec {
    uint32_t syncBit = 1;    // 0 marks MPEG-2.5
    uint32_t id = 1;         // 1 MPEG-1, 0 MPEG-2 or 2.5
    uint32_t layer = 1;      // Layer III
    uint32_t protection = 1; // 0: a CRC word follows the header
    uint32_t bitrateIndex = 9;
    uint32_t sampleIndex = 0;
    uint32_t padding = 0;
    uint32_t mode = 3;
    uint32_t modeExtension = 0;
    uint32_t emphasis = 0;
    bool badCrc = false;

    uint32_t mainDataBegin = 0;
    uint32_t scfsi[2][4] = {};
    Mp3Granule granule[2][2] = {}; // [granule][channel]
    std::vector<uint8_t> mainData; // cut or zero-padded to the frame's main-data length
};

// clang-format off
std::vector<uint8_t> Mp3WriteFrame(const Mp3FrameSpec& spec);
uint32_t             Mp3SpecMainDataBytes(const Mp3FrameSpec& spec); // the frame's main-data slot
void                 Mp3Append(std::vector<uint8_t>* stream, const std::vector<uint8_t>& bytes);
// MPEG-1 mono frames at 44.1 kHz, 128 kbit/s, whose granules carry the quantised lines
// (0, 0, 0, 0, 1, 1) at full gain: every frame decodes to the same loud low tone.
std::vector<uint8_t> Mp3ToneStream(unsigned frames);
// clang-format on
