#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndtest.h"

using Calls = std::vector<std::string>;

namespace {

// The calls a device gets when it starts with hardware voices. Whole vectors are compared, so an
// extra call or a changed order fails as well.
const Calls START = {"SetForceStereo(0)", "Init", "Set3dSettings(1,0.3,100,1080)"};
// Software voices have no room effect: the environment is reset on the new device.
const Calls START_SOFTWARE = {"SetForceStereo(0)", "Init", "SetEnvironment",
                              "Set3dSettings(1,0.3,100,1080)"};

} // namespace

class SndCoreTest : public SndTest {};

TEST_F(SndCoreTest, DeviceFollowsPreferenceAndVoiceMode) {
    struct Case {
        uint32_t pref;
        int32_t hardware;
        const char* started; // which stand-in got Init; null: neither
        SndDevice* current;  // null: the started stand-in
    };
    // The default preference goes by voice mode: smx for software voices, ds for hardware ones. An
    // explicit preference wins over the mode.
    const Case cases[] = {
        {SND_DEVICE_DEFAULT, 0, "smx", nullptr},     {SND_DEVICE_DEFAULT, 1, "ds", nullptr},
        {SND_DEVICE_SMX, 1, "smx", nullptr},         {SND_DEVICE_DSOUND, 0, "ds", nullptr},
        {SND_DEVICE_MUTE, 0, nullptr, SndMuteDev()}, {SND_DEVICE_NONE, 0, nullptr, SndNullDev()},
    };
    // Runs parallel to cases and is read by index, so both tables need the same row order. A
    // default preference comes back as the kind chosen, not as SND_DEVICE_DEFAULT.
    const unsigned kinds[] = {SND_DEVICE_SMX,    SND_DEVICE_DSOUND, SND_DEVICE_SMX,
                              SND_DEVICE_DSOUND, SND_DEVICE_MUTE,   SND_DEVICE_NONE};
    unsigned index = 0;
    for (const Case& c : cases) {
        SndResetState();
        smx.Take();
        ds.Take();
        SndSetHardware(c.hardware);
        SndSetDevicePref(c.pref);
        SndInit(1);
        Calls smxCalls = smx.Take();
        Calls dsCalls = ds.Take();
        SCOPED_TRACE(testing::Message() << "preference " << c.pref << " hardware " << c.hardware);
        std::string started = c.started ? c.started : "";
        const Calls& start = c.hardware ? START : START_SOFTWARE;
        EXPECT_EQ(smxCalls, started == "smx" ? start : Calls());
        EXPECT_EQ(dsCalls, started == "ds" ? start : Calls());
        // A row without a started device must name its current one, because the last branch falls
        // back to ds.
        SndDevice* expected = c.current ? c.current : started == "smx" ? &smx : &ds;
        EXPECT_EQ(SndGetDevice(), expected);
        EXPECT_EQ(SndGetDeviceKind(), kinds[index++]);
        SndShutdown();
        EXPECT_EQ(SndGetDevice(), SndNullDev());
        EXPECT_EQ(SndGetDeviceKind(), SND_DEVICE_NONE);
    }
}

TEST_F(SndCoreTest, OtherPartsNamesReachTheSameOptions) {
    SndSetGlobalFocus(1);
    EXPECT_EQ(SndGetBackgroundPlay(), 1);
    EXPECT_EQ(SndGetGlobalFocus(), 1);
    SndSetHardware3d(1);
    EXPECT_EQ(SndGetHardware(), 1);
    EXPECT_EQ(SndGetHardware3d(), 1);
    SndSetOptimizeStereo(1);
    EXPECT_EQ(SndGetForceStereo(), 1);
    EXPECT_EQ(SndGetOptimizeStereo(), 1);
    SndSetTypeVolume(2, 0.25f);
    // 0.25 is kept as -1204 millibels, which converts back to about 0.25003, hence a tolerance
    // instead of an exact match.
    EXPECT_NEAR(SndGetVolume(2), 0.25f, 1e-3f) << "kept in millibels";
    SndSetQuality(3);
    EXPECT_EQ(SndGetDetailLevel(), 3u);
    EXPECT_EQ(SndVolumeToMillibels(0.1f), -2000);
    static uintptr_t s_raised = 0;
    SndRegisterCallback([](uintptr_t value) { s_raised = value; }, 0x9F04894D, 77);
    SndRaiseEvent(0x9F04894D);
    EXPECT_EQ(s_raised, 77u);
    SndUnregisterCallback(0x9F04894D);
    s_raised = 0;
    SndRaiseEvent(0x9F04894D);
    EXPECT_EQ(s_raised, 0u);
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndStartup(1);
    EXPECT_EQ(SndGetDeviceKind(), SND_DEVICE_MUTE);
}

TEST_F(SndCoreTest, StartFailuresTurnSoundOff) {
    // A failed Init is still followed by ClearLost and Shutdown, but by none of the calls that
    // come after Init in a good start.
    smx.initResult = false;
    SndSetDevicePref(SND_DEVICE_SMX);
    SndInit(1);
    EXPECT_EQ(smx.Take(), Calls({"SetForceStereo(0)", "Init", "ClearLost", "Shutdown"}));
    EXPECT_EQ(Logged(), Calls({"Sound failed to init"}));
    EXPECT_TRUE(SndIsNullDevice());

    smx.initResult = true;
    SndInit(1);
    smx.lost = 1;
    Frames(1, 16);
    EXPECT_EQ(Logged(), Calls({"A serious sound error occurred, turning off sound."}));
    EXPECT_TRUE(SndIsNullDevice());
}

TEST_F(SndCoreTest, ShutdownTwiceClosesTheDeviceOnce) {
    SndSetDevicePref(SND_DEVICE_SMX);
    SndInit(1);
    smx.Take();
    SndShutdown();
    SndShutdown();
    EXPECT_EQ(smx.Take(), Calls({"ClearLost", "Shutdown"}));
    EXPECT_TRUE(SndIsNullDevice());
    Frames(2, 16);
    EXPECT_TRUE(smx.Take().empty());
}

TEST_F(SndCoreTest, FrameReachesTheDeviceLast) {
    SndSetDevicePref(SND_DEVICE_SMX);
    SndInit(1);
    smx.Take();
    Frames(1, 16);
    // The SMX device gets the listener every frame.
    EXPECT_EQ(smx.Take(), Calls({"SetListener(0,0,0)", "Update"}));
}

TEST_F(SndCoreTest, PlaysWithoutSoundStillGiveHandles) {
    // With the layer shut down a play still returns a handle, so callers need no special case: it
    // reports inactive and level 0, and it accepts volume and stop calls. Its owner still has to
    // close it.
    SndShutdown();
    HSound sound = SndPlay(u"missing.mp3", SND_TYPE_INTERFACE);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(SndIsActive(sound));
    EXPECT_EQ(SndGetLevel(sound), 0.0f);
    SndVector where = {1, 2, 3};
    EXPECT_FALSE(SndSetPosition(sound, &where));
    SndSetVolume(sound, 0.5f);
    SndStop(sound, 100);
    HandleClose(sound);
    EXPECT_EQ(SndPlay(u"missing.mp3", SND_FLAG_NO_HANDLE), nullptr);
    HSound positional = SndPlay3d(u"far.mp3", 0, &where, 0);
    EXPECT_FALSE(SndIsActive(positional));
    HandleClose(positional);
}

// EXPECT_DEATH runs its statement in a child process, so an assertion that fires there does not
// end this test. The second argument is a regular expression matched against the error output,
// which is why the first one escapes its parentheses.
TEST(SndCoreDeathTest, PlayContractsAreAsserted) {
    SndVector where = {0, 0, 0};
    EXPECT_DEATH(SndPlay(u"a.mp3", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING),
                 "\\(info.flags & SND_FLAG_LOOPING\\) == 0");
    EXPECT_DEATH(SndPlay(u"a.mp3", SND_FLAG_POSITIONAL), "NOT_ALLOWED");
    EXPECT_DEATH(SndPlay3d(u"a.mp3", SND_FLAG_PAN_CONTROL, &where, 1), "NOT_ALLOWED");
    EXPECT_DEATH(SndPlay(nullptr, 0), "filename");
    EXPECT_DEATH(SndSetVolume(nullptr, 0.5f), "handle");
    EXPECT_DEATH(SndFadeTypeVolume(SND_NUM_TYPES, 1.0f, 0), "type < SND_NUM_TYPES");
    EXPECT_DEATH(SndFadeTypeVolume(0, 1.5f, 0), "scale >= 0.0f && scale <= 1.0f");
    EXPECT_DEATH(SndSet3dSettings(11, 0, 0, 0), "rolloff <= 10");
    EXPECT_DEATH(SndSetEventHandler(nullptr, 1, 0), "fn");
}

// Millibels are 2000 * log10(volume) cut toward zero: 0.8 gives -193.8 and so -193. Volumes under
// 0.01 drop straight to -10000, as 0.0099 shows beside 0.01 with its -4000.
TEST(SndCore, MillibelConversions) {
    const struct {
        float volume;
        int32_t millibels;
    } cases[] = {{1.0f, 0},      {0.5f, -602},      {0.8f, -193},  {0.1f, -2000},
                 {0.01f, -4000}, {0.0099f, -10000}, {0.0f, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(SndToMillibels(c.volume), c.millibels) << "volume " << c.volume;
    EXPECT_EQ(SndToMillibels(0.8f), s_sndDefaultVolume)
        << "the start level is the conversion of 0.8";
    EXPECT_FLOAT_EQ(SndFromMillibels(0), 1.0f);
    EXPECT_NEAR(SndFromMillibels(-602), 0.5f, 0.001f);
    EXPECT_DEATH(SndToMillibels(1.5f), "volume <= 1.0f");
    EXPECT_DEATH(SndToMillibels(-0.1f), "volume >= 0.0f");
}

TEST_F(SndCoreTest, OptionsAreClamped) {
    SndSetQuality(9);
    EXPECT_EQ(SndGetQuality(), 4u);
    EXPECT_EQ(SndGetSoundLimit(), 92u);
    EXPECT_EQ(SndGetPreset()->faderStepMs, 20u);
    SndSetQuality(-1);
    EXPECT_EQ(SndGetQuality(), 0u);
    EXPECT_EQ(SndGetSoundLimit(), 28u);
    SndSetTypeVolume(1, 2.0f);
    EXPECT_EQ(SndGetTypeVolumeMb(1), 0);
    SndSetTypeVolume(1, -1.0f);
    EXPECT_EQ(SndGetTypeVolumeMb(1), -10000);
    EXPECT_FLOAT_EQ(SndGetTypeVolume(0), SndFromMillibels(-193));
    SndSetDevicePref(SND_DEVICE_MUTE);
    SndInit(1);
    Frames(1, 16);
    // The clock jumps with no frame in between, so the next update meets a gap of over 5000 ms.
    SndTestNow() += 5000;
    SndUpdate();
    EXPECT_EQ(SndGetElapsedMs(), 200u) << "a stall counts as 200 ms";
}

TEST_F(SndCoreTest, FocusAndBackgroundPlay) {
    EXPECT_TRUE(SndIsAppAudible());
    SndSetFocus(0);
    EXPECT_FALSE(SndIsAppAudible());
    SndSetBackgroundPlay(1);
    EXPECT_TRUE(SndIsAppAudible());
    SndSetBackgroundPlay(0);
    SndSetFocus(1);
    EXPECT_TRUE(SndIsAppAudible());
}

TEST_F(SndCoreTest, FadersStepAtThePresetInterval) {
    SndSetDevicePref(SND_DEVICE_MUTE);
    SndInit(1);
    Frames(2, 40);
    EXPECT_EQ(SndGetTypeVolumeMb(2), -193) << "the start fade ends at full level";
    // The fade is linear in volume, not in millibels: after 40 of 400 ms toward 0.5 the level is 1
    // - 0.5 * 40 / 400 = 0.95.
    SndFadeTypeVolume(2, 0.5f, 400);
    const struct {
        uint32_t afterMs;
        float linear;
    } steps[] = {{40, 0.95f}, {200, 0.75f}, {400, 0.5f}, {480, 0.5f}};
    uint32_t start = SndTestNow();
    for (const auto& step : steps) {
        // Frames of 40 ms land exactly on the listed times, which are multiples of 40. The last
        // time lies past the end of the fade and shows that the level stays.
        while (SndTestNow() - start < step.afterMs)
            Frames(1, 40);
        EXPECT_EQ(SndGetTypeVolumeMb(2), SndToMillibels(step.linear) - 193)
            << "after " << step.afterMs << " ms";
    }
    SndSetMasterVolume(0.5f);
    Frames(1, 40);
    EXPECT_EQ(SndGetTypeVolumeMb(0), SndToMillibels(0.5f) - 193);
    // Type 2 is still faded to 0.5, so the master's 0.5 brings it to 0.25, or -1204 - 193 = -1397.
    // Type 0 has only the master's share.
    EXPECT_EQ(SndGetTypeVolumeMb(2), SndToMillibels(0.25f) - 193);
    SndSetMasterVolume(7.0f);
    Frames(1, 40);
    EXPECT_EQ(SndGetTypeVolumeMb(0), -193) << "master volume is clamped to 1";
}

TEST_F(SndCoreTest, ListenerIgnoresSmallMovesAndTurns) {
    SndSetDevicePref(SND_DEVICE_SMX);
    SndInit(1);
    const float turn10 = 10.0f * 3.14159265f / 180.0f;
    const float turn13 = 13.0f * 3.14159265f / 180.0f;
    // The rows build on each other. The fourth moves only 10 units from 30, too little by itself,
    // so it is the 13 degree turn that lets the new position through. Had the 10 degree turn
    // before it been taken, only 3 degrees would be left.
    const struct {
        SndVector position;
        SndVector forward;
        const char* heard;
    } cases[] = {
        {{20, 0, 0}, {0, 1, 0}, "SetListener(0,0,0)"},  // 400 <= 24 squared
        {{30, 0, 0}, {0, 1, 0}, "SetListener(30,0,0)"}, // 900 > 576
        {{30, 0, 0}, {std::sin(turn10), std::cos(turn10), 0}, "SetListener(30,0,0)"},
        {{20, 0, 0}, {std::sin(turn13), std::cos(turn13), 0}, "SetListener(20,0,0)"},
    };
    for (const auto& c : cases) {
        SndSetListener(&c.position, &c.forward);
        smx.Take();
        Frames(1, 16);
        EXPECT_EQ(smx.Take().front(), c.heard);
    }
}

TEST_F(SndCoreTest, ListenerReachesOtherDevicesAtTheSoftwareInterval) {
    SndSetDevicePref(SND_DEVICE_DSOUND);
    SndInit(1);
    Frames(1, 16);
    ds.Take();
    SndVector position = {100, 0, 0};
    SndVector forward = {0, 1, 0};
    SndSetListener(&position, &forward);
    // Three frames make 90 ms; the fourth makes 120 and is the first past the interval.
    Frames(3, 30);
    EXPECT_EQ(ds.Take(), Calls({"Update", "Update", "Update"})) << "before 100 ms";
    Frames(1, 30);
    EXPECT_EQ(ds.Take(), Calls({"SetListener(100,0,0)", "Update"}));
    Frames(4, 30);
    EXPECT_EQ(ds.Take(), Calls(4, "Update")) << "no listener was given since";
}

TEST_F(SndCoreTest, OptionChangesRestartARunningLayer) {
    SndSetDevicePref(SND_DEVICE_DEFAULT);
    SndInit(1);
    EXPECT_EQ(SndGetDevice(), &smx);
    smx.Take();
    ds.channels2d = 32;
    ds.channels3d = 20;
    SndSetHardware(1);
    EXPECT_EQ(smx.Take(), Calls({"ClearLost", "Shutdown"}));
    EXPECT_EQ(ds.Take(), START) << "hardware voices move to DirectSound";
    EXPECT_EQ(SndGetDevice(), &ds);
    EXPECT_TRUE(SndDeviceHasHardware3d());
    SndSetHardware(1);
    EXPECT_TRUE(ds.Take().empty()) << "an unchanged option restarts nothing";
    ds.initResult = false;
    SndSetForceStereo(1);
    // The first ClearLost and Shutdown close the running device, the second pair cleans up after
    // the Init that failed.
    EXPECT_EQ(ds.Take(), Calls({"ClearLost", "Shutdown", "SetForceStereo(1)", "Init", "ClearLost",
                                "Shutdown"}));
    EXPECT_EQ(Logged(), Calls({"Sound failed to re-initialize"}));
    EXPECT_TRUE(SndIsNullDevice());
}

TEST_F(SndCoreTest, VoiceModeAndSoundLimit) {
    SndSetDevicePref(SND_DEVICE_DSOUND);
    ds.channels2d = 32;
    ds.channels3d = 20;
    SndSetHardware(1);
    SndInit(1);
    EXPECT_EQ(SndGetVoiceMode(), SND_VOICES_HARDWARE);
    EXPECT_EQ(SndGetSoundLimit(), 20u) << "the smaller of 3-D voices and the quality's limit";
    SndSetQuality(0);
    EXPECT_EQ(SndGetSoundLimit(), 20u);
    SndShutdown();
    // With 27 2-D voices the mode is no longer full hardware. The 20 3-D voices then stop
    // counting, and the limit is the 28 of quality 0, which is still set.
    ds.channels2d = 27;
    SndInit(1);
    EXPECT_EQ(SndGetVoiceMode(), SND_VOICES_FEW_HARDWARE);
    EXPECT_EQ(SndGetSoundLimit(), 28u);
    SndSetEax(1);
    SndSetHardware(0);
    EXPECT_EQ(SndGetVoiceMode(), SND_VOICES_SOFTWARE);
    EXPECT_EQ(SndGetEax(), 0) << "software voices have no EAX";
}

TEST_F(SndCoreTest, ParametersAndEvents) {
    EXPECT_EQ(SndGetParam(0x12345678), 0);
    EXPECT_EQ(SndSetParam(0x12345678, 5), 5);
    SndSetParam(0x12345678, -7);
    EXPECT_EQ(SndGetParam(0x12345678), -7);
    SndSetMusicMode(2, 9);
    EXPECT_EQ(SndGetMusicMode(), 2);
    EXPECT_EQ(SndGetParam(SND_PARAM_MUSIC_TRACK), 9);
    EXPECT_EQ(SndMusicGetTrack(), 9);

    // Static so that the handler, which captures nothing, can reach it. It outlives a repeated run
    // of the test and is therefore cleared.
    static std::vector<uintptr_t> raised;
    raised.clear();
    auto handler = [](uintptr_t user) { raised.push_back(user); };
    SndSetEventHandler(handler, 1, 10);
    SndSetEventHandler(handler, 1, 11);
    SndSetEventHandler(handler, 2, 20);
    // Handlers of one event run in the order they were added. Event 3 has none and is ignored, and
    // clearing event 1 removes both of its handlers.
    SndRaiseEvent(1);
    SndRaiseEvent(3);
    SndClearEventHandler(1);
    SndRaiseEvent(1);
    SndRaiseEvent(2);
    EXPECT_EQ(raised, std::vector<uintptr_t>({10, 11, 20}));

    SndShutdown();
    EXPECT_EQ(SndGetParam(0x12345678), 0) << "shutdown frees the parameters";
    SndRaiseEvent(2);
    EXPECT_EQ(raised.size(), 3u) << "and the handlers";
}

TEST_F(SndCoreTest, StartResetsTheMusicKeysAndKeepsTheSwitches) {
    // Parameters may be set before the start: the ASIO switch must survive it, while music mode
    // and track go back to 0.
    SndSetParam(SND_PARAM_ASIO, 1);
    SndSetMusicMode(3, 4);
    SndSetDevicePref(SND_DEVICE_MUTE);
    SndInit(1);
    EXPECT_EQ(SndGetParam(SND_PARAM_ASIO), 1);
    EXPECT_EQ(SndGetMusicMode(), 0);
    EXPECT_EQ(SndGetParam(SND_PARAM_MUSIC_TRACK), 0);
}
