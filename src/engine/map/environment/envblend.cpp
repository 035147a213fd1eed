// Blending the environments that take part at the camera into the current one: each blended
// part is the weighted mean of the part's values (an environment that does not override a
// part lends the global one's), topped up with the global values to a full weight; clouds,
// the sun and the water's kind are taken whole from the strongest environment.
#include "engine/map/environment/envchunk.h"
#include "engine/map/environment/envint.h"
#include "engine/map/environment/envselect.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <cmath>

namespace {

// The values index PART_FLAG, sum and partWeight, so the order here and in PART_FLAG must stay the
// same. WIND is handled by the default branch in both Values and Store.
enum Part : uint32_t { BLOOM, HAZE, LIGHT, SKY, WATER, WIND, BLENDED_PARTS };
constexpr uint32_t PART_FLAG[BLENDED_PARTS] = {0x2, 0x4, 0x8, 0x40, 0x80, 0x100};
constexpr uint32_t MAX_VALUES = 17; // the water part: nine parameters and eight colour bytes

// To the nearest byte, halves up, as lround does for these sums of bytes, without a library
// call twenty times a frame: below 255.5 the fraction x - trunc(x) is exact. Below 0 is 0.
uint8_t RoundByte(float x) {
    // Written as a negated test so that NaN gives 0 too and never reaches the integer conversion.
    if (!(x > 0))
        return 0;
    // 127.5 gives 128 and 127.25 gives 127. The caller must keep x below 255.5, or the result no
    // longer fits a byte.
    const int whole = int(x);
    return uint8_t(whole + (x - float(whole) >= 0.5f ? 1 : 0));
}

// A part's values in a fixed order, read from and written to a record.
uint32_t Values(const EnvRecord& e, uint32_t part, float* v) {
    // Returns how many values were written, at most MAX_VALUES. The order is a contract with
    // Store, which reads the same positions back, so a field added to one must be added to the
    // other.
    uint32_t n = 0;
    auto bytes = [&](const uint8_t* b, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            v[n++] = float(b[i]);
    };
    switch (part) {
    case BLOOM:
        v[n++] = e.bloomStrength;
        v[n++] = e.bloomPairB;
        v[n++] = e.bloomPairA;
        bytes(e.bloomTint, 3);
        break;
    case HAZE:
        bytes(e.hazeColor, 3);
        for (float f : {e.hazeNear, e.hazeFar, e.haze2Near, e.haze2Far})
            v[n++] = f;
        break;
    case LIGHT:
        bytes(e.ambientColor, 3);
        v[n++] = e.ambient;
        bytes(e.diffuseColor, 3);
        v[n++] = e.diffuse;
        break;
    case SKY:
        for (float f :
             {e.domeScale, e.hazeOffset, e.hazeRange, e.scrollSpeed1, e.scrollSpeed2, e.sunSize})
            v[n++] = f;
        break;
    case WATER:
        for (float f : e.waterParams)
            v[n++] = f;
        bytes(e.waterColor1, 4);
        bytes(e.waterColor2, 4);
        break;
    default:
        for (float f : {e.windAzimuth, e.windElevation, e.windGust, e.windStrength})
            v[n++] = f;
        break;
    }
    return n;
}

// The inverse of Values. Bytes travel as floats through the sums and are rounded only here, so
// rounding errors do not build up over the environments.
void Store(uint32_t part, const float* v, EnvRecord* e) {
    switch (part) {
    case BLOOM:
        e->bloomStrength = v[0];
        e->bloomPairB = v[1];
        e->bloomPairA = v[2];
        EnvColorFromFloats(e->bloomTint, v + 3);
        break;
    case HAZE:
        EnvColorFromFloats(e->hazeColor, v);
        e->hazeNear = v[3];
        e->hazeFar = v[4];
        e->haze2Near = v[5];
        e->haze2Far = v[6];
        break;
    case LIGHT:
        EnvColorFromFloats(e->ambientColor, v);
        e->ambient = v[3];
        EnvColorFromFloats(e->diffuseColor, v + 4);
        e->diffuse = v[7];
        break;
    case SKY:
        e->domeScale = v[0];
        e->hazeOffset = v[1];
        e->hazeRange = v[2];
        e->scrollSpeed1 = v[3];
        e->scrollSpeed2 = v[4];
        e->sunSize = v[5];
        break;
    case WATER:
        for (uint32_t i = 0; i < ENV_WATER_PARAMS; ++i)
            e->waterParams[i] = v[i];
        // The nine parameters fill 0 to 8, the first colour 9 to 12 and the second 13 to 16.
        EnvColorFromFloats(e->waterColor1, v + 9);
        // EnvColorFromFloats covers three channels, so the fourth is checked and rounded here.
        ASSERTMSG(v[12] < 255.5f, "color.a < 255.5");
        e->waterColor1[3] = RoundByte(v[12]);
        EnvColorFromFloats(e->waterColor2, v + 13);
        ASSERTMSG(v[16] < 255.5f, "color.a < 255.5");
        e->waterColor2[3] = RoundByte(v[16]);
        break;
    default:
        e->windAzimuth = v[0];
        e->windElevation = v[1];
        e->windGust = v[2];
        e->windStrength = v[3];
        break;
    }
}

// Copies the first block's fields of from into to: everything but the bookkeeping.
void CopyLookKeepPolygon(const EnvRecord& from, EnvRecord* to) {
    // The polygon is moved aside before the assignment overwrites it and is put back afterwards,
    // together with the index.
    TArray<float> polygon = std::move(to->polygon);
    const int32_t index = to->index;
    *to = from;
    to->polygon = std::move(polygon);
    to->index = index;
}

} // namespace

// Channels are in blue, green, red order. Only the upper bound is asserted; RoundByte turns
// negative values into 0.
void EnvColorFromFloats(uint8_t out[3], const float color[3]) {
    ASSERTMSG(color[0] < 255.5f, "color.b < 255.5");
    ASSERTMSG(color[1] < 255.5f, "color.g < 255.5");
    ASSERTMSG(color[2] < 255.5f, "color.r < 255.5");
    for (int i = 0; i < 3; ++i)
        out[i] = RoundByte(color[i]);
}

// taking and weights run in parallel for count entries. With a count of 0 the look is the global
// one: each part gets a top-up of 1, and both selection lists get -1 at full weight.
void EnvBlend(const EnvRecord& global, const EnvRecord* const* taking, const float* weights,
              uint32_t count, EnvBlendResult* out) {
    out->clouds.Shrink(0);
    out->sky.Shrink(0);
    float sum[BLENDED_PARTS][MAX_VALUES] = {}, partWeight[BLENDED_PARTS] = {}, total = 0;
    const EnvRecord* strongest[3] = {nullptr, nullptr, nullptr}; // clouds, sky, water
    // Starting below zero lets an environment of weight 0 still be picked. The strict comparison
    // keeps the earlier of two equal weights.
    float best[3] = {-1, -1, -1};
    constexpr uint32_t PICKED[3] = {ENV_FLAG_CLOUDS, ENV_FLAG_SKY, ENV_FLAG_WATER};
    for (uint32_t k = 0; k < count; ++k) {
        const EnvRecord& e = *taking[k];
        const float w = weights[k];
        for (uint32_t p = 0; p < 3; ++p)
            if ((e.flags & PICKED[p]) && w > best[p]) {
                best[p] = w;
                strongest[p] = &e;
            }
        // Index -1 stands for the global environment, used when this one does not override the
        // clouds; the sky line below does the same.
        EnvSelectAddWeight(&out->clouds, e.flags & ENV_FLAG_CLOUDS ? e.index : -1, w);
        EnvSelectAddWeight(&out->sky, e.flags & ENV_FLAG_SKY ? e.index : -1, w);
        total += w;
        for (uint32_t part = 0; part < BLENDED_PARTS; ++part) {
            float v[MAX_VALUES];
            // The weight counts even when the values are borrowed from the global record, so each
            // part ends with the same weight as total.
            const uint32_t n = Values(e.flags & PART_FLAG[part] ? e : global, part, v);
            for (uint32_t i = 0; i < n; ++i)
                sum[part][i] += v[i] * w;
            partWeight[part] += w;
        }
    }
    // Weights of 0.6 in all leave 0.4 for the global entry. From 1 upwards nothing is added and
    // the lists are normalized by the total instead.
    if (total < 1) {
        EnvSelectAddWeight(&out->clouds, -1, 1 - total);
        EnvSelectAddWeight(&out->sky, -1, 1 - total);
    } else {
        EnvSelectNormalize(&out->clouds, total);
        EnvSelectNormalize(&out->sky, total);
    }
    EnvRecord& current = out->current;
    // Must come before the parts are stored: it fills the fields that no part writes and would
    // overwrite blended ones if it ran later.
    CopyLookKeepPolygon(global, &current);
    for (uint32_t part = 0; part < BLENDED_PARTS; ++part) {
        float v[MAX_VALUES];
        const uint32_t n = Values(global, part, v);
        // With one environment at weight 0.25, a value of 1000 over a global 2000 gives (250 +
        // 2000 * 0.75) / 1 = 1750. With two at 0.8 there is no top-up, and 10 and 20 give (8 + 16)
        // / 1.6 = 15. The top-up also keeps the divisor from being 0.
        const float topUp = partWeight[part] < 1 ? 1 - partWeight[part] : 0;
        const float weight = partWeight[part] + topUp;
        for (uint32_t i = 0; i < n; ++i)
            v[i] = (sum[part][i] + v[i] * topUp) / weight;
        Store(part, v, &current);
    }
    // Taken whole from one record, so that opacity, height, speed and texture belong together.
    const EnvRecord& clouds = strongest[0] ? *strongest[0] : global;
    current.cloudOpacity = clouds.cloudOpacity;
    current.cloudFade = clouds.cloudFade;
    current.cloudHeight = clouds.cloudHeight;
    current.cloudTiling = clouds.cloudTiling;
    current.cloudSpeed = clouds.cloudSpeed;
    current.cloudTexture = clouds.cloudTexture;
    // Without a sky override the sun texture stays the global one copied above.
    if (strongest[1])
        current.sunTexture = strongest[1]->sunTexture;
    // Type, flags and level come from the strongest water environment, but a texture it does not
    // name falls back to the global one.
    if (const EnvRecord* water = strongest[2]) {
        current.waterType = water->waterType;
        current.waterFlags = water->waterFlags;
        current.waterLevel = water->waterLevel;
        current.waterTexture1 =
            water->waterTexture1 != ENV_NO_NAME ? water->waterTexture1 : global.waterTexture1;
        current.waterTexture2 =
            water->waterTexture2 != ENV_NO_NAME ? water->waterTexture2 : global.waterTexture2;
    }
    // The light angle stays the global one even where the light's colours are blended; Store does
    // not write it.
    current.lightAngle = global.lightAngle;
    current.auxTexture = global.auxTexture;
}
