/*
 * Checks how the layers of a material are split into passes and packed into nine-word stage
 * records. A table of layer ops and flags is turned into materials, and one pass of each is
 * requested with a given room and compared word for word. A request for a later pass must also
 * give the record counts answered for the earlier ones, because those passes are packed again on
 * the way to it. Further tests cover requests that get the default pass, a fatal mismatch of
 * counts, and the op helpers on their own.
 */
#include "engine/gr/grmatshader.h"

#include "engine/gr/grmattest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace grmatpack_test {

namespace {

// In the table below, each record without a layer (-1 in the fifth word) has this value in its
// sixth word; the two records of the default pass have -1 there instead.
constexpr int64_t END = 0x7FFFFFFF;

struct PackCase {
    const char* what;
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
    // Rooms count the terminator too, so a room of 3 holds two stages.
    std::vector<uint32_t> rooms; // per pass asked, the room; earlier ones as answered
    uint32_t pass;
    StageWords expected;
    // 1 when no pass follows the one asked for, otherwise 0.
    uint32_t last;
};

class GrMaterialPack : public GrMaterialTest {
protected:
    // The layer count is taken from ops alone, so flags must hold as many entries as ops.
    HGrMaterial Layered(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags) {
        std::vector<HGrTexture> textures;
        for (size_t i = 0; i < ops.size(); ++i)
            textures.push_back(Texture());
        return Keep(GrMaterialCreate(uint32_t(ops.size()), textures.data(), ops.data(),
                                     flags.data(), nullptr, nullptr, 0, 0));
    }
};

// In the expected records the second word is the op, the fourth the flags and the fifth the layer
// index. The op of a pass's first layer goes to the terminator, and its plain stage gets op 0: for
// ops {7, 3}, pass 1 has a stage with op 0 for layer 1 and a terminator with op 3. An argument
// merged into that stage puts its own op there, so flags 0xA on a lone layer with op 0 give stage
// op 13 and terminator op 0.
TEST_F(GrMaterialPack, LayersBecomeExactStageRecords) {
    const PackCase cases[] = {
        {"one replacing layer",
         {0},
         {0},
         {8},
         0,
         {{1, 0, 16, 0, 0, 0, -1, -1, -1}, {0, 0, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"one blended layer reads its alpha",
         {7},
         {0},
         {8},
         0,
         {{3, 0, 0, 0, 0, 0, -1, -1, -1}, {0, 7, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"load then modulate in one pass",
         {0, 13},
         {0, 0},
         {8},
         0,
         {{1, 0, 16, 0, 0, 0, -1, -1, -1},
          {1, 13, 16, 0, 1, 0, -1, -1, -1},
          {0, 0, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"blend then add: first pass",
         {7, 3},
         {0, 0},
         {8},
         0,
         {{3, 0, 0, 0, 0, 0, -1, -1, -1}, {0, 7, 24, 0, -1, END, -1, -1, -1}},
         0},
        {"blend then add: second pass repacks the first",
         {7, 3},
         {0, 0},
         {2, 8},
         1,
         {{1, 0, 16, 0, 1, 0, -1, -1, -1}, {0, 3, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"three layers, room for two stages",
         {0, 3, 3},
         {0, 0, 0},
         {3},
         0,
         {{1, 0, 16, 0, 0, 0, -1, -1, -1},
          {1, 3, 16, 0, 1, 0, -1, -1, -1},
          {0, 0, 24, 0, -1, END, -1, -1, -1}},
         0},
        {"the third layer continues in a pass that adds",
         {0, 3, 3},
         {0, 0, 0},
         {3, 8},
         1,
         {{1, 0, 16, 0, 2, 0, -1, -1, -1}, {0, 3, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"modulate by the constant colour",
         {0},
         {0xA},
         {8},
         0,
         {{0x101, 13, 16, 0xA, 0, 0, -1, -1, -1}, {0, 0, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"add the vertex colour",
         {3},
         {0x21},
         {8},
         0,
         {{0x401, 3, 16, 0x21, 0, 0, -1, -1, -1}, {0, 3, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"a merged argument ahead of a load takes the reversed op",
         {0, 13},
         {0, 0xA},
         {8},
         0,
         {{0x101, 13, 16, 0xA, 1, 0, -1, -1, -1},
          {1, 13, 16, 0, 0, 0, -1, -1, -1},
          {0, 0, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"a second argument gets a stage without texture",
         {3, 3},
         {0x9, 0x9},
         {8},
         0,
         {{0x101, 3, 16, 9, 0, 0, -1, -1, -1},
          {1, 3, 16, 9, 1, 0, -1, -1, -1},
          {4, 3, 16, 9, -1, END, -1, -1, -1},
          {0, 3, 24, 0, -1, END, -1, -1, -1}},
         1},
        {"a pass-ending layer closes the group before it",
         {0, 3, 3},
         {0, 0, 0x400000},
         {8},
         0,
         {{1, 0, 16, 0, 0, 0, -1, -1, -1},
          {1, 3, 16, 0, 1, 0, -1, -1, -1},
          {0, 0, 24, 0, -1, END, -1, -1, -1}},
         0},
        {"and its own pass carries the flag to the terminator",
         {0, 3, 3},
         {0, 0, 0x400000},
         {3, 8},
         1,
         {{1, 0, 16, 0x400000, 2, 0, -1, -1, -1}, {0, 3, 24, 0x400000, -1, END, -1, -1, -1}},
         1},
    };
    for (const PackCase& c : cases) {
        const HGrMaterial material = Layered(c.ops, c.flags);
        // Pass writes the record count back into the entry of the pass asked for, so each case
        // works on a copy.
        std::vector<uint32_t> rooms = c.rooms;
        // Both start at values that no case expects, so a result that was never written fails the
        // checks.
        uint32_t answer = 0, last = 7;
        const StageWords words =
            Pass(Ptr(material)->m_shader->m_id, c.pass, &rooms, &answer, &last);
        EXPECT_EQ(answer, 1u) << c.what;
        EXPECT_EQ(words, c.expected) << c.what << ": got " << Describe(words);
        EXPECT_EQ(rooms[c.pass], c.expected.size()) << c.what << ": records of the pass";
        EXPECT_EQ(last, c.last) << c.what << ": last pass";
    }
}

// Even one replacing layer needs two records, a stage and the terminator, so a room of 1 is too
// small. The answer is then 0, but records are still delivered and the room entry goes from 1 to
// 2.
TEST_F(GrMaterialPack, TooLittleRoomGivesTheDefaultPass) {
    const HGrMaterial material = Layered({0}, {0});
    std::vector<uint32_t> rooms = {1};
    uint32_t answer = 7;
    const StageWords words = Pass(Ptr(material)->m_shader->m_id, 0, &rooms, &answer);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(rooms[0], 2u) << "the default pass has two records";
    const StageWords fallback = {{16, 0, 16, 0, -1, -1, -1, -1, -1},
                                 {0, 0, 24, 0, -1, -1, -1, -1, -1}};
    EXPECT_EQ(words, fallback) << Describe(words);

    // The 2 is the right count for pass 0, so the 0 answered here is due to the pass number and
    // not to a mismatch.
    std::vector<uint32_t> beyond = {2, 8};
    Pass(Ptr(material)->m_shader->m_id, 1, &beyond, &answer);
    EXPECT_EQ(answer, 0u) << "a one-pass shader has no pass 1";
}

// Pass 0 of ops {7, 3} packs into two records, as the table above shows. Claiming three makes the
// repacked count disagree with the room entry.
TEST_F(GrMaterialPack, AnEarlierPassAnsweredOtherwiseIsFatal) {
    const HGrMaterial material = Layered({7, 3}, {0, 0});
    std::vector<uint32_t> rooms = {3, 8};
    EXPECT_DEATH(Pass(Ptr(material)->m_shader->m_id, 1, &rooms),
                 "state.currentStage == stageCount\\[state.currentPass\\]");
}

// An argument's op comes from the low flag bits: 0x1 gives op 3 and 0x2 gives op 13, while 0x8
// alone gives none. That is why flags 0x9 add and 0xA modulate in the table above.
TEST(GrMaterialPackOps, ReversedOpsAndAlphaNeeds) {
    EXPECT_EQ(IGrTexOpReversed(7), 22u);
    EXPECT_EQ(IGrTexOpReversed(15), GR_TEXOP_NONE);
    EXPECT_EQ(IGrTexOpReversed(16), GR_TEXOP_NONE) << "effect ops have no reversed op";
    const struct {
        uint32_t op;
        bool alpha;
    } cases[] = {{0, false},  {3, false}, {7, true},  {11, true}, {12, true},
                 {13, false}, {15, true}, {16, true}, {4, true},  {9, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IGrTexOpNeedsAlpha(c.op), c.alpha) << "op " << c.op;
    EXPECT_EQ(IGrTexFlagsArgOp(0x1 | 0x2), 3u) << "op 3 wins over op 13";
    EXPECT_EQ(IGrTexFlagsArgOp(GR_TEXFLAG_DXTL | 0x2), 7u);
    EXPECT_EQ(IGrTexFlagsArgOp(0x4), 14u);
    EXPECT_EQ(IGrTexFlagsArgOp(0x8), GR_TEXOP_NONE);
}

} // namespace

} // namespace grmatpack_test
