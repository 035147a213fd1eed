/*
 * Checks the cloud disc's geometry, the fade over high ground, the sharing of alpha textures and
 * the opacity by camera altitude. The first two tests call the functions directly with plain
 * arrays. The other two use the device fixture: they call Start, import a set of looks into m_env,
 * and read the results from its clouds or from the models drawn.
 */
#include "engine/map/environment/envclouds.h"

#include "base/file/fileapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/environment/envtest.h"

#include "engine/gr/grmodel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace envtest;

namespace envcloudstest {

constexpr uint32_t CLOUD = 0x5201, CLOUD_B = 0x5202;

TEST(EnvClouds, DiscRingsFadeOutwards) {
    std::vector<EnvCloudVertex> v(CLOUD_VERTICES);
    std::vector<uint16_t> idx(CLOUD_INDICES);
    EnvCloudsDiscGeometry(v.data(), idx.data());
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[1].position[0], 0.0f) << "ring 0 has radius 0";
    const EnvCloudVertex& rim = v[1 + 24 * 6];
    EXPECT_FLOAT_EQ(rim.position[0], CLOUD_DISC_RADIUS);
    EXPECT_EQ(rim.color >> 24, 0u);
    EXPECT_FLOAT_EQ(rim.uv[0], 0.5f);
    // Ring 3 lies halfway out, so t is 0.5 and the alpha truncates to 191.
    const EnvCloudVertex& mid = v[1 + 24 * 3];
    EXPECT_EQ(mid.color >> 24, uint32_t((1 - 0.25f) * 255));
    EXPECT_FLOAT_EQ(mid.uv[0], 0.25f);
    const uint16_t fan[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(idx[i], fan[i]);
    // The last fan triangle joins vertex 23 of ring 0, index 24, back to its vertex 0, index 1.
    EXPECT_EQ(idx[69], 0);
    EXPECT_EQ(idx[70], 24);
    EXPECT_EQ(idx[71], 1);
    EXPECT_EQ(idx[72], 1) << "ring pair 0, k 0: (v(0,0), v(1,1), v(0,1))";
    EXPECT_EQ(idx[73], 26);
    EXPECT_EQ(idx[74], 2);
}

TEST(EnvClouds, AlphaFadesOverHighGround) {
    struct Case {
        float altitude;
        uint8_t alpha;
    } cases[] = {{-100, 255}, {500, 255}, {750, 127}, {1000, 0}, {5000, 0}};
    for (const Case& c : cases) // height 1000, fade 0.25: a band of 500 below the clouds
        EXPECT_EQ(EnvCloudsAlphaAt(c.altitude, 1000, 0.25f), c.alpha) << "altitude " << c.altitude;
}

// Up is negative z, so the ground gains 20 units of altitude per column.
float Slope(const void*, uint32_t x, uint32_t) {
    return -float(x) * 20; // rising towards +x
}

mapgen::EnvLook CloudLook(uint32_t height, uint8_t fade, uint32_t texture = CLOUD) {
    mapgen::EnvLook look;
    look.cloudTexture = texture;
    look.cloudHeight = height;
    look.cloudFade = fade;
    look.cloudOpacity = 255;
    return look;
}

class Clouds : public EnvDevice {};

TEST_F(Clouds, AlphaTexturesOnePerHeightAtMostFive) {
    Start(0);
    const EnvHeights heights{129, 129, nullptr, Slope};
    std::vector<mapgen::EnvLook> looks = {CloudLook(1000, 64), CloudLook(1000, 64),
                                          CloudLook(2000, 0)};
    // Adds six heights to the 1000 already offered. Five slots hold 1000 and 3000 to 6000, so 7000
    // and 8000 get none.
    for (uint32_t h = 3000; h <= 8000; h += 1000)
        looks.push_back(CloudLook(h, 32));
    m_env = Import(looks, &heights);
    ASSERT_TRUE(m_env);
    const EnvClouds& c = m_env->clouds;
    EXPECT_EQ(c.alphaHeights[0], 1000.0f) << "two environments at 1000 share one texture";
    EXPECT_EQ(c.alphaHeights[1], 3000.0f) << "a fade of 0 makes no texture";
    EXPECT_EQ(c.alphaHeights[4], 6000.0f) << "the sixth height is left out (logged)";
    for (HandleRec* t : c.alphaTextures)
        EXPECT_TRUE(t) << "64 x 64 from a 129 x 129 terrain";
}

TEST_F(Clouds, OpacityByAltitudeAndTheLoopStopsAtZero) {
    Start(0);
    mapgen::EnvLook global = CloudLook(1000, 0), placed = CloudLook(3000, 0, CLOUD_B);
    placed.outer = 100000;
    placed.inner = 100000; // everywhere inside
    m_env = Import({global, placed});
    const float camera[3] = {0, 0, -2750}; // 250 below the placed clouds
    const float view[3] = {1, 0, 0};
    EnvUpdate(m_env, nullptr, 0.1f, camera, view);
    const EnvClouds& c = m_env->clouds;
    ASSERT_EQ(c.select.Count(), 1u);
    ASSERT_TRUE(c.models[0]);
    std::vector<HandleRec*> models = Models(camera);
    ASSERT_GE(models.size(), 1u);
    EXPECT_EQ(models[0], c.models[0]);
    // The camera is 250 from the clouds, half the fade distance, and the half is squared. 0.25 *
    // 255 / 256 * 255 is about 63.5, truncated to 63.
    EXPECT_EQ(IGrModelFromHandle(c.models[0])->m_submodel[0].m_color >> 24,
              uint32_t(0.25f * (255.0f / 256) * 255))
        << "a quarter of the opacity at 250";
    // This altitude equals the cloud height, so the distance and with it the alpha are 0. The list
    // may still hold other models, so the check looks at its head.
    const float inside[3] = {0, 0, -3000};
    models = Models(inside);
    EXPECT_TRUE(models.empty() || models[0] != c.models[0]) << "alpha 0 inside the clouds";
}

} // namespace envcloudstest
