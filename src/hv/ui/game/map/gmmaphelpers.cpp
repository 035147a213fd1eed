// The rules read the mission rows through a small table of the game state, so that one rule
// is one function of its inputs; the default table reads the constant tables and the clients.
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmaphelpersint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/map/mapapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Returned in both coordinates when a marker has no place, so callers can test x or y alone.
constexpr float HELPERS_INF = std::numeric_limits<float>::infinity();
constexpr uint32_t UNLOCKED_SET = 4; // the fifth mission bit set holds the unlocked missions
// The port walk runs from this chapter down to 1; chapter 0 is read separately as the home port.
constexpr unsigned PORT_CHAPTERS = 5;
// A reservation, not a limit: five chapter ports, the home port and GM_MAP_PORT_MISSION make seven
// at most, and the vector grows when needed.
constexpr unsigned PORT_LIST_ROOM = 5;
// With alternative access, a list asked for from this world leaves out the home port and so comes
// back empty.
constexpr uint32_t ALT_ACCESS_NO_PORT_WORLD = 3;
constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// The edge fade's material.
constexpr uint32_t FADE_OP = 15;
constexpr uint32_t FADE_LAYER = 154;
constexpr uint32_t FADE_MATERIAL_FLAGS = 992;
constexpr uint32_t FADE_SORT = 15;

const uint32_t* ClientRow(uint32_t mission) {
    return ConstMissionGetClientData(mission)->words;
}

uint32_t ClientChapterPort(unsigned chapter) {
    return ConstMissionGetChapterPort(chapter)->port;
}

const std::vector<uint32_t>& ClientUnlocked() {
    return CharCliGetMissionBitSet(UNLOCKED_SET);
}

// A missing active quest and a map id past the mission table both give GM_MAP_NO_MISSION, so
// callers have one value to test.
uint32_t ClientActiveQuestMission() {
    uint32_t id = 0, map = GM_MAP_NO_MISSION;
    CharCliQuestMarker marker;
    if (!CharCliQuestGetActive(&id, &marker, &map) || map >= MISSIONS)
        return GM_MAP_NO_MISSION;
    return map;
}

uint32_t ClientMissionId() {
    return MissionCliGetMissionId();
}

uint32_t ClientGuildValue() {
    return GuildCliGetContextValue();
}

// The count is zeroed first, so a world without a list gives null together with a count of 0.
const uint32_t* ClientWorldMissions(unsigned world, unsigned* count) {
    *count = 0;
    return world < CONST_WORLD_LISTS ? ConstMissionGetWorldMissions(world, count) : nullptr;
}

// The functions are matched to the members of GmMapEnv by position, so a member added or moved
// there must be added or moved here too.
const GmMapEnv s_clients = {ClientRow,
                            ClientChapterPort,
                            ClientUnlocked,
                            ClientActiveQuestMission,
                            CharCliControlledHasAltAccess,
                            MissionCliGetContentMaskA,
                            MissionCliIsObserver,
                            MissionCliGetMap,
                            ClientMissionId,
                            ClientGuildValue,
                            MapGetRect,
                            ClientWorldMissions,
                            GuildCliGetHallMission};
// Not null at any time, since GmMapSetEnvForTest turns null into &s_clients; GmMapGetEnv relies on
// this when it dereferences the pointer.
const GmMapEnv* s_env = &s_clients;

// Does no range check of its own: callers make sure that mission < MISSIONS before they ask for a
// row.
const uint32_t* Row(uint32_t mission) {
    return GmMapGetEnv().missionRow(mission);
}

// Four zero words stand for a rectangle that the row does not have.
bool IsZero(const uint32_t* words) {
    return !words[0] && !words[1] && !words[2] && !words[3];
}

GmMapRect RectAt(const uint32_t* words) {
    return {words[0], words[1], words[2], words[3]};
}

// The rectangle of the row that the map kind prefers, or the other one when it is all zero.
GmMapRect ChooseRect(const uint32_t* row, uint32_t mapKind) {
    const uint32_t* outpost = row + CONST_MISSION_WORD_OUTPOST_RECT;
    const uint32_t* explore = row + CONST_MISSION_WORD_EXPLORE_RECT;
    // Every kind but MISSION_MAP_OUTPOST prefers the explore rectangle, MISSION_MAP_NONE included.
    const uint32_t* first = mapKind == MISSION_MAP_OUTPOST ? outpost : explore;
    const uint32_t* second = first == outpost ? explore : outpost;
    // The second rectangle is returned untested, so a row with neither gives an all-zero result
    // that the caller has to recognise.
    return RectAt(IsZero(first) ? second : first);
}

// One non-zero coordinate is enough; just the pair (0, 0) counts as unplaced.
bool HasMapPosition(const uint32_t* row) {
    return row[CONST_MISSION_WORD_MAP_X] || row[CONST_MISSION_WORD_MAP_Y];
}

void PushVertex(GmMapQuads* quads, float x, float y, float u, float v) {
    quads->vertices.push_back({x, y, 0.0f, u, v});
}

// Makes the whole fade model from nothing: geoset, ramp texture, material, then the model that
// joins them. The geoset comes first, so a failure there returns null with nothing else to
// release.
HGrModel FadeModel(const GmMapQuads& quads) {
    HGrGeoset geoset =
        GrGeosetCreate(uint32_t(quads.vertices.size()), QUAD_FVF, quads.vertices.data(),
                       uint32_t(quads.indices.size()), quads.indices.data(), 0);
    if (!geoset)
        return nullptr;
    // Rows fade from 255 to 0 down the ramp; the vertices pick the row.
    std::vector<uint8_t> texels(GM_MAP_FADE_TEXELS * GM_MAP_FADE_TEXELS * 4);
    for (uint32_t row = 0; row < GM_MAP_FADE_TEXELS; ++row) {
        // Dividing by 31, the last row of a 32-row ramp, makes both ends exact: row 0 gives 255,
        // row 16 gives 255 - 131 = 124 and row 31 gives 0. More rows would take the subtraction
        // below zero and wrap the byte.
        const auto value = uint8_t(255 - uint32_t(std::floor(float(row) / 31.0f * 255.0f)));
        // All four channels of a texel get the same byte, so colour and alpha fade together and
        // the channel order does not matter.
        std::fill_n(texels.begin() + row * GM_MAP_FADE_TEXELS * 4, GM_MAP_FADE_TEXELS * 4, value);
    }
    uint8_t* levels[1] = {texels.data()};
    HGrTexture texture =
        GrTextureCreate(levels, GR_FORMAT_ARGB8888, {GM_MAP_FADE_TEXELS, GM_MAP_FADE_TEXELS}, 1, 0);
    const uint32_t op = FADE_OP, layer = FADE_LAYER;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                            FADE_MATERIAL_FLAGS, FADE_SORT);
    // Handles are closed once the object built from them exists, which leaves the caller just the
    // model to close.
    HandleClose(texture);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    HandleClose(geoset);
    return model;
}

} // namespace

const GmMapEnv& GmMapGetEnv() {
    return *s_env;
}

void GmMapSetEnvForTest(const GmMapEnv* env) {
    // The pointer is kept, not the table, so env must outlive its use; null goes back to the
    // clients.
    s_env = env ? env : &s_clients;
}

// The bit array may be shorter than the mission table, and a mission past its end counts as
// locked. Mission 857, for example, is bit 25 of word 26 and needs at least 27 words.
bool GmMapIsMissionUnlocked(uint32_t mission) {
    const std::vector<uint32_t>& bits = GmMapGetEnv().unlockedMissions();
    const size_t word = mission / 32;
    return word < bits.size() && (bits[word] >> (mission % 32)) & 1;
}

// Gives WORLDS, one past the last valid world, while there is no current mission.
uint32_t GmMapGetCurrentWorld() {
    const uint32_t mission = GmMapGetEnv().missionId();
    if (mission >= MISSIONS)
        return WORLDS;
    return Row(mission)[CONST_MISSION_WORD_WORLD];
}

GmMapPoint GmMapWorldToMap(const GmMapRect& r, const float p[2]) {
    // Written as a negated "less than" so that inverted rectangles are caught along with empty
    // ones.
    if (!(r.x0 < r.x1 && r.y0 < r.y1))
        return {float(r.x0), float(r.y0)};
    float map[4];
    GmMapGetEnv().mapRect(map);
    // Only the west edge map[0] and the north edge map[3] are used; y is flipped because map
    // pixels grow south. With map[0] = -9600, map[3] = 4800 and r starting at (100, 200), the
    // point (0, 0) lands at 100 + 9600 / 96 = 200 and 200 + 4800 / 96 = 250.
    return {float(r.x0) + (p[0] - map[0]) / GM_MAP_UNITS_PER_PIXEL,
            float(r.y0) + (map[3] - p[1]) / GM_MAP_UNITS_PER_PIXEL};
}

GmMapRect GmMapGetMissionRect(uint32_t mission) {
    ASSERT(mission < MISSIONS);
    return ChooseRect(Row(mission), GmMapGetEnv().mapKind());
}

bool GmMapShowsExploredArea(uint32_t mapKind, uint32_t missionFlags) {
    return mapKind != MISSION_MAP_OUTPOST && !(missionFlags & CONST_MISSION_FLAG_OWN_IMAGE);
}

uint32_t GmMapGetActiveQuestMission() {
    return GmMapGetEnv().activeQuestMission();
}

// The rectangle r is just a condition: an empty one gives no marker, but its corner is not added
// to the result. The row's map position comes first, then the centre of its rectangle, then
// infinity.
GmMapPoint GmMapGetQuestMarkerPos(const GmMapRect& r, uint32_t mission) {
    const GmMapPoint none = {HELPERS_INF, HELPERS_INF};
    if (mission >= MISSIONS || !(r.x0 < r.x1 && r.y0 < r.y1))
        return none;
    const uint32_t* row = Row(mission);
    if (row[CONST_MISSION_WORD_WORLD] != GmMapGetCurrentWorld())
        return none;
    // The lift is subtracted because y grows south. The conversion to float comes first, so a y
    // below 35 turns negative instead of wrapping as an unsigned value would.
    if (HasMapPosition(row))
        return {float(row[CONST_MISSION_WORD_MAP_X]),
                float(row[CONST_MISSION_WORD_MAP_Y]) - GM_MAP_QUEST_LIFT};
    const GmMapRect target = ChooseRect(row, GmMapGetEnv().mapKind());
    if (!target.x0 && !target.y0 && !target.x1 && !target.y1)
        return none;
    // The shift drops the half: edges 10 and 31 give 41 >> 1 = 20.
    return {float((target.x0 + target.x1) >> 1), float((target.y0 + target.y1) >> 1)};
}

// The mission type decides which of the three flags are possible at all; the hidden flag, the lock
// and a missing position then take them away.
uint32_t GmMapGetMissionTravelFlags(uint32_t mission) {
    ASSERT(mission < MISSIONS);
    const uint32_t* row = Row(mission);
    // The jump is made once, not along a chain. Both mission and row are replaced, so the type,
    // flags, lock, position and quest test below are all the successor's, and the first row's
    // other flags have no effect.
    if (row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_TO_SUCCESSOR) {
        ASSERTMSG(row[CONST_MISSION_WORD_SUCCESSOR] < MISSIONS,
                  "MISSIONS != testMissionData.successor");
        mission = row[CONST_MISSION_WORD_SUCCESSOR];
        row = Row(mission);
    }
    // Each case takes away what its type may not show; types without a case keep all three.
    bool travel = true, location = true, point = true;
    switch (row[CONST_MISSION_WORD_TYPE]) {
    case GM_MAP_TYPE_POINT:
        travel = location = false;
        break;
    case GM_MAP_TYPE_NONE:
        travel = location = point = false;
        break;
    case GM_MAP_TYPE_LOCATION_A:
    case GM_MAP_TYPE_LOCATION_B:
        travel = point = false;
        break;
    default:
        break;
    }
    const uint32_t flags = row[CONST_MISSION_WORD_FLAGS];
    // The always-open flag lifts the lock alone; the hidden flag and a missing position still hide
    // the mission.
    const bool locked =
        !(flags & CONST_MISSION_FLAG_ALWAYS_OPEN) && !GmMapIsMissionUnlocked(mission);
    // A missing position matters only to types that show a location, so GM_MAP_TYPE_POINT stays
    // visible without one. For the other types it takes away travel and point as well.
    const bool hidden =
        (flags & CONST_MISSION_FLAG_HIDDEN) || locked || (location && !HasMapPosition(row));
    uint32_t result = 0;
    if (travel && !hidden)
        result |= GM_MAP_TRAVEL;
    if (location && !hidden)
        result |= GM_MAP_LOCATION;
    // The active quest overrides hiding for the point alone, and not for a type that has no point.
    if (point && (mission == GmMapGetActiveQuestMission() || !hidden))
        result |= GM_MAP_POINT;
    return result;
}

// Only world 2 has sides. A side stored in the row wins; otherwise the guild value is weighed
// against the row's hall value, where zero means there is nothing to compare.
uint32_t GmMapGetMissionSide(uint32_t mission) {
    ASSERT(mission < MISSIONS);
    const uint32_t* row = Row(mission);
    if (row[CONST_MISSION_WORD_WORLD] != 2)
        return GM_MAP_SIDE_NONE;
    if (row[CONST_MISSION_WORD_GUILD_SIDE] != GM_MAP_SIDE_NONE)
        return row[CONST_MISSION_WORD_GUILD_SIDE];
    if (!row[CONST_MISSION_WORD_GUILD_HALL])
        return GM_MAP_SIDE_NONE;
    // The comparison is strict: guild value 50 gives side 1 against 51, but side 0 against 50.
    return GmMapGetEnv().guildValue() < row[CONST_MISSION_WORD_GUILD_HALL] ? 1 : 0;
}

uint32_t GmMapSideToColorId(uint32_t side) {
    switch (side) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 5;
    }
}

// Builds the list in display-independent order: chapter ports from the highest chapter down, the
// home port, then GM_MAP_PORT_MISSION. Whatever the list held before is dropped, for observers
// too.
void GmMapGetPortList(uint32_t sourceWorld, std::vector<uint32_t>* portList) {
    ASSERT(sourceWorld < WORLDS);
    ASSERT(portList);
    const GmMapEnv& env = GmMapGetEnv();
    portList->clear();
    if (env.observer())
        return;
    portList->reserve(PORT_LIST_ROOM);
    const uint32_t homePort = env.chapterPort(0);
    if (!env.altAccess()) {
        const uint32_t mask = env.contentMask();
        // Stopping at 1 leaves out the home chapter and keeps the unsigned counter from wrapping.
        // Bit n of the mask stands for chapter n, so 0x0A admits chapters 3 and 1, in that order.
        for (unsigned chapter = PORT_CHAPTERS; chapter >= 1; --chapter) {
            const uint32_t port = env.chapterPort(chapter);
            if ((mask & (1u << chapter)) && port < MISSIONS && GmMapIsMissionUnlocked(port))
                portList->push_back(port);
        }
        // The home port follows only when a chapter port was found, and neither the mask nor its
        // unlock bit is tested.
        if (!portList->empty() && homePort < MISSIONS)
            portList->push_back(homePort);
    } else if (sourceWorld != ALT_ACCESS_NO_PORT_WORLD && homePort < MISSIONS) {
        portList->push_back(homePort);
    }
    const uint32_t extraWorld = Row(GM_MAP_PORT_MISSION)[CONST_MISSION_WORD_WORLD];
    // An empty list has no port in that world, so the extra mission is not offered alone.
    const bool inWorld = std::any_of(portList->begin(), portList->end(), [&](uint32_t port) {
        return Row(port)[CONST_MISSION_WORD_WORLD] == extraWorld;
    });
    if (inWorld && GmMapIsMissionUnlocked(GM_MAP_PORT_MISSION))
        portList->push_back(GM_MAP_PORT_MISSION);
}

// Texels are square: their size comes from the width of r, and rows are laid down from r.y1 by it
// without reading r.y0. With overlap a tile advances one texel less than its size, so the grid
// ends short of r.x1. cx and w must not be zero.
GmMapQuads GmMapTileGridGeometry(const GmMapRectF& r, uint32_t cx, uint32_t cy, uint32_t w,
                                 uint32_t h, bool overlap) {
    GmMapQuads quads;
    const float texel = (r.x1 - r.x0) / float(cx * w);
    const float k = overlap ? 1.0f : 0.0f;
    const float across = (float(w) - k) * texel, down = (float(h) - k) * texel;
    // Half a texel of inset puts the coordinates on the centres of the edge texels.
    const float u0 = 0.5f / float(w), u1 = 1.0f - 0.5f / float(w);
    const float v0 = 0.5f / float(h), v1 = 1.0f - 0.5f / float(h);
    for (uint32_t row = 0; row < cy; ++row) {
        const float top = r.y1 - float(row) * down;
        for (uint32_t column = 0; column < cx; ++column) {
            const float left = r.x0 + float(column) * across;
            // The order top-left, bottom-left, top-right, bottom-right is what GM_MAP_TILE_INDICES
            // refers to.
            PushVertex(&quads, left, top, u0, v0);
            PushVertex(&quads, left, top - down, u0, v1);
            PushVertex(&quads, left + across, top, u1, v0);
            PushVertex(&quads, left + across, top - down, u1, v1);
        }
    }
    // The indices describe one quad; GmMapBuildTileGridModel reuses them for every tile, with that
    // tile's four vertices.
    for (const uint32_t index : GM_MAP_TILE_INDICES)
        quads.indices.push_back(uint16_t(index));
    return quads;
}

HGrModel GmMapBuildTileGridModel(const GmMapRectF& r, uint32_t cx, uint32_t cy, uint32_t w,
                                 uint32_t h, bool overlap, const HGrMaterial* materials,
                                 float uvScale) {
    ASSERT(cx && cy && w && h && materials);
    GmMapQuads quads = GmMapTileGridGeometry(r, cx, cy, w, h, overlap);
    for (GmMapVertexUv& v : quads.vertices) {
        v.u *= uvScale;
        v.v *= uvScale;
    }
    std::vector<HGrGeometry> geosets;
    geosets.reserve(size_t(cx) * cy);
    // Tiles are numbered as their vertices were pushed, row by row from the top, so materials must
    // hold cx * cy entries in the same order.
    for (uint32_t tile = 0; tile < cx * cy; ++tile)
        geosets.push_back(GrGeosetCreate(4, QUAD_FVF, &quads.vertices[size_t(tile) * 4], 6,
                                         quads.indices.data(), 0));
    HGrModel model = GrModelCreate(cx * cy, geosets.data(), materials, nullptr, nullptr);
    // The model holds the geosets.
    for (HGrGeometry geoset : geosets)
        HandleClose(geoset);
    return model;
}

GmMapQuads GmMapEdgeFadeGeometry(const GmMapRectF& inner, float band, const GmMapRectF& outer) {
    // The centres of the first and last texel rows, where the ramp is 255 and 0; t0 therefore
    // means full cover and t1 none.
    const float t0 = 0.5f / float(GM_MAP_FADE_TEXELS);
    const float t1 = 31.5f / float(GM_MAP_FADE_TEXELS);
    const GmMapRectF& i = inner;
    GmMapQuads quads;
    auto vertex = [&](float x, float y, float t) { PushVertex(&quads, x, y, t, t); };
    // Inner corners clockwise from the top-left (the negated-y plane's top is y1).
    vertex(i.x0, i.y1, t0);
    vertex(i.x1, i.y1, t0);
    vertex(i.x1, i.y0, t0);
    vertex(i.x0, i.y0, t0);
    // The far edge of each band: top, right, bottom, left.
    vertex(i.x0, i.y1 - band, t1);
    vertex(i.x1, i.y1 - band, t1);
    vertex(i.x1 - band, i.y1, t1);
    vertex(i.x1 - band, i.y0, t1);
    vertex(i.x1, i.y0 + band, t1);
    vertex(i.x0, i.y0 + band, t1);
    vertex(i.x0 + band, i.y0, t1);
    vertex(i.x0 + band, i.y1, t1);
    vertex(outer.x0, outer.y1, t0);
    vertex(outer.x1, outer.y1, t0);
    vertex(outer.x1, outer.y0, t0);
    vertex(outer.x0, outer.y0, t0);
    // The first 24 indices are the bands, two triangles a side from vertices 0 to 11; the last 24
    // fill the frame between the inner corners 0 to 3 and the outer corners 12 to 15, where t0 at
    // all corners keeps the cover full.
    quads.indices = {0, 1, 4,  4, 1,  5,  1, 2,  6,  6,  2,  7,  2,  3, 8,  8,
                     3, 9, 3,  0, 10, 10, 0, 11, 12, 13, 0,  0,  13, 1, 13, 14,
                     1, 1, 14, 2, 14, 15, 2, 2,  15, 3,  15, 12, 3,  3, 12, 0};
    return quads;
}

HGrModel GmMapBuildEdgeFade(const GmMapRectF& inner, float band, const GmMapRectF& outer,
                            HGrModel model) {
    const GmMapQuads quads = GmMapEdgeFadeGeometry(inner, band, outer);
    if (!model)
        return FadeModel(quads);
    HGrGeoset geoset =
        GrGeosetCreate(uint32_t(quads.vertices.size()), QUAD_FVF, quads.vertices.data(),
                       uint32_t(quads.indices.size()), quads.indices.data(), 0);
    // If the new geoset cannot be made, the model keeps its old geometry and is still returned.
    if (geoset) {
        GrModelSetGeometry(model, 0, geoset);
        HandleClose(geoset);
    }
    return model;
}

// The identity is pushed around the loop and popped after it, so the caller's world transform is
// unchanged. Null models are skipped.
void GmMapSetIdentityTransforms(uint32_t count, const HGrModel* models) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (uint32_t i = 0; i < count; ++i)
        if (models[i])
            GrModelSetTransform(models[i], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
