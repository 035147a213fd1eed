/*
 * Exercises the sky on two levels. Pure functions get hand-worked values: dome vertices and
 * indices, the sun square, the trimming and keys of selections, and the program tables. The
 * fixture tests instead run a whole environment on a recording device: start the device, import
 * looks, update, then read back the models, materials and constants the update left. An update has
 * to come before these reads, since it builds the sky and settles which skies are chosen.
 */
#include "engine/map/environment/envsky.h"

#include "base/file/fileapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/environment/envskydata.h"
#include "engine/map/environment/envtest.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "pptoken.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace envtest;

namespace envskytest {

constexpr uint32_t RAMP = 0x5101, CLOUD1 = 0x5102, CLOUD2 = 0x5103, SUN = 0x5104, RAMP2 = 0x5105;
constexpr uint32_t CAPS_SHADERS = 0x00C08000, CAPS_PLAIN = 0;
// Lies on the vertical axis through the origin, so its horizontal distance to the centre of the
// sky is 0.
const float CAMERA[3] = {0, 0, -200};

TEST(EnvSky, DomeRingsRiseFromTheHorizonToThePole) {
    std::vector<EnvSkyVertex> v(SKY_VERTICES);
    std::vector<uint16_t> idx(SKY_INDICES);
    EnvSkyDomeGeometry(1000, v.data(), idx.data());
    struct Case {
        uint32_t vertex;
        float x, y, z, u, vv;
        uint32_t color;
    } cases[] = {
        {0, 1000, 0, 0, 1, 1, 0xFF010101},             // horizon: grey at least 1
        {23, 1000, 0, 0, 0, 1, 0xFF010101},            // repeats vertex 0 with u = 0
        {4 * 24, 1000, 0, -250, 1, 0.75f, 0xFF0F0F0F}, // (1/4)^2 x 255 = 15.9
        {5 * 24, 1000, 0, -1000, 1, 0.25f, 0xFF8F8F8F},
        {6 * 24, 500, 0, -1000, 1, 0.125f, 0xFFC3C3C3},
        {10 * 24, 0, 0, -1000, 1, 0.001953f, 0xFFFEFEFE},
    };
    // Vertices are numbered ring * 24 + column. In these cases the grey is (1 - v)^2 * 255 with
    // the fraction dropped and at least 1: v = 0.25 gives 0.5625 * 255 = 143.4, so 143 or 0x8F.
    for (const Case& c : cases) {
        const EnvSkyVertex& x = v[c.vertex];
        EXPECT_NEAR(x.position[0], c.x, 0.01f) << "vertex " << c.vertex;
        EXPECT_NEAR(x.position[1], c.y, 0.01f) << "vertex " << c.vertex;
        EXPECT_FLOAT_EQ(x.position[2], c.z) << "vertex " << c.vertex;
        EXPECT_FLOAT_EQ(x.uv[0], c.u) << "vertex " << c.vertex;
        EXPECT_FLOAT_EQ(x.uv[1], c.vv) << "vertex " << c.vertex;
        EXPECT_EQ(x.color, c.color) << "vertex " << c.vertex;
    }
    // The 24 columns span the full turn in 23 steps, so column 23 falls back on column 0. Column 6
    // is therefore at 6/23 of a turn, not 6/24.
    EXPECT_NEAR(v[6].position[1], 1000 * std::sin(6.2831853f * 6 / 23), 0.01f);
    // Two triangles cover the cell between rings 0 and 1 and share the diagonal from 0 to 25.
    const uint16_t first[6] = {0, 25, 1, 0, 24, 25};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[i], first[i]);
    // The last cell starts at ring 9, column 22, because 24 columns bound only 23 cells and no
    // index wraps round. Its highest index is 216 + 25 + 22 = 263, the last of the 264 vertices.
    const uint32_t b = 24 * 9, k = 22;
    const uint16_t last[6] = {uint16_t(b + k), uint16_t(b + 25 + k), uint16_t(b + k + 1),
                              uint16_t(b + k), uint16_t(b + 24 + k), uint16_t(b + 25 + k)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[SKY_INDICES - 6 + i], last[i]);
}

TEST(EnvSky, SunSquareFacesTheCentre) {
    // Of unit length (0.36 + 0.64 = 1), so at distance 100 the centre must be (60, 0, -80).
    const float d[3] = {0.6f, 0, -0.8f};
    EnvSkyVertex q[4];
    EnvSkySunQuad(d, 100, 5, q);
    float centre[3] = {};
    for (const EnvSkyVertex& c : q)
        for (int i = 0; i < 3; ++i)
            centre[i] += c.position[i] / 4;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(centre[i], 100 * d[i], 1e-3f);
    // Each corner is measured from the centre. With a half side of 5 it must be 5 * sqrt(2), about
    // 7.07, away, at a right angle to the direction.
    for (const EnvSkyVertex& c : q) {
        float r[3], dot = 0, len = 0;
        for (int i = 0; i < 3; ++i) {
            r[i] = c.position[i] - centre[i];
            dot += r[i] * d[i];
            len += r[i] * r[i];
        }
        EXPECT_NEAR(dot, 0, 1e-3f) << "corners lie in the plane facing the centre";
        EXPECT_NEAR(std::sqrt(len), 5 * std::sqrt(2.0f), 1e-3f);
        EXPECT_EQ(c.color, 0xFFFFFFFFu);
    }
    // e1 = (0, 0, -1) x d = (0, -0.6, 0): corner 1 lies on its + side, corner 0 on its - side.
    EXPECT_NEAR(q[1].position[1] - q[0].position[1], -10, 1e-3f);
    EXPECT_EQ(q[3].uv[0], 1.0f);
    EXPECT_EQ(q[3].uv[1], 1.0f);
}

TEST(EnvSelect, TwoHeaviestKeptAndScaledAndKeysIdentifyTheOrder) {
    TArray<EnvSelection> s;
    EnvSelectAddWeight(&s, 3, 0.2f);
    EnvSelectAddWeight(&s, -1, 0.3f);
    EnvSelectAddWeight(&s, 7, 0.1f);
    EnvSelectAddWeight(&s, 3, 0.2f); // summed: 0.4
    // The sums are 0.4 for 3, 0.3 for -1 and 0.1 for 7. The lightest is dropped and the rest are
    // divided by 0.7, giving about 0.571 and 0.429.
    EnvSelectSortTrim(&s);
    ASSERT_EQ(s.Count(), 2u);
    EXPECT_EQ(s[0].index, 3);
    EXPECT_EQ(s[1].index, -1);
    EXPECT_NEAR(s[0].weight, 0.4f / 0.7f, 1e-6f);
    EXPECT_NEAR(s[0].weight + s[1].weight, 1, 1e-6f);

    // a and b differ only in the first index, while a and c hold the same two indices in swapped
    // order.
    TArray<EnvSelection> a, b, c;
    a.Add({5, 0.6f});
    a.Add({-1, 0.4f});
    b.Add({6, 0.6f});
    b.Add({-1, 0.4f});
    c.Add({-1, 0.6f});
    c.Add({5, 0.4f});
    EXPECT_FALSE(EnvSelectKey(a) == EnvSelectKey(b)) << "any index followed by -1 shares no key";
    EXPECT_FALSE(EnvSelectKey(a) == EnvSelectKey(c)) << "the order is part of the key";
    EXPECT_TRUE(EnvSelectKey(a) == EnvSelectKey(a));
    EXPECT_FALSE(EnvLayerKey{} == EnvSelectKey(a)) << "a forced key matches nothing";
}

TEST(EnvSky, ProgramsAreValidVersionOnePrograms) {
    for (uint32_t i = 0; i < uint32_t(EnvSkyProgram::Count); ++i) {
        uint32_t bytes = 0, count = 0;
        const char* const* names = nullptr;
        const uint8_t* code = EnvSkyProgramGet(EnvSkyProgram(i), &bytes, &count, &names);
        // Relies on the enum listing both vertex programs after all the pixel programs. A pixel
        // program added behind SecondVertex would go to the wrong validator.
        const bool vertex = i >= uint32_t(EnvSkyProgram::SecondVertex);
        std::string why;
        EXPECT_TRUE(vertex ? PpTokensValidVs11(code, bytes, &why)
                           : PpTokensValidPs11(code, bytes, &why))
            << "program " << i << ": " << why;
        EXPECT_GT(count, 0u);
    }
}

// The sun size must not be 0 here, or the model counts expected below would lack the sun.
mapgen::EnvLook SkyLook(uint32_t ramp, uint32_t cloud1, uint32_t cloud2) {
    mapgen::EnvLook look;
    look.rampTexture = ramp;
    look.cloudTexture1 = cloud1;
    look.cloudTexture2 = cloud2;
    look.sunTexture = SUN;
    look.sunSize = 8;
    return look;
}

// Look the material up again after an update that changes the choice, since that rebuilds it.
CIGrMaterial* DomeMaterial(HandleRec* model) {
    return IGrModelFromHandle(model)->m_submodel[0].m_material;
}

class Sky : public EnvDevice {};

TEST_F(Sky, WithProgramsTwoDomesFromMaterialDataAndTheSun) {
    // The device has to be current, with its mode set, before the update creates the sky's
    // resources on it.
    Start(CAPS_SHADERS);
    m_env = Import({SkyLook(RAMP, CLOUD1, CLOUD2)});
    ASSERT_TRUE(m_env);
    Update(CAMERA);
    const EnvSky& sky = m_env->sky;
    ASSERT_TRUE(sky.useShaders);
    std::vector<HandleRec*> models = Models(CAMERA);
    ASSERT_EQ(models.size(), 3u) << "first dome, second dome, sun";
    EXPECT_EQ(models[0], sky.domes[0]);
    EXPECT_EQ(models[1], sky.domes[1]);
    EXPECT_EQ(models[2], sky.sun);
    EXPECT_EQ(IGrModelFromHandle(sky.domes[0])->m_layer, SKY_LAYER);
    CIGrMaterial* first = DomeMaterial(sky.domes[0]);
    ASSERT_TRUE(first->m_shader);
    EXPECT_TRUE(first->m_shader->IsBinary()) << "precompiled without 0x200";
    EXPECT_EQ(first->m_textures->m_textures.Count(), 2u) << "ramp and cloud";
    // hazeRange 0 scales the haze by 1e8.
    const float* haze = Constant(sky.hazeConstant);
    // Constant gives null for an id beyond the device's table, so this must hold before the values
    // are read.
    ASSERT_TRUE(haze);
    EXPECT_EQ(haze[0], 1e8f);
    EXPECT_EQ(haze[1], 0.0f);
}

TEST_F(Sky, WithoutProgramsOneDomeAndItsLayersByCase) {
    Start(CAPS_PLAIN);
    struct Case {
        uint32_t cloud1;
        std::vector<uint32_t> ops;
    } cases[] = {{0, {0}}, {CLOUD1, {0, 7}}};
    // Both looks name an upper cloud texture, yet the model count stays at two. The material has
    // one operation per layer: the ramp alone gives {0}, and a lower cloud adds 7.
    for (const Case& c : cases) {
        m_env = Import({SkyLook(RAMP, c.cloud1, CLOUD2)});
        Update(CAMERA);
        std::vector<HandleRec*> models = Models(CAMERA);
        ASSERT_EQ(models.size(), 2u) << "one dome and the sun; the upper clouds never show";
        CIGrShaderData* data = DomeMaterial(m_env->sky.domes[0])->m_shader->m_data;
        ASSERT_EQ(data->m_kind, GR_SHADER_DATA_LAYERS);
        ASSERT_EQ(data->m_a.Count(), c.ops.size());
        for (size_t i = 0; i < c.ops.size(); ++i)
            EXPECT_EQ(data->m_a[uint32_t(i)], c.ops[i]);
        // The next pass overwrites m_env, so this environment must go first. Clearing the pointer
        // keeps TearDown from destroying it a second time after the last pass.
        EnvDestroy(m_env);
        m_env = nullptr;
    }
}

TEST_F(Sky, TwoSkiesMixByWeightAndANewChoiceOnlyOnChange) {
    Start(CAPS_PLAIN);
    mapgen::EnvLook global = SkyLook(RAMP, CLOUD1, 0), placed = SkyLook(RAMP2, CLOUD1, 0);
    placed.inner = 0;
    placed.outer = 1000; // weight at 500 from the centre: 1 - 0.25
    m_env = Import({global, placed});
    const float camera[3] = {500, 0, -200};
    Update(camera);
    const EnvSky& sky = m_env->sky;
    ASSERT_EQ(sky.select.Count(), 2u);
    EXPECT_EQ(sky.select[0].index, 0);
    EXPECT_NEAR(sky.select[0].weight, 0.75f, 1e-5f);
    // The colour carries the share the heavier sky leaves over: 255 * 0.75 = 191.25, floored to
    // 191, leaves 64, so all four bytes are 0x40.
    const uint32_t c = 255 - uint32_t(std::floor(255 * sky.select[0].weight));
    EXPECT_EQ(IGrModelFromHandle(sky.domes[0])->m_submodel[0].m_color,
              c << 24 | c << 16 | c << 8 | c);
    CIGrShaderData* data = DomeMaterial(sky.domes[0])->m_shader->m_data;
    ASSERT_EQ(data->m_a.Count(), 4u) << "ramp, cloud, ramp, cloud";
    // The stored key must match the present selection, as a differing key is what marks a new
    // choice.
    EXPECT_TRUE(sky.key == EnvSelectKey(sky.select));
    // The sun goes with its size.
    m_env->data.global.sunSize = 0;
    // Both looks were built with size 8, so both are set to 0. The camera stays where it was,
    // which shows that the sun can go without a change of place.
    m_env->data.placed[0]->sunSize = 0;
    Update(camera);
    EXPECT_EQ(m_env->sky.sun, nullptr);
}

TEST_F(Sky, FadeForcesANewChoice) {
    Start(CAPS_PLAIN);
    m_env = Import({SkyLook(RAMP, 0, 0)});
    // A fresh key starts out forced, so one update is needed before the checks below can tell a
    // newly forced key from the initial one.
    Update(CAMERA);
    EXPECT_FALSE(m_env->sky.key.forced);
    EnvFade(m_env, 1, 1, 0); // no such tag: nothing happens
    EXPECT_FALSE(m_env->sky.key.forced);
    EnvFireworksStop(m_env);
    EXPECT_TRUE(m_env->sky.key.forced) << "stopping forces the choice even without a show";
    // Stopping forces only the sky's key and leaves the clouds' choice as it was.
    EXPECT_TRUE(m_env->clouds.key.forced == false);
    // The next update makes the choice again and thereby clears the forced state.
    Update(CAMERA);
    EXPECT_FALSE(m_env->sky.key.forced);
}

} // namespace envskytest
