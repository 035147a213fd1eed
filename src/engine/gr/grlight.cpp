/*
 * Keeps lights in zones and assigns the 32 hardware slots to the lights that reach a draw item.
 * Setters change a light, take away its slot contents through InvalidateSlot and call Relink where
 * the change can affect its place in the zone. IGrLightsGather then goes through the zones:
 * Collect offers listed lights and those a partition query finds, and LoadLight reuses a held slot
 * or queues a light record. One static LightModule holds the zones, slot order and slot holders,
 * so this state carries over between frames until something resets it.
 */
#include "engine/gr/grlight.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grid.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grxform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Infinity stands for "no range" in both distances. The near distance decides whether Offer makes
// its box test, the far distance whether Relink may use the partition.
constexpr float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

// The slot pool: slots in the order of their last assignment, the oldest first.
struct LightModule {
    CGrLightZone* defaultZone = nullptr;
    CGrLightZone* currentZone = nullptr;
    uint32_t maxLightsPerItem = 0;
    // Must stay a permutation of 0 to 31: MoveToBack looks a slot up and rotates from there, which
    // would run past the end if the number were missing.
    uint32_t order[GR_LIGHT_SLOTS];
    // Plain pointers without a reference. A light owns its slot only while holder[m_slot] points
    // back at it; m_slot alone proves nothing, since it survives the loss of the slot.
    CGrLight* holder[GR_LIGHT_SLOTS] = {};
    LightModule() {
        for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
            order[i] = i;
    }
};

LightModule& Lights() {
    static LightModule s_module;
    return s_module;
}

void MoveToBack(uint32_t slot) {
    uint32_t* order = Lights().order;
    uint32_t* at = std::find(order, order + GR_LIGHT_SLOTS, slot);
    std::rotate(at, at + 1, order + GR_LIGHT_SLOTS);
}

// Makes the next LoadLight send the light again. The holder test matters because another light may
// have taken the slot meanwhile, and that light's contents must stay valid. m_slot is kept so the
// light can return to the same slot.
void InvalidateSlot(CGrLight* light) {
    LightModule& lights = Lights();
    if (lights.holder[light->m_slot] != light)
        return;
    lights.holder[light->m_slot] = nullptr;
    MoveToBack(light->m_slot);
}

void ColorOf(float out[3], const uint8_t rgb[3], float intensity) {
    for (int i = 0; i < 3; ++i)
        out[i] = intensity * float(rgb[i]) / 255.0f;
}

bool InPartition(const CGrLight* light) {
    return light->IsOmni() && light->m_zone->m_partition;
}

// Where an enabled light belongs: its zone's partition (omni with a range) or its list.
void Relink(CGrLight* light) {
    CGrLightZone* zone = light->m_zone;
    light->m_zoneLink.Unlink();
    if (InPartition(light)) {
        // PartitionRemove also runs for lights that were never registered, such as a new omni
        // light, whose far distance is infinite. An enabled light without a range then goes on to
        // the list below.
        if (!light->m_enabled || light->m_farDist == UNATTENUATING_NEAR_DIST) {
            PartitionRemove(zone->m_partition, light);
        } else {
            PartitionSetCircle(zone->m_partition, light, light->m_position, light->m_farDist);
            return;
        }
    }
    if (!light->m_enabled)
        return;
    // Directional lights go to the front, so Collect offers them before the listed omni lights and
    // they get slots first when slots are short.
    if (light->IsOmni())
        zone->m_lights.LinkTail(light);
    else
        zone->m_lights.LinkHead(light);
}

CGrLight* MakeLight(CGrLightZone* zone, uint32_t type, const uint8_t rgb[3], float intensity) {
    ASSERT(type < GR_LIGHTTYPES);
    ASSERT(PropIsInteractive());
    CGrLight* light = new CGrLight(zone, type);
    ColorOf(light->m_color, rgb, intensity);
    Relink(light);
    return light;
}

CGrLightZone* ZoneFromHandle(HGrLightZone zone) {
    CGrLightZone* ptr = HandleLookupAs<CGrLightZone>(zone, GR_KEY_LIGHT_ZONE);
    ASSERT(ptr);
    return ptr;
}

// Reads m_area and m_tiles, so set both before the call. After a failure the null m_partition
// makes InPartition and Collect fall back to the list.
void MakePartition(CGrLightZone* zone) {
    zone->m_partition = new Partition;
    PartitionClear(zone->m_partition);
    zone->m_partition->m_memberOffset = LINK_OFFSET(CGrLight, m_member);
    if (PartitionCreate(zone->m_partition, zone->m_area, zone->m_tiles))
        return;
    // A rectangle the grid cannot hold (logged): the zone keeps its lights listed instead.
    delete zone->m_partition;
    zone->m_partition = nullptr;
}

void DropPartition(CGrLightZone* zone) {
    if (!zone->m_partition)
        return;
    PartitionRemoveAll(zone->m_partition);
    PartitionDestroy(zone->m_partition);
    delete zone->m_partition;
    zone->m_partition = nullptr;
}

// Loads the light into a slot not in usedSlots; GR_LIGHT_SLOTS when none is left.
uint32_t LoadLight(CGrLight* light, uint32_t deviceId, uint32_t usedSlots) {
    LightModule& lights = Lights();
    if (lights.holder[light->m_slot] == light) {
        MoveToBack(light->m_slot);
        return light->m_slot;
    }
    uint32_t slot = light->m_slot;
    // A free slot of its own is taken at once. Otherwise the search takes the frontmost slot in
    // the order that usedSlots doesn't contain. New lights start with slot 0, so the first one
    // takes 0 and the second finds it held and takes 1.
    if (lights.holder[slot]) {
        slot = GR_LIGHT_SLOTS;
        for (uint32_t candidate : lights.order) {
            if (!(usedSlots & (1u << candidate))) {
                slot = candidate;
                break;
            }
        }
        if (slot == GR_LIGHT_SLOTS)
            return slot;
    }
    // Overwriting the holder evicts the previous light: its m_slot still names this slot, but the
    // pointer no longer matches, so it is loaded again when next offered.
    lights.holder[slot] = light;
    MoveToBack(slot);
    light->m_slot = slot;
    DdiCommand* cmd = IGrDeviceQueueAllocById(deviceId, GR_QUEUE_FRAME, DDI_LIGHT_BYTES);
    DdiPutU32(cmd, 4, DDI_CMD_LIGHT);
    DdiPutU32(cmd, 8, slot);
    DdiPutU32(cmd, 12, light->m_type);
    // Three vectors of 12 bytes from offset 16: the last component of the second one lands at 16 +
    // 12 + 8 = 36, and the third ends at 52.
    const float* floats[3] = {light->m_color, light->m_secondColor, light->m_position};
    for (int group = 0; group < 3; ++group)
        for (int i = 0; i < 3; ++i)
            DdiPutF32(cmd, 16 + 12 * group + 4 * i, floats[group][i]);
    DdiPutF32(cmd, 52, light->m_nearDist);
    DdiPutF32(cmd, 56, light->m_farDist);
    return slot;
}

// One light for an item: the range test, then a slot; false when the slots ran out.
bool Offer(CGrLight* light, uint32_t deviceId, const GrBound* bound, uint32_t omni, uint32_t* mask,
           uint32_t* used, uint32_t* count) {
    // Directional lights skip this test too, because they keep the constructor's infinite near
    // distance; their m_position is a direction, not a place. For a light at x 500 with far
    // distance 10, the box spans 490 to 510.
    if (light->m_nearDist != UNATTENUATING_NEAR_DIST) {
        const float* p = light->m_position;
        const float far = light->m_farDist;
        const float min[3] = {p[0] - far, p[1] - far, p[2] - far};
        const float max[3] = {p[0] + far, p[1] + far, p[2] + far};
        // A light out of range still returns true so that the walk goes on to the next one; false
        // is kept for running out of slots.
        if (!GrBoundOverlapsBox(bound, min, max))
            return true;
    }
    if (light->IsOmni() && !omni)
        return true;
    const uint32_t slot = LoadLight(light, deviceId, *used);
    if (slot == GR_LIGHT_SLOTS)
        return false;
    *mask |= 1u << slot;
    *used |= 1u << slot;
    ++*count;
    return true;
}

// Visits each light registered in the zone's partition near the rectangle once (the query
// stamp marks those met); stops with false when the visit answers false.
template <class Visit> bool ForEachInRect(CGrLightZone* zone, const float rect[4], Visit visit) {
    uint32_t cells[4];
    PartitionWorldToCells(zone->m_partition, cells, rect);
    PartitionQueryCells(zone->m_partition, cells);
    zone->m_gathered.SetCount(0);
    PartitionGather(zone->m_partition, &zone->m_gathered);
    for (void* light : zone->m_gathered) {
        if (!visit(static_cast<CGrLight*>(light)))
            return false;
    }
    return true;
}

bool Collect(CGrLightZone* zone, uint32_t deviceId, const GrBound* bound, uint32_t omni,
             uint32_t* mask, uint32_t* used) {
    uint32_t count = 0;
    for (CGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        ASSERTMSG(!zone->m_partition || !light->IsOmni() ||
                      light->m_farDist == UNATTENUATING_NEAR_DIST,
                  "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (!Offer(light, deviceId, bound, omni, mask, used, &count))
            return false;
    }
    if (zone->m_partition && omni) {
        // The query works in x and y, so the item's sphere becomes a square: center (505, 500)
        // with radius 2 gives 503, 498, 507, 502. Offer still tests the box, including z, for each
        // light found.
        const float* c = bound->center;
        const float r = bound->m_sphereRadius;
        const float rect[4] = {c[0] - r, c[1] - r, c[0] + r, c[1] + r};
        const bool offered = ForEachInRect(zone, rect, [&](CGrLight* light) {
            return Offer(light, deviceId, bound, omni, mask, used, &count);
        });
        if (!offered)
            return false;
    }
    LightModule& lights = Lights();
    lights.maxLightsPerItem = std::max(lights.maxLightsPerItem, count);
    return true;
}

} // namespace

CGrLight::CGrLight(CGrLightZone* zone, uint32_t type)
    : m_zone(zone), m_type(type), m_nearDist(UNATTENUATING_NEAR_DIST),
      m_farDist(UNATTENUATING_NEAR_DIST) {
    zone->AddRef();
}

CGrLight::~CGrLight() {
    LightModule& lights = Lights();
    // Otherwise the pool would point at a dead light, and a new light at the same address could
    // pass for already loaded.
    if (lights.holder[m_slot] == this)
        lights.holder[m_slot] = nullptr;
    m_zoneLink.Unlink();
    if (InPartition(this))
        PartitionRemove(m_zone->m_partition, this);
    // Last, because this may destroy the zone, while the steps above still use its list and
    // partition.
    m_zone->Release();
}

CGrLightZone::CGrLightZone(uint32_t flags)
    : m_lights(LINK_OFFSET(CGrLight, m_zoneLink)), m_flags(flags) {}

CGrLightZone::~CGrLightZone() {
    LightModule& lights = Lights();
    // The default is cleared before the current zone falls back to it, so a zone that was both
    // leaves null behind, not a pointer to itself.
    if (lights.defaultZone == this)
        lights.defaultZone = nullptr;
    if (lights.currentZone == this)
        lights.currentZone = lights.defaultZone;
    DropPartition(this);
    m_lights.UnlinkAll();
}

CGrLight* IGrLightFromHandle(HGrLight light) {
    CGrLight* ptr = HandleLookupAs<CGrLight>(light, GR_KEY_LIGHT);
    ASSERT(ptr);
    return ptr;
}

HGrLight GrLightCreate(uint32_t type, const uint8_t rgb[3], float intensity) {
    LightModule& lights = Lights();
    // Made on first use, and again if the previous one was destroyed. No reference is taken here;
    // the light created below adds its own to the zone.
    if (!lights.defaultZone) {
        lights.defaultZone = new CGrLightZone(0);
        if (!lights.currentZone)
            lights.currentZone = lights.defaultZone;
    }
    return HandleCreate(MakeLight(lights.defaultZone, type, rgb, intensity), "HGrLight",
                        GR_KEY_LIGHT);
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t rgb[3],
                             float intensity) {
    CGrLightZone* zonePtr = HandleLookupAs<CGrLightZone>(zone, GR_KEY_LIGHT_ZONE);
    ASSERT(zonePtr);
    return HandleCreate(MakeLight(zonePtr, type, rgb, intensity), "HGrLight", GR_KEY_LIGHT);
}

void GrLightEnable(HGrLight light) {
    CGrLight* ptr = IGrLightFromHandle(light);
    if (ptr->m_enabled)
        return;
    // Must come before Relink, which reads the flag to decide where the light belongs.
    ptr->m_enabled = 1;
    InvalidateSlot(ptr);
    Relink(ptr);
}

void GrLightDisable(HGrLight light) {
    CGrLight* ptr = IGrLightFromHandle(light);
    if (!ptr->m_enabled)
        return;
    ptr->m_enabled = 0;
    InvalidateSlot(ptr);
    Relink(ptr);
}

void GrLightSetColor(HGrLight light, const uint8_t rgb[3], float intensity) {
    CGrLight* ptr = IGrLightFromHandle(light);
    ColorOf(ptr->m_color, rgb, intensity);
    InvalidateSlot(ptr);
}

void GrLightSetSecondaryColor(HGrLight light, const uint8_t rgb[3], float intensity) {
    CGrLight* ptr = IGrLightFromHandle(light);
    ColorOf(ptr->m_secondColor, rgb, intensity);
    InvalidateSlot(ptr);
}

void GrLightSetDirection(HGrLight light, const float direction[3], uint32_t world) {
    CGrLight* ptr = IGrLightFromHandle(light);
    const uint32_t m_type = ptr->m_type;
    ASSERT(m_type == GR_LIGHT_DIRECTIONAL);
    float d[3] = {direction[0], direction[1], direction[2]};
    if (world)
        GrMatrixRotateVector(GrTransformGetCurrent(GR_TRANSFORM_WORLD), d, direction);
    Vec3Normalize(ptr->m_position, d);
    InvalidateSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const float position[3], uint32_t world) {
    CGrLight* ptr = IGrLightFromHandle(light);
    const uint32_t m_type = ptr->m_type;
    ASSERT(m_type != GR_LIGHT_DIRECTIONAL);
    float p[3] = {position[0], position[1], position[2]};
    if (world) {
        const GrMatrix& m = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        // The fourth column is the translation: without rotation and with 10 in m[0][3], (1, 2, 3)
        // becomes (11, 2, 3).
        for (int r = 0; r < 3; ++r)
            p[r] = m.m[r][0] * position[0] + m.m[r][1] * position[1] + m.m[r][2] * position[2] +
                   m.m[r][3];
    }
    // Compared after the transform, so a light set to the same world position again keeps its
    // loaded slot.
    if (std::equal(p, p + 3, ptr->m_position))
        return;
    std::copy(p, p + 3, ptr->m_position);
    InvalidateSlot(ptr);
    Relink(ptr);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CGrLight* ptr = IGrLightFromHandle(light);
    const uint32_t m_type = ptr->m_type;
    ASSERT(m_type != GR_LIGHT_DIRECTIONAL);
    if (ptr->m_nearDist == nearDist && ptr->m_farDist == farDist)
        return;
    ptr->m_nearDist = nearDist;
    ptr->m_farDist = farDist;
    InvalidateSlot(ptr);
    Relink(ptr);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    ASSERT(PropIsInteractive());
    return HandleCreate(new CGrLightZone(flags), "HGrLightZone", GR_KEY_LIGHT_ZONE);
}

void GrLightZoneSetArea(HGrLightZone zone, const float rect[4], uint32_t tilesPerCell) {
    CGrLightZone* ptr = zone ? ZoneFromHandle(zone) : Lights().defaultZone;
    ASSERT(ptr);
    DropPartition(ptr);
    std::copy(rect, rect + 4, ptr->m_area);
    ptr->m_tiles = tilesPerCell;
    MakePartition(ptr);
    for (CGrLight* light = ptr->m_lights.Head(); light;) {
        CGrLight* next = ptr->m_lights.Next(light);
        if (light->IsOmni())
            Relink(light);
        light = next;
    }
}

namespace {

// Relink places the copy by its fields, so they are filled in first. While the source holds the
// copied slot number, the copy isn't its holder, and LoadLight finds it another slot.
void CopyLight(CGrLightZone* zone, const CGrLight* source) {
    CGrLight* light = new CGrLight(zone, source->m_type);
    std::copy(source->m_color, source->m_color + 3, light->m_color);
    std::copy(source->m_secondColor, source->m_secondColor + 3, light->m_secondColor);
    std::copy(source->m_position, source->m_position + 3, light->m_position);
    light->m_nearDist = source->m_nearDist;
    light->m_farDist = source->m_farDist;
    light->m_enabled = source->m_enabled;
    light->m_slot = source->m_slot;
    // The zone holds its lights as the caller of GrLightCreate would: one reference each.
    light->AddRef();
    Relink(light);
    zone->m_copies.Add(light);
}

} // namespace

CGrLightZone* IGrLightZoneCopy(CGrLightZone* source) {
    CGrLightZone* zone = new CGrLightZone(source->m_flags);
    zone->AddRef();
    zone->m_tiles = source->m_tiles;
    std::copy(source->m_area, source->m_area + 4, zone->m_area);
    // Built before the lights are copied, so that Relink can register the omni lights with a range
    // in it.
    if (source->m_partition)
        MakePartition(zone);
    for (const CGrLight* light = source->m_lights.Head(); light;
         light = source->m_lights.Next(light))
        CopyLight(zone, light);
    if (source->m_partition) {
        ForEachInRect(source, source->m_area, [&](CGrLight* light) {
            CopyLight(zone, light);
            return true;
        });
    }
    return zone;
}

void IGrLightZoneReleaseCopy(CGrLightZone* zone) {
    // The lights hold the zone and the zone holds the lights, a cycle that must be broken by hand.
    // The caller's reference goes last and keeps the zone alive while the light destructors unlink
    // from it.
    TArray<CGrLight*> copies = std::move(zone->m_copies);
    for (CGrLight* light : copies)
        light->Release();
    zone->Release();
}

void GrLightZoneSetCurrent(HGrLightZone zone) {
    Lights().currentZone = ZoneFromHandle(zone);
}

CGrLightZone* GrLightZoneSetCurrentDefault() {
    LightModule& lights = Lights();
    lights.currentZone = lights.defaultZone;
    return lights.currentZone;
}

CGrLightZone* IGrLightZoneGetCurrent() {
    return Lights().currentZone;
}

CGrLightZone* IGrLightZoneGetDefault() {
    return Lights().defaultZone;
}

bool IGrLightsGather(uint32_t deviceId, CGrLightZone* zone, CGrLightZone* privateZone,
                     const GrBound* bound, uint32_t omni, uint32_t* lightMask,
                     uint32_t* usedSlots) {
    // The mask starts empty for each item, but usedSlots carries over, so the search in LoadLight
    // passes over slots that earlier items took.
    LightModule& lights = Lights();
    *lightMask = 0;
    bool ok = true;
    if (privateZone)
        ok = Collect(privateZone, deviceId, bound, omni, lightMask, usedSlots);
    CGrLightZone* main = zone ? zone : lights.currentZone;
    if (!main)
        return ok;
    ok = ok && Collect(main, deviceId, bound, omni, lightMask, usedSlots);
    // This avoids collecting the default zone twice or adding it to an exclusive zone. Otherwise
    // one light in each of the two zones gives a mask with two bits.
    if (main == lights.defaultZone || (main->m_flags & GR_LIGHT_ZONE_EXCLUSIVE))
        return ok;
    if (ok && lights.defaultZone)
        ok = Collect(lights.defaultZone, deviceId, bound, omni, lightMask, usedSlots);
    return ok;
}

void IGrLightsResetSlots() {
    LightModule& lights = Lights();
    for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i) {
        lights.order[i] = i;
        lights.holder[i] = nullptr;
    }
}

void IGrLightsRelease() {
    // Every holder goes: invalidation puts holderless records at the back, so stopping at the
    // first of them from the back would keep holders in front of it.
    LightModule& lights = Lights();
    // The order and each light's m_slot stay as they are, so a light gets its old slot back unless
    // another takes it first.
    std::fill(lights.holder, lights.holder + GR_LIGHT_SLOTS, nullptr);
}

uint32_t IGrLightGetAmbient() {
    return 0;
}

void IGrLightsEndFrame() {
    LightModule& lights = Lights();
    IGrPerfAddCounter(GR_COUNTER_MAX_LIGHTS, int32_t(lights.maxLightsPerItem));
    lights.maxLightsPerItem = 0;
}

uint32_t IGrLightSlotHolderCount() {
    const LightModule& lights = Lights();
    return uint32_t(std::count_if(lights.holder, lights.holder + GR_LIGHT_SLOTS,
                                  [](const CGrLight* light) { return light != nullptr; }));
}
