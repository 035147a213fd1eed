// Services the map windows share: map-pixel coordinates, the mission rectangles and positions
// of the mission table, the travel and visibility rules of a mission, the port list, and two
// model builders (a tile grid and an edge fade). Nothing here keeps state: every answer is read
// from the constant tables and the game-state clients at the moment of the call.
//
// Map pixels: a world is chunkCX x 512 by chunkCY x 512 of them, one per 96 game units, x east
// and y south. Models live in the negated-y plane (model y = -map y).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"

constexpr float GM_MAP_UNITS_PER_PIXEL = 96.0f;
constexpr uint32_t GM_MAP_CHUNK_PIXELS = 512;
constexpr uint32_t GM_MAP_NO_MISSION = 877; // MISSIONS: no mission
constexpr float GM_MAP_QUEST_LIFT = 35.0f;  // a quest marker sits above the map position

// Mission location flags (GmMapGetMissionTravelFlags).
constexpr uint32_t GM_MAP_TRAVEL = 1;   // travel to it is offered
constexpr uint32_t GM_MAP_LOCATION = 2; // its location is shown
constexpr uint32_t GM_MAP_POINT = 4;    // its point is shown

// Mission type codes the rules read.
constexpr uint32_t GM_MAP_TYPE_POINT = 2;
constexpr uint32_t GM_MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t GM_MAP_TYPE_NONE = 14;
constexpr uint32_t GM_MAP_TYPE_LOCATION_A = 17;
constexpr uint32_t GM_MAP_TYPE_LOCATION_B = 18;

// Location states (GmMapGetMissionSide) and their colour ids.
constexpr uint32_t GM_MAP_SIDE_NONE = 4; // no control point

constexpr uint32_t GM_MAP_PORT_MISSION = 857; // offered beside ports of its world

struct GmMapPoint {
    float x, y; // +infinity: none
};

struct GmMapRect {
    uint32_t x0, y0, x1, y1;
};

struct GmMapRectF {
    float x0, y0, x1, y1;
};

// clang-format off
// A game-world point in the map pixels of the mission rectangle r; r's corner when r is empty.
GmMapPoint GmMapWorldToMap(const GmMapRect& r, const float p[2]);
GmMapRect  GmMapGetMissionRect(uint32_t mission);        // by the current map kind; may be all zero
bool       GmMapShowsExploredArea(uint32_t mapKind, uint32_t missionFlags);
uint32_t   GmMapGetActiveQuestMission();                  // 877 without an active quest
GmMapPoint GmMapGetQuestMarkerPos(const GmMapRect& r, uint32_t mission); // +infinity: none
uint32_t   GmMapGetMissionTravelFlags(uint32_t mission);  // GM_MAP_TRAVEL | LOCATION | POINT
uint32_t   GmMapGetMissionSide(uint32_t mission);         // 0, 1 or GM_MAP_SIDE_NONE
uint32_t   GmMapSideToColorId(uint32_t side);             // a team tint id: 1, 2 or 5
void       GmMapGetPortList(uint32_t sourceWorld, std::vector<uint32_t>* portList); // world < 9
// One quad per tile of a cx x cy grid of w x h textures over r (negated-y plane), row by row
// from the top; with overlap neighbours share their edge texels. One material per tile; a
// picture in the corner of a larger texture takes the texture coordinates scaled by uvScale.
HGrModel   GmMapBuildTileGridModel(const GmMapRectF& r, uint32_t cx, uint32_t cy, uint32_t w,
                                   uint32_t h, bool overlap, const HGrMaterial* materials,
                                   float uvScale = 1.0f);
// A cover over everything between inner and outer that fades out over band pixels inside
// inner's edges; model null builds it, else only its geometry is replaced.
HGrModel   GmMapBuildEdgeFade(const GmMapRectF& inner, float band, const GmMapRectF& outer,
                              HGrModel model);
// clang-format on
