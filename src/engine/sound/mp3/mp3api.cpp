// The decoder's interface: start-up, opening a decoding over memory and the frame search,
// which slides one byte at a time over the data and accepts only Layer III headers that
// agree with the first accepted one on version and sampling frequency.
#include "engine/sound/mp3/mp3api.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"

namespace {

int s_mp3Started = 0;

template <typename T> T* AlignUp16(uint8_t* area) {
    uintptr_t address = ((uintptr_t)area + 15) & ~(uintptr_t)15;
    return (T*)address;
}

void ParseHeader(uint32_t h, Mp3Header* header) {
    header->is25 = !((h >> 20) & 1);
    header->id = (h >> 19) & 1;
    header->layer = (h >> 17) & 3;
    header->protection = (h >> 16) & 1;
    header->bitrateIndex = (h >> 12) & 15;
    header->sampleIndex = (h >> 10) & 3;
    header->padding = (h >> 9) & 1;
    header->privateBit = (h >> 8) & 1;
    header->mode = (h >> 6) & 3;
    header->modeExtension = (h >> 4) & 3;
    header->copyright = (h >> 3) & 1;
    header->original = (h >> 2) & 1;
    header->emphasis = h & 3;
}

// Layer III only, no forbidden bit rate or sampling frequency, and the reference's version
// and rate: a file whose rate changes ends at the change.
bool AcceptHeader(Mp3Decoder* mp, const Mp3Header& header) {
    if (header.bitrateIndex == 15 || header.sampleIndex == 3 || header.layer != 1)
        return false;
    if (!mp->m_haveReference) {
        mp->m_haveReference = 1;
        mp->m_refId = header.id;
        mp->m_refIs25 = header.is25;
        mp->m_refSampleIndex = header.sampleIndex;
        return true;
    }
    return header.id == mp->m_refId && header.is25 == mp->m_refIs25 &&
           header.sampleIndex == mp->m_refSampleIndex;
}

} // namespace

int Mp3Startup() {
    if (s_mp3Started)
        return 1;
    s_mp3Started = 1;
    Mp3SelectKernels(Mp3CpuFeatures());
    Mp3PrepareLayerTables();
    Mp3BuildHuffmanTables();
    return 1;
}

int Mp3Shutdown() {
    return 1;
}

uint32_t Mp3ReadBytes(Mp3Decoder* mp, int32_t position, uint8_t* dst, uint32_t count) {
    if (position >= 0)
        mp->m_readPos = (uint32_t)position < mp->m_size ? (uint32_t)position : mp->m_size;
    uint32_t left = mp->m_size - mp->m_readPos;
    if (count > left)
        count = left;
    if (count)
        memcpy(dst, mp->m_data + mp->m_readPos, count);
    mp->m_readPos += count;
    return count;
}

int Mp3FindFrame(Mp3Decoder* mp, int32_t position) {
    mp->m_produced = 0;
    if (position >= 0) {
        mp->m_searchCount = position;
        mp->m_readPos = (uint32_t)position < mp->m_size ? (uint32_t)position : mp->m_size;
    }
    const int32_t start = mp->m_searchCount;
    uint32_t window = 0;
    for (;;) {
        if (mp->m_searchCount - start > (int32_t)MP3_SEARCH_LIMIT)
            return 0;
        uint8_t byte;
        if (!Mp3ReadBytes(mp, -1, &byte, 1))
            return 0;
        ++mp->m_searchCount;
        window = (window >> 8) | ((uint32_t)byte << 24);
        if ((window & 0xE0FF) != 0xE0FF)
            continue;
        const uint8_t bytes[4] = {(uint8_t)window, (uint8_t)(window >> 8), (uint8_t)(window >> 16),
                                  (uint8_t)(window >> 24)};
        Mp3Header header;
        ParseHeader((uint32_t)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3], &header);
        if (!AcceptHeader(mp, header))
            continue;
        memcpy(mp->m_headerBuf, bytes, 4);
        mp->m_header = header;
        mp->m_headerLength = 4;
        if (!header.protection) {
            if (Mp3ReadBytes(mp, -1, mp->m_headerBuf + 4, 2) != 2)
                return 0;
            mp->m_searchCount += 2;
            mp->m_headerLength = 6;
        }
        mp->m_decodeFrame = Mp3DecodeFrame;
        mp->m_readSideInfo = Mp3ReadSideInfo;
        return mp->m_readSideInfo(mp);
    }
}

int Mp3Open(Mp3Decoder* mp, const uint8_t* data, uint32_t size, Mp3Format* format) {
    ASSERTMSG(s_mp3Started, "s_mp3Started");
    memset(mp, 0, sizeof *mp);
    mp->m_data = data;
    mp->m_size = data ? size : 0;
    mp->m_synth = AlignUp16<float>(mp->m_synthArea);
    mp->m_pcm = AlignUp16<uint8_t>(mp->m_pcmArea);
    if (!Mp3FindFrame(mp, 0))
        return 0;
    mp->m_nextPos = 0;
    mp->m_outChannels = mp->m_channels;
    if (format) {
        format->formatTag = 1;
        format->channels = (uint16_t)mp->m_channels;
        format->samplesPerSec = mp->m_sampleRate;
        format->avgBytesPerSec = mp->m_sampleRate * mp->m_channels * 2;
        format->blockAlign = (uint16_t)(mp->m_channels * 2);
        format->bitsPerSample = 16;
        format->extraSize = 0;
    }
    return 1;
}

uint32_t Mp3FrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample) {
    ASSERTMSG(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERTMSG(bytesPerSample == 2, "bytesPerSample == 2");
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}

void Mp3ConvertChannels(const uint8_t* src, uint32_t fromChannels, uint32_t toChannels,
                        uint32_t samples, uint8_t* dst) {
    for (uint32_t i = 0; i < samples; ++i) {
        if (fromChannels == 1) {
            memcpy(dst + 4 * i, src + 2 * i, 2);
            memcpy(dst + 4 * i + 2, src + 2 * i, 2);
            continue;
        }
        const int32_t left = (int16_t)(src[4 * i] | src[4 * i + 1] << 8);
        const int32_t right = (int16_t)(src[4 * i + 2] | src[4 * i + 3] << 8);
        const uint16_t mixed = (uint16_t)(int16_t)((left + right) >> 1);
        dst[2 * i] = (uint8_t)(mixed & 0xFF);
        dst[2 * i + 1] = (uint8_t)(mixed >> 8);
    }
    (void)toChannels;
}

int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, uint32_t* dstBytes) {
    ASSERTMSG(s_mp3Started, "s_mp3Started");
    ASSERTMSG(mp, "mp");
    ASSERTMSG(dstPtr, "dstPtr");
    ASSERTMSG(dstBytes, "dstBytes");
    mp->m_produced = 0;
    mp->m_handed = 0;
    if (!Mp3FindFrame(mp, mp->m_nextPos))
        return 0;
    mp->m_nextPos = -1;
    mp->m_decodeFrame(mp);
    const uint8_t* pcm = mp->m_pcm;
    uint32_t produced = mp->m_produced;
    // A file that switches between one and two channels keeps its first frame's format.
    if (produced && mp->m_channels != mp->m_outChannels) {
        const uint32_t samples = produced / (2 * mp->m_channels);
        Mp3ConvertChannels(pcm, mp->m_channels, mp->m_outChannels, samples, mp->m_convertArea);
        pcm = mp->m_convertArea;
        produced = samples * 2 * mp->m_outChannels;
    }
    const uint32_t n = produced - mp->m_handed;
    if (n > *dstBytes)
        return -2;
    memcpy(*dstPtr, pcm + mp->m_handed, n);
    *dstPtr += n;
    *dstBytes -= n;
    mp->m_handed += n;
    return 1; // a frame without samples (its main data lies before the reservoir) goes on too
}
