// The ground cover's programs and precompiled materials: the built-in tables are what the
// writer makes, the programs are valid version 1.1 programs, the waving program sways a
// plant's top by the sine of the wind's phase and leaves its foot in place, and the blocks
// read as the core and the back end read them.
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/grmatdata.h"
#include "engine/map/zones/zonecoverdata.h"
#include "omatcover.h"
#include "platform/d3d9/d3d9vs.h"
#include "pptoken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

constexpr float PI = 3.14159265f;

// Runs a vertex program over one vertex; constants are given by name.
struct VertexRun {
    // A name that the program lists but this map lacks leaves zeros in its registers. For the two
    // matrices only the presence of the name counts, as Run writes the identity whatever the
    // value.
    std::map<std::string, std::array<float, 4>> named;
    // The tests put the position in register 0, the atlas coordinates in 1 and the plant's place
    // on the map in 2; the rest stay zero.
    float inputs[D3D9_VS_INPUTS][4] = {};

    // Joins the program's bytes into 32-bit tokens, parses them, puts each named constant at the
    // register the program lists for it and shades one vertex. A parse error is reported with
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    D3d9VsOutput Run(const OmatProgram& program) {
        std::vector<uint32_t> tokens(program.tokens.size() / 4);
        for (size_t i = 0; i < tokens.size(); ++i)
            tokens[i] = LoadU32(program.tokens.data() + 4 * i);
        D3d9VertexShaderProgram parsed;
        std::string reason;
        EXPECT_TRUE(D3d9VsParse(tokens.data(), tokens.size(), 96, &parsed, &reason)) << reason;
        float constants[96][4] = {};
        // Only names the program lists are looked up, so one set of constants serves both the
        // waving and the still program.
        for (const auto& [name, reg] : program.constants) {
            const auto found = named.find(name);
            if (found == named.end())
                continue;
            // Whole matrices fill four registers, one row each.
            const uint32_t rows = name == "grWorldViewProj" || name == "grTexTrans1" ? 4 : 1;
            // A single row copies the named value; with four rows, row r gets 1 in column r and 0
            // elsewhere.
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t k = 0; k < 4; ++k)
                    constants[reg + r][k] = rows == 1 ? found->second[k] : (r == k ? 1.0f : 0.0f);
        }
        D3d9VsOutput out;
        D3d9RunVertexShader(parsed, constants, 96, &inputs, &out, 1);
        return out;
    }
};

// Sets up the constants for one moment of wind: the phase is the last part of znAfs and the
// ground's height the third of znGround. The 16 and 0.2 in znAfs are the cap and the share of a
// plant's height that the expected sway is worked out from.
VertexRun Wind(float phase, float ground) {
    VertexRun run;
    run.named["grWorldViewProj"] = {}; // the identity: positions come out as they go in
    run.named["grTexTrans1"] = {};
    run.named["grModelColor"] = {1, 1, 1, 0.5f};
    run.named["znAfs"] = {16, 0.2f, 0, phase};
    run.named["znConst1"] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
    run.named["znConst2"] = {-2.523985e-7f, 2.47609e-5f, -0.0013888397f, 0.04166664f};
    run.named["znConst3"] = {0.15915494f, 0.25f, 0.001f, 0};
    run.named["znGround"] = {0, 0, ground, 0};
    return run;
}

} // namespace

TEST(ZoneCoverData, BuiltInTablesAreWhatTheWriterMakes) {
    // Whole byte strings are compared, so after a change to the writer the generated tables must
    // be made again before this holds.
    for (uint32_t variant = 0; variant < 2; ++variant)
        for (bool waving : {false, true}) {
            uint32_t bytes = 0;
            const uint8_t* data = ZoneCoverShaderDataGet(variant, waving, &bytes);
            EXPECT_EQ(std::vector<uint8_t>(data, data + bytes),
                      OmatCoverShaderData(variant, waving))
                << "variant " << variant << (waving ? ", waving" : ", still");
        }
    for (uint32_t which = 0; which < OMAT_COVER_PROGRAMS; ++which) {
        uint32_t bytes = 0, count = 0;
        const char* const* names = nullptr;
        // One index picks the program on both sides, so the order of ZoneCoverProgram must stay in
        // step with the writer's numbering.
        const uint8_t* code = ZoneCoverProgramGet(ZoneCoverProgram(which), &bytes, &count, &names);
        const OmatProgram program = OmatCoverProgram(which);
        EXPECT_EQ(std::vector<uint8_t>(code, code + bytes), program.tokens) << "program " << which;
        // The counts must agree before the loop below, which indexes both lists up to count.
        ASSERT_EQ(count, program.constants.size()) << "program " << which;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(names[i], program.constants[i].first) << "program " << which;
    }
}

TEST(ZoneCoverData, ProgramsAreValidVersionOnePrograms) {
    for (uint32_t which = 0; which < OMAT_COVER_PROGRAMS; ++which) {
        const OmatProgram program = OmatCoverProgram(which);
        const uint8_t* tokens = program.tokens.data();
        std::string why;
        // Kind 0 is a pixel program and 1 a vertex program; the kind then picks the validator.
        EXPECT_EQ(program.kind, which == uint32_t(ZoneCoverProgram::Pixel) ? 0u : 1u);
        EXPECT_TRUE(program.kind ? PpTokensValidVs11(tokens, program.tokens.size(), &why)
                                 : PpTokensValidPs11(tokens, program.tokens.size(), &why))
            << "program " << which << ": " << why;
    }
    const OmatProgram waving = OmatCoverProgram(uint32_t(ZoneCoverProgram::WavingVertex));
    std::vector<std::string> names;
    for (const auto& constant : waving.constants)
        names.push_back(constant.first);
    // Constants are matched to registers by name, so a wind constant missing from this list could
    // not be given its value.
    for (const char* wind : {"znAfs", "znConst1", "znConst2", "znConst3"})
        EXPECT_NE(std::find(names.begin(), names.end(), wind), names.end())
            << "the waving program reads " << wind;
}

TEST(ZoneCoverData, TheWavingProgramSwaysThePlantsTopByTheWindsSine) {
    const OmatProgram waving = OmatCoverProgram(uint32_t(ZoneCoverProgram::WavingVertex));
    const OmatProgram still = OmatCoverProgram(uint32_t(ZoneCoverProgram::StillVertex));
    // The heights try the limits of the sway: 32 allows 32 x 0.2 = 6.4, 200 would allow 40 but is
    // held at 16, and 0 allows none. Some plants push the angle beyond one turn either way, 6.2 +
    // 21 = 27.2 and 3 - 35 = -32, where the program's sine must still be right.
    const struct {
        float phase, plantX, plantY, height;
    } cases[] = {
        {0, 0, 0, 32},           {PI / 2, 0, 0, 32}, {PI, 100, 200, 32},     {4.5f, -3000, 700, 10},
        {6.2f, 12000, 9000, 32}, {1, 500, 500, 200}, {3, -20000, -15000, 5}, {2.5f, 40, 0, 0},
    };
    for (const auto& c : cases) {
        // A ground away from zero makes the program measure height against znGround instead of
        // taking z as it is. Up is negative z, hence ground - height below.
        const float ground = -150;
        VertexRun run = Wind(c.phase, ground);
        // The vertex stands 3 and -2 away from its plant, because the angle comes from the plant's
        // place while the sway is added to the vertex's own position.
        const float position[4] = {c.plantX + 3, c.plantY - 2, ground - c.height, 1};
        std::copy(position, position + 4, run.inputs[0]);
        run.inputs[1][0] = 0.25f, run.inputs[1][1] = 0.75f;
        run.inputs[2][0] = c.plantX, run.inputs[2][1] = c.plantY;
        const D3d9VsOutput out = run.Run(waving);
        const float angle = c.phase + (c.plantX + c.plantY) * 0.001f;
        // For phase pi / 2, a plant at the origin and height 32, the sine is 1 and the sway 6.4: x
        // goes from 3 to 9.4, and y, moving half as far the other way, from -2 to -5.2.
        const float sway = std::min(c.height * 0.2f, 16.0f) * std::sin(angle);
        const std::string what = "phase " + std::to_string(c.phase) + ", plant at (" +
                                 std::to_string(c.plantX) + ", " + std::to_string(c.plantY) +
                                 "), height " + std::to_string(c.height);
        EXPECT_NEAR(out.position[0], position[0] + sway, 2e-3f) << what;
        EXPECT_NEAR(out.position[1], position[1] - 0.5f * sway, 2e-3f) << what;
        EXPECT_FLOAT_EQ(out.position[2], position[2]) << what;
        EXPECT_FLOAT_EQ(out.tex[0][0], 0.25f) << what << ": the atlas coordinates pass on";
        EXPECT_FLOAT_EQ(out.tex[0][1], 0.75f) << what;
        // With grTexTrans1 as the identity the coordinates equal the position they were made from,
        // so the two outputs can be compared directly.
        EXPECT_NEAR(out.tex[1][0], out.position[0], 1e-3f)
            << what << ": the light map's coordinates follow the swayed position";
        EXPECT_FLOAT_EQ(out.color[0][3], 0.5f) << what << ": the model colour's fade";
        const D3d9VsOutput rest = run.Run(still);
        EXPECT_FLOAT_EQ(rest.position[0], position[0]) << what << ": the still program";
        EXPECT_FLOAT_EQ(rest.position[1], position[1]) << what;
    }
}

TEST(ZoneCoverData, BlocksReadAsTheCoreAndTheBackEndRead) {
    for (uint32_t variant = 0; variant < 2; ++variant)
        for (bool waving : {false, true}) {
            const std::string what =
                "variant " + std::to_string(variant) + (waving ? ", waving" : ", still");
            const std::vector<uint8_t> block = OmatCoverShaderData(variant, waving);
            uint32_t size = 0;
            const uint8_t* chunk =
                OmatFindChunk(block.data(), uint32_t(block.size()), OMAT_CHUNK_GRMT, &size);
            OmatHeader header = {};
            ASSERT_TRUE(chunk && OmatReadHeader(chunk, size, &header)) << what;
            EXPECT_EQ(header.textureCount, 2u) << what << ": the atlas and the light map";
            EXPECT_EQ(header.sortOrder, 10u) << what << ": sorted as the plain cover";
            chunk = OmatFindChunk(block.data(), uint32_t(block.size()), OMAT_CHUNK_GRSN, &size);
            OmatLayers layers = {};
            ASSERT_TRUE(chunk) << what;
            // A null result means the layers were read; anything else is a failure and ends the
            // test before layers is used.
            ASSERT_EQ(OmatReadLayers(chunk, size, &layers), nullptr) << what;
            ASSERT_EQ(layers.count, 1u) << what << ": without pixel programs the atlas alone";
            EXPECT_EQ(layers.op[0], 7u) << what << ": laid over by its alpha";
            chunk = OmatFindChunk(block.data(), uint32_t(block.size()), OMAT_CHUNK_DX9S, &size);
            DxBinaryData read;
            // This reader is given eight bytes more than the size OmatFindChunk reports, while the
            // header and layer readers above take that size as it is.
            ASSERT_TRUE(chunk && IDxShaderBinaryRead(chunk, size + 8, &read)) << what;
            ASSERT_EQ(read.techniques.size(), 1u) << what;
            ASSERT_EQ(read.techniques[0].passes.size(), 1u) << what;
            const DxBinaryPass& pass = read.techniques[0].passes[0];
            EXPECT_EQ(pass.stages.size(), 2u) << what;
            // The map has one entry per stage: the index of the stage's texture transform, or
            // 0xFFFFFFFF for none.
            ASSERT_EQ(pass.transformMap.size(), 2u) << what;
            EXPECT_EQ(pass.transformMap[0], 0xFFFFFFFFu) << what << ": the atlas as it is";
            EXPECT_EQ(pass.transformMap[1], 0u) << what << ": the light map by transform 0";
            // The pass refers to its vertex program by index, which must lie within the programs
            // read from the same block.
            ASSERT_LT(pass.vertexProgram, read.programs.size()) << what;
        }
    // The 16 bytes expected on top are four 32-bit tokens, the length of the one added
    // instruction.
    const size_t still = OmatCoverShaderData(0, false).size();
    EXPECT_EQ(OmatCoverShaderData(1, false).size(), still + 16)
        << "the brighter variant: one instruction more";
    EXPECT_GT(OmatCoverShaderData(0, true).size(), still) << "the sway";
}
