// Effect configuration and the per-frame spring steps.
#include "engine/postproc/postprocapi.h"
#include "engine/postproc/postprocint.h"

namespace {

// Values at or below this do not show.
constexpr float VISIBLE = 1.0f / 512;
constexpr float FULL_SATURATION = 0.98f;

PostProcState s_state;

template <int N> void Copy(float (&out)[N], const float (&in)[N]) {
    for (int i = 0; i < N; ++i)
        out[i] = in[i];
}

void Lerp3(float out[3], const float a[3], const float b[3], float t) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

// Bytes of a 0x00RRGGBB value stored little-endian, as red, green and blue in 0-1.
void ColorToFloats(float out[3], const uint8_t color[3]) {
    out[0] = color[2] / 255.0f;
    out[1] = color[1] / 255.0f;
    out[2] = color[0] / 255.0f;
}

// The first setter call of an effect: its bit, and the caller jumps the spring's current.
bool FirstUse(uint32_t bit) {
    if (s_state.setup & bit)
        return false;
    s_state.setup |= bit;
    return true;
}

void StepActive(PostProcState& s, float seconds) {
    UiSpring1Step(&s.master, seconds);
    const float w = s.master.current;
    if (s.setup & POSTPROC_SETUP_DISTORT) {
        UiSpring3Step(&s.distortion, seconds);
        s.phase += seconds * s.distortion.current[2];
    }
    s.bloomValue = s.bloomBase;
    if (s.setup & POSTPROC_SETUP_BLOOM) {
        UiSpring1Step(&s.bloom, seconds);
        s.bloomValue = s.bloomBase + (s.bloom.current - s.bloomBase) * w;
    }
    Copy(s.motionValue, s.motionBase);
    if (s.setup & POSTPROC_SETUP_MOTION) {
        UiSpring2Step(&s.motion, seconds);
        Vec2Lerp(s.motionValue, s.motionBase, s.motion.current, w);
    }
    if (s.setup & POSTPROC_SETUP_TINT) {
        UiSpring2Step(&s.tintPair, seconds);
        UiSpring3Step(&s.tintColor, seconds);
        Vec2Lerp(s.tintValue, s.tintBase, s.tintPair.current, w);
        Lerp3(s.colorValue, s.colorBase, s.tintColor.current, w);
    } else {
        Copy(s.tintValue, s.tintBase);
        Copy(s.colorValue, s.colorBase);
    }
}

} // namespace

PostProcState* IPostProcState() {
    return &s_state;
}

void PostProcReset() {
    s_state.master.current = 0;
    s_state.master.target = 0;
    s_state.bloomBase = 0;
    s_state.bloomAddSmooth = 0;
    s_state.motionBase[0] = 0;
    s_state.motionBase[1] = 1;
    s_state.tintBase[0] = 0;
    s_state.tintBase[1] = 1;
    for (float& c : s_state.colorBase)
        c = 1;
    s_state.setup = 0;
}

void PostProcFadeIn(float seconds) {
    s_state.master.smoothing = seconds;
    s_state.master.target = 1;
}

void PostProcFadeOut(float seconds) {
    s_state.master.target = 0;
    if (seconds == 0) {
        // At once: no speed left to carry the weight back up.
        s_state.master.current = 0;
        s_state.master.velocity = 0;
        return;
    }
    s_state.master.smoothing = seconds;
}

void PostProcSetBloom(float baseAmount, uint32_t screenBlend) {
    s_state.bloomBase = baseAmount;
    s_state.bloomAddSmooth = screenBlend;
}

void PostProcSetBloomTarget(float amount) {
    if (FirstUse(POSTPROC_SETUP_BLOOM))
        s_state.bloom = {s_state.bloom.smoothing, s_state.bloomBase, amount, 0};
    s_state.bloom.target = amount;
}

void PostProcSetDistortion(float amplitude, float frequency, float speed) {
    UiSpring3& d = s_state.distortion;
    if (FirstUse(POSTPROC_SETUP_DISTORT)) {
        d = {d.smoothing, {0, frequency, speed}, {}, {}};
        s_state.phase = 0;
    }
    d.target[0] = amplitude;
    d.target[1] = frequency;
    d.target[2] = speed;
}

void PostProcSetEffectRange(float alpha, float zoom) {
    UiSpring2& m = s_state.motion;
    if (FirstUse(POSTPROC_SETUP_MOTION))
        m = {m.smoothing, {alpha, zoom}, {}, {}};
    m.target[0] = alpha;
    m.target[1] = zoom;
}

void PostProcSetEffectTint(float amount, const uint8_t color[3], float saturation) {
    float rgb[3];
    ColorToFloats(rgb, color);
    UiSpring2& pair = s_state.tintPair;
    UiSpring3& tint = s_state.tintColor;
    if (FirstUse(POSTPROC_SETUP_TINT)) {
        pair = {pair.smoothing, {amount, saturation}, {}, {}};
        tint = {tint.smoothing, {rgb[0], rgb[1], rgb[2]}, {}, {}};
    }
    pair.target[0] = amount;
    pair.target[1] = saturation;
    for (int i = 0; i < 3; ++i)
        tint.target[i] = rgb[i];
}

void PostProcSetTintBase(float amount, const uint8_t color[3], float saturation) {
    s_state.tintBase[0] = amount;
    s_state.tintBase[1] = saturation;
    ColorToFloats(s_state.colorBase, color);
}

void PostProcResetEnvironment() {
    const uint8_t white[3] = {255, 255, 255};
    PostProcSetBloom(0, 0);
    PostProcSetTintBase(0, white, 1);
}

void PostProcUpdate(float seconds) {
    PostProcState& s = s_state;
    s.effects = 0;
    UiSpring1Step(&s.master, seconds);
    if (s.master.current > VISIBLE || s.master.target > 0) {
        // The master steps twice a frame while active, as it always has.
        StepActive(s, seconds);
    } else {
        s.bloomValue = s.bloomBase;
        Copy(s.motionValue, s.motionBase);
        Copy(s.tintValue, s.tintBase);
        Copy(s.colorValue, s.colorBase);
        s.setup = 0;
    }
    if (s.bloomValue > VISIBLE)
        s.effects |= POSTPROC_EFFECT_BLOOM;
    if (s.motionValue[0] > VISIBLE)
        s.effects |= POSTPROC_EFFECT_MOTION;
    if (s.tintValue[0] > VISIBLE || s.tintValue[1] < FULL_SATURATION)
        s.effects |= POSTPROC_EFFECT_TINT;
}
