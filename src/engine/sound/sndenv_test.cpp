#include <gtest/gtest.h>

#include "engine/sound/sndenv.h"
#include "engine/sound/sndscripttest.h"
#include "engine/sound/sndtest.h"

namespace {

float s_hitFraction;
bool MapThere() {
    return true;
}
bool FakeLineTest(const SndVector*, const SndVector*, uint32_t flags, float* fraction, float*) {
    EXPECT_EQ(flags, 0x1Cu);
    *fraction = s_hitFraction;
    return s_hitFraction < 1.0f;
}

} // namespace

class SndEnvTest : public SndMemTest {
protected:
    void TearDown() override {
        SndEnvSetMapProcs(nullptr, nullptr);
        SndMemTest::TearDown();
    }
};

TEST_F(SndEnvTest, ProfilesLoadOnePresetASection) {
    EXPECT_EQ(SndLoadEaxProfile(WriteTestFile("snd_eax_empty.ini", "").c_str()), 0);
    EXPECT_EQ(SndEnvPresetCount(), 0u);
    EXPECT_EQ(SndLoadEaxProfile(WriteTestFile("snd_eax.ini", "[plain]\r\n[cave]\r\nReverb=900\r\n"
                                                             "ReverbPan=0.5,0.25,-0.5\r\n")
                                    .c_str()),
              1);
    EXPECT_EQ(SndEnvPresetCount(), 2u);
    EXPECT_EQ(SndLoadEaxProfile(u"/no/such/eax.ini"), 0);
    EXPECT_EQ(Logged(),
              std::vector<std::string>({"Sound: Failed to load eax init file /no/such/eax.ini"}));
}

TEST_F(SndEnvTest, ScriptedSourcesBlendPresetsByLoudness) {
    SndLoadEaxProfile(WriteTestFile("snd_eax2.ini",
                                    "[a]\r\nReverb=1000\r\nDecayTime=2\r\n"
                                    "[b]\r\nReverb=-2000\r\nDecayTime=3\r\n"
                                    "[wild]\r\nReverb=2147483647\r\nDecayTime=1e30\r\n")
                          .c_str());
    SndSetTypeVolume(1, 1.0f);
    SndSetEax(1);
    auto source = [](const char* file, int32_t preset) {
        SndScriptAsm program;
        program.Push(preset).Op(SndScriptOp::SetResult).Push(100000).Op(SndScriptOp::Wait);
        std::u16string path = WriteTestFile(file, SndScriptFile({}, program.code));
        return SndPlay(path.c_str(), 1);
    };
    HSound a = source("snd_env_a.scr", 0);
    Settle();
    Frames(2, 40);
    const SndEaxEnvironment* env = SndEnvGetInForce();
    EXPECT_EQ(env->reverb, 1000) << "one source at full volume gives its preset";
    EXPECT_FLOAT_EQ(env->decayTime, 2.0f);
    HSound b = source("snd_env_b.scr", 1);
    HSound stray = source("snd_env_c.scr", 7); // names no preset: skipped
    Settle();
    Frames(2, 40);
    EXPECT_FLOAT_EQ(env->decayTime, 2.0f + 3.0f - 0.1f) << "minimum plus both presets' lifts";
    EXPECT_EQ(env->reverb, 2000) << "-10000 + 11000 + 8000, clamped to the range";
    EXPECT_EQ(env->roomEffect, 0) << "-10000 + 9000 + 9000, clamped to the range";
    HSound wild = source("snd_env_d.scr", 2); // out-of-range values are held to their ranges
    Settle();
    Frames(2, 40);
    EXPECT_FLOAT_EQ(env->decayTime, 20.1f);
    for (HSound sound : {a, b, stray, wild})
        HandleClose(sound);
}

TEST_F(SndEnvTest, ResettingTheLayerLiftsAScriptedOcclusionFade) {
    SndEnvFadeOcclusion(0.0f, 0); // a script muffled everything
    SndEnvFrameReset();
    auto occlusion = [] {
        SndSoundEnvironment record;
        SndEnvDefaultSound(&record);
        float target = 1.0f;
        float nextTest = 0.0f;
        SndVector position = {0, 0, 100};
        SndEnvComputeSound(&position, 0, &record, &target, &nextTest);
        return record.occlusion;
    };
    EXPECT_EQ(occlusion(), -10000);
    SndResetState();
    EXPECT_EQ(occlusion(), 0) << "a fade left by one run outlived the reset";
}

TEST_F(SndEnvTest, DistantSoundsBehindGeometryAreMuffled) {
    SndEnvSetMapProcs(MapThere, FakeLineTest);
    SndSetEax(1);
    SndSetQuality(3);
    Frames(1, 40);
    // The line starts 120 below the listener at the origin.
    const struct {
        float z;
        float hit;
        bool eax;
        int32_t occlusion;
    } cases[] = {
        {-120 + 5995, 0.5f, true, -1397}, // farthest: level 0.2
        {-120 + 9000, 0.5f, true, -1397},
        {-120 + 5995, 0.8f, true, 0},  // the hit lies beyond three quarters
        {-120 + 5995, 1.0f, true, 0},  // no hit
        {-120 + 200, 0.5f, true, 0},   // too close to test
        {-120 + 5995, 0.5f, false, 0}, // no EAX, no test
    };
    for (const auto& c : cases) {
        SndSetEax(c.eax);
        s_hitFraction = c.hit;
        SndSoundEnvironment record;
        SndEnvDefaultSound(&record);
        float target = 1.0f;
        float nextTest = 0.0f;
        SndVector position = {0, 0, c.z};
        SndEnvComputeSound(&position, -300, &record, &target, &nextTest);
        EXPECT_EQ(record.occlusion, c.occlusion) << "at " << c.z << " hit " << c.hit;
        EXPECT_EQ(record.room, c.eax ? -300 : -10000);
        SndEnvFrameReset();
    }
    SndSetEax(1);
    s_hitFraction = 0.5f;
    SndSoundEnvironment near;
    SndEnvDefaultSound(&near);
    float target = 1.0f;
    float nextTest = 0.0f;
    SndVector justBeyond = {0, 0, -120 + 241};
    SndEnvComputeSound(&justBeyond, 0, &near, &target, &nextTest);
    EXPECT_NEAR(target, 0.4f, 0.001f);
    EXPECT_GE(nextTest, float(SndGetNow()) / 1000.0f + 1.5f);
    EXPECT_LE(nextTest, float(SndGetNow()) / 1000.0f + 2.0f);

    // At most three tests a frame, but a sound's first test is always made.
    SndEnvFrameReset();
    int tested = 0;
    for (int i = 0; i < 5; ++i) {
        SndSoundEnvironment record;
        SndEnvDefaultSound(&record);
        float soundTarget = 1.0f;
        float soundNext = 1.0f / 1000.0f; // tested before, long ago
        SndVector far = {0, 0, 8000};
        SndEnvComputeSound(&far, 0, &record, &soundTarget, &soundNext);
        tested += soundTarget < 1.0f;
    }
    EXPECT_EQ(tested, 3);
}
