/*
 * Assembles small byte-code programs, packs them into an in-memory container, runs them and checks
 * what they leave behind. Value checks go through Eval, which runs a program once and reads the
 * global parameter it exported to. Other tests keep a Script alive and look at its context and at
 * what Run returns: the milliseconds to wait, or 0 once the script has ended. The last test plays
 * a script file through the sound system, frame by frame, until its children and then the script
 * are gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/rtl/rand.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndscripttest.h"
#include "engine/sound/sndtest.h"

namespace {

constexpr uint32_t OUT = 0x7E570001; // global parameter the test programs export to

// Owns the code object and the context that runs it. The container text and the riff handle live
// only inside the constructor. Don't copy an instance: each copy would close the same two handles.
class Script {
public:
    explicit Script(const SndScriptAsm& program, const std::vector<std::u16string>& strings = {},
                    uint32_t flags = 0) {
        std::string file = SndScriptFile(strings, program.code);
        HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
        code = SndScriptCodeCreate(nullptr, riff);
        HandleClose(riff);
        SndVector origin = {0, 0, 0};
        context = SndScriptContextCreate(code, &origin, 0, flags);
    }
    ~Script() {
        HandleClose(context);
        HandleClose(code);
    }
    uint32_t Run() { return SndScriptRun(context); }

    HSndScriptCode code;
    HSndScriptContext context;
};

// Runs a program once and reads what it exported.
int32_t Eval(const SndScriptAsm& program) {
    // The marker shows a program that never got to its export; without it Eval would return what
    // the previous program left in the parameter.
    SndSetParam(OUT, -12345);
    Script script(program);
    script.Run();
    return SndGetParam(OUT);
}

} // namespace

class SndScriptTest : public SndTest {};

// With no bytes SndScriptFile writes no code chunk, so this also covers a container without code.
// The result stays -1 because no SetResult ran.
TEST_F(SndScriptTest, EmptyCodeEndsAtOnce) {
    SndScriptAsm none;
    Script script(none);
    EXPECT_EQ(script.Run(), 0u);
    EXPECT_EQ(SndScriptGetPc(script.context), SND_SCRIPT_ENDED);
    EXPECT_EQ(SndScriptGetResult(script.context), -1);
}

TEST_F(SndScriptTest, ArithmeticStackAndVariables) {
    struct Case {
        const char* what;
        SndScriptAsm program;
        int32_t expected;
    };
    // Jump targets are byte offsets into the code. A Push takes 5 bytes, a jump 3, an Export 6 and
    // End 1, so the second branch of the jump cases starts at 5 + 3 + 5 + 6 + 1 = 20. On the
    // emptied stack both operands of Add read entry 0, which still holds 77, hence 154.
    const Case cases[] = {
        {"add", SndScriptAsm().Push(40).Push(2).Op(SndScriptOp::Add).Export(OUT), 42},
        {"subtract", SndScriptAsm().Push(40).Push(2).Op(SndScriptOp::Subtract).Export(OUT), 38},
        {"less", SndScriptAsm().Push(-3).Push(2).Op(SndScriptOp::Less).Export(OUT), 1},
        {"not less", SndScriptAsm().Push(2).Push(2).Op(SndScriptOp::Less).Export(OUT), 0},
        {"equal", SndScriptAsm().Push(7).Push(7).Op(SndScriptOp::Equal).Export(OUT), 1},
        {"differ", SndScriptAsm().Push(7).Push(7).Op(SndScriptOp::NotEqual).Export(OUT), 0},
        {"variable",
         SndScriptAsm()
             .Push(9)
             .Var(SndScriptOp::StoreVariable, 5)
             .Op(SndScriptOp::Discard)
             .Var(SndScriptOp::PushVariable, 5)
             .Export(OUT),
         9},
        {"variable 40 is 0",
         SndScriptAsm()
             .Push(9)
             .Var(SndScriptOp::StoreVariable, 40)
             .Op(SndScriptOp::Discard)
             .Var(SndScriptOp::PushVariable, 0)
             .Export(OUT),
         9},
        {"empty stacks fall back on entry 0",
         SndScriptAsm().Push(77).Op(SndScriptOp::Discard).Op(SndScriptOp::Add).Export(OUT), 154},
        {"full stack drops",
         [] {
             // Export pushes its key first and so needs a free slot. Without the Discard the key
             // would be dropped as well and 31 would be taken for it.
             SndScriptAsm a;
             for (int i = 0; i < 33; ++i)
                 a.Push(i);
             a.Op(SndScriptOp::Discard); // leaves 30 on top: 32 was dropped, 31 popped
             return a.Export(OUT);
         }(),
         30},
        {"jump if zero",
         SndScriptAsm()
             .Push(0)
             .Jump(SndScriptOp::JumpIfZero, 20)
             .Push(1)
             .Export(OUT)
             .Op(SndScriptOp::End)
             .Push(2)
             .Export(OUT),
         2},
        {"jump if not zero",
         SndScriptAsm()
             .Push(0)
             .Jump(SndScriptOp::JumpIfNotZero, 20)
             .Push(1)
             .Export(OUT)
             .Op(SndScriptOp::End)
             .Push(2)
             .Export(OUT),
         1},
        {"script parameter",
         SndScriptAsm()
             .Push(5)
             .Push(99)
             .Op(SndScriptOp::SetScriptParam)
             .Push(99)
             .Op(SndScriptOp::PushScriptParam)
             .Export(OUT),
         5},
        {"missing script parameter",
         SndScriptAsm().Push(98).Op(SndScriptOp::PushScriptParam).Export(OUT), 0},
        {"global parameter",
         SndScriptAsm()
             .Push(int32_t(SND_PARAM_MUSIC_TRACK))
             .Op(SndScriptOp::PushGlobalParam)
             .Export(OUT),
         6},
        {"track bit", SndScriptAsm().Push(2).Op(SndScriptOp::TestMusicTrack).Export(OUT), 4},
        {"unique random of one value",
         SndScriptAsm().Push(5).Push(5).Push(5).Op(SndScriptOp::UniqueRandom).Export(OUT), 5},
    };
    // Two cases read this track number: one expects it back unchanged, the other tests bit 2 of 6
    // (binary 110) and expects the masked value 4, not 1.
    SndSetParam(SND_PARAM_MUSIC_TRACK, 6);
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.program), c.expected) << c.what;
}

TEST_F(SndScriptTest, RandomsStayInTheirRange) {
    for (int i = 0; i < 50; ++i) {
        int32_t r = Eval(SndScriptAsm().Push(-3).Push(4).Op(SndScriptOp::Random).Export(OUT));
        EXPECT_GE(r, -3);
        EXPECT_LE(r, 4);
        // c pushed first, then b and a: extreme bounds must not overflow.
        int32_t wide = Eval(SndScriptAsm()
                                .Push(0)
                                .Push(INT32_MAX)
                                .Push(INT32_MIN)
                                .Op(SndScriptOp::UniqueRandom)
                                .Export(OUT));
        EXPECT_NE(wide, 0) << "the whole range, without its third value";
        int32_t u =
            Eval(SndScriptAsm().Push(1).Push(3).Push(1).Op(SndScriptOp::UniqueRandom).Export(OUT));
        EXPECT_NE(u, 1) << "UniqueRandom avoids its third value";
        EXPECT_GE(u, 1);
        EXPECT_LE(u, 3);
    }
}

// A run that hits Wait returns the time to wait. Asking for 0 or less gives 1, because a return
// value of 0 already means that the script has ended; 400000 is cut to the upper limit of 300000.
TEST_F(SndScriptTest, WaitsAreClamped) {
    const struct {
        int32_t asked;
        uint32_t waited;
    } cases[] = {{0, 1}, {-5, 1}, {250, 250}, {300000, 300000}, {400000, 300000}};
    for (const auto& c : cases) {
        Script script(SndScriptAsm().Push(c.asked).Op(SndScriptOp::Wait).Push(3).Export(OUT));
        SndSetParam(OUT, 0);
        EXPECT_EQ(script.Run(), c.waited) << "wait " << c.asked;
        EXPECT_EQ(SndGetParam(OUT), 0) << "nothing after the wait ran yet";
        EXPECT_EQ(script.Run(), 0u);
        EXPECT_EQ(SndGetParam(OUT), 3) << "the next run goes on after the wait";
    }
}

// The program jumps back to offset 0 without a Wait, so it never gives up control itself. Run has
// to stop it and mark it as ended, or this test would hang.
TEST_F(SndScriptTest, ARunStopsAtItsBudget) {
    SndScriptAsm loop;
    loop.Var(SndScriptOp::PushVariable, 1)
        .Push(1)
        .Op(SndScriptOp::Add)
        .Var(SndScriptOp::StoreVariable, 1)
        .Op(SndScriptOp::Discard)
        .Jump(SndScriptOp::Jump, 0);
    Script script(loop);
    EXPECT_EQ(script.Run(), 0u);
    EXPECT_EQ(SndScriptGetPc(script.context), SND_SCRIPT_ENDED);
}

TEST_F(SndScriptTest, MalformedCodeEndsTheScript) {
    using Op = SndScriptOp;
    // SND_SCRIPT_OPS is the number of opcodes and so the first value that is not one.
    const SndScriptAsm programs[] = {
        SndScriptAsm().Byte(SND_SCRIPT_OPS),                  // no such opcode
        SndScriptAsm().Byte(255).Byte(0).Byte(0),             // nor this one
        SndScriptAsm().Op(Op::PushImmediate).Byte(1).Byte(2), // an immediate cut short
        SndScriptAsm().Jump(Op::Jump, 0xFFFF),                // a jump past the end
        SndScriptAsm().Op(Op::JumpIfZero),                    // a jump without its target
        SndScriptAsm().Op(Op::PushVariable),                  // a variable load without its index
        // children of strings that do not exist
        SndScriptAsm().Op(Op::PlaySound).Op(Op::PlaySound).Op(Op::PlaySound),
        // music and settings from an empty stack
        SndScriptAsm()
            .Op(Op::StartMusic)
            .Op(Op::SetCategory)
            .Op(Op::Set3dMode)
            .Op(Op::FadeTypeVolume)
            .Op(Op::FadeOcclusion),
    };
    for (const SndScriptAsm& program : programs) {
        Script script(program);
        EXPECT_EQ(script.Run(), 0u);
        EXPECT_EQ(script.Run(), 0u);
    }
}

TEST_F(SndScriptTest, RandomCodeNeverFaults) {
    // The fixed seed yields the same programs on each test run, so the program number in a failure
    // message is enough to find the bytes again.
    CRandom random(77);
    for (int program = 0; program < 2000; ++program) {
        SndScriptAsm code;
        uint32_t length = random.NextRange(0, 64);
        for (uint32_t i = 0; i < length; ++i) {
            // Mostly valid opcodes, so that runs get past the first byte.
            uint32_t pick = random.NextRange(0, 9);
            code.Byte(
                uint8_t(pick ? random.NextRange(0, SND_SCRIPT_OPS - 1) : random.NextRange(0, 255)));
        }
        Script script(code, {u"a.pcm"});
        // Later runs go on behind a Wait, so code that the first run did not reach gets its turn.
        for (int run = 0; run < 4; ++run)
            ASSERT_LE(script.Run(), SND_SCRIPT_MAX_WAIT) << "program " << program;
    }
}

// Each script here ends in a Wait, which stops the run before the script ends, so the description
// it built up can be read from the context.
TEST_F(SndScriptTest, DescriptionsFollowTheOpcodes) {
    {
        // Pan is given in hundredths, so 250 means 2.5. The 3D mode is set after the pan and must
        // still lose against it.
        Script script(SndScriptAsm()
                          .Push(250)
                          .Op(SndScriptOp::SetPan)
                          .Push(2)
                          .Op(SndScriptOp::Set3dMode)
                          .Op(SndScriptOp::Wait));
        script.Run();
        const SndPlayInfo* info = SndScriptGetInfo(script.context);
        EXPECT_EQ(info->pan, -1.0f) << "2.5 is out of range: the lower bound";
        EXPECT_EQ(info->flags & 0x1C00, 0u) << "a panned sound is not positional";
        EXPECT_TRUE(info->flags & SND_FLAG_PAN_CONTROL);
    }
    {
        // With the top flag bit given to the context, SetLoop with 0 must leave the looping flag
        // clear, while the 3D mode still sets its three bits.
        Script script(SndScriptAsm()
                          .Push(2)
                          .Op(SndScriptOp::Set3dMode)
                          .Push(0)
                          .Op(SndScriptOp::SetLoop)
                          .Op(SndScriptOp::Wait),
                      {}, 0x80000000);
        script.Run();
        const SndPlayInfo* info = SndScriptGetInfo(script.context);
        EXPECT_EQ(info->flags & 0x1C00, 0x1C00u);
        EXPECT_FALSE(info->flags & SND_FLAG_LOOPING) << "handle-less scripts never loop forever";
    }
    {
        // VolumeKey takes a time and a level. The first key, at 400, gets a second key with the
        // same level at time 0, so the envelope has a value from the start. The key at 100 lies
        // before the last one and is not added.
        Script script(SndScriptAsm()
                          .Push(400)
                          .Push(-600)
                          .Op(SndScriptOp::VolumeKey)
                          .Push(100)
                          .Push(-300)
                          .Op(SndScriptOp::VolumeKey)
                          .Push(50)
                          .Push(50)
                          .Op(SndScriptOp::SetVolume)
                          .Push(7)
                          .Op(SndScriptOp::SetDistanceScale)
                          .Op(SndScriptOp::Wait));
        script.Run();
        const SndPlayInfo* info = SndScriptGetInfo(script.context);
        ASSERT_EQ(info->volumeEnvelope.count, 2u)
            << "a late first key gets a key at 0; an earlier key is dropped";
        EXPECT_EQ(info->volumeEnvelope.keys[0].time, 0u);
        EXPECT_EQ(info->volumeEnvelope.keys[0].mb, -600);
        EXPECT_EQ(info->volumeEnvelope.keys[1].time, 400u);
        // Volume 50 of 100 is half the amplitude: 2000 * log10(0.5) is -602.06, cut to -602
        // millibels. The distance 7 comes out multiplied by 12.
        EXPECT_EQ(info->volumeOffsetA, -602);
        EXPECT_EQ(info->distanceScale, 84.0f);
        EXPECT_TRUE(info->flags & SND_FLAG_VOLUME_ENVELOPE);
    }
}

TEST_F(SndScriptTest, ResultsAndEvents) {
    static int raised;
    raised = 0;
    SndSetEventHandler([](uintptr_t) { ++raised; }, 0x55, 0);
    Script script(SndScriptAsm()
                      .Push(3)
                      .Op(SndScriptOp::SetResult)
                      .Push(0x55)
                      .Op(SndScriptOp::RaiseEvent)
                      .Op(SndScriptOp::Wait));
    script.Run();
    EXPECT_EQ(SndScriptGetResult(script.context), 3);
    EXPECT_TRUE(SndScriptTakeResultFlag(script.context));
    EXPECT_FALSE(SndScriptTakeResultFlag(script.context));
    EXPECT_EQ(raised, 1);
    SndScriptReset(script.context);
    EXPECT_EQ(SndScriptGetPc(script.context), 0u);
}

class SndScriptPlayTest : public SndMemTest {};

TEST_F(SndScriptPlayTest, ScriptsPlayTheirChildrenUntilTheyEnd) {
    WriteTestFile("snd_child.pcm", PcmBytes(3000));
    SndScriptAsm program;
    program.Push(0)
        .Op(SndScriptOp::PlaySound)
        .Push(0)
        .Op(SndScriptOp::PlaySound)
        .Op(SndScriptOp::WaitForChildren)
        .Push(1)
        .Export(OUT);
    // The script names its sounds relative to its own folder.
    std::u16string path =
        WriteTestFile("snd_script.scr", SndScriptFile({u"snd_child.pcm"}, program.code));
    SndSetParam(OUT, 0);
    HSound sound = SndPlay(path.c_str(), 2);
    Settle();
    ASSERT_TRUE(SndIsActive(sound));
    EXPECT_EQ(SndGetStat(SND_STAT_SCRIPTED), 1u);
    Frames(1, 40); // the script runs and starts its two children
    Settle();
    // StartScript took the script's own sound out of the active list, so it is not counted here.
    EXPECT_EQ(SndActiveCount(), 2u) << "the children";
    for (CMemDev::Sound* buffer : mem.sounds)
        buffer->playing = false;
    // The end of the children is noticed some frames later; the limit of 40 rounds keeps a script
    // that never ends from hanging the test.
    for (int i = 0; i < 40 && SndIsActive(sound); ++i)
        Frames(1, 100);
    EXPECT_EQ(SndGetParam(OUT), 1) << "the script went on once its children ended";
    EXPECT_FALSE(SndIsActive(sound)) << "and ended with them";
    HandleClose(sound);
}
