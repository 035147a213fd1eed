// The script parser and the statement table: scripts written byte by byte and cut at every
// point, the header flag, the record's conversions and the fixed tables.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/rtl/prop.h"
#include "hv/cinematic/cli/cineint.h"
#include "hv/cinematic/cli/cinetestscript.h"

namespace {

using namespace cinetest;

constexpr float STMT_PI = std::numbers::pi_v<float>;

// Ground lookups made during a parse are answered from m_rec, which a test adjusts through
// onTerrain and ground.
class CineParser : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder is made current before the recording world is installed, and TearDown goes
        // in reverse, so that world is not left installed without a recorder.
        Current() = &m_rec;
        CineCliSetWorldForTest(&RecordingWorld());
    }
    void TearDown() override {
        CineCliSetWorldForTest(nullptr);
        Current() = nullptr;
    }
    // The length is separate from the vector so that a test can offer just a prefix; count must
    // not exceed bytes.size().
    bool Parse(const std::vector<uint8_t>& bytes, uint32_t count, CineScript* script) {
        return CineParse(bytes.data(), count, script);
    }
    Recorder m_rec;
};

TEST_F(CineParser, AScriptCutAnywhereKeepsTheStatementsBeforeTheCut) {
    ScriptWriter writer;
    std::vector<uint32_t> ends; // where each statement ends
    std::vector<bool> defines;  // definitions make no statement
    writer.Stmt(CINE_STMT_WAIT, 1, 1, 500).U32(7);
    ends.push_back(writer.Size()), defines.push_back(false);
    writer.Stmt(CINE_STMT_SUBTITLE, 1, 1, 600).Text(u"ab").U8(3);
    ends.push_back(writer.Size()), defines.push_back(false);
    writer.U8(CINE_STMT_POSITION).U8(4).U32(1).U32(2).U32(3);
    ends.push_back(writer.Size()), defines.push_back(true);
    writer.Stmt(CINE_STMT_ANGLE, 2, 2, 0).U16(300).U16(90).U8(10).U8(1);
    ends.push_back(writer.Size()), defines.push_back(false);
    writer.Stmt(CINE_STMT_CHAR_VOICE_LINE, 2, 2, 0).U32(9).Text(u"x").Text(u"yz");
    ends.push_back(writer.Size()), defines.push_back(false);

    // Tries each prefix length and derives the expected result from the recorded ends. A cut at
    // ends[2], for example, must parse as whole with two statements, since the third item is a
    // definition.
    for (uint32_t cut = 0; cut <= writer.Size(); ++cut) {
        CineScript script;
        const bool whole = Parse(writer.Bytes(), cut, &script);
        size_t statements = 0;
        // The first byte is the script's header, so a cut right after it is a complete script with
        // no statements. A cut at 0 lacks even that byte and must fail.
        bool boundary = cut == 1;
        for (size_t i = 0; i < ends.size(); ++i) {
            if (ends[i] <= cut && !defines[i])
                ++statements;
            boundary = boundary || ends[i] == cut;
        }
        EXPECT_EQ(whole, cut > 0 && boundary) << "cut at " << cut;
        EXPECT_EQ(script.statements.size(), statements) << "cut at " << cut;
        // The position must appear only once its last coordinate has been read; a definition cut
        // short leaves no entry behind.
        EXPECT_EQ(script.positions.count(4), cut >= ends[2] ? 1u : 0u) << "cut at " << cut;
    }

    CineScript script;
    ASSERT_TRUE(Parse(writer.Bytes(), writer.Size(), &script));
    // The angle was written fourth but has index 2, because the position before it makes no
    // statement.
    const CineStatement& angle = script.statements[2];
    EXPECT_EQ(angle.id, 2u);
    EXPECT_EQ(angle.scene, 2u);
    EXPECT_FLOAT_EQ(CineWordFloat(angle.word[0]), 300);
    // The 90 degrees written as a u16 come back as radians, while the 300 in word 0 is only turned
    // into a float.
    EXPECT_FLOAT_EQ(CineWordFloat(angle.word[1]), STMT_PI / 2);
    EXPECT_FLOAT_EQ(CineWordFloat(angle.word[2]), 10 * STMT_PI / 180);
    EXPECT_EQ(angle.word[3], 1u);
    // The 500 written is in milliseconds and the record holds seconds.
    EXPECT_FLOAT_EQ(script.statements[0].time, 0.5f);
    // A text field leaves a pool offset in its word, so it has to be resolved through the same
    // script's pool.
    EXPECT_EQ(std::u16string(CinePoolText(&script, script.statements[1].word[0])), u"ab");
    EXPECT_EQ(std::u16string(CinePoolText(&script, script.statements[3].word[2])), u"yz");
    // Scenes 0 (unused), 1 and 2.
    const std::vector<std::pair<uint32_t, uint32_t>> scenes = {{0, 0}, {0, 2}, {2, 2}};
    // Each pair is a first statement index and a count: scene 1 starts at 0 and scene 2 at 2, with
    // two statements each. The position definition is not counted.
    EXPECT_EQ(script.scenes, scenes);
}

TEST_F(CineParser, HeaderByteZeroReadsNoIds) {
    ScriptWriter withIds(1), withoutIds(0);
    withIds.Stmt(CINE_STMT_WAIT, 9, 1, 0).U32(1);
    withoutIds.Stmt(CINE_STMT_WAIT, 9, 1, 0).U32(1);
    // The single statement loses its id byte, which accounts for the whole difference in size.
    EXPECT_EQ(withIds.Size(), withoutIds.Size() + 1);
    CineScript a, b;
    ASSERT_TRUE(Parse(withIds.Bytes(), withIds.Size(), &a));
    ASSERT_TRUE(Parse(withoutIds.Bytes(), withoutIds.Size(), &b));
    EXPECT_EQ(a.statements[0].id, 9u);
    EXPECT_EQ(b.statements[0].id, 0u);
    // Finding the right value here shows that the fields after the absent id are still read from
    // the correct offsets.
    EXPECT_EQ(b.statements[0].word[0], 1u);
}

TEST_F(CineParser, ACodeWithoutARowBreaksTheScriptThere) {
    // Covers 0 below the first code, 2 and 35 in gaps, 94 just under CINE_STATEMENTS, then that
    // limit itself and a value well above it.
    for (uint32_t code : {0u, 2u, 35u, 94u, CINE_STATEMENTS, 200u}) {
        ScriptWriter writer;
        writer.Stmt(CINE_STMT_WAIT, 1, 1, 0).U32(1);
        writer.Stmt(code, 1, 1, 0).U32(1);
        writer.Stmt(CINE_STMT_WAIT, 1, 1, 0).U32(1);
        CineScript script;
        EXPECT_FALSE(Parse(writer.Bytes(), writer.Size(), &script)) << code;
        // The valid third statement must not be picked up: without a field list the length of the
        // second is unknown, so there is no place to resume from.
        EXPECT_EQ(script.statements.size(), 1u) << code;
    }
    // Zero bytes fail as a parse and also leave the scene list empty, without even the unused
    // scene 0.
    CineScript empty;
    EXPECT_FALSE(Parse({}, 0, &empty));
    EXPECT_TRUE(empty.statements.empty());
    EXPECT_TRUE(empty.scenes.empty());
}

TEST_F(CineParser, AGroundTokenOffTheTerrainGetsZ0) {
    for (bool onTerrain : {true, false}) {
        m_rec.onTerrain = onTerrain;
        ScriptWriter writer;
        // The -5 travels as a u32 and must come back negative, so coordinates are read as signed
        // integers and then stored as floats.
        writer.U8(CINE_STMT_GROUND_POSITION).U8(2).U32(uint32_t(-5)).U32(6);
        writer.U8(CINE_STMT_GROUND_POSITION).U8(3).U32(1).U32(1);
        writer.U8(CINE_STMT_POSITION).U8(3).U32(7).U32(8).U32(9); // replaces token 3
        CineScript script;
        // The parse must succeed in both rounds, as a missing ground height is not an error.
        ASSERT_TRUE(Parse(writer.Bytes(), writer.Size(), &script));
        const float* point = script.positions[2].point;
        EXPECT_EQ(point[0], -5);
        EXPECT_EQ(point[1], 6);
        EXPECT_EQ(point[2], onTerrain ? m_rec.ground : 0);
        EXPECT_EQ(script.positions[3].point[2], 9);
        EXPECT_TRUE(script.statements.empty());
    }
}

TEST(CineStatements, TableAnglesAndColours) {
    const struct {
        uint32_t code;
        uint32_t fields; // the header's four included
    } rows[] = {
        {CINE_STMT_WAIT, 5},
        {CINE_STMT_POSITION, 5},
        {CINE_STMT_GROUND_POSITION, 4},
        {CINE_STMT_ANGLE, 8},
        {CINE_STMT_HEIGHT_OFFSET_CLEAR, 4},
        {CINE_STMT_CHAR_VOICE_LINE, 7},
        {CINE_STMT_LOOP, 5},
        {CINE_STMT_SCREEN_TINT, 7},
    };
    for (const auto& row : rows) {
        const CineFieldList* list = CineStatementGet(row.code);
        ASSERT_NE(list, nullptr) << row.code;
        EXPECT_EQ(list->count, row.fields) << row.code;
        EXPECT_EQ(list->fields[0].slot, uint32_t(CINE_SLOT_CODE)) << row.code;
    }
    unsigned withList = 0;
    // Runs past CINE_STATEMENTS to confirm that codes beyond the limit add nothing to the count.
    for (uint32_t code = 0; code < CINE_STATEMENTS + 10; ++code)
        withList += CineStatementGet(code) != nullptr;
    EXPECT_EQ(withList, 49u) << "codes with a field list";
    EXPECT_TRUE(CineStatementIsRepeatable(CINE_STMT_LOOP));
    EXPECT_FALSE(CineStatementIsRepeatable(CINE_STMT_SOUND));
    EXPECT_TRUE(CineStatementIsKey(CINE_STMT_LOOK_FOLLOW));
    EXPECT_FALSE(CineStatementIsKey(CINE_STMT_SUBTITLE));

    // The yaw field as signed 16-bit degrees: 0xFFA6 is -90, 0x010E is 270, both -pi/2.
    EXPECT_FLOAT_EQ(CineAngleFromDegrees(int16_t(0xFFA6)), -STMT_PI / 2);
    EXPECT_FLOAT_EQ(CineAngleFromDegrees(int16_t(0x010E)), -STMT_PI / 2);
    // Checks the negative side of the wrap: -190 is below -180, so one turn is added and 170
    // remains.
    EXPECT_FLOAT_EQ(CineAngleFromDegrees(-190), 170 * STMT_PI / 180);
    EXPECT_EQ(CineFadeColorGet(3).colour, 0x23288CFFu);
    EXPECT_EQ(CineFadeColorGet(3).mode, 4u);
    // Index 12 lies past the ten colours, so the colour and mode of entry 0 are expected.
    EXPECT_EQ(CineFadeColorGet(12).colour, 0xFF000000u);
    EXPECT_EQ(CineFadeColorGet(12).mode, 7u);
}

} // namespace
