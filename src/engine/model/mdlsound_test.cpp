/*
 * Runs the model layer's advance, draw and parameter calls against a recorder that stands in for
 * the sound layer, then compares the text of the calls made. The fixture installs a table of four
 * functions: three append a line to the recorder, and the position call looks a handle up in a set
 * of ended ones. Tests build a model from a description, move it in time or draw it, and take the
 * lines gathered since their last look. The table's functions reach the recorder through one
 * static pointer, so it has to be set while models can still make sound calls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "base/rtl/log.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlsound.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

namespace {

// The effect's attach key and the parent's action point carry the same key, which is how a spawned
// child finds its place.
constexpr uint32_t ATTACH_KEY = 0xA77AC4;

// Records the model layer's sound calls; handles are numbers, never real sounds.
struct Recorder {
    // Lines stand in call order, so comparing the whole list checks the order of calls too.
    std::vector<std::string> calls;
    // A test puts a handle's number here to end that sound; Position then answers false for it.
    std::set<uintptr_t> ended;
    // Raised before use, so the first sound is handle 1 and no handle is null.
    uintptr_t next = 0;
};
// The call table holds plain function pointers, which cannot carry an object, hence the static
// pointer to the running test's recorder.
Recorder* s_recorder = nullptr;

// Keeps what follows the last slash of either kind. Without a slash find_last_of gives npos, and
// npos + 1 wraps to 0, so the whole name stays. The cast suits plain ASCII names.
std::string Narrow(const char16_t* text) {
    std::string s;
    for (; *text; ++text)
        s += char(*text);
    return s.substr(s.find_last_of("/\\") + 1);
}

HandleRec* Play(const char16_t* name, uint32_t flags, const SndVector* p, float value) {
    char line[160];
    std::snprintf(line, sizeof line, "play %s %#x (%g,%g,%g) %g", Narrow(name).c_str(), flags,
                  double(p->x), double(p->y), double(p->z), double(value));
    s_recorder->calls.push_back(line);
    return reinterpret_cast<HandleRec*>(++s_recorder->next);
}

void Param(HandleRec* sound, uint32_t key, int32_t value) {
    s_recorder->calls.push_back("param " + std::to_string(uintptr_t(sound)) + " " +
                                std::to_string(key) + "=" + std::to_string(value));
}

// Leaves no line, so a draw that merely moves its sounds keeps the record empty and the tests see
// just the closes.
bool Position(HandleRec* sound, const SndVector*) {
    return !s_recorder->ended.count(uintptr_t(sound));
}

void Close(HandleRec* sound) {
    s_recorder->calls.push_back("close " + std::to_string(uintptr_t(sound)));
}

// The order must match the members of ModelSoundCalls: play, parameter, position, close.
const ModelSoundCalls RECORDER_CALLS = {Play, Param, Position, Close};

class ModelSoundTest : public MdlTestModels {
protected:
    void SetUp() override {
        MdlTestModels::SetUp();
        s_recorder = &m_recorder;
        ModelSetSoundCallsForTest(&RECORDER_CALLS);
    }
    void TearDown() override {
        // The base closes the models first, while the table and the pointer are still in place: a
        // sound closed here runs Close, which would write through a null pointer if the last two
        // steps came earlier.
        MdlTestModels::TearDown();
        ModelSetSoundCallsForTest(nullptr);
        s_recorder = nullptr;
    }
    // Placed at (100, 0, 0): sounds at (10, 20, 30) in model space play at (110, 20, 30).
    HModel Create(const char* name, const MdlgenModel& file) {
        return MakeModel(std::string("mdlsound_") + name, file, 100);
    }
    // One sequence 0..100000 looping from 20000, with sounds a.wav, b.wav, c.wav, d.wav.
    static MdlgenModel Sounding() {
        MdlgenModel file;
        file.sequences[0].loopOffset = 20000;
        file.soundPaths = {u"a.wav", u"b.wav", u"c.wav", u"d.wav"};
        return file;
    }
    // Value and position are fixed, so with the model at x = 100 a play line ends in "(110,20,30)
    // 0.5". The path is an index into soundPaths.
    static MdlgenSound Sound(uint32_t sequence, int32_t time, uint32_t path) {
        MdlgenSound sound;
        sound.sequence = sequence;
        sound.time = time;
        sound.path = path;
        sound.value = 0.5f;
        sound.position[0] = 10;
        sound.position[1] = 20;
        sound.position[2] = 30;
        return sound;
    }
    // Hands over the lines and leaves an empty list, so the next Take sees later calls alone.
    std::vector<std::string> Take() { return std::exchange(m_recorder.calls, {}); }

    Recorder m_recorder;
};

} // namespace

TEST_F(ModelSoundTest, AWrappingLoopFiresTheEndAndTheLoopStartInOneAdvance) {
    MdlgenModel file = Sounding();
    file.sounds = {Sound(0, 10000, 2), Sound(0, 30000, 1), Sound(0, 90000, 0), Sound(0, 90000, 3)};
    ModelInstance* instance = ModelFromHandle(Create("wrap", file));
    instance->m_primary.time = 80000;
    // 80000 + 60000 is 140000, which is 40000 past the end and lands at 20000 + 40000 = 60000. The
    // windows are 80000 to 100000 and 20000 to 60000, so c.wav at 10000 stays silent.
    ASSERT_TRUE(ModelAdvanceSequence(instance, &instance->m_primary, 60000));
    EXPECT_EQ(instance->m_primary.time, 60000);
    const std::vector<std::string> expect = {"play a.wav 0x801 (110,20,30) 0.5",
                                             "play d.wav 0x801 (110,20,30) 0.5",
                                             "play b.wav 0x801 (110,20,30) 0.5"};
    EXPECT_EQ(Take(), expect) << "both sounds of tick 90000, then the loop's from 20000 on";
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_SOUNDS_STARTED);
    EXPECT_EQ(instance->m_seqSounds.size(), 3u);
}

TEST_F(ModelSoundTest, SoundParametersReachEverySoundOnlyWhenTheyChange) {
    MdlgenModel file = Sounding();
    file.sounds = {Sound(0, 5000, 0)};
    HModel model = Create("params", file);
    ModelInstance* instance = ModelFromHandle(model);
    // With no sound playing the value is just stored; the sound started later receives it.
    ModelSetSoundParam(model, 5, 1);
    EXPECT_TRUE(Take().empty()) << "no sound yet";
    ASSERT_TRUE(ModelAdvanceSequence(instance, &instance->m_primary, 10000));
    Take();
    ModelSetSoundParam(model, 5, 1);
    EXPECT_TRUE(Take().empty()) << "the same value makes no call";
    ModelSetSoundParam(model, 3, 7);
    EXPECT_EQ(Take(), std::vector<std::string>{"param 1 3=7"});
    ASSERT_EQ(instance->m_soundParams.size(), 2u);
    EXPECT_EQ(instance->m_soundParams[0].key, 3u) << "a new key lands in key order";
    // Going back to 0 makes the advance cross tick 5000 again. The new sound is handle 2; handle 1
    // gets no repeated parameters.
    instance->m_primary.time = 0;
    ASSERT_TRUE(ModelAdvanceSequence(instance, &instance->m_primary, 10000));
    const std::vector<std::string> expect = {"play a.wav 0x801 (110,20,30) 0.5", "param 2 3=7",
                                             "param 2 5=1"};
    EXPECT_EQ(Take(), expect) << "a new sound gets the whole list in key order";
}

TEST_F(ModelSoundTest, EndedSoundsAreClosedOnTheNextDraw) {
    MdlgenModel file = Sounding();
    file.sounds = {Sound(0, 5000, 0), Sound(0, 5000, 1)};
    HModel model = Create("ended", file);
    ModelInstance* instance = ModelFromHandle(model);
    ASSERT_TRUE(ModelAdvanceSequence(instance, &instance->m_primary, 10000));
    Take();
    // The first event played is handle 1; the draw asks for its position, hears false and closes
    // it.
    m_recorder.ended = {1};
    ModelDraw(model, 0, nullptr, 0);
    EXPECT_EQ(Take(), std::vector<std::string>{"close 1"});
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_SOUNDS_STARTED) << "sound 2 still plays";
    // Handle 1 stays in the set to show that a closed sound has left the list: a second "close 1"
    // would fail the comparison.
    m_recorder.ended = {1, 2};
    ModelDraw(model, 0, nullptr, 0);
    EXPECT_EQ(Take(), std::vector<std::string>{"close 2"});
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_SOUNDS_STARTED) << "the last one ended";
    EXPECT_TRUE(instance->m_seqSounds.empty());
}

TEST_F(ModelSoundTest, AmbientSoundsAreTheTrailingEntriesOfNoSequence) {
    MdlgenModel file = Sounding();
    // The description has just sequence 0, so sequence 1 names none. Entries 0 and 2 are both such
    // sounds, but only entry 2 comes after the last entry of a real sequence.
    file.sounds = {Sound(1, 0, 0), Sound(0, 50000, 1), Sound(1, 0, 2)};
    ModelInstance* instance = ModelFromHandle(Create("ambient", file));
    EXPECT_EQ(Take(), std::vector<std::string>{"play c.wav 0x811 (110,20,30) 0.5"})
        << "the entry in the middle is not started";
    EXPECT_EQ(instance->m_sounds.size(), 1u);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_SOUNDS_STARTED);
}

TEST_F(ModelSoundTest, ModelEventsSpawnOnceAndThePermanentOneStays) {
    MdlgenModel effect;
    effect.attachKey = ATTACH_KEY;
    // The effect's file has to be on disk before an event of the parent names it.
    MdlTestWriteModel("mdlsound_effect", effect);
    MdlgenModel file;
    file.actionPoints = {{ATTACH_KEY, {0, 0, 0}, 0}};
    file.eventModels = {u"mdlsound_effect"};
    file.modelEvents = {{50000, 0, 0}, {60000, 1, 0}};
    ModelInstance* instance = ModelFromHandle(Create("events", file));
    instance->m_primary.time = 40000;
    // The first advance covers 40000 up to but not including 60000, the second 60000 up to 70000,
    // so the event at 60000 falls to the second and the one at 50000 to the first.
    ASSERT_TRUE(ModelAdvanceSequence(instance, &instance->m_primary, 20000));
    ASSERT_TRUE(ModelAdvanceSequence(instance, &instance->m_primary, 10000));
    const std::vector<ModelInstance*>& children = instance->m_actionPoints[0].children;
    ASSERT_EQ(children.size(), 1u) << "the event at 50000 once; the disabled one never";
    EXPECT_TRUE(children[0]->m_flags & MODEL_FLAG_UNLINK_WHEN_DONE) << "a dying child";

    // No advance follows: the child has to be there as soon as the model is made.
    file.modelEvents = {{MODEL_EVENT_PERMANENT, 0, 0}};
    ModelInstance* permanent = ModelFromHandle(Create("permanent", file));
    ASSERT_EQ(permanent->m_actionPoints[0].children.size(), 1u) << "spawned by the build";
    EXPECT_FALSE(permanent->m_actionPoints[0].children[0]->m_flags & MODEL_FLAG_UNLINK_WHEN_DONE);
}

TEST_F(ModelSoundTest, EventModelsNamingThemselvesStopFourLevelsDeep) {
    MdlgenModel file;
    file.attachKey = ATTACH_KEY;
    file.actionPoints = {{ATTACH_KEY, {0, 0, 0}, 0}};
    file.eventModels = {u"mdlsound_self"};
    file.modelEvents = {{MODEL_EVENT_PERMANENT, 0, 0}};
    // Create puts "mdlsound_" before the name, so the event's model is this very file and each
    // build spawns another level until the limit stops it.
    ModelInstance* instance = ModelFromHandle(Create("self", file));
    uint32_t depth = 0;
    for (ModelInstance* at = instance; !at->m_actionPoints[0].children.empty(); ++depth)
        at = at->m_actionPoints[0].children[0];
    EXPECT_EQ(depth, MODEL_EVENT_DEPTH_MAX);
    EXPECT_TRUE(Logged("spawns event models too deep"));
}
