// Colour conversions between red/green/blue and hue/saturation/lightness, and the mean of
// byte colours. All channels are floats in 0-1 except the byte colours of ColorAverageUp.
#pragma once

#include <cstdint>

// HSL to RGB.
void ColorHslToRgb(float hue, float saturation, float lightness, float* red, float* green,
                   float* blue);
// RGB to HSL.
void ColorRgbToHsl(float red, float green, float blue, float* hue, float* saturation,
                   float* lightness);
// One channel from the HSL helpers p and q at hue t, clamped to 0-1.
float ColorHueToRgb(float p, float q, float t);
// Mean of count (at least 1) 3-byte colours, channel by channel, rounded up.
void ColorAverageUp(unsigned count, const uint8_t* colours, uint8_t* colour);
