/*
 * Tests the chunk reader, the technique choice, the sampler strings and the finished shader object
 * against chunks built in memory. Plain Fx structures describe a chunk and FxWriter turns them
 * into bytes, so a test can alter the description before writing or damage the bytes afterwards.
 * The first three tests call the free functions directly. The fixture-based ones put chunks into
 * the fake core and go through IDxShaderGet, then look at the device trace, the held ids or the
 * log.
 */
#include "engine/gr/dx9/dx9shaderbinary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/gr/dx9/dx9logtest.h"
#include "engine/gr/dx9/dx9programtest.h"
#include "engine/gr/dx9/dx9test.h"
#include "platform/d3d9/d3d9test.h"

namespace {

// The defaults make the smallest pass the reader accepts: pixel program 0, no vertex program and
// empty lists.
struct FxPass {
    std::vector<uint32_t> renderStates;
    std::vector<uint32_t> stages;
    uint32_t pixel = 0;
    uint32_t vertex = 99; // none
    std::vector<uint32_t> coords;
    std::vector<uint32_t> transformMap;
    uint32_t lighting = 0;
    uint32_t flags = 0;
};

// With both versions at 0 the technique suits any adapter, so a test sets a version only when it
// matters.
struct FxTechnique {
    std::string name = "high";
    uint16_t psVersion = 0;
    uint16_t vsVersion = 0;
    std::vector<FxPass> passes = {FxPass{}};
};

struct FxSampler {
    uint32_t layer;
    std::vector<uint32_t> string;
};

std::vector<uint32_t> PixelTokens() {
    return {0xFFFF0101, 0x0000FFFF}; // ps_1_1 and the end token
}

struct FxChunk {
    // Two blocks: layer 0 with an empty mask, and layer 1 whose mask 0x2 names state 1 with the
    // value 3. Stage indices 0 and 1 are therefore valid and 2 is the first that is not.
    std::vector<FxSampler> samplers = {{0, {0}}, {1, {0x2, 3}}};
    std::vector<std::vector<uint8_t>> programs = {Record(PixelTokens())};
    std::vector<FxTechnique> techniques = {FxTechnique{}};
};

// Where the writer put things, for fixtures that damage bytes.
struct FxOffsets {
    size_t technique0 = 0, name0 = 0, pass0 = 0;
};

// Writes a chunk: root, then each table followed by what it names, every rel offset
// counted from its own field.
class FxWriter {
public:
    // Appends to one growing buffer and refers to places in it by offset, since a pointer would
    // not survive the next resize.
    std::vector<uint8_t> Write(const FxChunk& c, FxOffsets* at = nullptr) {
        m_b.assign(DX9S_ROOT_BYTES, 0);
        StoreU32(&m_b[0], DX9S_TAG);
        StoreU32(&m_b[8], static_cast<uint32_t>(c.samplers.size()));
        size_t table = Table(12, c.samplers.size());
        for (size_t i = 0; i < c.samplers.size(); ++i) {
            size_t block = Here();
            Rel(table + 4 * i, block);
            Put(c.samplers[i].layer);
            Put(static_cast<uint32_t>(c.samplers[i].string.size()));
            // Holds the place of the string's offset, which Words fills in once the string's
            // position is known.
            Put(0);
            Words(block + 8, c.samplers[i].string);
        }
        StoreU32(&m_b[16], static_cast<uint32_t>(c.programs.size()));
        table = Table(20, c.programs.size());
        for (size_t i = 0; i < c.programs.size(); ++i) {
            Rel(table + 4 * i, Here());
            m_b.insert(m_b.end(), c.programs[i].begin(), c.programs[i].end());
        }
        StoreU32(&m_b[24], static_cast<uint32_t>(c.techniques.size()));
        table = Table(28, c.techniques.size());
        // Offsets are recorded for the first technique only, which is the one the damaging cases
        // patch.
        for (size_t t = 0; t < c.techniques.size(); ++t)
            WriteTechnique(c.techniques[t], table + 4 * t, t == 0 ? at : nullptr);
        // Written last, when the length is final; it leaves out the tag and the size word itself.
        StoreU32(&m_b[4], static_cast<uint32_t>(m_b.size() - 8));
        return m_b;
    }

private:
    size_t Here() const { return m_b.size(); }
    void Put(uint32_t v) {
        m_b.resize(m_b.size() + 4);
        StoreU32(&m_b[m_b.size() - 4], v);
    }
    // The root's sampler table shows the arithmetic: its field is at 12 and the table at 32, so 20
    // is stored.
    void Rel(size_t field, size_t target) {
        StoreU32(&m_b[field], static_cast<uint32_t>(static_cast<int64_t>(target) - field));
    }
    // Reserves zeroed slots, which the caller fills through Rel as each item is placed.
    size_t Table(size_t field, size_t count) {
        size_t table = Here();
        Rel(field, table);
        m_b.resize(m_b.size() + 4 * count);
        return table;
    }
    // An empty list still gets an offset, pointing at whatever comes next; the count beside it is
    // what tells the reader to ignore it.
    void Words(size_t field, const std::vector<uint32_t>& words) {
        Rel(field, Here());
        for (uint32_t w : words)
            Put(w);
    }
    // Lays out the record, its name, the pass table and then each pass followed by its four lists.
    void WriteTechnique(const FxTechnique& t, size_t slot, FxOffsets* at) {
        size_t tech = Here();
        Rel(slot, tech);
        m_b.resize(m_b.size() + DX9S_TECH_BYTES);
        StoreU32(&m_b[tech], DX9S_TECH);
        // The stored size excludes the first 8 bytes, giving 20 here and 44 for a pass.
        StoreU32(&m_b[tech + 4], DX9S_TECH_BYTES - 8);
        StoreU32(&m_b[tech + 16], static_cast<uint32_t>(t.passes.size()));
        StoreU16(&m_b[tech + 24], t.psVersion);
        StoreU16(&m_b[tech + 26], t.vsVersion);
        size_t name = Here();
        Rel(tech + 8, name);
        m_b.insert(m_b.end(), t.name.begin(), t.name.end());
        // Adding 4 before rounding down leaves room for at least one zero: from an aligned start,
        // "h" grows to 4 bytes and "high" to 8.
        m_b.resize((m_b.size() + 4) & ~size_t{3}); // the zero and alignment
        size_t passes = Table(tech + 20, t.passes.size());
        if (at != nullptr) {
            at->technique0 = tech;
            at->name0 = name;
        }
        for (size_t p = 0; p < t.passes.size(); ++p) {
            const FxPass& f = t.passes[p];
            size_t pass = Here();
            if (at != nullptr && p == 0)
                at->pass0 = pass;
            Rel(passes + 4 * p, pass);
            m_b.resize(m_b.size() + DX9S_PASS_BYTES);
            StoreU32(&m_b[pass], DX9S_PASS);
            StoreU32(&m_b[pass + 4], DX9S_PASS_BYTES - 8);
            StoreU32(&m_b[pass + 8], static_cast<uint32_t>(f.renderStates.size()));
            StoreU32(&m_b[pass + 16], static_cast<uint32_t>(f.stages.size()));
            StoreU32(&m_b[pass + 24], f.pixel);
            StoreU32(&m_b[pass + 28], f.vertex);
            // This one count serves both coordinate lists, so a test must give transformMap the
            // same length as coords.
            StoreU32(&m_b[pass + 32], static_cast<uint32_t>(f.coords.size()));
            StoreU32(&m_b[pass + 44], f.lighting);
            StoreU32(&m_b[pass + 48], f.flags);
            Words(pass + 12, f.renderStates);
            Words(pass + 20, f.stages);
            Words(pass + 36, f.coords);
            Words(pass + 40, f.transformMap);
        }
    }

    std::vector<uint8_t> m_b;
};

std::vector<uint8_t> Write(const FxChunk& c, FxOffsets* at = nullptr) {
    return FxWriter().Write(c, at);
}

// The data's program pointers are not used after the read, so only the result is passed on.
bool Reads(const std::vector<uint8_t>& chunk) {
    DxBinaryData data;
    return IDxShaderBinaryRead(chunk.data(), chunk.size(), &data);
}

// A vertex program of version 1.1 with nothing but its end token.
const std::vector<uint32_t> VS_TOKENS = {0xFFFE0101, 0x0000FFFF};

// Starts from a chunk that reads and breaks one thing per case, so that a refusal can be put down
// to that change.
TEST(DxShaderBinary, ChunksThatReachOutsideOrWouldNotApplyAreRefused) {
    FxChunk base;
    base.techniques[0].passes[0].stages = {0, 1};
    // States 19 and 20 are the source and destination blend: two masks, then one value for each.
    base.techniques[0].passes[0].renderStates = {1u << 19 | 1u << 20, 0, 5, 6};
    // The second entry is vector 11 with the 0x100 flag, which shows that the flag does not
    // disturb the vector check.
    base.techniques[0].passes[0].coords = {0, 0x10B};
    // The first coordinate has no transform, while the second uses index 0 of the material's list.
    base.techniques[0].passes[0].transformMap = {0xFFFFFFFF, 0};
    ASSERT_TRUE(Reads(Write(base))) << "the undamaged fixture reads";

    using Edit = std::function<void(FxChunk&)>;
    using Patch = std::function<void(std::vector<uint8_t>&, const FxOffsets&)>;
    // An edit changes the description before it is written, which keeps sizes and offsets
    // consistent; a patch spoils the finished bytes. Each case uses one of the two.
    const struct {
        const char* what;
        Edit edit;
        Patch patch;
    } cases[] = {
        {"size beyond the bytes", nullptr,
         [](auto& b, auto&) { StoreU32(&b[4], static_cast<uint32_t>(b.size())); }},
        {"size below the root", nullptr, [](auto& b, auto&) { StoreU32(&b[4], 8); }},
        {"wrong chunk tag", nullptr, [](auto& b, auto&) { b[0] = 'X'; }},
        {"sampler table before the chunk", nullptr,
         [](auto& b, auto&) { StoreU32(&b[12], static_cast<uint32_t>(-16)); }},
        {"sampler count times size overflows", nullptr,
         [](auto& b, auto&) { StoreU32(&b[8], 0x40000001); }},
        {"technique table past the end", nullptr,
         [](auto& b, auto&) { StoreU32(&b[28], static_cast<uint32_t>(b.size())); }},
        {"technique tag", nullptr, [](auto& b, auto& at) { b[at.technique0] = 'X'; }},
        {"pass tag", nullptr, [](auto& b, auto& at) { b[at.pass0] = 'X'; }},
        {"pass size past the end", nullptr,
         [](auto& b, auto& at) { StoreU32(&b[at.pass0 + 4], static_cast<uint32_t>(b.size())); }},
        {"technique name not terminated", nullptr,
         [](auto& b, auto& at) {
             // Points the name at the chunk's last byte, which is then made a letter, so no zero
             // can follow it inside the chunk.
             StoreU32(&b[at.technique0 + 8],
                      static_cast<uint32_t>(b.size() - 1 - (at.technique0 + 8)));
             b.back() = 'h';
         }},
        {"pixel program index at the count",
         [](FxChunk& c) { c.techniques[0].passes[0].pixel = 1; }, nullptr},
        {"pixel index naming a vertex program",
         [](FxChunk& c) { c.programs[0] = Record(VS_TOKENS); }, nullptr},
        {"vertex index naming a pixel program",
         [](FxChunk& c) {
             // Program 1 exists but is a pixel program, so the index is in range and only the kind
             // is wrong.
             c.programs.push_back(Record(PixelTokens()));
             c.techniques[0].passes[0].vertex = 1;
         },
         nullptr},
        {"program of neither kind", [](FxChunk& c) { c.programs[0] = Record({0x12345678}); },
         nullptr},
        {"constant registers past the file",
         [](FxChunk& c) {
             // 223 + 2 is 225, one more than the 224 registers a pixel program may use.
             c.programs[0] = Record(PixelTokens(), {{2 << 16 | 223, "x"}});
         },
         nullptr},
        {"eight stages", [](FxChunk& c) { c.techniques[0].passes[0].stages.assign(8, 0); },
         nullptr},
        {"stage index past the sampler blocks",
         [](FxChunk& c) { c.techniques[0].passes[0].stages = {2}; }, nullptr},
        {"eight coordinate entries",
         [](FxChunk& c) {
             // Both lists grow together, so that the count alone is at fault and the lists
             // themselves still read.
             c.techniques[0].passes[0].coords.assign(8, 0);
             c.techniques[0].passes[0].transformMap.assign(8, 0);
         },
         nullptr},
        {"coordinate vector 14", [](FxChunk& c) { c.techniques[0].passes[0].coords[0] = 14; },
         nullptr},
        {"render string shorter than its masks",
         [](FxChunk& c) { c.techniques[0].passes[0].renderStates.pop_back(); }, nullptr},
        {"render state without a default",
         [](FxChunk& c) {
             // The length agrees with the mask, one bit and one value, so the refusal must come
             // from state 7 not being an allowed state.
             c.techniques[0].passes[0].renderStates = {1u << 7, 0, 1};
         },
         nullptr},
        {"sampler string longer than its mask",
         [](FxChunk& c) { c.samplers[1].string.push_back(2); }, nullptr},
        {"sampler state without a default",
         [](FxChunk& c) {
             // As above, the length is right; state 3 is simply not among the allowed sampler
             // states.
             c.samplers[1].string = {1u << 3, 1};
         },
         nullptr},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that edits do not add up.
        FxChunk chunk = base;
        if (c.edit)
            c.edit(chunk);
        FxOffsets at;
        std::vector<uint8_t> bytes = Write(chunk, &at);
        if (c.patch)
            c.patch(bytes, at);
        EXPECT_FALSE(Reads(bytes)) << c.what;
    }
}

// Each row gives the techniques in chunk order, the quality and the adapter's pixel version; the
// expected value is an index into that order, or -1.
TEST(DxShaderBinary, TechniqueByQualityLetterAndShaderVersions) {
    // Builds a chunk from name and pixel version pairs and reads it back, so the letters and
    // versions pass through the real reader.
    auto chunk = [](std::initializer_list<std::pair<const char*, uint16_t>> techniques) {
        FxChunk c;
        c.techniques.clear();
        for (auto [name, ps] : techniques) {
            FxTechnique t;
            t.name = name;
            t.psVersion = ps;
            c.techniques.push_back(t);
        }
        // Only the techniques are read here; the program pointers are not kept.
        std::vector<uint8_t> bytes = Write(c);
        DxBinaryData data;
        EXPECT_TRUE(IDxShaderBinaryRead(bytes.data(), bytes.size(), &data));
        data.programs.clear();
        return data;
    };
    const struct {
        const char* what;
        DxBinaryData data;
        uint32_t quality, psVersion;
        int32_t expect;
    } cases[] = {
        {"quality 2 takes m", chunk({{"h", 0}, {"m", 0}, {"l", 0}}), 2, 0xFFFF0200, 1},
        {"quality 3 takes h", chunk({{"h", 0}, {"m", 0}, {"l", 0}}), 3, 0xFFFF0200, 0},
        {"h beyond the adapter: m", chunk({{"h", 0x300}, {"m", 0}, {"l", 0}}), 3, 0xFFFF0200, 1},
        {"no letter matches: the last that fits", chunk({{"h", 0}, {"m", 0}}), 1, 0xFFFF0200, 1},
        {"an unknown letter is taken", chunk({{"x", 0}, {"h", 0}}), 3, 0xFFFF0200, 0},
        {"quality 0 takes none", chunk({{"l", 0}}), 0, 0xFFFF0200, -1},
        {"nothing fits", chunk({{"h", 0x200}}), 3, 0xFFFF0101, -1},
    };
    // The vertex version is the same for all rows and never rules a technique out, since the
    // fixtures ask for 0.
    for (const auto& c : cases)
        EXPECT_EQ(IDxShaderBinaryChoose(c.data, c.quality, c.psVersion, 0xFFFE0300, 7), c.expect)
            << c.what;
}

TEST(DxShaderBinary, AnisotropyOverridesLeadingStagesUntilOneSetsItsFilter) {
    FxChunk c;
    // The middle sampler sets state 6, the minification filter, to 1, which is point. The outer
    // two set nothing.
    c.samplers = {{0, {0}}, {1, {1u << 6, 1}}, {2, {0}}};
    c.techniques[0].passes[0].stages = {0, 1, 2};
    DxBinaryData data;
    std::vector<uint8_t> bytes = Write(c);
    ASSERT_TRUE(IDxShaderBinaryRead(bytes.data(), bytes.size(), &data));
    std::vector<uint32_t> strings;
    IDxShaderBinarySamplers(data, data.techniques[0].passes[0], 8, &strings);
    // The first word is the stage count, followed by starts 4, 8 and 10. Stage 0 takes four words,
    // the mask 0x4C0 and its values 3, 2 and 8; stage 1 takes two. Stage 2 stays a bare zero mask
    // although it sets no filter, because stage 1 ended the override.
    EXPECT_EQ(strings, (std::vector<uint32_t>{3, 4, 8, 10, 0x4C0, 3, 2, 8, 1u << 6, 1, 0}))
        << "stage 0 gains anisotropic filtering at 8; stage 1 keeps its point filter and ends it";
    IDxShaderBinarySamplers(data, data.techniques[0].passes[0], 0, &strings);
    // With no anisotropy the strings come out as they were read, so the starts close up to 4, 5
    // and 7. The vector still held the earlier result, which must be replaced and not added to.
    EXPECT_EQ(strings, (std::vector<uint32_t>{3, 4, 5, 7, 0, 1u << 6, 1, 0}));
}

// Adds a log queue to the device fixture, opened after the base is set up and closed before the
// base is torn down.
class DxShaderBinaryContext : public DxDeviceTest {
public:
    void SetUp() override {
        DxDeviceTest::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_log);
        DxDeviceTest::TearDown();
    }
    LogQueue* m_log = nullptr;
};

TEST_F(DxShaderBinaryContext, PrecompiledPassesApplyTheirStatesAndCull) {
    DxContext* context = Open();
    FxChunk c;
    FxPass& pass = c.techniques[0].passes[0];
    pass.stages = {1};
    pass.renderStates = {1u << 19, 0, 5};
    // Vector 0 with the 0x100 flag, which asks for projected coordinates on stage 0.
    pass.coords = {0x100};
    // Index 1 with the 0x100 flag, so the second of the two transforms set below is the one to
    // expect.
    pass.transformMap = {0x101};
    pass.flags = 1; // counter-clockwise, overridden below
    Core().binaries[12] = Write(c);
    // Takes precedence over the pass's own flag, which alone would have given cull mode 3.
    Core().binaryFlags = 0x10;
    Core().binaryTransforms = {40, 41};
    CDxShader* shader = IDxShaderGet(&context->shader, 12);
    ASSERT_EQ(shader->PassCount(), 1u);
    // Build reports the id as held only for a shader that ended up with passes.
    EXPECT_EQ(Core().held, std::vector<uint32_t>{12});
    DxPassBegin begin;
    // The trace covers BeginPass alone, so calls made while the shader was being built cannot
    // satisfy the checks.
    D3d9TraceStart();
    ASSERT_EQ(shader->BeginPass(0, &begin), 1u);
    D3d9TraceStop();
    EXPECT_EQ(begin.pixelBinding, nullptr) << "the device refuses pixel shaders";
    EXPECT_EQ(begin.textureIds[0], 1u) << "the sampler block's layer";
    EXPECT_EQ(begin.transformIds[0], 41u | 0x100) << "transform id with the map's flag";
    const std::vector<std::string>& trace = D3d9TraceLines();
    auto has = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    };
    EXPECT_TRUE(has("SetRenderState(19, 0x5)"));
    EXPECT_TRUE(has("SetRenderState(22, 0x1)")) << "material flag 0x10 culls nothing";
    EXPECT_TRUE(has("SetTextureStageState(0, 24, 0x100)")) << "four-component coordinates";
    // The stage's only sampler index is 1, so device stage 0 receives the string of the second
    // block: state 1 with the value 3.
    EXPECT_TRUE(has("SetSamplerState(0, 1, 0x3)"));
    DxPassVertexInfo info;
    shader->PassVertexInfo(0, &info);
    EXPECT_EQ(info.programId, DX_SHADER_GENERATED) << "no vertex program: a generated one";
    EXPECT_EQ(info.texCoordCount, 1u);
}

TEST_F(DxShaderBinaryContext, InvalidDataAndRefusedProgramsFallBackToFixedFunction) {
    DxContext* context = Open();
    // Gives the core an ordinary description of one pass for both materials, so a pass count of 1
    // below shows that the fallback was used.
    Core().passes[13] = {{DdiStageDef{0x30, 0, 0, 0, -1, 0, -1, ~0u, ~0u},
                          DdiStageDef{0, 0, 0, 0, -1, 0, -1, ~0u, ~0u}}};
    Core().passes[14] = Core().passes[13];
    FxChunk bad;
    // Only two sampler blocks exist, so index 5 makes the whole chunk invalid.
    bad.techniques[0].passes[0].stages = {5};
    Core().binaries[13] = Write(bad);
    FxChunk refused;
    // The first token marks a proper vertex program, so the reader accepts the chunk; it is the
    // device that turns down the token after it.
    refused.programs.push_back(Record({0xFFFE0101, 0x12345678, 0x0000FFFF}));
    refused.techniques[0].passes[0].vertex = 1;
    Core().binaries[14] = Write(refused);
    // Empties the queue so that the lines compared below come from building these two shaders.
    DxTestDrainLog(m_log);
    EXPECT_EQ(IDxShaderGet(&context->shader, 13)->PassCount(), 1u) << "fixed function";
    EXPECT_EQ(DxTestDrainLog(m_log, true),
              std::vector<std::string>{"2 Invalid shader data for 13."});
    EXPECT_EQ(IDxShaderGet(&context->shader, 14)->PassCount(), 1u) << "fixed function";
    std::vector<std::string> lines = DxTestDrainLog(m_log);
    // Stops the test here if nothing was logged, since the next check reads the first line.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Vertex program 1 of shader 14 refused by the device.");
}

} // namespace
