// Environment layer until it is built: records without content, bodies refused.
#include "engine/map/environment/envapi.h"

#include "engine/map/mapnotbuilt.h"

#include <atomic>
#include <cmath>

struct Environment {
    uint32_t unused = 0;
};

namespace {

std::atomic<bool> s_reported{false};

void ReportNotBuilt() {
    MapReportNotBuilt(&s_reported, "Environment layer");
}

} // namespace

Environment* EnvCreate(const float rect[4]) {
    (void)rect;
    return new Environment;
}

void EnvDestroy(Environment* env) {
    delete env;
}

Environment* EnvImport(const float rect[4], uint32_t bytes, const uint8_t* data,
                       const char16_t* deps, TerrainObject* terrain, MapWater* water) {
    (void)rect;
    (void)bytes;
    (void)data;
    (void)deps;
    (void)terrain;
    (void)water;
    ReportNotBuilt();
    return nullptr;
}

namespace {

// The built-in global environment's light and haze.
constexpr EnvLight GLOBAL_LIGHT = {{255, 200, 200}, 0.7f, {128, 255, 255}, 0.8f, 0.7853982f};
constexpr uint8_t GLOBAL_HAZE[3] = {128, 128, 96};
constexpr uint32_t GLOBAL_WATER_FLAGS = 7;

} // namespace

void EnvUpdate(Environment*, MapWater*, float, const float*, const float*) {}

void EnvAddModels(Environment*, const float*, TArray<HandleRec*>*) {}

void EnvGetCurrentLight(const Environment*, EnvLight* light) {
    *light = GLOBAL_LIGHT;
}

void EnvGetLightDirection(const Environment*, float direction[3]) {
    direction[0] = std::cos(GLOBAL_LIGHT.lightAngle);
    direction[1] = 0;
    direction[2] = std::sin(GLOBAL_LIGHT.lightAngle);
}

void EnvSelectLightZone(Environment*, uint32_t) {}

void EnvGetHazeColor(const Environment*, uint8_t color[3]) {
    for (int i = 0; i < 3; ++i)
        color[i] = GLOBAL_HAZE[i];
}

float EnvGetVisibleDistance(const Environment*) {
    return ENV_DEFAULT_VISIBLE_DISTANCE;
}

float EnvGetWaterLevel(const Environment*) {
    return 0;
}

uint32_t EnvGetWaterFlags(const Environment*) {
    return GLOBAL_WATER_FLAGS;
}

uint32_t EnvGetWaterReflect(const Environment*) {
    return 0;
}

float EnvGetWindSway(const Environment*) {
    return 0;
}
