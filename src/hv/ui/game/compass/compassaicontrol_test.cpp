#include <gtest/gtest.h>

#include <cmath>

#include "hv/ui/game/compass/compassaicontrol.h"

namespace {

// A point of the ring square (side 200) at radius r (normalised) and c = x / r.
CompassRingHit At(float c, float r, bool lower = true) {
    const float px = c * r, py = std::sqrt(r * r - px * px) * (lower ? -1.0f : 1.0f);
    return CompassRingHitTest((px + 0.5f) * 200, (py + 0.5f) * 200, 200);
}

TEST(CompassAiControl, ButtonsSitAlongTheRingsLowerHalf) {
    const struct {
        float c, r;
        bool lower;
        uint32_t button;
        bool clearAll, onRing;
    } CASES[] = {
        {-0.4f, 0.45f, true, 0, false, true}, // the party's flag
        {-0.1f, 0.45f, true, 1, false, true}, // hero 1
        {0.2f, 0.45f, true, 2, false, true},
        {0.5f, 0.45f, true, 3, false, true},
        {0.75f, 0.45f, true, COMPASS_BUTTON_NONE, true, true},
        {0.95f, 0.45f, true, COMPASS_BUTTON_NONE, false, true}, // past the last button
        {-0.6f, 0.45f, true, COMPASS_BUTTON_NONE, false, true},
        {0.2f, 0.45f, false, COMPASS_BUTTON_NONE, false, false}, // the upper half has none
        {0.2f, 0.3f, true, COMPASS_BUTTON_NONE, false, false},   // inside the ring
        {0.2f, 0.49f, true, COMPASS_BUTTON_NONE, false, false},  // outside it
    };
    for (const auto& c : CASES) {
        const CompassRingHit hit = At(c.c, c.r, c.lower);
        EXPECT_EQ(hit.button, c.button) << "c " << c.c << " r " << c.r;
        EXPECT_EQ(hit.clearAll, c.clearAll) << "c " << c.c << " r " << c.r;
        EXPECT_EQ(hit.onRing, c.onRing) << "c " << c.c << " r " << c.r;
    }
}

TEST(CompassAiControl, ButtonImagesByState) {
    const struct {
        uint32_t button;
        bool available, hovered, placed, armed;
        uint32_t image;
    } CASES[] = {
        {3, false, true, true, true, 23}, // not available wins
        {1, true, true, true, false, 13}, // hovered, placed
        {1, true, true, false, true, 13}, // hovered, armed
        {2, true, true, false, false, 6}, // hovered
        {0, true, false, true, true, 16}, // armed over placed
        {0, true, false, true, false, 8}, {2, true, false, false, false, 2},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(CompassButtonImage(c.button, c.available, c.hovered, c.placed, c.armed), c.image)
            << "button " << c.button;
    EXPECT_EQ(CompassClearAllImage(false, true), 26u);
    EXPECT_EQ(CompassClearAllImage(true, true), 25u);
    EXPECT_EQ(CompassClearAllImage(true, false), 24u);
}

} // namespace
