#include "external/smx/lib/sfx/foreverb/asfxdsp.h"

#include "external/smx/src/smx_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

constexpr double SFX_PI = 3.14159265358979323846;
constexpr double DEFAULT_REFLECTIONS_DELAY = 0.04;
constexpr double SFX_LATE_START = 0.06;
constexpr double SFX_LATE_TAP_FIRST = 0.0187, SFX_LATE_TAP_RATIO = 1.29;
constexpr double SFX_EARLY_FIRST = 0.005, SFX_EARLY_RATIO = 1.59;
constexpr double SFX_ALLPASS_SECONDS[2] = {0.0059, 0.0077};
constexpr double SFX_LINE_FIRST = 0.061, SFX_LINE_RATIO = 1.32;
constexpr double SFX_OUTPUT_TAP_FIRST = 0.0015, SFX_OUTPUT_TAP_RATIO = 1.47;
// The last late tap plus the largest reflections delay and reverb delay (0.3 + 0.1).
constexpr double SFX_PREDELAY_SECONDS = 0.08617 + 0.4;
constexpr double SFX_EARLY_SECONDS = 0.08079;
constexpr float SFX_DENORMAL_OFFSET = 1e-15f;

// 2^(floor(log2 n) + 1): strictly above n, so a delay of n samples always fits.
uint32_t RingSize(double seconds, int rate) {
    const uint32_t n = uint32_t(double(rate) * seconds) + 1;
    uint32_t size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}

bool RingAlloc(SfxRing* ring, uint32_t size) {
    ring->data = static_cast<float*>(Pool().AllocZeroed(size * uint32_t(sizeof(float))));
    ring->mask = ring->data ? size - 1 : 0;
    ring->write = 0;
    return ring->data != nullptr;
}

void RingFree(SfxRing* ring) {
    if (ring->data)
        Pool().Free(ring->data);
    *ring = {};
}

void RingClear(SfxRing* ring) {
    if (ring->data)
        std::memset(ring->data, 0, (size_t(ring->mask) + 1) * sizeof(float));
    ring->write = 0;
}

// The value written delay - 1 frames ago when the frame's write came first.
float RingRead(const SfxRing& ring, uint32_t delay) {
    const uint32_t offset = delay ? delay - 1 : 0;
    return ring.data[(ring.write + offset) & ring.mask];
}

void RingStep(SfxRing* ring) {
    ring->write = (ring->write - 1) & ring->mask;
}

void FadeSet(SfxFade* fade, float target) {
    fade->target = target;
}

void FadeBegin(SfxFade* fade) {
    fade->fading = fade->target != fade->previous;
    fade->current = fade->target;
}

float FadeAt(const SfxFade& fade, float old, float weight) {
    return fade.fading ? old + (fade.target - old) * weight : fade.target;
}

void FadeSettle(SfxFade* fade) {
    fade->previous = fade->current = fade->target;
    fade->fading = false;
}

} // namespace

void SfxRotate(float z[SFX_LATE_LINES], float a) {
    for (int span : {1, 2, 4}) {
        for (int i = 0; i < SFX_LATE_LINES; ++i) {
            if (i & span)
                continue;
            const float first = z[i], second = z[i + span];
            z[i] = first + a * second;
            z[i + span] = second - a * first;
        }
    }
}

int ASfxDsp::Init(int rate) {
    m_rate = rate > 0 ? rate : 48000;
    const double r = double(m_rate);
    m_taps[0].length = std::max(1u, uint32_t(DEFAULT_REFLECTIONS_DELAY * r));
    SetLateTaps(float(SFX_LATE_START));
    for (int k = 0; k < SFX_EARLY_TAPS; ++k)
        m_earlyTaps[k] = std::max(1u, uint32_t(r * SFX_EARLY_FIRST * std::pow(SFX_EARLY_RATIO, k)));
    for (int a = 0; a < 2; ++a)
        m_allpass[a].delay = std::max(1u, uint32_t(r * SFX_ALLPASS_SECONDS[a]));
    for (int i = 0; i < SFX_LATE_LINES; ++i) {
        SfxLateLine& line = m_lines[i];
        line.seconds = float(SFX_LINE_FIRST * std::pow(SFX_LINE_RATIO, i));
        line.length = std::max(1u, uint32_t(std::lround(r * line.seconds)));
        line.outputTap = std::max(1u, uint32_t(std::lround(SFX_OUTPUT_TAP_FIRST * r *
                                                           std::pow(SFX_OUTPUT_TAP_RATIO, i))));
        if (!RingAlloc(&line.ring, RingSize(line.seconds, m_rate)))
            return 4503;
    }
    if (!RingAlloc(&m_predelay, RingSize(SFX_PREDELAY_SECONDS, m_rate)))
        return 4501;
    for (int a = 0; a < 2; ++a)
        if (!RingAlloc(&m_allpass[a].ring, RingSize(SFX_ALLPASS_SECONDS[a], m_rate)))
            return 4500;
    if (!RingAlloc(&m_early, RingSize(SFX_EARLY_SECONDS, m_rate)))
        return 4502;
    Clear();
    m_b0 = 1.0f;
    m_shelfDb = 0.0f;
    FadeSet(&m_e, 0.98f);
    FadeSet(&m_rotation, 1.0f);
    for (SfxLateLine& line : m_lines) {
        FadeSet(&line.gain, 0.32f);
        FadeSet(&line.damping, 0.4f);
    }
    return 0;
}

void ASfxDsp::Release() {
    for (SfxLateLine& line : m_lines)
        RingFree(&line.ring);
    RingFree(&m_predelay);
    RingFree(&m_allpass[0].ring);
    RingFree(&m_allpass[1].ring);
    RingFree(&m_early);
    if (m_work)
        Pool().Free(m_work);
    m_work = nullptr;
    m_workFrames = 0;
}

void ASfxDsp::Clear() {
    for (SfxLateLine& line : m_lines) {
        RingClear(&line.ring);
        line.state = 0.0f;
    }
    RingClear(&m_predelay);
    RingClear(&m_allpass[0].ring);
    RingClear(&m_allpass[1].ring);
    RingClear(&m_early);
    if (m_work)
        std::memset(m_work, 0, size_t(m_workFrames) * sizeof(float));
    m_s1 = m_s2 = m_z1 = m_z2 = 0.0f;
}

bool ASfxDsp::SetWorkSize(uint32_t frames) {
    float* work = static_cast<float*>(Pool().AllocZeroed(std::max(frames, 1u) * sizeof(float)));
    if (!work)
        return false;
    if (m_work)
        Pool().Free(m_work);
    m_work = work;
    m_workFrames = std::max(frames, 1u);
    return true;
}

bool ASfxDsp::ReserveWork(uint32_t frames) {
    return frames <= m_workFrames || SetWorkSize(frames);
}

void ASfxDsp::Settle() {
    for (SfxFade* fade : {&m_e, &m_reflectionsGain, &m_reverbGain, &m_rotation, &m_normaliser})
        FadeSettle(fade);
    for (SfxLateLine& line : m_lines) {
        FadeSettle(&line.gain);
        FadeSettle(&line.damping);
        line.oldLength = line.length;
        line.lengthChanged = false;
    }
    for (SfxTap& tap : m_taps) {
        tap.oldLength = tap.length;
        tap.changed = false;
    }
}

float ASfxDsp::OnePole(float gain, float frequency) const {
    const double g = std::min(double(gain), 1.0);
    if (g == 1.0)
        return 0.0f;
    const double squared = g * g;
    const double c = std::cos(2.0 * SFX_PI * double(frequency) / double(m_rate));
    const double a = 2.0 * (1.0 - c * squared);
    const double root = std::sqrt(std::max(a * a - 4.0 * (squared - 1.0) * (squared - 1.0), 0.0));
    const double h = (root - a) / (2.0 * (squared - 1.0));
    return float(std::clamp(h, 0.0, 0.99));
}

void ASfxDsp::SetRoomHf(float gain, float hfReference) {
    FadeSet(&m_e, 1.0f - OnePole(gain, hfReference));
}

void ASfxDsp::SetDecay(float decay, float hfRatio, float hfReference) {
    for (SfxLateLine& line : m_lines) {
        const double c = -60.0 * double(line.seconds) / double(decay);
        const double hf = -60.0 * double(line.seconds) / (double(hfRatio) * double(decay));
        FadeSet(&line.gain, float(std::pow(10.0, c / 20.0)));
        const float d = float(std::pow(10.0, (hf - c) / 20.0));
        FadeSet(&line.damping, 1.0f - OnePole(d, hfReference));
    }
}

void ASfxDsp::SetReflectionsGain(float roomPlusReflectionsMb) {
    FadeSet(&m_reflectionsGain,
            float(std::sqrt(1.0 / 8.0) * std::pow(10.0, double(roomPlusReflectionsMb) / 2000.0)));
}

void ASfxDsp::SetReverbGain(float roomPlusReverbMb) {
    double mean = 0.0;
    for (const SfxLateLine& line : m_lines)
        mean += double(line.gain.target) * double(line.gain.target);
    mean /= SFX_LATE_LINES;
    // The loops' energy gain 1 / (1 - m) keeps the tail's level independent of the decay.
    const double energy = mean != 1.0 ? 1.0 / (1.0 - mean) : 1.0;
    FadeSet(&m_reverbGain,
            float(std::sqrt(1.0 / 8.0) * std::pow(10.0, double(roomPlusReverbMb) / 2000.0) /
                  std::sqrt(energy)));
}

void ASfxDsp::SetTap(int index, uint32_t length) {
    SfxTap& tap = m_taps[index];
    if (tap.length == length)
        return;
    tap.length = length;
    tap.changed = true;
}

void ASfxDsp::SetReflectionsDelay(float seconds) {
    SetTap(0, std::max(1u, uint32_t(double(seconds) * m_rate)));
}

void ASfxDsp::SetLateTaps(float startSeconds) {
    const double r = double(m_rate);
    SetTap(1, std::max(1u, uint32_t(double(startSeconds) * r)));
    for (int k = 0; k < SFX_LATE_LINES - 1; ++k)
        SetTap(k + 2, uint32_t((double(startSeconds) +
                                SFX_LATE_TAP_FIRST * std::pow(SFX_LATE_TAP_RATIO, k)) *
                               r));
}

void ASfxDsp::SetDiffusion(float percent) {
    const double theta = double(percent) / 100.0 * SFX_PI / 4.0;
    FadeSet(&m_rotation, float(std::tan(theta)));
    FadeSet(&m_normaliser, float(std::pow(std::cos(theta), SFX_ROTATION_STAGES)));
}

void ASfxDsp::SetDensity(float percent) {
    const double p = double(percent) / 100.0;
    const double scale = std::clamp(0.9 * p * p * p + 0.1, 0.1, 1.0);
    for (int i = 0; i < SFX_LATE_LINES; ++i) {
        SfxLateLine& line = m_lines[i];
        line.seconds = float(scale * SFX_LINE_FIRST * std::pow(SFX_LINE_RATIO, i));
        const uint32_t length = std::max(1u, uint32_t(std::lround(double(m_rate) * line.seconds)));
        if (length != line.length) {
            line.length = length;
            line.lengthChanged = true;
        }
    }
}

void ASfxDsp::SetRoomLf(float roomLfMb, float lfReference) {
    m_shelfDb = roomLfMb / 100.0f;
    if (m_shelfDb == 0.0f) {
        m_b0 = 1.0f;
        m_b1 = m_b2 = m_a1 = m_a2 = 0.0f;
        return;
    }
    const double root2 = std::sqrt(2.0);
    const double a = std::pow(10.0, double(m_shelfDb) / 40.0);
    const double f = std::tan(SFX_PI * double(lfReference) / double(m_rate));
    const double e = f / a;
    const double g = 1.0 / (e * (e + root2) + 1.0);
    m_b0 = float(g * (f * (f + root2) + 1.0));
    m_b1 = float(2.0 * g * (f * f - 1.0));
    m_b2 = float(g * (f * (f - root2) + 1.0));
    m_a1 = float(-2.0 * g * (e * e - 1.0));
    m_a2 = float(-g * (e * (e - root2) + 1.0));
}

void ASfxDsp::Process(const float* in, float* out, uint32_t frames, int channels, uint16_t mask,
                      float dry) {
    if (!frames || channels <= 0 || !ReserveWork(frames))
        return;
    const size_t stride = size_t(channels);
    for (uint32_t j = 0; j < frames; ++j) {
        const float offset = (j & 1) ? -SFX_DENORMAL_OFFSET : SFX_DENORMAL_OFFSET;
        float sum = 0.0f;
        for (size_t ch = 0; ch < stride; ++ch)
            sum += in[j * stride + ch] + offset;
        m_work[j] = sum;
    }
    for (SfxFade* fade : {&m_e, &m_reflectionsGain, &m_reverbGain, &m_rotation, &m_normaliser})
        FadeBegin(fade);
    for (SfxLateLine& line : m_lines) {
        FadeBegin(&line.gain);
        FadeBegin(&line.damping);
    }
    const int terms = channels <= SFX_LATE_LINES ? SFX_LATE_LINES / channels : 0;
    const float n = float(frames);
    for (uint32_t j = 0; j < frames; ++j) {
        const float weight = float(j) / n;
        const float x = m_work[j];
        // Room filter into the pre-delay line.
        const float e = FadeAt(m_e, m_e.previous, weight);
        m_s1 = e * x + (1.0f - e) * m_s1;
        m_s2 = e * m_s1 + (1.0f - e) * m_s2;
        float room = m_s2;
        if (m_shelfDb != 0.0f) {
            const float y = m_b0 * room + m_z1;
            m_z1 = m_b1 * room + m_a1 * y + m_z2;
            m_z2 = m_a2 * y + m_b2 * room;
            room = y;
        }
        m_predelay.data[m_predelay.write] = room;
        // Early reflections: the reflections tap through two diffusers into the early line.
        float early =
            FadeAt(m_reflectionsGain, m_reflectionsGain.previous, weight) * TapRead(0, weight);
        for (SfxAllpass& allpass : m_allpass) {
            const float v = RingRead(allpass.ring, allpass.delay) - SFX_ALLPASS_COEFFICIENT * early;
            allpass.ring.data[allpass.ring.write] = early + SFX_ALLPASS_COEFFICIENT * v;
            early = v;
        }
        m_early.data[m_early.write] = early;
        float earlyOut[SFX_LATE_LINES];
        earlyOut[0] = early;
        for (int k = 0; k < SFX_EARLY_TAPS; ++k)
            earlyOut[k + 1] = RingRead(m_early, m_earlyTaps[k]);
        // Late lines: feedback, damping, then the rotation network.
        const float reverbGain = FadeAt(m_reverbGain, m_reverbGain.previous, weight);
        const float normaliser = FadeAt(m_normaliser, m_normaliser.previous, weight);
        float z[SFX_LATE_LINES];
        for (int i = 0; i < SFX_LATE_LINES; ++i) {
            SfxLateLine& line = m_lines[i];
            const float input = TapRead(i + 1, weight) * reverbGain;
            float fed = RingRead(line.ring, line.length);
            if (line.lengthChanged)
                fed = RingRead(line.ring, line.oldLength) * (1.0f - weight) + fed * weight;
            fed *= FadeAt(line.gain, line.gain.previous, weight);
            const float y = normaliser * (input + fed);
            const float damping = FadeAt(line.damping, line.damping.previous, weight);
            line.state = damping * y + (1.0f - damping) * line.state;
            z[i] = line.state;
        }
        const float a = FadeAt(m_rotation, m_rotation.previous, weight);
        SfxRotate(z, a);
        for (int i = 0; i < SFX_LATE_LINES; ++i) {
            SfxLateLine& line = m_lines[i];
            line.ring.data[line.ring.write] = z[(i + 1) % SFX_LATE_LINES];
        }
        // Outputs: channel k sums early outputs and lines k, k + C, ...
        for (size_t ch = 0; ch < stride; ++ch) {
            const size_t at = j * stride + ch;
            const float input = in[at];
            if (ch >= 16 || !((mask >> ch) & 1)) {
                out[at] = input;
                continue;
            }
            float wet = 0.0f;
            for (int m = 0; m < terms; ++m) {
                const size_t k = ch + size_t(m) * stride;
                wet += earlyOut[k] + RingRead(m_lines[k].ring, m_lines[k].outputTap);
            }
            out[at] = wet + dry * input;
        }
        RingStep(&m_predelay);
        RingStep(&m_allpass[0].ring);
        RingStep(&m_allpass[1].ring);
        RingStep(&m_early);
        for (SfxLateLine& line : m_lines)
            RingStep(&line.ring);
    }
    Settle(); // the block reached every target
}

float ASfxDsp::TapRead(int index, float weight) const {
    const SfxTap& tap = m_taps[index];
    const float now = RingRead(m_predelay, tap.length);
    return tap.changed ? RingRead(m_predelay, tap.oldLength) * (1.0f - weight) + now * weight : now;
}

} // namespace Smx
