/*
 * Renders small networks of DSP units block by block and checks the samples, the read counts and
 * the shape of the graph that result. A test wires mixers and generators under the root, lets the
 * queued connections take effect either through flushDspCommands or through the next mixBlock, and
 * then inspects the outcome. Calls such as connectNow skip that queue, so their refusals come back
 * directly. Blocks build on one another inside a test: generators carry on from the frame they
 * reached, and fades are already over by the second block. The later tests turn to unit
 * descriptions, parameter access and the choice between passing an input through and mixing it.
 */
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Smx;

namespace {

// Renders one block and returns it interleaved, so channel ch of frame f is at f *
// m_outputChannels + ch. Callers also use it just to move the network on by a block. The check is
// an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<float> Mix(TestNetwork& network, uint32_t frames) {
    std::vector<float> out(frames * uint32_t(network.system.m_outputChannels));
    EXPECT_EQ(network.system.mixBlock(out.data(), frames), ResultOk);
    return out;
}

// Counts the debug callbacks and keeps the code of the latest one.
struct LoopLog {
    int calls = 0;
    int code = 0;
};

// Lives at namespace scope because the callback is a plain function and cannot capture a local. It
// has to be cleared before the callback is installed.
LoopLog s_loopLog;

void RecordLoop(void*, int code, uintptr_t, const void*) {
    ++s_loopLog.calls;
    s_loopLog.code = code;
}

} // namespace

TEST(SmxDsp, UnitWithoutInputsIsSilentAndCountsAsNothing) {
    TestNetwork network;
    DSPI* empty = MakeMixer(network.system);
    ASSERT_EQ(network.root->addInput(empty, nullptr), ResultOk);
    // Filled with ones so that the zeros checked below must have been written by mixBlock. The 64
    // floats are 32 stereo frames.
    std::vector<float> out(64, 1.0f);
    ASSERT_EQ(network.system.mixBlock(out.data(), 32), ResultOk);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(empty->flags() & DSP_SILENT) << "a unit with nothing to give was not marked silent";
}

TEST(SmxDsp, MixesInputsThroughDefaultMatricesAfterTheFadeIn) {
    TestNetwork network;
    TestGenerator a, b;
    a.base = 0.25f;
    b.base = 0.5f;
    DSPI* mixer = MakeMixer(network.system);
    network.root->addInput(mixer, nullptr);
    mixer->addInput(MakeGenerator(network.system, &a, 1), nullptr);
    mixer->addInput(MakeGenerator(network.system, &b, 1), nullptr);
    // 200 frames reach well past the fade, so a single block shows its start, its middle and the
    // steady level, which is 0.75 * 0.7071, or about 0.530.
    const std::vector<float> out = Mix(network, 200);
    // Mono into stereo at the centre: constant power, sqrt(0.5) on each side.
    const float expected = (0.25f + 0.5f) * std::sqrt(0.5f);
    // The first frame is mixed before the gains take their first step, so it still has the
    // starting gain of zero.
    EXPECT_NEAR(out[0], 0.0f, 1e-6) << "a new connection did not fade in from silence";
    // Index 64 is the left sample of frame 32, where the level must still be on its way up.
    EXPECT_LT(out[2 * 32], expected);
    // From frame 64 on the gains must have landed, which bounds the length of the ramp from above.
    for (int frame = 64; frame < 200; ++frame) {
        ASSERT_NEAR(out[frame * 2], expected, 1e-5) << "frame " << frame;
        ASSERT_NEAR(out[frame * 2 + 1], expected, 1e-5) << "frame " << frame;
    }
}

TEST(SmxDsp, SingleIdentityInputPassesThroughWithoutAFade) {
    TestNetwork network;
    TestGenerator stereo;
    stereo.base = 0.3f;
    DSPI* generator = MakeGenerator(network.system, &stereo, 2);
    network.root->addInput(generator, nullptr);
    const std::vector<float> out = Mix(network, 16);
    EXPECT_FLOAT_EQ(out[0], 0.3f) << "a pass-through input was faded in";
    // The second channel of the generator reads 0.001 above the first, so this also shows that the
    // two channels were not swapped or blended.
    EXPECT_FLOAT_EQ(out[1], 0.301f);
}

TEST(SmxDsp, SharedUnitIsReadOncePerBlockAndKeepsPrivateMemory) {
    TestNetwork network;
    TestGenerator shared;
    shared.step = 0.001f;
    DSPI* generator = MakeGenerator(network.system, &shared, 2);
    DSPI* left = MakeMixer(network.system, "left");
    DSPI* right = MakeMixer(network.system, "right");
    network.root->addInput(left, nullptr);
    network.root->addInput(right, nullptr);
    // Both mixers read the same generator, so its output has to outlive the first reader's turn
    // within the block.
    left->addInput(generator, nullptr);
    right->addInput(generator, nullptr);
    std::vector<float> out = Mix(network, 100);
    EXPECT_EQ(shared.reads, 1) << "a unit read by two units ran twice in one block";
    // Both readers saw the same frames: the root holds twice the generator after the fade.
    EXPECT_NEAR(out[99 * 2], 2 * (0.1f + 0.001f * 99), 1e-5);
    // The samples are dropped here; the call moves the generator on to frames 100 to 199 and gives
    // the second read to count.
    Mix(network, 100);
    EXPECT_EQ(shared.reads, 2);
    // Dropping one reader frees the private memory and points the unit back at its depth buffer.
    ASSERT_EQ(right->disconnectNow(generator, nullptr, true), ResultOk);
    float* depthBuffer = nullptr;
    network.system.depthBuffer(generator->depth(), &depthBuffer);
    EXPECT_EQ(generator->outputBuffer(), depthBuffer);
    out = Mix(network, 100);
    // The third block covers frames 200 to 299, so its last frame is 0.1 + 0.299 = 0.399. It is
    // not doubled, as one path to the root remains.
    EXPECT_NEAR(out[99 * 2], 0.1f + 0.001f * 299, 1e-5);
}

TEST(SmxDsp, ConnectionsThatWouldCloseALoopOrFeedTheRootAreRefused) {
    TestNetwork network;
    DSPI* a = MakeMixer(network.system, "a");
    DSPI* b = MakeMixer(network.system, "b");
    DSPI* c = MakeMixer(network.system, "c");
    network.root->addInput(a, nullptr);
    a->addInput(b, nullptr);
    b->addInput(c, nullptr);
    // The chain root, a, b, c must be in place before the direct calls below, otherwise there
    // would be no loop to detect.
    network.system.flushDspCommands(true);
    s_loopLog = {};
    Global().debugCallback = RecordLoop;
    // Making a an input of c would close the ring a, b, c. The next call tries the shortest loop,
    // a unit feeding itself.
    EXPECT_EQ(c->connectNow(a, true, nullptr, nullptr, true), ResultDspNotReady);
    EXPECT_EQ(c->connectNow(c, true, nullptr, nullptr, true), ResultDspNotReady);
    // Uninstalled before the remaining refusals, so the count of two covers just the pair above.
    Global().debugCallback = nullptr;
    EXPECT_EQ(s_loopLog.calls, 2);
    EXPECT_EQ(s_loopLog.code, 3);
    // Starts at -1 so that a zero can come from nowhere but the call.
    int count = -1;
    c->getInputCount(&count, true);
    EXPECT_EQ(count, 0) << "a refused connection changed the graph";
    EXPECT_EQ(a->connectNow(network.root, false, nullptr, nullptr, true), ResultDspNotReady);
    // Queued: the refusal happens at the flush and the connection goes back to the pool.
    c->addInput(a, nullptr);
    network.system.flushDspCommands(true);
    c->getInputCount(&count, true);
    EXPECT_EQ(count, 0);
}

TEST(SmxDsp, RemoveSplicesOrDrops) {
    TestNetwork network;
    DSPI* top = MakeMixer(network.system, "top");
    DSPI* middle = MakeMixer(network.system, "middle");
    DSPI* bottom = MakeMixer(network.system, "bottom");
    DSPI* other = MakeMixer(network.system, "other");
    network.root->addInput(top, nullptr);
    top->addInput(middle, nullptr);
    middle->addInput(bottom, nullptr);
    network.system.flushDspCommands(true);
    // The middle unit has exactly one input and one output, which is the case where removal joins
    // its neighbours: top must then read bottom directly.
    ASSERT_EQ(middle->remove(), ResultOk);
    DSPI* input = nullptr;
    ASSERT_EQ(top->getInput(0, &input, nullptr, true), ResultOk);
    EXPECT_EQ(input, bottom) << "removing a unit with one input and one output did not join them";
    int count = 0;
    middle->getOutputCount(&count, true);
    EXPECT_EQ(count, 0);
    // After the splice top already has bottom as an input, so this second input makes its removal
    // ambiguous. That is the case where connections are dropped instead of joined.
    top->addInput(other, nullptr);
    network.system.flushDspCommands(true);
    ASSERT_EQ(top->remove(), ResultOk);
    top->getInputCount(&count, true);
    EXPECT_EQ(count, 0) << "a unit with two inputs kept connections";
    network.root->getInputCount(&count, true);
    EXPECT_EQ(count, 0);
}

TEST(SmxDsp, InsertPlacesAUnitBetweenTargetAndInput) {
    TestNetwork network;
    TestGenerator source;
    DSPI* generator = MakeGenerator(network.system, &source, 2);
    DSPI* effect = MakeMixer(network.system, "effect");
    network.root->addInput(generator, nullptr);
    network.system.flushDspCommands(true);
    // Index 0 names the root's existing input. The root, generator chain becomes root, effect,
    // generator, and the flush after it is needed before the graph can be read back.
    ASSERT_EQ(network.root->insert(effect, 0, nullptr), ResultOk);
    network.system.flushDspCommands(true);
    DSPI* input = nullptr;
    network.root->getInput(0, &input, nullptr, true);
    EXPECT_EQ(input, effect);
    effect->getInput(0, &input, nullptr, true);
    EXPECT_EQ(input, generator);
    EXPECT_TRUE(effect->flags() & DSP_INSERTED);
    EXPECT_TRUE(effect->flags() & DSP_ACTIVE);
}

TEST(SmxDsp, IdleMarksApplyAtTheNextBlockAndSkipTheUnit) {
    TestNetwork network;
    TestGenerator source;
    DSPI* generator = MakeGenerator(network.system, &source, 2);
    network.root->addInput(generator, nullptr);
    Mix(network, 10);
    generator->setIdle(true, false);
    EXPECT_FALSE(generator->flags() & DSP_IDLE) << "a pending idle applied before the block ended";
    Mix(network, 10);
    EXPECT_TRUE(generator->flags() & DSP_IDLE);
    // Taken after the block that applied the mark, so the test does not depend on whether that
    // block still read the generator.
    const int reads = source.reads;
    const std::vector<float> out = Mix(network, 10);
    EXPECT_EQ(source.reads, reads) << "an idle unit was read";
    EXPECT_EQ(out[0], 0.0f);
    generator->setIdle(false, false);
    Mix(network, 10);
    // The block right after the mark is cleared must read the unit again, exactly once.
    EXPECT_EQ(source.reads, reads + 1);
}

TEST(SmxDsp, ChainsDeeperThanTheDepthBuffersAreRefused) {
    TestNetwork network(2, 2, 5, 16);
    DSPI* last = network.root;
    int made = 0;
    Result result = ResultOk;
    // The bound of 130 lies beyond the depth limit, so the loop is meant to end through the
    // refusal and not by running out.
    for (; made < 130; ++made) {
        DSPI* next = MakeMixer(network.system);
        result = last->connectNow(next, true, nullptr, nullptr, true);
        if (result != ResultOk) {
            // The refused unit never joined the chain, so it is released by hand. The variable
            // last stays on the deepest unit that was accepted.
            next->release(true);
            break;
        }
        last = next;
    }
    EXPECT_EQ(result, ResultDspNotReady);
    // The root holds depth 0, so 127 further units fill depths 1 to 127 and the next one is
    // refused.
    EXPECT_EQ(made, DSP_MAX_DEPTH - 1) << "depths run 0..127";
    EXPECT_EQ(last->depth(), DSP_MAX_DEPTH - 1);
    // A block is rendered through the full chain as well, since accepting the deepest unit is of
    // use only if it can also be mixed. 32 floats hold 16 stereo frames.
    std::vector<float> out(32);
    EXPECT_EQ(network.system.mixBlock(out.data(), 16), ResultOk);
}

TEST(SmxDsp, SoundCardConvertsToTheOutputFormat) {
    TestNetwork network(2, 2, 2);
    TestGenerator source;
    source.base = 0.5f;
    network.root->addInput(MakeGenerator(network.system, &source, 2), nullptr);
    int16_t out[2 * 20] = {};
    ASSERT_EQ(network.system.mixBlock(out, 20), ResultOk);
    // 0.5 * 32768 gives 16384. The other channel, 0.501 * 32768 = 16416.77, is expected truncated
    // to 16416 and not rounded up.
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], int16_t(0.501f * 32768));
    // The clock counts frames, not samples: 20 and not 40.
    EXPECT_EQ(network.system.m_dspClock.load(), 20u);
}

TEST(SmxDsp, DescriptionChecksAndParameters) {
    TestNetwork network;
    struct Case {
        int kind;
        int channels;
        Result result;
    };
    const Case cases[] = {{0, 7, ResultTooManyChannels}, {0, -1, ResultInvalidParam},
                          {2, 1, ResultFormat},          {6, 1, ResultFormat},
                          {8, 0, ResultInvalidParam},    {0, 0, ResultOk}};
    for (const Case& c : cases) {
        DSPUnitDescription description = MixerDescription("x");
        description.kind = c.kind;
        description.channels = c.channels;
        // Starts null so that a refused creation leaves nothing to release below.
        DSPI* unit = nullptr;
        EXPECT_EQ(DspCreate(&network.system, &description, &unit), c.result) << "kind " << c.kind;
        if (unit)
            unit->release(true);
    }
    // Static, because the lambdas below become plain function pointers and may not capture. The
    // parameter table is static too, as the description holds a pointer to it.
    static float s_value = 0;
    static const DSPParameterInfo s_parameters[] = {{0.0f, 10.0f, 1.0f, "gain", "dB", nullptr}};
    DSPUnitDescription description = MixerDescription("with parameters");
    description.parameterCount = 1;
    description.parameters = s_parameters;
    description.setParameter = [](DSPCallbackState*, int, float value) -> Result {
        s_value = value;
        return ResultOk;
    };
    description.getParameter = [](DSPCallbackState*, int, float* value, char* text) -> Result {
        *value = s_value;
        // Sixteen characters and a terminator, far more than the five bytes the caller offers
        // below. The caller must receive "a lo", four characters plus the terminator.
        std::strcpy(text, "a long text here");
        return ResultOk;
    };
    DSPI* unit = nullptr;
    ASSERT_EQ(DspCreate(&network.system, &description, &unit), ResultOk);
    // 25 lies above the declared maximum of 10, so the callback must be handed 10. The call still
    // reports success.
    EXPECT_EQ(unit->setParameter(0, 25.0f), ResultOk);
    EXPECT_EQ(s_value, 10.0f) << "the value was not clamped to the parameter's range";
    EXPECT_EQ(unit->setParameter(1, 1.0f), ResultInvalidParam);
    float value = 0;
    char text[5] = {};
    EXPECT_EQ(unit->getParameter(0, &value, text, 5), ResultOk);
    EXPECT_STREQ(text, "a lo");
    EXPECT_EQ(unit->getParameter(1, &value, text, 5), ResultInvalidParam);
    EXPECT_EQ(unit->reset(), ResultNoCodec);

    // The text and the two limits start with values the call would not produce, so the checks
    // below prove that each was written.
    char name[16] = {}, label[16] = {}, about[8] = "unset";
    float minimum = -1, maximum = -1;
    EXPECT_EQ(unit->getParameterInfo(0, name, label, about, 8, &minimum, &maximum), ResultOk);
    EXPECT_STREQ(name, "gain");
    EXPECT_STREQ(label, "dB");
    EXPECT_STREQ(about, "") << "a parameter without a description reads as empty text";
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_EQ(maximum, 10.0f);
    // Each output pointer may be null, for callers that want only some of the fields.
    EXPECT_EQ(unit->getParameterInfo(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), ResultOk);
    EXPECT_EQ(unit->getParameterInfo(1, name, label, about, 8, &minimum, &maximum),
              ResultInvalidParam);
    EXPECT_EQ(unit->getParameterInfo(-1, name, label, about, 8, &minimum, &maximum),
              ResultInvalidParam);
    EXPECT_EQ(unit->showConfigDialog(nullptr, true), ResultNoCodec);
    EXPECT_EQ(unit->setSourceInput(nullptr), ResultDspNotReady) << "only resamplers take a source";
    int32_t rate = 0;
    EXPECT_EQ(unit->setTargetRate(22050), ResultOk);
    EXPECT_EQ(unit->getTargetRate(&rate), ResultOk);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(unit->getTargetRate(nullptr), ResultInvalidParam);
    int marker = 0;
    unit->setUserPointer(&marker);
    EXPECT_EQ(unit->description().userData, &marker);
    unit->release(true);
}

TEST(SmxDsp, BuiltInUnitsAnswerTheirTypeAndDescribeTheirParameters) {
    TestNetwork network;
    DSPI* echo = nullptr;
    ASSERT_EQ(DspCreate(&network.system, EchoDescription(), &echo), ResultOk);
    int typeId = 0;
    EXPECT_EQ(echo->getTypeId(&typeId), ResultOk);
    EXPECT_EQ(typeId, 6);
    EXPECT_EQ(echo->getTypeId(nullptr), ResultInvalidParam);
    int count = 0;
    echo->getParameterCount(&count);
    // An ASSERT, because the lines below index parameter 0.
    ASSERT_GT(count, 0);
    char name[16] = {};
    char about[256] = {};
    float minimum = 0, maximum = 0;
    EXPECT_EQ(echo->getParameterInfo(0, name, nullptr, about, 256, &minimum, &maximum), ResultOk);
    EXPECT_EQ(std::string(name), echo->description().parameters[0].name);
    EXPECT_EQ(std::string(about), echo->description().parameters[0].description);
    EXPECT_LT(minimum, maximum);
    echo->release(true);
}

TEST(SmxDsp, PassThroughOnlyForASingleUnscaledInput) {
    struct Case {
        const char* what;
        bool viaSoundCard; // the input feeds the root directly
        int inputs;
        float volume;
        bool passes;
    };
    const Case cases[] = {
        {"one input at full volume", false, 1, 1.0f, true},
        {"one input at half volume", false, 1, 0.5f, false},
        {"two inputs", false, 2, 1.0f, false},
        {"the sound-card unit with unset levels", true, 1, 1.0f, false},
    };
    // A fresh network for each case, so that no levels or fades carry over from the one before.
    for (const Case& c : cases) {
        TestNetwork network;
        TestGenerator sources[2];
        DSPI* reader = network.root;
        if (!c.viaSoundCard) {
            reader = MakeMixer(network.system);
            network.root->addInput(reader, nullptr);
        }
        // The checks look at the first connection, also in the case with two inputs, where a
        // second one keeps the reader from passing through.
        DSPConnection* first = nullptr;
        for (int i = 0; i < c.inputs; ++i) {
            DSPConnection* made = nullptr;
            reader->addInput(MakeGenerator(network.system, &sources[i], 2), &made);
            if (!i)
                first = made;
        }
        // With a volume of 1 this changes nothing, as setMix returns early on an equal value. Only
        // the half-volume case is affected.
        first->setMix(c.volume);
        Mix(network, 32);
        // A pass-through never gives the connection a matrix.
        EXPECT_EQ(!first->levelsSet(), c.passes) << c.what;
    }
}
