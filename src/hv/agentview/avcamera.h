// The camera as the game view last reported it, and the context of the current map: its kind
// and its row of the mission table. Read by the views, the selection and the effects.
#pragma once

#include <cstdint>

#include "hv/const/constmission.h"

// clang-format off
void     AvCameraSet(const float eye[3], const float target[3]); // directions by the fast 1/sqrt
const float* AvCameraGetEye();
const float* AvCameraGetTarget();
const float* AvCameraGetDir();                           // unit, eye to target
const float* AvCameraGetForward2d();                     // unit, on the ground plane
float    AvCameraDistance(const float point[3]);         // to the eye
void     AvMapContextInit();                              // map kind and mission row, at start-up
void     AvMapContextShutdown();                          // map kind 2, no row
void     AvMapContextSetForTest(int32_t mapKind, const ConstMissionClientData* row);
int32_t  AvGetMapKind();                                  // 0 outpost, 1 explorable, 2 none
uint32_t AvGetMissionFlags();                             // 0 without a row
uint32_t AvGetMissionCode();                              // the map-type code; 0 without a row
void     AvGroundPointAt(const float point[2], uint32_t plane, float out[3]);
// clang-format on

// The names the interface's windows use.
inline const float* AvGetCameraDirection() {
    return AvCameraGetForward2d();
}
inline float AvGetCameraDistance(const float point[3]) {
    return AvCameraDistance(point);
}
uint32_t AvGetMissionType(); // column 3 of the mission's row, 0 without one
