#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "base/rtl/bytes.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

namespace {

// A track of rising times and 3-float values, laid out as the skeleton holds it.
struct TrackBytes {
    std::vector<uint8_t> bytes;
    uint32_t count;
    TrackBytes(std::initializer_list<int32_t> times, uint32_t valueBytes)
        : count(uint32_t(times.size())) {
        for (int32_t t : times) {
            bytes.resize(bytes.size() + 4);
            StoreU32(bytes.data() + bytes.size() - 4, uint32_t(t));
        }
        bytes.resize(bytes.size() + valueBytes * count);
    }
    ModelKeyTrack Track() const { return {bytes.data(), bytes.data() + 4 * count, count}; }
    void Value(uint32_t key, uint32_t component, float v, uint32_t valueBytes) {
        StoreU32(bytes.data() + 4 * count + valueBytes * key + 4 * component,
                 std::bit_cast<uint32_t>(v));
    }
};

const float HALF_ROOT = std::sqrt(0.5f);

} // namespace

TEST(ModelKeys, KeyFindNamesTheIntervalAndItsFraction) {
    TrackBytes track({0, 100, 300}, 12);
    struct Case {
        int32_t t;
        uint32_t lo;
        float f;
    } cases[] = {{-5, 0, 0},     {0, 0, 0},   {50, 0, 0.5f}, {100, 1, 0},
                 {200, 1, 0.5f}, {300, 1, 1}, {400, 1, 1}};
    for (const Case& c : cases) {
        uint32_t lo = 9;
        EXPECT_FLOAT_EQ(KeyFind(track.Track(), c.t, &lo), c.f) << "t " << c.t;
        EXPECT_EQ(lo, c.lo) << "t " << c.t;
        // Whatever interval a hint names, right, wrong or past the keys, the answer is the same.
        for (uint32_t hint : {0u, 1u, 2u, 7u}) {
            uint32_t h = hint;
            EXPECT_FLOAT_EQ(KeyFindHinted(track.Track(), c.t, &h), c.f)
                << "t " << c.t << ", hint " << hint;
            EXPECT_EQ(h, c.lo) << "t " << c.t << ", hint " << hint;
        }
    }
    EXPECT_EQ(KeyFindStep(track.Track(), 300), 2u);
    EXPECT_EQ(KeyFindStep(track.Track(), 150), 1u);
    EXPECT_EQ(KeyFindStep(track.Track(), -1), 0u);
    track.Value(1, 1, 4, 12);
    float v[3];
    KeyLerpVec3(track.Track(), 50, v);
    EXPECT_FLOAT_EQ(v[1], 2);
}

TEST(ModelKeys, NlerpTakesTheShortWayAndStaysUnit) {
    const ModelQuat q = {0, 0, HALF_ROOT, HALF_ROOT}, minus = {0, 0, -HALF_ROOT, -HALF_ROOT};
    const ModelQuat r = QuatNlerp(q, minus, 0.5f);
    EXPECT_NEAR(r.z, HALF_ROOT, 1e-6) << "q and -q give q, not zero";
    EXPECT_NEAR(r.w, HALF_ROOT, 1e-6);
    const ModelQuat half = QuatNlerp({0, 0, 0, 1}, q, 0.5f);
    EXPECT_NEAR(half.z, std::sin(0.3926991f), 1e-3) << "45 degrees about z";
    EXPECT_NEAR(half.z * half.z + half.w * half.w, 1, 1e-4) << "the Newton step keeps it unit";
    float rows[3][4];
    const float at[3] = {1, 2, 3};
    QuatToMatrix(q, at, rows);
    const float expect[3][4] = {{0, 1, 0, 1}, {-1, 0, 0, 2}, {0, 0, 1, 3}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rows[i][c], expect[i][c], 1e-6) << "row " << i << " column " << c;
}

namespace {

// Builder models as instances on the recording back end.
class ModelAnimTest : public GrRecorded {
protected:
    void TearDown() override {
        for (HModel model : m_models)
            ModelClose(model);
        ModelShutdown();
        GrRecorded::TearDown();
    }
    HModel Create(const char* name, const MdlgenModel& file) {
        const std::u16string name16 = MdlTestWriteModel(std::string("mdlanim_") + name, file);
        const float origin[3] = {0, 0, 0};
        HModel model = ModelCreate(name16.c_str(), origin, 0, nullptr);
        m_models.push_back(model);
        return model;
    }
    static MdlgenModel Sequenced(uint32_t start, uint32_t end, uint32_t loopOffset) {
        MdlgenModel file;
        file.sequences[0].start = start;
        file.sequences[0].end = end;
        file.sequences[0].loopOffset = loopOffset;
        return file;
    }
    // Draws two instances of the file over the steps, one walking its bones on the world stack
    // and one on matrices of its own, and expects the same bits in every slot and action point
    // and the world stack left as each found it.
    void ExpectWalksAgree(const std::string& name, const MdlgenModel& file,
                          std::span<const float> steps) {
        const float window[4] = {-100, -100, 100, 100};
        const float eye[3] = {10, -100, 20}, target[3] = {0, 0, 0}, up[3] = {0, 0, 1};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1000);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        HModel world = Create((name + "world.mdl").c_str(), file);
        HModel own = Create((name + "own.mdl").c_str(), file);
        const float at[3] = {3, -2, 1}, forward[3] = {0.6f, 0.8f, 0}, top[3] = {0, 0, 1};
        TArray<HandleRec*> list;
        std::vector<GrMatrix> last; // the slots after the step before
        bool moved = false;
        for (float seconds : steps) {
            uint32_t indices[2][2]; // the world stack's matrix and push indices after each draw
            for (HModel model : {world, own}) {
                const bool onWorld = model == world;
                ModelBonesOnWorldStack(onWorld);
                ModelSetPosition(model, at, forward, top);
                ModelDraw(model, seconds, &list, 0);
                IGrTransformGetIndices(GR_TRANSFORM_WORLD, &indices[onWorld][0],
                                       &indices[onWorld][1]);
            }
            ModelBonesOnWorldStack(false);
            EXPECT_EQ(indices[0][0], indices[1][0]);
            EXPECT_EQ(indices[0][1], indices[1][1]);
            const ModelInstance* a = ModelFromHandle(world);
            const ModelInstance* b = ModelFromHandle(own);
            ASSERT_EQ(a->m_primary.time, b->m_primary.time);
            const TArray<GrMatrix>& slotsA = IGrModelFromHandle(a->m_grModel)->m_transformSlot;
            const TArray<GrMatrix>& slotsB = IGrModelFromHandle(b->m_grModel)->m_transformSlot;
            ASSERT_EQ(slotsA.Count(), slotsB.Count());
            ASSERT_GE(slotsA.Count(), file.boxes.size());
            for (uint32_t i = 0; i < slotsA.Count(); ++i) {
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(std::bit_cast<uint32_t>(slotsA[i].m[r][c]),
                                  std::bit_cast<uint32_t>(slotsB[i].m[r][c]))
                            << "slot " << i << " row " << r << " column " << c << " at time "
                            << a->m_primary.time;
                EXPECT_EQ(slotsA[i].flags, slotsB[i].flags) << "slot " << i;
            }
            for (size_t p = 0; p < a->m_actionPoints.size(); ++p)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(a->m_actionPoints[p].position[c], b->m_actionPoints[p].position[c]);
                    EXPECT_EQ(a->m_actionPoints[p].direction[c], b->m_actionPoints[p].direction[c]);
                }
            for (uint32_t i = 0; i < slotsB.Count() && i < last.size(); ++i)
                moved |= std::memcmp(slotsB[i].m, last[i].m, sizeof last[i].m) != 0;
            last.assign(slotsB.Ptr(), slotsB.Ptr() + slotsB.Count());
        }
        EXPECT_TRUE(moved) << "the bones were animated";
    }

    std::vector<HModel> m_models;
};

} // namespace

TEST_F(ModelAnimTest, SequencesLoopHoldAndPlayOnce) {
    ModelInstance* looping = ModelFromHandle(Create("loop.mdl", Sequenced(0, 100000, 20000)));
    looping->m_primary.time = 90000;
    EXPECT_TRUE(ModelAdvanceSequence(looping, &looping->m_primary, 30000));
    EXPECT_EQ(looping->m_primary.time, 40000) << "past the end, back into the loop";
    looping->m_primary.time = 5000;
    EXPECT_TRUE(ModelAdvanceSequence(looping, &looping->m_primary, -10000));
    EXPECT_EQ(looping->m_primary.time, 75000) << "before the start: back from the end";

    ModelInstance* once = ModelFromHandle(Create("once.mdl", Sequenced(1000, 5000, 0)));
    once->m_primary.flags = MODEL_PLAY_ONCE;
    EXPECT_TRUE(ModelAdvanceSequence(once, &once->m_primary, 10000));
    EXPECT_EQ(once->m_primary.time, 5000);
    EXPECT_FALSE(ModelAdvanceSequence(once, &once->m_primary, 10000)) << "held at the end";
    once->m_primary.flags = MODEL_PLAY_HOLD;
    once->m_primary.time = 2000;
    EXPECT_TRUE(ModelAdvanceSequence(once, &once->m_primary, 10000));
    EXPECT_EQ(once->m_primary.time, 2000) << "a held state does not move";

    ModelInstance* odd = ModelFromHandle(Create("odd.mdl", Sequenced(0, 100, 100)));
    odd->m_primary.time = 50;
    EXPECT_TRUE(ModelAdvanceSequence(odd, &odd->m_primary, 500));
    EXPECT_EQ(odd->m_primary.time, 100) << "a loop of no length holds at the end";
}

TEST_F(ModelAnimTest, OnlyLongLoopsCrossFadeAtTheirEdges) {
    struct Case {
        uint32_t end;
        int32_t time;
        float w;
    } cases[] = {{20000, 0, 0},
                 {20001, 0, 0.5f},
                 {20001, 5000, 0.25f},
                 {100000, 50000, 0},
                 {100000, 95000, 0.25f}};
    uint32_t n = 0;
    for (const Case& c : cases) {
        ModelInstance* instance = ModelFromHandle(
            Create(("fade" + std::to_string(n++) + ".mdl").c_str(), Sequenced(0, c.end, 0)));
        instance->m_primary.time = c.time;
        EXPECT_FLOAT_EQ(ModelAdvanceSequences(instance, 0), c.w) << c.end << " at " << c.time;
    }
}

// Bone 1, pivot 10 below the root, moves 5 along y and turns 90 degrees about z in 0.5 s.
static MdlgenModel TwoBone() {
    MdlgenModel file;
    unsigned badLine = 0;
    const bool parsed = MdlgenParse(R"(bone 0 0 0
bone 0 0 -10
key 1 p 0 0 0 0
key 1 p 50000 0 5 0
key 1 r 0 0 0 0 1
key 1 r 50000 0 0 0.70710678 0.70710678
sequence 1 0 50000
texture box.dds
material 0
box -1 -1 -1 1 1 1 0 0
box -0.5 -0.5 -12 0.5 0.5 -8 0 1
)",
                                    &file, &badLine);
    EXPECT_TRUE(parsed) << "line " << badLine;
    return file;
}

TEST_F(ModelAnimTest, TwoBoneModelPosesAtZeroQuarterAndHalfASecond) {
    HModel model = Create("twobone.mdl", TwoBone());
    ModelInstance* instance = ModelFromHandle(model);
    instance->m_primary.flags = MODEL_PLAY_NO_CROSSFADE;
    const float c45 = std::cos(0.7853982f);
    struct Frame {
        float seconds;
        float rows[3][4]; // bone 1's matrix: rotation about z at the pivot, then the key's move
    } frames[] = {
        {0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
        {0.25f, {{c45, c45, 0, 0}, {-c45, c45, 0, 2.5f}, {0, 0, 1, 0}}},
        {0.25f, {{0, 1, 0, 0}, {-1, 0, 0, 5}, {0, 0, 1, 0}}},
    };
    TArray<HandleRec*> list;
    for (const Frame& f : frames) {
        ModelDraw(model, f.seconds, &list, 0);
        const GrMatrix& bone0 = IGrModelFromHandle(instance->m_grModel)->m_transformSlot[0];
        const GrMatrix& bone1 = IGrModelFromHandle(instance->m_grModel)->m_transformSlot[1];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(bone1.m[r][c], f.rows[r][c], 1e-5)
                    << "at time " << instance->m_primary.time << ", row " << r << " column " << c;
                EXPECT_NEAR(bone0.m[r][c], r == c ? 1 : 0, 1e-6) << "the still bone";
            }
    }
    EXPECT_EQ(instance->m_primary.time, 50000) << "the end holds on a loop of its own length";
    EXPECT_TRUE(ModelHasAttachPositions(model));
}

TEST_F(ModelAnimTest, AShortFinalPopLeavesNoLevelPushed) {
    MdlgenModel file; // two bones that push and a final pop of 0
    file.bones.push_back(MdlgenBone{});
    HModel model = Create("shortpop.mdl", file);
    uint32_t matrixIndex, before, after;
    IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixIndex, &before);
    TArray<HandleRec*> list;
    const float origin[3] = {0, 0, 0};
    for (int frame = 0; frame < 40; ++frame) {
        ModelSetPositionOnly(model, origin);
        ModelDraw(model, 0.01f, &list, 0);
    }
    IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixIndex, &after);
    EXPECT_EQ(after, before) << "every draw leaves the world stack as it found it";
}

// A skeleton whose pushes would pass the world stack's top, or whose pops (a bone's or the
// final one) would fall below where the walk started, is not animated; one that just fits is.
TEST_F(ModelAnimTest, PopsThatOverrunTheWorldStackLeaveTheBonesStill) {
    uint32_t matrixIndex, base;
    IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixIndex, &base);
    const uint32_t room = GR_TRANSFORM_PUSH_LEVELS - base; // pushes up to the top
    struct Case {
        const char* name;
        std::vector<uint32_t> pops; // one bone each
        int32_t finalPop;
        bool animated;
    } cases[] = {
        {"deepest chain", std::vector<uint32_t>(room - 1, 0), 0, true},
        {"one push too deep", std::vector<uint32_t>(room, 0), 0, false},
        {"a pop down to the start", {0, base + 2, 0}, 0, true},
        {"a pop past the start", {0, base + 3, 0}, 0, false},
        {"a pop past it, back up", {base + 2, 0, 0, 0}, 0, false},
        {"a final pop down to the start", {0, 0}, int32_t(base + 2), true},
        {"a final pop past the start", {0, 0}, int32_t(base + 3), false},
    };
    const float origin[3] = {0, 0, 0};
    for (const Case& c : cases) {
        MdlgenModel file;
        file.bones.clear();
        for (uint32_t pop : c.pops) {
            MdlgenBone bone;
            bone.flags = pop;
            file.bones.push_back(bone);
        }
        file.bones[0].positions = {{0, {0, 0, 0, 0}}, {100000, {4, 0, 0, 0}}};
        file.finalPop = c.finalPop;
        file.boxes = {{{-1, -1, -1}, {1, 1, 1}, 0, 0}};
        file.sequences[0].end = 100000;
        HModel model =
            Create((std::string("pops_") + std::to_string(&c - cases) + ".mdl").c_str(), file);
        ModelInstance* instance = ModelFromHandle(model);
        ASSERT_TRUE(ModelIsLoaded(model)) << c.name;
        instance->m_primary.flags = MODEL_PLAY_NO_CROSSFADE;
        TArray<HandleRec*> list;
        ModelSetPositionOnly(model, origin);
        ModelDraw(model, 0.5f, &list, 0);
        const GrMatrix& bone0 = IGrModelFromHandle(instance->m_grModel)->m_transformSlot[0];
        EXPECT_EQ(bone0.m[0][3], c.animated ? 2.0f : 0.0f) << c.name;
        uint32_t after;
        IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixIndex, &after);
        EXPECT_EQ(after, base) << c.name;
    }
}

// The walk that builds its own matrices stores the very bits the walk on the world stack
// stores, for limbs of chained and popped bones, rotated, translation-only and non-uniformly
// scaled bones, a billboard, an action point, a turned placement and frames blended across a
// loop's edge; and it leaves the world stack as it found it.
TEST_F(ModelAnimTest, OwnBoneMatricesMatchTheWorldStackBitForBit) {
    constexpr uint32_t BONES = 9, LIMB = 3;
    MdlgenModel file;
    file.bones.clear();
    file.boxes.clear();
    for (uint32_t b = 0; b < BONES; ++b) {
        MdlgenBone bone;
        bone.pivot[0] = 0.3f * float(b);
        bone.pivot[2] = -float(b % LIMB);
        bone.flags = b && b % LIMB == 0 ? LIMB : 0;
        for (uint32_t k = 0; k < 7; ++k) {
            const uint32_t tick = k * 100000 / 6;
            const float angle = 0.37f * float(k + b);
            bone.positions.push_back({tick, {0.013f * float(k), 0.1f * float(b), 0, 0}});
            if (b != 5) // translation only
                bone.rotations.push_back(
                    {tick, {0.2f, std::sin(angle), 0.1f * float(k), std::cos(angle)}});
            if (b == 4)
                bone.scales.push_back({tick, {1 + 0.1f * float(k), 2, 0.5f, 0}});
        }
        file.bones.push_back(bone);
        file.boxes.push_back({{-1, -1, -float(b) - 1}, {1, 1, -float(b)}, 0, b});
    }
    file.bones[7].flags |= 0x40000000; // faces the view
    file.bones[2].flags |= 1 << 8;     // one action point
    file.actionPoints.push_back({3, {0.5f, 0, -1}, 2});
    file.finalPop = int32_t((BONES - 1) % LIMB + 1);
    file.sequences[0].end = 100000;

    const float steps[] = {0, 0.013f, 0.05f, 0.3f, 0.5f, 0.11f, 0.017f};
    ExpectWalksAgree("walk", file, steps);
}

// Bones made from their parents' entries by pointer, runs of stored matrices broken by bones
// without one, and more bones than the walk keeps in its own frame: a chain 22 deep, pops of
// one to seven levels back into it, bones without a matrix, a scaled bone shearing its
// children, and more bones than the geosets bind.
TEST_F(ModelAnimTest, DeepBranchingSkeletonsMatchTheWorldStackBitForBit) {
    constexpr uint32_t BONES = 75, CHAIN = 22;
    constexpr uint32_t POPS[] = {0, 0, 1, 0, 3, 0, 0, 2, 0, 7, 1, 0};
    MdlgenModel file;
    file.bones.clear();
    file.boxes.clear();
    uint32_t level = 0;
    for (uint32_t b = 0; b < BONES; ++b) {
        MdlgenBone bone;
        bone.pivot[0] = 0.2f * float(b % 5);
        bone.pivot[1] = -0.1f * float(b % 3);
        const uint32_t pop = b < CHAIN ? 0 : std::min(POPS[b % 12], level);
        level += 1 - pop;
        bone.flags = pop;
        if (b % 9 == 4)
            bone.flags |= 0x10000000; // no matrix of its own
        for (uint32_t k = 0; k < 5; ++k) {
            const uint32_t tick = k * 100000 / 4;
            const float angle = 0.23f * float(k + 2 * b);
            bone.positions.push_back({tick, {0.02f * float(k), 0.05f, -0.03f * float(b % 4), 0}});
            if (b % 7 != 3) // translation only
                bone.rotations.push_back(
                    {tick, {std::cos(angle), 0.3f, std::sin(angle), 0.1f * float(k)}});
            if (b == 30)
                bone.scales.push_back({tick, {1, 1.5f + 0.1f * float(k), 0.7f, 0}});
        }
        file.bones.push_back(bone);
    }
    for (uint32_t m = 0; m < 60; ++m) // fewer matrices bound than the bones make
        file.boxes.push_back({{-1, -1, -float(m) - 1}, {1, 1, -float(m)}, 0, m});
    file.finalPop = int32_t(level);
    file.sequences[0].end = 100000;
    const float steps[] = {0, 0.02f, 0.4f, 0.25f, 0.6f, 0.016f};
    ExpectWalksAgree("deep", file, steps);
}

TEST_F(ModelAnimTest, KeyIntervalsKeptFromFrameToFramePoseAsAFreshSearchDoes) {
    // Frames of a 60th of a second over keys 1/6 s apart: the kept interval holds, the next
    // one follows, the loop wraps, and at the edges the cross-fade holds the other pose at
    // the sequence's end, past the last key. A twin whose kept intervals are spoiled before
    // every frame searches afresh and must give the same bits.
    constexpr uint32_t BONES = 4;
    MdlgenModel file;
    file.bones.clear();
    file.boxes.clear();
    for (uint32_t b = 0; b < BONES; ++b) {
        MdlgenBone bone;
        bone.pivot[2] = -float(b);
        for (uint32_t k = 0; k < 7; ++k) {
            const uint32_t tick = k * 100000 / 6;
            const float angle = 0.41f * float(k + b);
            bone.positions.push_back({tick, {0.017f * float(k), 0.1f * float(b), 0, 0}});
            bone.rotations.push_back({tick, {0, std::sin(angle), 0.1f, std::cos(angle)}});
        }
        file.bones.push_back(bone);
        file.boxes.push_back({{-1, -1, -float(b) - 1}, {1, 1, -float(b)}, 0, b});
    }
    file.sequences[0].end = 100000;
    HModel kept = Create("hintkept.mdl", file);
    HModel fresh = Create("hintfresh.mdl", file);
    const float at[3] = {1, 2, 3};
    TArray<HandleRec*> list;
    bool faded = false;
    for (int frame = 0; frame < 150; ++frame) {
        for (uint32_t& hint : ModelFromHandle(fresh)->m_keyHints)
            hint = 1000;
        for (HModel model : {kept, fresh}) {
            ModelSetPositionOnly(model, at);
            ModelDraw(model, 1.0f / 60.0f, &list, 0);
        }
        const ModelInstance* a = ModelFromHandle(kept);
        ASSERT_EQ(a->m_primary.time, ModelFromHandle(fresh)->m_primary.time);
        faded |= a->m_secondary.time == 100000;
        const TArray<GrMatrix>& slotsA = IGrModelFromHandle(a->m_grModel)->m_transformSlot;
        const TArray<GrMatrix>& slotsB =
            IGrModelFromHandle(ModelFromHandle(fresh)->m_grModel)->m_transformSlot;
        ASSERT_EQ(slotsA.Count(), slotsB.Count());
        for (uint32_t i = 0; i < slotsA.Count(); ++i)
            ASSERT_EQ(memcmp(slotsA[i].m, slotsB[i].m, sizeof slotsA[i].m), 0)
                << "slot " << i << " at time " << a->m_primary.time;
    }
    EXPECT_TRUE(faded) << "the cross-fade at the sequence's end was never drawn";
}

// The back end's view of the two-bone model: each geoset drawn with its bone's translation
// (hand-derived from the keys: bone 1 moves 5 along y over 0.5 s, rotating about its pivot's
// z axis, which leaves the translation column at the key's move), the action point on bone 1,
// 2 below its pivot, carried and turned along, and the layer's texture transform as the back
// end reads it: base + move, scaled, then moved back by half a texture.
TEST_F(ModelAnimTest, TwoBoneModelRecordingAtZeroQuarterAndHalfASecond) {
    MdlgenModel file = TwoBone();
    file.actionPoints.push_back({7, {0, 0, -2}, 1});
    file.bones[1].flags = 1 << 8; // one action point on bone 1
    constexpr uint32_t SCROLL_HASH = 77;
    unsigned badLine = 0;
    MdlgenModel scroll;
    ASSERT_TRUE(MdlgenParse(R"(bone 0 0 0
textransform 12 0 0.125 0 0
textransform 77 0 0.125 0 0
texkey 1 t 0 0 0 0
texkey 1 t 50000 1 0.25 0
texkey 1 s 0 1 1 1
texkey 1 s 50000 2 2 1
)",
                            &scroll, &badLine))
        << "line " << badLine;
    file.textureTransforms = scroll.textureTransforms;
    // Texture file flag 0x40: the layer reads its bound transform.
    file.materials[0].layers = {{0x1 | 0x4 | 0x40, 6, 0, 0, 1, SCROLL_HASH}};
    HModel model = Create("recorded.mdl", file);
    ModelFromHandle(model)->m_primary.flags = MODEL_PLAY_NO_CROSSFADE;
    GrDeviceSetMode(m_device, 1);
    const float window[4] = {-100, -100, 100, 100};
    const float eye[3] = {0, -100, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1000);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    struct Frame {
        float seconds;
        const char* bone1; // the "at" field of submodel 1's draw
        float point[3];
        float direction[3];   // the point's +y axis, turned with bone 1
        float scale, move[2]; // the texture transform: u' = scale u + move[0], likewise v
    } frames[] = {
        {0, "at=0,0,0", {0, 0, -12}, {0, 1, 0}, 1, {-0.375f, -0.5f}},
        {0.25f,
         "at=0,2.5,0",
         {0, 2.5f, -12},
         {0.70710678f, 0.70710678f, 0},
         1.5f,
         {-0.125f, -0.625f}},
        {0.25f, "at=0,5,0", {0, 5, -12}, {1, 0, 0}, 2, {0.125f, -0.75f}},
    };
    const float origin[3] = {0, 0, 0};
    int32_t stageTransform = -1;
    for (const Frame& f : frames) {
        TArray<HandleRec*> list;
        ModelSetPositionOnly(model, origin);
        ModelDraw(model, f.seconds, &list, 0);
        RecClear();
        GrModelsSetFrustum(list.Count(), list.Ptr());
        const uint32_t black = 0;
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
        GrDeviceFlush(nullptr);
        uint32_t modelId = 0;
        for (const RecRecord& r : RecRecords()) {
            if (r.type == DDI_CMD_DRAW_GEOSET)
                modelId = r.words[0];
            // The group's shader as stage records of nine words; the textured stage names its
            // transform (word 6).
            for (size_t w = 0; r.type == DDI_CMD_DRAW_GROUP && w + 9 <= r.copied.size(); w += 9)
                if (int32_t(r.copied[w + 4]) >= 0 && r.copied[w + 2] != GR_TEXOPS)
                    stageTransform = int32_t(r.copied[w + 6]);
        }
        ASSERT_EQ(stageTransform, 1) << "the layer is bound to the transform of its hash";
        const uint32_t value = uint32_t(stageTransform), twoD = 0;
        const float(*texture)[16] = nullptr;
        IGrDdiGetCallbacks()->modelGetTransformsEx(modelId, 1, &value, &twoD, &texture);
        ASSERT_NE(texture, nullptr);
        const float expect[16] = {f.scale,   0,         0, 0, 0, f.scale, 0, 0,
                                  f.move[0], f.move[1], 1, 0, 0, 0,       0, 1};
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(texture[0][e], expect[e], 1e-5)
                << "texture transform element " << e << " at " << f.seconds << " s";
        const std::string text = RecText();
        const size_t bone1 = text.find("submodel=1 ");
        const size_t bone0 = text.find("submodel=0 ");
        ASSERT_NE(bone1, std::string::npos) << text;
        ASSERT_NE(bone0, std::string::npos) << text;
        const std::string line1 = text.substr(bone1, text.find('\n', bone1) - bone1);
        const std::string line0 = text.substr(bone0, text.find('\n', bone0) - bone0);
        EXPECT_NE(line1.find(std::string(f.bone1) + " "), std::string::npos) << line1;
        EXPECT_NE(line0.find("at=0,0,0 "), std::string::npos) << "the still bone: " << line0;
        EXPECT_NE(line1.find("color=FF66667F"), std::string::npos) << "the default colour";
        std::vector<float> positions, directions;
        ModelGetAttachPoints(model, 7, &positions, &directions);
        ASSERT_EQ(positions.size(), 3u);
        ASSERT_EQ(directions.size(), 3u);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(positions[c], f.point[c], 1e-4) << "action point axis " << c;
            EXPECT_NEAR(directions[c], f.direction[c], 1e-4) << "direction axis " << c;
        }
    }
}
