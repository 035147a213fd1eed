// The MP3 decoder: MPEG-1, MPEG-2 and MPEG-2.5 Layer III data that lies whole in memory,
// searched frame by frame. The caller embeds one Mp3Decoder per decoding, so nothing is
// allocated per decoding or per frame; the shared tables are built once by Mp3Startup, and
// every decoding runs on one thread, one frame at a time. Every byte of the data is hostile:
// no header, side information or main data can make the decoder read or write outside its
// record.
#pragma once

#include <cstdint>

constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;
constexpr uint32_t MP3_RESERVOIR_MARGIN = 2048; // zeroed; the farthest an overlong granule reads
constexpr uint32_t MP3_MAX_FRAME_PCM = 4608;
constexpr uint32_t MP3_SEARCH_LIMIT = 4096; // bytes a search may read past its start

// The PCM format the decoder delivers, in the layout of a PCM wave format record.
struct Mp3Format {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

struct Mp3Header {
    uint32_t id; // 1 MPEG-1, 0 MPEG-2 or 2.5
    uint32_t is25;
    uint32_t layer;
    uint32_t protection; // 0: a CRC word follows
    uint32_t bitrateIndex;
    uint32_t sampleIndex;
    uint32_t padding;
    uint32_t privateBit;
    uint32_t mode; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    uint32_t modeExtension;
    uint32_t copyright;
    uint32_t original;
    uint32_t emphasis;
};

struct Mp3Granule {
    uint32_t part23Length;
    uint32_t bigValues;
    uint32_t globalGain;
    uint32_t scalefacCompress;
    uint32_t windowSwitching;
    uint32_t blockType;
    uint32_t mixedBlock;
    uint32_t tableSelect[3];
    uint32_t subblockGain[3];
    uint32_t region0Count;
    uint32_t region1Count;
    uint32_t preflag;
    uint32_t scalefacScale;
    uint32_t count1TableSelect;
};

struct Mp3Decoder;
using Mp3FrameOp = int (*)(Mp3Decoder* mp);

struct Mp3Decoder {
    float* m_synth; // 16-byte-aligned start: [channel][half], rows 0-15 by column, then row 16
    uint8_t m_synthArea[2 * 2 * 17 * 16 * sizeof(float) + 16];
    float m_overlap[2][32][18];
    int32_t m_synthColumn[2];
    int32_t m_synthHalf[2];

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_readPos;
    int32_t m_searchCount;

    // Main data, then the zeroed margin that keeps every bit read inside the record.
    uint8_t m_reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_MARGIN];
    int32_t m_reservoirFill;
    int32_t m_reservoirBit;

    uint8_t m_headerBuf[64];
    int32_t m_headerBit;
    uint32_t m_headerLength; // 4, or 6 with a CRC word
    uint32_t m_sideLength;

    uint8_t* m_pcm; // 16-byte-aligned start
    uint8_t m_pcmArea[MP3_MAX_FRAME_PCM + 16];
    uint32_t m_produced;
    uint32_t m_handed;

    Mp3Header m_header;
    uint32_t m_haveReference;
    uint32_t m_refId;
    uint32_t m_refIs25;
    uint32_t m_refSampleIndex;

    uint32_t m_mainDataBegin;
    uint32_t m_scfsi[2][4];
    Mp3Granule m_granule[2][2]; // [granule][channel]
    uint8_t m_scaleLong[2][2][23];
    uint8_t m_scaleShort[2][2][3][13];
    uint32_t m_isScale;
    uint8_t m_illegalLong[22];
    uint8_t m_illegalShort[13];
    uint32_t m_bitrate;
    uint32_t m_sampleRate;
    uint32_t m_frameLength; // without padding
    uint32_t m_mainDataLength;
    uint32_t m_channels;
    uint32_t m_granules;
    uint32_t m_nonZero[2];
    uint32_t m_zeroAbove[2];
    uint32_t m_pcmWritePos;

    uint32_t m_outChannels; // every frame is delivered in the first frame's channel count
    uint8_t m_convertArea[MP3_MAX_FRAME_PCM];
    int32_t m_nextPos; // 0: search from the start, -1: go on after the last frame
    Mp3FrameOp m_decodeFrame;
    Mp3FrameOp m_readSideInfo;
};

// clang-format off
int      Mp3Startup();                                  // builds the shared tables once; 1
int      Mp3Shutdown();                                 // frees them at program exit; 1
int      Mp3Open(Mp3Decoder* mp, const uint8_t* data, uint32_t size, Mp3Format* format); // 0: no frame
uint32_t Mp3FrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample);
// One frame into *dstPtr: 1 (also for a frame without samples), 0 when no frame is left, -2
// when *dstBytes is too small (the frame's samples are dropped).
int      Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, uint32_t* dstBytes);
int      Mp3FindFrame(Mp3Decoder* mp, int32_t position); // next acceptable header; 0 when none
uint32_t Mp3ReadBytes(Mp3Decoder* mp, int32_t position, uint8_t* dst, uint32_t count); // bytes copied
// clang-format on
