#include "external/smx/src/smx_api.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_codectest.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Smx;

namespace {

constexpr uint32_t ENGINE_2D_ONCE = 0x1849;
constexpr uint32_t ENGINE_3D_LOOP = 0x81852;

std::string TempPath(const char* name) {
    const char* base = std::getenv("HV_TEST_TMP");
    return std::string(base ? base : "/tmp") + "/" + std::to_string(getpid()) + "_" + name;
}

SmxSystem MakeSystem(int output, int channels, void* driverData = nullptr) {
    SmxSystem system = nullptr;
    EXPECT_EQ(SmxSystemCreate(&system), ResultOk);
    EXPECT_EQ(SmxSystemSetOutput(system, output), ResultOk);
    EXPECT_EQ(SmxSystemSetSoftwareChannels(system, 8), ResultOk);
    EXPECT_EQ(SmxSystemInit(system, channels, INIT_NO_STREAM_THREAD, driverData), ResultOk);
    return system;
}

// 16-bit mono PCM whose sample i is i × 7 - 3000.
std::vector<int16_t> Pcm(size_t samples) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i)
        pcm[i] = int16_t(int(i % 1000) * 7 - 3000);
    return pcm;
}

constexpr uint32_t WIDE_NAME = 0x1000000;

// A UTF-16 name handed over as the creation call takes names.
const char* WideName(const char16_t* name) {
    return reinterpret_cast<const char*>(name);
}

SoundCreateInfo RawRecord(size_t bytes, int frequency) {
    SoundCreateInfo info;
    info.length = uint32_t(bytes);
    info.channels = 1;
    info.defaultFrequency = frequency;
    info.format = 2;
    return info;
}

} // namespace

TEST(SmxEntryPoints, HandleValidation) {
    SmxSystem system = nullptr;
    EXPECT_EQ(SmxSystemCreate(nullptr), ResultInvalidParam);
    EXPECT_EQ(SmxSystemUpdate(nullptr), ResultInvalidHandle);
    SystemI stranger; // never created through the list
    EXPECT_EQ(SmxSystemUpdate(&stranger), ResultInvalidHandle);
    SystemI* out = nullptr;
    ASSERT_EQ(SmxSystemCreate(&system), ResultOk);
    EXPECT_EQ(SmxSystemValidate(system, nullptr), ResultInvalidParam);
    EXPECT_EQ(SmxSystemValidate(system, &out), ResultOk);
    EXPECT_EQ(SmxSystemUpdate(system), ResultUninitialized);
    EXPECT_EQ(SmxSystemSetDspBufferSize(system, 1024, 1), ResultInvalidParam);
    EXPECT_EQ(SmxSystemSetDspBufferSize(system, 1024, 4), ResultOk);
    EXPECT_EQ(SmxSystemSetSoftwareChannels(system, -1), ResultInvalidParam);
    EXPECT_EQ(SmxSystemSet3DSettings(system, -1, 1, 1), ResultInvalidParam);

    const SmxChannel before = (uint32_t(system->m_index) << 28) | 1;
    EXPECT_EQ(SmxChannelStop(before), ResultUninitialized) << "no channel table before init";
    uint32_t position = 77;
    bool playing = true;
    EXPECT_EQ(SmxChannelGetPosition(before, &position, UNIT_PCM), ResultUninitialized);
    EXPECT_EQ(position, 0u) << "a failed read clears its value";
    EXPECT_EQ(SmxChannelIsPlaying(before, &playing), ResultUninitialized);
    EXPECT_FALSE(playing);
    EXPECT_EQ(SmxChannelSetVolume(0x00010001, 1.0f), ResultInvalidHandle)
        << "system index 0 names no system";
    EXPECT_EQ(SmxChannelValidate(before, nullptr), ResultInvalidParam);

    EXPECT_EQ(SmxSystemSetOutput(system, OUTPUT_NOSOUND_NRT), ResultOk);
    ASSERT_EQ(SmxSystemInit(system, 4, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    EXPECT_EQ(SmxSystemSetDspBufferSize(system, 1024, 4), ResultInitialized);
    SmxChannel slot = 0;
    EXPECT_EQ(SmxSystemGetChannel(system, 4, &slot), ResultInvalidParam);
    ASSERT_EQ(SmxSystemGetChannel(system, 3, &slot), ResultOk);
    EXPECT_EQ(slot, (uint32_t(system->m_index) << 28) | (3u << 16));
    EXPECT_EQ(SmxChannelSetVolume(slot, 0.5f), ResultInvalidHandle) << "an idle channel";
    EXPECT_EQ(SmxChannelSetVolume(slot | (9u << 16), 0.5f), ResultInvalidHandle);

    SoundI waiting;
    waiting.m_openState = 1;
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    EXPECT_EQ(SmxSoundLock(&waiting, 0, 4, &p1, &p2, &l1, &l2), ResultNotReady);
    EXPECT_EQ(SmxSoundUnlock(&waiting, p1, p2, l1, l2), ResultNotReady);
    waiting.m_openState = 0;
    EXPECT_EQ(SmxSoundLock(nullptr, 0, 4, &p1, &p2, &l1, &l2), ResultInvalidHandle);
    EXPECT_EQ(SmxSoundValidate(&waiting, nullptr), ResultInvalidParam);

    EXPECT_EQ(SmxSystemRelease(system), ResultOk);
    EXPECT_EQ(SmxSystemUpdate(system), ResultInvalidHandle) << "a released system";
    EXPECT_EQ(SmxChannelStop(slot), ResultInvalidHandle);
}

TEST(SmxSoundCreation, EngineModesFromMemory) {
    SmxSystem system = MakeSystem(OUTPUT_NOSOUND_NRT, 8);
    ASSERT_EQ(SmxSystemSet3DSettings(system, 1.0f, 2.0f, 1.0f), ResultOk);
    const std::vector<int16_t> pcm = Pcm(22050);
    SoundCreateInfo info = RawRecord(pcm.size() * 2, 22050);
    SmxSound sound = nullptr;
    ASSERT_EQ(SmxSystemCreateSound(system, reinterpret_cast<const char*>(pcm.data()),
                                   ENGINE_2D_ONCE, &info, &sound),
              ResultOk);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->m_length, 22050u);
    EXPECT_EQ(sound->m_mode & 0x7Fu, MODE_LOOP_OFF | MODE_2D | MODE_SOFTWARE);
    EXPECT_EQ(sound->m_defaultFrequency, 22050.0f);
    EXPECT_EQ(sound->m_openState.load(), 0);
    char name[8] = "x";
    sound->getName(name, sizeof(name));
    EXPECT_STREQ(name, "") << "a sound from memory takes no path name";
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(SmxSoundLock(sound, 0, 44100, &p1, &p2, &l1, &l2), ResultOk);
    ASSERT_EQ(l1, 44100u);
    EXPECT_EQ(std::vector<int16_t>(static_cast<int16_t*>(p1), static_cast<int16_t*>(p1) + 22050),
              pcm)
        << "the sample must hold the caller's PCM";
    SmxSoundUnlock(sound, p1, p2, l1, l2);

    SmxSound looped = nullptr;
    ASSERT_EQ(SmxSystemCreateSound(system, reinterpret_cast<const char*>(pcm.data()),
                                   ENGINE_3D_LOOP, &info, &looped),
              ResultOk);
    EXPECT_TRUE(looped->m_mode & MODE_3D);
    EXPECT_TRUE(looped->m_mode & MODE_LOOP_NORMAL);
    EXPECT_FALSE(looped->m_mode & MODE_2D);
    EXPECT_EQ(looped->m_minDistance, 2.0f);
    EXPECT_EQ(looped->m_maxDistance, 20000.0f);
    EXPECT_EQ(looped->m_loopLength, 22050u);

    // The engine's other two: looping 2-D and one-shot 3-D.
    struct Case {
        uint32_t mode, loop, dimension;
    } const others[] = {
        {0x184A, MODE_LOOP_NORMAL, MODE_2D},
        {0x81851, MODE_LOOP_OFF, MODE_3D | 0x80000},
    };
    for (const Case& c : others) {
        SmxSound made = nullptr;
        ASSERT_EQ(SmxSystemCreateSound(system, reinterpret_cast<const char*>(pcm.data()), c.mode,
                                       &info, &made),
                  ResultOk)
            << std::hex << c.mode;
        EXPECT_EQ(made->m_mode & (MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_LOOP_BIDI), c.loop)
            << std::hex << c.mode;
        EXPECT_EQ(made->m_mode & (MODE_2D | MODE_3D | 0x80000), c.dimension) << std::hex << c.mode;
        EXPECT_EQ(made->m_length, 22050u);
        EXPECT_EQ(SmxSoundRelease(made), ResultOk);
    }

    SmxChannel channel = 0;
    ASSERT_EQ(SmxSystemPlaySound(system, -1, looped, true, &channel), ResultOk);
    EXPECT_EQ(SmxChannelSetLoopCount(channel, 0), ResultOk);
    const float position[3] = {3, 0, 4};
    EXPECT_EQ(SmxChannelSet3DAttributes(channel, position, nullptr), ResultOk);
    EXPECT_EQ(SmxChannelSet3DMinMaxDistance(channel, 1, 100), ResultOk);
    EXPECT_EQ(SmxChannelSetPaused(channel, false), ResultOk);
    EXPECT_EQ(SmxSoundRelease(sound), ResultOk);
    EXPECT_EQ(SmxSoundRelease(looped), ResultOk);
    bool playing = true;
    EXPECT_EQ(SmxChannelIsPlaying(channel, &playing), ResultInvalidHandle)
        << "releasing a sound stops its channels";
    EXPECT_FALSE(playing);
    SmxSystemRelease(system);
}

TEST(SmxSoundCreation, RecordModeAndNameErrors) {
    SmxSystem system = nullptr;
    ASSERT_EQ(SmxSystemCreate(&system), ResultOk);
    const std::vector<int16_t> pcm = Pcm(100);
    const char* data = reinterpret_cast<const char*>(pcm.data());
    SoundCreateInfo info = RawRecord(200, 22050);
    SmxSound sound = reinterpret_cast<SmxSound>(&info);
    EXPECT_EQ(SmxSystemCreateSound(system, data, ENGINE_2D_ONCE, &info, &sound),
              ResultUninitialized);
    SmxSystemRelease(system);

    system = MakeSystem(OUTPUT_NOSOUND_NRT, 4);
    struct Case {
        const char* name;
        const char* source;
        uint32_t mode;
        bool withRecord;
        uint32_t recordSize;
        int channels;
        Result want;
    };
    const Case cases[] = {
        {"a record of the wrong size", data, ENGINE_2D_ONCE, true, 104, 1, ResultInvalidParam},
        {"raw without a record", data, ENGINE_2D_ONCE, false, 0, 1, ResultInvalidParam},
        {"raw without channels", data, ENGINE_2D_ONCE, true, 0, 0, ResultInvalidParam},
        {"more channels than the system mixes", data, ENGINE_2D_ONCE, true, 0, 8,
         ResultTooManyChannels},
        {"a missing file", "/nonexistent/sound.wav", 0x48, false, 0, 1, ResultFileNotFound},
        {"a name that only resembles a net prefix", "httpx://a/b", 0x48, false, 0, 1,
         ResultFileNotFound},
        {"a protected net name in capitals", "HTTPS://host/stream", 0x48, false, 0, 1,
         ResultNoCodec},
        {"a null name", nullptr, 0x48, false, 0, 1, ResultInvalidParam},
        {"in-place memory mixed in hardware", data, (ENGINE_2D_ONCE & ~0x40u) | 0x10000000, true, 0,
         1, ResultNeedsSoftware},
        {"a wide protected net name in capitals", WideName(u"HTTPS://host/stream"),
         0x48 | WIDE_NAME, false, 0, 1, ResultNoCodec},
        {"a wide mms name with backslashes", WideName(u"Mms:\\\\host/stream"), 0x48 | WIDE_NAME,
         false, 0, 1, ResultNoCodec},
        {"a wide name that only resembles a net prefix", WideName(u"http:/host/x"),
         0x48 | WIDE_NAME, false, 0, 1, ResultFileNotFound},
    };
    for (const Case& c : cases) {
        SoundCreateInfo record = RawRecord(200, 22050);
        record.channels = c.channels;
        if (c.recordSize)
            record.size = c.recordSize;
        SmxSound made = reinterpret_cast<SmxSound>(&record);
        EXPECT_EQ(
            SmxSystemCreateSound(system, c.source, c.mode, c.withRecord ? &record : nullptr, &made),
            c.want)
            << c.name;
        EXPECT_EQ(made, nullptr) << c.name << ": a failed creation leaves no sound";
    }
    SmxSystemRelease(system);
}

namespace {

// The sound a channel reports, through its handle.
SoundI* ReportedSound(SmxChannel handle) {
    ChannelI* channel = nullptr;
    SoundI* sound = nullptr;
    if (SmxChannelValidate(handle, &channel) == ResultOk)
        channel->getCurrentSound(&sound);
    return sound;
}

} // namespace

TEST(SmxSubsounds, AReplacingEntryIsReportedAsTheEntryItReplaced) {
    SmxSystem system = MakeSystem(OUTPUT_NOSOUND_NRT, 8);
    const std::vector<int16_t> pcm = Pcm(4000);
    const char* data = reinterpret_cast<const char*>(pcm.data());
    SmxSound first = nullptr, second = nullptr, third = nullptr;
    SoundCreateInfo slow = RawRecord(4000, 22050), fast = RawRecord(8000, 44100);
    ASSERT_EQ(SmxSystemCreateSound(system, data, ENGINE_2D_ONCE, &slow, &first), ResultOk);
    ASSERT_EQ(SmxSystemCreateSound(system, data, ENGINE_2D_ONCE, &fast, &second), ResultOk);
    ASSERT_EQ(SmxSystemCreateSound(system, data, ENGINE_2D_ONCE, &fast, &third), ResultOk);
    SoundI* parent = PoolNew<SoundI>();
    parent->m_system = system;
    parent->m_mode = MODE_SOFTWARE;
    ASSERT_EQ(parent->setSubSoundTable(1), ResultOk);
    ASSERT_EQ(parent->setSubSound(0, first), ResultOk);
    ASSERT_EQ(parent->setSubSound(0, second), ResultOk);

    SmxChannel onSecond = 0, onFirst = 0;
    ASSERT_EQ(SmxSystemPlaySound(system, -1, second, false, &onSecond), ResultOk);
    ASSERT_EQ(SmxSystemPlaySound(system, -1, first, false, &onFirst), ResultOk);
    EXPECT_EQ(ReportedSound(onSecond), first) << "the new entry answers for the one it replaced";
    EXPECT_EQ(ReportedSound(onFirst), first);
    ChannelI* channel = nullptr;
    ASSERT_EQ(SmxChannelValidate(onSecond, &channel), ResultOk);
    float frequency = 0;
    channel->getFrequency(&frequency);
    EXPECT_EQ(frequency, 44100.0f) << "the channel still plays the new entry with its defaults";

    ASSERT_EQ(SmxSoundRelease(first), ResultOk);
    bool playing = true;
    EXPECT_EQ(SmxChannelIsPlaying(onSecond, &playing), ResultInvalidHandle)
        << "releasing the reported sound stops the channel reporting it";
    ASSERT_EQ(SmxSystemPlaySound(system, -1, second, false, &onSecond), ResultOk);
    EXPECT_EQ(ReportedSound(onSecond), second) << "a released sound is never reported";

    ASSERT_EQ(parent->setSubSound(0, third), ResultOk);
    SmxChannel onThird = 0;
    ASSERT_EQ(SmxSystemPlaySound(system, -1, third, false, &onThird), ResultOk);
    EXPECT_EQ(ReportedSound(onThird), second);
    ASSERT_EQ(SmxSoundRelease(third), ResultOk);
    EXPECT_EQ(SmxChannelIsPlaying(onThird, &playing), ResultInvalidHandle)
        << "a sound reported under another's name stops when it is released itself";
    EXPECT_EQ(parent->m_subSounds[0], nullptr);
    EXPECT_EQ(SmxSystemUpdate(system), ResultOk);
    EXPECT_EQ(SmxSoundRelease(second), ResultOk);
    EXPECT_EQ(parent->release(true), ResultOk);
    SmxSystemRelease(system);
}

TEST(SmxSoundCreation, InPlaceMemoryIsReadWhereItLies) {
    constexpr uint32_t IN_PLACE = 0x10000000 | 0x48;
    SmxSystem system = MakeSystem(OUTPUT_NOSOUND_NRT, 4);
    std::string pcm;
    for (uint32_t i = 0; i < 300; ++i)
        pcm += Le16(i * 5);
    // Header before and a chunk after the data: room for the mixer's guard frames.
    std::string wav = Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16)) + Chunk("data", pcm) +
                           Chunk("LIST", "INFO" + std::string(12, '\0')));
    SoundCreateInfo info;
    info.length = uint32_t(wav.size());
    SmxSound sound = nullptr;
    ASSERT_EQ(SmxSystemCreateSound(system, wav.data(), IN_PLACE, &info, &sound), ResultOk);
    EXPECT_EQ(sound->sampleData(), reinterpret_cast<const unsigned char*>(wav.data()) + 44)
        << "the sample reads the caller's block at the data chunk";
    wav[44] = 0x34;
    wav[45] = 0x12;
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(SmxSoundLock(sound, 0, 2, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(*static_cast<int16_t*>(p1), 0x1234) << "a change to the block is heard";
    SmxSoundUnlock(sound, p1, p2, l1, l2);
    SmxChannel channel = 0;
    ASSERT_EQ(SmxSystemPlaySound(system, -1, sound, false, &channel), ResultOk);
    for (int i = 0; i < 3; ++i)
        SmxSystemUpdate(system); // mixes from the caller's block
    SmxSoundRelease(sound);
    EXPECT_EQ(wav.substr(46, 20), pcm.substr(2, 20)) << "the caller's block was written to";

    // Raw data fills its block: no room for guard frames, so it is copied.
    SoundCreateInfo raw = RawRecord(pcm.size(), 22050);
    ASSERT_EQ(SmxSystemCreateSound(system, pcm.data(), IN_PLACE | MODE_RAW, &raw, &sound),
              ResultOk);
    EXPECT_NE(sound->sampleData(), reinterpret_cast<const unsigned char*>(pcm.data()));
    EXPECT_EQ(std::memcmp(sound->sampleData(), pcm.data(), pcm.size()), 0);
    SmxSoundRelease(sound);

    // 8-bit data is converted as it is read, so it cannot be used in place.
    const std::string bytes =
        Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", std::string(64, '\x80')) +
             Chunk("LIST", "INFO" + std::string(12, '\0')));
    info.length = uint32_t(bytes.size());
    sound = nullptr;
    EXPECT_EQ(SmxSystemCreateSound(system, bytes.data(), IN_PLACE, &info, &sound),
              ResultInPlaceUnsupported);
    EXPECT_EQ(sound, nullptr);
    SmxSystemRelease(system);
}

TEST(SmxSoundCreation, WavFileFromDiskKeepsItsNameAndData) {
    const std::string path = TempPath("tone.wav");
    const std::vector<int16_t> pcm = Pcm(300);
    {
        std::ofstream file(path, std::ios::binary);
        auto u32 = [&](uint32_t v) {
            const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            file.write(b, 4);
        };
        auto u16 = [&](uint32_t v) {
            const char b[2] = {char(v), char(v >> 8)};
            file.write(b, 2);
        };
        file.write("RIFF", 4);
        u32(36 + 600);
        file.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(11025);
        u32(22050);
        u16(2);
        u16(16);
        file.write("data", 4);
        u32(600);
        for (const int16_t s : pcm)
            u16(uint16_t(s));
    }
    SmxSystem system = MakeSystem(OUTPUT_NOSOUND_NRT, 4);
    SmxSound sound = nullptr;
    ASSERT_EQ(SmxSystemCreateSound(system, path.c_str(), 0x48, nullptr, &sound), ResultOk);
    EXPECT_EQ(sound->m_length, 300u);
    EXPECT_EQ(sound->m_defaultFrequency, 11025.0f);
    char name[64] = {};
    sound->getName(name, sizeof(name));
    EXPECT_EQ(std::string(name), path.substr(path.rfind('/') + 1));
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(SmxSoundLock(sound, 0, 600, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(std::vector<int16_t>(static_cast<int16_t*>(p1), static_cast<int16_t*>(p1) + 300),
              pcm);
    SmxSoundUnlock(sound, p1, p2, l1, l2);
    SmxSoundRelease(sound);
    SmxSystemRelease(system);
    std::remove(path.c_str());
}

namespace {

// A scene's system: the WAV writer into path, its updates timed by the manual clock, never
// by the wall clock.
SmxSystem SceneSystem(const std::string& path, int voices, int channels) {
    AudioClockSetManual(true, 1000);
    std::string name = path;
    SmxSystem system = nullptr;
    SmxSystemCreate(&system);
    SmxSystemSetOutput(system, OUTPUT_WAVWRITER);
    SmxSystemSetSoftwareChannels(system, voices);
    SmxSystemInit(system, channels, INIT_NO_STREAM_THREAD, name.data());
    return system;
}

// The file the scene wrote, once its system is released.
std::vector<unsigned char> SceneBytes(SmxSystem system, const std::string& path) {
    SmxSystemRelease(system);
    AudioClockSetManual(false, 0);
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// A scene driven only through the entry points into the WAV writer: moving 3-D sounds,
// panned 2-D sounds and more plays than voices, so that some run virtual.
std::vector<unsigned char> RenderScene(const std::string& path) {
    SmxSystem system = SceneSystem(path, 4, 12);
    const std::vector<int16_t> pcm = Pcm(30000);
    SoundCreateInfo info = RawRecord(pcm.size() * 2, 22050);
    SmxSound flat = nullptr, spatial = nullptr;
    SmxSystemCreateSound(system, reinterpret_cast<const char*>(pcm.data()), 0x184A, &info, &flat);
    SmxSystemCreateSound(system, reinterpret_cast<const char*>(pcm.data()), ENGINE_3D_LOOP, &info,
                         &spatial);
    std::vector<SmxChannel> channels;
    for (int i = 0; i < 8; ++i) {
        SmxChannel channel = 0;
        SmxSystemPlaySound(system, -1, i % 2 ? spatial : flat, true, &channel);
        SmxChannelSetVolume(channel, 0.2f + 0.1f * float(i));
        SmxChannelSetFrequency(channel, 11025.0f * float(1 + i % 3));
        if (!(i % 2))
            SmxChannelSetPan(channel, -1.0f + 0.25f * float(i));
        SmxChannelSetPaused(channel, false);
        channels.push_back(channel);
    }
    for (int frame = 0; frame < 30; ++frame) {
        for (size_t i = 1; i < channels.size(); i += 2) {
            const float position[3] = {float(frame) - 15.0f, 0, float(i)};
            SmxChannelSet3DAttributes(channels[i], position, nullptr);
        }
        if (frame == 12)
            SmxChannelStop(channels[0]);
        SmxSystemUpdate(system);
        AudioClockAdvance(21);
    }
    SmxSoundRelease(flat);
    SmxSoundRelease(spatial);
    return SceneBytes(system, path);
}

// The full scene: 128 channels on 64 software voices. Moving 3-D loops, 2-D one-shots and
// raw streams; a sound group that mutes all but its two most important sounds with a fade;
// volumes that rise and fall so voices go virtual and come back.
struct SceneEvents {
    int wentVirtual = 0;
    int cameBack = 0;
    int fading = 0; // updates that saw a grouped channel between silent and heard
};

std::vector<unsigned char> RenderFullScene(const std::string& path, SceneEvents* events) {
    SmxSystem system = SceneSystem(path, 64, 128);
    const std::vector<int16_t> pcm = Pcm(44100);
    SoundCreateInfo info = RawRecord(pcm.size() * 2, 22050);
    const char* data = reinterpret_cast<const char*>(pcm.data());
    SmxSound flat = nullptr, spatial = nullptr, grouped = nullptr;
    SmxSystemCreateSound(system, data, 0x184A, &info, &flat);
    SmxSystemCreateSound(system, data, ENGINE_3D_LOOP, &info, &spatial);
    SmxSystemCreateSound(system, data, 0x184A, &info, &grouped);
    SmxSound streams[4] = {};
    for (SmxSound& stream : streams)
        SmxSystemCreateSound(system, data, 0x48 | 0x80 | 0x800 | MODE_RAW | MODE_LOOP_NORMAL, &info,
                             &stream);
    SoundGroupI* group = nullptr;
    system->createSoundGroup("muted", &group);
    group->m_maxAudible = 2;
    group->m_behaviour = 1;
    group->m_muteFadeSpeed = 0.1f;
    grouped->setSoundGroup(group);
    std::vector<SmxChannel> channels;
    for (int i = 0; i < 128; ++i) {
        SmxSound sound = i < 4 ? streams[i] : (i < 12 ? grouped : (i % 2 ? spatial : flat));
        SmxChannel channel = 0;
        SmxSystemPlaySound(system, -1, sound, true, &channel);
        SmxChannelSetVolume(channel, 0.05f + 0.9f * float((i * 37) % 128) / 128.0f);
        SmxChannelSetFrequency(channel, 11025.0f * float(1 + i % 4));
        if (!(i % 2))
            SmxChannelSetPan(channel, -1.0f + float(i % 9) * 0.25f);
        SmxChannelSetPaused(channel, false);
        channels.push_back(channel);
    }
    std::vector<bool> wasVirtual(channels.size(), false);
    for (int frame = 0; frame < 40; ++frame) {
        for (size_t i = 13; i < channels.size(); i += 2) {
            const float position[3] = {float(frame) - 20.0f + float(i % 7), 0, float(i % 11)};
            SmxChannelSet3DAttributes(channels[i], position, nullptr);
        }
        // A wave of loudness runs over the channels: quiet ones lose their voices, then regain
        // them.
        for (size_t i = 12; i < channels.size(); ++i)
            SmxChannelSetVolume(
                channels[i], ((int(i) + frame * 9) % 128) < 40 ? 0.9f : 0.02f + 0.001f * float(i));
        if (frame == 10)
            SmxChannelStop(channels[5]);
        SmxSystemUpdate(system);
        AudioClockAdvance(21);
        bool fading = false;
        for (size_t i = 0; i < channels.size(); ++i) {
            ChannelI* channel = nullptr;
            if (SmxChannelValidate(channels[i], &channel) != ResultOk || !channel)
                continue;
            bool isVirtual = false;
            channel->isVirtual(&isVirtual);
            if (isVirtual != wasVirtual[i])
                ++(isVirtual ? events->wentVirtual : events->cameBack);
            wasVirtual[i] = isVirtual;
            fading |= i >= 4 && i < 12 && channel->m_fadeLevel > 0 && channel->m_fadeLevel < 1;
        }
        events->fading += fading;
    }
    for (SmxSound stream : streams)
        SmxSoundRelease(stream);
    SmxSoundRelease(grouped);
    SmxSoundRelease(flat);
    SmxSoundRelease(spatial);
    return SceneBytes(system, path);
}

} // namespace

TEST(SmxEntryPoints, FullSceneRendersByteIdenticallyTwice) {
    const std::string first = TempPath("full1.wav"), second = TempPath("full2.wav");
    SceneEvents once, twice;
    const std::vector<unsigned char> a = RenderFullScene(first, &once);
    const std::vector<unsigned char> b = RenderFullScene(second, &twice);
    ASSERT_GT(a.size(), 68u + 4096u * 30);
    EXPECT_EQ(a, b) << "two renders of the 128-channel scene differ";
    EXPECT_GT(once.wentVirtual, 0) << "no channel lost its voice: the scene tests too little";
    EXPECT_GT(once.cameBack, 0) << "no virtual channel came back to a real voice";
    EXPECT_GT(once.fading, 0) << "the group's mute never faded";
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(SmxEntryPoints, SceneRendersByteIdenticallyTwice) {
    const std::string first = TempPath("scene1.wav"), second = TempPath("scene2.wav");
    const std::vector<unsigned char> a = RenderScene(first), b = RenderScene(second);
    ASSERT_GT(a.size(), 68u + 4096u * 20);
    EXPECT_EQ(a, b) << "two renders of one scene differ";
    size_t loud = 0;
    for (size_t i = 68; i + 1 < a.size(); i += 2)
        loud += (a[i] | (a[i + 1] << 8)) != 0;
    EXPECT_GT(loud, (a.size() - 68) / 4) << "the scene rendered mostly silence";
    std::remove(first.c_str());
    std::remove(second.c_str());
}
