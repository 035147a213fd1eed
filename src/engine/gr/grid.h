// Device id objects: every graphics object a back end mirrors carries a small id, unique
// within its id type, by which command records and callbacks name it. One id manager per type
// hands ids out last-released-first; the held-id records remember per device which objects
// its back-end context holds, so that a release is queued only for devices that were told to
// hold the object. The id managers are the only locked structures of the core; the held
// records and preload sets belong to the game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "base/rtl/handle.h"
#include "engine/gr/grddi.h"

// Access keys of the graphics handle kinds.
constexpr uint32_t GR_KEY_DEVICE = HandleKey("grdv");
constexpr uint32_t GR_KEY_MATERIAL = HandleKey("grmt");
constexpr uint32_t GR_KEY_PROGRAM = HandleKey("grmp");
constexpr uint32_t GR_KEY_MODEL = HandleKey("grmd");
constexpr uint32_t GR_KEY_GEOMETRY = HandleKey("grgm"); // geosets, dynasets and effects
constexpr uint32_t GR_KEY_TEXTURE = HandleKey("grtx");  // 2-D and cube textures
constexpr uint32_t GR_KEY_TEXTURE_SHEET = HandleKey("grts");
constexpr uint32_t GR_KEY_FONT = HandleKey("grfo");
constexpr uint32_t GR_KEY_LIGHT = HandleKey("grlt");
constexpr uint32_t GR_KEY_LIGHT_ZONE = HandleKey("grlz");
constexpr uint32_t GR_KEY_PERF_GRAPH = HandleKey("grpg");

// Base of every id object. Construction takes an id of the type (DDI_IDS: none); the base
// destructor, the last step of every derived one, queues the releases and frees the id.
class IGrIdObject : public CHandleObject {
public:
    explicit IGrIdObject(uint32_t type);
    ~IGrIdObject() override;
    void AssignId(uint32_t type); // an object made without an id takes one
    void ReleaseId();             // queues the releases and frees the id; none afterwards

    // A change render batching must see takes a new stamp; no two objects ever share one, so
    // a stamp compared equal also proves the object is the one it was.
    void Touch();

    uint32_t m_id;   // DDI_INVALID_ID exactly when m_type is DDI_IDS
    uint32_t m_type; // id type below DDI_IDS, or DDI_IDS
    uint64_t m_stamp;
};

// Ids of one type: entry 0 is a permanent null, so ids start at 1.
class IdMgr {
public:
    IdMgr();
    uint32_t Allocate(IGrIdObject* object); // the last released id first, else a new one
    void Release(uint32_t id);              // the id must hold an object
    IGrIdObject* Lookup(uint32_t id);       // null for id 0; a released id is fatal
    bool Contains(uint32_t id);             // within the table and holding an object

private:
    TArray<IGrIdObject*> m_refArray;
    TArray<uint32_t> m_freeList;
    CCritSect m_lock;
};

uint64_t IGrNextStamp(); // never 0
// The last stamp handed out: unchanged exactly while no object took a stamp, so a render call
// checked at one generation still holds at the same generation without reading its stamps.
uint64_t IGrStampGeneration();

// clang-format off
IdMgr* IGrIdMgr(uint32_t type);                                  // the manager of a type
IGrIdObject* IGrIdObjectFromId(uint32_t type, uint32_t id);      // fatal when missing or mistyped
// The object behind a handle of the given key; fatal when it is not of the type.
IGrIdObject* IGrIdObjectFromHandle(HandleRec* handle, uint32_t accessKey, uint32_t type);

void DdiIdHeld(uint32_t deviceId, uint32_t type, uint32_t id);  // slot 18: the context holds it
inline void DdiIdSetHeld(uint32_t deviceId, uint32_t type, uint32_t id) { DdiIdHeld(deviceId, type, id); }
void IGrIdReleaseNotice(uint32_t type, uint32_t id);             // queues releases to holders
bool IGrIdIsHeld(uint32_t deviceId, uint32_t type, uint32_t id); // the device holds the object
// Grows whenever a device stops holding an id: ids held at one count are all still held at it.
uint64_t IGrIdHeldDrops();
// Queues DDI_CMD_TEXTURE_CHANGED for every device holding the texture.
void IGrIdTextureChanged(uint32_t textureId, const uint32_t rect[4]);
// Marks textures for the device's next preload; with fewer than 32 ids only those whose bit
// (index mod 32) is set in layerMask.
void IGrIdMarkPreload(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t layerMask, float depth);
void IGrIdMarkPreloadIds(uint32_t deviceId, uint32_t count, const uint32_t* ids); // each id, as chosen
// clang-format on
// Whether IGrIdMarkPreload marks entry index of its count ids under layerMask.
inline bool IGrIdPreloadChooses(uint32_t count, uint32_t index, uint32_t id, uint32_t layerMask) {
    return id != DDI_INVALID_ID && (count >= 32 || (layerMask & (1u << (index & 31))));
}
// clang-format off
void IGrIdWritePreload(uint32_t deviceId); // queues the preload record once the set has words
void IGrIdClearPreload(uint32_t deviceId); // zeroes the words, keeping the length
void IGrIdDropDevice(uint32_t deviceId);   // frees the device's held and preload sets
// clang-format on
