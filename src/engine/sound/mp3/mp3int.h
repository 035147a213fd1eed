// Declarations shared by the decoder's sources and tests: the Layer III frame routines and
// the bit reader. Not part of the decoder's public face.
#pragma once

#include <cstdint>

#include "engine/sound/mp3/mp3api.h"

// A granule of short blocks only (block type 2).
inline bool Mp3IsShort(const Mp3Granule& g) {
    return g.windowSwitching && g.blockType == 2;
}

// clang-format off
int      Mp3ReadSideInfo(Mp3Decoder* mp);   // side information and frame values; 0 when cut short
int      Mp3TakeMainData(Mp3Decoder* mp);   // main data into the reservoir; 0 when it starts before it
uint32_t Mp3Bitrate(uint32_t id, uint32_t index);              // bit/s; 0 for free format
uint32_t Mp3SampleRate(uint32_t id, uint32_t is25, uint32_t index); // Hz; 0 for the reserved index

// clang-format on

// The next n bits (1 to 25) of buffer, most significant first, from *bitPos on; advances it.
// Bytes at or past bufferBytes read as zero, so a hostile position never leaves the buffer.
// Inline: the Huffman decoder calls it for nearly every bit it reads.
inline uint32_t Mp3GetBits(const uint8_t* buffer, uint32_t bufferBytes, int32_t* bitPos,
                           uint32_t n) {
    const uint32_t byte = (uint32_t)*bitPos >> 3;
    uint32_t word = 0;
    if (bufferBytes >= 4 && byte <= bufferBytes - 4) {
        word = (uint32_t)buffer[byte] << 24 | (uint32_t)buffer[byte + 1] << 16 |
               (uint32_t)buffer[byte + 2] << 8 | buffer[byte + 3];
    } else {
        for (uint32_t i = 0; i < 4; ++i)
            word = word << 8 | (byte + i < bufferBytes ? buffer[byte + i] : 0u);
    }
    const uint32_t value = (word << (*bitPos & 7)) >> (32 - n);
    *bitPos += (int32_t)n;
    return value;
}

inline uint32_t Mp3PeekByte(const uint8_t* buffer, uint32_t bufferBytes, int32_t bitPos) {
    return Mp3GetBits(buffer, bufferBytes, &bitPos, 8);
}

// clang-format off
void Mp3ReadScaleFactors(Mp3Decoder* mp, uint32_t gr, uint32_t ch); // MPEG-1, from the reservoir
void Mp3ReadScaleFactorsLsf(Mp3Decoder* mp, uint32_t ch);            // MPEG-2 and 2.5, granule 0
// clang-format on

// clang-format off
void Mp3PrepareLayerTables();              // builds the power, gain and reorder tables
// quant: 576 sign-magnitude lines (bit 14 the sign); xr: 576 requantised lines.
void Mp3Requantize(Mp3Decoder* mp, uint32_t gr, uint32_t ch, const uint16_t* quant, float* xr);
// Stereo processing in place on xr, then each channel in IMDCT input order into out.
void Mp3StereoReorder(Mp3Decoder* mp, uint32_t gr, float (*xr)[576], float (*out)[576]);
void Mp3Antialias(const Mp3Decoder* mp, uint32_t gr, uint32_t ch, float* lines);
void Mp3IsRatioLsf(uint32_t position, uint32_t isScale, float* left, float* right);
// clang-format on

// clang-format off
const float* Mp3ImdctWindow(uint32_t blockType);   // 36 floats; row 2 is zero
// in: each channel's lines in subband order; out: 32 subbands x 18 time samples per channel.
void Mp3ImdctStage(Mp3Decoder* mp, uint32_t gr, float (*in)[576], float (*out)[576]);
// clang-format on

constexpr uint32_t MP3_HUFF_TABLES = 34; // 0-31 big values, 32 and 33 count1 A and B
constexpr uint32_t MP3_HUFF_NODES = 512;

// One code as the standard prints it; a list ends with a null `bits`. Count1 codes keep
// v, w, x, y in bits 3, 2, 1, 0 of x.
struct Mp3HuffCode {
    uint8_t x, y;
    const char* bits;
};

// clang-format off
const Mp3HuffCode* Mp3HuffmanList(uint32_t list); // the code list of a table number; null if absent
bool     Mp3BuildHuffmanTables();                 // trees and look-ups; false when a list is absent or bad
bool     Mp3CheckHuffmanList(const Mp3HuffCode* list); // a prefix code of at most 19-bit codes
bool     Mp3HuffmanTableReady(uint32_t table);    // its list is present and a prefix code
bool     Mp3HuffmanLookupAgrees(uint32_t table);  // both look-ups say what the tree says for every code
// The granule's lines from the reservoir at its bit position (which ends at start +
// part2_3_length) into 576 sign-magnitude words; returns the non-zero count.
uint32_t Mp3HuffmanDecode(Mp3Decoder* mp, uint32_t gr, uint32_t ch, int32_t start, uint16_t* quant);
// clang-format on

// clang-format off
int  Mp3DecodeFrame(Mp3Decoder* mp);         // the frame's PCM into the decoder; 1
void Mp3Synthesis(Mp3Decoder* mp, uint32_t ch, const float* imdctOut, uint8_t* pcm, uint32_t stride);
const float* Mp3SynthesisWindowTable();      // 544 floats, 16-byte aligned
int32_t Mp3WindowD(uint32_t i);              // the standard's Di x 65536, i = 0 to 511
// Interleaved 16-bit samples from one channel to two (duplicated) or two to one (averaged).
void Mp3ConvertChannels(const uint8_t* src, uint32_t fromChannels, uint32_t toChannels,
                        uint32_t samples, uint8_t* dst);
// clang-format on
