// The map's fixed point lights: one graphics light per record of the Light body, kept until
// the map goes. The body is outside data: its size is checked whole before any light is made.
#include "base/rtl/bytes.h"
#include "engine/gr/grlight.h"
#include "engine/map/mapint.h"

namespace {

constexpr unsigned RECORD_GROWTH = 9;
constexpr unsigned HANDLE_GROWTH = 64;
constexpr uint32_t HEADER_BYTES = 7; // magic, version, count
// The intensity code runs 0..255 over -30 .. 29.765625.
constexpr float INTENSITY_STEP = 0.234375f;
constexpr float INTENSITY_BASE = -30.0f;

MapLightRec ReadRecord(const uint8_t* at) {
    MapLightRec rec;
    rec.x = float(LoadI32(at));
    rec.y = float(LoadI32(at + 4));
    rec.z = float(LoadI32(at + 8));
    rec.nearDist = float(LoadU32(at + 12));
    rec.farDist = float(LoadU32(at + 16));
    rec.color[0] = at[20];
    rec.color[1] = at[21];
    rec.color[2] = at[22];
    rec.intensity = float(at[23]) * INTENSITY_STEP + INTENSITY_BASE;
    return rec;
}

} // namespace

MapLight* MapLightCreate() {
    MapLight* light = new MapLight;
    light->records.SetGrowChunk(RECORD_GROWTH);
    light->handles.SetGrowChunk(HANDLE_GROWTH);
    return light;
}

void MapLightDestroy(MapLight* light) {
    if (!light)
        return;
    for (HandleRec* handle : light->handles)
        if (handle)
            HandleClose(handle);
    delete light;
}

uint32_t MapLightAdd(MapLight* light, const MapLightRec& rec) {
    const uint32_t index = light->records.Add(rec);
    HandleRec* handle = GrLightCreate(GR_LIGHT_OMNI, rec.color, rec.intensity);
    light->handles.Add(handle);
    GrLightSetColor(handle, rec.color, rec.intensity);
    const float position[3] = {rec.x, rec.y, rec.z};
    GrLightSetPosition(handle, position, 0);
    GrLightSetRange(handle, rec.nearDist, rec.farDist);
    return index;
}

bool MapLightRead(MapLight* light, uint32_t bytes, const uint8_t* data) {
    if (!data || bytes < HEADER_BYTES - 2 || LoadU32(data) != MAP_LIGHT_MAGIC ||
        data[4] != MAP_LIGHT_VERSION)
        return false;
    if (bytes < HEADER_BYTES)
        return false;
    const uint32_t count = LoadU16(data + 5);
    if (uint64_t(count) * MAP_LIGHT_RECORD_BYTES > bytes - HEADER_BYTES)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        MapLightAdd(light, ReadRecord(data + HEADER_BYTES + i * MAP_LIGHT_RECORD_BYTES));
    return true;
}
