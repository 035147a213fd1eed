// Lights and light zones. The back end has 32 hardware light slots; a light is loaded into a
// slot (DDI_CMD_LIGHT) only when the slot's contents change, and keeps its slot number so it
// gets the same one back. Omni lights with a range can sit in their zone's partition, so that
// only lights near a draw item are looked at. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grbound.h"
#include "engine/services/partition.h"

using HGrLight = HandleRec*;     // kind "HGrLight", key 'grlt'
using HGrLightZone = HandleRec*; // kind "HGrLightZone", key 'grlz'

constexpr uint32_t GR_LIGHT_DIRECTIONAL = 0;
constexpr uint32_t GR_LIGHT_OMNI = 1;
constexpr uint32_t GR_LIGHTTYPES = 2;
constexpr uint32_t GR_LIGHT_SLOTS = 32;
constexpr uint32_t GR_LIGHT_ZONE_EXCLUSIVE = 1; // the default zone's lights are not added

class CGrLightZone;

class CGrLight : public CHandleObject {
public:
    CGrLight(CGrLightZone* zone, uint32_t type);
    ~CGrLight() override;
    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }

    CGrLightZone* m_zone;
    uint32_t m_type;
    float m_color[3] = {};
    float m_secondColor[3] = {};
    float m_position[3] = {}; // the direction of a directional light
    float m_nearDist;
    float m_farDist;
    uint32_t m_enabled = 1;
    uint32_t m_slot = 0;
    TLink<CGrLight> m_zoneLink;
    PartitionMember m_member;
};

class CGrLightZone : public CHandleObject {
public:
    explicit CGrLightZone(uint32_t flags);
    ~CGrLightZone() override;

    TList<CGrLight> m_lights;
    uint32_t m_flags;
    uint32_t m_tiles = 0;
    Partition* m_partition = nullptr;
    float m_area[4] = {};
    TArray<void*> m_gathered;   // the lights of the last partition query, each once
    TArray<CGrLight*> m_copies; // lights a zone copy holds itself, one reference each
};

// clang-format off
HGrLight GrLightCreate(uint32_t type, const uint8_t rgb[3], float intensity); // in the default zone
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t rgb[3], float intensity);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetColor(HGrLight light, const uint8_t rgb[3], float intensity);
void GrLightSetSecondaryColor(HGrLight light, const uint8_t rgb[3], float intensity);
void GrLightSetDirection(HGrLight light, const float direction[3], uint32_t world); // directional
void GrLightSetPosition(HGrLight light, const float position[3], uint32_t world);   // omni
void GrLightSetRange(HGrLight light, float nearDist, float farDist);                 // omni
HGrLightZone GrLightZoneCreate(uint32_t flags);
void GrLightZoneSetArea(HGrLightZone zone, const float rect[4], uint32_t tilesPerCell); // null: default
void GrLightZoneSetCurrent(HGrLightZone zone);
CGrLightZone* GrLightZoneSetCurrentDefault();
// The map's names for the three above.
inline void GrLightZoneSelect(HGrLightZone zone) { GrLightZoneSetCurrent(zone); }
inline void GrLightZoneSelectDefault() { GrLightZoneSetCurrentDefault(); }
inline void GrLightZoneSetPartition(HGrLightZone zone, const float rect[4], uint32_t tilesPerCell) { GrLightZoneSetArea(zone, rect, tilesPerCell); }
CGrLightZone* IGrLightZoneGetCurrent();
CGrLightZone* IGrLightZoneGetDefault();
CGrLight* IGrLightFromHandle(HGrLight light);
// A new zone (one reference) with copies of the zone's lights, which it holds itself; dropped
// with IGrLightZoneReleaseCopy, since each light holds the zone.
CGrLightZone* IGrLightZoneCopy(CGrLightZone* source);
void IGrLightZoneReleaseCopy(CGrLightZone* zone);
// The slots that light an item into lightMask and usedSlots; false when the slots ran out.
bool IGrLightsGather(uint32_t deviceId, CGrLightZone* zone, CGrLightZone* privateZone, const GrBound* bound,
                     uint32_t omni, uint32_t* lightMask, uint32_t* usedSlots);
void IGrLightsRelease(); // every slot loses its holder
void IGrLightsResetSlots(); // the start-up pool: slots 0-31 in order, no holders (tests)
uint32_t IGrLightGetAmbient();
void IGrLightsEndFrame(); // the frame's largest lights-per-item count into the counters
uint32_t IGrLightSlotHolderCount(); // slots that hold a light, for tests
// clang-format on
