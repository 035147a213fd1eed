/*
 * Checks the map water in two layers. The first tests call its functions directly, with no device,
 * and compare technique choice, texture values, disc geometry and wave height with worked numbers.
 * The WaterDevice tests run the water against a device whose capabilities and memory come from a
 * recording profile: Start makes device and water, Update feeds one frame of settings, and the
 * test then inspects the water's technique, textures, materials and model matrices. The settings
 * decide which technique is wanted, and capabilities or refused shaders push the choice lower.
 * Start has to come before Update, and a test looping over capability sets tears down and clears
 * both pointers itself.
 */
#include "engine/map/water/waterint.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace watertest {

// The two sets are independent: reflecting needs render targets, while techniques 3 and 4 need
// both sets together. CAPS_SHADERS leaves out WATER_CAPS_PROGRAMS, so a device given only these
// two sets builds its shaders from precompiled data.
constexpr uint32_t CAPS_REFLECT = GR_CAPS_RENDER_TARGETS,
                   CAPS_SHADERS = GR_CAPS_PIXEL_11 | GR_CAPS_VERTEX_11 | GR_CAPS_VERTEX_PROGRAMS;

// Parameter 2 is the bump, 6 the Fresnel strength and 7 the specular strength. Fresnel outranks
// bump, so bump 0 with Fresnel 0.5 still wants technique 3. Specular counts only on top of
// Fresnel, and a negative bump counts as none: (-1, 0, 1) wants technique 1.
TEST(Water, TechniqueWantedByTheParameters) {
    struct Case {
        float bump, fresnel, specular;
        uint32_t wanted;
    } cases[] = {{0, 0, 0, 1},    {0.5f, 0, 0, 2},    {0.5f, 0.5f, 0, 3},
                 {0, 0.5f, 0, 3}, {0, 0.5f, 0.1f, 4}, {-1, 0, 1, 1}};
    for (const Case& c : cases) {
        float p[WATER_PARAMS] = {};
        p[2] = c.bump;
        p[6] = c.fresnel;
        p[7] = c.specular;
        EXPECT_EQ(WaterWantedTechnique(p), c.wanted)
            << "bump " << c.bump << " fresnel " << c.fresnel << " specular " << c.specular;
    }
}

// Technique 0 stays enabled whatever the capabilities. The shader abilities add nothing without
// render targets, because techniques 3 and 4 reflect as well. A fresh MapWater is used per case,
// so no case sees flags switched off by an earlier one.
TEST(Water, AbilitiesSwitchTechniquesOff) {
    struct Case {
        uint32_t caps;
        bool enabled[WATER_TECHNIQUES];
    } cases[] = {
        {0, {true, false, false, false, false}},
        {CAPS_SHADERS, {true, false, false, false, false}},
        {CAPS_REFLECT, {true, true, true, false, false}},
        {CAPS_REFLECT | 0x8000, {true, true, true, false, false}},
        {CAPS_REFLECT | CAPS_SHADERS, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        MapWater water;
        WaterApplyCaps(&water, c.caps);
        for (uint32_t t = 0; t < WATER_TECHNIQUES; ++t)
            EXPECT_EQ(water.enabled[t], c.enabled[t])
                << "caps " << std::hex << c.caps << " technique " << t;
    }
}

// For the two screen sizes tried at both qualities, quality 0 gives half the side lengths of
// quality 1: 1600 x 1200 gives 1024 x 512, then 512 x 256. A screen one pixel wide gives 0 x 0
// even though its height is 600, so a caller can meet an empty size.
TEST(Water, ReflectionTargetSizes) {
    struct Case {
        uint32_t width, height, quality, w, h;
    } cases[] = {
        {1600, 1200, 1, 1024, 512},
        {1600, 1200, 0, 512, 256},
        {800, 600, 0, 256, 256},
        {800, 600, 1, 512, 512},
        {4096, 64, 1, 512, 64},
        {1, 600, 1, 0, 0},
        {2, 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        uint32_t size[2];
        WaterReflectionSize(c.width, c.height, c.quality, size);
        EXPECT_EQ(size[0], c.w) << c.width << " x " << c.height << " quality " << c.quality;
        EXPECT_EQ(size[1], c.h) << c.width << " x " << c.height << " quality " << c.quality;
    }
}

TEST(Water, TexelsAtChosenPoints) {
    EXPECT_EQ(WaterFresnelTexel(0, 256), 255);
    // The halfway point gives 1 + 128 / 256 = 1.5 as the base, and the result is cut off, not
    // rounded: 9.95 becomes 9.
    EXPECT_EQ(WaterFresnelTexel(128, 256), 9); // 255 / 1.5^8 = 9.95
    EXPECT_EQ(WaterFresnelTexel(0, 1), 255);
    EXPECT_EQ(WaterSpecularTexel(128, 128, 256, 256), 255);
    EXPECT_EQ(WaterSpecularTexel(0, 0, 256, 256), 0) << "0.707 from the centre is past 0.6";
    // The falloff is 1 minus the distance over 0.6, raised to the 8th power. Here 38 / 256 = 0.148
    // of the width, over 0.6 is 0.247, and 0.753 to the 8th times 255 is about 26.2, stored as 26.
    EXPECT_EQ(WaterSpecularTexel(128 + 38, 128, 256, 256),
              uint8_t(std::floor(255 * std::pow(1 - (38.0f / 256) / 0.6f, 8.0f))));
    int8_t uv[2];
    WaterPerturbationTexel(128, 128, 256, 256, 1, uv);
    EXPECT_EQ(uv[0], 112) << "all cosines 1 at the centre";
    EXPECT_EQ(uv[1], 0);
    // The strength scales the offset linearly: 112 x 0.75 = 84. The peak of 112 at strength 1
    // still fits a signed byte.
    WaterPerturbationTexel(128, 128, 256, 256, 0.75f, uv);
    EXPECT_EQ(uv[0], 84);
}

TEST(Water, DiscRingsGrowBySquares) {
    std::vector<WaterVertex> v(WATER_VERTICES);
    std::vector<uint16_t> idx(WATER_INDICES);
    WaterDiscGeometry(1000, v.data(), idx.data());
    // 385 is the centre vertex plus 16 rings of 24, so ring r starts at index 1 + 24 r.
    EXPECT_EQ(WATER_VERTICES, 385u);
    EXPECT_EQ(WATER_INDICES, 2142u);
    EXPECT_FLOAT_EQ(v[1 + 15 * 24].position[0], 1000);
    // Radii grow with the square of the ring number over 15: ring 5 lies at (5 / 15) squared, a
    // ninth of the radius, and ring 15 on the rim. This packs the rings closely around the centre.
    EXPECT_NEAR(v[1 + 5 * 24].position[0], 1000.0f / 9, 1e-3f);
    EXPECT_FLOAT_EQ(v[7].normal[2], -1);
    const uint16_t first[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(idx[i], first[i]);
    // Indices 69 to 71 are the 24th and last triangle of the centre fan. It has to wrap from
    // vertex 24 back to vertex 1 to close the circle; the ring pairs start at index 72.
    EXPECT_EQ(idx[69], 0);
    EXPECT_EQ(idx[70], 1);
    EXPECT_EQ(idx[71], 24);
    // Ring pair 0, e 0: f 1, g 2, m 26, then (1, 26, 25).
    const uint16_t pair[6] = {1, 2, 26, 1, 26, 25};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[72 + i], pair[i]);
    // An index past the last vertex would make the draw read outside the vertex array.
    for (uint16_t i : idx)
        EXPECT_LT(i, WATER_VERTICES);
}

// Repeats the sum of four sines by hand. A phase advances by elapsed time times its rate, and wave
// k weighs k / 4, so wave 0 adds nothing to the height although its phase still runs. The level is
// subtracted, which puts a surface at level 100 around z = -100.
TEST(Water, WavesMoveTheSurface) {
    MapWater water;
    const float z = WaterWaveHeight(&water, 0.5f, 2, 100);
    float sum = 0;
    const float rates[4] = {4.586267f, 2.3271058f, 0.93360853f, 0.28611958f};
    for (int k = 3; k >= 0; --k) {
        float phase = 0.5f * rates[k];
        if (phase >= 6.2831855f)
            phase -= 6.2831855f;
        sum += std::sin(phase) * float(k) * 0.25f;
    }
    EXPECT_FLOAT_EQ(z, 2 * sum * 2 - 100);
    // Wave 0 gains about 2.29 a call, so after 11 calls in all it would stand near 25.2 without
    // the wrap.
    for (int i = 0; i < 10; ++i)
        WaterWaveHeight(&water, 0.5f, 2, 100);
    EXPECT_LT(water.wavePhase[0], 6.2831855f) << "phases wrap";
}

// The body is a four-byte little-endian version followed by a quality byte. An absent body leaves
// quality 1, but a body that is present and short, or of another version, gives 0. Any non-zero
// byte under version 1 reads as 1, as the 7 shows.
TEST(Water, ChunkBodyAndNoiseNames) {
    struct Case {
        std::vector<uint8_t> body;
        uint32_t quality;
    } cases[] = {
        {{}, 1},
        {{1, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 7}, 1},
        {{2, 0, 0, 0, 1}, 0}, // another version keeps the low quality
        {{1, 0, 0, 0}, 0},    // short
    };
    for (const Case& c : cases) {
        MapWater* water = MapWaterRead(uint32_t(c.body.size()), c.body.data(), nullptr);
        EXPECT_EQ(water->reflectQuality, c.quality) << c.body.size() << " bytes";
        MapWaterDestroy(water);
    }
    std::u16string names;
    // The names are packed one after another, each with its own terminator, and an extra
    // terminator ends the list. The characters run past 'Z' for the later names, which does no
    // harm as they only have to differ.
    for (int i = 0; i < 40; ++i)
        names += std::u16string(u"n") + char16_t(u'A' + i) + u'\0';
    names += u'\0';
    const uint8_t body[5] = {1, 0, 0, 0, 1};
    MapWater* water = MapWaterRead(5, body, names.c_str());
    EXPECT_EQ(water->noiseCount, WATER_NOISE_FRAMES) << "names past the 32nd are not used";
    EXPECT_EQ(water->noiseNames[31], u"n" + std::u16string(1, char16_t(u'A' + 31)));
    MapWaterDestroy(water);
}

// Fixture for tests that need a device. Start is called by the test itself and not from SetUp,
// because the capabilities and memory differ from test to test and must be known before the device
// exists.
class WaterDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void Start(uint32_t caps, uint32_t memory = 64u << 20) {
        RecProfile profile;
        profile.caps = caps;
        profile.videoMemory = memory;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        // A failed ASSERT returns from Start alone and leaves m_water null, which is why TearDown
        // looks at m_device before closing it.
        ASSERT_TRUE(m_device);
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 1); // the capabilities are the mode's
        m_water = MapWaterCreate();
    }
    // The water goes before the device it was built on, and recording stops last. The framework
    // runs this once more after tests that call it inside a loop, so they clear both pointers
    // first; otherwise the same water and device would be released twice.
    void TearDown() override {
        MapWaterDestroy(m_water);
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    // Runs one frame and returns whether the water asks for a reflection to be drawn. The camera
    // at z = -100 is 50 units off a surface at level 50 (z = -50), on the side the disc's normals
    // point to.
    bool Update(const MapWaterSettings& s, float dt = 0.1f) {
        const float camera[3] = {0, 0, -100}, light[3] = {0.7f, 0, 0.7f};
        const uint8_t sun[3] = {255, 255, 255};
        bool reflect = false;
        MapWaterUpdate(m_water, dt, camera, light, sun, s, &reflect);
        return reflect;
    }
    // Fresnel and specular are 0 here, so only techniques 1 and 2 can be wanted, and the bump
    // picks between them. Parameter 0, the wave amplitude, is 0 too, which keeps the surface flat
    // at the level so that heights compare exactly.
    static MapWaterSettings Settings(float bump, uint8_t alpha1, uint8_t alpha2) {
        MapWaterSettings s;
        s.level = 50;
        s.radius = 33941;
        const float p[WATER_PARAMS] = {0, 1, bump, 1, 1, 1, 0, 0, 0.5f};
        for (uint32_t i = 0; i < WATER_PARAMS; ++i)
            s.params[i] = p[i];
        s.color1[3] = alpha1;
        s.color2[3] = alpha2;
        return s;
    }
    uint32_t ModelCount() {
        TArray<HandleRec*> models;
        MapWaterAddModels(m_water, &models);
        return models.Count();
    }

    HGrDevice m_device = nullptr;
    MapWater* m_water = nullptr;
};

// The bump of 1 wants technique 2, but without render targets nothing that reflects is enabled, so
// the choice falls to technique 0 although the shader abilities are there.
TEST_F(WaterDevice, WithoutReflectingAbilityThePatternTechnique) {
    Start(CAPS_SHADERS);
    EXPECT_FALSE(Update(Settings(1, 192, 96)));
    EXPECT_EQ(m_water->technique, 0u);
    EXPECT_EQ(m_water->radius, 33941.0f) << "the first update builds for the environment's radius";
    EXPECT_EQ(m_water->height, -50.0f) << "amplitude 0: the surface at the level";
    EXPECT_FALSE(m_water->reflection) << "technique 0 keeps no target";
    EXPECT_EQ(ModelCount(), 1u);
    EXPECT_EQ(IGrModelFromHandle(m_water->model)->m_layer, WATER_LAYER);
}

// The cases share one water, so the technique also switches back and forth between updates. An
// opaque pattern (second alpha 255) or a first alpha of 0 stops the reflection request, yet
// technique and target size stay as they were.
TEST_F(WaterDevice, ReflectingTechniquesAndTheirTarget) {
    Start(CAPS_REFLECT);
    struct Case {
        float bump;
        uint8_t alpha1, alpha2;
        uint32_t technique;
        bool reflect;
    } cases[] = {
        {1, 192, 96, 2, true},
        {0, 192, 96, 1, true},
        {1, 192, 255, 2, false},
        {1, 0, 96, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Update(Settings(c.bump, c.alpha1, c.alpha2)), c.reflect) << "bump " << c.bump;
        EXPECT_EQ(m_water->technique, c.technique) << "bump " << c.bump;
        EXPECT_EQ(m_water->reflectionSize[0], 256u) << "800 x 600 at quality 0";
        EXPECT_EQ(m_water->reflectionSize[1], 256u);
    }
    // The last case leaves technique 2 in place, so this comes down to slot 31 being empty: only
    // technique 1 fills a material per noise frame.
    EXPECT_TRUE(m_water->materials[31] == nullptr || m_water->technique == 1);
}

TEST_F(WaterDevice, BothAlphasZeroHideTheWater) {
    Start(CAPS_REFLECT);
    EXPECT_FALSE(Update(Settings(1, 0, 0)));
    EXPECT_FALSE(m_water->visible);
    EXPECT_EQ(ModelCount(), 0u);
    // Visibility is worked out afresh on an update: one alpha above 0 is enough to bring the model
    // back.
    Update(Settings(1, 10, 0));
    EXPECT_EQ(ModelCount(), 1u);
}

TEST_F(WaterDevice, HighQualityNeedsTheMemory) {
    // 32 << 20 is 0x2000000, half the limit. Start's default of 64 << 20 is exactly 0x4000000 and
    // so not below it.
    Start(CAPS_REFLECT, 32u << 20);
    MapWaterSetReflectQuality(m_water, 1);
    Update(Settings(1, 192, 96));
    EXPECT_EQ(m_water->reflectQuality, 0u) << "below 0x4000000 the quality drops for good";
    EXPECT_EQ(m_water->reflectionSize[0], 256u);
}

TEST_F(WaterDevice, NewTextureNamesRebuild) {
    Start(CAPS_REFLECT);
    Update(Settings(1, 192, 96));
    ASSERT_TRUE(m_water->model);
    // Setting a name drops the model and technique at once, and the next Update builds them again.
    // Between the two calls the model is null.
    MapWaterSetPatternTexture(m_water, u"");
    EXPECT_EQ(m_water->technique, WATER_NO_TECHNIQUE);
    EXPECT_FALSE(m_water->model);
    Update(Settings(1, 192, 96));
    EXPECT_EQ(m_water->technique, 2u);
}

} // namespace watertest

namespace watertest {

// Counts passes by asking for them in turn until one is marked last. A shader refusing pass 0
// counts as 0, and the search stops at 4. The room array is indexed by pass and holds the number
// of stages that fit.
uint32_t PassCount(CIGrMaterialShader* shader) {
    for (uint32_t pass = 0; pass < 4; ++pass) {
        uint32_t room[4] = {16, 16, 16, 16}, last = 0;
        DdiStageDef out[16];
        if (!shader->GetPass(pass, room, out, &last))
            return pass;
        if (last)
            return pass + 1;
    }
    return 4;
}

// Settings wanting technique 3 (Fresnel, no specular) or 4 (with specular).
MapWaterSettings ProgramSettings(float specular) {
    MapWaterSettings s;
    s.level = 50;
    s.radius = 33941;
    const float p[WATER_PARAMS] = {0, 1, 1, 1, 1, 1, 0.5f, specular, 0.5f};
    for (uint32_t i = 0; i < WATER_PARAMS; ++i)
        s.params[i] = p[i];
    s.color1[3] = 192;
    s.color2[3] = 96;
    return s;
}

// Technique 4 is wanted with specular 1 and 3 with specular 0. Lacking either vertex or pixel
// programs drops the choice to 2, since the bump is 1, and lacking render targets drops it to 0.
// WATER_CAPS_PROGRAMS decides between program shaders and precompiled data, not which technique is
// used.
TEST_F(WaterDevice, ProgramTechniquesByWhatTheDeviceOffers) {
    constexpr uint32_t PROGRAMS = WATER_CAPS_PROGRAMS;
    struct Case {
        uint32_t caps;
        float specular;
        uint32_t technique;
        int shader; // 0 layers or passes, 1 programs, 2 precompiled data
        uint32_t passes;
    } cases[] = {
        {CAPS_REFLECT | CAPS_SHADERS | PROGRAMS, 0, 3, 1, 1},
        {CAPS_REFLECT | CAPS_SHADERS | PROGRAMS, 1, 4, 1, 2},
        {CAPS_REFLECT | CAPS_SHADERS, 0, 3, 2, 1},
        {CAPS_REFLECT | CAPS_SHADERS, 1, 4, 2, 1},
        {CAPS_REFLECT | 0x8000 | PROGRAMS, 1, 2, 0, 0},                  // no vertex programs
        {CAPS_REFLECT | GR_CAPS_VERTEX_PROGRAMS | PROGRAMS, 1, 2, 0, 0}, // no pixel programs
        {CAPS_SHADERS | PROGRAMS, 1, 0, 0, 0}, // nothing reflects without render targets
    };
    for (const Case& c : cases) {
        Start(c.caps);
        Update(ProgramSettings(c.specular));
        const std::string what =
            "caps " + std::to_string(c.caps) + ", specular " + std::to_string(c.specular);
        EXPECT_EQ(m_water->technique, c.technique) << what;
        ASSERT_TRUE(m_water->materials[0]) << what;
        CIGrMaterialShader* shader = IGrMaterialFromHandle(m_water->materials[0])->m_shader;
        ASSERT_TRUE(shader) << what;
        // The precompiled test comes first, so such a shader counts as kind 2 whatever its program
        // flag says.
        const int kind = shader->IsBinary() ? 2 : (shader->m_flags & GR_SHADER_PROGRAM) ? 1 : 0;
        EXPECT_EQ(kind, c.shader) << what;
        if (c.shader == 1) {
            EXPECT_EQ(PassCount(shader), c.passes) << what << ": the highlight's pass";
        }
        // Textures belong to the technique in use: the Fresnel one to 3 and 4, the specular one to
        // 4 alone, the colour one to 1 and 2. Technique 0 has none of the three.
        const bool usesFresnel = c.technique >= 3;
        EXPECT_EQ(m_water->fresnel != nullptr, usesFresnel) << what;
        EXPECT_EQ(m_water->specular != nullptr, c.technique == 4) << what;
        EXPECT_EQ(m_water->colorTexture != nullptr, c.technique == 1 || c.technique == 2) << what;
        TearDown();
        m_water = nullptr;
        m_device = nullptr;
    }
}

// Without programs the reflecting techniques draw two passes of fixed stages, each laid over
// the frame by its alpha, so the water keeps its sort order and draws after the ground it
// covers: the first the reflection, read at the projected view-space point, in the absorption
// colour; the second the pattern in the model colour (not the vertices' colour, which the
// water has none of). Technique 2 moves both by the bump texture; technique 1 modulates the
// pattern by the frame's noise instead.
TEST_F(WaterDevice, WithoutProgramsTheRipplingTechniquesDrawTwoPassesOfFixedStages) {
    struct Case {
        float bump;
        uint32_t technique;
        std::vector<uint32_t> colorOps[2]; // per pass, the stages' colour ops
    } cases[] = {
        {1, 2, {{23, 0, 13}, {23, 13}}},
        {0, 1, {{0, 13}, {13, 14}}},
    };
    for (const Case& c : cases) {
        Start(CAPS_REFLECT);
        Update(Settings(c.bump, 192, 96));
        ASSERT_EQ(m_water->technique, c.technique);
        CIGrMaterialShader* shader = IGrMaterialFromHandle(m_water->materials[0])->m_shader;
        ASSERT_EQ(PassCount(shader), 2u) << "technique " << c.technique;
        EXPECT_EQ((shader->m_flags & GR_SHADER_BUMP) != 0, c.technique == 2);
        EXPECT_TRUE(shader->m_flags & GR_SHADER_TRANSLUCENT);
        EXPECT_EQ(IGrMaterialFromHandle(m_water->materials[0])->m_sortOrder, 9u)
            << "an opaque material would be refused the water's sort order";
        for (uint32_t pass = 0; pass < 2; ++pass) {
            uint32_t room[2] = {16, 16}, last = 0;
            DdiStageDef out[16];
            ASSERT_TRUE(shader->GetPass(pass, room, out, &last));
            std::vector<uint32_t> ops;
            // After GetPass, room[pass] holds the number of entries written, including the one
            // that closes the list. The loop stops before that entry, so the expected lists leave
            // it out; it is checked on its own below.
            for (uint32_t i = 0; i + 1 < room[pass]; ++i) {
                ops.push_back(out[i].colorOp);
                // Technique 2 puts the bump stage first, which moves the reflection to stage 1;
                // technique 1 has it at stage 0. The comparison works both ways, so the remaining
                // stages must read coordinates from the vertices.
                const bool reflection = pass == 0 && i == (c.technique == 2 ? 1u : 0u);
                EXPECT_EQ(out[i].texArray < 0, reflection) << "generated coordinates, stage " << i;
                if (reflection) {
                    EXPECT_TRUE(out[i].texFlags & 0x1000) << "projected";
                    EXPECT_EQ(out[i].texTransform, 1) << "the reflection's projection";
                }
                if (pass == 1 && out[i].colorOp == 13 && i == (c.technique == 2 ? 1u : 0u)) {
                    EXPECT_EQ(out[i].argFlags & 0xF3C, 0x300u) << "the pattern by the model colour";
                }
            }
            EXPECT_EQ(ops, c.colorOps[pass]) << "technique " << c.technique << " pass " << pass;
            EXPECT_EQ(out[room[pass] - 1].colorOp, 7u) << "pass " << pass << " by its alpha";
        }
        if (c.technique == 1) {
            EXPECT_NE(m_water->materials[1], m_water->materials[0]) << "one per noise frame";
        }
        TearDown();
        m_water = nullptr;
        m_device = nullptr;
    }
}

// Without program materials the precompiled pass shows one stage where the pixel program is
// refused: the reflection, or the pattern while the water hides its reflection. Hiding it
// and showing it again rebuild the material each time; other frames keep it.
TEST_F(WaterDevice, ThePrecompiledPassLeadsWithWhatTheWaterShows) {
    Start(CAPS_REFLECT | CAPS_SHADERS);
    MapWaterSettings s = ProgramSettings(0);
    EXPECT_TRUE(Update(s));
    ASSERT_EQ(m_water->technique, 3u);
    EXPECT_FALSE(m_water->patternFirst);
    // Kept only to compare addresses with later materials; it is never read through after the
    // rebuild.
    HandleRec* const shown = m_water->materials[0];
    Update(s);
    EXPECT_EQ(m_water->materials[0], shown) << "nothing changed: the material stays";
    // Only the alpha changes, so the wanted technique is still 3 and the rebuild comes from the
    // pattern taking the lead.
    s.color2[3] = 255; // an opaque pattern
    EXPECT_FALSE(Update(s));
    EXPECT_TRUE(m_water->patternFirst);
    EXPECT_EQ(m_water->technique, 3u);
    EXPECT_NE(m_water->materials[0], shown);
    HandleRec* const hidden = m_water->materials[0];
    s.color2[3] = 96;
    EXPECT_TRUE(Update(s));
    EXPECT_FALSE(m_water->patternFirst);
    EXPECT_NE(m_water->materials[0], hidden);
}

// The transforms must be set before Update, which works out the highlight's matrix from them. The
// test then projects the mirrored sun itself and checks where that matrix sends it.
TEST_F(WaterDevice, TheHighlightCentresOnTheSunsMirrorImageAndTheBumpScalesItsStages) {
    Start(CAPS_REFLECT | CAPS_SHADERS | WATER_CAPS_PROGRAMS);
    const float window[4] = {-1, -1, 1, 1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 100000);
    MapWaterSettings s = ProgramSettings(1);
    s.params[2] = 2;     // bump strength
    s.params[8] = 0.25f; // highlight size: scale 2
    Update(s);
    ASSERT_EQ(m_water->technique, 4u);
    // The sun 33941 units against the light (0.7, 0, 0.7) from the camera (0, 0, -100),
    // mirrored about the surface at z = -50, as the screen shows it.
    const float r = 33941;
    // Mirroring takes z to 2 x -50 - z. The sun stands at z = -100 - 23758.7 = -23858.7, so its
    // image is at 23758.7, with x = -23758.7 unchanged by the mirror.
    float q[1][3] = {{-r * 0.7f, 0, 2 * -50.0f - (-100 - r * 0.7f)}};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, q);
    float clip[1][4] = {{q[0][0], q[0][1], q[0][2], 1}};
    GrTransformProject(1, clip);
    const float sx = clip[0][0] / clip[0][3], sy = clip[0][1] / clip[0][3];
    const GrMatrix& m = IGrModelFromHandle(m_water->model)->m_texTransform[3];
    // Applies one row to a screen point: two factors and the offset in column 3. Column 2 is left
    // out because the point has no depth.
    auto apply = [&](float x, float y, int row) {
        return m.m[row][0] * x + m.m[row][1] * y + m.m[row][3];
    };
    EXPECT_NEAR(apply(sx, sy, 0), 0.5f, 1e-4f) << "the mirror image at the texture's centre";
    EXPECT_NEAR(apply(sx, sy, 1), 0.5f, 1e-4f);
    const float beside = sx + 0.1f; // the step as float keeps it
    // With size 0.25 the scale is 1 / 0.5 = 2, so a step of 0.1 across the screen moves the
    // coordinate from 0.5 to 0.7.
    EXPECT_NEAR(apply(beside, sy, 0), 0.5f + 2 * (beside - sx), 1e-3f) << "scale 1 / (2 x size)";
    const TArray<GrMatrix>& bump = IGrModelFromHandle(m_water->model)->m_perturbTransform;
    for (uint32_t stage : {0u, 1u, 3u}) {
        ASSERT_GT(bump.Count(), stage);
        // The bump strength of 2 is multiplied by 0.04, giving 0.08 on the matrix diagonal.
        EXPECT_FLOAT_EQ(bump[stage].m[0][0], 2 * 0.04f) << "stage " << stage;
    }
}

TEST_F(WaterDevice, RefusedTechniquesStayOffForTheMapsLife) {
    Start(CAPS_REFLECT | CAPS_SHADERS | WATER_CAPS_PROGRAMS);
    // Set after Start, so that the device itself comes up normally and only the shader builds
    // fail. A single Update then works down through the refused techniques and ends at 0.
    RecSetAnswer(DDI_CMD_BUILD_SHADER, DDI_ERR_FAILED);
    Update(ProgramSettings(1));
    for (uint32_t t = 1; t <= 4; ++t)
        EXPECT_FALSE(m_water->enabled[t]) << "technique " << t << " refused";
    EXPECT_EQ(m_water->technique, 0u) << "the pattern alone is never put to the device";
    RecClearAnswers();
    MapWaterSetPatternTexture(m_water, u""); // everything rebuilt
    // The device would accept shaders again by now, but the refusals are kept in the water's own
    // enabled flags, which a rebuild does not reset.
    Update(ProgramSettings(1));
    EXPECT_EQ(m_water->technique, 0u) << "refused once, never tried again";
}

// Stage 1 maps a view-space point onto the screen's window, where the reflection target holds
// the mirrored scene: a point on the window's corner ray lands on the corner. The programs
// take the window's -1..1; fixed stages read the target at 0..1, v down the screen.
TEST_F(WaterDevice, TheReflectionStageProjectsOntoTheScreensWindow) {
    struct Case {
        uint32_t caps;
        float centre, corner[2], lowCorner[2]; // (u, v) on the rays through them
    } cases[] = {
        {CAPS_REFLECT | CAPS_SHADERS | WATER_CAPS_PROGRAMS, 0, {1, 1}, {-1, -1}},
        {CAPS_REFLECT, 0.5f, {1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        Start(c.caps);
        const float window[4] = {-0.5f, -0.25f, 0.5f, 0.25f};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1);
        Update(ProgramSettings(0));
        ASSERT_GE(m_water->technique, 1u);
        const TArray<GrMatrix>& slots = IGrModelFromHandle(m_water->model)->m_texTransform;
        ASSERT_GT(slots.Count(), 1u);
        const GrMatrix& m = slots[1];
        // Sends a view-space point through the matrix and divides by row 2, so the distance of 40
        // cancels out. For the corner the point is (20, 10, 40): 20 / 40 over the half width 0.5
        // is 1, which programs take as it is and fixed stages as 0.5 + 0.5 = 1. Their v is
        // flipped, 0.5 - 0.5 = 0.
        auto at = [&](float x, float y, int r) {
            const float p[3] = {x * 40, y * 40, 40}; // 40 units ahead on the ray
            auto row = [&](int k) {
                return m.m[k][0] * p[0] + m.m[k][1] * p[1] + m.m[k][2] * p[2];
            };
            return row(r) / row(2);
        };
        const std::string what = "technique " + std::to_string(m_water->technique);
        EXPECT_NEAR(at(0, 0, 0), c.centre, 1e-4f) << what;
        EXPECT_NEAR(at(0, 0, 1), c.centre, 1e-4f) << what;
        // Two opposite corners and the centre together pin down scale, offset and the direction of
        // v; the centre alone would not show a flipped axis.
        for (int r = 0; r < 2; ++r) {
            EXPECT_NEAR(at(0.5f, 0.25f, r), c.corner[r], 1e-4f) << what;
            EXPECT_NEAR(at(-0.5f, -0.25f, r), c.lowCorner[r], 1e-4f) << what;
        }
        TearDown();
        m_water = nullptr;
        m_device = nullptr;
    }
}

} // namespace watertest
