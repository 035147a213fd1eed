// What the interface shell calls of the game view. The game view is not built yet: its
// per-account context only exists or not, it offers no preference lists, and the camera
// settings are kept for it.
#pragma once

#include <cstdint>

struct PrefMapping;

// clang-format off
void  GmContextCreate();           // with the interface context
void  GmContextDestroy();
void  GmContextClear();            // another account logged in
bool  GmContextExists();
void  GmPrefGetAllowedValues(unsigned pref, const PrefMapping** list, unsigned* count); // none yet
void  GmCamSetFovDegrees(float degrees);
float GmCamGetFovDegrees();
void  GmCamSetRotationScale(float scale); // at least 0.001
float GmCamGetRotationScale();
// clang-format on
