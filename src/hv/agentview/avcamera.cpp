#include "hv/agentview/avcamera.h"

#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

struct CameraState {
    float eye[3] = {};
    float target[3] = {};
    float dir[3] = {};
    float forward2d[2] = {};
};

struct MapContext {
    int32_t mapKind = int32_t(MISSION_MAP_NONE);
    const ConstMissionClientData* missionRow = nullptr;
};

CameraState& Camera() {
    static CameraState s_camera;
    return s_camera;
}

MapContext& Context() {
    static MapContext s_context;
    return s_context;
}

// The fast reciprocal square root wants a positive length; a camera on its target keeps zeros.
float RecipLength(float lengthSq) {
    return lengthSq > 0 ? MathFastRecipSqrt(lengthSq) : 0.0f;
}

} // namespace

void AvCameraSet(const float eye[3], const float target[3]) {
    CameraState& c = Camera();
    float d[3];
    for (int i = 0; i < 3; ++i) {
        c.eye[i] = eye[i];
        c.target[i] = target[i];
        d[i] = target[i] - eye[i];
    }
    const float scale3 = RecipLength(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i)
        c.dir[i] = d[i] * scale3;
    const float scale2 = RecipLength(d[0] * d[0] + d[1] * d[1]);
    c.forward2d[0] = d[0] * scale2;
    c.forward2d[1] = d[1] * scale2;
}

const float* AvCameraGetEye() {
    return Camera().eye;
}

const float* AvCameraGetTarget() {
    return Camera().target;
}

const float* AvCameraGetDir() {
    return Camera().dir;
}

const float* AvCameraGetForward2d() {
    return Camera().forward2d;
}

float AvCameraDistance(const float point[3]) {
    const float* eye = Camera().eye;
    const float dx = point[0] - eye[0], dy = point[1] - eye[1], dz = point[2] - eye[2];
    const float sq = dx * dx + dy * dy + dz * dz;
    return sq > 0 ? MathFastSqrt(sq) : 0.0f;
}

void AvMapContextInit() {
    MapContext& m = Context();
    m.mapKind = int32_t(MissionCliGetMap());
    const uint32_t mission = MissionCliGetMissionId();
    m.missionRow = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

void AvMapContextShutdown() {
    Context() = MapContext();
}

int32_t AvGetMapKind() {
    return Context().mapKind;
}

uint32_t AvGetMissionFlags() {
    const ConstMissionClientData* row = Context().missionRow;
    return row ? row->words[CONST_MISSION_WORD_FLAGS] : 0;
}

uint32_t AvGetMissionCode() {
    const ConstMissionClientData* row = Context().missionRow;
    return row ? row->words[CONST_MISSION_WORD_REGION] : 0;
}

uint32_t AvGetMissionType() {
    const ConstMissionClientData* row = Context().missionRow;
    return row ? row->words[CONST_MISSION_WORD_TYPE] : 0;
}

void AvMapContextSetForTest(int32_t mapKind, const ConstMissionClientData* row) {
    Context() = {mapKind, row};
}

void AvGroundPointAt(const float point[2], uint32_t plane, float out[3]) {
    out[0] = point[0];
    out[1] = point[1];
    out[2] = MapGetAltitude({point[0], point[1], plane, 0}, 1.0f);
}
