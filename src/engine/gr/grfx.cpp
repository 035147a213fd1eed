/*
 * Supplies the drawing effects with random draws, byte-wise colour blends and key-frame sampling.
 * Both scalar and vector draws go through GrFxRand, so the number of calls made decides where the
 * random sequence stands afterwards.
 */
#include "engine/gr/grfx.h"

#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"

#include <cmath>

namespace {} // namespace

float GrFxRand() {
    return float(RandomCrtRand());
}

float GrFxDraw(float min, float span) {
    // A zero span returns min without consuming a random number.
    return span == 0 ? min : min + GrFxRand() * span / GR_FX_RAND_MAX;
}

void GrFxRandomVector(float out[3], float min, float span) {
    if (min == 0) {
        if (span == 0) {
            out[0] = out[1] = out[2] = 0;
            return;
        }
        // Points of the enclosing cube that lie outside the ball are redrawn, which keeps
        // directions from crowding towards the cube's corners.
        do {
            for (int k = 0; k < 3; ++k)
                out[k] = GrFxRand() * (2 * span / GR_FX_RAND_MAX) - span;
        } while (out[0] * out[0] + out[1] * out[1] + out[2] * out[2] > span * span);
        return;
    }
    float q;
    do {
        for (int k = 0; k < 3; ++k)
            out[k] = GrFxRand() * (2 / GR_FX_RAND_MAX) - 1;
        q = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    } while (!(q > 0 && q <= 1));
    const float length = GrFxDraw(min, span) / MathFastSqrt(q);
    for (int k = 0; k < 3; ++k)
        out[k] *= length;
}

uint32_t GrFxLerpColor(uint32_t a, uint32_t b, float w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float va = float(a >> shift & 0xFF), vb = float(b >> shift & 0xFF);
        // w must stay within 0 to 1, or a byte could spill into its neighbours.
        out |= uint32_t(std::lround(va * (1 - w) + vb * w)) << shift;
    }
    return out;
}

// The keys are walked once; the first pair is (time 0, key 0) and key 0.
void GrFxSampleKeys(uint32_t keyCount, const float* times, uint32_t samples, float samplesPerSecond,
                    TArray<GrFxSample>* out) {
    out->SetCount(0);
    float prevTime = 0, nextTime = times[0], t = 0;
    uint32_t prev = 0, next = 0;
    for (uint32_t j = 0; j < samples; ++j) {
        // t does not go back, so the walk resumes where it stopped. With keys at 0 and 1, t 0.5
        // gives keys 0 and 1 with weight 0.5; t 1.5 gives key 1 twice with weight 0.
        while (nextTime < t && next < keyCount) {
            prevTime = nextTime;
            prev = next;
            if (++next < keyCount)
                nextTime = times[next];
        }
        const uint32_t nextKey = next < keyCount ? next : prev;
        const float w = nextTime <= prevTime ? 0
                        : nextTime <= t      ? 1
                                             : (t - prevTime) / (nextTime - prevTime);
        out->Add({prev, nextKey, w});
        if (samplesPerSecond > 0)
            t += 1 / samplesPerSecond;
    }
}
