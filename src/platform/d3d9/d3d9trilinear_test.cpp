// The row walk's own sampler against the general one: four lanes at a time, every texel bit
// for bit, over each format and addressing it serves, at and across block and level
// boundaries and at coordinates the filter cannot reach.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9test.h"

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

// A number in [lo, hi) from a linear congruential step.
float Uniform(uint32_t* seed, float lo, float hi) {
    *seed = *seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(*seed >> 8) / 16777216.0f;
}

// One sample: coordinate and its steps to the neighbours beside and below.
struct Tap {
    float u, v, dux, dvx, duy, dvy;
};

// Samplers of a 32 x 16 texture (6 levels): mip filter, bias and largest level.
struct Sampler {
    const char* what;
    uint32_t mipFilter;
    float bias;
    uint32_t maxLevel;
};

const Sampler s_samplers[] = {
    {"trilinear", 2, 0, 0},
    {"trilinear, bias 1.5", 2, 1.5f, 0},
    {"trilinear, bias -2.25", 2, -2.25f, 0},
    {"trilinear from level 2", 2, 0, 2},
    {"trilinear from the last level", 2, 0, 5},
    {"no mip filter", 0, 0, 0},
    {"nearest level", 1, 0, 0},
    {"nearest level, bias 0.7, from level 1", 1, 0.7f, 1},
};

// Texel centres, block edges, wrapping, exact and negative zeros, coordinates at the
// filter's reach and past it, and steps from magnifying to beyond the last level.
const Tap s_taps[] = {
    {0, 0, 0, 0, 0, 0},
    {-0.0f, -0.0f, 0.001f, 0, 0, 0.001f},
    {0.5f / 32, 0.5f / 16, 1.0f / 32, 0, 0, 1.0f / 16},
    {4.0f / 32, 4.0f / 16, 2.0f / 32, 0, 0, 2.0f / 16},
    {4.5f / 32, 3.5f / 16, 1.5f / 32, 0.3f / 16, -0.2f / 32, 1.7f / 16},
    {-0.37f, -1.91f, 0.05f, 0.01f, -0.02f, 0.08f},
    {1.0f, 1.0f, 0.25f, 0.25f, 0.25f, 0.25f},
    {-3.999f, 7.001f, 3.0f, 0, 0, 2.0f},
    {0.77f, 0.13f, 40.0f, 0, 0, 40.0f},
    {3.0e6f, -3.1e6f, 0.01f, 0.02f, 0.03f, 0.01f},
    {1e8f / 32, 1e8f / 16, 0.01f, 0, 0, 0.01f},
    {1.1e8f / 32, 0.5f, 0.01f, 0, 0, 0.01f},
    {0.5f, -2e9f, 0.01f, 0, 0, 0.01f},
    {NOT_A_NUMBER, 0.5f, 0.01f, 0, 0, 0.01f},
    {0.25f, INFINITE, 0.01f, 0, 0, 0.01f},
    {0.25f, 0.75f, NOT_A_NUMBER, 0, 0, 0.01f},
    {0.25f, 0.75f, INFINITE, 0, 0, INFINITE},
    {0.6f, 0.4f, 1e-30f, 0, 0, 1e-30f},
};

// Formats and addressing the fast sampler serves; random alpha blocks hold both DXT4/5 modes.
struct Texture {
    const char* what;
    uint32_t format;
    uint32_t addressU, addressV;
    bool solid = false; // every texel of every level the same
};

const Texture s_textures[] = {
    {"DXT1 wrapped", D3D9_FMT_DXT1, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"DXT1 clamped", D3D9_FMT_DXT1, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"A8R8G8B8 wrapped", D3D9_FMT_A8R8G8B8, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"A8R8G8B8 clamped", D3D9_FMT_A8R8G8B8, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"X8R8G8B8 wrapped across, clamped down", D3D9_FMT_X8R8G8B8, D3D9_TADDRESS_WRAP,
     D3D9_TADDRESS_CLAMP},
    {"R5G6B5 wrapped", D3D9_FMT_R5G6B5, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"X1R5G5B5 clamped", D3D9_FMT_X1R5G5B5, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"A1R5G5B5 clamped across", D3D9_FMT_A1R5G5B5, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_WRAP},
    {"A4R4G4B4 wrapped", D3D9_FMT_A4R4G4B4, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"A8 clamped", D3D9_FMT_A8, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"L8 wrapped", D3D9_FMT_L8, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"A8L8 clamped", D3D9_FMT_A8L8, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"A4L4 wrapped", D3D9_FMT_A4L4, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"DXT2 wrapped", D3D9_FMT_DXT2, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"DXT3 clamped", D3D9_FMT_DXT3, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"DXT4 clamped across", D3D9_FMT_DXT4, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_WRAP},
    {"DXT5 wrapped", D3D9_FMT_DXT5, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP},
    {"DXT5 clamped", D3D9_FMT_DXT5, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
    {"DXT1 solid", D3D9_FMT_DXT1, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP, true},
    {"A8R8G8B8 solid, clamped", D3D9_FMT_A8R8G8B8, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP, true},
};

class D3d9Trilinear : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        ASSERT_EQ(MakeDevice(), D3D9_OK);
        m_state.textures = m_textures;
        m_state.samplerStates = m_samplerStates;
    }
    void TearDown() override {
        ID3d9UseWideSampling(true);
        if (m_texture != nullptr)
            m_texture->Release();
        D3d9Test::TearDown();
    }

    // A texture (32 x 16 unless asked: six levels) of random bytes in the case's format.
    void Make(const Texture& texture, uint32_t width = 32, uint32_t height = 16) {
        if (m_texture != nullptr)
            m_texture->Release();
        m_texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(width, height, 0, 0, texture.format, D3D9_POOL_MANAGED,
                                          &m_texture),
                  D3D9_OK);
        const uint32_t levels = m_texture->GetLevelCount();
        uint32_t seed = 77;
        for (uint32_t level = 0; level < levels; ++level) {
            CD3d9Surface* s = m_texture->Level(0, level);
            const bool blocks = texture.format >= D3D9_FMT_DXT1 && texture.format <= D3D9_FMT_DXT5;
            const uint32_t rows = blocks ? (s->Desc().height + 3) / 4 : s->Desc().height;
            for (uint32_t i = 0; i < s->Pitch() * rows; ++i) {
                seed = seed * 1664525u + 1013904223u;
                s->Bits()[i] = static_cast<uint8_t>(seed >> 24);
                // Solid: DXT1 blocks of one colour (c0 = c1, every index 0), or one byte.
                if (texture.solid)
                    s->Bits()[i] = texture.format == D3D9_FMT_DXT1 ? (i % 8 < 4 ? 0x9C : 0) : 0x9C;
            }
        }
        m_textures[0] = m_texture;
        m_address[0] = texture.addressU;
        m_address[1] = texture.addressV;
    }

    void Use(const Sampler& sampler) {
        uint32_t* s = m_samplerStates[0];
        s[D3D9_SAMP_ADDRESSU] = m_address[0];
        s[D3D9_SAMP_ADDRESSV] = m_address[1];
        s[D3D9_SAMP_MAGFILTER] = s[D3D9_SAMP_MINFILTER] = D3D9_TEXF_LINEAR;
        s[D3D9_SAMP_MIPFILTER] = sampler.mipFilter;
        memcpy(&s[D3D9_SAMP_MIPMAPLODBIAS], &sampler.bias, 4);
        s[D3D9_SAMP_MAXMIPLEVEL] = sampler.maxLevel;
        ASSERT_TRUE(ID3d9FastSamplerSetup(m_state, 0, &m_fast)) << sampler.what;
    }

    // Samples `taps` in the lanes set in `lanes` and expects each lane to hold the general
    // sampler's texel bit for bit, and the other lanes what they held before.
    void Expect(const Tap taps[4], uint32_t lanes, const char* what) {
        D3d9FastQuad quad;
        for (int k = 0; k < 4; ++k) {
            quad.u[k] = taps[k].u;
            quad.v[k] = taps[k].v;
            quad.ux[k] = taps[k].u + taps[k].dux;
            quad.vx[k] = taps[k].v + taps[k].dvx;
            quad.uy[k] = taps[k].u + taps[k].duy;
            quad.vy[k] = taps[k].v + taps[k].dvy;
        }
        const D3d9Vec4 untouched = {-7, -7, -7, -7};
        D3d9Vec4 out[4] = {untouched, untouched, untouched, untouched};
        ID3d9FastSample4(m_fast, quad, lanes, out);
        for (int k = 0; k < 4; ++k) {
            if (!(lanes & (1u << k))) {
                EXPECT_EQ(memcmp(&out[k], &untouched, sizeof untouched), 0)
                    << what << ": lane " << k << " was written though not asked for";
                continue;
            }
            // The steps as the row walk forms them, from the neighbours' coordinates.
            const float coord[3] = {quad.u[k], quad.v[k], 0};
            const float ddx[2] = {quad.ux[k] - quad.u[k], quad.vx[k] - quad.v[k]};
            const float ddy[2] = {quad.uy[k] - quad.u[k], quad.vy[k] - quad.v[k]};
            D3d9Color general;
            ID3d9SampleInto(m_state, 0, coord, ddx, ddy, &general);
            const float fast[4] = {out[k][0], out[k][1], out[k][2], out[k][3]};
            EXPECT_EQ(memcmp(fast, &general, sizeof fast), 0)
                << what << ", lane " << k << " at (" << coord[0] << ", " << coord[1] << "): fast "
                << fast[0] << " " << fast[1] << " " << fast[2] << " " << fast[3] << ", general "
                << general.r << " " << general.g << " " << general.b << " " << general.a;
        }
    }

    // f(what) under every texture and sampler of the tables, with DXT1 lanes between two
    // levels taken eight samples at a time (where the processor can) and four lanes at a time.
    template <class F> void EachSampler(F f) {
        for (const bool wide : {true, false}) {
            ID3d9UseWideSampling(wide);
            for (const Texture& texture : s_textures) {
                Make(texture);
                for (const Sampler& sampler : s_samplers) {
                    Use(sampler);
                    f(std::string(texture.what) + ", " + sampler.what +
                      (wide ? ", wide" : ", four lanes"));
                }
            }
        }
        ID3d9UseWideSampling(true);
    }

    CD3d9Texture* m_texture = nullptr;
    CD3d9Texture* m_textures[1] = {};
    uint32_t m_address[2] = {};
    uint32_t m_samplerStates[1][CD3d9Device::SAMPLER_STATES] = {};
    D3d9DrawState m_state{};
    D3d9FastSampler m_fast{};
};

} // namespace

// Each tap in every lane position with different neighbours, under every lane mask.
TEST_F(D3d9Trilinear, FourLanesSampleWhatTheGeneralSamplerSamples) {
    constexpr size_t count = sizeof s_taps / sizeof s_taps[0];
    EachSampler([&](const std::string& what) {
        for (size_t i = 0; i < count; ++i) {
            const Tap taps[4] = {s_taps[i], s_taps[(i + 5) % count], s_taps[(i + 11) % count],
                                 s_taps[(i + 3) % count]};
            for (uint32_t lanes = 1; lanes < 16; ++lanes)
                Expect(taps, lanes, what.c_str());
        }
    });
}

// Random coordinates and steps over many blocks, levels and wraps.
TEST_F(D3d9Trilinear, RandomQuadsSampleWhatTheGeneralSamplerSamples) {
    uint32_t seed = 99;
    auto next = [&seed](float lo, float hi) { return Uniform(&seed, lo, hi); };
    EachSampler([&](const std::string& what) {
        for (int quad = 0; quad < 400; ++quad) {
            Tap taps[4];
            const float scale = std::exp2(next(-8, 4));
            for (Tap& tap : taps)
                tap = {next(-6, 6),         next(-6, 6),         next(-scale, scale),
                       next(-scale, scale), next(-scale, scale), next(-scale, scale)};
            Expect(taps, 15, what.c_str());
        }
    });
}

// An affine triangle's levels, chosen once from its steps, and its texels at any coordinate:
// what the general sampler gives with those steps at every pixel.
TEST_F(D3d9Trilinear, LevelsChosenOnceSampleWhatTheGeneralSamplerSamples) {
    uint32_t seed = 7;
    auto next = [&seed](float lo, float hi) { return Uniform(&seed, lo, hi); };
    EachSampler([&](const std::string& what) {
        for (int triangle = 0; triangle < 60; ++triangle) {
            const float scale = std::exp2(next(-9, 4));
            const float ddx[2] = {next(-scale, scale), next(-scale, scale)};
            const float ddy[2] = {next(-scale, scale), next(-scale, scale)};
            const D3d9FastLod lod = ID3d9FastLodFor(m_fast, ddx, ddy);
            D3d9FastQuad quad{};
            for (int k = 0; k < 4; ++k) {
                quad.u[k] = next(-3, 3);
                quad.v[k] = next(-3, 3);
            }
            const uint32_t lanes = 1 + triangle % 15;
            D3d9Vec4 out[4];
            ID3d9FastSampleAt(m_fast, lod, quad, lanes, out);
            for (int k = 0; k < 4; ++k) {
                if (!(lanes & (1u << k)))
                    continue;
                const float coord[3] = {quad.u[k], quad.v[k], 0};
                D3d9Color general;
                ID3d9SampleInto(m_state, 0, coord, ddx, ddy, &general);
                const float fast[4] = {out[k][0], out[k][1], out[k][2], out[k][3]};
                EXPECT_EQ(memcmp(fast, &general, sizeof fast), 0)
                    << what << ", steps " << ddx[0] << " " << ddx[1] << " " << ddy[0] << " "
                    << ddy[1] << " at (" << coord[0] << ", " << coord[1] << ")";
            }
        }
    });
}

// Wide block textures, whose rows of blocks lie a multiple of the block cache's span apart
// (2,048 bytes for DXT1, 1,024 for DXT2-DXT5): taps above and below a block row's edge
// still read their own blocks.
TEST_F(D3d9Trilinear, TapsAcrossBlockRowsOfWideTexturesReadTheirOwnBlocks) {
    const struct {
        Texture texture;
        uint32_t width;
    } cases[] = {
        {{"DXT1 1024 wide", D3D9_FMT_DXT1, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP}, 1024},
        {{"DXT1 2048 wide, clamped", D3D9_FMT_DXT1, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP},
         2048},
        {{"DXT3 256 wide", D3D9_FMT_DXT3, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_WRAP}, 256},
        {{"DXT5 512 wide, clamped", D3D9_FMT_DXT5, D3D9_TADDRESS_CLAMP, D3D9_TADDRESS_CLAMP}, 512},
    };
    for (const auto& c : cases) {
        Make(c.texture, c.width, 16);
        Use(s_samplers[5]); // level 0 alone
        const float w = static_cast<float>(c.width);
        for (int i = 0; i < 16; ++i) {
            // Rows 3 and 4 (one block row and the next), at and beside block columns' edges,
            // and rows 15 and 0 when wrapped.
            const float u =
                (4.0f * static_cast<float>(i * 7 % 40) + 0.5f * static_cast<float>(i % 4)) / w;
            const Tap taps[4] = {{u, 4.0f / 16, 0.5f / w, 0, 0, 0.5f / 16},
                                 {u + 1.0f / w, 4.3f / 16, 0.5f / w, 0, 0, 0.5f / 16},
                                 {u + 2.0f / w, 12.0f / 16, 0.5f / w, 0, 0, 0.5f / 16},
                                 {u + 3.5f / w, 0.01f / 16, 0.5f / w, 0, 0, 0.5f / 16}};
            Expect(taps, 15, c.texture.what);
        }
    }
}

// DXT1 palettes are kept between draws on each thread: blocks rewritten in place (new
// endpoints, and endpoints moved between blocks with other indices) sample their new bytes.
TEST_F(D3d9Trilinear, RewrittenBlocksSampleTheirNewBytes) {
    Make(s_textures[0]);
    Use(s_samplers[0]);
    uint32_t seed = 3;
    auto next = [&seed](float lo, float hi) { return Uniform(&seed, lo, hi); };
    auto sampleAll = [&](const char* what) {
        for (int quad = 0; quad < 200; ++quad) {
            Tap taps[4];
            for (Tap& tap : taps)
                tap = {next(-2, 2), next(-2, 2), next(-0.1f, 0.1f), 0, 0, next(-0.1f, 0.1f)};
            Expect(taps, 15, what);
        }
    };
    sampleAll("before");
    for (uint32_t level = 0; level < m_texture->GetLevelCount(); ++level) {
        CD3d9Surface* s = m_texture->Level(0, level);
        const uint32_t bytes = s->Pitch() * ((s->Desc().height + 3) / 4);
        uint8_t* bits = s->Bits();
        for (uint32_t block = 0; block + 8 <= bytes; block += 8) {
            // Each block takes the next one's endpoints (the last its own, flipped).
            if (block + 16 <= bytes)
                memcpy(bits + block, bits + block + 8, 4);
            else
                for (int i = 0; i < 4; ++i)
                    bits[block + i] ^= 0x5A;
        }
    }
    ASSERT_TRUE(ID3d9FastSamplerSetup(m_state, 0, &m_fast));
    seed = 3;
    sampleAll("after");
}

// A thread's first DXT1 look-ups: blocks of endpoints 0 (opaque black but for index 3) are
// decoded, not taken from the empty table, whose zeroed entries would read transparent black.
TEST_F(D3d9Trilinear, AThreadsFirstBlockOfZeroEndpointsIsDecoded) {
    Make(s_textures[0]);
    for (uint32_t level = 0; level < m_texture->GetLevelCount(); ++level) {
        CD3d9Surface* s = m_texture->Level(0, level);
        for (uint32_t at = 0; at < s->Pitch() * ((s->Desc().height + 3) / 4); at += 8)
            memset(s->Bits() + at, 0, 4); // the random indices stay: not one texel everywhere
    }
    for (const bool wide : {true, false}) {
        ID3d9UseWideSampling(wide);
        Use(s_samplers[0]);
        // Steps between levels 0 and 1, so that both DXT1 paths serve.
        const Tap tap = {0.3f, 0.6f, 1.5f / 32, 0, 0, 1.5f / 16};
        const Tap taps[4] = {tap, tap, tap, tap};
        std::thread fresh([&] { Expect(taps, 15, wide ? "wide" : "four lanes"); });
        fresh.join();
    }
}

// The nearest level, chosen four lanes at a time from a table of steps, at footprints on
// each step between levels, a few units of the last place about it and well beside it: the
// general choice's level every time.
TEST_F(D3d9Trilinear, NearestLevelsAboutTheirStepsAreTheGeneralChoice) {
    const Sampler samplers[] = {
        {"nearest level", 1, 0, 0},
        {"nearest level, bias 0.7, from level 1", 1, 0.7f, 1},
        {"nearest level, bias -1.3", 1, -1.3f, 0},
        {"nearest level, bias 2.25, from level 2", 1, 2.25f, 2},
        {"no mip filter", 0, 0, 0},
    };
    Make(s_textures[0]); // 32 x 16: the footprint is the step across, squared, times 1024
    for (const bool wide : {true, false})
        for (const Sampler& sampler : samplers) {
            ID3d9UseWideSampling(wide);
            Use(sampler);
            std::vector<float> steps;
            for (int level = -2; level < 10; ++level) {
                // Where the unrounded level reaches `level` less a half.
                const double log = 2.0 * (level - 0.5 - sampler.bias);
                for (int i = -2000; i <= 2000; i += 7)
                    steps.push_back(
                        static_cast<float>(std::sqrt(std::exp2(log) * (1 + i * 0x1p-20))));
                for (int i = -20; i <= 20; ++i)
                    steps.push_back(
                        static_cast<float>(std::sqrt(std::exp2(log) * (1 + i * 0x1p-9))));
            }
            for (size_t i = 0; i + 4 <= steps.size(); i += 4) {
                D3d9FastQuad quad{};
                for (int k = 0; k < 4; ++k)
                    quad.ux[k] = steps[i + static_cast<size_t>(k)] / 32;
                D3d9FastLanesLod lanes;
                ID3d9FastChoose4(m_fast, quad, 15, &lanes);
                for (int k = 0; k < 4; ++k) {
                    const float ddx[2] = {quad.ux[k], 0}, ddy[2] = {0, 0};
                    const D3d9FastLod general = ID3d9FastLodFor(m_fast, ddx, ddy);
                    EXPECT_EQ(lanes.lower[k], general.lower)
                        << sampler.what << ": step across " << quad.ux[k];
                    EXPECT_EQ(lanes.upper[k], general.upper) << sampler.what;
                    EXPECT_FALSE(lanes.mixed & (1u << k)) << sampler.what;
                }
            }
        }
}
