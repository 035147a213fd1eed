// Map Parameters and Mission chunks: the map's rectangle, flags, file-bound identity, loading
// camera and mission start points.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/services/partition.h"

#include <cmath>

namespace {

// The top byte of the flags holds the level; the lower 24 bits are plain flags.
constexpr uint32_t LEVEL_SHIFT = 24;
constexpr uint32_t HIGH_LEVEL = 3;
constexpr uint32_t PARAMS_REFUSED_BYTES = 16; // a body of exactly this size is refused
// Magic 4, version 1, then eye and target as six floats: 4 + 1 + 24 = 29.
constexpr uint32_t MISSION_HEAD_BYTES = 29;
// Two 4-byte coordinates, one angle byte and a 4-byte id.
constexpr uint32_t START_RECORD_BYTES = 13;
constexpr uint32_t FREE_START_RECORD_BYTES = 8;
// A signed byte of 127 is half a turn and -127 half a turn the other way; -128 goes slightly past
// it.
constexpr double ANGLE_STEP = 3.1415927 / 127;

// The rectangle must be a real area the terrain and the partitions can hold.
bool RectIsUsable(const float rect[4]) {
    // Infinities and NaN are turned away first, so the partition's test works on finite numbers
    // only.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(rect[i]))
            return false;
    return PartitionRectFits(rect, MAP_PARTITION_TILES);
}

// Lists 0 and 1: count, then records of i32 x, i32 y, i8 angle, u32 id.
void ReadStartList(TArray<MapMissionStart>* list, const uint8_t** cursor, const uint8_t* end) {
    // Without room for a count the cursor stays put, and the next list is tried from the same
    // place.
    if (end - *cursor < 2)
        return;
    uint32_t count = LoadU16(*cursor);
    *cursor += 2;
    // A count that claims more than is left drops the whole list, with the cursor just past the
    // count. The next list is then read from there: a count of 5 needs 65 bytes, and with 1 left
    // nothing is added.
    if (uint64_t(count) * START_RECORD_BYTES > uint64_t(end - *cursor))
        return;
    for (uint32_t i = 0; i < count; ++i, *cursor += START_RECORD_BYTES) {
        const uint8_t* record = *cursor;
        MapMissionStart start = {float(LoadI32(record)), float(LoadI32(record + 4)),
                                 float(int8_t(record[8]) * ANGLE_STEP), LoadU32(record + 9)};
        list->Add(start);
    }
}

// The last list, so the cursor comes by value and is not handed back. Its records are two floats;
// angle and id are filled with 0.
void ReadFreeStartList(TArray<MapMissionStart>* list, const uint8_t* cursor, const uint8_t* end) {
    if (end - cursor < 2)
        return;
    uint32_t count = LoadU16(cursor);
    cursor += 2;
    if (!count || uint64_t(count) * FREE_START_RECORD_BYTES > uint64_t(end - cursor))
        return;
    for (uint32_t i = 0; i < count; ++i, cursor += FREE_START_RECORD_BYTES)
        list->Add({LoadF32(cursor), LoadF32(cursor + 4), 0.0f, 0});
}

} // namespace

void MapParamsDefault(MapParams* params, float width, float height) {
    // Rounded to whole chunks and multiplied back below, so a size that is not a multiple of the
    // chunk fails the assertion.
    unsigned chunksX = MathRoundToUnsigned(width / MAP_CHUNK_UNITS);
    unsigned chunksY = MathRoundToUnsigned(height / MAP_CHUNK_UNITS);
    ASSERTMSG(chunksX * MAP_CHUNK_UNITS == width, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERTMSG(chunksY * MAP_CHUNK_UNITS == height, "chunkDims.y * CHUNK_DIMS == dims.y");
    // The integer division leaves an odd chunk on the positive side: 3 chunks give -1 and 2, and a
    // single chunk runs from 0 to 1.
    params->rect[0] = -float(chunksX / 2) * MAP_CHUNK_UNITS;
    params->rect[1] = -float(chunksY / 2) * MAP_CHUNK_UNITS;
    params->rect[2] = float(chunksX - chunksX / 2) * MAP_CHUNK_UNITS;
    params->rect[3] = float(chunksY - chunksY / 2) * MAP_CHUNK_UNITS;
    params->flags = (HIGH_LEVEL << LEVEL_SHIFT) | MAP_FLAG_HIGH_LEVEL;
    // This changes a global setting, which MapParamsRead leaves alone.
    ModelSetMaterialMode(true);
    for (uint32_t& word : params->guid)
        word = 0;
}

// Everything is parsed into a local and copied out at the end, so a refused body leaves the
// caller's block as it was. The layout is magic at 0, version at 4, rectangle at 5, flags at 21
// and guid at 25.
bool MapParamsRead(MapParams* params, const char16_t* fileName, uint32_t bytes,
                   const uint8_t* data) {
    if (bytes == PARAMS_REFUSED_BYTES || !data || bytes < MAP_PARAMS_BYTES)
        return false;
    if (LoadU32(data) != MAP_PARAMS_MAGIC || data[4] != MAP_PARAMS_VERSION)
        return false;
    MapParams read;
    for (int i = 0; i < 4; ++i)
        read.rect[i] = LoadF32(data + 5 + 4 * i);
    if (!RectIsUsable(read.rect)) {
        LogMsg(2, u"Map '%s' has an unusable rectangle", fileName);
        return false;
    }
    read.flags = LoadU32(data + 21);
    // Level 0 reads as 1; the material mode is the import's to set, once the map exists.
    if (!(read.flags >> LEVEL_SHIFT))
        read.flags |= 1u << LEVEL_SHIFT;
    // The flag is derived from the level but never cleared here, so one already set in the file
    // stays at lower levels: 0x03000000 becomes 0x03000020.
    if ((read.flags >> LEVEL_SHIFT) >= HIGH_LEVEL)
        read.flags |= MAP_FLAG_HIGH_LEVEL;
    // The hash below starts one character in, which needs a name of at least one character.
    ASSERTMSG(fileName && fileName[0], "filename[0]");
    // The stored guid is mixed with a hash of the name as passed, path included, so the same bytes
    // under two names get two identities.
    uint32_t hash = (StrHashI(fileName + 1) * 2) ^ StrHashI(fileName);
    for (int i = 0; i < 4; ++i)
        read.guid[i] = LoadU32(data + 25 + 4 * i) ^ hash;
    *params = read;
    return true;
}

// Leaves one zero start in each list, so index 0 can be fetched before a mission is read.
// MapMissionRead clears these again.
void MapMissionInit(MapMission* mission) {
    for (TArray<MapMissionStart>& list : mission->starts) {
        list.SetGrowChunk(16);
        list.Clear();
        list.Add({0.0f, 0.0f, 0.0f, 0});
    }
    const float eye[3] = {0, 0, -7000};
    const float target[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        mission->eye[i] = eye[i];
        mission->target[i] = target[i];
    }
}

// Only a bad head is refused, and then the mission is untouched. Past the head the result is true
// even if lists are cut short; those stay empty.
bool MapMissionRead(MapMission* mission, uint32_t bytes, const uint8_t* data) {
    if (!data || bytes < MISSION_HEAD_BYTES || LoadU32(data) != MAP_MISSION_MAGIC ||
        data[4] != MAP_MISSION_VERSION)
        return false;
    for (int i = 0; i < 3; ++i) {
        mission->eye[i] = LoadF32(data + 5 + 4 * i);
        mission->target[i] = LoadF32(data + 17 + 4 * i);
    }
    for (TArray<MapMissionStart>& list : mission->starts)
        list.Clear();
    const uint8_t* cursor = data + MISSION_HEAD_BYTES;
    const uint8_t* end = data + bytes;
    // The lists are stored back to back without offsets, so they must be read in this order, each
    // starting where the one before left the cursor.
    ReadStartList(&mission->starts[0], &cursor, end);
    ReadStartList(&mission->starts[1], &cursor, end);
    ReadFreeStartList(&mission->starts[2], cursor, end);
    return true;
}

void MapMissionGetCamera(const MapMission* mission, float eye[3], float target[3]) {
    for (int i = 0; i < 3; ++i) {
        eye[i] = mission->eye[i];
        target[i] = mission->target[i];
    }
}

// An index past the end gives null, while a bad type is a programming error. The pointer goes into
// the list itself, so it must not be kept across MapMissionInit or MapMissionRead, which clear the
// lists.
const MapMissionStart* MapMissionGetStart(const MapMission* mission, uint32_t type,
                                          uint32_t index) {
    ASSERTMSG(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    const TArray<MapMissionStart>& list = mission->starts[type];
    return index < list.Count() ? &list[index] : nullptr;
}

uint32_t MapMissionGetStartCount(const MapMission* mission, uint32_t type) {
    ASSERTMSG(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    return mission->starts[type].Count();
}
