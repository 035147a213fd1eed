// The environment layer: the global environment and the placed ones read from the map, and the
// current environment blended from them at the camera each frame, which the lights follow. The
// sky, clouds, fireworks and the hand-on of haze, bloom and wind to the device come with later
// work; until then the current environment is what the accessors answer.
#include "engine/map/environment/envapi.h"

#include "engine/map/environment/envchunk.h"
#include "engine/map/environment/envfireworks.h"
#include "engine/map/environment/envlight.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cmath>

struct Environment {
    EnvChunkData data;
    EnvRecord current;
    float appliedFactor = 1;
    uint32_t waterReflect = 0;
    TArray<const EnvRecord*> taking; // reused by every update
    TArray<float> weights;
    EnvLightSet lights;
    EnvFireworks* fireworks = nullptr;
    EnvRecord savedGlobal; // the day look while fireworks run
};

namespace {

constexpr float PI = 3.14159265f;
constexpr float WIND_SWAY_SCALE = 1.0f / 800;
constexpr float MIN_DETAIL_FACTOR = 0.1f;

float& DetailFactor() {
    static thread_local float s_factor = 1;
    return s_factor;
}

// The look a map without an Environment chunk has.
void BuiltInGlobal(EnvRecord* g) {
    *g = EnvRecord{};
    g->flags = ENV_ALL_PARTS;
    g->cloudOpacity = 1;
    g->cloudHeight = 1600;
    g->cloudTiling = 4;
    g->cloudSpeed = 0.5f;
    g->bloomPairB = 1;
    for (uint8_t& c : g->bloomTint)
        c = 255;
    const uint8_t haze[3] = {128, 128, 96}, ambient[3] = {255, 200, 200},
                  diffuse[3] = {128, 255, 255};
    for (int i = 0; i < 3; ++i) {
        g->hazeColor[i] = haze[i];
        g->ambientColor[i] = ambient[i];
        g->diffuseColor[i] = diffuse[i];
    }
    g->hazeNear = 5000;
    g->hazeFar = ENV_DEFAULT_VISIBLE_DISTANCE;
    g->haze2Near = g->haze2Far = -1000;
    g->ambient = 0.7f;
    g->diffuse = 0.8f;
    g->lightAngle = PI / 4;
    g->domeScale = 1;
    g->waterType = 1;
    g->waterFlags = 7;
    const float params[ENV_WATER_PARAMS] = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    for (uint32_t i = 0; i < ENV_WATER_PARAMS; ++i)
        g->waterParams[i] = params[i];
    const uint8_t color1[4] = {208, 176, 128, 192}, color2[4] = {128, 128, 128, 96};
    for (int i = 0; i < 4; ++i) {
        g->waterColor1[i] = color1[i];
        g->waterColor2[i] = color2[i];
    }
    g->index = -1;
}

bool TemplateOnly(const Environment* env, int32_t index) {
    for (uint32_t i = 0; i < env->data.tags.Count(); ++i)
        if (env->data.tags[i].environment == index && env->data.tags[i].templateOnly)
            return true;
    return false;
}

const EnvTagRecord* FindTag(const Environment* env, uint32_t id) {
    for (uint32_t i = 0; i < env->data.tags.Count(); ++i)
        if (env->data.tags[i].id == id)
            return &env->data.tags[i];
    return nullptr;
}

EnvRecord* TaggedRecord(Environment* env, const EnvTagRecord* tag) {
    const bool placed =
        tag && tag->environment >= 0 && uint32_t(tag->environment) < env->data.placed.Count();
    return placed ? env->data.placed[uint32_t(tag->environment)] : &env->data.global;
}

// The look, from the clouds to the wind; where the environment stands and what it overrides
// stay.
void CopyLook(const EnvRecord& from, EnvRecord* to) {
    const EnvRecord keep = *to;
    *to = from;
    to->x = keep.x;
    to->y = keep.y;
    to->innerSq = keep.innerSq;
    to->outerSq = keep.outerSq;
    to->flags = keep.flags;
    to->index = keep.index;
    to->polygon = keep.polygon;
}

} // namespace

Environment* EnvCreate(const float rect[4]) {
    Environment* env = new Environment;
    BuiltInGlobal(&env->data.global);
    env->current = env->data.global;
    EnvLightCreate(&env->lights, rect, env->data.global);
    return env;
}

void EnvDestroy(Environment* env) {
    if (!env)
        return;
    EnvFireworksStop(env);
    EnvLightDestroy(&env->lights);
    delete env;
}

Environment* EnvImport(const float rect[4], uint32_t bytes, const uint8_t* data,
                       const char16_t* deps, TerrainObject* terrain, MapWater* water) {
    (void)deps; // the names are resolved by the sky, clouds and water, which come later
    (void)terrain;
    (void)water;
    Environment* env = new Environment;
    if (!EnvChunkRead(data, bytes, &env->data)) {
        delete env;
        return nullptr;
    }
    env->current = env->data.global;
    EnvLightCreate(&env->lights, rect, env->data.global);
    return env;
}

void EnvUpdate(Environment* env, MapWater*, float seconds, const float camera[3],
               const float direction[3]) {
    if (env->fireworks)
        EnvFireworksUpdate(env->fireworks, seconds, direction);
    env->taking.Shrink(0);
    env->weights.Shrink(0);
    const float point[2] = {camera[0], camera[1]};
    for (uint32_t i = 0; i < env->data.placed.Count(); ++i) {
        const EnvRecord* e = env->data.placed[i];
        float weight = 0;
        if (TemplateOnly(env, e->index) || !EnvWeight(*e, point, &weight))
            continue;
        env->taking.Add(e);
        env->weights.Add(weight);
    }
    EnvBlendResult blend;
    EnvBlend(env->data.global, env->taking.Ptr(), env->weights.Ptr(), env->taking.Count(), &blend);
    EnvLightUpdate(&env->lights, direction, env->current, blend.current);
    env->current = blend.current;
    env->appliedFactor = DetailFactor();
}

void EnvSetDetailFactor(float factor) {
    DetailFactor() = std::max(factor, MIN_DETAIL_FACTOR);
}

void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag, float seconds) {
    (void)seconds; // the change shows at the next update
    const EnvTagRecord* to = FindTag(env, toTag);
    if (!to) {
        LogMsgA(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    const EnvTagRecord* from = FindTag(env, fromTag);
    if (from == to)
        return;
    // A "to" tag bound to the global environment copies from the global environment.
    const EnvRecord source = *TaggedRecord(env, to);
    CopyLook(source, TaggedRecord(env, from));
}

void EnvAddModels(Environment* env, const float*, TArray<HandleRec*>* models) {
    if (env->fireworks)
        EnvFireworksDraw(env->fireworks, models);
}

// Fireworks need no sky to start: a show the server orders before the map's first frame
// starts as well as a later one.
void EnvFireworksStart(Environment* env, const char16_t* const textures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t colorSet) {
    (void)skyTexture; // the sky's texture cache comes with the sky
    if (env->fireworks)
        return;
    env->fireworks = EnvFireworksCreate(textures, sound, colorSet);
    env->savedGlobal = env->data.global;
    EnvRecord& g = env->data.global;
    g.ambient = 0.2f;
    g.diffuse = 0.896094f;
    g.sunSize = 0;
    const uint8_t ambient[3] = {118, 116, 105}, diffuse[3] = {255, 127, 118};
    for (int i = 0; i < 3; ++i) {
        g.ambientColor[i] = ambient[i];
        g.diffuseColor[i] = diffuse[i];
        g.hazeColor[i] = 0;
    }
    g.hazeRange = 1.0f;
    g.bloomStrength = 0.6f;
    g.cloudTexture1 = g.cloudTexture2 = ENV_NO_NAME;
}

void EnvFireworksStop(Environment* env) {
    if (!env->fireworks)
        return;
    EnvFireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    env->data.global = env->savedGlobal;
    env->savedGlobal = EnvRecord{};
}

bool EnvFireworksRunning(const Environment* env) {
    return env->fireworks != nullptr;
}

void EnvGetCurrentLight(const Environment* env, EnvLight* light) {
    const EnvRecord& c = env->current;
    for (int i = 0; i < 3; ++i) {
        light->ambientColor[i] = c.ambientColor[i];
        light->diffuseColor[i] = c.diffuseColor[i];
    }
    light->ambient = c.ambient;
    light->diffuse = c.diffuse;
    light->lightAngle = c.lightAngle;
}

void EnvGetLightDirection(const Environment* env, float direction[3]) {
    for (int i = 0; i < 3; ++i)
        direction[i] = env->lights.lightDir[i];
}

void EnvSelectLightZone(Environment* env, uint32_t zone) {
    switch (zone) {
    case 0:
        GrLightZoneSetCurrentDefault();
        break;
    case 1:
        GrLightZoneSetCurrent(env->lights.fillZone);
        break;
    case 2:
        GrLightZoneSetCurrent(env->lights.sunZone);
        break;
    default:
        FATAL("No valid case for switch variable 'zone'");
    }
}

void EnvGetHazeColor(const Environment* env, uint8_t color[3]) {
    for (int i = 0; i < 3; ++i)
        color[i] = env->current.hazeColor[i];
}

float EnvGetVisibleDistance(const Environment* env) {
    const float f = env->appliedFactor, h = env->current.hazeFar;
    return f > 1 ? (f + 0.5f) * h : f * h;
}

float EnvGetWaterLevel(const Environment* env) {
    return env->current.waterLevel;
}

uint32_t EnvGetWaterFlags(const Environment* env) {
    return env->current.waterFlags;
}

uint32_t EnvGetWaterReflect(const Environment* env) {
    return env->waterReflect;
}

float EnvGetWindSway(const Environment* env) {
    return env->current.windStrength * WIND_SWAY_SCALE;
}
