#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_outputwav.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace smx_output_nosound_test {

using namespace Smx;

namespace {

std::string TempPath(const char* name) {
    const char* base = std::getenv("HV_TEST_TMP");
    return std::string(base ? base : "/tmp") + "/" + std::to_string(getpid()) + "_" + name;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// A system on a device-less output with a fixed graph of generator units under the master group.
struct RenderSystem {
    SystemI* system = nullptr;
    TestGenerator generators[3];

    RenderSystem(int outputType, uint32_t flags, void* driverData, uint32_t format = 2,
                 int speakerMode = 2) {
        SystemI::create(&system);
        system->setSoftwareChannels(0);
        system->setSpeakerMode(speakerMode);
        system->m_outputFormat = format;
        system->setOutput(outputType);
        EXPECT_EQ(system->init(0, flags | INIT_NO_STREAM_THREAD, driverData), ResultOk);
        ChannelGroupI* master = nullptr;
        system->getMasterChannelGroup(&master);
        const float bases[3] = {0.1f, -0.2f, 0.05f};
        for (int i = 0; i < 3; ++i) {
            generators[i].base = bases[i];
            generators[i].step = 0.0001f * float(i + 1);
            const DSPUnitDescription description = TestGeneratorDescription(i == 1 ? 2 : 1);
            DSPI* unit = nullptr;
            EXPECT_EQ(system->createDspFromDescription(&description, &unit), ResultOk);
            unit->m_state.pluginData = &generators[i];
            unit->setActive(true);
            master->head()->addInput(unit, nullptr);
        }
    }
    ~RenderSystem() { system->release(); }
};

std::vector<unsigned char> RenderWav(const std::string& path, int updates) {
    std::string name = path;
    {
        RenderSystem render(OUTPUT_WAVWRITER, 0, name.data());
        for (int i = 0; i < updates; ++i)
            render.system->update();
    }
    return ReadFile(path);
}

} // namespace

TEST(SmxWavWriter, GoldenHeaders) {
    struct Case {
        uint32_t format;
        int channels;
        uint16_t tag;
        uint16_t bits;
        bool floatGuid;
    };
    const Case cases[] = {{FORMAT_PCM16, 2, 1, 16, false},
                          {FORMAT_PCM16, 6, 1, 16, false},
                          {FORMAT_PCMFLOAT, 2, 3, 32, false},
                          {FORMAT_PCMFLOAT, 6, 0xFFFE, 32, true},
                          {FORMAT_PCM24, 1, 1, 24, false}};
    for (const Case& c : cases) {
        unsigned char header[WAV_HEADER_BYTES];
        WavWriterHeader(header, c.format, c.channels, 48000, 1000);
        std::vector<unsigned char> expected;
        auto put = [&](const void* bytes, size_t count) {
            const unsigned char* p = static_cast<const unsigned char*>(bytes);
            expected.insert(expected.end(), p, p + count);
        };
        auto put16 = [&](uint32_t v) {
            unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
            put(b, 2);
        };
        auto put32 = [&](uint32_t v) {
            unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            put(b, 4);
        };
        put("RIFF", 4);
        put32(1060);
        put("WAVEfmt ", 8);
        put32(40);
        put16(c.tag);
        put16(uint32_t(c.channels));
        put32(48000);
        put32(48000u * c.bits * uint32_t(c.channels) / 8);
        put16(c.bits * uint32_t(c.channels) / 8);
        put16(c.bits);
        put16(c.floatGuid ? 22 : 0);
        put16(c.floatGuid ? c.bits : 0);
        put32(0);
        const unsigned char guid[16] = {3,    0, 0, 0,    0, 0,    0x10, 0,
                                        0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        const unsigned char zero[16] = {};
        put(c.floatGuid ? guid : zero, 16);
        put("data", 4);
        put32(1000);
        EXPECT_EQ(std::vector<unsigned char>(header, header + WAV_HEADER_BYTES), expected)
            << "format " << c.format << " channels " << c.channels;
    }
}

TEST(SmxWavWriter, TenUpdatesOfStereoSixteenBit) {
    const std::string path = TempPath("ten.wav");
    const std::vector<unsigned char> file = RenderWav(path, 10);
    ASSERT_EQ(file.size(), 41028u);
    EXPECT_EQ(LoadU32(file.data() + 64), 40960u);
    EXPECT_EQ(LoadU32(file.data() + 4), 41020u);
    std::remove(path.c_str());
}

TEST(SmxWavWriter, RenderIsByteIdenticalOnEveryRun) {
    const std::string first = TempPath("first.wav"), second = TempPath("second.wav");
    const std::vector<unsigned char> a = RenderWav(first, 6), b = RenderWav(second, 6);
    ASSERT_EQ(a.size(), 68u + 6 * 4096);
    EXPECT_EQ(a, b) << "two renders of one graph differ";
    // The mix is not silence: generators at 0.1, -0.2 and 0.05 fade in and sum.
    const int16_t late = int16_t(LoadU16(a.data() + 68 + 4096 * 5));
    EXPECT_NE(late, 0);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(SmxWavWriter, UnwritableFileFailsInit) {
    SystemI* system = nullptr;
    SystemI::create(&system);
    system->setSoftwareChannels(0);
    system->setOutput(OUTPUT_WAVWRITER);
    std::string name = TempPath("missing-folder/out.wav");
    EXPECT_EQ(system->init(0, INIT_NO_STREAM_THREAD, name.data()), ResultFileNotFound);
    EXPECT_FALSE(system->initialised());
    system->release();
}

TEST(SmxNoSound, RealTimeRingMatchesTheFileRenderUnderTheManualClock) {
    const std::string path = TempPath("reference.wav");
    const std::vector<unsigned char> reference = RenderWav(path, 3);
    std::remove(path.c_str());
    AudioClockSetManual(true, 0);
    {
        RenderSystem render(OUTPUT_NOSOUND, INIT_UPDATE_DRIVEN_MIXER, nullptr);
        OutputThreaded* output = static_cast<OutputThreaded*>(render.system->output());
        // 3 blocks of 1024 frames at 48 kHz end after 64 ms: the play position enters block 3.
        AudioClockAdvance(64);
        render.system->update();
        output->mixDone()->wait(METERED_INFINITE);
        EXPECT_EQ(output->cursor(), 3);
        void* ring = nullptr;
        void* unused = nullptr;
        uint32_t length = 0, second = 0;
        ASSERT_EQ(output->m_description.lock(&output->m_state, 0, 3 * 4096, &ring, &unused, &length,
                                             &second),
                  ResultOk);
        ASSERT_EQ(length, 3u * 4096);
        EXPECT_EQ(std::memcmp(ring, reference.data() + 68, length), 0)
            << "the real-time output mixed other bytes than the file";
        uint32_t position = 0;
        output->m_description.getPosition(&output->m_state, &position);
        EXPECT_EQ(position, 48000u * 64 / 1000);
    }
    AudioClockSetManual(false, 0);
}

TEST(SmxNoSound, PositionDoesNotWrapAfterEightyNineSeconds) {
    AudioClockSetManual(true, 100000); // 100 s: 48000 × ms no longer fits 32 bits
    {
        RenderSystem render(OUTPUT_NOSOUND, INIT_UPDATE_DRIVEN_MIXER, nullptr);
        Output* output = render.system->output();
        uint32_t position = 0;
        output->m_description.getPosition(&output->m_state, &position);
        EXPECT_EQ(position, 4800000u);
    }
    AudioClockSetManual(false, 0);
}

} // namespace smx_output_nosound_test
