/*
 * Checks the numbers ReverbI stores and computes, without a running mixer: limits on properties,
 * the presence of a positioned zone, and the weighted blend of several property sets. Each test
 * builds a SystemI on which init is not called, so it can hold reverbs but has no reverb effect to
 * make units from. The last test follows a zone from the system's list to the ambient reverb,
 * where the update stops for want of a unit.
 */
#include "external/smx/src/smx_reverb.h"

#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

TEST(SmxReverb, ClampsAndTheFillOfUnsetInstances) {
    SystemI system;
    ReverbI reverb;
    ASSERT_EQ(reverb.init(&system, false, 1), ResultOk);
    ReverbProperties properties = ReverbOffPreset();
    // Each value lies outside its range, and the nearest limit is expected back: 30 becomes 25, 0
    // becomes 0.1, 500 becomes 1000, 5 becomes 0 and 250 becomes 100.
    properties.instance = 1;
    properties.environment = 30;
    properties.decayTime = 0;
    properties.hfReference = 500;
    properties.room = 5;
    properties.diffusion = 250;
    ASSERT_EQ(reverb.setProperties(&properties), ResultOk);
    ReverbProperties stored = {};
    stored.instance = 1;
    ASSERT_EQ(reverb.getProperties(&stored), ResultOk);
    EXPECT_EQ(stored.environment, 25);
    EXPECT_FLOAT_EQ(stored.decayTime, 0.1f);
    EXPECT_FLOAT_EQ(stored.hfReference, 1000.0f);
    EXPECT_EQ(stored.room, 0);
    EXPECT_FLOAT_EQ(stored.diffusion, 100.0f);
    ReverbProperties unset = {};
    unset.instance = 2;
    ASSERT_EQ(reverb.getProperties(&unset), ResultOk);
    // The struct is 31 four-byte fields; copied to words, its floats can be compared bit for bit.
    // Word 0 keeps the 2 that selected the instance.
    uint32_t words[31];
    std::memcpy(words, &unset, sizeof(words));
    EXPECT_EQ(words[0], 2u);
    for (int i = 1; i < 31; ++i)
        EXPECT_EQ(words[i], 0xCCCCCCCCu) << "word " << i;
    ReverbProperties off = {};
    reverb.getProperties(&off);
    EXPECT_EQ(off.environment, -1) << "instance 0 holds the off preset";
    properties.instance = 4;
    EXPECT_EQ(reverb.setProperties(&properties), ResultReverbInstance);
    EXPECT_EQ(reverb.createUnit(4), ResultReverbInstance);
}

TEST(SmxReverb, PresenceOfAZone) {
    SystemI system;
    ReverbI zone;
    zone.init(&system, true, 2);
    const float position[3] = {10, 0, 0};
    zone.set3DAttributes(position, 2, 12);
    struct Case {
        float x;
        float direct, wet;
    };
    // The zone sits at x = 10 with distances 2 and 12. x = 17 is 7 away, (7 - 2) / 10 = half of
    // the falloff: wet is 0.5 and direct 10^-1.5, or -30 dB.
    const Case cases[] = {{10, 1, 1}, {12, 1, 1}, {22, 0, 0}, {30, 0, 0}, {17, 0.0316228f, 0.5f}};
    for (const Case& c : cases) {
        const float listener[3] = {c.x, 0, 0};
        float direct = -1, wet = -1;
        ASSERT_EQ(zone.getPresence(listener, &direct, &wet), ResultOk);
        EXPECT_NEAR(direct, c.direct, 1e-5) << "at " << c.x;
        EXPECT_NEAR(wet, c.wet, 1e-5) << "at " << c.x;
    }
    float kept[3] = {}, minimum = 0, maximum = 0;
    EXPECT_EQ(zone.get3DAttributes(kept, &minimum, &maximum), ResultOk);
    EXPECT_EQ(kept[0], 10.0f);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(maximum, 12.0f);
    EXPECT_EQ(zone.get3DAttributes(nullptr, nullptr, nullptr), ResultOk);
    bool active = true;
    EXPECT_EQ(zone.getActive(&active), ResultOk);
    EXPECT_FALSE(active);
    zone.setActive(true);
    zone.getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(zone.getActive(nullptr), ResultInvalidParam);
    ReverbI flat;
    flat.init(&system, false, 1);
    const float far[3] = {1000, 0, 0};
    float direct = 0, wet = 0;
    flat.getPresence(far, &direct, &wet);
    EXPECT_EQ(direct, 1.0f);
    EXPECT_EQ(wet, 1.0f);
}

TEST(SmxReverb, BlendOfWeightedProperties) {
    ReverbProperties a = ReverbOffPreset(), b = ReverbOffPreset();
    a.room = -1000;
    b.room = -2000;
    a.decayTime = 1.0f;
    b.decayTime = 3.0f;
    // An arithmetic mean of this pair would be 2500, the geometric one is sqrt(1000 * 4000) =
    // 2000.
    a.hfReference = 1000;
    b.hfReference = 4000;
    ReverbBlend blend = {};
    BlendAdd(&blend, a, 0.5f);
    BlendAdd(&blend, b, 0.5f);
    ReverbProperties mixed;
    BlendResolve(&mixed, blend, 1.0f);
    // Levels blend as amplitudes: trunc(500 ln(0.5 e^-2 + 0.5 e^-4) + 0.5).
    EXPECT_EQ(mixed.room, -1282);
    EXPECT_FLOAT_EQ(mixed.decayTime, 2.0f);
    EXPECT_NEAR(mixed.hfReference, 2000.0f, 0.5f) << "references blend geometrically";
    EXPECT_EQ(mixed.environment, 0);
    // With no weight added the amplitude is 0, which has no finite logarithm, so the level must
    // land on the floor of -10000.
    ReverbBlend empty = {};
    BlendResolve(&mixed, empty, 1.0f);
    EXPECT_EQ(mixed.room, -10000);
}

TEST(SmxReverb, UpdateBlendsActiveZonesIntoTheAmbientReverb) {
    SystemI system;
    ReverbI* zone = PoolNew<ReverbI>();
    zone->init(&system, true, 2);
    const float position[3] = {0, 0, 0};
    zone->set3DAttributes(position, 1, 10);
    zone->setActive(true);
    system.add3DReverb(zone);
    EXPECT_EQ(system.count3DReverbs(2), 1);
    EXPECT_EQ(system.count3DReverbs(1), 0);
    EXPECT_EQ(system.update3DReverbs(), ResultOk) << "nothing is blended while 3-D reverb is off";
    ReverbProperties ambient = ReverbOffPreset();
    ambient.environment = 3;
    system.set3DReverbAmbientProperties(&ambient);
    // The blend lands in the ambient reverb, whose unit needs the reverb effect.
    EXPECT_EQ(system.update3DReverbs(), ResultUninitialized) << "no target unit without init";
    zone->release(true);
    EXPECT_EQ(system.count3DReverbs(2), 0);
}
