// The thirds are the single-precision constants the colour data was made with, not exact
// thirds, so mixed colours come out the same to the last bit.
#include "base/services/color.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr float ONE_THIRD = 0.333333f;
constexpr float TWO_THIRDS = 0.666666f;

} // namespace

float ColorHueToRgb(float p, float q, float t) {
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    float value;
    if (6 * t < 1)
        value = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        value = q;
    else if (3 * t < 2)
        value = p + (q - p) * (TWO_THIRDS - t) * 6;
    else
        value = p;
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

void ColorHslToRgb(float hue, float saturation, float lightness, float* red, float* green,
                   float* blue) {
    if (saturation == 0) {
        *red = *green = *blue = lightness;
        return;
    }
    const float q = lightness < 0.5f ? lightness * (1 + saturation)
                                     : lightness + saturation - lightness * saturation;
    const float p = 2 * lightness - q;
    *red = ColorHueToRgb(p, q, hue + ONE_THIRD);
    *green = ColorHueToRgb(p, q, hue);
    *blue = ColorHueToRgb(p, q, hue - ONE_THIRD);
}

void ColorRgbToHsl(float red, float green, float blue, float* hue, float* saturation,
                   float* lightness) {
    float max = red > green ? red : green;
    max = blue > max ? blue : max;
    float min = red < green ? red : green;
    min = blue < min ? blue : min;
    *lightness = (max + min) / 2;
    if (max == min) {
        *hue = 0;
        *saturation = 0;
        return;
    }
    const float d = max - min;
    *saturation = *lightness < 0.5f ? d / (max + min) : d / (2 - max - min);
    const float dRed = (d / 2 + (max - red) / 6) / d;
    const float dGreen = (d / 2 + (max - green) / 6) / d;
    const float dBlue = (d / 2 + (max - blue) / 6) / d;
    float h;
    if (red == max)
        h = dBlue - dGreen;
    else if (green == max)
        h = ONE_THIRD + dRed - dBlue;
    else
        h = TWO_THIRDS + dGreen - dRed;
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    *hue = h;
}

void ColorAverageUp(unsigned count, const uint8_t* colours, uint8_t* colour) {
    ASSERT(count >= 1);
    for (unsigned channel = 0; channel < 3; ++channel) {
        unsigned sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += 255u - colours[i * 3 + channel];
        colour[channel] = uint8_t(255u - sum / count);
    }
}
