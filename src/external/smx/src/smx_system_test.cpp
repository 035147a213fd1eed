/*
 * Runs whole systems through configuration, init, update, close and release, and checks the plugin
 * registry, the DSP graph, the channel groups and the driver queries along the way. Most tests
 * start from MakeSystem, which picks an output without initialising it, because the settings are
 * refused once init has succeeded. Where the calls made on the output matter, a fake output is
 * registered with the system's plugin factory and selected by its type number. The fake's
 * operations append to one shared list that the test compares with the expected sequence. Several
 * checks rest on process-wide state, such as the count of initialised systems and the clock, so
 * each test has to release what it creates.
 */
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_output_win32.h"

#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_output.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Smx;

namespace {

// The names of the fake operations in the order they ran. All fake outputs share the list, so a
// test clears it just before the stretch it wants to check.
std::vector<std::string> s_calls;

// Succeeds without writing through any of its pointers, so the values the system passed in stay as
// they were.
Result FakeInit(OutputState*, int, uint32_t, int*, int, uint32_t*, uint32_t, int, void*) {
    s_calls.push_back("init");
    return ResultOk;
}
Result FakeClose(OutputState*) {
    s_calls.push_back("close");
    return ResultOk;
}
Result FakeUpdate(OutputState*) {
    s_calls.push_back("update");
    return ResultOk;
}
Result FakeStart(OutputState*) {
    s_calls.push_back("start");
    return ResultOk;
}
Result FakeStop(OutputState*) {
    s_calls.push_back("stop");
    return ResultOk;
}

// Only the operations of the life cycle are filled in; the others stay null from the zeroed
// description, and the caps test relies on that for the driver count. The type is the number
// setOutput later finds the output by, 77 and 78 in these tests.
OutputDescription FakeOutput(int type) {
    OutputDescription description = {};
    description.name = "recording fake";
    description.version = 0x00010100;
    description.init = FakeInit;
    description.close = FakeClose;
    description.update = FakeUpdate;
    description.start = FakeStart;
    description.stop = FakeStop;
    description.type = type;
    return description;
}

// A system on the given output, configured the way the tests can initialise it today.
SystemI* MakeSystem(int outputType) {
    // The caller owns the system and has to release it.
    SystemI* system = nullptr;
    EXPECT_EQ(SystemI::create(&system), ResultOk);
    // This has to precede init, which locks the channel count.
    system->setSoftwareChannels(0);
    EXPECT_EQ(system->setOutput(outputType), ResultOk);
    return system;
}

} // namespace

TEST(SmxSystem, DefaultsOfANewSystem) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    // The defaults are read from a bare object because MakeSystem has already replaced the
    // software channel count with 0, which would hide the default of 64.
    SystemI fresh;
    int rate = 0, channels = 0, maxInputs = 0, method = 0, bits = 0;
    uint32_t format = 0;
    fresh.getSoftwareFormat(&rate, &format, &channels, &maxInputs, &method, &bits);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(format, 2u);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(maxInputs, 6);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(fresh.m_speakerMode, 2);
    EXPECT_EQ(fresh.m_dspBlockLength, 1024u);
    // The ring length is stored as a total, not as a number of blocks, so dividing by the block
    // length of 1024 gives the four buffers.
    EXPECT_EQ(fresh.m_dspRingLength / fresh.m_dspBlockLength, 4u);
    EXPECT_EQ(fresh.m_softwareChannels, 64);
    float doppler = 0, distance = 0, rolloff = 0;
    fresh.get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(doppler, 1.0f);
    EXPECT_EQ(distance, 1.0f);
    EXPECT_EQ(rolloff, 1.0f);
    system->release();
}

TEST(SmxSystem, ConfigurationIsRefusedAfterInit) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    EXPECT_EQ(system->setSoftwareChannels(-1), ResultInvalidParam);
    // A zero block length and a single buffer are both out of range. The accepted call keeps the
    // product, 512 * 3 = 1536, as the ring length.
    EXPECT_EQ(system->setDspBufferSize(0, 4), ResultInvalidParam);
    EXPECT_EQ(system->setDspBufferSize(512, 1), ResultInvalidParam);
    EXPECT_EQ(system->setDspBufferSize(512, 3), ResultOk);
    EXPECT_EQ(system->m_dspRingLength, 1536u);
    // A refused init must leave the system uninitialised and still usable, which the successful
    // init right after it confirms.
    EXPECT_EQ(system->init(4096, 0, nullptr), ResultInvalidParam);
    EXPECT_FALSE(system->initialised());
    ASSERT_EQ(system->init(0, 0, nullptr), ResultOk);
    // From here each setter must return ResultInitialized and change nothing: the block length
    // stays 512 although 256 is asked for below. The driver caps query is refused in the same
    // state.
    EXPECT_EQ(system->setOutput(OUTPUT_NOSOUND), ResultInitialized);
    EXPECT_EQ(system->setSoftwareChannels(8), ResultInitialized);
    EXPECT_EQ(system->setDspBufferSize(256, 4), ResultInitialized);
    EXPECT_EQ(system->setSpeakerMode(5), ResultInitialized);
    uint32_t caps = 0;
    EXPECT_EQ(system->getDriverCaps(0, &caps, nullptr, nullptr, nullptr), ResultInitialized);
    EXPECT_EQ(system->m_dspBlockLength, 512u) << "a refused change was applied";
    system->release();
}

TEST(SmxSystem, InitUpdateAndCloseDriveTheOutputInOrder) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    const OutputDescription fake = FakeOutput(77);
    ASSERT_EQ(system->pluginFactory()->registerOutput(&fake, nullptr), ResultOk);
    ASSERT_EQ(system->setOutput(77), ResultOk);
    // Drops whatever selecting the output may have recorded, so the list starts with init.
    s_calls.clear();
    ASSERT_EQ(system->init(0, 0, nullptr), ResultOk);
    // The counter is global to the process, so the exact value 1 also requires that no earlier
    // test left a system initialised.
    EXPECT_EQ(Global().initialisedSystems, 1);
    ChannelGroupI* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), ResultOk);
    EXPECT_STREQ(master->name(), "SMX master group");
    DSPI* head = nullptr;
    ASSERT_EQ(system->getDspHead(&head), ResultOk);
    EXPECT_STREQ(head->description().name, "SMX SoundCard Unit");
    system->update();
    system->update();
    ASSERT_EQ(system->close(false), ResultOk);
    const std::vector<std::string> expected = {"init",   "start", "update",
                                               "update", "stop",  "close"};
    EXPECT_EQ(s_calls, expected);
    EXPECT_EQ(Global().initialisedSystems, 0);
    ASSERT_EQ(system->init(0, 0, nullptr), ResultOk);
    // The init just before this is left open on purpose. Clearing the list here leaves only what
    // the second init does: it stops and closes the running output before it initialises and
    // starts it again, and the global count stays at 1.
    s_calls.clear();
    ASSERT_EQ(system->init(0, 0, nullptr), ResultOk) << "a second init";
    EXPECT_EQ(Global().initialisedSystems, 1) << "a re-initialised system was counted twice";
    const std::vector<std::string> again = {"stop", "close", "init", "start"};
    EXPECT_EQ(s_calls, again) << "the first init's output was not closed before the second";
    ASSERT_EQ(system->close(false), ResultOk);
    EXPECT_EQ(Global().initialisedSystems, 0);
    EXPECT_EQ(system->update(), ResultUninitialized);
    system->release();
}

TEST(SmxSystem, FifteenSystemsAndIndexReuse) {
    std::vector<SystemI*> systems;
    for (int i = 0; i < SYSTEM_MAX; ++i) {
        SystemI* system = nullptr;
        ASSERT_EQ(SystemI::create(&system), ResultOk);
        // Indices start at 1 and follow the order of creation, which holds only if no other system
        // is alive when the test begins.
        EXPECT_EQ(system->m_index, i + 1);
        systems.push_back(system);
    }
    // A non-null start value shows that a failed create sets the pointer to null instead of
    // leaving it alone.
    SystemI* extra = reinterpret_cast<SystemI*>(1);
    EXPECT_EQ(SystemI::create(&extra), ResultMemory);
    EXPECT_EQ(extra, nullptr);
    SystemI* fifth = systems[4];
    fifth->release();
    // The released pointer is checked before the next create, because a new system could be given
    // the same address and make it valid again.
    EXPECT_EQ(SystemI::validate(fifth), ResultInvalidHandle);
    SystemI* again = nullptr;
    ASSERT_EQ(SystemI::create(&again), ResultOk);
    // Element 4 had index 5, and with all other places taken that is the only one free.
    EXPECT_EQ(again->m_index, 5) << "the lowest free index was not reused";
    EXPECT_EQ(SystemI::validate(again), ResultOk);
    // Puts the replacement in the released system's place, so the loop below releases each living
    // system exactly once.
    systems[4] = again;
    for (SystemI* system : systems)
        system->release();
    EXPECT_EQ(SystemI::validate(nullptr), ResultInvalidHandle);
}

TEST(SmxSystem, UpdateMeasuresElapsedTimeOnTheManualClock) {
    // The manual clock is set before init so that no time from the real clock gets into the
    // measurement. It starts at 5000 rather than 0, which would expose a first update that
    // measured from zero.
    AudioClockSetManual(true, 5000);
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    ASSERT_EQ(system->init(0, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    ASSERT_EQ(system->update(), ResultOk);
    EXPECT_EQ(system->lastUpdateElapsed(), 0u) << "the first update measured from elsewhere";
    AudioClockAdvance(16);
    system->update();
    EXPECT_EQ(system->lastUpdateElapsed(), 16u);
    AudioClockAdvance(33);
    system->update();
    // Time is counted from the previous update, not from init: a total would give 16 + 33 = 49
    // here.
    EXPECT_EQ(system->lastUpdateElapsed(), 33u);
    system->release();
    // The clock mode outlives the system, so it is switched back for the tests that follow.
    AudioClockSetManual(false, 0);
}

TEST(SmxSystem, RegistrationOrderAndAutomaticOutputChoice) {
    SystemI* system = MakeSystem(OUTPUT_WAVWRITER);
    PluginFactory* factory = system->pluginFactory();
    // The position in this table is the index the factory must return the output at, so adding or
    // moving a registration changes what the test expects. The codec and effect tables below work
    // the same way.
    const char* outputs[] = {"SMX DirectSound Output", "SMX WinMM Output",
                             "SMX WASAPI Output",      "SMX ASIO Output",
                             "SMX OpenAL Output",      "SMX WavWriter Output - Non real-time",
                             "SMX NoSound Output",     "SMX NoSound Output - Non real-time"};
    int count = 0;
    factory->getNumOutputs(&count);
    ASSERT_EQ(count, 8);
    for (int i = 0; i < 8; ++i) {
        const OutputDescription* description = nullptr;
        factory->getOutput(i, &description);
        EXPECT_STREQ(description->name, outputs[i]);
        EXPECT_EQ(description->version, 0x00010100u);
    }
    const char* codecs[] = {"SMX Tag Reader Codec", "SMX Wav Codec", "SMX Raw Codec",
                            "SMX User Reader Codec"};
    factory->getNumCodecs(&count);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
        const CodecDescription* description = nullptr;
        factory->getCodec(i, &description);
        EXPECT_STREQ(description->name, codecs[i]);
    }
    // Type ids do not follow the index: id 19 sits at index 3, between 4 and 5. Code that looks up
    // an effect by index must not take the index for its type.
    const struct {
        const char* name;
        int typeId;
    } effects[] = {
        {"SMX Oscillator", 2},      {"SMX Lowpass", 3},        {"SMX IT Lowpass", 4},
        {"SMX Lowpass Simple", 19}, {"SMX Highpass", 5},       {"SMX Echo", 6},
        {"SMX Flange", 7},          {"SMX Distortion", 8},     {"SMX Normalize", 9},
        {"SMX ParamEQ", 10},        {"SMX Pitch Shifter", 11}, {"SMX Chorus", 12},
        {"SMX Reverb", 13},         {"SMX IT Echo", 16},       {"SMX Compressor", 17},
        {"SFX Reverb", 18},
    };
    factory->getNumDSPs(&count);
    ASSERT_EQ(count, 16) << "the built-in effects are not registered";
    for (int i = 0; i < 16; ++i) {
        const DSPUnitDescription* description = nullptr;
        factory->getDSP(i, &description);
        EXPECT_STREQ(description->name, effects[i].name);
        EXPECT_EQ(description->typeId, effects[i].typeId) << effects[i].name;
    }
    // Forcing the version makes the default output independent of the machine that runs the test.
    OsOverrideVersion(5, 0);
    int none = 0;
    EXPECT_EQ(OutputDefaultType(nullptr), ResultInvalidParam);
    EXPECT_EQ(OutputDefaultType(&none), ResultOk);
    EXPECT_EQ(none, OUTPUT_DSOUND);
    // No output is registered under these type numbers, so selecting them fails.
    for (int type : {1, 3, 11})
        EXPECT_EQ(system->setOutput(type), ResultPluginMissing) << type;
    struct Case {
        int major;
        int type;
    };
    // Autodetection is resolved at once: getOutputType gives the chosen output, DirectSound for
    // major version 5 and WASAPI for 6 and 10.
    for (const Case c : {Case{5, OUTPUT_DSOUND}, Case{6, OUTPUT_WASAPI}, Case{10, OUTPUT_WASAPI}}) {
        OsOverrideVersion(c.major, 0);
        ASSERT_EQ(system->setOutput(OUTPUT_AUTODETECT), ResultOk);
        int type = 0;
        system->getOutputType(&type);
        EXPECT_EQ(type, c.type) << "major version " << c.major;
    }
    OsOverrideVersion(0, 0);
    system->release();
}

TEST(SmxSystem, CommandQueueOverflowFlushesRatherThanLosingEdits) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    ASSERT_EQ(system->init(0, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    ChannelGroupI* master = nullptr;
    system->getMasterChannelGroup(&master);
    // One hundred more connections than DSP_COMMANDS, with no update between them to empty the
    // queue. Each addInput must still succeed, and the final count shows that none was dropped.
    const int units = DSP_COMMANDS + 100;
    for (int i = 0; i < units; ++i) {
        DSPI* unit = nullptr;
        ASSERT_EQ(system->createDspByType(1, &unit), ResultOk);
        ASSERT_EQ(master->head()->addInput(unit, nullptr), ResultOk) << i;
    }
    int count = 0;
    master->head()->getInputCount(&count, true);
    EXPECT_EQ(count, units);
    // The null out pointer is reported ahead of the unknown type: 42 gives ResultInvalidParam here
    // and ResultPluginMissing once there is somewhere to store the unit.
    EXPECT_EQ(system->createDspByType(42, nullptr), ResultInvalidParam);
    DSPI* none = nullptr;
    EXPECT_EQ(system->createDspByType(42, &none), ResultPluginMissing);
    system->release();
}

TEST(SmxSystem, ChannelGroupsFeedTheTargetAndCombineVolume) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    ASSERT_EQ(system->init(0, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    ChannelGroupI* master = nullptr;
    system->getMasterChannelGroup(&master);
    ChannelGroupI* music = nullptr;
    ASSERT_EQ(system->createChannelGroup("a very long group name indeed", &music), ResultOk);
    // The unit's name is cut to 31 characters: 13 for the prefix with its colon and 18 of the
    // group's own name, the last being a space.
    EXPECT_STREQ(music->head()->description().name, "ChannelGroup:a very long group ");
    ASSERT_EQ(master->addGroup(music), ResultOk);
    master->setVolume(0.5f);
    music->setVolume(0.5f);
    // The effective volume is the group's own times its parent's, 0.5 * 0.5 = 0.25, so attaching
    // the group has to come before this check.
    EXPECT_FLOAT_EQ(music->effectiveVolume(), 0.25f);
    EXPECT_EQ(master->release(), ResultInvalidHandle) << "the master group was released";
    SoundGroupI* sounds = nullptr;
    // A sound group may be created without a name.
    ASSERT_EQ(system->createSoundGroup(nullptr, &sounds), ResultOk);
    int playing = -1;
    sounds->getNumPlaying(&playing);
    EXPECT_EQ(playing, 0);
    system->release();
}

TEST(SmxSystem, ReleasedGroupsHandTheirChildrenToTheMaster) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    ASSERT_EQ(system->init(0, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    ChannelGroupI* master = nullptr;
    system->getMasterChannelGroup(&master);
    ChannelGroupI* outer = nullptr;
    ChannelGroupI* inner = nullptr;
    ChannelGroupI* music = nullptr;
    system->createChannelGroup("outer", &outer);
    system->createChannelGroup("inner", &inner);
    system->createChannelGroup("music", &music);
    // Creating a group called "music" also records it in the output, with no further call.
    // Releasing it must clear that pointer again, as the end of the test checks, or the output
    // would keep pointing at a dead group.
    EXPECT_EQ(system->output()->m_musicGroup, music);
    master->addGroup(outer);
    outer->addGroup(inner);
    master->setVolume(0.8f);
    outer->setVolume(0.5f);
    inner->setVolume(0.5f);
    // The volume is multiplied along the whole chain: 0.8 * 0.5 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(inner->effectiveVolume(), 0.2f);
    ASSERT_EQ(outer->release(), ResultOk);
    // With the outer group gone, its factor drops out at once: 0.8 * 0.5 = 0.4.
    EXPECT_EQ(inner->parent(), master);
    EXPECT_FLOAT_EQ(inner->effectiveVolume(), 0.4f) << "own volume times the master's";
    music->release();
    EXPECT_EQ(system->output()->m_musicGroup, nullptr);
    system->release();
}

namespace {

// The full query: it overwrites every value, including the flags, and is the one that supplies the
// three voice counts.
Result HardwareCaps(OutputState*, int, uint32_t* caps, int* minRate, int* maxRate, int* mode,
                    int* twoD, int* threeD, int* total) {
    *caps = 0x10;
    *minRate = 8000;
    *maxRate = 96000;
    *mode = 5;
    *twoD = 16;
    *threeD = 8;
    *total = 24;
    return ResultOk;
}

// The short query only adds a bit to the flags it is given, so its result depends on what was
// stored before it ran.
Result ShortCaps(OutputState*, int, uint32_t* caps) {
    *caps |= 0x80;
    return ResultOk;
}

} // namespace

TEST(SmxSystem, DriverCapsTakeTheFullestOperationAndKeepVoiceCounts) {
    SystemI* system = MakeSystem(OUTPUT_NOSOUND_NRT);
    OutputDescription described = FakeOutput(78);
    described.getDriverHardwareCaps = HardwareCaps;
    described.getDriverCaps = ShortCaps;
    system->pluginFactory()->registerOutput(&described, nullptr);
    ASSERT_EQ(system->setOutput(78), ResultOk);
    uint32_t caps = 0;
    int low = 0, high = 0, mode = 0;
    ASSERT_EQ(system->getDriverCaps(0, &caps, &low, &high, &mode), ResultOk);
    // 0x10 from the full operation combined with 0x80 from the short one. In the reverse order the
    // full operation would overwrite the flags and leave only 0x10.
    EXPECT_EQ(caps, 0x90u) << "the short operation adds to what the full one gave";
    EXPECT_EQ(low, 8000);
    EXPECT_EQ(high, 96000);
    EXPECT_EQ(mode, 5);
    int twoD = 0, threeD = 0, total = 0;
    // The voice counts are not among the results of getDriverCaps; the system keeps them from that
    // query, and they are read here afterwards.
    system->getHardwareChannels(&twoD, &threeD, &total);
    EXPECT_EQ(twoD, 16);
    EXPECT_EQ(threeD, 8);
    EXPECT_EQ(total, 24);
    int count = -1;
    EXPECT_EQ(system->getDriverCount(&count), ResultOk);
    EXPECT_EQ(count, 0) << "an output without a driver count has none";
    system->setOutput(OUTPUT_WAVWRITER);
    // Eight bytes hold seven characters and the terminator, so the name must come back cut and
    // still terminated.
    char name[8];
    ASSERT_EQ(system->getDriverInfo(0, name, sizeof(name)), ResultOk);
    EXPECT_STREQ(name, "smxoutp");
    // Driver 0 is accepted on this output, while index 1 is already out of range.
    EXPECT_EQ(system->getDriverInfo(1, name, sizeof(name)), ResultInvalidParam);
    system->release();
}
