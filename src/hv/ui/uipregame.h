// The pre-game scene's shared motion helper: critically damped springs that let a value
// chase its target once per frame. Owners keep the records in their own data, write the
// smoothing time, the target and (to jump) the current value; only a step writes the
// velocity, and a new record starts at rest.
#pragma once

struct UiSpring1 {
    float smoothing; // seconds; larger is slower
    float current;
    float target;
    float velocity;
};

struct UiSpring2 {
    float smoothing;
    float current[2];
    float target[2];
    float velocity[2];
};

struct UiSpring3 {
    float smoothing;
    float current[3];
    float target[3];
    float velocity[3];
};

// clang-format off
void UiSpring1Step(UiSpring1* spring, float dt); // advances by dt seconds
void UiSpring2Step(UiSpring2* spring, float dt); // one decay factor for both coordinates
void UiSpring3Step(UiSpring3* spring, float dt); // one decay factor for all three
// clang-format on
