// The frame of the current map: the update moves every layer to the camera in a fixed order,
// the two draws collect the layers' models. Layers not built yet answer neutrally.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grmodel.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/mapint.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapvis.h"
#include "engine/map/occluders/occapi.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/shore/shoreapi.h"
#include "engine/map/sound/mapsndapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonesapi.h"
#include "engine/model/mdlapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/services/partition.h"
#include "engine/sound/sndapi.h"

#include <cmath>

namespace {

// These index the two bitmap sets kept by mapvis.cpp: set 0 holds the blocks the rays see, set 1
// those that may show in the water.
constexpr uint32_t VIS_TYPE_MAIN = 0;
constexpr uint32_t VIS_TYPE_REFLECTION = 1;
constexpr uint32_t OCCLUDER_POINT_GROWTH = 21;
constexpr uint32_t ALPHA_OPAQUE = 0xFF000000;

MapStepProc s_stepTrace = nullptr;

void Step(MapStep step) {
    if (s_stepTrace)
        s_stepTrace(step);
}

void ToArray(const MapPoint& p, float out[3]) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Compares exactly, without a tolerance, so the smallest move counts, and a NaN coordinate counts
// as a move on each call.
bool Same(const MapPoint& a, const MapPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Handles only the models from index from to the end, so a caller can treat the ones it has just
// appended; nothing is called when none were added.
void SetFrustum(TArray<HandleRec*>* models, uint32_t from) {
    if (models->Count() > from)
        GrModelsSetFrustum(models->Count() - from, models->Ptr() + from);
}

// The unit view direction; an eye on its target keeps the last direction.
MapPoint ViewDirection(Map* map, const MapPoint& eye, const MapPoint& target) {
    const float d[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Written as a negation so that NaN takes this path too, along with a zero distance and a
    // square that overflowed to infinity; dividing by any of them would spoil viewDir for later
    // frames.
    if (!(squared > 0) || !std::isfinite(squared))
        return map->viewDir;
    // The fast root is approximate, so the result is only nearly of unit length. Eye (0, 0, -100)
    // and target (100, 0, -100) give a square of 10000 and about (1, 0, 0).
    float length = MathFastSqrt(squared);
    map->viewDir = {d[0] / length, d[1] / length, d[2] / length};
    return map->viewDir;
}

// Puts the listener on the line from target to eye, at most MAP_LISTENER_DISTANCE from the target.
// With a distance of 360, an eye 1000 away places it 360 from the target, and an eye 300 away
// places it at the eye. A cinematic camera keeps it at the eye at any distance.
void PlaceListener(Map* map, const MapPoint& eye, const MapPoint& target, const MapPoint& dir) {
    const float d[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    MapPoint at = eye;
    if (!map->cinematic && distance > MAP_LISTENER_DISTANCE)
        at = {target.x - MAP_LISTENER_DISTANCE * dir.x, target.y - MAP_LISTENER_DISTANCE * dir.y,
              target.z - MAP_LISTENER_DISTANCE * dir.z};
    map->listener = at;
    const SndVector position = {at.x, at.y, at.z}, forward = {dir.x, dir.y, dir.z};
    SndSetListener(&position, &forward);
    SndUpdate();
}

// Hands the environment's current light on to terrain and shore, so it has to run after EnvUpdate
// or they would be lit with the previous frame's values.
void PassLight(Map* map) {
    EnvLight light;
    EnvGetCurrentLight(map->environment, &light);
    float direction[3];
    EnvGetLightDirection(map->environment, direction);
    if (map->terrain)
        TerrainSetLightConstants(map->terrain, light.diffuseColor, light.diffuse,
                                 light.ambientColor, light.ambient, direction);
    ShoreSetLight(map->shore, direction, light.diffuseColor, light.diffuse, light.ambientColor,
                  light.ambient);
}

// Passes the coarsest bitmap, in which one bit stands for 16 by 16 blocks. The caller picks the
// set: the main draw and the reflection see different terrain.
void AddTerrain(Map* map, uint32_t visType, TArray<HandleRec*>* models) {
    if (map->terrain)
        TerrainAddModels(map->terrain, MapVisGetLevel(visType, MAP_VIS_MIP_LEVELS - 1, nullptr),
                         models);
}

// The occluders near the camera go to this frame's culling.
void PassOccluders(Map* map) {
    TArray<float> points;
    points.SetGrowChunk(OCCLUDER_POINT_GROWTH);
    float eye[3];
    // The eye of the last update is used in the reflection pass as well, not the mirrored one.
    ToArray(map->lastEye, eye);
    uint32_t count = OccludersGatherPolys(map->occluders, eye, &points);
    // The cast relies on the points being packed as four corners of three floats, 12 floats for
    // each polygon.
    GrSetOccluders(count, reinterpret_cast<const float(*)[4][3]>(points.Ptr()));
}

// The sky (and water) from a camera at the origin of x and y, at the camera's height.
void AddSky(Map* map, float eyeZ, float targetZ, const float up[3], TArray<HandleRec*>* models,
            bool water) {
    const float from[3] = {0, 0, eyeZ};
    // Shifting the target by the same x and y keeps the view direction: eye (10, -1000, -800) and
    // target (10, 0, 0) become (0, 0, -800) and (0, 1000, 0).
    const float to[3] = {map->lastTarget.x - map->lastEye.x, map->lastTarget.y - map->lastEye.y,
                         targetZ};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, up);
    uint32_t first = models->Count();
    float eye[3];
    // Only the view is centred; the environment still receives the real eye.
    ToArray(map->lastEye, eye);
    EnvAddModels(map->environment, eye, models);
    Step(MapStep::DrawSky);
    if (water) {
        MapWaterAddModels(map->water, models);
        Step(MapStep::DrawWater);
    }
    // Limited to the models added here, while the sky camera is the view; MapDraw handled the
    // earlier ones before it changed the view.
    SetFrustum(models, first);
}

} // namespace

// The hook is global and outlives the map, so whoever sets it must clear it with null.
void MapSetStepTrace(MapStepProc proc) {
    s_stepTrace = proc;
}

// Needs a current map. The environment moves early because shore, visibility, light and props read
// its values or the water's level later in the same call. The camera stored here is the one that
// both draws use.
void MapUpdate(float seconds, const MapPoint& eye, const MapPoint& target, const MapPoint& up,
               MapPoint* viewDir) {
    Map* map = MapGetCurrent();
    ASSERT(map);
    // Counts updates, not pictures: MapRenderOnce advances it by two.
    ++map->frameCount;
    float e[3], t[3];
    ToArray(eye, e);
    ToArray(target, t);
    MapSoundUpdate(map->sound, t);
    Step(MapStep::Sound);
    MapPoint dir = ViewDirection(map, eye, target);
    *viewDir = dir;
    float d[3];
    ToArray(dir, d);
    EnvUpdate(map->environment, map->water, seconds, t, d);
    Step(MapStep::Environment);
    ShoreUpdate(map->shore, seconds, MapWaterGetLevel(map->water), e);
    Step(MapStep::Shore);
    bool changed = false, reflection = false;
    // The water level is negated to become a z coordinate, since z decreases upwards here.
    MapVisUpdate(eye.x, eye.y, eye.z, -EnvGetWaterLevel(map->environment), &changed, &reflection);
    Step(MapStep::Visibility);
    // Only the reflection bit follows visibility; the other layer bits are kept. Both draws test
    // it.
    map->layerMask =
        reflection ? map->layerMask | MAP_LAYER_REFLECTION : map->layerMask & ~MAP_LAYER_REFLECTION;
    // Must follow MapVisUpdate, which rewrites the bitmaps on each call and would undo the fill.
    // MapRenderOnce clears the flag to get the same effect for its own frames.
    if (!(map->updateFlags & MAP_UPDATE_UPDATED)) {
        MapVisSetAllVisible();
        Step(MapStep::AllVisible);
    }
    if (!(map->updateFlags & MAP_UPDATE_SCENE_ENDED)) {
        if (GrDeviceExists())
            GrDeviceEndScene(nullptr);
        // Set even without a device, so the scene is not ended later by an update that finds one.
        map->updateFlags |= MAP_UPDATE_SCENE_ENDED;
        Step(MapStep::EndScene);
    }
    PassLight(map);
    Step(MapStep::Light);
    // A frame that rebuilt the visibility skips the terrain's tasks, except the first.
    uint32_t run = (map->updateFlags & MAP_UPDATE_UPDATED) && changed ? 0 : 1;
    if (map->terrain)
        TerrainUpdate(map->terrain, e, t, run);
    Step(MapStep::Terrain);
    PropsUpdate(map->props, e, t, EnvGetVisibleDistance(map->environment));
    Step(MapStep::Props);
    ZonesUpdate(map->zones, e, t);
    Step(MapStep::Zones);
    PlaceListener(map, eye, target, dir);
    Step(MapStep::Listener);
    // The flag is only raised here, so an unmoved camera does not withdraw an earlier move that
    // the overlays have yet to handle.
    if (!Same(eye, map->lastEye) || !Same(target, map->lastTarget) || !Same(up, map->lastUp)) {
        map->overlayCameraMoved = true;
        map->lastEye = eye;
        map->lastTarget = target;
        map->lastUp = up;
    }
    // Set late on purpose: the all-visible step and the terrain's run value above must still see
    // it clear in the first frame.
    map->updateFlags |= MAP_UPDATE_UPDATED;
    if (MapGetPref(MAP_PREF_VISIBILITY_DEBUG) == 1)
        MapVisDebugUpdate();
}

// Appends to the caller's lists without emptying them and draws from the camera of the last
// MapUpdate. The overlay list and clear may be null, but clear needs clearColor with it.
void MapDraw(float seconds, TArray<HandleRec*>* models, TArray<HandleRec*>* overlayModels,
             uint32_t* clear, uint32_t* clearColor) {
    ASSERTMSG(models, "models");
    ASSERTMSG(!clear || clearColor, "!clear || clearColor");
    Map* map = MapGetCurrent();
    ASSERT(map);
    PropsDraw(map->props, 0, seconds, map->frameCount, models, overlayModels);
    Step(MapStep::DrawProps);
    ZonesDraw(map->zones, 0, seconds, EnvGetWindSway(map->environment), map->frameCount, models);
    Step(MapStep::DrawZones);
    if (map->layerMask & MAP_LAYER_OVERLAYS) {
        MapOverlaysDraw(map, seconds, models);
        Step(MapStep::DrawOverlays);
    }
    AddTerrain(map, VIS_TYPE_MAIN, models);
    Step(MapStep::DrawTerrain);
    if (map->layerMask & MAP_LAYER_REFLECTION) {
        ShoreDraw(map->shore, models);
        Step(MapStep::DrawShore);
    }
    const bool debug = MapGetPref(MAP_PREF_VISIBILITY_DEBUG) == 1;
    if (debug)
        MapVisDebugDrawLines(models);
    PassOccluders(map);
    // Starts at 0, so models that the caller had already put in the list are included.
    SetFrustum(models, 0);
    if (overlayModels)
        SetFrustum(overlayModels, 0);
    float up[3];
    ToArray(map->lastUp, up);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Marks where the sky and water begin; the light zone below is bound to these models alone.
    uint32_t first = models->Count();
    AddSky(map, map->lastEye.z, map->lastTarget.z, up, models,
           map->layerMask & MAP_LAYER_REFLECTION);
    EnvSelectLightZone(map->environment, 2);
    if (models->Count() > first)
        GrModelsBindLightZone(models->Count() - first, models->Ptr() + first);
    // Selects zone 0 again rather than whatever was selected before the call.
    EnvSelectLightZone(map->environment, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    if (debug)
        MapVisDebugDrawImage(models);
    // Nothing beyond this point adds models; the rest only reports how to clear.
    if (!clear)
        return;
    *clear = (map->layerMask & MAP_LAYER_REFLECTION) ? 1 : 0;
    if (*clear) {
        // The colour is written only when a clear is wanted. Haze bytes 80, 80, 60 in hexadecimal
        // are packed as FF608080, the third byte landing in bits 16 to 23.
        uint8_t haze[3];
        EnvGetHazeColor(map->environment, haze);
        *clearColor = ALPHA_OPAQUE | uint32_t(haze[2]) << 16 | uint32_t(haze[1]) << 8 | haze[0];
    }
}

// The sky is always reflected; each preference step adds to it: 1 the terrain where the
// environment asks for it, 2 its choice of models, props and zones, 3 everything.
uint32_t MapReflectionContent(uint32_t preference, uint32_t waterFlags) {
    const uint32_t all = MAP_REFLECT_CALLER_MODELS | MAP_REFLECT_PROPS_ZONES | MAP_REFLECT_TERRAIN;
    // Values above 3 count as 3, and the water's flags no longer matter.
    if (preference >= 3)
        return all;
    // With terrain as bit 4, preference 1 and flags 3 give 0, while preference 2 and flags 6 give
    // 6.
    uint32_t content = 0;
    if (preference >= 1)
        content |= waterFlags & MAP_REFLECT_TERRAIN;
    if (preference >= 2)
        content |= waterFlags & (MAP_REFLECT_CALLER_MODELS | MAP_REFLECT_PROPS_ZONES);
    return content;
}

// Mirrors the last update's camera in the water plane, collects models in map->renderModels and
// lets the water render them. Returns early if no reflection is visible or the environment's water
// does not reflect.
void MapDrawReflection(float seconds, uint32_t count, HandleRec* const* models) {
    Map* map = MapGetCurrent();
    ASSERT(map);
    if (!(map->layerMask & MAP_LAYER_REFLECTION) || !EnvGetWaterReflect(map->environment))
        return;
    uint32_t flags = EnvGetWaterFlags(map->environment);
    GrTransformPush(GR_TRANSFORM_VIEW);
    float h = MapWaterGetLevel(map->water);
    // Mirroring a height z in the plane h gives 2h - z: with h at -100, an eye at -800 goes to
    // 600, which is 700 from the plane on the other side.
    const float eye[3] = {map->lastEye.x, map->lastEye.y, 2 * h - map->lastEye.z};
    const float target[3] = {map->lastTarget.x, map->lastTarget.y, 2 * h - map->lastTarget.z};
    const float up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    float point[3], ray[3];
    // Read from the view just set, so the models get the mirrored camera; the transform has to be
    // in place first.
    GrTransformScreenToWorld(point, 0, 0, 0);
    GrTransformScreenToRay(ray, 0, 0);
    ModelSetView(point, ray);
    // This list is shared with MapRenderOnce and must be empty on entry, which is why that
    // function reflects before it collects its own models.
    TArray<HandleRec*>& list = map->renderModels;
    ASSERTMSG(!list.Count(), "!map->renderModels.Count()");
    const uint32_t content = MapReflectionContent(MapGetPref(MAP_PREF_REFLECTIONS), flags);
    if (count && (content & MAP_REFLECT_CALLER_MODELS))
        list.Append(models, count);
    if (content & MAP_REFLECT_PROPS_ZONES) {
        PropsDraw(map->props, 1, seconds, map->frameCount, &list, nullptr);
        ZonesDraw(map->zones, 1, seconds, EnvGetWindSway(map->environment), map->frameCount, &list);
    }
    if (content & MAP_REFLECT_TERRAIN) {
        AddTerrain(map, VIS_TYPE_REFLECTION, &list);
        Step(MapStep::ReflectTerrain);
    }
    PassOccluders(map);
    SetFrustum(&list, 0);
    uint32_t first = list.Count();
    const float from[3] = {0, 0, 2 * h - map->lastEye.z};
    const float to[3] = {map->lastTarget.x - map->lastEye.x, map->lastTarget.y - map->lastEye.y,
                         2 * h - map->lastTarget.z};
    GrTransformIdentity(GR_TRANSFORM_VIEW); // the sky's own camera, not one on the mirror's
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, up);
    float lastEye[3];
    ToArray(map->lastEye, lastEye);
    EnvAddModels(map->environment, lastEye, &list);
    Step(MapStep::ReflectSky);
    SetFrustum(&list, first);
    MapWaterRenderReflection(map->water, &list);
    // Emptied for the next user, whose assertion expects it so.
    list.Shrink(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Renders one picture from another camera, then puts the game's camera back. It runs a full update
// for the foreign camera, the reflection, the draw and finally a second update for the saved
// camera. Both updates pass zero seconds, so no time is added.
void MapRenderOnce(const MapPoint& eye, const MapPoint& target, const MapPoint& up,
                   HandleRec* renderTarget) {
    Map* map = MapGetCurrent();
    ASSERT(map);
    // Copies, because MapUpdate overwrites these members.
    const MapPoint savedEye = map->lastEye, savedTarget = map->lastTarget, savedUp = map->lastUp;
    // Makes the update treat this as a first frame: everything is visible and the terrain's tasks
    // run.
    map->updateFlags &= ~MAP_UPDATE_UPDATED;
    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    MapPoint dir;
    MapUpdate(0, eye, target, up, &dir);
    ModelSuppressImpostors(true);
    MapDrawReflection(0, 0, nullptr);
    float e[3], d[3];
    ToArray(eye, e);
    ToArray(dir, d);
    // A reflection pass leaves the mirrored camera set for the models, so the real one is set
    // again.
    ModelSetView(e, d);
    uint32_t savedMask = map->layerMask;
    // Hides the overlays for this draw only; the mask is put back right after it.
    map->layerMask &= ~MAP_LAYER_OVERLAYS;
    uint32_t clear = 0, clearColor = 0;
    MapDraw(0, &map->renderModels, nullptr, &clear, &clearColor);
    map->layerMask = savedMask;
    ModelSuppressImpostors(false);
    TArray<HandleRec*>& list = map->renderModels;
    // Without a device nothing is rendered, but the state below is still restored.
    if (GrDeviceExists()) {
        if (renderTarget) {
            GrDeviceSetRenderTarget(nullptr, renderTarget, 1);
            GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clearColor);
            GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
            GrDeviceFlush(nullptr);
            GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        } else {
            PostProcModelList frame = {list.Ptr(), list.Count(), list.Count()};
            PostProcRender(&frame, nullptr, clear, &clearColor);
        }
    }
    // Restored before the update, so that it finds the game's camera unchanged; the cleared flag
    // makes all blocks visible again after the jump.
    map->lastEye = savedEye;
    map->lastTarget = savedTarget;
    map->lastUp = savedUp;
    map->updateFlags &= ~MAP_UPDATE_UPDATED;
    list.Shrink(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, &dir);
}
