#include "hv/ui/uipregame.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// A cubic stand-in for exp(-x): stable for any frame time, never overshoots from rest.
float Decay(float w, float dt) {
    const float x = w * dt;
    return 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
}

void StepCoordinates(float smoothing, float dt, unsigned count, float* current, const float* target,
                     float* velocity) {
    // A zero frame leaves the record as it is (the arithmetic alone would round the value);
    // a spring without smoothing time arrives at once instead of dividing by zero.
    if (dt == 0.0f)
        return;
    if (!(smoothing > 0.0f)) {
        for (unsigned i = 0; i < count; ++i) {
            current[i] = target[i];
            velocity[i] = 0.0f;
        }
        return;
    }
    const float w = 2.0f / smoothing;
    const float k = Decay(w, dt);
    for (unsigned i = 0; i < count; ++i) {
        const float d = current[i] - target[i];
        const float t = (velocity[i] + w * d) * dt;
        current[i] = target[i] + (d + t) * k;
        velocity[i] = (velocity[i] - w * t) * k;
    }
}

} // namespace

void UiSpring1Step(UiSpring1* spring, float dt) {
    ASSERT(spring);
    StepCoordinates(spring->smoothing, dt, 1, &spring->current, &spring->target, &spring->velocity);
}

void UiSpring2Step(UiSpring2* spring, float dt) {
    ASSERT(spring);
    StepCoordinates(spring->smoothing, dt, 2, spring->current, spring->target, spring->velocity);
}

void UiSpring3Step(UiSpring3* spring, float dt) {
    ASSERT(spring);
    StepCoordinates(spring->smoothing, dt, 3, spring->current, spring->target, spring->velocity);
}
