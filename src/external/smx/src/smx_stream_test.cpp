/*
 * Checks streamed sounds by rendering the same PCM twice, once as a stream and once as a plain
 * sample, and comparing the mixed floats bit for bit. The helpers mix one block, then run the
 * stream pass by hand, so the buffer is refilled at the same points in each run; the last test
 * uses the real stream thread instead. Data comes from memory, from file callbacks that can fail
 * at a chosen byte, or from a made-up codec of three subsounds. The callbacks and the codec keep
 * their state in globals, so a test sets those before it creates a sound and has one such source
 * open at a time.
 */
#include "external/smx/src/smx_stream.h"

#include "external/smx/src/smx_channeltest.h"
#include "external/smx/src/smx_codectest.h"
#include "external/smx/src/smx_os.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Smx;

namespace {

// Raw data has no header, so sounds opened with these flags depend on RawInfo for their length,
// channel count, rate and sample format.
constexpr uint32_t RAW_MEMORY = MODE_2D | MODE_SOFTWARE | 0x800 | MODE_RAW;

// Samples are interleaved: in stereo, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7. The
// vector therefore holds frames * channels values, not frames.
std::vector<int16_t> RawFrames(uint32_t frames, int channels = 1) {
    std::vector<int16_t> pcm(frames * uint32_t(channels));
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm[f * uint32_t(channels) + uint32_t(c)] = TestFrameValue(f, c);
    return pcm;
}

// The length is in bytes, two for each 16-bit value, so 30000 mono frames give 60000. The channel
// count must match the one the PCM was interleaved with, or the frame count comes out wrong. At
// 48000 Hz one millisecond is 48 frames, which the tests use for their sums.
SoundCreateInfo RawInfo(const std::vector<int16_t>& pcm, int channels = 1) {
    SoundCreateInfo info;
    info.length = uint32_t(pcm.size() * 2);
    info.channels = channels;
    info.defaultFrequency = 48000;
    info.format = FORMAT_PCM16;
    return info;
}

// Takes the info by value, so whatever createSound writes back into it is lost to the caller; a
// test that checks those fields calls createSound itself. A failure is recorded and the pointer is
// returned as it stands, so callers that go on to use it assert on it first. Callers keep pcm
// alive until they have released the sound.
SoundI* Create(SystemI* system, const std::vector<int16_t>& pcm, uint32_t mode,
               SoundCreateInfo info) {
    SoundI* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()), mode, &info, &sound),
              ResultOk);
    return sound;
}

// Renders blocks of the channel; the stream pass runs after each block, as the update would.
std::vector<float> Render(PlayRig& rig, int blocks) {
    std::vector<float> all;
    for (int i = 0; i < blocks; ++i) {
        const std::vector<float> block = rig.mix();
        all.insert(all.end(), block.begin(), block.end());
        // The block is mixed first, so the pass finds a stretch of the buffer that has just been
        // played and can be filled again. A rig that holds just a sample runs the pass too, which
        // keeps both rigs on the same steps.
        rig.system->streamPass();
    }
    return all;
}

// The first frame where two renders differ, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // The comparison is exact, with no tolerance. The floats are interleaved stereo, so index 201
    // is the right channel of frame 100, and halving the index gives the frame.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return long(i / 2);
    // Reached when the common part is equal. Renders of different length still differ, at the
    // first frame the shorter one lacks, so a render that stops early cannot pass as equal.
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()) / 2);
}

// A file read through callbacks that fails once reading passes a byte offset.
struct FailingSource {
    // Borrowed, not owned: the vector has to outlive every sound that reads through the callbacks.
    const std::vector<int16_t>* pcm = nullptr;
    uint32_t position = 0;
    // A byte offset that the end of a read is held against, not its start.
    uint32_t failAt = 0;
};
// The one instance behind all the callbacks; FailOpen hands out its address as the file handle.
// Set pcm and failAt before createSound, because opening and prefilling already read through it.
FailingSource s_failing;

Result FailOpen(const void*, int, uint32_t* size, void** handle, void**) {
    *size = uint32_t(s_failing.pcm->size() * 2);
    *handle = &s_failing;
    // Rewinds for each open, so a test that opens one source after another starts each at byte 0.
    s_failing.position = 0;
    return ResultOk;
}
Result FailClose(void*, void*) {
    return ResultOk;
}
// Serves bytes from the vector, or refuses the whole request. A failing read copies nothing,
// reports 0 bytes and leaves the position alone, so a retry of the same request fails again.
Result FailRead(void*, void* buffer, uint32_t bytes, uint32_t* read, void*) {
    *read = 0;
    // Tests the requested size before it is cut to the end of the data. With failAt at 80000, a
    // read of 16384 bytes at 49152 ends at 65536 and passes, while the next one would end at 81920
    // and fails. With failAt at 0xFFFFFFFF the 32-bit sum can never be greater, so no read fails.
    if (s_failing.position + bytes > s_failing.failAt)
        return ResultNetSocket;
    const uint32_t total = uint32_t(s_failing.pcm->size() * 2);
    // The inner min keeps the subtraction from wrapping when a seek has gone past the end; count
    // is then 0. For 80000 bytes of data, a read of 16384 at 65536 yields the last 14464.
    const uint32_t count = std::min(bytes, total - std::min(total, s_failing.position));
    std::memcpy(buffer, reinterpret_cast<const char*>(s_failing.pcm->data()) + s_failing.position,
                count);
    s_failing.position += count;
    *read = count;
    // A short read still delivers its bytes along with the end-of-data result, so the caller has
    // to use both. A read that ends exactly at the last byte returns ResultOk, and the end shows
    // on the following one.
    return count < bytes ? ResultEndOfData : ResultOk;
}
// Takes offsets past the end as well; FailRead answers those with 0 bytes and end of data.
Result FailSeek(void*, uint32_t offset, void*) {
    s_failing.position = offset;
    return ResultOk;
}

// A codec of three subsounds (3000, 4000 and 5000 frames of 16-bit mono) made up as read:
// frame f of subsound s holds ThreeValue(offset of s + f), unique over all 12000 frames.
constexpr uint32_t SUB_LENGTHS[3] = {3000, 4000, 5000};
// Running sums of SUB_LENGTHS: 0, 3000, 3000 + 4000. Change both together, since the expected
// frames are looked up by these offsets while ThreeRead adds up the lengths itself.
constexpr uint32_t SUB_OFFSETS[3] = {0, 3000, 7000};
// Counting from 1 keeps the first frame from looking like silence. The largest value is 12000, so
// it and its negation both fit in 16 bits.
int16_t ThreeValue(uint32_t frame) {
    return int16_t(frame + 1);
}
// The first frame counts over the three subsounds laid end to end, so ThreeFrames(7000, 5000) is
// the whole of subsound 2 and ThreeFrames(8000, 4000) is the same subsound from its frame 1000 on.
std::vector<int16_t> ThreeFrames(uint32_t first, uint32_t count) {
    std::vector<int16_t> pcm(count);
    for (uint32_t f = 0; f < count; ++f)
        pcm[f] = ThreeValue(first + f);
    return pcm;
}
// The codec's read point: a subsound and a frame within it. It is a global and not held per
// CodecState, so two open sounds of this codec would move each other's position.
struct ThreeState {
    int subsound = 0;
    uint32_t position = 0;
} s_three;
// Static because the codec state keeps a pointer to the array after ThreeOpen returns.
CodecWaveFormat s_threeFormats[3];
// Read at open for the formats and again at each read for the interleaving, so it must not change
// while a sound of this codec is open.
int s_threeChannels[3] = {1, 1, 1}; // a second channel holds the negated values

// Describes the three subsounds without looking at the file's bytes, so whatever data is passed in
// opens.
Result ThreeOpen(CodecState* state, uint32_t, const SoundCreateInfo*) {
    for (int i = 0; i < 3; ++i) {
        s_threeFormats[i] = {};
        s_threeFormats[i].format = FORMAT_PCM16;
        s_threeFormats[i].channels = s_threeChannels[i];
        s_threeFormats[i].frequency = 48000;
        s_threeFormats[i].lengthPcm = SUB_LENGTHS[i];
        // Two bytes for each sample of each channel: subsound 1 in stereo is 4000 * 2 * 2 = 16000
        // bytes, in blocks of 4.
        s_threeFormats[i].lengthBytes = SUB_LENGTHS[i] * 2 * uint32_t(s_threeChannels[i]);
        s_threeFormats[i].blockAlign = 2 * s_threeChannels[i];
        s_threeFormats[i].mode = MODE_LOOP_OFF;
    }
    state->subsoundCount = 3;
    state->waveFormats = s_threeFormats;
    // Puts the read point back to frame 0 of subsound 0, since the last sound may have left it
    // elsewhere.
    s_three = {};
    return ResultOk;
}
Result ThreeClose(CodecState*) {
    return ResultOk;
}
// Makes up whole frames from the read point and moves it on. A read stops at the end of its
// subsound and never runs into the next; the caller has to move there through ThreeSetPosition.
Result ThreeRead(CodecState*, void* buffer, uint32_t bytes, uint32_t* read) {
    uint32_t offset = 0;
    for (int i = 0; i < s_three.subsound; ++i)
        offset += SUB_LENGTHS[i];
    const uint32_t channels = uint32_t(s_threeChannels[s_three.subsound]);
    const uint32_t left = SUB_LENGTHS[s_three.subsound] - s_three.position;
    // For a mono read of 512 bytes at frame 4900 of subsound 2, 256 frames are wanted and 100 are
    // left, so 200 bytes come back with end of data. A read that uses up exactly what is left
    // returns ResultOk, and the next one returns 0 bytes and end of data.
    const uint32_t frames = std::min(bytes / 2 / channels, left);
    auto* out = static_cast<int16_t*>(buffer);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            out[f * channels + c] =
                int16_t((c ? -1 : 1) * ThreeValue(offset + s_three.position + f));
    s_three.position += frames;
    *read = frames * 2 * channels;
    return frames < bytes / 2 / channels ? ResultEndOfData : ResultOk;
}
// Both arguments are clamped, so a seek never fails: subsound -1 becomes 0, and position 5000 in
// subsound 1 becomes 4000. The cap on the position also keeps the unsigned subtraction in
// ThreeRead from wrapping.
Result ThreeSetPosition(CodecState*, int subsound, uint32_t position, uint32_t) {
    s_three.subsound = std::clamp(subsound, 0, 2);
    s_three.position = std::min(position, SUB_LENGTHS[s_three.subsound]);
    return ResultOk;
}
// Counts frames within the current subsound, not from the start of the three.
Result ThreeGetPosition(CodecState*, uint32_t* position, uint32_t) {
    *position = s_three.position;
    return ResultOk;
}
const CodecDescription THREE_CODEC = {"three subsounds",
                                      1,
                                      0,
                                      UNIT_PCM,
                                      ThreeOpen,
                                      ThreeClose,
                                      ThreeRead,
                                      nullptr,
                                      ThreeSetPosition,
                                      ThreeGetPosition,
                                      nullptr,
                                      nullptr,
                                      500,
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr};

// The three-subsound codec registered with a rig's system; sounds open on a few dummy bytes.
SoundI* CreateThree(PlayRig& rig, uint32_t mode, SoundCreateInfo info = {}) {
    int index = 0;
    EXPECT_EQ(rig.system->pluginFactory()->registerCodec(&THREE_CODEC, nullptr, &index), ResultOk);
    // Static so that the bytes outlast this call, as the returned sound does. Their content is of
    // no interest to ThreeOpen.
    static const char dummy[16] = {};
    // Overwrites the caller's length and codec type and keeps the rest, so a test can pass an
    // inclusion list or an initial subsound. The 500 is the value that stands in THREE_CODEC.
    info.length = sizeof(dummy);
    info.suggestedCodecType = 500;
    SoundI* sound = nullptr;
    EXPECT_EQ(rig.system->createSound(dummy, MODE_2D | MODE_SOFTWARE | 0x800 | mode, &info, &sound),
              ResultOk);
    return sound;
}

// Renders a channel until it stops, the stream pass after each block.
std::vector<float> RenderToEnd(PlayRig& rig, uint32_t handle, int limit = 200) {
    // The result ends on a whole block, so it usually has silence after the last frame; callers
    // compare it with RenderFrames at the same size. The limit ends the loop if the channel never
    // stops.
    std::vector<float> all;
    bool playing = true;
    for (int i = 0; i < limit && playing; ++i) {
        const std::vector<float> block = rig.mix();
        all.insert(all.end(), block.begin(), block.end());
        rig.system->streamPass();
        ChannelI* channel = nullptr;
        // The handle is looked up again after each block because it can go stale once the channel
        // stops. The order of the conditions matters: isPlaying needs a valid channel, and the
        // last operand reads the value isPlaying has just written.
        playing = rig.system->validateChannel(handle, &channel) == ResultOk &&
                  channel->isPlaying(&playing) == ResultOk && playing;
    }
    return all;
}

// The render of raw frames played as a sample, as long as got.
std::vector<float> RenderFrames(const std::vector<int16_t>& pcm, size_t size, int channels = 1) {
    // A rig of its own, so the reference render starts from a fresh mixer and leaves the rig under
    // test untouched.
    PlayRig rig(4);
    SoundI* sample = Create(rig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF, RawInfo(pcm, channels));
    rig.play(sample);
    std::vector<float> all;
    // Mixing goes on past the end of the sample. With looping off the rest is silence, which pads
    // the reference to the length of the render it is compared with.
    while (all.size() < size) {
        const std::vector<float> block = rig.mix();
        all.insert(all.end(), block.begin(), block.end());
    }
    all.resize(size);
    sample->release(true);
    return all;
}

} // namespace

// Two of three subsounds are loaded as separate samples. The parent cannot be played until a
// sentence names the order of its entries; it then plays them as one sound.
TEST(SmxSubsounds, SamplesOfAnInclusionListPlayAsASentence) {
    PlayRig rig(4);
    // Leaves out subsound 1: its slot still counts and asking for it succeeds, but the entry is
    // null.
    const int32_t include[] = {2, 0};
    SoundCreateInfo info;
    info.inclusionList = include;
    info.inclusionListCount = 2;
    SoundI* parent = CreateThree(rig, MODE_LOOP_OFF, info);
    ASSERT_TRUE(parent);
    int count = 0;
    parent->getNumSubSounds(&count);
    EXPECT_EQ(count, 3);
    SoundI* entries[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(parent->getSubSound(i, &entries[i]), ResultOk);
    ASSERT_TRUE(entries[0] && entries[2]);
    EXPECT_EQ(entries[1], nullptr) << "subsound 1 is not in the inclusion list";
    EXPECT_EQ(entries[0]->m_length, 3000u);
    EXPECT_EQ(entries[2]->m_length, 5000u);
    EXPECT_EQ(entries[2]->m_parent, parent);
    EXPECT_EQ(parent->m_codec->m_state.file, nullptr) << "all data read: the file is closed";
    uint32_t handle = 0;
    EXPECT_EQ(rig.system->playSound(-1, parent, false, &handle), ResultSubsoundsIncomplete);

    const int order[] = {2, 0};
    ASSERT_EQ(parent->setSubSoundSentence(order, 2), ResultOk);
    // The sum of the listed entries, 5000 + 3000, not of the three the codec holds.
    EXPECT_EQ(parent->m_length, 8000u);
    handle = rig.play(parent);
    const std::vector<float> got = RenderToEnd(rig, handle);
    std::vector<int16_t> expected = ThreeFrames(7000, 5000);
    const std::vector<int16_t> first = ThreeFrames(0, 3000);
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(FirstDifference(RenderFrames(expected, got.size()), got), -1)
        << "subsound 2 then subsound 0, back to back";
    EXPECT_EQ(parent->release(true), ResultOk) << "the parent releases its samples";
}

// A stream's subsounds share one player, so getting an entry switches that player instead of
// returning another sound. Each subsound has to be fetched, played and finished before the next is
// fetched.
TEST(SmxSubsounds, SharedPlayerSwitchesToEachSubsound) {
    PlayRig rig(4);
    SoundI* parent = CreateThree(rig, MODE_LOOP_OFF | MODE_STREAM);
    ASSERT_TRUE(parent && parent->isStream());
    SoundI* player = parent->m_sharedPlayer;
    ASSERT_TRUE(player);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parent->m_subSounds[i], player) << "every entry is the one player";
    EXPECT_EQ(parent->setSubSound(0, nullptr), ResultSubsoundShared);
    EXPECT_EQ(player->release(true), ResultSubsoundShared) << "the parent owns its player";

    // The parent is set playing for a few blocks first, so the first switch has a live channel to
    // stop.
    const uint32_t whole = rig.play(parent);
    Render(rig, 3);
    // The order goes forward and then back to 0, so a switch to an earlier subsound is covered
    // too.
    for (const int index : {1, 2, 0}) {
        SoundI* got = nullptr;
        ASSERT_EQ(parent->getSubSound(index, &got), ResultOk);
        ASSERT_EQ(got, player);
        EXPECT_EQ(got->m_length, SUB_LENGTHS[index]) << "subsound " << index;
        ChannelI* channel = nullptr;
        EXPECT_NE(rig.system->validateChannel(whole, &channel), ResultOk)
            << "switching the player stops what played through it";
        const uint32_t handle = rig.play(player);
        const std::vector<float> out = RenderToEnd(rig, handle);
        EXPECT_EQ(
            FirstDifference(
                RenderFrames(ThreeFrames(SUB_OFFSETS[index], SUB_LENGTHS[index]), out.size()), out),
            -1)
            << "the player plays subsound " << index << " alone";
    }
    EXPECT_EQ(parent->release(true), ResultOk);
}

TEST(SmxSubsounds, StreamBufferHoldsTheWidestSubsound) {
    // Must come before CreateThree, because ThreeOpen copies the channel counts into the formats.
    s_threeChannels[1] = 2;
    PlayRig rig(4);
    SoundI* parent = CreateThree(rig, MODE_LOOP_OFF | MODE_STREAM);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->m_channels, 2) << "the stream keeps its widest subsound's channel count";
    EXPECT_EQ(parent->m_sentence, nullptr) << "mixed channel counts make no sentence";
    uint32_t handle = 0;
    EXPECT_EQ(rig.system->playSound(-1, parent, false, &handle), ResultSubsoundsIncomplete);
    const int listed[] = {0, 1, 2};
    EXPECT_EQ(parent->setSubSoundSentence(listed, 3), ResultFormat);
    EXPECT_EQ(parent->setSubSoundSentence(nullptr, 3), ResultFormat)
        << "every subsound in order is refused as the same list is";
    // The stereo subsound comes first, so the mono one then plays through a buffer that was last
    // used with two channels.
    for (const int index : {1, 0}) {
        SoundI* player = nullptr;
        ASSERT_EQ(parent->getSubSound(index, &player), ResultOk);
        const int channels = index == 1 ? 2 : 1;
        EXPECT_EQ(player->m_channels, channels);
        const uint32_t handle = rig.play(player);
        const std::vector<float> out = RenderToEnd(rig, handle);
        std::vector<int16_t> expected;
        for (int16_t value : ThreeFrames(SUB_OFFSETS[index], SUB_LENGTHS[index])) {
            expected.push_back(value);
            // The same negated second channel that ThreeRead makes, so swapped or doubled channels
            // would show.
            if (channels == 2)
                expected.push_back(int16_t(-value));
        }
        EXPECT_EQ(FirstDifference(RenderFrames(expected, out.size(), channels), out), -1)
            << "subsound " << index << " plays with its own " << channels << " channel(s)";
    }
    EXPECT_EQ(parent->release(true), ResultOk);
    // The count is a global, and the other tests expect a mono subsound 1.
    s_threeChannels[1] = 1;
}

TEST(SmxSubsounds, NonBlockingSwitchRunsOnTheLoader) {
    PlayRig rig(4);
    SoundI* parent = CreateThree(rig, MODE_LOOP_OFF | MODE_STREAM | 0x10000);
    ASSERT_TRUE(parent);
    // Creation returns before the open is done. State 1 lasts while the loader works, and 0 means
    // the sound can be used.
    while (parent->m_openState.load() == 1)
        OsSleep(1);
    ASSERT_EQ(parent->m_openState.load(), 0);
    SoundI* player = nullptr;
    ASSERT_EQ(parent->getSubSound(1, &player), ResultOk);
    ASSERT_TRUE(player);
    // getSubSound has merely queued the switch, and state 5 lasts until the loader has made it.
    // Length and frames are read after that, since before it they may still belong to the earlier
    // subsound.
    while (player->m_openState.load() == 5)
        OsSleep(1);
    EXPECT_EQ(player->m_openState.load(), 0);
    EXPECT_EQ(parent->m_openState.load(), 0) << "the parent takes the loader's state";
    EXPECT_EQ(player->m_length, 4000u) << "the loader switched the player";
    const uint32_t handle = rig.play(player);
    const std::vector<float> out = RenderToEnd(rig, handle);
    EXPECT_EQ(FirstDifference(RenderFrames(ThreeFrames(3000, 4000), out.size()), out), -1);
    EXPECT_EQ(parent->release(true), ResultOk);
}

TEST(SmxSubsounds, InitialSubsoundOpensItsPlayerAtTheSeek) {
    PlayRig rig(4);
    SoundCreateInfo info;
    info.initialSubsound = 2;
    info.initialSeekPosition = 1000;
    info.initialSeekUnit = UNIT_PCM;
    SoundI* parent = CreateThree(rig, MODE_LOOP_OFF | MODE_STREAM, info);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->m_sentence, nullptr) << "one subsound asked for: no sentence";
    uint32_t handle = 0;
    EXPECT_EQ(rig.system->playSound(-1, parent, false, &handle), ResultSubsoundsIncomplete);
    SoundI* player = nullptr;
    ASSERT_EQ(parent->getSubSound(2, &player), ResultOk);
    handle = rig.play(player);
    const std::vector<float> out = RenderToEnd(rig, handle);
    // Subsound 2 starts at frame 7000 of the joined frames, so a seek to 1000 begins at 8000 and
    // leaves 5000 - 1000 = 4000 frames.
    EXPECT_EQ(FirstDifference(RenderFrames(ThreeFrames(8000, 4000), out.size()), out), -1)
        << "the prefill from the initial seek plays";
    EXPECT_EQ(parent->release(true), ResultOk);

    // Valid indexes run from 0 to 2, so 3 is the first one refused. createSound is called directly
    // because CreateThree expects success.
    info.initialSubsound = 3;
    int index = 0;
    rig.system->pluginFactory()->registerCodec(&THREE_CODEC, nullptr, &index);
    static const char dummy[16] = {};
    info.length = sizeof(dummy);
    info.suggestedCodecType = 500;
    parent = nullptr;
    EXPECT_EQ(rig.system->createSound(dummy, MODE_2D | MODE_SOFTWARE | 0x800 | MODE_STREAM, &info,
                                      &parent),
              ResultInvalidParam);
    EXPECT_EQ(parent, nullptr);
}

TEST(SmxStream, BlockRoundingAndBufferLength) {
    // The cases follow one pattern: the block is the codec block times the smallest count that
    // reaches 256, and the length is the decode size cut to whole blocks, but at least two. So 100
    // becomes 300 and 1000 becomes 3 * 300 = 900, while a decode size of 200 is raised to 600. A
    // codec block of 0 takes the decode size as its block, or 256 when that is 0 as well.
    struct Case {
        uint32_t codecBlock, decode, block, length;
    } const cases[] = {
        {100, 1000, 300, 900},    {100, 200, 300, 600},       {1, 19200, 256, 19200},
        {0, 19200, 19200, 38400}, {4096, 19200, 4096, 16384}, {0, 0, 256, 512},
    };
    for (const Case& c : cases) {
        uint32_t block = 0, length = 0;
        ASSERT_EQ(StreamBufferLength(c.codecBlock, c.decode, &block, &length), ResultOk);
        EXPECT_EQ(block, c.block) << "codec block " << c.codecBlock << ", decode " << c.decode;
        EXPECT_EQ(length, c.length) << "codec block " << c.codecBlock << ", decode " << c.decode;
    }
}

TEST(SmxStream, RawStreamRendersLikeTheSampleAndEndsAtItsLength) {
    // Longer than the 19200-sample buffer, so the stream cannot play through on its first fill and
    // has to wrap and refill.
    const std::vector<int16_t> pcm = RawFrames(30000);
    PlayRig sampleRig(4), streamRig(4);
    SoundI* sample = Create(sampleRig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF, RawInfo(pcm));
    SoundI* stream =
        Create(streamRig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF | MODE_STREAM, RawInfo(pcm));
    ASSERT_TRUE(stream && stream->isStream());
    auto* streamSound = static_cast<StreamSound*>(stream);
    EXPECT_EQ(streamSound->m_streamSample->m_length, 19200u) << "400 ms at 48 kHz";
    EXPECT_EQ(stream->m_length, 30000u);
    EXPECT_EQ(stream->m_mode & (MODE_STREAM | 0x20000), MODE_STREAM | 0x20000u);

    sampleRig.play(sample);
    const uint32_t handle = streamRig.play(stream);
    const std::vector<float> expected = Render(sampleRig, 40);
    const std::vector<float> got = Render(streamRig, 40);
    EXPECT_EQ(FirstDifference(expected, got), -1) << "the stream plays the sample's frames";

    ChannelI* channel = streamRig.channel(handle);
    // Starts as true, so the check below passes just when isPlaying has written false.
    bool playing = true;
    ASSERT_EQ(channel->isPlaying(&playing), ResultOk);
    EXPECT_FALSE(playing) << "past its last sample the stream ends";
    uint32_t position = 0;
    EXPECT_EQ(channel->getPosition(&position, UNIT_PCM), ResultOk);
    // A finished stream still answers for its position, which stays at the sound's length and does
    // not count the silence mixed after it.
    EXPECT_EQ(position, 30000u);
    EXPECT_EQ(stream->release(true), ResultOk);
    EXPECT_EQ(sample->release(true), ResultOk);
}

TEST(SmxStream, StereoWavStreamRendersLikeTheSample) {
    const std::vector<int16_t> pcm = RawFrames(25000, 2);
    // Two channels of 25000 frames are 50000 values, hence 100000 bytes.
    std::string data(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    const std::string wav = Riff(Chunk("fmt ", FmtBody(1, 2, 48000, 16)) + Chunk("data", data));
    SoundCreateInfo info;
    // Just the length is given: channels, rate and sample format have to come from the fmt chunk.
    info.length = uint32_t(wav.size());
    PlayRig sampleRig(4), streamRig(4);
    const uint32_t mode = MODE_2D | MODE_SOFTWARE | 0x800 | MODE_LOOP_OFF;
    SoundI* sample = nullptr;
    SoundI* stream = nullptr;
    ASSERT_EQ(sampleRig.system->createSound(wav.data(), mode, &info, &sample), ResultOk);
    ASSERT_EQ(streamRig.system->createSound(wav.data(), mode | MODE_STREAM, &info, &stream),
              ResultOk);
    EXPECT_EQ(stream->m_channels, 2);
    EXPECT_EQ(stream->m_length, 25000u);
    sampleRig.play(sample);
    streamRig.play(stream);
    EXPECT_EQ(FirstDifference(Render(sampleRig, 35), Render(streamRig, 35)), -1);
    stream->release(true);
    sample->release(true);
}

TEST(SmxStream, SentenceOfThreeSubsoundsReportsItsEntries) {
    const std::vector<int16_t> joined = ThreeFrames(0, 12000);
    PlayRig sampleRig(4), streamRig(4);
    int index = 0;
    ASSERT_EQ(streamRig.system->pluginFactory()->registerCodec(&THREE_CODEC, nullptr, &index),
              ResultOk);
    SoundI* sample = Create(sampleRig.system, joined, RAW_MEMORY | MODE_LOOP_OFF, RawInfo(joined));
    const char dummy[16] = {};
    SoundCreateInfo info;
    info.length = sizeof(dummy);
    info.suggestedCodecType = 500;
    SoundI* stream = nullptr;
    ASSERT_EQ(streamRig.system->createSound(dummy, MODE_2D | MODE_SOFTWARE | 0x800 | MODE_STREAM,
                                            &info, &stream),
              ResultOk);
    // No sentence was set: opened whole, a stream whose subsounds have equal formats gets one with
    // every subsound in order.
    ASSERT_EQ(stream->m_sentenceCount, 3);
    EXPECT_EQ(stream->m_length, 12000u) << "a sentence is as long as its entries";
    sampleRig.play(sample);
    const uint32_t handle = streamRig.play(stream);
    std::vector<float> expected, got;
    std::vector<uint32_t> entries;
    // One block at a time, so the entry index can be read between blocks. It is stored just when
    // it changes; a skipped or repeated entry would alter the list.
    for (int block = 0; block < 16; ++block) {
        const std::vector<float> a = Render(sampleRig, 1), b = Render(streamRig, 1);
        expected.insert(expected.end(), a.begin(), a.end());
        got.insert(got.end(), b.begin(), b.end());
        uint32_t entry = 99;
        if (streamRig.channel(handle)->getPosition(&entry, UNIT_SENTENCE_INDEX) == ResultOk &&
            (entries.empty() || entries.back() != entry))
            entries.push_back(entry);
    }
    EXPECT_EQ(entries, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(FirstDifference(expected, got), -1) << "the entries play back to back";
    stream->release(true);
    sample->release(true);
}

TEST(SmxStream, LoopCountPlaysTheLoopThreeTimesThenEnds) {
    const std::vector<int16_t> pcm = RawFrames(5000);
    PlayRig sampleRig(4), streamRig(4);
    SoundI* sample = Create(sampleRig.system, pcm, RAW_MEMORY | MODE_LOOP_NORMAL, RawInfo(pcm));
    SoundI* stream =
        Create(streamRig.system, pcm, RAW_MEMORY | MODE_LOOP_NORMAL | MODE_STREAM, RawInfo(pcm));
    ASSERT_TRUE(stream);
    // The count is the number of repeats after the first pass, so 2 gives three passes, 3 * 5000 =
    // 15000 frames.
    ASSERT_EQ(sample->setLoopCount(2), ResultOk);
    ASSERT_EQ(stream->setLoopCount(2), ResultOk);
    sampleRig.play(sample);
    const uint32_t handle = streamRig.play(stream);
    const std::vector<float> expected = Render(sampleRig, 25);
    const std::vector<float> got = Render(streamRig, 25);
    EXPECT_EQ(FirstDifference(expected, got), -1);
    float heard = 0;
    // Floats 29998 and 29999 are the two channels of frame 14999, the last of the third pass.
    // Matching the sample would not be enough here, since both sounds could end early in the same
    // way.
    for (size_t i = 2 * 14999; i < 2 * 15000; ++i)
        heard += std::fabs(got[i]);
    EXPECT_GT(heard, 0.0f) << "the third pass reaches the loop's last frame";
    for (size_t i = 2 * 15000; i < got.size(); ++i)
        ASSERT_EQ(got[i], 0.0f) << "nothing after the third pass, frame " << i / 2;
    bool playing = true;
    streamRig.channel(handle)->isPlaying(&playing);
    EXPECT_FALSE(playing);
    stream->release(true);
    sample->release(true);
}

TEST(SmxStream, SeekRestartsTheBufferAtThePosition) {
    const std::vector<int16_t> pcm = RawFrames(60000);
    PlayRig sampleRig(4), streamRig(4);
    SoundI* sample = Create(sampleRig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF, RawInfo(pcm));
    SoundI* stream =
        Create(streamRig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF | MODE_STREAM, RawInfo(pcm));
    const uint32_t a = sampleRig.play(sample), b = streamRig.play(stream);
    Render(sampleRig, 5);
    Render(streamRig, 5);
    ASSERT_EQ(sampleRig.channel(a)->setPosition(41000, UNIT_PCM), ResultOk);
    ASSERT_EQ(streamRig.channel(b)->setPosition(41000, UNIT_PCM), ResultOk);
    uint32_t position = 0;
    streamRig.channel(b)->getPosition(&position, UNIT_PCM);
    // Read before another block is mixed: the new position holds at once, not from the next stream
    // pass on.
    EXPECT_EQ(position, 41000u);
    EXPECT_EQ(FirstDifference(Render(sampleRig, 30), Render(streamRig, 30)), -1)
        << "after the seek the stream plays from the new position";
    // Positions run from 0 to 59999, so the length itself is already past the end.
    EXPECT_EQ(streamRig.channel(b)->setPosition(60000, UNIT_PCM), ResultInvalidParam);
    stream->release(true);
    sample->release(true);
}

TEST(SmxStream, InitialSeekOpensAtThePosition) {
    const std::vector<int16_t> pcm = RawFrames(30000);
    PlayRig rig(4);
    SoundCreateInfo info = RawInfo(pcm);
    // 250 ms at 48 samples per millisecond is sample 12000.
    info.initialSeekPosition = 250; // ms
    info.initialSeekUnit = UNIT_MS;
    SoundI* stream = nullptr;
    ASSERT_EQ(rig.system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      RAW_MEMORY | MODE_STREAM, &info, &stream),
              ResultOk);
    EXPECT_EQ(info.initialSeekPosition, 12000u) << "written back in PCM samples";
    EXPECT_EQ(info.initialSeekUnit, UNIT_PCM);
    const uint32_t handle = rig.play(stream);
    // The value checked below is the left channel of output frame 100: the 16-bit sample divided
    // by 32768, then scaled by sqrt(0.5), the level at which this mono sound reaches each side.
    const std::vector<float> out = Render(rig, 1);
    // Past the level ramp of the start, frame 100 of the output is frame 12100 of the sound.
    EXPECT_NEAR(out[200], float(TestFrameValue(12100, 0)) / 32768.0f * std::sqrt(0.5f), 1e-6);
    uint32_t position = 0;
    rig.channel(handle)->getPosition(&position, UNIT_PCM);
    // Counted from the start of the sound and not from the initial seek, with one block played.
    EXPECT_EQ(position, 12000u + TEST_BLOCK);
    stream->release(true);

    info = RawInfo(pcm);
    info.initialSeekUnit = 3;
    stream = nullptr;
    EXPECT_EQ(rig.system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      RAW_MEMORY | MODE_STREAM, &info, &stream),
              ResultInvalidParam);
    EXPECT_EQ(stream, nullptr);
}

TEST(SmxStream, DecodeErrorPausesTheVoicesAndLeavesOpenStateTwo) {
    // 192000 bytes in all, while the prefill takes 19200 samples or 38400 bytes. Opening therefore
    // succeeds, and the failure comes later, in a stream pass.
    const std::vector<int16_t> pcm = RawFrames(96000);
    s_failing.pcm = &pcm;
    s_failing.failAt = 80000; // bytes: past the prefill of 38400
    PlayRig rig(4);
    SoundCreateInfo info = RawInfo(pcm);
    info.fileCallbacks = {FailOpen, FailClose, FailRead, FailSeek};
    SoundI* stream = nullptr;
    ASSERT_EQ(rig.system->createSound("callbacks", MODE_2D | MODE_SOFTWARE | MODE_RAW | MODE_STREAM,
                                      &info, &stream),
              ResultOk);
    const uint32_t handle = rig.play(stream);
    Render(rig, 60);
    EXPECT_EQ(stream->m_openState.load(), 2);
    bool playing = true;
    rig.channel(handle)->isPlaying(&playing);
    EXPECT_FALSE(playing);
    auto* instance = static_cast<StreamSound*>(stream)->m_instance;
    bool paused = false;
    // The buffer is a looping sample, so its voices would repeat old audio forever if the failed
    // stream did not pause them.
    ASSERT_GT(instance->realVoiceCount(), 0);
    instance->realVoice(0)->getPaused(&paused);
    EXPECT_TRUE(paused) << "the voices stop playing the stale buffer";
    // The result of FailRead is kept here, because a stream pass has no caller waiting to receive
    // it.
    EXPECT_EQ(static_cast<StreamSound*>(stream)->m_asyncResult, ResultNetSocket);
    stream->release(true);
}

TEST(SmxStream, FileRingSizedByTheSystemsStreamFileBuffer) {
    // 80000 bytes: a block of 16384 has to be refilled several times, while one of 81920 takes the
    // whole file.
    const std::vector<int16_t> pcm = RawFrames(40000);
    struct Case {
        uint32_t size, unit, block;
    } const cases[] = {
        {16384, UNIT_RAW_BYTES, 16384}, // raw bytes as they stand
        {1000, UNIT_MS, 81920},         // 48000 samples of 2 bytes: five 16384-byte blocks
        {65536, UNIT_PCM_BYTES, 65536},
        {10000, UNIT_PCM, 16384}, // 20000 bytes: one whole block
    };
    for (const Case& c : cases) {
        PlayRig sampleRig(4), streamRig(4);
        // Set before createSound, which opens the file and settles its block size. Sizes are cut
        // down to whole 16384-byte blocks: 96000 / 16384 gives 5, so 81920.
        streamRig.system->m_streamFileBufferSize = c.size;
        streamRig.system->m_streamFileBufferUnit = c.unit;
        s_failing.pcm = &pcm;
        s_failing.failAt = 0xFFFFFFFF;
        SoundCreateInfo info = RawInfo(pcm);
        info.fileCallbacks = {FailOpen, FailClose, FailRead, FailSeek};
        SoundI* stream = nullptr;
        ASSERT_EQ(streamRig.system->createSound("callbacks",
                                                MODE_2D | MODE_SOFTWARE | MODE_RAW | MODE_STREAM,
                                                &info, &stream),
                  ResultOk);
        ASSERT_TRUE(stream->m_codec->m_state.file);
        EXPECT_EQ(stream->m_codec->m_state.file->blockSize(), c.block) << "unit " << c.unit;
        SoundI* sample = Create(sampleRig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF, RawInfo(pcm));
        sampleRig.play(sample);
        streamRig.play(stream);
        EXPECT_EQ(FirstDifference(Render(sampleRig, 50), Render(streamRig, 50)), -1)
            << "the double-buffered file feeds the stream the same frames, unit " << c.unit;
        stream->release(true);
        sample->release(true);
    }
}

namespace {

// Stream A plays, alone or lending its voice for a while.
std::vector<std::vector<float>> StreamVirtualScene(bool intruder) {
    std::vector<int16_t> pcm(30000);
    // The largest value is 30000, which still fits in 16 bits, so no value repeats.
    for (uint32_t f = 0; f < pcm.size(); ++f)
        pcm[f] = int16_t(f + 1); // unique: a return one loop or block off shows
    PlayRig rig(4, 1);
    SoundI* a = Create(rig.system, pcm, RAW_MEMORY | MODE_LOOP_OFF | MODE_STREAM, RawInfo(pcm));
    std::vector<std::vector<float>> blocks = VirtualSceneBlocks(rig, a, intruder);
    a->release(true);
    return blocks;
}

} // namespace

// The undisturbed scene is the reference for the one where the voice was lent. The 128 floats are
// the 64 stereo frames of the fade, where the two scenes may differ.
TEST(SmxStream, StreamBackFromAnEmulatedVoicePlaysWhereItWouldHaveBeen) {
    // A is heard again from block 11 on, fading in over the new connection's 64 frames.
    ExpectSameFromBlock(StreamVirtualScene(false), StreamVirtualScene(true), 11, 128);
}

// Builds the system by hand so that init starts the stream thread. Release then has to work with a
// pass that may be running at that moment, which the rigs, stepped by hand, do not cover.
TEST(SmxStream, ReleaseWhilePlayingStopsTheChannelWithTheStreamThread) {
    const std::vector<int16_t> pcm = RawFrames(200000);
    SystemI* system = nullptr;
    SystemI::create(&system);
    // The mixer set-up comes before init, which starts the system with these values.
    system->setSoftwareChannels(4);
    system->setDspBufferSize(TEST_BLOCK, 4);
    system->setOutput(OUTPUT_NOSOUND_NRT);
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk) << "with the stream thread";
    ASSERT_TRUE(system->streamThreadRunning());
    // The rounds share one system, so anything a release leaves behind would meet the next stream.
    for (int round = 0; round < 3; ++round) {
        SoundI* stream = Create(system, pcm, RAW_MEMORY | MODE_STREAM, RawInfo(pcm));
        uint32_t handle = 0;
        ASSERT_EQ(system->playSound(-1, stream, false, &handle), ResultOk);
        // Four blocks are far less than the 200000 frames, so the stream is still playing when it
        // is released. No stream pass is run by hand here, as the thread does that.
        std::vector<float> block(TEST_BLOCK * 2);
        for (int i = 0; i < 4; ++i)
            system->mixBlock(block.data(), TEST_BLOCK);
        EXPECT_EQ(stream->release(true), ResultOk);
        ChannelI* channel = nullptr;
        EXPECT_NE(system->validateChannel(handle, &channel), ResultOk)
            << "the channel stopped with its stream";
    }
    system->release();
}
