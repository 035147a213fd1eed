#include "external/smx/src/smx_sound.h"

#include "external/smx/src/smx_codec_wav.h"
#include "external/smx/src/smx_codectest.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Smx;

namespace {

SoundI* MakeSound(uint32_t length, uint32_t format = FORMAT_PCM16, int channels = 1,
                  float frequency = 22050) {
    SoundI* sound = PoolNew<SoundI>();
    sound->m_length = length;
    sound->m_format = format;
    sound->m_channels = channels;
    sound->m_defaultFrequency = frequency;
    sound->m_mode = MODE_SOFTWARE;
    return sound;
}

SampleSoftware* MakeSample(uint32_t format, int channels, uint32_t length) {
    SampleSoftware* sample = PoolNew<SampleSoftware>();
    EXPECT_EQ(sample->allocate(format, channels, length, MODE_SOFTWARE), ResultOk);
    return sample;
}

} // namespace

TEST(SmxSound, BaseHasNoSampleMemory) {
    SoundI* sound = MakeSound(100);
    void* p1 = reinterpret_cast<void*>(1);
    void* p2 = reinterpret_cast<void*>(1);
    uint32_t l1 = 5, l2 = 5;
    EXPECT_EQ(sound->lock(0, 10, &p1, &p2, &l1, &l2), ResultUnsupported);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(l1, 0u);
    EXPECT_EQ(sound->unlock(nullptr, nullptr, 0, 0), ResultUnsupported);
    sound->release(true);
}

TEST(SmxSound, LengthsInEveryUnit) {
    struct Case {
        uint32_t length;
        float frequency;
        uint32_t unit;
        uint32_t expected;
    };
    const Case cases[] = {
        {22050, 22050, UNIT_MS, 1000},
        {22050, 0, UNIT_MS, SOUND_UNKNOWN_LENGTH},
        {SOUND_UNKNOWN_LENGTH, 22050, UNIT_MS, SOUND_UNKNOWN_LENGTH},
        {100, 22050, UNIT_PCM, 100},
        {100, 22050, UNIT_PCM_BYTES, 400},
        {300000000, 48000, UNIT_MS, 6250000}, // 64-bit: 300 million × 1000 passes 32 bits
    };
    for (const Case& c : cases) {
        SoundI* sound = MakeSound(c.length, FORMAT_PCM16, 2, c.frequency);
        uint32_t length = 0;
        EXPECT_EQ(sound->getLength(&length, c.unit), ResultOk);
        EXPECT_EQ(length, c.expected) << c.length << " at " << c.frequency << " unit " << c.unit;
        sound->release(true);
    }
    SoundI* sound = MakeSound(10);
    uint32_t length = 0;
    EXPECT_EQ(sound->getLength(&length, 8), ResultInvalidParam) << "other units need a codec";
    sound->release(true);
}

TEST(SmxSound, LoopPointsCountsAndModes) {
    SoundI* sound = MakeSound(100);
    EXPECT_EQ(sound->setLoopPoints(0, UNIT_PCM, 0, UNIT_PCM), ResultOk);
    EXPECT_EQ(sound->m_loopStart, 0u);
    EXPECT_EQ(sound->m_loopLength, 100u);
    EXPECT_EQ(sound->setLoopPoints(50, UNIT_PCM, 50, UNIT_PCM), ResultInvalidParam);
    EXPECT_EQ(sound->setLoopPoints(150, UNIT_PCM, 60, UNIT_PCM), ResultOk);
    EXPECT_EQ(sound->m_loopStart, 0u) << "a start past the length becomes 0";
    EXPECT_EQ(sound->m_loopLength, 61u);
    EXPECT_EQ(sound->setLoopPoints(10, 8, 20, UNIT_PCM), ResultFormat);
    EXPECT_EQ(sound->setLoopPoints(20, UNIT_PCM_BYTES, 40, UNIT_PCM_BYTES), ResultOk);
    uint32_t start = 0, end = 0;
    sound->getLoopPoints(&start, UNIT_PCM, &end, UNIT_PCM);
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 20u);
    sound->setLoopCount(0);
    EXPECT_TRUE(sound->m_mode & MODE_LOOP_OFF);
    sound->setLoopCount(3);
    EXPECT_TRUE(sound->m_mode & MODE_LOOP_NORMAL);
    EXPECT_FALSE(sound->m_mode & MODE_LOOP_OFF);
    int count = 0;
    sound->getLoopCount(&count);
    EXPECT_EQ(count, 3);
    sound->setMode(MODE_LOOP_NORMAL | MODE_LOOP_OFF);
    EXPECT_EQ(sound->m_mode & (MODE_LOOP_NORMAL | MODE_LOOP_OFF | MODE_LOOP_BIDI), MODE_LOOP_OFF);
    sound->setMode(0x40000);
    sound->setMode(0x80000);
    EXPECT_EQ(sound->m_mode & 0xC0000u, 0x80000u) << "head- and world-relative replace each other";
    sound->setMode(MODE_3D);
    EXPECT_EQ(sound->m_mode & (MODE_2D | MODE_3D), MODE_3D);
    EXPECT_EQ(sound->set3DMinMaxDistance(5, 1), ResultInvalidParam);
    const float points[] = {0, 1, 0, 10, 0.5f, 0, 5, 0.2f, 0};
    EXPECT_EQ(sound->set3DCustomRolloff(points, 3), ResultInvalidParam) << "distances must rise";
    EXPECT_EQ(sound->set3DCustomRolloff(points, 2), ResultOk);
    sound->release(true);
}

TEST(SmxSound, ReleaseIsFinalAndNamesAreCopiedBounded) {
    SoundI* sound = MakeSound(10);
    sound->setName("sixteen chars!!!");
    char name[12];
    std::memset(name, 'x', sizeof(name));
    sound->getName(name, 10);
    EXPECT_EQ(std::string(name, 10), "sixteen ch");
    EXPECT_EQ(name[10], 'x') << "the copy went past the length";
    EXPECT_EQ(sound->release(false), ResultOk);
    EXPECT_EQ(sound->release(false), ResultInvalidHandle);
    PoolDelete(sound);
}

TEST(SmxSound, SyncPointsKeepOrderAndConvertUnits) {
    SoundI* sound = MakeSound(48000, FORMAT_PCM16, 2, 48000);
    SyncPoint* first = nullptr;
    SyncPoint* second = nullptr;
    SyncPoint* early = nullptr;
    ASSERT_EQ(sound->addSyncPoint(480, UNIT_PCM, "first", &first, 0, true), ResultOk);
    ASSERT_EQ(sound->addSyncPoint(10, UNIT_MS, "second", &second, 0, true), ResultOk);
    ASSERT_EQ(sound->addSyncPoint(40, UNIT_PCM_BYTES, nullptr, &early, 0, true), ResultOk);
    EXPECT_EQ(sound->addSyncPoint(1, 8, nullptr, nullptr, 0, true), ResultInvalidParam);
    int count = 0;
    sound->getNumSyncPoints(&count);
    EXPECT_EQ(count, 3);
    SyncPoint* point = nullptr;
    const SyncPoint* order[] = {early, first, second};
    for (int i = 0; i < 3; ++i) {
        sound->getSyncPoint(i, &point);
        EXPECT_EQ(point, order[i]) << "place " << i;
        EXPECT_EQ(point->index, i);
    }
    char name[8];
    uint32_t offset = 0;
    sound->getSyncPointInfo(second, name, sizeof(name), &offset, UNIT_PCM_BYTES);
    EXPECT_STREQ(name, "second");
    EXPECT_EQ(offset, 480u * 4);
    sound->getSyncPointInfo(early, name, sizeof(name), &offset, UNIT_MS);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(offset, 0u);
    sound->deleteSyncPoint(first);
    sound->getNumSyncPoints(&count);
    EXPECT_EQ(count, 2);
    sound->release(true);
}

TEST(SmxSound, SubsoundsAndSentences) {
    SoundI* parent = MakeSound(0);
    ASSERT_EQ(parent->setSubSoundTable(3), ResultOk);
    SoundI* a = MakeSound(100);
    SoundI* b = MakeSound(50);
    SoundI* odd = MakeSound(10, FORMAT_PCM8);
    ASSERT_EQ(parent->setSubSound(0, a), ResultOk);
    ASSERT_EQ(parent->setSubSound(1, b), ResultOk);
    EXPECT_EQ(parent->setSubSound(2, a), ResultSubsoundHasParent);
    EXPECT_EQ(parent->setSubSound(3, odd), ResultInvalidParam);
    const int order[] = {1, 0, 1};
    ASSERT_EQ(parent->setSubSoundSentence(order, 3), ResultOk);
    EXPECT_EQ(parent->m_loopLength, 200u);
    uint32_t entries = 0;
    parent->getLength(&entries, UNIT_SENTENCE);
    EXPECT_EQ(entries, 3u);
    EXPECT_EQ(parent->setSubSound(2, odd), ResultFormat) << "a sentence needs one format";
    const int outside[] = {5};
    EXPECT_EQ(parent->setSubSoundSentence(outside, 1), ResultInvalidParam);
    odd->release(true);
    parent->release(true); // releases its subsounds

    SoundI* mixed = MakeSound(0);
    mixed->m_format = 0; // an empty parent takes its entries' format
    ASSERT_EQ(mixed->setSubSoundTable(2), ResultOk);
    ASSERT_EQ(mixed->setSubSound(0, MakeSound(100)), ResultOk);
    ASSERT_EQ(mixed->setSubSound(1, MakeSound(100, FORMAT_PCM16, 2)), ResultOk);
    const int both[] = {0, 1};
    EXPECT_EQ(mixed->setSubSoundSentence(both, 2), ResultFormat);
    EXPECT_EQ(mixed->setSubSoundSentence(nullptr, 2), ResultFormat)
        << "a sentence over every subsound is checked like a listed one";
    EXPECT_EQ(mixed->m_sentence, nullptr);
    EXPECT_EQ(mixed->m_format, 0u) << "a refused sentence changes nothing";
    mixed->release(true);
}

TEST(SmxSound, ReplacingEntriesAndTheirChannelSamplesReportTheReplacedOne) {
    SoundI* parent = MakeSound(0);
    ASSERT_EQ(parent->setSubSoundTable(1), ResultOk);
    SoundI* first = MakeSound(100);
    ASSERT_EQ(parent->setSubSound(0, first), ResultOk);
    EXPECT_EQ(first->m_ownerSound, nullptr) << "a first entry replaces nothing";
    Sample* container = PoolNew<Sample>();
    SoundI* channels[2] = {MakeSound(100), MakeSound(100)};
    ASSERT_EQ(container->attachChannels(channels, 2), ResultOk);
    ASSERT_EQ(parent->setSubSound(0, container), ResultOk);
    EXPECT_EQ(container->m_ownerSound, first);
    EXPECT_EQ(channels[0]->m_ownerSound, first);
    EXPECT_EQ(channels[1]->m_ownerSound, first);
    SoundI* last = MakeSound(100);
    ASSERT_EQ(parent->setSubSound(0, last), ResultOk);
    EXPECT_EQ(last->m_ownerSound, first) << "the owner passes down a chain of replacements";
    ASSERT_EQ(parent->setSubSound(0, first), ResultOk);
    EXPECT_EQ(first->m_ownerSound, nullptr) << "a sound never answers for itself";
    first->release(true);
    EXPECT_EQ(last->m_ownerSound, nullptr) << "a released owner is forgotten";
    EXPECT_EQ(channels[1]->m_ownerSound, nullptr);
    container->release(true);
    last->release(true);
    parent->release(true);
}

TEST(SmxSound, EntryReadsThroughTheParentsCodec) {
    PluginFactory factory;
    Codec* parentCodec = nullptr;
    Codec* ownCodec = nullptr;
    ASSERT_EQ(factory.createCodec(CodecRawDescription(), &parentCodec), ResultOk);
    ASSERT_EQ(factory.createCodec(CodecRawDescription(), &ownCodec), ResultOk);
    SoundI* parent = MakeSound(0);
    parent->m_codec = parentCodec;
    ASSERT_EQ(parent->setSubSoundTable(2), ResultOk);
    SoundI* entry = MakeSound(100);
    entry->m_codec = ownCodec;
    ASSERT_EQ(parent->setSubSound(0, entry), ResultOk);
    EXPECT_EQ(entry->m_codec, parentCodec) << "the entry's own codec is replaced and freed";
    ASSERT_EQ(parent->setSubSound(0, nullptr), ResultOk);
    EXPECT_EQ(entry->m_codec, nullptr) << "a removed entry keeps nothing of its parent";
    EXPECT_EQ(entry->m_parent, nullptr);
    entry->release(true);
    parent->release(true);
}

TEST(SmxSampleSoftware, WrappedLocksAndRefusals) {
    SampleSoftware* sample = MakeSample(FORMAT_PCM16, 1, 1000); // 2000 bytes
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(sample->lock(2000 - 400, 1000, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(l1, 400u);
    EXPECT_EQ(l2, 600u);
    EXPECT_EQ(p1, sample->data() + 1600);
    EXPECT_EQ(p2, sample->data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sample->data()) % 16, 0u);
    EXPECT_EQ(sample->lock(2000, 10, &p1, &p2, &l1, &l2), ResultInvalidParam);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(sample->lock(0, 2001, &p1, &p2, &l1, &l2), ResultInvalidParam);
    sample->release(true);
    SampleSoftware* stereo = MakeSample(FORMAT_PCM16, 2, 10);
    EXPECT_EQ(stereo->guardBytes(), 16u);
    EXPECT_FALSE(stereo->guardInline());
    SampleSoftware* mono8 = MakeSample(FORMAT_PCM8, 1, 10);
    EXPECT_EQ(mono8->guardBytes(), 4u);
    EXPECT_TRUE(mono8->guardInline());
    stereo->release(true);
    mono8->release(true);
    SampleSoftware* coded = PoolNew<SampleSoftware>();
    EXPECT_EQ(coded->allocate(FORMAT_IMAADPCM, 1, 64, 0), ResultFormat);
    coded->release(true);
}

TEST(SmxSampleSoftware, LoopGuardsOfEachMode) {
    SampleSoftware* sample = MakeSample(FORMAT_PCM8, 1, 32);
    unsigned char* data = sample->data();
    for (int i = 0; i < 32; ++i)
        data[i] = uint8_t(i + 1);
    sample->m_loopStart = 4;
    sample->m_loopLength = 16; // loop end E = byte 20, guard 4 bytes
    sample->setMode(MODE_LOOP_NORMAL);
    EXPECT_EQ(std::vector<int>(data + 20, data + 24), (std::vector<int>{5, 6, 7, 8}))
        << "the guard does not repeat the loop start";
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    sample->lock(20, 4, &p1, &p2, &l1, &l2);
    EXPECT_EQ(std::vector<int>(data + 20, data + 24), (std::vector<int>{21, 22, 23, 24}))
        << "a lock of the guard does not see the sample's own frames";
    static_cast<unsigned char*>(p1)[0] = 99;
    sample->unlock(p1, p2, l1, l2);
    EXPECT_EQ(data[20], 5) << "the copy is not back after unlock";
    sample->setMode(MODE_LOOP_OFF);
    EXPECT_EQ(std::vector<int>(data + 20, data + 24), (std::vector<int>{99, 22, 23, 24}))
        << "loop off did not restore the written frames";
    sample->setMode(MODE_LOOP_BIDI);
    // Sample E + k mirrors sample E - 1 - k for one channel.
    EXPECT_EQ(std::vector<int>(data + 20, data + 24), (std::vector<int>{20, 19, 18, 17}));
    sample->setMode(MODE_LOOP_OFF);
    EXPECT_EQ(data[20], 99);
    sample->release(true);
}

TEST(SmxSound, SampleFilledFromAWavCodecAndCuesBecomeSyncPoints) {
    std::string pcm;
    for (int i = 0; i < 600; ++i)
        pcm += Le16(uint32_t(i * 7));
    const std::string cue = Le32(1) + Le32(7) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(123);
    const std::string labels = "adtl" + Chunk("labl", Le32(7) + "verse");
    OpenedCodec wav(CodecWavDescription(),
                    Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16)) + Chunk("cue ", cue) +
                         Chunk("LIST", labels) + Chunk("data", pcm)));
    ASSERT_EQ(wav.result, ResultOk);
    SampleSoftware* sample = MakeSample(FORMAT_PCM16, 1, 600);
    sample->m_codec = wav.codec;
    uint32_t read = 0;
    EXPECT_EQ(sample->readIntoSample(0, 600, &read), ResultOk);
    EXPECT_EQ(read, 600u);
    EXPECT_EQ(std::memcmp(sample->data(), pcm.data(), pcm.size()), 0);
    ASSERT_EQ(wav.codec->m_description.soundCreated(&wav.codec->m_state, 0, sample), ResultOk);
    int count = 0;
    sample->getNumSyncPoints(&count);
    ASSERT_EQ(count, 1);
    SyncPoint* point = nullptr;
    sample->getSyncPoint(0, &point);
    EXPECT_EQ(point->offset, 123u);
    EXPECT_STREQ(point->name, "verse");
    sample->m_codec = nullptr; // the fixture owns the codec
    sample->release(true);
}

namespace {

// A system with what a multichannel container needs: its scratch buffer and loading lock.
struct ContainerFixture {
    SystemI system;
    Sample* container = nullptr;
    SampleSoftware* channels[4] = {};

    ContainerFixture(uint32_t format, int count, uint32_t length) {
        OsCritCreate(&system.m_soundLoadingLock, false);
        container = PoolNew<Sample>();
        container->m_system = &system;
        container->m_format = format;
        container->m_channels = count;
        container->m_length = length;
        for (int i = 0; i < count; ++i)
            channels[i] = MakeSample(format, 1, length);
        SoundI* list[4] = {channels[0], channels[1], channels[2], channels[3]};
        EXPECT_EQ(container->attachChannels(list, count), ResultOk);
    }
    ~ContainerFixture() {
        container->release(true);
        OsCritFree(system.m_soundLoadingLock);
        system.m_soundLoadingLock = nullptr;
    }
};

} // namespace

TEST(SmxSampleContainer, InterleavesChannelSamplesThroughTheScratch) {
    ContainerFixture fixture(FORMAT_PCM16, 4, 8192);
    for (int c = 0; c < 4; ++c) {
        int16_t* mono = reinterpret_cast<int16_t*>(fixture.channels[c]->data());
        for (int n = 0; n < 8192; ++n)
            mono[n] = int16_t(c * 1000 + n);
    }
    void* p1 = nullptr;
    void* p2 = reinterpret_cast<void*>(1);
    uint32_t l1 = 0, l2 = 9;
    ASSERT_EQ(fixture.container->lock(0, 1024, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(l1, 1024u);
    EXPECT_EQ(p2, nullptr);
    int16_t* interleaved = static_cast<int16_t*>(p1);
    EXPECT_EQ(interleaved[0], 0);
    EXPECT_EQ(interleaved[1], 1000);
    EXPECT_EQ(interleaved[4 * 10 + 3], 3010) << "frame 10 of channel 3";
    interleaved[4 * 5 + 2] = -7;
    ASSERT_EQ(fixture.container->unlock(p1, nullptr, l1, 0), ResultOk);
    EXPECT_EQ(reinterpret_cast<int16_t*>(fixture.channels[2]->data())[5], -7)
        << "unlock did not write back";
    ASSERT_EQ(fixture.container->lock(4096, 64, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(static_cast<int16_t*>(p1)[0], 512)
        << "a per-channel offset of 1024 bytes is frame 512";
    fixture.container->unlock(p1, nullptr, l1, 0);
    struct Refused {
        uint32_t offset, length;
    };
    for (const Refused r : {Refused{0, SAMPLE_SCRATCH_BYTES + 8}, Refused{8192 * 8 - 16, 32}}) {
        EXPECT_EQ(fixture.container->lock(r.offset, r.length, &p1, &p2, &l1, &l2),
                  ResultInvalidParam)
            << "a lock past the scratch or the sample at " << r.offset;
    }
    fixture.container->setLoopCount(2);
    for (int c = 0; c < 4; ++c) {
        int count = 0;
        fixture.channels[c]->getLoopCount(&count);
        EXPECT_EQ(count, 2) << "channel " << c;
    }
}

TEST(SmxSampleContainer, InterleavingUnitsPerFormat) {
    struct Case {
        uint32_t format;
        uint32_t unit; // bytes of one interleaved sample
    };
    const Case cases[] = {{FORMAT_PCM8, 1}, {FORMAT_PCM24, 3}, {FORMAT_PCMFLOAT, 4}};
    for (const Case& c : cases) {
        ContainerFixture fixture(c.format, 2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t b = 0; b < 64 * c.unit; ++b)
                fixture.channels[ch]->data()[b] = uint8_t(ch * 100 + b);
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(fixture.container->lock(0, 4 * c.unit, &p1, &p2, &l1, &l2), ResultOk);
        const unsigned char* bytes = static_cast<unsigned char*>(p1);
        // Frame 0 of channel 0, frame 0 of channel 1, frame 1 of channel 0, ...
        for (uint32_t b = 0; b < c.unit; ++b) {
            EXPECT_EQ(bytes[b], b) << "format " << c.format;
            EXPECT_EQ(bytes[c.unit + b], 100 + b) << "format " << c.format;
            EXPECT_EQ(bytes[2 * c.unit + b], c.unit + b) << "format " << c.format;
        }
        fixture.container->unlock(p1, p2, l1, l2);
    }
}

TEST(SmxSampleContainer, OrdinarySamplesLockDirectly) {
    Sample* plain = PoolNew<Sample>();
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    EXPECT_EQ(plain->lock(0, 10, &p1, &p2, &l1, &l2), ResultSubsoundsIncomplete)
        << "this kind cannot lock";
    EXPECT_EQ(plain->setDataPointer(nullptr), ResultNeedsSoftware);
    EXPECT_EQ(plain->lock(0, 10, nullptr, &p2, &l1, &l2), ResultInvalidParam);
    plain->release(true);
}

TEST(SmxUserSoundFile, ReadsCountWithoutData) {
    UserSoundFile file;
    ASSERT_EQ(file.open("user", 1000, false, nullptr), ResultOk);
    const uint32_t expected[] = {300, 300, 300, 100};
    for (int i = 0; i < 4; ++i) {
        char buffer[300];
        uint32_t read = 0;
        const Result result = file.readImpl(buffer, 300, &read);
        EXPECT_EQ(read, expected[i]) << "read " << i;
        EXPECT_EQ(result, i == 3 ? ResultInvalidParam : ResultOk);
    }
    file.seekImpl(5000);
    uint32_t read = 9;
    char byte;
    file.readImpl(&byte, 1, &read);
    EXPECT_EQ(read, 0u);
    file.close();
}
