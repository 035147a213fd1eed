// Inside the map folder: where the helpers read the game state (a table tests replace) and
// the geometry of the two model builders, which the tests compare vertex by vertex.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grmodel.h"
#include "hv/ui/game/map/gmmaphelpers.h"

// The state the helpers read; the default table reads the constant tables and the clients.
struct GmMapEnv {
    const uint32_t* (*missionRow)(uint32_t mission);    // the row's words; mission < 877
    uint32_t (*chapterPort)(unsigned chapter);          // 877: none
    const std::vector<uint32_t>& (*unlockedMissions)(); // bit m: mission m is unlocked
    uint32_t (*activeQuestMission)();                   // 877: none
    uint32_t (*altAccess)();                            // 1: the alternative access
    uint32_t (*contentMask)();                          // bit 1 << chapter: chapter owned
    bool (*observer)();
    uint32_t (*mapKind)();   // MISSION_MAP_*
    uint32_t (*missionId)(); // the current mission; 877 before a load
    uint32_t (*guildValue)();
    void (*mapRect)(float rect[4]); // the current map's world rectangle
    const uint32_t* (*worldMissions)(unsigned world, unsigned* count); // a world map's missions
    uint32_t (*hallMission)(); // the own guild's hall; 877: none
};

// A vertex of format position + one texture-coordinate set.
struct GmMapVertexUv {
    float x, y, z, u, v;
};

struct GmMapQuads {
    std::vector<GmMapVertexUv> vertices;
    std::vector<uint16_t> indices;
};

// clang-format off
const GmMapEnv& GmMapGetEnv();
void       GmMapSetEnvForTest(const GmMapEnv* env);       // null: the clients
bool       GmMapIsMissionUnlocked(uint32_t mission);      // a bit past the array is clear
uint32_t   GmMapGetCurrentWorld();                        // word 1 of the current mission's row
// One entry per tile: four vertices (top-left, bottom-left, top-right, bottom-right).
GmMapQuads GmMapTileGridGeometry(const GmMapRectF& r, uint32_t cx, uint32_t cy, uint32_t w,
                                 uint32_t h, bool overlap);
GmMapQuads GmMapEdgeFadeGeometry(const GmMapRectF& inner, float band, const GmMapRectF& outer);
// Gives the models world transform 0 as the identity: a model draws only once its world
// transform was set, and the map's models are built in map pixels.
void       GmMapSetIdentityTransforms(uint32_t count, const HGrModel* models);
// clang-format on

constexpr uint32_t GM_MAP_FADE_TEXELS = 32; // the edge fade's ramp texture side
constexpr uint32_t GM_MAP_TILE_INDICES[6] = {0, 1, 2, 2, 1, 3};
