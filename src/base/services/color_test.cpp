#include "base/services/color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, HslRoundTrip) {
    struct Case {
        float r, g, b;
        float h, s, l;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},
        {0, 1, 0, 0.333333f, 1, 0.5f},
        {0, 0, 1, 0.666666f, 1, 0.5f},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 1, 1, 0, 0, 1},
        {0.75f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
        {0.2f, 0.4f, 0.8f, 0.6111f, 0.6f, 0.5f},
        {1, 0, 1, 0.8333f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        float h, s, l;
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(h, c.h, 1e-4f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(l, c.l, 1e-6f);
        float r, g, b;
        ColorHslToRgb(h, s, l, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5f);
        EXPECT_NEAR(g, c.g, 1e-5f);
        EXPECT_NEAR(b, c.b, 1e-5f);
    }
    float h = 9, s = 9, l = 9;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(l, 0.5f);
}

TEST(Color, HueToChannelSegments) {
    struct Case {
        float p, q, t, expected;
    };
    const Case cases[] = {
        {0, 1, 0.1f, 0.6f},      // rising: p + (q - p) 6t
        {0, 1, 0.3f, 1},         // top
        {0, 1, 0.6f, 0.399996f}, // falling towards the two-thirds constant
        {0, 1, 0.9f, 0},         // bottom
        {0, 1, -0.9f, 0.6f},     // below 0 wraps by one
        {0, 1, 1.3f, 1},         // above 1 wraps by one
        {-0.5f, 2, 0.1f, 1},     // clamped
        {-0.5f, 2, 0.9f, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ColorHueToRgb(c.p, c.q, c.t), c.expected, 1e-5f) << c.t;
}

TEST(Color, AverageRoundsUp) {
    struct Case {
        unsigned count;
        uint8_t colours[9];
        uint8_t expected[3];
    };
    const Case cases[] = {
        {2, {0, 0, 0, 1, 1, 1}, {1, 1, 1}},
        {1, {10, 20, 30}, {10, 20, 30}},
        {3, {0, 255, 10, 1, 255, 10, 1, 0, 11}, {1, 170, 11}},
        {2, {255, 0, 100, 255, 0, 101}, {255, 0, 101}},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        ColorAverageUp(c.count, c.colours, out);
        EXPECT_EQ(out[0], c.expected[0]);
        EXPECT_EQ(out[1], c.expected[1]);
        EXPECT_EQ(out[2], c.expected[2]);
    }
}

} // namespace
