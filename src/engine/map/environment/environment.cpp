// The environment layer: the global environment and the placed ones read from the map, and the
// current environment blended from them at the camera each frame, which the lights, the sky,
// the clouds and the water follow, and which the device's haze, the bloom and the models' wind
// take over.
#include "engine/map/environment/envapi.h"

#include "engine/map/environment/envfireworks.h"
#include "engine/map/environment/envhandon.h"
#include "engine/map/environment/envint.h"
#include "engine/map/water/waterapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float WIND_SWAY_SCALE = 1.0f / 800;
constexpr float MIN_DETAIL_FACTOR = 0.1f;

// Kept for each thread and outside the environments, so a factor set before a map is loaded holds
// for it and for those after it.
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
    // The haze bytes are blue, green, red: 128, 128, 96 goes to the device as 0xFF608080.
    const uint8_t haze[3] = {128, 128, 96}, ambient[3] = {255, 200, 200},
                  diffuse[3] = {128, 255, 255};
    for (int i = 0; i < 3; ++i) {
        g->hazeColor[i] = haze[i];
        g->ambientColor[i] = ambient[i];
        g->diffuseColor[i] = diffuse[i];
    }
    g->hazeNear = 5000;
    g->hazeFar = ENV_DEFAULT_VISIBLE_DISTANCE;
    // Stored negative and negated on the way to the device, which gets 1000 for both.
    g->haze2Near = g->haze2Far = -1000;
    g->ambient = 0.7f;
    g->diffuse = 0.8f;
    g->lightAngle = std::numbers::pi_v<float> / 4;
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
    // The same -1 that EnvRecordAt takes for the global environment.
    g->index = -1;
}

// The first tag with the id wins when several share it; null when there is none. The pointer leads
// into the chunk's own array.
const EnvTagRecord* FindTag(const Environment* env, uint32_t id) {
    for (uint32_t i = 0; i < env->data.tags.Count(); ++i)
        if (env->data.tags[i].id == id)
            return &env->data.tags[i];
    return nullptr;
}

// Gives a record to write to in every case: no tag, a negative number or one past the list leads
// to the global record. With 3 placed environments, 0 to 2 are placed ones and 3 is the global
// one.
EnvRecord* TaggedRecord(Environment* env, const EnvTagRecord* tag) {
    const bool placed =
        tag && tag->environment >= 0 && uint32_t(tag->environment) < env->data.placed.Count();
    return placed ? env->data.placed[uint32_t(tag->environment)] : &env->data.global;
}

// The look, from the clouds to the wind; where the environment stands and what it overrides
// stay.
void CopyLookKeepPlace(const EnvRecord& from, EnvRecord* to) {
    // Saved before the whole record is overwritten. A look field added to the record is copied
    // without further work, but a field that says where the environment stands must be put back
    // below, or a fade would move it.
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

const EnvRecord& EnvRecordAt(const Environment* env, int32_t index) {
    const bool placed = index >= 0 && uint32_t(index) < env->data.placed.Count();
    return placed ? *env->data.placed[uint32_t(index)] : env->data.global;
}

// The pointer leads into the name list and lasts as long as the list is unchanged. Callers that
// need a string turn null into an empty one.
const char16_t* EnvNameOf(const Environment* env, uint16_t number) {
    return number < env->names.size() ? env->names[number].c_str() : nullptr;
}

namespace {

// The first block of the layer as EnvInit leaves it: lights, the sky's far distance, the
// cloud alpha textures and the global water textures handed to the water layer.
void Init(Environment* env, const float rect[4], const EnvHeights* heights, MapWater* water) {
    for (int i = 0; i < 4; ++i)
        env->rect[i] = rect[i];
    // Set here so that the getters have an answer before the first update. The factor is noted
    // with it, as the first update sends the haze again only when the record or the factor differs
    // from these.
    env->current = env->data.global;
    env->appliedFactor = DetailFactor();
    EnvLightCreate(&env->lights, rect, env->data.global);
    env->sky.farDist = SKY_FAR_DISTANCE;
    EnvPlaceAll(env, rect);
    if (heights)
        EnvCloudsBuildAlpha(&env->clouds, env, *heights);
    const EnvRecord& g = env->data.global;
    // Skipped when the global look names neither texture. waterNamesSent stays false here, so the
    // first update with a water sends both names in any case.
    if (water && (g.waterTexture1 != ENV_NO_NAME || g.waterTexture2 != ENV_NO_NAME)) {
        const char16_t* pattern = EnvNameOf(env, g.waterTexture1);
        const char16_t* perturbation = EnvNameOf(env, g.waterTexture2);
        MapWaterSetPatternTexture(water, pattern ? pattern : u"");
        MapWaterSetPerturbationTexture(water, perturbation ? perturbation : u"");
    }
    // Sent outright: the updates hand on changes against the current record, which already equals
    // the global one, so a steady scene would otherwise stay without haze.
    EnvHazeSet(g, DetailFactor());
    EnvHazeSetSecondary(g);
}

// The chunk's name list, string by string up to the empty one.
void ReadNames(const char16_t* deps, std::vector<std::u16string>* names) {
    // Strings lie end to end, each with its closing zero. For "sky" and "sun" p moves on by 4
    // twice and stops at the empty string. A name's position is the number the records use, so the
    // order must be kept; null gives an empty list.
    for (const char16_t* p = deps; p && *p;) {
        names->emplace_back(p);
        p += names->back().size() + 1;
    }
}

// With 3 names, 0 to 2 and ENV_NO_NAME pass and 3 fails. A new texture field in the record has to
// join this list to be checked at import.
bool NamesInRange(const EnvRecord& e, size_t count) {
    const uint16_t numbers[] = {e.cloudTexture,  e.auxTexture, e.rampTexture,   e.cloudTexture1,
                                e.cloudTexture2, e.sunTexture, e.waterTexture1, e.waterTexture2};
    for (uint16_t n : numbers)
        if (n != ENV_NO_NAME && n >= count)
            return false;
    return true;
}

// The base wind direction from the current wind's angles.
void WindDirection(const EnvRecord& e, float out[3]) {
    // The result has unit length: angles 0 and 0 give (1, 0, 0), an azimuth of pi/2 gives (0, 1,
    // 0).
    out[0] = std::cos(e.windAzimuth) * std::cos(e.windElevation);
    out[1] = std::sin(e.windAzimuth) * std::cos(e.windElevation);
    out[2] = std::sin(e.windElevation);
}

// Into the storage the selection already has: the update runs every frame.
void CopySelection(const TArray<EnvSelection>& from, TArray<EnvSelection>* to) {
    to->Shrink(0);
    to->Append(from.Ptr(), from.Count());
}

// Must run while env->current still holds the last frame's record, since texture names go out on a
// change against it. It also needs this frame's wind and light directions.
void UpdateWater(Environment* env, MapWater* water, float seconds, const float camera[3],
                 const EnvRecord& next) {
    if (!water)
        return;
    const EnvRecord& old = env->current;
    if (!env->waterNamesSent || next.waterTexture1 != old.waterTexture1) {
        const char16_t* name = EnvNameOf(env, next.waterTexture1);
        MapWaterSetPatternTexture(water, name ? name : u"");
    }
    if (!env->waterNamesSent || next.waterTexture2 != old.waterTexture2) {
        const char16_t* name = EnvNameOf(env, next.waterTexture2);
        MapWaterSetPerturbationTexture(water, name ? name : u"");
    }
    env->waterNamesSent = true;
    MapWaterSettings settings;
    settings.level = next.waterLevel;
    settings.radius = SKY_FAR_DISTANCE;
    for (uint32_t i = 0; i < ENV_WATER_PARAMS; ++i)
        settings.params[i] = next.waterParams[i];
    const float flat = std::hypot(env->windDir[0], env->windDir[1]);
    // The wind's part in the map plane at unit length: (0.6, 0, 0.8) flows along (1, 0). A wind
    // straight up or down has no such part, and +x stands in to avoid dividing by zero.
    settings.flow[0] = flat > 0 ? env->windDir[0] / flat : 1;
    settings.flow[1] = flat > 0 ? env->windDir[1] / flat : 0;
    for (int i = 0; i < 4; ++i) {
        settings.color1[i] = next.waterColor1[i];
        settings.color2[i] = next.waterColor2[i];
    }
    uint8_t sun[3];
    // Capped before the cast: 200 x 1.5 = 300 becomes 255, where a plain cast to a byte would wrap
    // to 44.
    for (int i = 0; i < 3; ++i)
        sun[i] = uint8_t(std::lround(std::fmin(next.diffuseColor[i] * next.diffuse, 255.0f)));
    bool reflect = false;
    MapWaterUpdate(water, seconds, camera, env->lights.lightDir, sun, settings, &reflect);
    env->waterReflect = reflect ? 1 : 0;
}

} // namespace

// The caller owns the result and ends it with EnvDestroy. Without heights no cloud alpha is built.
Environment* EnvCreate(const float rect[4]) {
    Environment* env = new Environment;
    BuiltInGlobal(&env->data.global);
    Init(env, rect, nullptr, nullptr);
    return env;
}

// Destroy the old environment before creating the next one: the last step clears the device's
// haze, and a newer environment would not send its own again until it changed.
void EnvDestroy(Environment* env) {
    if (!env)
        return;
    // Comes before the sky is destroyed, as stopping resets the sky's choice.
    EnvFireworksStop(env);
    EnvLightDestroy(&env->lights);
    EnvSkyDestroy(&env->sky);
    EnvCloudsDestroy(&env->clouds);
    EnvUnplaceAll(env);
    delete env;
    EnvHandOnOff();
}

// A name number past the name list fails the import, as a bad row number does.
Environment* EnvImport(const float rect[4], uint32_t bytes, const uint8_t* data,
                       const char16_t* deps, const EnvHeights* heights, MapWater* water) {
    Environment* env = new Environment;
    ReadNames(deps, &env->names);
    bool good = EnvChunkRead(data, bytes, &env->data);
    good = good && NamesInRange(env->data.global, env->names.size());
    for (uint32_t i = 0; good && i < env->data.placed.Count(); ++i)
        good = NamesInRange(*env->data.placed[i], env->names.size());
    if (!good) {
        LogMsgA(2, "Environment chunk refused: a bad body or a name number past its names");
        // A plain delete is enough, since Init has not run and there are no lights, placements or
        // haze to take back.
        delete env;
        return nullptr;
    }
    Init(env, rect, heights, water);
    return env;
}

// The order matters. env->current keeps the last frame's record to the end, because haze, wind,
// lights, sky and water compare it with next. next refers into env->blend, so nothing in between
// may blend again.
void EnvUpdate(Environment* env, MapWater* water, float seconds, const float camera[3],
               const float direction[3]) {
    if (env->fireworks)
        EnvFireworksUpdate(env->fireworks, seconds, direction);
    const float point[2] = {camera[0], camera[1]};
    EnvCollect(env, point);
    EnvBlendResult& blend = env->blend;
    EnvBlend(env->data.global, env->taking.Ptr(), env->weights.Ptr(), env->taking.Count(), &blend);
    CopySelection(blend.clouds, &env->clouds.select);
    CopySelection(blend.sky, &env->sky.select);
    const EnvRecord& next = blend.current;
    EnvBloomHandOn(next, seconds);
    EnvHazeHandOn(env->current, next, env->appliedFactor, DetailFactor());
    // Worked out before the wind hand-on, the clouds and the water, which all read it.
    WindDirection(next, env->windDir);
    // Once true it stays true, so from then on a wind without gusts goes out only when it changes.
    env->windSent |= EnvWindHandOn(env->current, next, seconds, !env->windSent, env->windDir);
    EnvCloudsUpdate(&env->clouds, env, seconds, env->windDir);
    // Ahead of the sky and the water, which take the light direction from it.
    EnvLightUpdate(&env->lights, direction, env->current, next);
    EnvSkyUpdate(&env->sky, env, seconds, env->current, next, env->lights.lightDir);
    UpdateWater(env, water, seconds, camera, next);
    env->current = next;
    env->appliedFactor = DetailFactor();
}

// Anything below 0.1 is raised to it, so 0 can't bring the haze to the camera. The value is just
// stored; the next update finds it different from appliedFactor and sends the haze again.
void EnvSetDetailFactor(float factor) {
    DetailFactor() = std::max(factor, MIN_DETAIL_FACTOR);
}

// Copies the look of one tagged environment over another at once. An unknown "to" tag is logged
// and changes nothing, while an unknown "from" tag means the global environment.
void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag, float seconds) {
    (void)seconds; // the change shows at the next update
    const EnvTagRecord* to = FindTag(env, toTag);
    if (!to) {
        LogMsgA(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    const EnvTagRecord* from = FindTag(env, fromTag);
    // The same tag on both sides leaves the records alone and just has the clouds and the sky
    // choose again.
    if (from == to) {
        EnvCloudsResetChoice(&env->clouds);
        EnvSkyResetChoice(&env->sky);
        return;
    }
    // A "to" tag bound to the global environment copies from the global environment.
    const EnvRecord source = *TaggedRecord(env, to);
    // The source is a copy, so this also holds when both tags lead to the same record.
    CopyLookKeepPlace(source, TaggedRecord(env, from));
    EnvCloudsResetChoice(&env->clouds);
    EnvSkyResetChoice(&env->sky);
}

void EnvAddModels(Environment* env, const float camera[3], TArray<HandleRec*>* models) {
    EnvCloudsDraw(&env->clouds, env, camera, models);
    EnvSkyDraw(&env->sky, env->current, models);
    if (env->fireworks)
        EnvFireworksDraw(env->fireworks, models);
}

// Fireworks need no sky to start: a show the server orders before the map's first frame
// starts as well as a later one.
void EnvFireworksStart(Environment* env, const char16_t* const textures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t colorSet) {
    // A second start must not get past here: it would save the night look over the day's and lose
    // hold of the running show.
    if (env->fireworks)
        return;
    EnvSkyCacheLoad(&env->sky, skyTexture);
    EnvSkyResetChoice(&env->sky);
    env->fireworks = EnvFireworksCreate(textures, sound, colorSet);
    env->savedGlobal = env->data.global;
    // Only the global record changes, so the night shows from the next update on, and placed
    // environments still blend over it.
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

// The sky chooses again even when no show is running. With a show, the day look returns to the
// global record and reaches the current one at the next update.
void EnvFireworksStop(Environment* env) {
    EnvSkyResetChoice(&env->sky);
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

namespace {

void CopyLight(const EnvRecord& c, EnvLight* light) {
    for (int i = 0; i < 3; ++i) {
        light->ambientColor[i] = c.ambientColor[i];
        light->diffuseColor[i] = c.diffuseColor[i];
    }
    light->ambient = c.ambient;
    light->diffuse = c.diffuse;
    light->lightAngle = c.lightAngle;
}

} // namespace

void EnvGetCurrentLight(const Environment* env, EnvLight* light) {
    CopyLight(env->current, light);
}

// While a show runs this gives the night values, as the show's look is written into the global
// record.
void EnvGetGlobalLight(const Environment* env, EnvLight* light) {
    CopyLight(EnvRecordAt(env, -1), light);
}

uint32_t EnvGetWaterType(const Environment* env) {
    return env->current.waterType;
}

void EnvGetLightDirection(const Environment* env, float direction[3]) {
    for (int i = 0; i < 3; ++i)
        direction[i] = env->lights.lightDir[i];
}

// 0 is the default zone, 1 the fill zone and 2 the sun zone; any other number is fatal.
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
    // Uses the factor of the last update, so the distance matches the haze the device has now. For
    // a far distance of 2000, factor 0.5 gives 1000 and 1 gives 2000, but 2 gives 2.5 x 2000 =
    // 5000, beyond the haze's 4000.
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

// A strength of 200 gives a sway of 0.25, and 800 gives 1; larger strengths are not capped.
float EnvGetWindSway(const Environment* env) {
    return env->current.windStrength * WIND_SWAY_SCALE;
}
