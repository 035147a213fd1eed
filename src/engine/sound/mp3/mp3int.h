// Declarations shared by the decoder's sources and tests: the Layer III frame routines and
// the bit reader. Not part of the decoder's public face.
#pragma once

#include <cstdint>

#include "engine/sound/mp3/mp3api.h"

// clang-format off
int      Mp3ReadSideInfo(Mp3Decoder* mp);   // side information and frame values; 0 when cut short
int      Mp3TakeMainData(Mp3Decoder* mp);   // main data into the reservoir; 0 when it starts before it
uint32_t Mp3Bitrate(uint32_t id, uint32_t index);              // bit/s; 0 for free format
uint32_t Mp3SampleRate(uint32_t id, uint32_t is25, uint32_t index); // Hz; 0 for the reserved index

// The next n bits (1 to 25) of buffer, most significant first, from *bitPos on; advances it.
// Bytes at or past bufferBytes read as zero, so a hostile position never leaves the buffer.
uint32_t Mp3GetBits(const uint8_t* buffer, uint32_t bufferBytes, int32_t* bitPos, uint32_t n);
uint32_t Mp3PeekByte(const uint8_t* buffer, uint32_t bufferBytes, int32_t bitPos);
// clang-format on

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
