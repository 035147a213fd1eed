/*
 * Assembles Layer III frames bit by bit from an Mp3FrameSpec. Mp3WriteFrame packs the header and
 * the side information into two separate bit writers, because the optional CRC covers both yet
 * stands between them, and then appends main data cut to the size that Mp3SpecMainDataBytes works
 * out. Mp3ToneStream fills one spec with two small Huffman-coded granules, writes it once and
 * repeats the bytes.
 */
#include "mp3frame.h"

#include "engine/sound/mp3/mp3int.h"

#include <cstddef>

// m_bit is the next free position in the last byte, counted from the top, and 0 means that a new
// zero byte must be added first. Put(5, 3) on an empty writer leaves the byte 0xA0 and m_bit at 3.
void Mp3BitWriter::Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
        if (m_bit == 0)
            m_bytes.push_back(0);
        if ((value >> i) & 1)
            m_bytes.back() |= (uint8_t)(0x80 >> m_bit);
        m_bit = (m_bit + 1) & 7;
    }
}

namespace {

// CRC-16 with polynomial 0x8005, start 0xFFFF, over the header's last two bytes and the
// side information.
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i)
        for (int b = 7; b >= 0; --b) {
            bool top = ((crc >> 15) ^ (bytes[i] >> b)) & 1;
            crc = (uint16_t)(crc << 1);
            if (top)
                crc ^= 0x8005;
        }
    return crc;
}

uint32_t Channels(const Mp3FrameSpec& s) {
    return s.mode == 3 ? 1 : 2;
}

// Both window branches write 22 bits, so a granule takes 59 bits when id is 1 and 63 when it is 0.
// Mp3SpecMainDataBytes counts on these sizes: MPEG-1 mono has 9 + 5 + 4 + 2 * 59 = 136 bits, its
// 17 bytes of side information.
void PutGranule(Mp3BitWriter* w, const Mp3FrameSpec& s, const Mp3Granule& g) {
    w->Put(g.part23Length, 12);
    w->Put(g.bigValues, 9);
    w->Put(g.globalGain, 8);
    w->Put(g.scalefacCompress, s.id ? 4 : 9);
    w->Put(g.windowSwitching, 1);
    if (g.windowSwitching) {
        w->Put(g.blockType, 2);
        w->Put(g.mixedBlock, 1);
        w->Put(g.tableSelect[0], 5);
        w->Put(g.tableSelect[1], 5);
        for (uint32_t gain : g.subblockGain)
            w->Put(gain, 3);
    } else {
        for (uint32_t table : g.tableSelect)
            w->Put(table, 5);
        w->Put(g.region0Count, 4);
        w->Put(g.region1Count, 3);
    }
    if (s.id)
        w->Put(g.preflag, 1);
    w->Put(g.scalefacScale, 1);
    w->Put(g.count1TableSelect, 1);
}

} // namespace

uint32_t Mp3SpecMainDataBytes(const Mp3FrameSpec& s) {
    static const uint32_t kbps[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const uint32_t rates[3][3] = {
        {22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};
    uint32_t row = s.syncBit ? s.id : 2;
    if (s.bitrateIndex >= 15 || s.sampleIndex >= 3)
        return 0;
    // The division drops the fraction. The default spec gives 128000 * 144 / 44100 = 417 bytes,
    // less 4 for the header and 17 for the side information: 396.
    uint32_t frame =
        kbps[s.id][s.bitrateIndex] * 1000 * (s.id ? 144 : 72) / rates[row][s.sampleIndex];
    uint32_t side = s.id ? (Channels(s) == 1 ? 17 : 32) : (Channels(s) == 1 ? 9 : 17);
    // Signed, because bit rate index 0 gives a frame length of 0 and the subtraction then goes
    // below zero.
    int32_t main = (int32_t)(frame + s.padding) - 4 - (s.protection ? 0 : 2) - (int32_t)side;
    return main > 0 ? (uint32_t)main : 0;
}

std::vector<uint8_t> Mp3WriteFrame(const Mp3FrameSpec& s) {
    Mp3BitWriter w;
    w.Put(0x7FF, 11);
    w.Put(s.syncBit, 1);
    w.Put(s.id, 1);
    w.Put(s.layer, 2);
    w.Put(s.protection, 1);
    w.Put(s.bitrateIndex, 4);
    w.Put(s.sampleIndex, 2);
    w.Put(s.padding, 1);
    w.Put(0, 1);
    w.Put(s.mode, 2);
    w.Put(s.modeExtension, 2);
    w.Put(0, 4); // copyright, original, emphasis written below
    w.Bytes()[3] = (uint8_t)((w.Bytes()[3] & ~3u) | (s.emphasis & 3));
    const uint32_t channels = Channels(s);
    Mp3BitWriter side;
    if (s.id) {
        side.Put(s.mainDataBegin, 9);
        side.Put(0, channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch)
            for (uint32_t bit : s.scfsi[ch])
                side.Put(bit, 1);
    } else {
        side.Put(s.mainDataBegin, 8);
        side.Put(0, channels == 1 ? 1 : 2);
    }
    for (uint32_t gr = 0; gr < (s.id ? 2u : 1u); ++gr)
        for (uint32_t ch = 0; ch < channels; ++ch)
            PutGranule(&side, s, s.granule[gr][ch]);
    std::vector<uint8_t> frame = w.Bytes();
    if (!s.protection) {
        uint16_t crc = Crc16(frame.data() + 2, 2, 0xFFFF);
        // The second call carries on from the first one's result, so the two ranges count as one
        // run of bytes.
        crc = Crc16(side.Bytes().data(), side.Bytes().size(), crc);
        if (s.badCrc)
            crc ^= 0x5A5A;
        frame.push_back((uint8_t)(crc >> 8));
        frame.push_back((uint8_t)crc);
    }
    Mp3Append(&frame, side.Bytes());
    std::vector<uint8_t> main = s.mainData;
    main.resize(Mp3SpecMainDataBytes(s), 0);
    Mp3Append(&frame, main);
    return frame;
}

void Mp3Append(std::vector<uint8_t>* stream, const std::vector<uint8_t>& bytes) {
    stream->insert(stream->end(), bytes.begin(), bytes.end());
}

namespace {

// A pair's code in table 1, from the decoder's own list.
void PutTable1(Mp3BitWriter* writer, uint32_t x, uint32_t y) {
    // The list ends at an entry without bits; a pair it lacks would write nothing.
    for (const Mp3HuffCode* code = Mp3HuffmanList(1); code && code->bits; ++code) {
        if (code->x != x || code->y != y)
            continue;
        for (const char* bit = code->bits; *bit; ++bit)
            writer->Put(*bit == '1', 1);
        return;
    }
}

} // namespace

std::vector<uint8_t> Mp3ToneStream(unsigned frames) {
    Mp3FrameSpec spec;
    Mp3BitWriter main;
    for (Mp3Granule* granule : {&spec.granule[0][0], &spec.granule[1][0]}) {
        *granule = {};
        granule->bigValues = 3;
        granule->globalGain = 210;
        granule->tableSelect[0] = granule->tableSelect[1] = granule->tableSelect[2] = 1;
        granule->region0Count = 7;
        granule->region1Count = 7;
        const uint32_t start = main.BitCount();
        // Three pairs to match bigValues. Sign bits belong to nonzero values, so the first two
        // pairs have none.
        PutTable1(&main, 0, 0);
        PutTable1(&main, 0, 0);
        PutTable1(&main, 1, 1);
        main.Put(0, 2); // both signs positive
        granule->part23Length = main.BitCount() - start;
    }
    spec.mainData = main.Bytes();
    // mainDataBegin stays 0, so the frame needs no bytes from the one before and can be repeated
    // as it is.
    const std::vector<uint8_t> frame = Mp3WriteFrame(spec);
    std::vector<uint8_t> stream;
    for (unsigned i = 0; i < frames; ++i)
        Mp3Append(&stream, frame);
    return stream;
}
