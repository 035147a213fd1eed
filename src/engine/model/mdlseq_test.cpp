/*
 * Tests how sequences are chosen, cross-faded, blended and passed on to linked children. The
 * fixture builds small model files with known ids and tick ranges, and the tests call the public
 * functions, then read the instance's primary and secondary state directly. Where a test needs a
 * moment within a fade or a sequence, it writes the elapsed or current time itself instead of
 * running the clock. The log queue opened for each test lets the last one check messages.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltestmodel.h"

namespace {

// Sequences 10, 20, 20, 30 (indices 0-3), each 1 s long, and one action point keyed 36543.
class ModelSequences : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
    }
    // Models are closed before the shutdown. The fallback table belongs to the whole process and
    // may be set only once, so it must be cleared for the next test.
    void TearDown() override {
        for (HModel model : m_models)
            ModelClose(model);
        ModelShutdown();
        ModelClearSequenceFallbacksForTest();
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    // Sequence i runs from i * 100000 to (i + 1) * 100000, so a time alone shows which sequence it
    // lies in. Speed repeats the id to make it recognisable in queries. The fixture closes the
    // model.
    HModel Create(const char* name) {
        MdlgenModel file;
        file.sequences.clear();
        uint32_t start = 0;
        for (uint32_t id : {10u, 20u, 20u, 30u}) {
            MdlgenSequence s;
            s.id = id;
            s.start = start;
            s.end = start + 100000;
            s.speed = float(id);
            file.sequences.push_back(s);
            start += 100000;
        }
        file.actionPoints = {{36543, {0, 0, 0}, 0}, {7, {0, 0, 0}, 0}};
        const std::u16string path = MdlTestWriteModel(std::string("mdlseq_") + name, file);
        const float origin[3] = {0, 0, 0};
        HModel model = ModelCreate(path.c_str(), origin, 0, nullptr);
        m_models.push_back(model);
        return model;
    }
    ModelInstance* I(HModel model) { return ModelFromHandle(model); }

    std::vector<HModel> m_models;
    LogQueue* m_log = nullptr;
};

} // namespace

TEST_F(ModelSequences, IdsFallBackOnceThenToSequenceZero) {
    HModel model = Create("ids.mdl");
    // Id 98 leads to 97, which the model lacks; 97 has an entry of its own for 20, so getting
    // sequence 0 proves that only one step is taken.
    const uint32_t fallbacks[][2] = {{99, 30}, {98, 97}, {97, 20}, {96, 0xFFFFFFFF}};
    ModelSetSequenceFallbacks(4, fallbacks);
    struct Case {
        uint32_t id;
        int32_t index;
    } cases[] = {{20, 1}, {99, 3}, {98, 0}, {96, 0}, {55, 0}, {30, 3}};
    for (const Case& c : cases) {
        ModelPlaySequenceById(model, c.id, 0x2);
        EXPECT_EQ(I(model)->m_primary.sequence, c.index) << "id " << c.id;
    }
    uint32_t count = 9, start = 9;
    ModelGetSequenceRange(model, 20, &count, &start);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(start, 1u);
    ModelGetSequenceRange(model, 25, &count, &start);
    EXPECT_EQ(count, 0u) << "between stored ids";
    EXPECT_EQ(start, 3u) << "where it would go";
}

TEST_F(ModelSequences, StartsCrossFadeFromTheDominantSequence) {
    HModel model = Create("fade.mdl");
    ModelInstance* i = I(model);
    ModelPlaySequence(model, 1, 0x1);
    EXPECT_EQ(i->m_primary.time, 200000) << "flag 1 starts at the end";
    EXPECT_EQ(i->m_secondary.sequence, 0) << "the old sequence fades out";
    EXPECT_EQ(i->m_blendDuration, 20000);
    // At 5000 of 20000 ticks sequence 0 still has at least half the weight, so the next start
    // replaces only the primary.
    i->m_blendElapsed = 5000; // early in the fade the old one still dominates
    ModelPlaySequence(model, 2, 0);
    EXPECT_EQ(i->m_secondary.sequence, 0) << "the running fade goes on";
    i->m_blendElapsed = 15000;
    ModelPlaySequence(model, 3, 0);
    EXPECT_EQ(i->m_secondary.sequence, 2) << "past its midpoint: fade from the last one";
    // Halfway through sequence 3; a restart would put the time back to 300000.
    i->m_primary.time = 350000;
    ModelPlaySequence(model, 3, 0x10);
    EXPECT_EQ(i->m_primary.time, 350000) << "flag 0x10 keeps the running sequence's time";
    EXPECT_EQ(i->m_primary.flags, 0x10u);
}

TEST_F(ModelSequences, ABlendRequestWhileOneRunsIsIgnored) {
    HModel model = Create("blend.mdl");
    // Starts 0.5 s into sequence 3, at 300000 + 50000, and lasts 1 s, or 100000 ticks.
    ModelPlaySequenceBlended(model, 3, 0.5f, 1.0f, 0.25f, 0.25f, 0.5f);
    ModelInstance* i = I(model);
    EXPECT_EQ(i->m_secondary.sequence, 3);
    EXPECT_EQ(i->m_secondary.time, 350000);
    EXPECT_EQ(i->m_blendDuration, 100000);
    ModelPlaySequenceBlended(model, 1, 0, 1.0f, 0, 0, 1);
    EXPECT_EQ(i->m_secondary.sequence, 3) << "ignored";
    // A second model is needed because the first is still blending and would return before the
    // assert. Fades of 0.75 s and 0.5 s exceed the 1 s blend.
    HModel other = Create("bad.mdl");
    EXPECT_DEATH(ModelPlaySequenceBlended(other, 0, 0, 1, 0.75f, 0.5f, 1), "fadeOut");
}

TEST_F(ModelSequences, ChildrenFollowAndTheKeyedPointKeepsTheirTime) {
    HModel parent = Create("parent.mdl");
    HModel keyed = Create("keyed.mdl");
    HModel plain = Create("plain.mdl");
    ModelLink(parent, 36543, keyed, 0);
    ModelLink(parent, 7, plain, 0);
    ModelPlaySequenceById(parent, 30, 0);
    EXPECT_EQ(I(keyed)->m_primary.sequence, 3);
    EXPECT_EQ(I(plain)->m_primary.sequence, 3);
    // Both children are moved 20000 ticks into the sequence, so that keeping and restarting give
    // different times when the parent plays it again.
    I(keyed)->m_primary.time = 320000;
    I(plain)->m_primary.time = 320000;
    ModelPlaySequenceById(parent, 30, 0);
    EXPECT_EQ(I(keyed)->m_primary.time, 320000) << "key 36543 adds flag 0x10";
    EXPECT_EQ(I(plain)->m_primary.time, 300000) << "restarted";
}

TEST_F(ModelSequences, QueriesAndLayersWithoutDeformers) {
    HModel model = Create("query.mdl");
    uint32_t info[3];
    ModelGetSequenceInfo(model, 3, info);
    EXPECT_EQ(info[0], 30u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(info[1]), 1.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(info[2]), 30.0f);
    // Empties the queue so that the lines read next come from the invalid query.
    LogTestDrain(m_log);
    ModelGetSequenceInfo(model, 9, info);
    EXPECT_EQ(info[0], 10u) << "sequence 0 reported";
    std::vector<std::string> lines = LogTestDrain(m_log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Attempt to query invalid sequence 9 on model ", 0), 0u);
    std::vector<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 20, 20, 30}));
    // Id 20 exists, so the call gets as far as the bindings. The message checked below therefore
    // ends in the part number, after 0x14, which is 20.
    ModelPlayLayer(model, 20, 0.5f, 0);
    EXPECT_TRUE(I(model)->m_layers.empty()) << "no deformer bindings";
    lines = LogTestDrain(m_log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("has no deformers for sequence 0x14:0"), std::string::npos);
}
