#include <gtest/gtest.h>

#include "hv/ui/game/compass/compassmarker.h"

namespace {

TEST(CompassMarkers, AlphaByDistanceFadesInHoldsAndBrightensAtTheRim) {
    const struct {
        float worldUnits;
        bool highlighted;
        uint8_t alpha;
    } CASES[] = {
        {0, false, 0},                          // at the centre: invisible
        {500, false, 70},                       // fading in
        {1125, false, 158},                     // grown by about 1125 units
        {3000, false, 158},                     // held
        {3630, false, 158}, {4000, false, 172}, // brightening toward the rim
        {4500, false, 191},                     // at the rim and beyond
        {9000, false, 191}, {0, true, 255},     // the marker under a flag drag
    };
    for (const auto& c : CASES)
        EXPECT_EQ(CompassMarkerAlpha(c.worldUnits * COMPASS_WORLD_SCALE, c.highlighted), c.alpha)
            << c.worldUnits << " units";
}

} // namespace
