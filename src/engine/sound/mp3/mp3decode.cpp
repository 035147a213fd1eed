// Layer III frames: the side information behind each header and the bit reservoir that
// carries main data from frame to frame. A frame's main data may begin up to 511 bytes back
// in the reservoir; a move of the reservoir keeps 4096 bytes of that history.
#include <cstring>

#include "engine/sound/mp3/mp3int.h"

namespace {

// Layer III bit rates in kbit/s by ID: MPEG-2 and 2.5 (0), MPEG-1 (1); index 0 is free format.
constexpr uint16_t BITRATES[2][15] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};

// By sampling-frequency index + 4 x (ID + 2 x 2.5 flag): MPEG-2, MPEG-1, MPEG-2.5, and the
// MPEG-1 rates again for the 2.5 flag together with ID 1.
constexpr uint32_t SAMPLE_RATES[16] = {
    22050, 24000, 16000, 0, 44100, 48000, 32000, 0, 11025, 12000, 8000, 0, 44100, 48000, 32000, 0,
};

// Both the distance of a move and the number of bytes moved, so the upper half of the 8192 bytes
// lands on the lower half.
constexpr uint32_t RESERVOIR_MOVE = 4096;
constexpr uint32_t RESERVOIR_FULL = 8188;

// The lengths match the bits read below. MPEG-1 mono: 9 + 5 + 4 + 2 * 59 = 136 bits, 17 bytes.
// MPEG-2 mono: 8 + 1 + 63 = 72 bits, 9 bytes.
uint32_t SideInfoLength(uint32_t id, uint32_t channels) {
    if (id)
        return channels == 1 ? 17 : 32;
    return channels == 1 ? 9 : 17;
}

// Both branches on windowSwitching take 22 bits, so a granule has 59 bits in MPEG-1 and 63
// otherwise. Fields absent from the chosen layout are set to zero because the record still holds
// the previous frame's values.
void ReadGranule(const uint8_t* buf, int32_t* pos, uint32_t id, Mp3Granule* gr) {
    const uint32_t bytes = sizeof(Mp3Decoder::m_headerBuf);
    gr->part23Length = Mp3GetBits(buf, bytes, pos, 12);
    gr->bigValues = Mp3GetBits(buf, bytes, pos, 9);
    gr->globalGain = Mp3GetBits(buf, bytes, pos, 8);
    gr->scalefacCompress = Mp3GetBits(buf, bytes, pos, id ? 4 : 9);
    gr->windowSwitching = Mp3GetBits(buf, bytes, pos, 1);
    if (gr->windowSwitching) {
        gr->blockType = Mp3GetBits(buf, bytes, pos, 2);
        gr->mixedBlock = Mp3GetBits(buf, bytes, pos, 1);
        gr->tableSelect[0] = Mp3GetBits(buf, bytes, pos, 5);
        gr->tableSelect[1] = Mp3GetBits(buf, bytes, pos, 5);
        gr->tableSelect[2] = 0;
        for (uint32_t& gain : gr->subblockGain)
            gain = Mp3GetBits(buf, bytes, pos, 3);
        gr->region0Count = 0;
        gr->region1Count = 0;
    } else {
        gr->blockType = 0;
        gr->mixedBlock = 0;
        for (uint32_t& table : gr->tableSelect)
            table = Mp3GetBits(buf, bytes, pos, 5);
        gr->subblockGain[0] = gr->subblockGain[1] = gr->subblockGain[2] = 0;
        gr->region0Count = Mp3GetBits(buf, bytes, pos, 4);
        gr->region1Count = Mp3GetBits(buf, bytes, pos, 3);
    }
    gr->preflag = id ? Mp3GetBits(buf, bytes, pos, 1) : 0;
    gr->scalefacScale = Mp3GetBits(buf, bytes, pos, 1);
    gr->count1TableSelect = Mp3GetBits(buf, bytes, pos, 1);
}

} // namespace

uint32_t Mp3Bitrate(uint32_t id, uint32_t index) {
    return index < 15 ? BITRATES[id & 1][index] * 1000u : 0;
}

// The masks keep every input inside the table: ID 0 with the 2.5 flag and index 2 is entry 10,
// 8000 Hz. Index 3 gives 0, so such a header must be refused before Mp3ReadSideInfo divides by the
// rate.
uint32_t Mp3SampleRate(uint32_t id, uint32_t is25, uint32_t index) {
    return SAMPLE_RATES[(index & 3) + 4 * ((id & 1) + 2 * (is25 & 1))];
}

int Mp3ReadSideInfo(Mp3Decoder* mp) {
    const Mp3Header& h = mp->m_header;
    mp->m_channels = h.mode == 3 ? 1 : 2;
    mp->m_granules = h.id ? 2 : 1;
    mp->m_sideLength = SideInfoLength(h.id, mp->m_channels);
    // The side information goes right behind the header in one buffer, so bit positions count from
    // the header's first byte and start at 32, or 48 with a CRC word.
    uint8_t* side = mp->m_headerBuf + mp->m_headerLength;
    if (Mp3ReadBytes(mp, -1, side, mp->m_sideLength) != mp->m_sideLength)
        return 0;
    mp->m_searchCount += (int32_t)mp->m_sideLength;

    const uint8_t* buf = mp->m_headerBuf;
    const uint32_t bytes = sizeof mp->m_headerBuf;
    int32_t pos = (int32_t)mp->m_headerLength * 8;
    if (h.id) {
        mp->m_mainDataBegin = Mp3GetBits(buf, bytes, &pos, 9);
        // Skips private bits, whose number depends on the channel count.
        pos += mp->m_channels == 1 ? 5 : 3;
        for (uint32_t ch = 0; ch < mp->m_channels; ++ch)
            for (uint32_t& bit : mp->m_scfsi[ch])
                bit = Mp3GetBits(buf, bytes, &pos, 1);
    } else {
        mp->m_mainDataBegin = Mp3GetBits(buf, bytes, &pos, 8);
        pos += mp->m_channels == 1 ? 1 : 2;
    }
    for (uint32_t gr = 0; gr < mp->m_granules; ++gr)
        for (uint32_t ch = 0; ch < mp->m_channels; ++ch)
            ReadGranule(buf, &pos, h.id, &mp->m_granule[gr][ch]);
    mp->m_headerBit = pos;

    mp->m_bitrate = Mp3Bitrate(h.id, h.bitrateIndex);
    mp->m_sampleRate = Mp3SampleRate(h.id, h.is25, h.sampleIndex);
    mp->m_frameLength = mp->m_bitrate * (h.id ? 144 : 72) / mp->m_sampleRate;
    // Computed signed, since free format gives a frame length of 0 and the difference turns
    // negative.
    int32_t mainData = (int32_t)(mp->m_frameLength + h.padding) - (int32_t)mp->m_headerLength -
                       (int32_t)mp->m_sideLength;
    mp->m_mainDataLength = mainData > 0 ? (uint32_t)mainData : 0;
    return 1;
}

int Mp3TakeMainData(Mp3Decoder* mp) {
    // The largest main data is 1428 bytes (160 kbit/s at 8000 Hz, mono, padded). A move therefore
    // happens only with at least 6760 bytes stored and leaves at least 2664, more than the longest
    // back pointer needs, and one move always makes enough room.
    if (mp->m_reservoirFill + mp->m_mainDataLength >= RESERVOIR_FULL) {
        memmove(mp->m_reservoir, mp->m_reservoir + RESERVOIR_MOVE, RESERVOIR_MOVE);
        mp->m_reservoirFill -= RESERVOIR_MOVE;
        mp->m_reservoirBit -= RESERVOIR_MOVE * 8;
    }
    const int32_t oldFill = mp->m_reservoirFill;
    uint8_t* dst = mp->m_reservoir + oldFill;
    uint32_t got = Mp3ReadBytes(mp, -1, dst, mp->m_mainDataLength);
    memset(dst + got, 0, mp->m_mainDataLength - got); // data cut short: the rest is silence
    mp->m_searchCount += (int32_t)mp->m_mainDataLength;
    mp->m_reservoirFill += (int32_t)mp->m_mainDataLength;
    // Counted from the fill before this frame: 792 bytes stored and a back pointer of 100 give bit
    // 5536. A negative result means the start was never received; the bytes stay stored for later
    // frames.
    mp->m_reservoirBit = (oldFill - (int32_t)mp->m_mainDataBegin) * 8;
    return mp->m_reservoirBit >= 0;
}
