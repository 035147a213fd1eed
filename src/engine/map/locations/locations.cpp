// The locations layer: expansion of the stored body and the load of the expanded one.
#include "engine/map/locations/locapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/map/mschunk.h"

namespace {

// Passed to SetGrowChunk for both lists in LocationsCreate.
constexpr unsigned LIST_GROWTH = 16;
// 2 pi / 256 and 65535 / 65536 as the 32-bit floats the stored codes are scaled by.
constexpr float ANGLE_STEP = 0.024543693f;
constexpr float VALUE_STEP = 0.99998474f;

// The size test stands before the loads, so a null pointer or a body under 8 bytes fails without
// being read. The reader is not moved here; both callers start theirs 8 bytes in.
bool ReadHeader(uint32_t bytes, const uint8_t* data) {
    return data && bytes >= LOCATIONS_HEADER_BYTES && LoadU32(data) == LOCATIONS_MAGIC &&
           LoadU32(data + 4) == 0;
}

bool IsListTag(uint32_t tag) {
    return tag < LOCATIONS_LISTS;
}

// One stored list record's content: the count and its points, widened.
bool ExpandList(MsReader* in, TArray<uint8_t>* dest) {
    if (!in->Has(2))
        return false;
    const uint16_t count = LoadU16(in->at);
    in->at += 2;
    // The count keeps its stored form, so its two bytes are copied from just behind the reader.
    // They are appended before any point is checked, so a body that ends early leaves them in
    // dest.
    dest->Append(in->at - 2, 2);
    for (uint32_t i = 0; i < count; ++i) {
        if (!in->Has(LOCATIONS_STRIPPED_POINT))
            return false;
        uint8_t* out = dest->Grow(LOCATIONS_POINT);
        StoreF32(out, LoadF32(in->at));
        StoreF32(out + 4, LoadF32(in->at + 4));
        // Code 128 gives pi; the highest code, 255, gives about 6.259, one step short of a full
        // turn.
        StoreF32(out + 8, float(in->at[8]) * ANGLE_STEP);
        StoreF32(out + 12, float(LoadU16(in->at + 9)) * VALUE_STEP);
        in->at += LOCATIONS_STRIPPED_POINT;
    }
    return true;
}

// Points are added to what the list already holds, so a second record with the same tag extends
// the first. On false the points read so far stay in the list, and LocationsLoad frees them with
// the layer.
bool LoadList(MsReader* in, TArray<MapLocation>* list) {
    if (!in->Has(2))
        return false;
    const uint16_t count = LoadU16(in->at);
    in->at += 2;
    // The count is not yet checked against the body, but 16 bits limit the extra room to 65535
    // points, just under 1 MB.
    list->Reserve(list->Count() + count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!in->Has(LOCATIONS_POINT))
            return false;
        list->Add(
            {LoadF32(in->at), LoadF32(in->at + 4), LoadF32(in->at + 8), LoadF32(in->at + 12)});
        in->at += LOCATIONS_POINT;
    }
    list->SetAlloc(list->Count());
    return true;
}

// Succeeds only on reaching an end record; bytes after it are not looked at.
bool LoadRecords(MsReader* in, MapLocations* locations) {
    uint32_t tag = 0, length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &in->at, in->end, &tag, &length))
        return false;
    for (;;) {
        if (tag == LOCATIONS_TAG_END)
            return true;
        // The tag test must come first, as the tag indexes lists.
        if (!IsListTag(tag) || !LoadList(in, &locations->lists[tag]))
            return false;
        // Record lengths are not used to step: the next header follows the parsed points.
        if (!MsChunkReadTag(MAP_STAGE_BLOAT, &in->at, in->end, &tag, &length))
            return false;
    }
}

} // namespace

MapLocations* LocationsCreate() {
    MapLocations* locations = new MapLocations;
    for (TArray<MapLocation>& list : locations->lists)
        list.SetGrowChunk(LIST_GROWTH);
    return locations;
}

void LocationsDestroy(MapLocations* locations) {
    ASSERTMSG(locations, "locations");
    delete locations;
}

MapLocations* LocationsLoad(uint32_t bytes, const uint8_t* data) {
    if (!ReadHeader(bytes, data))
        return nullptr;
    MsReader in = {data + LOCATIONS_HEADER_BYTES, data + bytes};
    MapLocations* locations = LocationsCreate();
    if (LoadRecords(&in, locations))
        return locations;
    LocationsDestroy(locations);
    return nullptr;
}

bool LocationsExpand(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* dest) {
    if (!ReadHeader(bytes, data))
        return false;
    dest->Append(data, LOCATIONS_HEADER_BYTES);
    MsReader in = {data + LOCATIONS_HEADER_BYTES, data + bytes};
    for (;;) {
        uint32_t tag = 0;
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &in.at, in.end, &tag, nullptr))
            return false;
        if (!IsListTag(tag) && tag != LOCATIONS_TAG_END)
            return false;
        uint32_t lengthPos = 0;
        // The length is not known yet, so 0 is written and lengthPos kept for MsChunkEnd. The end
        // record returns before that call and keeps length 0.
        MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &lengthPos, dest);
        if (tag == LOCATIONS_TAG_END)
            return true;
        if (!ExpandList(&in, dest))
            return false;
        MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    }
}

uint32_t LocationsGetCount(const MapLocations* locations, uint32_t list) {
    if (!locations || list >= LOCATIONS_LISTS)
        return 0;
    return locations->lists[list].Count();
}

const MapLocation* LocationsGetPoint(const MapLocations* locations, uint32_t list, uint32_t index) {
    // The count is 0 for a null layer or a bad list, so this one test also guards the access
    // below.
    if (index >= LocationsGetCount(locations, list))
        return nullptr;
    return locations->lists[list].Ptr() + index;
}
