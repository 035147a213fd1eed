// What the current environment hands to the rest of the engine: the device's haze, the
// post-processing's bloom and the models' wind. Haze and wind go out only when they change, so
// a steady scene makes no device calls for them; the bloom is stored every frame, as the
// post-processing takes over only what was stored since its last step.
#include "engine/map/environment/envhandon.h"

#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/model/mdlapi.h"
#include "engine/postproc/postprocapi.h"

#include <cmath>

namespace {

constexpr float GUST_RATE_X = 2.223f, GUST_RATE_Y = 3.223f, GUST_PHASE_Y = 0.1243123f;

float& WindClock() {
    static thread_local float s_clock = 0;
    return s_clock;
}

uint32_t HazeWord(const uint8_t bgr[3]) {
    return 0xFF000000 | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

bool SameHaze(const EnvRecord& a, const EnvRecord& b) {
    return a.hazeColor[0] == b.hazeColor[0] && a.hazeColor[1] == b.hazeColor[1] &&
           a.hazeColor[2] == b.hazeColor[2] && a.hazeNear == b.hazeNear && a.hazeFar == b.hazeFar;
}

bool SameWind(const EnvRecord& a, const EnvRecord& b) {
    return a.windAzimuth == b.windAzimuth && a.windElevation == b.windElevation &&
           a.windGust == b.windGust && a.windStrength == b.windStrength;
}

// v scaled to unit length by the fast root; a vector of no length stays as it is.
void Normalise(float v[3]) {
    const float lengthSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(lengthSq > 0) || !std::isfinite(lengthSq))
        return;
    const float scale = MathFastRecipSqrt(lengthSq);
    for (int i = 0; i < 3; ++i)
        v[i] *= scale;
}

} // namespace

void EnvHazeSet(const EnvRecord& e, float detailFactor) {
    if (!GrDeviceExists())
        return;
    const uint32_t color = HazeWord(e.hazeColor);
    GrDeviceSetHaze(nullptr, &color, e.hazeNear, e.hazeFar * detailFactor);
}

void EnvHazeSetSecondary(const EnvRecord& e) {
    if (GrDeviceExists())
        GrDeviceSetHazeSecondary(nullptr, -e.haze2Near, -e.haze2Far);
}

void EnvHazeHandOn(const EnvRecord& old, const EnvRecord& next, float appliedFactor,
                   float detailFactor) {
    if (detailFactor != appliedFactor || !SameHaze(old, next))
        EnvHazeSet(next, detailFactor);
    if (old.haze2Near != next.haze2Near || old.haze2Far != next.haze2Far)
        EnvHazeSetSecondary(next);
}

void EnvBloomHandOn(const EnvRecord& next, float seconds) {
    PostProcSetBloomIntensity(next.bloomStrength, 0);
    PostProcSetBloomTint(next.bloomPairA, next.bloomTint, next.bloomPairB);
    PostProcUpdate(seconds);
}

bool EnvWindHandOn(const EnvRecord& old, const EnvRecord& next, float seconds, bool first,
                   const float baseDir[3]) {
    if (!(next.windGust > 0) && SameWind(old, next) && !first)
        return false;
    const float t = WindClock() += seconds;
    float gust[3] = {std::sin(GUST_RATE_X * t), std::sin(GUST_RATE_Y * t + GUST_PHASE_Y), 0};
    Normalise(gust);
    float wind[3];
    for (int i = 0; i < 3; ++i)
        wind[i] = baseDir[i] + (gust[i] - baseDir[i]) * next.windGust;
    Normalise(wind);
    for (float& w : wind)
        w *= next.windStrength;
    ModelsSetWind(wind);
    return true;
}

void EnvHandOnOff() {
    if (GrDeviceExists()) {
        const uint32_t none = 0;
        GrDeviceSetHaze(nullptr, &none, 0, 0);
        GrDeviceSetHazeSecondary(nullptr, 0, 0);
    }
    PostProcResetEnvironment();
}
