// The current map of each thread (slot 5 of its context): made current whole, or not at all.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/eventapi.h"
#include "engine/map/cubemap/cubeapi.h"
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"

namespace {

constexpr uint32_t STOP_FADE_MS = 500;

Map* Current() {
    return static_cast<Map*>(PropGet(PROP_SLOT_MAP));
}

bool LineTestForSound(const SndVector* from, const SndVector* to, uint32_t flags,
                      float* hitFraction, float* second) {
    const MapPoint a = {from->x, from->y, from->z}, b = {to->x, to->y, to->z};
    return MapLineTest(&a, &b, flags, hitFraction, second);
}

} // namespace

// Maps are also loaded where no event context runs (tools, expansion tests).
bool MapIsPlayback() {
    return PropContextGet() && PropGet(PROP_SLOT_EVENT) && EventContextIsPlayback();
}

bool MapCreate(const char16_t* fileName, MsProgressProc progressProc, uintptr_t progressUser) {
    ASSERTMSG(fileName, "filename");
    MapVisReset();
    MsProgress progress(progressProc, progressUser);
    Map* map = MapLoadFile(fileName, MAP_TYPE_CLIENT, &progress);
    if (!map) {
        if (!MapIsPlayback())
            LogMsgA(2, "Creating default map");
        progress.SetFraction(0);
        map = MapCreateEmpty(MAP_TYPE_CLIENT, MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE, &progress);
        ASSERTMSG(map, "map");
    }
    if (Map* old = Current())
        MapDestroy(old);
    PropSet(PROP_SLOT_MAP, map);
    // Sound sits below the map and asks it about occlusion through these.
    SndEnvSetMapProcs(MapIsCreated, LineTestForSound);
    // Destroying the old map reset the material mode the new one set.
    ModelSetMaterialMode((map->params.flags >> MAP_LEVEL_SHIFT) >= MAP_HIGH_LEVEL);
    return true;
}

void MapDestroyCurrent() {
    SndStopAll(STOP_FADE_MS);
    if (Map* map = Current())
        MapDestroy(map);
    MapVisDebugRelease();
    PropSet(PROP_SLOT_MAP, nullptr);
}

bool MapIsCreated() {
    return Current() != nullptr;
}

Map* MapGetCurrent() {
    return Current();
}

HandleRec* MapGetCubeMap(const float point[3]) {
    Map* map = Current();
    return map && map->cubeMap ? CubeMapFindNearest(map->cubeMap, point) : nullptr;
}

void MapSetId(uint32_t id) {
    if (Map* map = Current())
        map->gameMapId = id;
}

uint32_t MapGetId() {
    Map* map = Current();
    return map ? map->gameMapId : 0;
}

void MapGetRect(float rect[4]) {
    Map* map = Current();
    for (int i = 0; i < 4; ++i)
        rect[i] = map ? map->params.rect[i] : 0.0f;
}

const MapParams* MapGetParams() {
    Map* map = Current();
    return map ? &map->params : nullptr;
}

const MapMission* MapGetMission() {
    Map* map = Current();
    return map ? &map->mission : nullptr;
}

void MapGetLoadingCamera(float eye[3], float target[3]) {
    Map* map = Current();
    ASSERTMSG(map, "map");
    MapMissionGetCamera(&map->mission, eye, target);
}
