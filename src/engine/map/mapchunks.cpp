// The chunk-type table: each chunk type's display name and its layer's create, destroy, load
// and expand handlers, and the chunk lists of the map types. Loads run at the bloated stage.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/cubemap/cubeapi.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapint.h"
#include "engine/map/occluders/occapi.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/shore/shoreapi.h"
#include "engine/map/sight/sightapi.h"
#include "engine/map/sound/mapsndapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonesapi.h"

namespace {

constexpr const char* BAD_STAGE = "No valid case for switch variable 'stage'";

// Load handlers with a named stage parameter call this first and so accept MAP_STAGE_BLOAT alone.
// The Header, Water, Map Parameters and Light loads leave the parameter unnamed and run at
// whatever stage they are given.
void RequireBloated(uint32_t stage) {
    ASSERTMSG(stage == MAP_STAGE_BLOAT, BAD_STAGE);
}

// A load whose layer refuses the map type: logged, the chunk fails.
bool Refuse(const char* text) {
    // The text is passed as an argument to "%s", so a percent sign in it is printed and not taken
    // as a format.
    LogMsgA(2, "%s", text);
    // The fixed result lets a handler log and fail in one statement: return Refuse(...).
    return false;
}

// The destroy handler of a layer held in one field of the map.
template <class T, T* Map::*Field, void (*Destroy)(T*), bool BloatedOnly = false>
void DestroyLayer(uint32_t stage, Map* map) {
    // BloatedOnly is set in the table for Environment, Collision, Light, Sound, CubeMap and
    // Occluders; the other layers destroyed through this template accept any stage.
    if (BloatedOnly)
        RequireBloated(stage);
    // The layer has to exist. VisData may be absent, which is why it has a destroy handler of its
    // own instead of this template.
    ASSERTMSG(map->*Field, "map->layer");
    Destroy(map->*Field);
    // The create and load handlers of these layers assert that their field is null, so without
    // this reset the map could not take a new layer, and the field would point at a destroyed
    // object.
    map->*Field = nullptr;
}

// An empty body leaves dest untouched, and data is not looked at when bytes is 0.
void AppendBytes(TArray<uint8_t>* dest, uint32_t bytes, const uint8_t* data) {
    if (bytes)
        dest->Append(data, bytes);
}

// Header.

bool HeaderLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                const char16_t*, MsProgress*, Map*) {
    // The size test comes first so that a short body is not read past its end. A short body or a
    // wrong magic fails without a log line; a wrong version further down is logged with both
    // numbers.
    if (bytes < MAP_HEADER_BYTES || LoadU32(data) != MAP_HEADER_MAGIC)
        return false;
    // The version sits right after the four magic bytes. It must match exactly: an older one is
    // refused just as a newer one is.
    uint32_t version = LoadU32(data + 4);
    if (version == MAP_HEADER_VERSION)
        return true;
    LogMsgA(2, "Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
    return false;
}

// Terrain.

void TerrainRowCreate(float, float, uint32_t type, uint32_t, MsProgress*, Map* map) {
    // The params row has to run before this one, because the rectangle and flags of the new
    // terrain come from map->params.
    ASSERTMSG(type == MAP_TYPE_CLIENT, "Client cannot create server maps");
    ASSERT(!map->terrain);
    map->terrain = TerrainCreate(map->params.rect, map->params.flags);
    // Zones and terrain are separate layers that are linked by hand. The client and edit lists
    // name zones before terrain, so the later of the two makes the link; a map without zones skips
    // it.
    if (map->zones)
        ZonesSetTerrain(map->zones, map->terrain);
}

// Imports a bloated terrain body for a client map and links it to the zones, as TerrainRowCreate
// does for an empty one. The type and size tests come before the import, so a refused chunk leaves
// map->terrain null.
bool TerrainRowLoad(uint32_t stage, const char16_t*, uint32_t type, uint32_t bytes,
                    const uint8_t* data, const char16_t* deps, MsProgress* progress, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->terrain);
    if (type == MAP_TYPE_SERVER)
        return Refuse("Clients cannot create server maps");
    // Only client maps have terrain; a body-less chunk (names only) has nothing to import.
    if (type != MAP_TYPE_CLIENT || !bytes)
        return false;
    map->terrain =
        TerrainCreateFromData(map->params.rect, map->params.flags, bytes, data, deps, progress);
    if (!map->terrain)
        return false;
    if (map->zones)
        ZonesSetTerrain(map->zones, map->terrain);
    return true;
}

// Turns a raw terrain body into its bloated form in dest, then builds a terrain from that result
// and keeps it in state, where PathRowExpand needs it. For a destination stage other than
// MAP_STAGE_BLOAT it succeeds with dest untouched, which has the chunk copied as it is; the other
// expand handlers here start with the same test.
bool TerrainRowExpand(uint32_t dstStage, uint32_t type, uint32_t bytes, const uint8_t* data,
                      const char16_t* deps, MapBloatState* state, MsProgress* progress,
                      TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_EDIT_BLOATED)
        return Refuse("Clients cannot bloat server maps");
    if (!bytes)
        return false;
    // Bloating and the trial import each take half of this chunk's progress.
    progress->BeginTask(0.5f);
    bool ok = TerrainBloat(state->params.rect, bytes, data, progress, dest);
    // The task is closed before ok is tested, so a failed bloat does not leave it open on the
    // progress object.
    progress->EndTask();
    if (!ok)
        return false;
    progress->BeginTask(0.5f);
    TerrainSetExpanding(true); // as on the downloader's thread: no textures for an expansion
    // The input is the whole of dest, the bloated bytes, and not the raw body in data. The import
    // therefore also proves that the result can be read back.
    state->terrain = TerrainCreateFromData(state->params.rect, state->params.flags, dest->Count(),
                                           dest->Ptr(), deps, progress);
    // The switch takes no terrain argument, so it is turned off again right after the call,
    // whether or not the import gave a terrain.
    TerrainSetExpanding(false);
    progress->EndTask();
    // The same link as in a loaded map, here between the two temporary layers of the expansion. It
    // depends on the zones having been expanded before the terrain.
    if (state->terrain && state->zones)
        ZonesSetTerrain(state->zones, state->terrain);
    return state->terrain != nullptr;
}

// Zones.

void ZonesRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->zones);
    map->zones = ZonesCreate(map->params.rect, map->params.flags);
    ASSERTMSG(map->zones, "map->zones");
}

// A failed import stores null, so the field holds nothing that would need destroying. Most layer
// loads here share this pattern: assert the field is empty, import into it, report whether it is
// set.
bool ZonesRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                  const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->zones);
    map->zones = ZonesImport(map->params.rect, map->params.flags, bytes, data, deps);
    return map->zones != nullptr;
}

// Bloats the zones into dest, then imports them from there into state->zones for the terrain, path
// and sight expansions. Those accept null zones, but a failed import still fails this chunk.
bool ZonesRowExpand(uint32_t dstStage, uint32_t, uint32_t bytes, const uint8_t* data,
                    const char16_t* deps, MapBloatState* state, MsProgress*,
                    TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (!ZonesBloat(state->params.rect, state->params.flags, bytes, data, dest))
        return false;
    ZonesSetExpanding(true); // as the expansion's terrain: no atlas, no models
    state->zones =
        ZonesImport(state->params.rect, state->params.flags, dest->Count(), dest->Ptr(), deps);
    // Cleared before the result is looked at, so the switch does not stay on after a failed
    // import.
    ZonesSetExpanding(false);
    return state->zones != nullptr;
}

// Props.

void PropsRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->props);
    map->props = PropsCreate(map->params.rect);
    ASSERTMSG(map->props, "map->props");
}

// The type test stands before the import, so a map of another type leaves map->props null.
bool PropsRowLoad(uint32_t stage, const char16_t*, uint32_t type, uint32_t bytes,
                  const uint8_t* data, const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->props);
    if (type != MAP_TYPE_CLIENT)
        return Refuse("Only clients can bloat client maps");
    map->props = PropsImport(map->params.rect, bytes, data, deps, 0);
    return map->props != nullptr;
}

// Bloats the props into dest and imports them into state->props. PathRowExpand and SightRowExpand
// both fail without them, so this row has to run before those two.
bool PropsRowExpand(uint32_t dstStage, uint32_t type, uint32_t bytes, const uint8_t* data,
                    const char16_t* deps, MapBloatState* state, MsProgress* progress,
                    TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (type == MAP_TYPE_SERVER)
        return Refuse("Only servers can bloat server maps");
    progress->BeginTask(0.9f);
    bool ok = PropsBloat(bytes, data, deps, progress, dest);
    progress->EndTask();
    // The second task is opened and closed even when the bloat failed, so the shares 0.9 and 0.1
    // add up to the whole chunk on either outcome. Only the import inside it is skipped.
    progress->BeginTask(0.1f);
    if (ok)
        state->props = PropsImport(state->params.rect, dest->Count(), dest->Ptr(), deps, 1);
    progress->EndTask();
    return ok && state->props;
}

// Water.

void WaterRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->water);
    map->water = MapWaterCreate();
    ASSERTMSG(map->water, "map->water");
}

// EnvRowLoad hands map->water to the environment import, so the water chunk has to be loaded
// before the environment for it to be found.
bool WaterRowLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                  const char16_t* deps, MsProgress*, Map* map) {
    ASSERT(!map->water);
    map->water = MapWaterRead(bytes, data, deps);
    return map->water != nullptr;
}

// Mission.

void MissionRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    // The mission is a value inside the map, not a pointer to a layer, so its table row has no
    // destroy handler and nothing asserts that it is empty.
    MapMissionInit(&map->mission);
}

bool MissionRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                    const char16_t*, MsProgress*, Map* map) {
    RequireBloated(stage);
    return MapMissionRead(&map->mission, bytes, data);
}

// Path.

void PathRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->path);
    // A new path starts at the origin; PathCreate gets the map's guid, which the params row must
    // have set by then.
    const float start[2] = {0.0f, 0.0f};
    map->path = PathCreate(map->params.guid, 1, start);
    ASSERTMSG(map->path, "map->path");
}

bool PathRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                 const char16_t*, MsProgress* progress, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->path);
    map->path = PathCreateFromData(map->params.guid, bytes, data, progress);
    return map->path != nullptr;
}

// Computes the bloated path from layers that earlier rows left in state. Unlike terrain, zones and
// props it stores nothing there, as no other expand handler reads a path.
bool PathRowExpand(uint32_t dstStage, uint32_t type, uint32_t bytes, const uint8_t* data,
                   const char16_t*, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (type == MAP_TYPE_SERVER)
        return Refuse("Only servers can bloat server maps");
    // Terrain and props are required. Zones and collision are handed on as they are, null
    // included, so their absence does not stop the chunk here.
    if (!state->terrain || !state->props)
        return false;
    // The level is taken from the bits of flags at MAP_LEVEL_SHIFT and above; the full flags are
    // passed as well.
    return PathBloat(state->params.flags >> MAP_LEVEL_SHIFT, state->params.rect,
                     state->params.flags, bytes, data, state->terrain, state->props, state->zones,
                     state->collision, progress, dest);
}

// Environment.

void EnvRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->environment);
    ASSERTMSG(map->terrain, "map->terrain");
    map->environment = EnvCreate(map->params.rect);
}

// Imports the environment with what it borrows from other layers: the terrain's heights and the
// water. Both are optional, but they are looked up at this moment, so terrain and water loaded
// later would not reach it.
bool EnvRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->environment);
    // This lives on the stack, so the pointer given to EnvImport is good for that call and not
    // beyond it.
    EnvHeights heights;
    if (map->terrain) {
        // There is one more height than dims on each axis: a terrain of 32 by 64 gives 33 by 65
        // heights. The lambda captures nothing and gets the terrain back through its untyped
        // pointer, which must therefore be a TerrainObject.
        const TrnDims dims = TerrainGetDims(map->terrain);
        heights = {dims.x + 1, dims.y + 1, map->terrain, [](const void* t, uint32_t x, uint32_t y) {
                       return TerrainGetHeight(static_cast<const TerrainObject*>(t), x, y);
                   }};
    }
    map->environment = EnvImport(map->params.rect, bytes, data, deps,
                                 map->terrain ? &heights : nullptr, map->water);
    // The zones get the environment here and the terrain in the terrain row, so they must exist
    // before either.
    if (map->environment && map->zones)
        ZonesSetEnvironment(map->zones, map->environment);
    return map->environment != nullptr;
}

// Locations.

void LocationsRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->locations);
    map->locations = LocationsCreate();
    ASSERTMSG(map->locations, "map->locations");
}

bool LocationsRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes,
                      const uint8_t* data, const char16_t*, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->locations);
    map->locations = LocationsLoad(bytes, data);
    return map->locations != nullptr;
}

// The expanded locations go to dest alone. Nothing is kept in state, because no other expand
// handler needs them.
bool LocationsRowExpand(uint32_t dstStage, uint32_t type, uint32_t bytes, const uint8_t* data,
                        const char16_t*, MapBloatState*, MsProgress*, TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (type == MAP_TYPE_SERVER)
        return Refuse("Only servers can bloat server maps");
    return LocationsExpand(bytes, data, dest);
}

// Map Parameters.

void ParamsRowCreate(float width, float height, uint32_t, uint32_t, MsProgress*, Map* map) {
    // This fills the rectangle, guid and flags that the other create handlers read, so it has to
    // run before them. The width and height arguments are used by this handler alone.
    MapParamsDefault(&map->params, width, height);
}

bool ParamsRowLoad(uint32_t, const char16_t* fileName, uint32_t, uint32_t bytes,
                   const uint8_t* data, const char16_t*, MsProgress*, Map* map) {
    return MapParamsRead(&map->params, fileName, bytes, data);
}

// Parameters have the same form at both stages, so the body is appended unchanged. The read into
// state is for the other rows: the terrain, zones, props, path and sight expansions take their
// rectangle or flags from state->params.
bool ParamsRowExpand(uint32_t dstStage, uint32_t, uint32_t bytes, const uint8_t* data,
                     const char16_t*, MapBloatState* state, MsProgress*, TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    AppendBytes(dest, bytes, data);
    // An expand handler is given no file name, so this text goes in its place.
    MapParamsRead(&state->params, u"FILT", bytes, data);
    return true;
}

// Collision.

void CollisionRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->collision);
    map->collision = CollisionCreate();
}

// The third argument is 0 here and 1 in CollisionRowExpand, where the collision is really used, by
// the path expansion.
bool CollisionRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes,
                      const uint8_t* data, const char16_t*, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->collision);
    map->collision = CollisionCreateFromData(bytes, data, 0); // the client does not read the body
    return true;
}

// Collision data is the same at both stages: the body is appended as it is and also built into
// state->collision for PathRowExpand. An empty body appends nothing.
bool CollisionRowExpand(uint32_t dstStage, uint32_t type, uint32_t bytes, const uint8_t* data,
                        const char16_t*, MapBloatState* state, MsProgress*, TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_EDIT_BLOATED)
        return Refuse("Cannot bloat server collision data");
    AppendBytes(dest, bytes, data);
    state->collision = CollisionCreateFromData(bytes, data, 1);
    return state->collision != nullptr;
}

// Light.

void LightRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->light);
    map->light = MapLightCreate();
}

// Light is read into a layer that already exists, whereas the other layers come out of their
// import. The field is therefore set before success is known and has to be undone by hand on
// failure.
bool LightRowLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                  const char16_t*, MsProgress*, Map* map) {
    ASSERT(!map->light);
    map->light = MapLightCreate();
    if (MapLightRead(map->light, bytes, data))
        return true;
    // The import's clean-up skips the failing entry, so its empty layer goes here.
    MapLightDestroy(map->light);
    map->light = nullptr;
    return false;
}

// Shore.

void ShoreRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->shore);
    map->shore = ShoreCreate(map->params.rect);
    ASSERTMSG(map->shore, "map->shore");
}

bool ShoreRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                  const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->shore);
    map->shore = ShoreImport(map->params.rect, bytes, data, deps);
    return map->shore != nullptr;
}

// Sight.

void SightRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->sight);
    map->sight = SightCreate(map->params.guid, map->params.rect);
    ASSERTMSG(map->sight, "map->sight");
}

bool SightRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                  const char16_t*, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->sight);
    map->sight = SightImport(map->params.guid, map->params.rect, bytes, data);
    return map->sight != nullptr;
}

// Needs the expanded props and takes zones if there are any, so the props row must have run before
// it. Terrain and collision play no part, unlike in PathRowExpand.
bool SightRowExpand(uint32_t dstStage, uint32_t type, uint32_t bytes, const uint8_t* data,
                    const char16_t*, MapBloatState* state, MsProgress* progress,
                    TArray<uint8_t>* dest) {
    if (dstStage != MAP_STAGE_BLOAT)
        return true;
    if (type == MAP_TYPE_SERVER)
        return Refuse("Only servers can bloat server maps");
    if (!state->props)
        return false;
    return SightBloat(state->params.rect, state->params.flags, bytes, data, state->props,
                      state->zones, progress, dest);
}

// Sound.

void SoundRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->sound);
    // The sound layer is created from the environment, so the environment row must come first.
    // SoundRowLoad has no such need.
    ASSERTMSG(map->environment, "map->environment");
    map->sound = MapSoundCreate(map->params.rect, map->environment);
}

bool SoundRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                  const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->sound);
    map->sound = MapSoundImport(map->params.rect, bytes, data, deps);
    return map->sound != nullptr;
}

// CubeMap.

void CubeRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->cubeMap);
    map->cubeMap = CubeMapCreate();
}

bool CubeRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                 const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->cubeMap);
    map->cubeMap = CubeMapImport(bytes, data, deps);
    return map->cubeMap != nullptr;
}

// VisData: optional, so a map without the chunk simply has none.

void VisRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map*) {}

// Accepts a map without the layer, where DestroyLayer would assert, and may be called twice since
// the field is reset.
void VisRowDestroy(uint32_t, Map* map) {
    if (map->visData)
        MapVisDataDestroy(map->visData);
    map->visData = nullptr;
}

bool VisRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const uint8_t* data,
                const char16_t*, MsProgress*, Map* map) {
    RequireBloated(stage);
    map->visData = MapVisDataRead(map->params.rect, bytes, data);
    // Success does not depend on what was read: a null visData is a valid state that VisRowDestroy
    // allows for.
    return true;
}

// Occluders.

void OccludersRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->occluders);
    map->occluders = OccludersCreate();
}

bool OccludersRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes,
                      const uint8_t* data, const char16_t* deps, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->occluders);
    map->occluders = OccludersImport(bytes, data, deps);
    return map->occluders != nullptr;
}

// PathEngine.

void PathEngineRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    ASSERT(!map->pathEngine);
    map->pathEngine = PathEngineCreate();
    ASSERTMSG(map->pathEngine, "map->pathEngine");
}

bool PathEngineRowLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes,
                       const uint8_t* data, const char16_t*, MsProgress*, Map* map) {
    RequireBloated(stage);
    ASSERT(!map->pathEngine);
    map->pathEngine = PathEngineCreateFromData(bytes, data);
    return map->pathEngine != nullptr;
}

// Lets the PathEngine chunk pass an expansion for any stage and map type without looking at its
// body.
bool CopyThrough(uint32_t, uint32_t, uint32_t, const uint8_t*, const char16_t*, MapBloatState*,
                 MsProgress*, TArray<uint8_t>*) {
    return true; // nothing appended: the driver copies the chunk
}

// Each row gives name, create, destroy, load and expand, and its position is the chunk type, as
// MapGetChunkInfo indexes by it. Rows without handlers keep their place so that later types keep
// their numbers. Mission and Map Parameters are stored in the map by value and so have no destroy
// handler.
const MapChunkInfo s_chunkInfo[] = {
    {"Header", nullptr, nullptr, HeaderLoad, nullptr},
    {"Editor (old)", nullptr, nullptr, nullptr, nullptr},
    {"Terrain", TerrainRowCreate, DestroyLayer<TerrainObject, &Map::terrain, TerrainDestroy>,
     TerrainRowLoad, TerrainRowExpand},
    {"Zones", ZonesRowCreate, DestroyLayer<Zones, &Map::zones, ZonesDestroy>, ZonesRowLoad,
     ZonesRowExpand},
    {"Props", PropsRowCreate, DestroyLayer<Props, &Map::props, PropsDestroy>, PropsRowLoad,
     PropsRowExpand},
    {"Obsolete (1)", nullptr, nullptr, nullptr, nullptr},
    {"Water", WaterRowCreate, DestroyLayer<MapWater, &Map::water, MapWaterDestroy>, WaterRowLoad,
     nullptr},
    {"Mission", MissionRowCreate, nullptr, MissionRowLoad, nullptr},
    {"Path", PathRowCreate, DestroyLayer<Path, &Map::path, PathDestroy>, PathRowLoad,
     PathRowExpand},
    {"Environment", EnvRowCreate, DestroyLayer<Environment, &Map::environment, EnvDestroy, true>,
     EnvRowLoad, nullptr},
    {"Locations", LocationsRowCreate, DestroyLayer<MapLocations, &Map::locations, LocationsDestroy>,
     LocationsRowLoad, LocationsRowExpand},
    {"Obsolete (2)", nullptr, nullptr, nullptr, nullptr},
    {"Map Parameters", ParamsRowCreate, nullptr, ParamsRowLoad, ParamsRowExpand},
    {"Editor", nullptr, nullptr, nullptr, nullptr},
    {"Collision", CollisionRowCreate,
     DestroyLayer<MapCollision, &Map::collision, CollisionDestroy, true>, CollisionRowLoad,
     CollisionRowExpand},
    {"Light", LightRowCreate, DestroyLayer<MapLight, &Map::light, MapLightDestroy, true>,
     LightRowLoad, nullptr},
    {"Shore", ShoreRowCreate, DestroyLayer<Shore, &Map::shore, ShoreDestroy>, ShoreRowLoad,
     nullptr},
    {"Sight", SightRowCreate, DestroyLayer<Sight, &Map::sight, SightDestroy>, SightRowLoad,
     SightRowExpand},
    {"Sound", SoundRowCreate, DestroyLayer<MapSound, &Map::sound, MapSoundDestroy, true>,
     SoundRowLoad, nullptr},
    {"CubeMap", CubeRowCreate, DestroyLayer<CubeMap, &Map::cubeMap, CubeMapDestroy, true>,
     CubeRowLoad, nullptr},
    {"VisData", VisRowCreate, VisRowDestroy, VisRowLoad, nullptr},
    {"Occluders", OccludersRowCreate,
     DestroyLayer<Occluders, &Map::occluders, OccludersDestroy, true>, OccludersRowLoad, nullptr},
    {"PathEngine", PathEngineRowCreate,
     DestroyLayer<PathEngine, &Map::pathEngine, PathEngineDestroy>, PathEngineRowLoad, CopyThrough},
};
// This checks the number of rows, not their order: a new row has to go at the index of its
// MAP_CHUNK_ value.
static_assert(sizeof(s_chunkInfo) / sizeof(s_chunkInfo[0]) == MAP_CHUNK_TYPES);

// The order fits what the handlers need from each other: params before all layers, zones before
// terrain, terrain and water before environment, environment before sound, and props, zones,
// collision and terrain before path. Keep these pairs in order when adding an entry.
const MapChunkEntry s_clientChunks[] = {
    {MAP_CHUNK_HEADER, 0},     {MAP_CHUNK_PARAMS, 0},      {MAP_CHUNK_PROPS, 0},
    {MAP_CHUNK_ZONES, 0},      {MAP_CHUNK_COLLISION, 0},   {MAP_CHUNK_CUBEMAP, 0},
    {MAP_CHUNK_TERRAIN, 0},    {MAP_CHUNK_MISSION, 0},     {MAP_CHUNK_WATER, 0},
    {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0}, {MAP_CHUNK_LOCATIONS, 0},
    {MAP_CHUNK_LIGHT, 0},      {MAP_CHUNK_SHORE, 0},       {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_SOUND, 0},      {MAP_CHUNK_VISDATA, 0},     {MAP_CHUNK_OCCLUDERS, 0},
    {MAP_CHUNK_PATHENGINE, 0},
};

// The client order again, with the old editor chunk after the params and the editor chunk at the
// end; neither of those two has handlers in the table.
const MapChunkEntry s_editChunks[] = {
    {MAP_CHUNK_HEADER, 0},    {MAP_CHUNK_PARAMS, 0},     {MAP_CHUNK_EDITOR_OLD, 0},
    {MAP_CHUNK_PROPS, 0},     {MAP_CHUNK_ZONES, 0},      {MAP_CHUNK_COLLISION, 0},
    {MAP_CHUNK_CUBEMAP, 0},   {MAP_CHUNK_TERRAIN, 0},    {MAP_CHUNK_MISSION, 0},
    {MAP_CHUNK_WATER, 0},     {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0},
    {MAP_CHUNK_LOCATIONS, 0}, {MAP_CHUNK_LIGHT, 0},      {MAP_CHUNK_SHORE, 0},
    {MAP_CHUNK_SIGHT, 0},     {MAP_CHUNK_SOUND, 0},      {MAP_CHUNK_VISDATA, 0},
    {MAP_CHUNK_OCCLUDERS, 0}, {MAP_CHUNK_PATHENGINE, 0}, {MAP_CHUNK_EDITOR, 0},
};

// A server map leaves out zones, collision, environment and the other layers not named here. Being
// listed does not make a chunk loadable: the terrain and props loads refuse MAP_TYPE_SERVER.
const MapChunkEntry s_serverChunks[] = {
    {MAP_CHUNK_HEADER, 0},
    {MAP_CHUNK_PARAMS, 0},
    {MAP_CHUNK_PROPS, MAP_ENTRY_NO_DEPS},
    {MAP_CHUNK_TERRAIN, MAP_ENTRY_NO_DEPS},
    {MAP_CHUNK_MISSION, 0},
    {MAP_CHUNK_PATH, 0},
    {MAP_CHUNK_LOCATIONS, 0},
    {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_PATHENGINE, 0},
};

// Takes the array by reference, so a plain pointer does not compile and the count follows the
// list: s_serverChunks gives 9.
template <size_t N> constexpr uint32_t Count(const MapChunkEntry (&)[N]) {
    return uint32_t(N);
}

// Indexed by map type. The second and fourth rows share the edit list and differ in the stage
// alone, raw against bloated.
const MapTypeInfo s_typeInfo[MAP_TYPES] = {
    {s_clientChunks, Count(s_clientChunks), MAP_STAGE_BLOAT, 3},
    {s_editChunks, Count(s_editChunks), MAP_STAGE_RAW, 1},
    {s_serverChunks, Count(s_serverChunks), MAP_STAGE_BLOAT, 1},
    {s_editChunks, Count(s_editChunks), MAP_STAGE_BLOAT, 1},
};

} // namespace

// The reference is to a constant table and stays valid for the whole run. An index past the table
// is a caller's error, caught by the assert and not reported as a result.
const MapChunkInfo& MapGetChunkInfo(uint32_t chunkType) {
    ASSERTMSG(chunkType < MAP_CHUNK_TYPES, "ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[chunkType];
}

const MapTypeInfo& MapGetTypeInfo(uint32_t type) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    return s_typeInfo[type];
}

const char* MapChunkName(uint32_t chunkType) {
    return MapGetChunkInfo(chunkType).name;
}

// Packs three numbers into one id: the base id in the bits below MAP_TYPE_SHIFT, the part above
// it, and the stage in the top four bits, so stage 1 adds 0x10000000. The part has to end below
// bit 28, or it would run into the stage.
uint32_t MapChunkId(uint32_t baseId, uint32_t part, uint32_t stage) {
    ASSERTMSG(baseId < (1u << MAP_TYPE_SHIFT), "baseId < (1 << TYPE_SHIFT)");
    ASSERTMSG(stage < 16, "stage < 16");
    return baseId | part << MAP_TYPE_SHIFT | stage << 28;
}
