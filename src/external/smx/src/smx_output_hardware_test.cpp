// Hardware-mixed sounds against a card of our own: an output with sample memory of its own,
// 2-D and 3-D voice pools, one channel per sample for 3-D sounds and reverb of its own.
#include "external/smx/src/smx_output.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Smx;

namespace {

constexpr int CARD_TYPE = 90;
constexpr uint32_t RAW_MEMORY = 0x800 | MODE_RAW | MODE_LOOP_OFF;

// A voice of the card: it plays until stopped and remembers what the library told it.
struct CardVoice : ChannelImpl {
    int volumeCalls = 0;
    int minMaxCalls = 0;
    float gain = -1;
    Result setVolume(float volume) override {
        ++volumeCalls;
        gain = hardwareGain(volume, true);
        return ResultOk;
    }
    Result setMinMaxDistance() override {
        ++minMaxCalls;
        return ResultOk;
    }
};

// Sample memory on the card: any format, coded ones too, locked without wrapping.
class CardSample : public Sample {
public:
    ~CardSample() override { Pool().Free(m_memory); }
    Result lockData(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                    uint32_t* length1, uint32_t* length2) override {
        SoundI::lock(offset, length, pointer1, pointer2, length1, length2);
        if (!m_memory || offset >= m_bytes)
            return ResultInvalidParam;
        *pointer1 = m_memory + offset;
        *length1 = std::min(length, m_bytes - offset);
        return ResultOk;
    }
    unsigned char* m_memory = nullptr;
    uint32_t m_bytes = 0;
};

struct Card {
    int voices2D = 2;
    int voices3D = 2;
    CardVoice voices[8];
    int samplesMade = 0;
    std::vector<int> reverbRooms;
} s_card;

Result CardCaps(OutputState*, int, uint32_t* caps, int*, int*, int*, int* twoD, int* threeD,
                int* total) {
    *caps = 0x10;
    *twoD = s_card.voices2D;
    *threeD = s_card.voices3D;
    *total = *twoD + *threeD;
    return ResultOk;
}

ChannelPool* MakePool(Output* output, int count, CardVoice* voices) {
    if (!count)
        return nullptr;
    ChannelPool* pool = PoolNew<ChannelPool>();
    pool->init(output->m_system, output, count);
    for (int i = 0; i < count; ++i)
        pool->setVoice(i, &voices[i], nullptr);
    return pool;
}

// As a card driver does: the counts bounded by the system, one pool of each kind.
Result CardInit(OutputState* state, int, uint32_t, int*, int, uint32_t*, uint32_t, int, void*) {
    Output* output = state->output;
    const int twoD = output->m_system->boundHardwareVoices(s_card.voices2D, false);
    const int threeD = output->m_system->boundHardwareVoices(s_card.voices3D, true);
    output->m_pool2D = MakePool(output, twoD, s_card.voices);
    output->m_pool3D = MakePool(output, threeD, s_card.voices + 4);
    return ResultOk;
}

Result CardClose(OutputState* state) {
    for (ChannelPool** pool : {&state->output->m_pool2D, &state->output->m_pool3D})
        if (*pool)
            (*pool)->release();
    state->output->m_pool2D = state->output->m_pool3D = nullptr;
    return ResultOk;
}

int CardChannelsPerSample(OutputState*, uint32_t mode, uint32_t) {
    return (mode & MODE_3D) ? 1 : 8;
}

Result CardCreateSample(OutputState*, uint32_t, const CodecWaveFormat* description,
                        SoundI** sample) {
    CardSample* made = *sample ? static_cast<CardSample*>(*sample) : PoolNew<CardSample>();
    if (description) {
        SamplesToBytes(description->lengthPcm, uint32_t(description->channels), description->format,
                       &made->m_bytes);
        made->m_memory = static_cast<unsigned char*>(Pool().AllocZeroed(made->m_bytes));
        made->m_format = description->format;
        ++s_card.samplesMade;
    }
    *sample = made;
    return ResultOk;
}

Result CardReverb(OutputState*, const ReverbProperties* properties) {
    s_card.reverbRooms.push_back(properties->room);
    return ResultOk;
}

// A system on the card with four software voices beside it.
SystemI* CardSystem() {
    static OutputDescription card = {};
    card.name = "test card";
    card.version = 0x00010100;
    card.type = CARD_TYPE;
    card.getDriverHardwareCaps = CardCaps;
    card.init = CardInit;
    card.close = CardClose;
    card.getSampleMaxChannels = CardChannelsPerSample;
    card.createSample = CardCreateSample;
    card.setReverbProperties = CardReverb;
    SystemI* system = nullptr;
    SystemI::create(&system);
    system->setSoftwareChannels(4);
    system->setOutput(OUTPUT_NOSOUND_NRT); // registers the built-in plug-ins
    system->pluginFactory()->registerOutput(&card, nullptr);
    EXPECT_EQ(system->setOutput(CARD_TYPE), ResultOk);
    return system;
}

SoundI* RawSound(SystemI* system, const std::vector<int16_t>& pcm, uint32_t mode, int channels = 1,
                 uint32_t format = FORMAT_PCM16) {
    SoundCreateInfo info;
    info.length = uint32_t(pcm.size() * 2);
    info.channels = channels;
    info.defaultFrequency = 44100;
    info.format = format;
    SoundI* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()), mode, &info, &sound),
              ResultOk);
    return sound;
}

bool IsCardVoice(const ChannelImpl* voice) {
    for (const CardVoice& card : s_card.voices)
        if (voice == &card)
            return true;
    return false;
}

ChannelI* Play(SystemI* system, SoundI* sound, int priority = 128) {
    uint32_t handle = 0;
    EXPECT_EQ(system->playSound(-1, sound, true, &handle), ResultOk);
    ChannelI* channel = nullptr;
    system->validateChannel(handle, &channel);
    channel->m_priority = priority;
    channel->setPaused(false);
    return channel;
}

bool Virtual(const ChannelI* channel) {
    bool is = false;
    channel->isVirtual(&is);
    return is;
}

} // namespace

TEST(SmxHardwareOutput, HardwareSoundsTakeCardSamplesAndVoices) {
    s_card = {};
    SystemI* system = CardSystem();
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
    int twoD = 0, threeD = 0, total = 0;
    system->getHardwareChannels(&twoD, &threeD, &total);
    EXPECT_EQ(twoD, 2);
    EXPECT_EQ(threeD, 2);
    EXPECT_EQ(total, 4);
    const std::vector<int16_t> pcm(400, 1000);
    SoundI* hardware = RawSound(system, pcm, MODE_HARDWARE | MODE_2D | RAW_MEMORY);
    SoundI* software = RawSound(system, pcm, MODE_SOFTWARE | MODE_2D | RAW_MEMORY);
    ASSERT_TRUE(hardware && software);
    EXPECT_EQ(s_card.samplesMade, 1) << "only the hardware sound lives on the card";
    EXPECT_TRUE(hardware->m_mode & MODE_HARDWARE);
    const auto* memory = static_cast<const int16_t*>(
        static_cast<void*>(static_cast<CardSample*>(hardware)->m_memory));
    EXPECT_EQ(std::vector<int16_t>(memory, memory + 400), pcm) << "the data reached the card";

    ChannelI* first = Play(system, hardware);
    ChannelI* second = Play(system, hardware);
    ChannelI* third = Play(system, hardware);
    ChannelI* mixed = Play(system, software);
    EXPECT_TRUE(IsCardVoice(first->m_voices[0]) && IsCardVoice(second->m_voices[0]));
    EXPECT_NE(first->m_voices[0], second->m_voices[0]);
    EXPECT_TRUE(Virtual(third)) << "two 2-D card voices: the third play starts virtual";
    EXPECT_FALSE(IsCardVoice(mixed->m_voices[0]) || Virtual(mixed))
        << "a software sound plays on a software voice";

    first->stop();
    system->updateChannels(20);
    EXPECT_FALSE(Virtual(third)) << "the freed card voice goes to the virtual channel";
    EXPECT_TRUE(IsCardVoice(third->m_voices[0]));
    hardware->release(true);
    software->release(true);
    system->release();
}

TEST(SmxHardwareOutput, ImportantHardwareChannelBorrowsOnlyFromItsClass) {
    s_card = {};
    SystemI* system = CardSystem();
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
    const std::vector<int16_t> pcm(44100, 1000); // a second: no play ends during the test
    SoundI* hardware = RawSound(system, pcm, MODE_HARDWARE | MODE_2D | RAW_MEMORY);
    SoundI* software = RawSound(system, pcm, MODE_SOFTWARE | MODE_2D | RAW_MEMORY);
    ChannelI* a = Play(system, hardware, 100);
    ChannelI* b = Play(system, hardware, 100);
    ChannelI* leastImportant = Play(system, software, 250);
    ChannelI* important = Play(system, hardware, 0);
    ASSERT_TRUE(Virtual(important));
    system->updateChannels(20); // the tail hardware channel lends its voice
    system->updateChannels(20); // and the candidate takes it
    EXPECT_FALSE(Virtual(important));
    EXPECT_TRUE(IsCardVoice(important->m_voices[0]));
    EXPECT_TRUE(Virtual(b)) << "the less important hardware channel went virtual";
    EXPECT_FALSE(Virtual(a));
    EXPECT_FALSE(Virtual(leastImportant)) << "a software channel's voice is no use to hardware";
    hardware->release(true);
    software->release(true);
    system->release();
}

TEST(SmxHardwareOutput, HardwareRequestsFallBackToSoftwareWithoutVoicesOfTheirKind) {
    struct Case {
        const char* name;
        int card2D, card3D;
        int min2D, max2D, min3D, max3D;
        uint32_t dimension;
        bool onCard;
    };
    const Case cases[] = {
        {"2-D voices", 2, 0, 0, 1000, 0, 1000, MODE_2D, true},
        {"no 3-D voices", 2, 0, 0, 1000, 0, 1000, MODE_3D, false},
        {"below the system's minimum", 2, 2, 4, 8, 0, 1000, MODE_2D, false},
        {"3-D bounded to one", 2, 8, 0, 1000, 0, 1, MODE_3D, true},
    };
    for (const Case& c : cases) {
        s_card = {};
        s_card.voices2D = c.card2D;
        s_card.voices3D = c.card3D;
        SystemI* system = CardSystem();
        ASSERT_EQ(system->setHardwareChannels(c.min2D, c.max2D, c.min3D, c.max3D), ResultOk);
        ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
        EXPECT_EQ(system->setHardwareChannels(0, 1, 0, 1), ResultInitialized);
        int twoD = 0, threeD = 0;
        system->getHardwareChannels(&twoD, &threeD, nullptr);
        EXPECT_LE(threeD, c.max3D) << c.name;
        const std::vector<int16_t> pcm(100, 7);
        SoundI* sound = RawSound(system, pcm, MODE_HARDWARE | c.dimension | RAW_MEMORY);
        ASSERT_TRUE(sound) << c.name;
        EXPECT_EQ(s_card.samplesMade, c.onCard ? 1 : 0) << c.name;
        EXPECT_EQ((sound->m_mode & MODE_SOFTWARE) != 0, !c.onCard) << c.name;
        sound->release(true);
        system->release();
    }
    SystemI* system = CardSystem();
    EXPECT_EQ(system->setHardwareChannels(3, 2, 0, 1), ResultInvalidParam);
    EXPECT_EQ(system->setHardwareChannels(-1, 2, 0, 1), ResultInvalidParam);
    system->release();
}

TEST(SmxHardwareOutput, StereoThreeDSoundSplitsIntoMonoCardSamples) {
    s_card = {};
    SystemI* system = CardSystem();
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
    std::vector<int16_t> pcm;
    for (int16_t f = 0; f < 200; ++f) {
        pcm.push_back(f);
        pcm.push_back(int16_t(-f));
    }
    SoundI* sound = RawSound(system, pcm, MODE_HARDWARE | MODE_3D | RAW_MEMORY, 2);
    ASSERT_TRUE(sound);
    ASSERT_EQ(sound->channelSampleCount(), 2) << "the card holds one channel per 3-D sample";
    EXPECT_EQ(sound->m_channels, 2);
    EXPECT_EQ(s_card.samplesMade, 2);
    for (int c = 0; c < 2; ++c) {
        const auto* memory = static_cast<const int16_t*>(
            static_cast<void*>(static_cast<CardSample*>(sound->channelSample(c))->m_memory));
        for (int16_t f = 0; f < 200; ++f)
            ASSERT_EQ(memory[f], c ? -f : f) << "channel " << c << " frame " << f;
    }
    ChannelI* channel = Play(system, sound);
    ASSERT_EQ(channel->m_voiceCount, 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(IsCardVoice(channel->m_voices[c]));
        EXPECT_EQ(channel->m_voices[c]->m_sound, sound->channelSample(c))
            << "voice " << c << " plays its own channel";
    }
    SoundI* current = nullptr;
    channel->getCurrentSound(&current);
    EXPECT_EQ(current, sound);
    EXPECT_TRUE(Virtual(Play(system, sound))) << "both 3-D voices are taken";
    sound->release(true);
    system->release();
}

TEST(SmxHardwareOutput, LibraryRolloffReachesCardVoicesThroughTheirVolume) {
    s_card = {};
    SystemI* system = CardSystem();
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
    const std::vector<int16_t> pcm(400, 1000);
    SoundI* sound = RawSound(system, pcm, MODE_HARDWARE | MODE_3D | RAW_MEMORY);
    ChannelI* channel = Play(system, sound);
    auto* voice = static_cast<CardVoice*>(channel->m_voices[0]);
    ASSERT_TRUE(IsCardVoice(voice));
    const float position[3] = {10, 0, 0};
    channel->set3DAttributes(position, nullptr);
    ASSERT_EQ(channel->set3DMinMaxDistance(1, 100), ResultOk);
    EXPECT_EQ(voice->minMaxCalls, 1) << "without a roll-off bit the card rolls off by itself";

    const int volumes = voice->volumeCalls;
    ASSERT_EQ(channel->setMode(0x100000), ResultOk);
    EXPECT_FLOAT_EQ(channel->m_distanceAttenuation, 0.1f) << "min 1 at distance 10";
    EXPECT_GT(voice->volumeCalls, volumes) << "the attenuation was not handed to the voice";
    EXPECT_FLOAT_EQ(voice->gain, 0.1f);
    ASSERT_EQ(channel->set3DMinMaxDistance(2, 100), ResultOk);
    EXPECT_EQ(voice->minMaxCalls, 1) << "with the library's roll-off the distances stay here";
    EXPECT_FLOAT_EQ(channel->m_distanceAttenuation, 0.2f);
    EXPECT_FLOAT_EQ(voice->gain, 0.2f);

    // The card's gain takes the volume, occlusion, the fade and the sound group.
    SoundGroupI* group = nullptr;
    ASSERT_EQ(system->createSoundGroup("quiet", &group), ResultOk);
    group->m_volume = 0.5f;
    sound->setSoundGroup(group);
    channel->m_fadeLevel = 0.5f;
    channel->set3DOcclusion(0.75f, 0.0f);
    ASSERT_EQ(channel->setVolume(0.8f, true), ResultOk);
    EXPECT_FLOAT_EQ(voice->gain, 0.8f * 0.2f * 0.25f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(voice->hardwareGain(0.8f, false), 0.8f * 0.2f * 0.5f * 0.5f)
        << "a card that renders occlusion itself gets the gain without it";
    sound->release(true);
    system->release();
}

TEST(SmxHardwareOutput, CompressedHardwareSampleKeepsItsCodedBytes) {
    s_card = {};
    SystemI* system = CardSystem();
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
    // Two IMA ADPCM blocks of 36 bytes, 64 samples each.
    std::vector<int16_t> coded(36);
    for (size_t i = 0; i < coded.size(); ++i)
        coded[i] = int16_t(0x0101 * (i + 1));
    SoundI* sound =
        RawSound(system, coded, MODE_HARDWARE | MODE_2D | RAW_MEMORY | 0x200, 1, FORMAT_IMAADPCM);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->m_mode & 0x200) << "IMA ADPCM stays coded on the card";
    EXPECT_EQ(sound->m_length, 128u);
    const auto* card = static_cast<CardSample*>(sound);
    ASSERT_EQ(card->m_bytes, 72u);
    EXPECT_EQ(std::memcmp(card->m_memory, coded.data(), 72), 0) << "the coded bytes as given";
    EXPECT_TRUE(IsCardVoice(Play(system, sound)->m_voices[0])) << "the card decodes its samples";
    sound->release(true);

    const std::vector<int16_t> pcm(100, 3);
    SoundI* plain = RawSound(system, pcm, MODE_HARDWARE | MODE_2D | RAW_MEMORY | 0x200);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->m_mode & 0x200) << "PCM is never kept as a compressed sample";
    plain->release(true);
    system->release();
}

TEST(SmxHardwareOutput, NonBlockingShellIsFilledByTheOutputThatMadeIt) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool onCard;
    };
    // The card has 2-D voices only; a world-relative sound is 3-D without the 3-D bit.
    const Case cases[] = {
        {"2-D hardware", MODE_HARDWARE | MODE_2D, true},
        {"world-relative", MODE_HARDWARE | 0x80000, false},
        {"no mixing bit", MODE_2D, true},
    };
    for (const Case& c : cases) {
        s_card = {};
        s_card.voices3D = 0;
        SystemI* system = CardSystem();
        ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
        std::vector<int16_t> pcm(300);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(i * 3);
        SoundI* sound = RawSound(system, pcm, c.mode | RAW_MEMORY | 0x10000);
        ASSERT_TRUE(sound) << c.name;
        for (int wait = 0; wait < 5000 && sound->m_openState.load() == 1; ++wait)
            OsSleep(1);
        ASSERT_EQ(sound->m_openState.load(), 0) << c.name;
        EXPECT_EQ(s_card.samplesMade, c.onCard ? 1 : 0) << c.name;
        EXPECT_EQ((sound->m_mode & MODE_HARDWARE) != 0, c.onCard) << c.name;
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        ASSERT_EQ(sound->lock(0, 600, &p1, &p2, &l1, &l2), ResultOk) << c.name;
        EXPECT_EQ(std::memcmp(p1, pcm.data(), 600), 0) << c.name << ": the loader's data";
        sound->unlock(p1, p2, l1, l2);
        sound->release(true);
        system->release();
    }
}

TEST(SmxHardwareOutput, SystemReverbReachesTheCard) {
    s_card = {};
    SystemI* system = CardSystem();
    ASSERT_EQ(system->init(8, 0, nullptr), ResultOk);
    s_card.reverbRooms.clear();
    ReverbProperties properties = {};
    properties.instance = 0;
    properties.environment = -1;
    properties.room = -1200;
    ASSERT_EQ(system->setReverbProperties(&properties, false), ResultOk);
    ASSERT_FALSE(s_card.reverbRooms.empty());
    EXPECT_EQ(s_card.reverbRooms.back(), -1200);
    const size_t heard = s_card.reverbRooms.size();
    ASSERT_EQ(system->setReverbAmbientProperties(&properties, false), ResultOk);
    EXPECT_EQ(s_card.reverbRooms.size(), heard) << "the ambient reverb is the library's own";
    system->release();
}
