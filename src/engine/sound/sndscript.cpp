/*
 * Runs compiled sound scripts as a small stack machine. SndScriptCodeCreate unpacks a container
 * into a code object that many contexts can share, and SndScriptContextCreate makes the state of
 * one running instance. SndScriptRun executes from the stored program counter until the script
 * waits, ends or uses up its budget, and returns the delay after which the caller must run it
 * again. Setting instructions gather in the context's play description, which the next PlaySound
 * hands to the new child. The random generator is shared by the contexts, so the order in which
 * they run affects what each one draws.
 */
#include "engine/sound/sndscript.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/path.h"
#include "base/rtl/rand.h"
#include "base/rtl/str.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndcat.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndsound.h"

namespace {

constexpr uint32_t CODE_KEY = HandleKey("scod");
constexpr uint32_t CONTEXT_KEY = HandleKey("sctx");
constexpr uint32_t BASE_FLAG_MASK = 0x8001A000;
// One past the last index of MODE_FLAGS, so a test against it also serves as the bounds check for
// that table.
constexpr uint32_t MODE_UNCHOSEN = 3;
constexpr uint32_t MODE_FLAGS[3] = {0, SND_FLAG_POSITIONAL | SND_FLAG_OWN_SCALE,
                                    SND_FLAG_POSITIONAL | SND_FLAG_MOVABLE | SND_FLAG_OWN_SCALE};
constexpr uint32_t RUN_AGAIN_MS = 100;     // children or music still alive
constexpr uint32_t CHILDREN_WAIT_MS = 500; // WaitForChildren
constexpr unsigned PATH_CHARS = 260;

// Operand bytes of each opcode: the variable ops take an index, PushImmediate an i32, the
// jumps a target; the rest none.
constexpr uint8_t OPERAND_BYTES[SND_SCRIPT_OPS] = {1, 1, 4, 0, 0, 0, 0, 2, 2, 2};

// Reference counted: each context holds a reference, and nothing here writes to it once
// SndScriptCodeCreate has filled it. An empty folder means the strings are used as file names
// unchanged.
class CScriptCode final : public CHandleObject {
public:
    std::vector<uint8_t> code;
    std::vector<std::u16string> strings;
    std::u16string folder;
};

// Owns its child handles, its music handle, the envelopes inside info and one reference to the
// code. The destructor gives them all back.
class CScriptContext final : public CHandleObject {
public:
    ~CScriptContext() override;

    CScriptCode* code = nullptr;
    SndPlayInfo info{};
    std::vector<HSound> children;
    HMusic music = nullptr;
    int32_t resultFlag = 0;
    int32_t result = -1;
    uint32_t baseFlags = 0;
    uint32_t mode3d = MODE_UNCHOSEN;
    // Byte offset into the code. SND_SCRIPT_ENDED is larger than a real code length, so an ended
    // script skips the loop in SndScriptRun.
    uint32_t pc = 0;
    uint32_t stackCount = 0;
    int32_t stack[SND_SCRIPT_STACK] = {};
    int32_t variables[SND_SCRIPT_VARIABLES] = {};
    std::unordered_map<uint32_t, int32_t> params;

    // A push onto a full stack is dropped: after 32 entries the 33rd value is lost and the top
    // stays as it was.
    void Push(int32_t value) {
        if (stackCount < SND_SCRIPT_STACK)
            stack[stackCount++] = value;
    }
    // On an empty stack this returns what slot 0 last held, 0 in a fresh context, and leaves the
    // count at 0 instead of letting it wrap.
    int32_t Pop() { return stackCount ? stack[--stackCount] : stack[0]; }
    // An empty stack gains one entry here so that the caller has a slot to write. With only 5 on
    // the stack, Subtract pops 5, then gets the same slot back as its top and leaves 5 - 5 = 0.
    int32_t& Top() {
        if (!stackCount)
            stackCount = 1;
        return stack[stackCount - 1];
    }
    int32_t& Variable(uint8_t index) { return variables[index < SND_SCRIPT_VARIABLES ? index : 0]; }
    // A value out of range becomes the lower bound, not the nearest one: 7 in the range 0 to 4
    // gives 0.
    int32_t RangedPop(int32_t lower, int32_t upper) {
        int32_t v = Pop();
        return v < lower || v > upper ? lower : v;
    }
    // Scripts hold only integers, so fractions arrive as hundredths: 150 means 1.5. The fallback
    // is again the lower bound, so 250 in the range 0.2 to 2.0 gives 0.2.
    float ScaledPop(float lower, float upper) {
        float v = float(Pop()) / 100.0f;
        return v < lower || v > upper ? lower : v;
    }
    void ClearEnvelopes() {
        SndEnvelopeFree(&info.volumeEnvelope);
        SndEnvelopeFree(&info.frequencyEnvelope);
        SndEnvelopeFree(&info.panEnvelope);
    }
    // Only closes the handles. SndScriptStop is the path that first asks the sounds to stop with a
    // fade.
    void CloseChildren() {
        for (HSound child : children)
            HandleClose(child);
        children.clear();
        HandleCloseIfOpen(music);
        music = nullptr;
    }
};

// Starts from the fixed seed 1, so the sequence is the same in each process until SndScriptSeed
// changes it.
CRandom& ScriptRandom() {
    static CRandom s_random(1);
    return s_random;
}

CScriptContext* Context(HSndScriptContext handle) {
    auto* context = HandleLookupAs<CScriptContext>(handle, CONTEXT_KEY);
    ASSERTMSG(context, "context");
    return context;
}

CScriptContext::~CScriptContext() {
    CloseChildren();
    ClearEnvelopes();
    if (code)
        code->Release();
}

// A script may give the bounds in either order, so they are sorted before the draw.
int32_t RandomBetween(int32_t a, int32_t b) {
    int32_t lo = std::min(a, b);
    int32_t hi = std::max(a, b);
    return int32_t(ScriptRandom().NextRange(uint32_t(lo), uint32_t(hi)));
}

// Keys earlier than the envelope's last key are ignored; an envelope that starts late gets
// the same value at time 0 first.
template <class Add> void AddEnvelopeKey(SndEnvelope* envelope, uint32_t time, Add add) {
    // A key at the same time as the last one passes, only earlier ones are dropped.
    if (envelope->count && time < envelope->keys[envelope->count - 1].time)
        return;
    // A first key at 200 ms therefore produces two keys, at 0 and at 200, which hold the value
    // steady until then.
    if (!envelope->count && time)
        add(0u);
    add(time);
}

// Converts by 2000 x log10: 1.0 gives 0 and 0.5 gives -602. The floor below 0.01 also keeps log10
// away from 0, where it has no finite result.
int32_t LinearToMillibels(float v) {
    return v < 0.01f ? SND_MIN_MILLIBELS : int32_t(2000.0f * log10f(v));
}

// Returns false and leaves name unwritten when the index is not in the string table, so callers
// must give up before using it.
bool FileName(CScriptContext* context, int32_t index, char16_t name[PATH_CHARS]) {
    const auto& strings = context->code->strings;
    if (index < 0 || size_t(index) >= strings.size())
        return false;
    if (context->code->folder.empty())
        StrCopy(name, strings[size_t(index)].c_str(), PATH_CHARS);
    else
        PathJoin(name, context->code->folder.c_str(), strings[size_t(index)].c_str(), PATH_CHARS);
    return true;
}

// A bad index returns before anything changes, so music already started by this script keeps its
// handle. Otherwise the new music replaces the old, since a context holds one music handle at a
// time.
void StartMusic(CScriptContext* context, int32_t index, int32_t p1, int32_t p2, int32_t p3) {
    char16_t name[PATH_CHARS];
    if (!FileName(context, index, name))
        return;
    context->info.flags = (context->info.flags & ~0xCu) | SND_TYPE_MUSIC;
    SndMusicSetParams(p1, p2, p3);
    HandleCloseIfOpen(context->music);
    context->music = SndMusicCreate(name, &context->info);
}

void StartChild(CScriptContext* context, int32_t index) {
    SndPlayInfo& info = context->info;
    if ((info.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        info.flags |= SND_FLAG_SCRIPT_MUSIC;
        StartMusic(context, index, 0, 0, 0);
        return;
    }
    // The script has not picked a 3D mode, so the category decides: the one set by SetCategory, or
    // else the default.
    if (context->mode3d == MODE_UNCHOSEN) {
        uint32_t key =
            (info.flags & SND_FLAG_CATEGORY) ? info.categoryKey : SndGetDefaultCategoryKey();
        // The cast turns a negative mode into a large number, so the single comparison below sends
        // both negative and too large modes to 0.
        auto mode = uint32_t(SndGetCategory(key)->mode3d);
        context->mode3d = mode < MODE_UNCHOSEN ? mode : 0;
        info.flags |= MODE_FLAGS[context->mode3d];
    }
    char16_t name[PATH_CHARS];
    if (!FileName(context, index, name))
        return;
    // A sound that fails to start yields no handle and is not recorded. The script simply goes on.
    if (HSound child = SndPlayWithInfo(name, &info))
        context->children.push_back(child);
}

// Draws once and, if the draw equals c, steps upward from it and wraps past the upper bound. For 1
// to 5 with 3 drawn and excluded, a step of 2 gives 5, and a step of 3 gives 6, which wraps to 1.
// The step is always shorter than the range, so it cannot land on c again, except when the bounds
// are equal: then c is the only value and is returned.
int32_t UniqueRandom(int32_t a, int32_t b, int32_t c) {
    int32_t lo = std::min(a, b);
    int32_t hi = std::max(a, b);
    int32_t r = RandomBetween(lo, hi);
    if (r != c)
        return r;
    // In 64 bits: the values come from data and may span the whole 32-bit range.
    int64_t span = std::max<int64_t>(int64_t(hi) - lo - 1, 1);
    int64_t moved = int64_t(r) + RandomBetween(1, int32_t(std::min<int64_t>(span, INT32_MAX)));
    if (moved > hi)
        moved -= int64_t(hi) - lo + 1;
    return int32_t(moved);
}

// What an instruction did: the run goes on or pauses, or the instruction is another stage's.
enum class OpStep { Next, Yield, NotMine };

// The stack, arithmetic, jumps and waits: where the run goes next and whether it pauses.
OpStep RunFlowOp(CScriptContext& c, SndScriptOp op, const uint8_t* operands, uint32_t* next,
                 uint32_t* wait) {
    switch (op) {
    case SndScriptOp::PushVariable:
        c.Push(c.Variable(operands[0]));
        return OpStep::Next;
    case SndScriptOp::StoreVariable:
        c.Variable(operands[0]) = c.Top();
        return OpStep::Next;
    case SndScriptOp::PushImmediate:
        // Assembled byte by byte, low byte first, because an operand can sit at any alignment: 10
        // 27 00 00 in hex is 10000.
        c.Push(int32_t(uint32_t(operands[0]) | uint32_t(operands[1]) << 8 |
                       uint32_t(operands[2]) << 16 | uint32_t(operands[3]) << 24));
        return OpStep::Next;
    case SndScriptOp::Discard:
        c.Pop();
        return OpStep::Next;
    case SndScriptOp::Add: {
        int32_t a = c.Pop();
        // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined:
        // 2147483647 + 1 gives -2147483648.
        c.Top() = int32_t(uint32_t(c.Top()) + uint32_t(a));
        return OpStep::Next;
    }
    // The value pushed first is the left operand: pushing 10 and then 3 leaves 7. Less uses the
    // same order.
    case SndScriptOp::Subtract: {
        int32_t a = c.Pop();
        c.Top() = int32_t(uint32_t(c.Top()) - uint32_t(a));
        return OpStep::Next;
    }
    case SndScriptOp::Less: {
        int32_t a = c.Pop();
        c.Top() = c.Top() < a;
        return OpStep::Next;
    }
    case SndScriptOp::JumpIfZero:
    case SndScriptOp::JumpIfNotZero:
    case SndScriptOp::Jump: {
        // The unconditional jump takes nothing from the stack.
        int32_t a = op == SndScriptOp::Jump ? 0 : c.Pop();
        bool jump = op == SndScriptOp::Jump || (op == SndScriptOp::JumpIfZero ? a == 0 : a != 0);
        // The target is an absolute offset from the start of the code, not relative to this
        // instruction. One at or past the end makes the loop in SndScriptRun stop.
        if (jump)
            *next = uint32_t(operands[0]) | uint32_t(operands[1]) << 8;
        return OpStep::Next;
    }
    case SndScriptOp::End:
        *next = SND_SCRIPT_ENDED;
        // Ending is not a pause: the loop then stops by itself, and SndScriptRun still reports
        // whether sounds or music are left to wait for.
        return OpStep::Next;
    case SndScriptOp::Wait:
        // Clamped rather than refused: a wait of 400,000 waits the longest allowed time.
        {
            // The lower limit of 1 matters because SndScriptRun returns 0 to say that nothing is
            // left to run. A wait of 0 must not look like that.
            int32_t a = c.Pop();
            *wait = uint32_t(std::clamp<int64_t>(a, 1, SND_SCRIPT_MAX_WAIT));
        }
        return OpStep::Yield;
    case SndScriptOp::Random: {
        int32_t a = c.Pop();
        int32_t b = c.Pop();
        c.Push(RandomBetween(a, b));
        return OpStep::Next;
    }
    case SndScriptOp::WaitForChildren:
        // Pausing with the counter still on this instruction makes the next run test it again.
        // DropEndedChildren empties the list at the start of that run, which is what finally lets
        // the script pass.
        if (!c.children.empty() || c.music) {
            *next = c.pc;
            *wait = CHILDREN_WAIT_MS;
            return OpStep::Yield;
        }
        return OpStep::Next;
    case SndScriptOp::Equal: {
        int32_t a = c.Pop();
        c.Top() = c.Top() == a;
        return OpStep::Next;
    }
    case SndScriptOp::UniqueRandom: {
        int32_t a = c.Pop();
        int32_t b = c.Pop();
        int32_t cc = c.Pop();
        c.Push(UniqueRandom(a, b, cc));
        return OpStep::Next;
    }
    case SndScriptOp::NotEqual: {
        int32_t a = c.Pop();
        c.Top() = c.Top() != a;
        return OpStep::Next;
    }
    default:
        return OpStep::NotMine;
    }
}

// How the script's sound plays: its children, pan, volume, frequency, 3D mode, loop,
// envelopes and category.
OpStep RunSoundOp(CScriptContext* context, SndScriptOp op) {
    CScriptContext& c = *context;
    SndPlayInfo& info = c.info;
    switch (op) {
    case SndScriptOp::PlaySound:
        StartChild(context, c.Pop());
        // Settings flagged for one sound must not leak into the next, so the flags return to the
        // base set and the envelopes are freed. This step leaves the other fields, such as
        // distanceScale, as they are.
        info.flags = c.baseFlags;
        c.ClearEnvelopes();
        return OpStep::Next;
    case SndScriptOp::SetPan:
        info.pan = c.ScaledPop(-1.0f, 1.0f);
        info.flags |= SND_FLAG_PAN_CONTROL;
        return OpStep::Next;
    case SndScriptOp::SetVolume:
        info.volumeOffsetA = LinearToMillibels(c.ScaledPop(0.0f, 1.0f));
        info.flags |= SND_FLAG_KEEP_OFFSET;
        return OpStep::Next;
    case SndScriptOp::SetFrequency:
        info.frequencyScale = c.ScaledPop(0.2f, 2.0f);
        info.flags |= SND_FLAG_FREQUENCY_CONTROL;
        return OpStep::Next;
    case SndScriptOp::Set3dMode: {
        int32_t i = c.Pop();
        if (i >= 0 && i < 3) {
            c.mode3d = uint32_t(i);
            // A script that set a pan keeps it: the mode is recorded, but its positional flags are
            // not added.
            if (!(info.flags & SND_FLAG_PAN_CONTROL))
                info.flags |= MODE_FLAGS[i];
        }
        return OpStep::Next;
    }
    case SndScriptOp::DiscardSetting:
        // Popped even though the value is unused, so that the stack stays in step for the
        // instructions that follow.
        c.RangedPop(0, 4);
        return OpStep::Next;
    case SndScriptOp::SetLoop: {
        int32_t a = c.Pop();
        // A non-zero value limits the playing time. Zero asks for an endless loop, which is
        // withheld when the base flags mark the sound as handleless.
        info.timeLimit = uint32_t(a);
        if (a)
            info.flags |= SND_FLAG_TIME_LIMIT;
        else if (!(c.baseFlags & SND_FLAG_HANDLELESS))
            info.flags |= SND_FLAG_LOOPING;
        return OpStep::Next;
    }
    case SndScriptOp::VolumeKey: {
        // The value is on top and the time below it: pushing 500 and then -600 adds a key of -600
        // millibels at 500 ms.
        int32_t mb = c.RangedPop(SND_MIN_MILLIBELS, 0);
        auto time = uint32_t(c.Pop());
        info.flags |= SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_KEEP_OFFSET;
        AddEnvelopeKey(&info.volumeEnvelope, time,
                       [&](uint32_t t) { SndEnvelopeAddKeyMb(&info.volumeEnvelope, mb, t); });
        return OpStep::Next;
    }
    case SndScriptOp::PanKey:
    case SndScriptOp::FrequencyKey: {
        bool pan = op == SndScriptOp::PanKey;
        float v = pan ? c.ScaledPop(-1.0f, 1.0f) : c.ScaledPop(0.2f, 2.0f);
        auto time = uint32_t(c.Pop());
        info.flags |= pan ? SND_FLAG_PAN_ENVELOPE | SND_FLAG_PAN_CONTROL
                          : SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_FREQUENCY_CONTROL;
        SndEnvelope* envelope = pan ? &info.panEnvelope : &info.frequencyEnvelope;
        AddEnvelopeKey(envelope, time, [&](uint32_t t) { SndEnvelopeAddKey(envelope, v, t); });
        return OpStep::Next;
    }
    case SndScriptOp::SetVolumeMb:
        info.volumeOffsetA = c.RangedPop(SND_MIN_MILLIBELS, 0);
        info.flags |= SND_FLAG_KEEP_OFFSET;
        return OpStep::Next;
    case SndScriptOp::SetCategory: {
        auto key = uint32_t(c.Pop());
        // The old type bits are cleared first, so the category's type replaces them instead of
        // mixing with them. A category of the music type makes the next PlaySound start music,
        // because StartChild looks at these bits.
        info.flags = (info.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
        info.categoryKey = key;
        info.flags |= uint32_t(SndGetCategory(key)->soundType) & SND_FLAG_TYPE_MASK;
        return OpStep::Next;
    }
    case SndScriptOp::PushRaised:
        // Pushes the masked flag bit itself rather than 1, so scripts should test it against zero.
        c.Push(int32_t(info.flags & SND_FLAG_RAISED_PRIORITY));
        return OpStep::Next;
    case SndScriptOp::FollowLevel:
        info.flags |= SND_FLAG_LEVEL_FOLLOW;
        return OpStep::Next;
    case SndScriptOp::SetDistanceScale:
        info.distanceScale = float(c.Pop()) * 12.0f;
        return OpStep::Next;
    default:
        return OpStep::NotMine;
    }
}

// The music the script starts, stops, fades and asks about.
OpStep RunMusicOp(CScriptContext* context, SndScriptOp op) {
    CScriptContext& c = *context;
    switch (op) {
    case SndScriptOp::PushMusicMode:
        c.Push(SndGetMusicMode());
        return OpStep::Next;
    case SndScriptOp::StartMusic: {
        // Popped in separate statements because C++ does not fix the order in which call arguments
        // are evaluated. The string index comes off first.
        int32_t a = c.Pop();
        int32_t b = c.Pop();
        int32_t cc = c.Pop();
        int32_t d = c.Pop();
        StartMusic(context, a, b, cc, d);
        return OpStep::Next;
    }
    case SndScriptOp::PushMusicActive:
        c.Push(SndMusicIsActive(c.music));
        return OpStep::Next;
    case SndScriptOp::StopMusic:
        // Takes no handle, so it is not tied to this script's music. The context keeps its own
        // handle until DropEndedChildren finds that music inactive.
        SndMusicStopAll();
        return OpStep::Next;
    case SndScriptOp::SetMusicMode:
        // Choosing a mode also sets the music track parameter back to 0.
        SndSetMusicMode(c.Pop(), 0);
        return OpStep::Next;
    case SndScriptOp::PushMusicTrack:
        c.Push(SndGetParam(SND_PARAM_MUSIC_TRACK));
        return OpStep::Next;
    case SndScriptOp::TestMusicTrack: {
        int32_t a = c.Pop();
        // Masking with 31 keeps the shift defined, so 35 tests bit 3. The result is the bit in
        // place: with a track value of 8, testing bit 3 pushes 8, not 1.
        c.Push(int32_t((1u << (uint32_t(a) & 31)) & uint32_t(SndGetParam(SND_PARAM_MUSIC_TRACK))));
        return OpStep::Next;
    }
    case SndScriptOp::FadeOutMusic:
        // A negative time becomes a huge unsigned number and so ends up at the limit.
        SndMusicFadeOutAll(std::min(uint32_t(c.Pop()), SND_MUSIC_FADE_LIMIT_MS));
        return OpStep::Next;
    default:
        return OpStep::NotMine;
    }
}

// What the script tells the rest of the sound system: its result, events, type volumes,
// occlusion and the script and global parameters.
OpStep RunWorldOp(CScriptContext& c, SndScriptOp op) {
    switch (op) {
    case SndScriptOp::SetResult:
        // Later results overwrite earlier ones. The flag stays set until SndScriptTakeResultFlag
        // collects it.
        c.result = c.Pop();
        c.resultFlag = 1;
        return OpStep::Next;
    case SndScriptOp::RaiseEvent:
        // The handler runs at once, inside this instruction. It must not close this context, and a
        // program counter it changes is overwritten when SndScriptRun stores the next one.
        SndRaiseEvent(uint32_t(c.Pop()));
        return OpStep::Next;
    case SndScriptOp::FadeTypeVolume: {
        // The three values are popped before the check, so a skipped fade still leaves the stack
        // balanced.
        auto type = uint32_t(c.Pop());
        float scale = float(c.Pop()) / 100.0f;
        auto ms = uint32_t(c.Pop());
        // Outside data: an impossible type or scale is skipped, never asserted.
        if (type < SND_NUM_TYPES && scale >= 0.0f && scale <= 1.0f)
            SndFadeTypeVolume(type, scale, ms);
        return OpStep::Next;
    }
    case SndScriptOp::FadeOcclusion: {
        float level = float(c.Pop()) / 100.0f;
        SndEnvFadeOcclusion(level, uint32_t(c.Pop()));
        return OpStep::Next;
    }
    case SndScriptOp::SetScriptParam: {
        auto key = uint32_t(c.Pop());
        c.params[key] = c.Pop();
        return OpStep::Next;
    }
    case SndScriptOp::PushScriptParam: {
        auto found = c.params.find(uint32_t(c.Pop()));
        c.Push(found == c.params.end() ? 0 : found->second);
        return OpStep::Next;
    }
    case SndScriptOp::SetGlobalParam: {
        auto key = uint32_t(c.Pop());
        // Setting one of the music keys also passes the value on to the music layer at once,
        // through SndSetParam.
        SndSetParam(key, c.Pop());
        return OpStep::Next;
    }
    case SndScriptOp::PushGlobalParam:
        c.Push(SndGetParam(uint32_t(c.Pop())));
        return OpStep::Next;
    default:
        return OpStep::NotMine;
    }
}

// One instruction; returns true when the run stops here with *wait as its result.
bool Execute(CScriptContext* context, SndScriptOp op, const uint8_t* operands, uint32_t* next,
             uint32_t* wait) {
    // The stages are tried in turn, and one that answers NotMine has left the stack alone, so the
    // next sees the same state. A new opcode needs a case in exactly one stage, and an entry in
    // OPERAND_BYTES if it has operands, or it reaches the FATAL below.
    OpStep step = RunFlowOp(*context, op, operands, next, wait);
    if (step == OpStep::NotMine)
        step = RunSoundOp(context, op);
    if (step == OpStep::NotMine)
        step = RunMusicOp(context, op);
    if (step == OpStep::NotMine)
        step = RunWorldOp(*context, op);
    if (step == OpStep::NotMine)
        FATAL("No valid case for switch variable 'cmd'");
    return step == OpStep::Yield;
}

// Removes by moving the last child into the gap, so the index stays put to check the moved one:
// with A ended, A B C becomes C B and C is tested next. The order of children is therefore not
// kept.
void DropEndedChildren(CScriptContext* context) {
    auto& children = context->children;
    for (size_t i = 0; i < children.size();) {
        if (SndIsActive(children[i])) {
            ++i;
            continue;
        }
        HandleClose(children[i]);
        children[i] = children.back();
        children.pop_back();
    }
    if (context->music && !SndMusicIsActive(context->music)) {
        HandleClose(context->music);
        context->music = nullptr;
    }
}

} // namespace

HSndScriptCode SndScriptCodeCreate(const char16_t* path, HRiff riff) {
    auto* code = new CScriptCode;
    // A path that is an archive file id has no directory to take, so the folder stays empty.
    if (path && !ExtractArchiveFileId(path)) {
        char16_t folder[PATH_CHARS];
        PathGetDir(folder, path, PATH_CHARS);
        code->folder = folder;
    }
    uint32_t bytes = 0;
    if (const uint8_t* text = RiffChunkLock(riff, SND_SCRIPT_CHUNK_STRINGS, &bytes)) {
        std::u16string current;
        // Reads 16-bit units, low byte first. The bound ignores an odd byte at the end of the
        // chunk.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            auto unit = char16_t(text[i] | text[i + 1] << 8);
            if (unit) {
                current += unit;
                continue;
            }
            // Empty strings are stored too, because instructions refer to strings by position and
            // dropping one would shift those after it.
            code->strings.push_back(current);
            current.clear();
        }
        // The added terminator ends a last string that had none.
        if (!current.empty())
            code->strings.push_back(current);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
    }
    if (const uint8_t* data = RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &bytes)) {
        code->code.assign(data, data + bytes);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    // Code that runs off its end meets this End. A container without a code chunk becomes a script
    // that ends on its first run.
    code->code.push_back(uint8_t(SndScriptOp::End));
    return HandleCreate(code, "HSndScriptCode", CODE_KEY);
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode codeHandle, const SndVector* position,
                                         float scale, uint32_t flags) {
    auto* code = HandleLookupAs<CScriptCode>(codeHandle, CODE_KEY);
    ASSERTMSG(code, "code");
    auto* context = new CScriptContext;
    // The context's own reference keeps the code alive even if the caller closes the code handle
    // while the script runs.
    code->AddRef();
    context->code = code;
    context->info.position = *position;
    context->info.distanceScale = scale;
    context->baseFlags = (flags & BASE_FLAG_MASK) | 1;
    context->info.flags = context->baseFlags;
    return HandleCreate(context, "HSndScriptContext", CONTEXT_KEY);
}

uint32_t SndScriptRun(HSndScriptContext handle) {
    CScriptContext* context = Context(handle);
    // Must come before the loop, so that WaitForChildren and the final return see only what still
    // plays.
    DropEndedChildren(context);
    const std::vector<uint8_t>& code = context->code->code;
    auto length = uint32_t(code.size());
    unsigned count = 1;
    while (context->pc < length) {
        uint8_t op = code[context->pc];
        // Operand bytes of opcodes past Jump are 0.
        uint32_t size = 1 + (op < SND_SCRIPT_OPS ? OPERAND_BYTES[op] : 0);
        // The whole instruction must fit before Execute reads its operands. An unknown opcode or a
        // cut-off operand ends the script.
        if (op >= SND_SCRIPT_OPS || context->pc + size > length) {
            context->pc = SND_SCRIPT_ENDED;
            break;
        }
        uint32_t next = context->pc + size;
        uint32_t wait = 0;
        bool stop = Execute(context, SndScriptOp(op), code.data() + context->pc + 1, &next, &wait);
        // Stored only after Execute, since WaitForChildren reads the old value to repeat itself,
        // but before the return, so that a wait resumes at the right place.
        context->pc = next;
        if (stop)
            return wait;
        // Stops loops that never wait: 499 instructions in one run without a pause end the script
        // for good.
        if (++count >= SND_SCRIPT_BUDGET) {
            context->pc = SND_SCRIPT_ENDED;
            break;
        }
    }
    // An ended script still asks to be run again while something plays, because its finished
    // handles are closed only at the start of a run.
    return (!context->children.empty() || context->music) ? RUN_AGAIN_MS : 0;
}

void SndScriptStop(HSndScriptContext handle, uint32_t fadeMs) {
    CScriptContext* context = Context(handle);
    context->pc = SND_SCRIPT_ENDED;
    for (HSound child : context->children) {
        // The stop has to precede the close, since it needs the open handle.
        SndStop(child, fadeMs);
        HandleClose(child);
    }
    context->children.clear();
    HandleCloseIfOpen(context->music);
    context->music = nullptr;
}

// Clearing the stack values matters as well as the count, because Pop on an empty stack reads slot
// 0. Parameters, the result and the play description carry over.
void SndScriptReset(HSndScriptContext handle) {
    CScriptContext* context = Context(handle);
    context->CloseChildren();
    context->pc = 0;
    context->stackCount = 0;
    for (int32_t& v : context->stack)
        v = 0;
    for (int32_t& v : context->variables)
        v = 0;
}

void SndScriptSetPosition(HSndScriptContext handle, const SndVector* position) {
    CScriptContext* context = Context(handle);
    // Kept in the description as well, so children started later begin at the new place.
    context->info.position = *position;
    for (HSound child : context->children)
        SndSetPosition(child, position);
}

void SndScriptSetVolume(HSndScriptContext handle, float volume) {
    CScriptContext* context = Context(handle);
    // Reaches only what is playing now. The context does not keep the value.
    for (HSound child : context->children)
        SndSetVolume(child, volume);
    if (context->music)
        SndMusicSetVolume(context->music, volume);
}

int32_t SndScriptGetResult(HSndScriptContext handle) {
    return Context(handle)->result;
}

bool SndScriptTakeResultFlag(HSndScriptContext handle) {
    CScriptContext* context = Context(handle);
    if (!context->resultFlag)
        return false;
    context->resultFlag = 0;
    return true;
}

// Takes the first non-zero level in list order, not the loudest.
float SndScriptGetLevel(HSndScriptContext handle) {
    for (HSound child : Context(handle)->children) {
        float level = SndGetLevel(child);
        if (level != 0.0f)
            return level;
    }
    return 0.0f;
}

void SndScriptSetParam(HSndScriptContext handle, uint32_t key, int32_t value) {
    Context(handle)->params[key] = value;
}

// Affects all contexts, since they draw from the same generator.
void SndScriptSeed(uint32_t seed) {
    ScriptRandom().Seed(seed);
}

uint32_t SndScriptGetPc(HSndScriptContext handle) {
    return Context(handle)->pc;
}

// Points into the context itself, so it is valid only while the context lives, and its contents
// change as the script runs.
const SndPlayInfo* SndScriptGetInfo(HSndScriptContext handle) {
    return &Context(handle)->info;
}

// Children that ended since the last run are still counted until the next one removes them.
uint32_t SndScriptChildCount(HSndScriptContext handle) {
    return uint32_t(Context(handle)->children.size());
}
