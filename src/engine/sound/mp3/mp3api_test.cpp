/*
 * These tests feed the decoder streams built in memory and check what each stage leaves behind. A
 * frame description is turned into bytes by Mp3WriteFrame, frames are joined into one stream, and
 * Mp3Open reads the first header and its side information. From there a test either walks the
 * stream with Mp3FindFrame and Mp3TakeMainData and looks into the decoder's fields, or calls
 * Mp3Decode and looks only at answers and byte counts. The bit reader and the channel conversion
 * are also called directly on small arrays. Each stream stays alive in its test for as long as the
 * decoder reads from it.
 */
#include "engine/sound/mp3/mp3api.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

#include "engine/sound/mp3/mp3int.h"
#include "mp3frame.h"

namespace {

// MPEG-1 single channel, 128 kbit/s at 44.1 kHz: 417 bytes, 396 of them main data.
Mp3FrameSpec MonoFrame(uint8_t fill = 0) {
    Mp3FrameSpec spec;
    // The size holds only for this single-channel layout. A test that turns the frame into stereo
    // at the same rate sizes the main data again, because the side information grows from 17 to 32
    // bytes and leaves 417 - 4 - 32 = 381.
    spec.mainData.assign(Mp3SpecMainDataBytes(spec), fill);
    return spec;
}

// Startup comes first because decoding needs the shared tables; they are built once, so calling it
// for each decoder is harmless. make_unique value-initializes the record, so every field starts at
// zero, and some comparisons below rely on that for fields the decoder does not write.
std::unique_ptr<Mp3Decoder> NewDecoder() {
    Mp3Startup();
    return std::make_unique<Mp3Decoder>();
}

std::vector<uint8_t> Repeat(const Mp3FrameSpec& spec, int count) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < count; ++i)
        Mp3Append(&stream, Mp3WriteFrame(spec));
    return stream;
}

// A frame has 1152 samples per channel at 32000 Hz and above and 576 at the lower rates: 44100 Hz
// stereo gives 1152 * 2 * 2 = 4608 bytes, 8000 Hz mono 576 * 2 = 1152. The pipes in the death
// pattern are escaped because it is a regular expression.
TEST(Mp3Interface, FrameBytesFollowTheSampleRate) {
    struct Case {
        uint32_t rate, channels, bytes;
    } const cases[] = {{22050, 2, 2304}, {44100, 2, 4608}, {32000, 1, 2304}, {8000, 1, 1152}};
    for (const Case& c : cases)
        EXPECT_EQ(Mp3FrameBytes(c.rate, c.channels, 2), c.bytes) << c.rate << " Hz";
    EXPECT_DEATH(Mp3FrameBytes(44100, 3, 2), "channels==1 \\|\\| channels==2");
    EXPECT_DEATH(Mp3FrameBytes(44100, 2, 1), "bytesPerSample == 2");
}

// Sampling index 1 of MPEG-1 is 48000 Hz, so the derived fields are 2 channels * 2 bytes = 4 for
// the block and 48000 * 4 = 192000 bytes per second.
TEST(Mp3Interface, OpenReportsTheFirstFramesFormat) {
    Mp3FrameSpec stereo = MonoFrame();
    stereo.mode = 1;
    stereo.sampleIndex = 1;
    stereo.mainData.assign(Mp3SpecMainDataBytes(stereo), 0);
    auto mp = NewDecoder();
    std::vector<uint8_t> data = Repeat(stereo, 2);
    Mp3Format format;
    ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), &format), 1);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 48000u);
    EXPECT_EQ(format.avgBytesPerSec, 192000u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.extraSize, 0);
    // Open has already read past the first header to learn the format. Going on from there would
    // lose the first frame, so position 0 must be left for the next search.
    EXPECT_EQ(mp->m_nextPos, 0) << "the first decode searches again from the start";
    EXPECT_EQ((uintptr_t)mp->m_synth % 16, 0u);
    EXPECT_EQ((uintptr_t)mp->m_pcm % 16, 0u);
}

// Bytes before the first frame, and where the search finds its header.
struct LeadCase {
    // Names the case in failure messages.
    const char* name;
    std::vector<uint8_t> lead;
    // False when the header lies beyond the search limit, in which case open must answer 0.
    bool found;
};

// The limit is tested on both sides: 4093 leading bytes plus a 4-byte header end at 4097 and are
// found, one byte more is not. The false syncs check that a refused candidate moves the search on
// by one byte, not by a whole header: the last one starts at offset 4 and its fourth byte is
// already the first byte of the real frame at offset 7.
TEST(Mp3Interface, SearchSkipsLeadingBytesWithinItsLimit) {
    std::vector<uint8_t> amp = {'A', 'M', 'P', 1, 2, 3, 4, 5, 6, 7, 8};
    const LeadCase cases[] = {
        {"no lead", {}, true},
        {"trim header", amp, true},
        {"header ending at byte 4097", std::vector<uint8_t>(4093, 0x11), true},
        {"header ending at byte 4098", std::vector<uint8_t>(4094, 0x11), false},
        {"false sync of another layer", {0xFF}, true},
        {"false syncs with a forbidden bit rate and rate",
         {0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xFB, 0x9C},
         true},
        {"run of 0xFF", std::vector<uint8_t>(64, 0xFF), true},
    };
    for (const LeadCase& c : cases) {
        std::vector<uint8_t> data = c.lead;
        Mp3Append(&data, Repeat(MonoFrame(), 1));
        auto mp = NewDecoder();
        EXPECT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), c.found ? 1 : 0)
            << c.name;
        if (c.found) {
            // Open consumes the 4-byte header and the 17 bytes of mono side information but leaves
            // the main data for Mp3TakeMainData.
            EXPECT_EQ(mp->m_readPos, c.lead.size() + 4 + 17)
                << c.name << ": behind the side information";
        }
    }
}

// Each stream is a single frame with zero main data, so once its header is refused there is no
// later sync to fall back on and open answers 0. The cases that open show which odd headers are
// tolerated.
TEST(Mp3Interface, HeadersThatCannotBeDecodedAreRefused) {
    struct Case {
        const char* name;
        void (*change)(Mp3FrameSpec*);
        int opens;
    } const cases[] = {
        {"bit-rate index 15", [](Mp3FrameSpec* s) { s->bitrateIndex = 15; }, 0},
        {"sampling index 3", [](Mp3FrameSpec* s) { s->sampleIndex = 3; }, 0},
        {"Layer II", [](Mp3FrameSpec* s) { s->layer = 2; }, 0},
        {"Layer I", [](Mp3FrameSpec* s) { s->layer = 3; }, 0},
        {"free format", [](Mp3FrameSpec* s) { s->bitrateIndex = 0; }, 1},
        {"any emphasis", [](Mp3FrameSpec* s) { s->emphasis = 2; }, 1},
        {"2.5 flag with ID 1", [](Mp3FrameSpec* s) { s->syncBit = 0; }, 1},
    };
    for (const Case& c : cases) {
        Mp3FrameSpec spec = MonoFrame();
        c.change(&spec);
        std::vector<uint8_t> data = Mp3WriteFrame(spec);
        auto mp = NewDecoder();
        EXPECT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), c.opens)
            << c.name;
    }
    auto mp = NewDecoder();
    EXPECT_EQ(Mp3Open(mp.get(), nullptr, 0, nullptr), 0) << "no data";
    std::vector<uint8_t> cut = Mp3WriteFrame(MonoFrame());
    // Mono side information needs 17 bytes and only 16 are left behind the header, so
    // Mp3ReadSideInfo gets a short read and the frame does not count as found.
    EXPECT_EQ(Mp3Open(mp.get(), cut.data(), 4 + 16, nullptr), 0) << "side information cut short";
}

// Every field of the side information comes back as written, with and without a CRC word.
TEST(Mp3Interface, SideInformationRoundTrips) {
    // The second row of numbers is the expected result. Frame lengths are rounded down and exclude
    // padding: 64 kbit/s at 22050 Hz gives 64000 * 72 / 22050 = 208, and the padding byte makes
    // the written frame 209.
    struct Case {
        const char* name;
        uint32_t syncBit, id, sampleIndex, mode, bitrateIndex, padding;
        uint32_t sampleRate, frameLength, channels, granules;
    } const cases[] = {
        {"MPEG-1 mono 44.1", 1, 1, 0, 3, 9, 1, 44100, 417, 1, 2},
        {"MPEG-1 joint 32", 1, 1, 2, 1, 14, 0, 32000, 1440, 2, 2},
        {"MPEG-2 stereo 22.05", 1, 0, 0, 0, 8, 1, 22050, 208, 2, 1},
        {"MPEG-2 mono 16", 1, 0, 2, 3, 4, 0, 16000, 144, 1, 1},
        {"MPEG-2.5 mono 8", 0, 0, 2, 3, 8, 0, 8000, 576, 1, 1},
        {"MPEG-2.5 stereo 11.025", 0, 0, 0, 2, 14, 0, 11025, 1044, 2, 1},
    };
    for (const Case& c : cases) {
        for (uint32_t protection : {1u, 0u}) {
            for (bool badCrc : {false, true}) {
                // With protection 1 there is no CRC word in the frame, so there is nothing to
                // spoil.
                if (protection && badCrc)
                    continue;
                Mp3FrameSpec spec;
                spec.syncBit = c.syncBit;
                spec.id = c.id;
                spec.sampleIndex = c.sampleIndex;
                spec.mode = c.mode;
                spec.bitrateIndex = c.bitrateIndex;
                spec.padding = c.padding;
                spec.protection = protection;
                spec.badCrc = badCrc;
                // The back pointer has 9 bits in MPEG-1 and 8 in MPEG-2 and 2.5. 301 needs the
                // ninth bit, while 201 still fits into eight.
                spec.mainDataBegin = c.id ? 301 : 201;
                // A small generator with a fixed seed gives the same mix of flags on each run. The
                // unsigned arithmetic wraps by definition, and the shift keeps only the top bit.
                uint32_t seed = 1;
                for (uint32_t ch = 0; ch < c.channels; ++ch)
                    for (uint32_t& bit : spec.scfsi[ch])
                        bit = (seed = seed * 1103515245 + 12345) >> 31;
                for (uint32_t gr = 0; gr < c.granules; ++gr)
                    for (uint32_t ch = 0; ch < c.channels; ++ch) {
                        Mp3Granule& g = spec.granule[gr][ch];
                        // Many values sit at or near the top of their field, so a field read one
                        // bit too narrow or from the wrong place changes the result: 4095 fills 12
                        // bits, and 500 + ch needs all 9 bits that scalefacCompress has in MPEG-2.
                        // Adding gr or ch keeps granules and channels distinguishable.
                        g.part23Length = 4095 - gr * 100 - ch;
                        g.bigValues = 288 + ch;
                        g.globalGain = 210 + gr;
                        g.scalefacCompress = c.id ? 15 - ch : 500 + ch;
                        // Neighbouring granules and channels take different branches, so both
                        // layouts of the side information follow each other in one frame. With one
                        // granule and one channel only the layout without window switching occurs.
                        g.windowSwitching = (gr + ch) & 1;
                        if (g.windowSwitching) {
                            // This layout carries two table numbers and no region counts. The
                            // third table and both counts stay untouched here because ReadGranule
                            // must store zero for them.
                            g.blockType = 2;
                            g.mixedBlock = 1;
                            g.tableSelect[0] = 31;
                            g.tableSelect[1] = 17;
                            g.subblockGain[0] = 7;
                            g.subblockGain[2] = 5;
                        } else {
                            g.tableSelect[0] = 1;
                            g.tableSelect[1] = 15;
                            g.tableSelect[2] = 24;
                            g.region0Count = 15;
                            g.region1Count = 7;
                            // Only MPEG-1 side information has this bit. For the other IDs the
                            // reader stores 0, which c.id supplies as the expected value.
                            g.preflag = c.id;
                        }
                        g.scalefacScale = 1;
                        g.count1TableSelect = ch;
                    }
                spec.mainData.assign(Mp3SpecMainDataBytes(spec), 0);
                std::vector<uint8_t> data = Mp3WriteFrame(spec);
                auto mp = NewDecoder();
                ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), 1)
                    << c.name;
                std::string what = std::string(c.name) + (protection ? ""
                                                          : badCrc   ? " bad CRC"
                                                                     : " CRC");
                EXPECT_EQ(mp->m_headerLength, protection ? 4u : 6u) << what;
                EXPECT_EQ(mp->m_sampleRate, c.sampleRate) << what;
                EXPECT_EQ(mp->m_frameLength, c.frameLength) << what;
                EXPECT_EQ(mp->m_channels, c.channels) << what;
                EXPECT_EQ(mp->m_granules, c.granules) << what;
                // The decoder derives the length from the header alone, so comparing it with the
                // size of the written bytes checks both sides against each other.
                EXPECT_EQ(mp->m_frameLength + c.padding, data.size())
                    << what << ": the writer's frame";
                EXPECT_EQ(mp->m_mainDataLength, Mp3SpecMainDataBytes(spec)) << what;
                EXPECT_EQ(mp->m_mainDataBegin, spec.mainDataBegin) << what;
                // MPEG-2 side information has no such flags and the decoder leaves the array
                // alone, so there is nothing to compare. For mono the comparison still covers the
                // second channel, which was never written and is zero from the decoder's
                // construction.
                if (c.id) {
                    EXPECT_EQ(memcmp(mp->m_scfsi, spec.scfsi, sizeof spec.scfsi), 0) << what;
                }
                // The granule record consists of 32-bit fields only and has no padding bytes, so
                // comparing memory compares exactly the fields, including those the reader must
                // set to zero itself.
                for (uint32_t gr = 0; gr < c.granules; ++gr)
                    for (uint32_t ch = 0; ch < c.channels; ++ch)
                        EXPECT_EQ(memcmp(&mp->m_granule[gr][ch], &spec.granule[gr][ch],
                                         sizeof(Mp3Granule)),
                                  0)
                            << what << " granule " << gr << " channel " << ch;
            }
        }
    }
}

// Bit-rate index 0 yields a bit rate of 0 and a frame length of 0. Taking off header and side
// information gives 0 - 4 - 17 = -21, which must end as 0 and not wrap to a huge unsigned length.
TEST(Mp3Interface, FreeFormatBringsNoMainData) {
    Mp3FrameSpec spec = MonoFrame();
    spec.bitrateIndex = 0;
    std::vector<uint8_t> data = Mp3WriteFrame(spec);
    auto mp = NewDecoder();
    ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), 1);
    EXPECT_EQ(mp->m_mainDataLength, 0u);
}

// Walks a stream the way the frame decoder does: search, then take the main data.
int WalkFrames(Mp3Decoder* mp, std::vector<int>* taken) {
    int frames = 0;
    // Position 0 starts at the beginning of the data, -1 goes on behind the last frame. Taking the
    // main data has to come between two searches, since the search stops right behind the side
    // information. A frame counts as soon as it is found, even if its main data could not be used.
    for (int32_t pos = 0; Mp3FindFrame(mp, pos); pos = -1, ++frames)
        taken->push_back(Mp3TakeMainData(mp));
    return frames;
}

TEST(Mp3Interface, ARateChangeEndsTheFileAndAChannelChangeDoesNot) {
    Mp3FrameSpec mono = MonoFrame();
    Mp3FrameSpec stereo = mono;
    stereo.mode = 0;
    stereo.mainData.assign(Mp3SpecMainDataBytes(stereo), 0);
    Mp3FrameSpec other = mono;
    other.sampleIndex = 1;
    // Two mono and two stereo frames at 44100 Hz make the four that are expected; the 48000 Hz
    // frames behind them must not be accepted.
    std::vector<uint8_t> data = Repeat(mono, 2);
    Mp3Append(&data, Repeat(stereo, 2));
    Mp3Append(&data, Repeat(other, 12));
    auto mp = NewDecoder();
    ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), 1);
    std::vector<int> taken;
    EXPECT_EQ(WalkFrames(mp.get(), &taken), 4);
    // A failed search must not leave the decoder in a state where the next call slips into the
    // frames of the new rate.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(Mp3FindFrame(mp.get(), -1), 0) << "every call after the change finds nothing";
}

// Forty frames bring about 15900 bytes, so the reservoir has to move twice. Twenty frames fill
// 7930 bytes; the 396 of frame 20 would reach 8326, so the move comes first and leaves 3834. The
// same happens again at frame 30.
TEST(Mp3Interface, ReservoirFollowsTheBackPointerAcrossMoves) {
    // Each frame's main data counts up from a per-frame start, so any byte names its origin.
    std::vector<Mp3FrameSpec> frames;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> allMain;
    for (int i = 0; i < 40; ++i) {
        Mp3FrameSpec spec = MonoFrame();
        spec.padding = i & 1;
        // The first frame has no history to point into. The others reach back 301 to 339 bytes,
        // always less than the main data of the frame before.
        spec.mainDataBegin = i == 0 ? 0 : 300 + i;
        spec.mainData.resize(Mp3SpecMainDataBytes(spec));
        for (size_t b = 0; b < spec.mainData.size(); ++b)
            spec.mainData[b] = (uint8_t)(i * 7 + b * 13);
        Mp3Append(&stream, Mp3WriteFrame(spec));
        frames.push_back(spec);
    }
    auto mp = NewDecoder();
    ASSERT_EQ(Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr), 1);
    int32_t pos = 0;
    for (int i = 0; i < 40; ++i, pos = -1) {
        ASSERT_EQ(Mp3FindFrame(mp.get(), pos), 1) << "frame " << i;
        ASSERT_EQ(Mp3TakeMainData(mp.get()), 1) << "frame " << i;
        ASSERT_LT(mp->m_reservoirFill, 8188) << "the reservoir moved in time";
        // allMain keeps the main data of all frames in one piece and never moves, so it serves as
        // the reference. The start must be taken before this frame is appended, because the back
        // pointer counts from the end of the earlier data.
        size_t start = allMain.size() - frames[i].mainDataBegin;
        Mp3Append(&allMain, frames[i].mainData);
        // m_reservoirBit counts bits. Right after Mp3TakeMainData it is a multiple of 8, so the
        // division loses nothing.
        const uint8_t* at = mp->m_reservoir + mp->m_reservoirBit / 8;
        ASSERT_EQ(memcmp(at, allMain.data() + start, allMain.size() - start), 0)
            << "frame " << i << " main data starts where its back pointer says";
    }
}

// The first frame reaches 200 bytes back into an empty reservoir and the second 500 back with only
// 396 there, so both answer 0. Their main data is stored all the same, which is why the third,
// reaching 100 back from 792, succeeds.
TEST(Mp3Interface, ACutStreamWaitsForTheReservoirAndPadsACutFrame) {
    std::vector<uint8_t> stream;
    for (uint32_t back : {200u, 500u, 100u}) {
        Mp3FrameSpec spec = MonoFrame(0x5A);
        spec.mainDataBegin = back;
        Mp3Append(&stream, Mp3WriteFrame(spec));
    }
    // The subtraction below is unsigned and would wrap if the stream were shorter than the cut.
    ASSERT_GT(stream.size(), 100u);
    stream.resize(stream.size() - 100); // the last frame loses 100 bytes of main data
    auto mp = NewDecoder();
    ASSERT_EQ(Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr), 1);
    std::vector<int> taken;
    ASSERT_EQ(WalkFrames(mp.get(), &taken), 3);
    EXPECT_EQ(taken, (std::vector<int>{0, 0, 1})) << "main data from before the cut is missing";
    EXPECT_EQ(mp->m_reservoirFill, 3 * 396);
    EXPECT_EQ(mp->m_reservoir[3 * 396 - 101], 0x5A);
    EXPECT_EQ(mp->m_reservoir[3 * 396 - 100], 0) << "missing bytes read as zero";
}

// Bits are read from the highest of each byte down: 8 bits at position 4 join the low half of 0xA5
// and the high half of 0x0F to 0x50. Bits past the end read as zero, so 8 bits at 36 give 0001
// from the last byte and four zeros, 0x10. The position still advances by the full count.
TEST(Mp3Interface, BitReadsStayInsideTheBuffer) {
    const uint8_t bytes[] = {0xA5, 0x0F, 0xF0, 0x3C, 0x81};
    struct Case {
        int32_t pos;
        uint32_t n, value;
    } const cases[] = {
        {0, 8, 0xA5},  {4, 8, 0x50},  {3, 25, 0x50FF03}, {12, 12, 0xFF0},
        {33, 7, 0x01}, {36, 8, 0x10}, {40, 16, 0},       {1 << 30, 25, 0},
    };
    for (const Case& c : cases) {
        int32_t pos = c.pos;
        EXPECT_EQ(Mp3GetBits(bytes, sizeof bytes, &pos, c.n), c.value) << "at bit " << c.pos;
        EXPECT_EQ(pos, c.pos + (int32_t)c.n);
    }
    EXPECT_EQ(Mp3PeekByte(bytes, sizeof bytes, 4), 0x50u);
}

// Calls Mp3Decode until it answers 0, offering `room` bytes each time; collects the answers
// and the bytes each call delivered.
struct Delivery {
    // The closing 0 is not recorded, so the number of entries is the number of calls that consumed
    // a frame.
    std::vector<int> answers;
    // Parallel to answers; 0 for a frame that delivered no samples.
    std::vector<uint32_t> bytes;
};

Delivery DecodeAll(Mp3Decoder* mp, uint32_t room) {
    Delivery d;
    std::vector<uint8_t> buffer(room);
    // The bound turns a decoder that never reports the end into a failed comparison instead of a
    // hanging test.
    for (int guard = 0; guard < 100; ++guard) {
        // Pointer and count are set anew for each call because Mp3Decode changes both; each frame
        // overwrites the one before.
        uint8_t* dst = buffer.data();
        uint32_t left = room;
        int answer = Mp3Decode(mp, &dst, &left);
        if (answer == 0)
            break;
        EXPECT_EQ(dst - buffer.data(), (ptrdiff_t)(room - left))
            << "the pointer moves with the count";
        d.answers.push_back(answer);
        d.bytes.push_back(room - left);
    }
    return d;
}

// Each frame yields its full PCM size whatever its content: 576 samples * 2 channels * 2 bytes =
// 2304 for MPEG-2.5 joint stereo. The second pass reuses the same decoder, so open has to clear
// what the first pass left.
TEST(Mp3Interface, DecodeDeliversOneFrameACallUntilTheEnd) {
    struct Case {
        const char* name;
        uint32_t syncBit, id, mode, sampleIndex, frameBytes;
    } const cases[] = {
        {"MPEG-1 stereo", 1, 1, 0, 0, 4608},
        {"MPEG-1 mono", 1, 1, 3, 1, 2304},
        {"MPEG-2 mono", 1, 0, 3, 0, 1152},
        {"MPEG-2.5 joint stereo", 0, 0, 1, 2, 2304},
    };
    for (const Case& c : cases) {
        Mp3FrameSpec spec;
        spec.syncBit = c.syncBit;
        spec.id = c.id;
        spec.mode = c.mode;
        spec.sampleIndex = c.sampleIndex;
        spec.bitrateIndex = 8;
        std::vector<uint8_t> data = Repeat(spec, 3);
        auto mp = NewDecoder();
        for (int pass = 0; pass < 2; ++pass) { // a second open starts over
            ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), 1) << c.name;
            Delivery d = DecodeAll(mp.get(), MP3_MAX_FRAME_PCM);
            EXPECT_EQ(d.answers, (std::vector<int>{1, 1, 1})) << c.name;
            EXPECT_EQ(d.bytes, (std::vector<uint32_t>(3, c.frameBytes))) << c.name;
            // Eight bytes are too few for any frame, yet the answer must be 0 and not -2, because
            // no frame is left that could lack room.
            uint8_t sink[8];
            uint8_t* dst = sink;
            uint32_t left = sizeof sink;
            EXPECT_EQ(Mp3Decode(mp.get(), &dst, &left), 0) << c.name << ": still at the end";
        }
    }
}

// A stereo frame at 44100 Hz needs 4608 bytes and is offered 4607. The frame is consumed
// nevertheless, so only two of the three remain and a retry with more room does not bring it back.
TEST(Mp3Interface, TooLittleRoomDropsOnlyThatFrame) {
    Mp3FrameSpec spec = MonoFrame();
    spec.mode = 0;
    std::vector<uint8_t> data = Repeat(spec, 3);
    auto mp = NewDecoder();
    ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), 1);
    std::vector<uint8_t> buffer(MP3_MAX_FRAME_PCM);
    uint8_t* dst = buffer.data();
    uint32_t left = MP3_MAX_FRAME_PCM - 1;
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &left), -2);
    EXPECT_EQ(left, MP3_MAX_FRAME_PCM - 1u) << "nothing copied";
    Delivery rest = DecodeAll(mp.get(), MP3_MAX_FRAME_PCM);
    EXPECT_EQ(rest.answers, (std::vector<int>{1, 1})) << "the following frames still come";
}

// The first frame points 100 bytes before an empty reservoir and has no samples to give. It still
// answers 1, so a caller has to take the end of the file from the answer 0 and not from an empty
// delivery.
TEST(Mp3Interface, AFrameBeforeTheReservoirGivesNothingAndDecodingGoesOn) {
    std::vector<uint8_t> data;
    for (uint32_t back : {100u, 0u, 50u}) {
        Mp3FrameSpec spec = MonoFrame();
        spec.mainDataBegin = back;
        Mp3Append(&data, Mp3WriteFrame(spec));
    }
    auto mp = NewDecoder();
    ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr), 1);
    Delivery d = DecodeAll(mp.get(), MP3_MAX_FRAME_PCM);
    EXPECT_EQ(d.answers, (std::vector<int>{1, 1, 1})) << "not taken for the end of the file";
    EXPECT_EQ(d.bytes, (std::vector<uint32_t>{0, 2304, 2304}));
}

// Mono and stereo frames alternate at one sampling rate. Whichever comes first sets the size of
// every delivery: 1152 * 2 = 2304 bytes for mono, twice that for stereo.
TEST(Mp3Interface, ChannelSwitchesKeepTheFirstFramesFormat) {
    Mp3FrameSpec mono = MonoFrame();
    Mp3FrameSpec stereo = mono;
    stereo.mode = 1;
    stereo.mainData.assign(Mp3SpecMainDataBytes(stereo), 0);
    for (bool monoFirst : {true, false}) {
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i)
            Mp3Append(&data, Mp3WriteFrame((i % 2 == 0) == monoFirst ? mono : stereo));
        auto mp = NewDecoder();
        Mp3Format format;
        ASSERT_EQ(Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), &format), 1);
        EXPECT_EQ(format.channels, monoFirst ? 1 : 2);
        Delivery d = DecodeAll(mp.get(), MP3_MAX_FRAME_PCM);
        EXPECT_EQ(d.bytes, (std::vector<uint32_t>(4, monoFirst ? 2304 : 4608)))
            << (monoFirst ? "mono first" : "stereo first");
    }
}

// The count of 4 is in samples per channel, so the mono input grows from 8 to 16 bytes. Averages
// round down, not towards zero: 3 and 4 give 3, -3 and -4 give -4. The pairs at full scale show
// that the sum is formed in more than 16 bits.
TEST(Mp3Interface, ChannelConversionDuplicatesAndAverages) {
    const int16_t mono[] = {100, -3, 32767, -32768};
    const int16_t stereo[] = {3, 4, -3, -4, 32767, 32767, -32768, -32768};
    uint8_t src[16], dst[16];
    // Samples are stored byte by byte with the low byte first, so the test does not depend on the
    // byte order of the machine.
    auto store = [](uint8_t* at, const int16_t* values, int count) {
        for (int i = 0; i < count; ++i) {
            at[2 * i] = (uint8_t)((uint16_t)values[i] & 0xFF);
            at[2 * i + 1] = (uint8_t)((uint16_t)values[i] >> 8);
        }
    };
    auto load = [](const uint8_t* at, int i) { return (int16_t)(at[2 * i] | at[2 * i + 1] << 8); };
    store(src, mono, 4);
    Mp3ConvertChannels(src, 1, 2, 4, dst);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(load(dst, i), mono[i / 2]) << "sample " << i;
    store(src, stereo, 8);
    Mp3ConvertChannels(src, 2, 1, 4, dst);
    const int16_t averaged[] = {3, -4, 32767, -32768};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(load(dst, i), averaged[i]) << "sample " << i;
}

// The decoder has not been opened, so the arguments must be checked before any of its state is
// used. Each pattern names the argument that the failure message must mention.
TEST(Mp3Interface, DecodeChecksItsArguments) {
    auto mp = NewDecoder();
    uint8_t* dst = nullptr;
    uint32_t left = 0;
    EXPECT_DEATH(Mp3Decode(nullptr, &dst, &left), "mp");
    EXPECT_DEATH(Mp3Decode(mp.get(), nullptr, &left), "dstPtr");
    EXPECT_DEATH(Mp3Decode(mp.get(), &dst, nullptr), "dstBytes");
}

// Valid headers over random side information and main data: every call answers 1, 0 or -2
// and stays inside the decoder (the sanitizers watch the reads and writes).
TEST(Mp3Interface, DamagedFramesNeverFault) {
    // The fixed seed makes each failure repeatable.
    std::mt19937 rng(99);
    int decoded = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> data;
        // These stay the same for the whole round because a change of sampling rate would end the
        // stream after the first frame. Mode, bit rate and protection may change from frame to
        // frame and are drawn below.
        const uint32_t id = rng() & 1, syncBit = id ? 1 : rng() & 1, sampleIndex = rng() % 3;
        for (int frame = 0; frame < 6; ++frame) {
            Mp3FrameSpec spec;
            spec.id = id;
            spec.syncBit = syncBit;
            spec.mode = rng() & 3;
            spec.modeExtension = rng() & 3;
            spec.sampleIndex = sampleIndex;
            spec.bitrateIndex = 1 + rng() % 14;
            spec.protection = rng() & 1;
            std::vector<uint8_t> bytes = Mp3WriteFrame(spec);
            // Header and CRC word are kept so that the frame is still found; everything behind
            // them becomes random, which reaches the side information, the back pointer and the
            // main data.
            const size_t sideStart = spec.protection ? 4 : 6;
            for (size_t i = sideStart; i < bytes.size(); ++i)
                bytes[i] = (uint8_t)rng();
            Mp3Append(&data, bytes);
        }
        auto mp = NewDecoder();
        if (!Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), nullptr))
            continue;
        std::vector<uint8_t> buffer(MP3_MAX_FRAME_PCM);
        int frames = 0;
        // Twenty calls are plenty for six written frames. The break skips the increment, so the
        // final 0 is not counted as a frame.
        for (int call = 0; call < 20; ++call, ++frames) {
            uint8_t* dst = buffer.data();
            uint32_t left = (uint32_t)buffer.size();
            const int answer = Mp3Decode(mp.get(), &dst, &left);
            ASSERT_TRUE(answer == 1 || answer == 0 || answer == -2) << "round " << round;
            if (answer == 0)
                break;
        }
        decoded += frames;
    }
    // At most 40 * 6 = 240 frames are written; the threshold leaves room for rounds that end early
    // but fails if most of the streams were passed over.
    EXPECT_GT(decoded, 100) << "the damaged frames are found and decoded, not skipped";
}

} // namespace
