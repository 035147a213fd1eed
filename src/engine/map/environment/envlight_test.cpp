/*
 * Checks the environment's lights by reading back what the graphics core's light objects hold. The
 * fixture creates an EnvLightSet from a hand-made record before each of its tests and destroys it
 * afterwards, so every fixture test starts with lights that show m_part. The update tests pass
 * m_part as the old record and compare what EnvLightUpdate hands on. The last test uses no fixture
 * and reaches the same lights through a whole Environment.
 */
#include "engine/map/environment/envlight.h"

#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envchunk.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float RECT[4] = {0, 0, 4096, 4096};

EnvRecord LightPart() {
    EnvRecord p;
    const uint8_t ambient[3] = {10, 20, 30}, diffuse[3] = {255, 0, 51}; // blue, green, red
    for (int i = 0; i < 3; ++i) {
        p.ambientColor[i] = ambient[i];
        p.diffuseColor[i] = diffuse[i];
    }
    // The two strengths differ, so a mix-up of the primary and the secondary colour would show in
    // the expected values.
    p.ambient = 0.5f;
    p.diffuse = 0.8f;
    p.lightAngle = 0.5235988f; // pi / 6
    return p;
}

CGrLight* Light(HGrLight h) {
    return IGrLightFromHandle(h);
}

// Colours and computed directions are held to the default tolerance; directions read back from a
// light are given 1e-2 or more.
void ExpectVec(const float* got, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(got[0], x, tolerance);
    EXPECT_NEAR(got[1], y, tolerance);
    EXPECT_NEAR(got[2], z, tolerance);
}

class EnvLights : public ::testing::Test {
protected:
    void SetUp() override { EnvLightCreate(&m_set, RECT, m_part); }
    void TearDown() override { EnvLightDestroy(&m_set); }
    // Marks the light's colours so that a hand-on shows.
    static void Mark(HGrLight h) {
        // A colour handed on is a strength times a byte and so not negative here; a -1 that is
        // still there proves the light was left alone.
        for (int i = 0; i < 3; ++i)
            Light(h)->m_color[i] = Light(h)->m_secondColor[i] = -1;
    }
    EnvRecord m_part = LightPart();
    EnvLightSet m_set;
};

TEST_F(EnvLights, CreateGivesSunCopyAndFill) {
    // Red 51, green 0, blue 255 at 0.8; ambient red 30, green 20, blue 10 at 0.5.
    for (HGrLight sun : {m_set.sunLight, m_set.sunCopy}) {
        ExpectVec(Light(sun)->m_color, 0.16f, 0, 0.8f);
        ExpectVec(Light(sun)->m_secondColor, 0.5f * 30 / 255, 0.5f * 20 / 255, 0.5f * 10 / 255);
        ExpectVec(Light(sun)->m_position, 0.8660254f, 0, 0.5f, 1e-2f); // shining down
        EXPECT_EQ(Light(sun)->m_type, GR_LIGHT_DIRECTIONAL);
    }
    ExpectVec(m_set.lightDir, 0.8660254f, 0, 0.5f);
    // White at 0.8 * ENV_FILL_INTENSITY, that is 0.8 * 0.35 = 0.28 in each channel.
    ExpectVec(Light(m_set.fillLight)->m_color, 0.28f, 0.28f, 0.28f);
    EXPECT_EQ(Light(m_set.sunLight)->m_zone, IGrLightZoneGetDefault());
    CGrLightZone* fill = Light(m_set.fillLight)->m_zone;
    CGrLightZone* sun = Light(m_set.sunCopy)->m_zone;
    EXPECT_NE(fill, sun);
    EXPECT_EQ(fill->m_flags, 0u);
    EXPECT_EQ(sun->m_flags, 1u);
    // EnvLightCreate passes a null zone when it sets the area, and the area and tile count arrive
    // in the default zone.
    EXPECT_EQ(IGrLightZoneGetDefault()->m_tiles, 32u);
    EXPECT_EQ(IGrLightZoneGetDefault()->m_area[2], 4096.0f);
}

TEST_F(EnvLights, UpdateHandsOnOnlyWhatChanged) {
    const float view[3] = {1, 0, 0};
    struct Case {
        const char* name;
        void (*change)(EnvRecord*);
        bool primaries, secondaries, direction;
    };
    // Each row changes one field and says which of the three groups of calls must follow. The
    // primaries flag covers the fill light too, since its strength derives from the diffuse
    // strength.
    const Case cases[] = {
        {"nothing", [](EnvRecord*) {}, false, false, false},
        {"diffuse", [](EnvRecord* p) { p->diffuse = 0.4f; }, true, false, false},
        {"diffuse colour", [](EnvRecord* p) { p->diffuseColor[1] = 1; }, true, false, false},
        {"ambient", [](EnvRecord* p) { p->ambient = 0.25f; }, false, true, false},
        {"ambient colour", [](EnvRecord* p) { p->ambientColor[0] = 0; }, false, true, false},
        {"angle", [](EnvRecord* p) { p->lightAngle = 1.5707964f; }, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from m_part each time keeps the rows independent: EnvLightUpdate compares the
        // two records, not the lights, so values left by the row before do not matter.
        EnvRecord n = m_part;
        c.change(&n);
        for (HGrLight h : {m_set.sunLight, m_set.sunCopy, m_set.fillLight})
            Mark(h);
        // The sun's direction has y = 0 at every angle, so -1 here stays only if no direction was
        // handed on.
        for (HGrLight h : {m_set.sunLight, m_set.sunCopy})
            Light(h)->m_position[1] = -1;
        EnvLightUpdate(&m_set, view, m_part, n);
        for (HGrLight h : {m_set.sunLight, m_set.sunCopy, m_set.fillLight})
            EXPECT_EQ(Light(h)->m_color[0] != -1, c.primaries);
        for (HGrLight h : {m_set.sunLight, m_set.sunCopy}) {
            EXPECT_EQ(Light(h)->m_secondColor[0] != -1, c.secondaries);
            EXPECT_EQ(Light(h)->m_position[1] != -1, c.direction);
        }
        EXPECT_EQ(Light(m_set.fillLight)->m_secondColor[0], -1) << "the fill has no second colour";
        // The stored direction is computed anew on every update, even when the lights are not
        // told.
        ExpectVec(m_set.lightDir, std::cos(n.lightAngle), 0, std::sin(n.lightAngle));
        if (c.primaries) {
            uint8_t rgb[3];
            EnvLightRgb(rgb, n.diffuseColor);
            // With diffuse 0.4 the green byte is 0 and gives 0; with the changed colour it is 1
            // and gives 0.8 / 255.
            EXPECT_FLOAT_EQ(Light(m_set.sunCopy)->m_color[1], n.diffuse * rgb[1] / 255);
            EXPECT_FLOAT_EQ(Light(m_set.fillLight)->m_color[2], n.diffuse * 0.35f);
        }
        if (c.direction)
            ExpectVec(Light(m_set.sunLight)->m_position, 0, 0, 1, 1e-2f);
    }
}

TEST_F(EnvLights, FillShinesFromBesideTheView) {
    // Looking along +x: -v = (-1, 0, 0) turned by pi/3 about (0, -1, 0) gives (-1/2, 0, -sin).
    const float along[3] = {1, 0, 0};
    // Passing the same record twice leaves just the fill light's direction to be handed on, as
    // that depends on the view and is set on every update.
    EnvLightUpdate(&m_set, along, m_part, m_part);
    ExpectVec(Light(m_set.fillLight)->m_position, -0.5f, 0, -0.8660254f, 1.5e-2f);
    // Looking along +y: axis (1, 0, 0), -v = (0, -1, 0) turns to (0, -1/2, -sin).
    const float side[3] = {0, 1, 0};
    EnvLightUpdate(&m_set, side, m_part, m_part);
    ExpectVec(Light(m_set.fillLight)->m_position, 0, -0.5f, -0.8660254f, 1.5e-2f);
    // Straight down there is no side: the fill shines back along the view.
    const float down[3] = {0, 0, 1};
    // The view's x and y are both 0, so there is no axis to turn about and the rotation is
    // skipped.
    EnvLightUpdate(&m_set, down, m_part, m_part);
    ExpectVec(Light(m_set.fillLight)->m_position, 0, 0, -1, 1e-2f);
}

TEST(EnvLayerLights, ZonesSelectAndDirectionFollowsGlobal) {
    Environment* env = EnvCreate(RECT);
    const float camera[3] = {100, 100, 0}, view[3] = {1, 0, 0};
    EnvUpdate(env, nullptr, 0.1f, camera, view);
    float dir[3];
    EnvGetLightDirection(env, dir);
    ExpectVec(dir, 0.70710677f, 0, 0.70710677f); // the built-in angle, pi / 4
    EnvSelectLightZone(env, 1);
    CGrLightZone* fill = IGrLightZoneGetCurrent();
    EnvSelectLightZone(env, 2);
    CGrLightZone* sun = IGrLightZoneGetCurrent();
    EXPECT_NE(fill, sun);
    // The flags tell the zones apart: EnvLightCreate makes the fill's zone with 0 and the sun
    // copy's with 1.
    EXPECT_EQ(fill->m_flags, 0u);
    EXPECT_EQ(sun->m_flags, 1u);
    EXPECT_EQ(sun->m_lights.Head()->m_color[0], 0.8f * 255 / 255) << "red 255 at 0.8";
    EnvSelectLightZone(env, 0);
    EXPECT_EQ(IGrLightZoneGetCurrent(), IGrLightZoneGetDefault());
    // The death test runs the call in a child process, so env is still whole here and can be
    // destroyed.
    EXPECT_DEATH(EnvSelectLightZone(env, 3), "No valid case for switch variable 'zone'");
    EnvDestroy(env);
}

} // namespace
