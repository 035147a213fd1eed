#include "engine/gr/dx9/dx9stage.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t Bit(uint32_t state) {
    return 1u << (state % 32);
}

constexpr uint32_t Bits(std::initializer_list<uint32_t> states) {
    uint32_t mask = 0;
    for (uint32_t state : states)
        mask |= 1u << state;
    return mask;
}

// A stage record: argument flags, operations, texture flags, texture, coordinate source.
DdiStageDef Stage(uint32_t flags, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags,
                  int32_t texture, int32_t source = 0) {
    return DdiStageDef{flags, colorOp, alphaOp, texFlags, texture, source, -1, ~0u, ~0u};
}

} // namespace

TEST(DxStagePass, TextureStagesCompileToStageAndSamplerStrings) {
    const DxStageEnv plain{0, 0, false, false};
    struct Case {
        const char* what;
        DdiStageDef record;
        uint32_t stage;
        DxStageEnv env;
        std::vector<uint32_t> expected;
        uint32_t raised;
    } cases[] = {
        {"texture times diffuse, clamped U, raised alpha reference",
         Stage(0x1 | 0x2 | 0x400 | 0x800, 13, 13, 0x80 | 0x40000, 0),
         0,
         plain,
         {Bits({3, 4, 6}), 0, 4, 0, Bits({1, 5, 6, 7}), 3, 2, 2, 1},
         1},
        {"operation 15 complements its first argument; keep alpha; trilinear, bias +0.5",
         Stage(0x1, 15, 16, 0x4000, -1),
         1,
         {0, 0, false, true},
         {Bits({1, 2, 4}), 4, 0x12, 3, Bits({5, 6, 7, 8}), 2, 2, 2, 0x3F000000},
         9},
        {"the complement flag cancels operation 15's own",
         Stage(0x1 | 0x40, 15, 16, 0, -1),
         1,
         plain,
         {Bits({1, 4}), 4, 3, Bits({5, 6, 7}), 2, 2, 1},
         9},
        {"operation 19 swaps its arguments; metric 12 asks for 16x anisotropy",
         Stage(0x10 | 0x100, 19, 16, 0x8000, -1),
         1,
         {0, 0x2 | 0x8, true, false},
         {Bits({1, 2, 3, 4}), 18, 3, 0, 3, Bits({5, 6, 7, 8, 10}), 2, 3, 2, 0xBF000000, 16},
         9},
        {"bump mapping never filters anisotropically",
         Stage(0x1, 23, 16, 0x2000, 0),
         1,
         {0, 0x2, false, false},
         {Bits({1, 4}), 22, 3, Bits({5, 6, 7}), 2, 2, 1},
         9},
        {"anisotropy asked by the texture, 8x",
         Stage(0x1, 0, 16, 0x2000, 0),
         1,
         {0, 0x2 | 0x4, false, false},
         {Bits({1, 4}), 2, 3, Bits({5, 6, 7, 10}), 2, 3, 1, 8},
         9},
        {"projected generated coordinates, clamped V",
         Stage(0x1, 0, 16, 0x1000 | 0x1000000 | 0x100, 3, -1),
         1,
         plain,
         {Bits({1, 4, 24}), 2, 3, 0x100, Bits({2, 5, 6, 7}), 3, 2, 2, 1},
         9},
        {"clamping needs a texture",
         Stage(0x1, 0, 16, 0x80 | 0x100, -1),
         1,
         plain,
         {Bits({1, 4}), 2, 3, Bits({5, 6, 7}), 2, 2, 1},
         9},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out{0xAB};
        uint32_t raised = 9;
        ASSERT_TRUE(IDxStageCompile(c.record, c.stage, c.env, &out, &raised)) << c.what;
        std::vector<uint32_t> expected{0xAB};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.what;
        EXPECT_EQ(raised, c.raised) << c.what;
    }
}

TEST(DxStagePass, StagesTheCascadeCannotDrawFail) {
    struct Case {
        const char* what;
        DdiStageDef record;
        uint32_t stage;
        uint32_t compat;
    } cases[] = {
        {"colour operation without a stage equivalent", Stage(0x1, 1, 16, 0, 0), 1, 0},
        {"alpha operation without a stage equivalent", Stage(0x1 | 0x2, 0, 2, 0, 0), 1, 0},
        {"operation beyond the table", Stage(0x1, 24, 16, 0, 0), 1, 0},
        {"current colour on stage 0", Stage(0x400, 13, 16, 0, 0), 0, 0},
        {"current alpha on stage 0", Stage(0x1, 0, 13, 0, 0), 0, 0},
        {"bump mapping where the adapter forbids it", Stage(0x1, 23, 16, 0, 0), 1, 0x400},
        {"bump alpha where the adapter forbids it", Stage(0x1 | 0x2, 0, 23, 0, 0), 1, 0x400},
        {"projected without generated 3D coordinates", Stage(0x1, 0, 16, 0x1000, 0, -1), 1, 0},
        {"projected from a vertex coordinate set", Stage(0x1, 0, 16, 0x1001000, 0, 1), 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out{0xAB};
        uint32_t raised = 9;
        EXPECT_FALSE(
            IDxStageCompile(c.record, c.stage, {c.compat, 0x2, false, false}, &out, &raised))
            << c.what;
        EXPECT_EQ(out, std::vector<uint32_t>{0xAB}) << c.what;
    }
}

TEST(DxStagePass, RenderStringsFromBlendModeAndMaterialFlags) {
    struct Case {
        const char* what;
        uint32_t mode, passTexFlags, materialFlags, raised;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"opaque: no culling, stencil replace", 0, 0, 0, 0, {Bit(22), Bit(55), 1, 3}},
        {"additive, CCW culling is the default, stencil increment",
         3,
         0,
         0x4 | 0x800000,
         0,
         {Bit(20) | Bit(27), Bit(55), 2, 1, 4}},
        {"mode 5 tests alpha >= 0; wireframe, CW, stencil less",
         5,
         0x400000,
         0x8 | 0x2000000,
         0,
         {Bit(8) | Bit(15) | Bit(20) | Bit(22) | Bit(25) | Bit(27), Bit(56), 2, 1, 5, 2, 7, 1, 2}},
        {"mode 2 keeps alpha <= 255 - 192 when raised; stencil decrement",
         2,
         0,
         0x1000000,
         1,
         {Bit(15) | Bit(22) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 1, 63, 4, 1, 5}},
        {"mode 1 keeps alpha >= 128",
         1,
         0,
         0,
         0,
         {Bit(15) | Bit(22) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 1, 128, 7, 1, 3}},
        {"mode 8 keeps alpha <= 254",
         8,
         0,
         0x4,
         0,
         {Bit(15) | Bit(19) | Bit(20) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 6, 5, 254, 4, 1,
          3}},
        {"mode 7: source alpha over, alpha >= 1",
         7,
         0,
         0x4,
         0,
         {Bit(15) | Bit(19) | Bit(20) | Bit(24) | Bit(25) | Bit(27), Bit(55), 1, 5, 6, 1, 7, 1, 3}},
        {"mode 14: destination colour by source colour",
         14,
         0,
         0x4,
         0,
         {Bit(19) | Bit(20) | Bit(27), Bit(55), 9, 3, 1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out{0xAB};
        ASSERT_TRUE(IDxStageRenderString(c.mode, c.passTexFlags, c.materialFlags, c.raised, &out))
            << c.what;
        std::vector<uint32_t> expected{0xAB};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.what;
    }
    std::vector<uint32_t> out;
    EXPECT_FALSE(IDxStageRenderString(DX_BLEND_MODES, 0, 0, 0, &out));
    EXPECT_TRUE(out.empty());
}

TEST(DxStagePass, HazeColourPerBlendMode) {
    const uint32_t haze = 0xFF336699;
    struct Case {
        uint32_t mode, colour;
    } cases[] = {{0, haze},        {3, 0x00000000}, {7, haze},  {10, 0xFFFFFFFF}, {13, 0xFFFFFFFF},
                 {14, 0xFF7F7F7F}, {16, haze},      {23, haze}, {19, 0},          {24, haze}};
    for (const Case& c : cases)
        EXPECT_EQ(IDxStageHazeColor(c.mode, haze), c.colour) << c.mode;
}

TEST(DxStagePass, PassPrograms) {
    const DxStageEnv plain{0, 0, false, false};
    DdiStageDef over[] = {Stage(0x1 | 0x2, 0, 0, 0, 5, 0), Stage(0, 7, 0, 0, -1)};
    std::vector<uint32_t> program{0xAB};
    ASSERT_TRUE(IDxStageCompilePass(over, 2, 0, 0x4, plain, &program));
    EXPECT_EQ(program, (std::vector<uint32_t>{0xAB,
                                              7,
                                              0,
                                              0, // mode, flags, key word
                                              0,
                                              0xFFFFFFFF,
                                              5,
                                              0xFFFFFFFF, // sources, textures
                                              0xFFFFFFFF,
                                              0xFFFFFFFF, // transforms
                                              Bits({1}),
                                              2,
                                              Bits({5, 6, 7}),
                                              2,
                                              2,
                                              1, // stage 0
                                              0,
                                              0, // the pass record
                                              Bits({15, 19, 20, 24, 25, 27}),
                                              Bits({23}),
                                              1,
                                              5,
                                              6,
                                              1,
                                              7,
                                              1,
                                              3}));

    DdiStageDef r0 = Stage(0x1 | 0x2, 0, 0, 0x800000 | 0x1000 | 0x1000000, 5, -3);
    r0.texTransform = 2;
    DdiStageDef layered[] = {r0, Stage(0x10 | 0x2, 13, 16, 0x80000, 6, -2),
                             Stage(0, 3, 0, 0x400000, -1)};
    program.clear();
    ASSERT_TRUE(IDxStageCompilePass(layered, 3, 1, 0x4000000 | 0x40, plain, &program));
    EXPECT_EQ(program, (std::vector<uint32_t>{3,
                                              0x800 | 0x400 | 0x8,
                                              1, // a later pass's 0x10 cleared by 0x80000
                                              0x2028 + 0x100 + 0x10000,
                                              43 + 0x200,
                                              0xFFFFFFFF, // generated, projected
                                              5,
                                              6,
                                              0xFFFFFFFF,
                                              0x102,
                                              0xFFFFFFFF,
                                              0xFFFFFFFF, // textures, transforms
                                              Bits({1, 24}),
                                              2,
                                              0x100,
                                              Bits({5, 6, 7}),
                                              2,
                                              2,
                                              1,
                                              Bits({1, 2, 4}),
                                              4,
                                              0,
                                              3,
                                              Bits({5, 6, 7}),
                                              2,
                                              2,
                                              1,
                                              0,
                                              0,
                                              Bits({8, 20, 22, 27}),
                                              Bits({23}),
                                              2,
                                              2,
                                              1,
                                              1,
                                              3}));

    DdiStageDef bound = Stage(0, 0, 0, 0, -1);
    bound.pixelProgram = 0;
    DdiStageDef badSource[] = {Stage(0x1, 0, 16, 0, 5, -4), Stage(0, 0, 0, 0, -1)};
    DdiStageDef badStage[] = {Stage(0x1, 1, 16, 0, 5), Stage(0, 0, 0, 0, -1)};
    DdiStageDef named[] = {Stage(0x1, 0, 16, 0, 5), bound};
    struct Case {
        const char* what;
        const DdiStageDef* records;
        uint32_t count;
    } failures[] = {{"a pass record alone", over + 1, 1},
                    {"a pass record naming programs", named, 2},
                    {"an unknown generated source", badSource, 2},
                    {"a stage that cannot be drawn", badStage, 2}};
    for (const Case& c : failures) {
        program = {0xAB};
        EXPECT_FALSE(IDxStageCompilePass(c.records, c.count, 0, 0, plain, &program)) << c.what;
        EXPECT_EQ(program, std::vector<uint32_t>{0xAB}) << c.what;
    }
}
