/*
 * Drives the fireworks show through seeded updates and reads its state directly: the effects, the
 * particle rows, the spawn timers, the recorded vertices and the one shared light. Both random
 * generators are seeded before the show is created, so a run repeats. Tests that follow single
 * particles let the spawners fire once and then raise the timers to 100, so no new effect mixes
 * in. The last test goes through an Environment, where starting a show replaces the global look
 * and stopping it puts the saved one back.
 */
#include "engine/map/environment/envfireworks.h"

#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envchunk.h"

#include "base/rtl/rand.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float VIEW[3] = {1, 0, 0};

class Fireworks : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        // Seeding comes before the creation, so whatever the show draws from either generator is
        // the same in each run.
        RandomSeed(7, 11);
        RandomCrtSeed(5);
        m_fw = EnvFireworksCreate(nullptr, nullptr, 0);
    }
    void TearDown() override {
        // The count of live effects is kept outside the show, so it can still be read after the
        // destroy. The base class goes last, as the show holds graphics handles.
        EnvFireworksDestroy(m_fw);
        EXPECT_EQ(EnvFireworksLiveEffects(), 0u) << "every effect destroyed";
        GrRecorded::TearDown();
    }
    // Every spawner fires at the next update.
    void Force() {
        for (float& t : m_fw->spawnTimers)
            t = 0;
    }
    // Sums the light flags over every row. Compared with lightTaken, it shows a particle that came
    // or went without the count following.
    uint32_t LightDrivers() const {
        uint32_t n = 0;
        for (const auto& row : m_fw->particles)
            for (uint32_t i = 0; i < row.Count(); ++i)
                n += row[i].light;
        return n;
    }
    EnvFireworks* m_fw = nullptr;
};

TEST_F(Fireworks, FirstUpdateFiresEverySpawnerAndDrawsTheFlash) {
    EnvFireworksUpdate(m_fw, 0.1f, VIEW);
    // The flash finished in its update; both rockets fly on.
    EXPECT_EQ(m_fw->effects.Count(), 2u);
    EXPECT_EQ(EnvFireworksLiveEffects(), 2u);
    ASSERT_EQ(m_fw->particles[0].Count(), 1u);
    const FwParticle& flash = m_fw->particles[0][0];
    EXPECT_EQ(flash.light, 1u);
    EXPECT_EQ(m_fw->lightTaken, 1u);
    EXPECT_EQ(flash.age, 0.0f) << "added during the effects step: moved from the next update";
    EXPECT_NEAR(std::hypot(flash.position[0], flash.position[1]), 14036, 0.05f);
    EXPECT_LE(flash.position[1], 0.0f);
    // Up is negative z. Height angles from pi/16 to 2 pi/5 give z from about -2738 to -13349,
    // while the distance in the map plane stays 14036 whatever the angle.
    EXPECT_LE(flash.position[2], -14036 * std::sin(3.14159265f / 16) + 0.5f);
    EXPECT_GE(flash.position[2], -14036 * std::sin(2 * 3.14159265f / 5) - 0.5f);
    EXPECT_EQ(m_fw->particles[2].Count(), 2u) << "one trail particle per rocket (0.1 > 1/40)";

    // Looking along +x the billboard's right is (0, -1, 0) and up (0, 0, -1): at age 0 the
    // flash has side 250 and, fading in, alpha 0.
    const CIGrDynaset* row = IGrDynasetFromHandle(m_fw->rows[0]);
    ASSERT_EQ(row->m_vertexCount, 4u);
    // One vertex is 24 bytes: the position in bytes 0 to 11, the colour as four raw bytes at 12
    // and the texture coordinates at 16.
    float v[6];
    std::memcpy(v, row->m_vertices.Ptr(), sizeof v);
    EXPECT_FLOAT_EQ(v[0], flash.position[0]);
    // Corner 0 lies half a side to the left and up: minus right x 125 adds 125 to y, up x 125
    // takes 125 from z.
    EXPECT_FLOAT_EQ(v[1], flash.position[1] + 125);
    EXPECT_FLOAT_EQ(v[2], flash.position[2] - 125);
    uint32_t color;
    std::memcpy(&color, &v[3], 4);
    EXPECT_EQ(color, 0x00FFFFFFu);
    float uv[2];
    // Vertex 2, past its position and colour: the corner opposite vertex 0.
    std::memcpy(uv, row->m_vertices.Ptr() + 24 * 2 + 16, sizeof uv);
    EXPECT_EQ(uv[0], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);
    // Two triangles that share the edge from corner 1 to corner 3.
    const uint16_t quad[6] = {0, 1, 3, 3, 1, 2};
    ASSERT_EQ(row->m_index.Count(), 6u);
    EXPECT_EQ(std::memcmp(row->m_index.Ptr(), quad, sizeof quad), 0);
    EXPECT_EQ(IGrLightFromHandle(m_fw->light)->m_color[0], 0.0f) << "intensity 2 x alpha 0";

    TArray<HandleRec*> models;
    EnvFireworksDraw(m_fw, &models);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(models[0], m_fw->model);
}

TEST_F(Fireworks, ParticlesLiveTheirLifeAndMove) {
    EnvFireworksUpdate(m_fw, 0.1f, VIEW);
    // Only 1.2 s are still to run, so at 100 no spawner fires again.
    for (float& t : m_fw->spawnTimers)
        t = 100;
    ASSERT_EQ(m_fw->particles[0].Count(), 1u);
    // A copy, as later updates change the row and take the flash out of it.
    const FwParticle born = m_fw->particles[0][0];
    // The flash was added at age 0, so two steps of 0.3 bring it to exactly 0.6, its life. A
    // particle goes when its age is past its life, not when it reaches it.
    EnvFireworksUpdate(m_fw, 0.3f, VIEW);
    EnvFireworksUpdate(m_fw, 0.3f, VIEW);
    // The flash (life 0.6, no velocity) is still there at age 0.6, holding the light.
    ASSERT_GE(m_fw->particles[0].Count(), 1u);
    EXPECT_FLOAT_EQ(m_fw->particles[0][0].age, 0.6f);
    EXPECT_EQ(std::memcmp(m_fw->particles[0][0].position, born.position, 12), 0);
    // Alpha 1 - (1 - 0.1) / 0.9 = 0 at the end of life: the light shows nothing.
    EXPECT_NEAR(IGrLightFromHandle(m_fw->light)->m_color[0], 0, 1e-5f);
    EnvFireworksUpdate(m_fw, 0.3f, VIEW);
    // By now the row may hold sparks of a burst, so the flash is looked for by its position
    // instead of expecting an empty row.
    for (uint32_t i = 0; i < m_fw->particles[0].Count(); ++i)
        EXPECT_NE(std::memcmp(m_fw->particles[0][i].position, born.position, 12), 0)
            << "the flash is gone past its 0.6 s";
    EXPECT_EQ(m_fw->lightTaken, LightDrivers());
    EnvFireworksUpdate(m_fw, 0.05f, VIEW); // past the flight time for certain
    ASSERT_EQ(m_fw->particles[1].Count(), 100u) << "the second kind's burst";
    const FwParticle before = m_fw->particles[1][0];
    EnvFireworksUpdate(m_fw, 0.25f, VIEW);
    const FwParticle& after = m_fw->particles[1][0];
    // Motion is position + velocity x seconds, with nothing pulling the sparks down. At a speed of
    // 2000 a step of 0.25 s covers 500 units, so a tolerance of 0.01 is tight.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after.position[k], before.position[k] + before.velocity[k] * 0.25f, 0.01f);
}

TEST(FireworksAlpha, FadeInHoldAndFadeOut) {
    struct Case {
        float fadeIn, hold, age, alpha;
    };
    // fadeIn and hold are fractions of the life, not seconds. With life 2, fadeIn 0.1 and hold
    // 0.4, age 0.1 is a twentieth of the life and half way through the fade-in: 0.5. Age 1.5 is at
    // 0.75, and 1 - (0.75 - 0.5) / 0.5 = 0.5. A fadeIn of 0 starts at full alpha, and an age past
    // the life gives 0.
    const Case cases[] = {
        {0, 0, 0, 1},          {0, 0, 0.5f, 0.75f},
        {0, 0, 2, 0},          {0.1f, 0.4f, 0.1f, 0.5f},
        {0.1f, 0.4f, 0.6f, 1}, {0.1f, 0.4f, 1.5f, 0.5f},
        {0.1f, 0.4f, 3, 0},
    };
    for (const Case& c : cases) {
        FwParticle p{};
        p.life = 2;
        p.age = c.age;
        p.fadeIn = c.fadeIn;
        p.hold = c.hold;
        EXPECT_NEAR(EnvFireworksAlpha(p), c.alpha, 1e-6f) << c.fadeIn << " " << c.age;
    }
}

TEST_F(Fireworks, AtMostNineteenEffectsAndOneLight) {
    uint32_t most = 0;
    bool lightFreed = false;
    // The 15 forced updates ask for 30 rockets, so the cap has to hold some back. The other 285
    // updates, 5.7 s, leave time for the light to come free.
    for (int i = 0; i < 300; ++i) {
        if (i < 15)
            Force();
        EnvFireworksUpdate(m_fw, 0.02f, VIEW);
        most = std::max(most, m_fw->effects.Count());
        EXPECT_LE(EnvFireworksLiveEffects(), 19u);
        EXPECT_EQ(LightDrivers(), m_fw->lightTaken);
        if (!m_fw->lightTaken) {
            lightFreed = true;
            // With no particle driving it the light must be black, or the last flash would go on
            // lighting the scene.
            EXPECT_EQ(IGrLightFromHandle(m_fw->light)->m_color[0], 0.0f);
        }
    }
    EXPECT_EQ(most, 19u) << "two rockets for each of 15 forced updates, capped";
    EXPECT_TRUE(lightFreed);
}

TEST_F(Fireworks, BurstsMakeRingsAndSpheres) {
    // Two updates of a whole flight: the rockets burst on the second.
    EnvFireworksUpdate(m_fw, 0.5f, VIEW);
    for (float& t : m_fw->spawnTimers)
        t = 100;
    EnvFireworksUpdate(m_fw, 0.5f, VIEW);
    EXPECT_EQ(m_fw->effects.Count(), 0u);
    // Kind A: 60 sparks of one speed, all across one axis; kind B: 100 at 2000.
    std::vector<const FwParticle*> ring, sphere;
    // Row 0 also holds the flash, aged 0.5 of its 0.6 s, so the ring is picked out by its life of
    // 2. The pointers stay good because no update follows.
    for (uint32_t i = 0; i < m_fw->particles[0].Count(); ++i)
        if (m_fw->particles[0][i].life == 2.0f)
            ring.push_back(&m_fw->particles[0][i]);
    for (uint32_t i = 0; i < m_fw->particles[1].Count(); ++i)
        sphere.push_back(&m_fw->particles[1][i]);
    ASSERT_EQ(ring.size(), 60u);
    ASSERT_EQ(sphere.size(), 100u);
    const float* a = ring[0]->velocity;
    const float* b = ring[1]->velocity;
    // The cross product of two neighbouring velocities is the normal of the ring's plane. Dividing
    // by both lengths below turns the dot product into the sine of the angle out of the plane.
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float speed = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    EXPECT_GE(speed, 1200 * 0.999f);
    EXPECT_LE(speed, 2500 * 1.001f);
    // Stops one short: the last entry is the burst's light spark, which stands still and has no
    // size, as checked after the loop.
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const float* v = ring[i]->velocity;
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_NEAR(len, speed, speed * 1e-4f);
        // Every ring velocity lies in the plane of the first two.
        EXPECT_NEAR((v[0] * n[0] + v[1] * n[1] + v[2] * n[2]) / (nl * len), 0, 2e-3f);
        EXPECT_EQ(ring[i]->sizeEnd, 500.0f);
    }
    EXPECT_EQ(ring.back()->sizeEnd, 0.0f);
    EXPECT_EQ(ring.back()->velocity[0], 0.0f);
    for (size_t i = 0; i + 1 < sphere.size(); ++i) {
        const float* v = sphere[i]->velocity;
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 2000, 0.5f);
    }
    EXPECT_EQ(sphere.back()->sizeStart, 0.0f);
    // The first flash holds the light; the bursts' light sparks are ordinary ones.
    EXPECT_EQ(LightDrivers(), 1u);
    EXPECT_EQ(m_fw->particles[0][0].light, 1u);
}

// Plays 6 s of a show and flattens its particles to numbers. RandomSeed gets the same values each
// time, so two results can differ only through the CRT seed.
std::vector<float> Show(uint32_t crtSeed) {
    RandomSeed(3, 9);
    RandomCrtSeed(crtSeed);
    EnvFireworks* fw = EnvFireworksCreate(nullptr, nullptr, 1);
    for (int i = 0; i < 120; ++i)
        EnvFireworksUpdate(fw, 0.05f, VIEW);
    std::vector<float> out;
    for (const auto& row : fw->particles)
        for (uint32_t i = 0; i < row.Count(); ++i) {
            out.insert(out.end(), row[i].position, row[i].position + 3);
            out.push_back(row[i].color[0]);
        }
    EnvFireworksDestroy(fw);
    return out;
}

TEST_F(Fireworks, SeededShowsReplay) {
    // The fixture's own show is alive meanwhile but is not updated, so it draws no random numbers
    // between these runs.
    const std::vector<float> first = Show(21);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(Show(21), first);
    EXPECT_NE(Show(22), first);
}

TEST_F(Fireworks, LayerGoesToNightAndBack) {
    const float rect[4] = {0, 0, 1024, 1024};
    Environment* env = EnvCreate(rect);
    // Creation copies the global record to the current one, so the day look can be read before an
    // update.
    EnvLight day;
    EnvGetCurrentLight(env, &day);
    // Before the first update: a server's order may come before the map's first frame.
    EnvFireworksStart(env, nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(EnvFireworksRunning(env));
    EnvFireworksStart(env, nullptr, nullptr, nullptr, 1); // ignored while running
    const float camera[3] = {10, 10, 0};
    // The start changed the global record alone; the current light follows with the blend in this
    // update.
    EnvUpdate(env, nullptr, 0.1f, camera, VIEW);
    EnvLight night;
    EnvGetCurrentLight(env, &night);
    EXPECT_EQ(night.ambient, 0.2f);
    EXPECT_EQ(night.diffuse, 0.896094f);
    const uint8_t ambient[3] = {118, 116, 105}, diffuse[3] = {255, 127, 118};
    EXPECT_EQ(std::memcmp(night.ambientColor, ambient, 3), 0);
    EXPECT_EQ(std::memcmp(night.diffuseColor, diffuse, 3), 0);
    uint8_t haze[3];
    EnvGetHazeColor(env, haze);
    EXPECT_EQ(haze[0] | haze[1] | haze[2], 0);
    TArray<HandleRec*> models;
    EnvAddModels(env, camera, &models);
    ASSERT_GE(models.Count(), 1u);
    const uint32_t withShow = models.Count(); // the sky's models, then the show's last
    EXPECT_EQ(EnvFireworksLiveEffects(), 2u) << "advanced by the update";

    EnvFireworksStop(env);
    EXPECT_FALSE(EnvFireworksRunning(env));
    EnvUpdate(env, nullptr, 0.1f, camera, VIEW);
    EnvLight back;
    EnvGetCurrentLight(env, &back);
    // This also covers the ignored second start: had it run, it would have saved the night look as
    // the day's.
    EXPECT_EQ(back.ambient, day.ambient);
    EXPECT_EQ(std::memcmp(back.diffuseColor, day.diffuseColor, 3), 0);
    // Emptied first, as drawing adds to what the array holds.
    models.Shrink(0);
    EnvAddModels(env, camera, &models);
    EXPECT_EQ(models.Count(), withShow - 1) << "the show's model goes with it";
    // Destroyed with the layer while running.
    EnvFireworksStart(env, nullptr, nullptr, nullptr, 0);
    EnvDestroy(env);
    EXPECT_EQ(EnvFireworksLiveEffects(), 0u);
}

} // namespace
