// The figures of the map window: the hero flags where the player told the party and the first
// three heroes to stand, and, for an observer, a dot per agent of seven filter groups with a
// ring around the focused one. Both keep their screen size at every zoom.
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapwindowint.h"

#include <array>
#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/map/gmmapconst.h"
#include "hv/ui/game/map/gmmapservices.h"

namespace {

// Two overlays turn world positions into quads in map coordinates, with y negated and sizes
// divided by the zoom. The flag overlay works on events: it sets positions at construction and on
// flag events, chooses a picture row by the markers nearby, and bakes the result into per-flag
// models that are placed again when the zoom changes. The dot overlay works per update: it gathers
// agents afresh and rewrites one shared vertex and index buffer, and mouse picking then searches
// the positions kept from that pass. Drawing only submits the prepared models, and the factory
// functions at the end hand both overlays out through their common base.
constexpr uint32_t FIGURE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
// A coordinate meaning no flag; Set hides a flag when either coordinate is not finite.
constexpr float NONE = INFINITY;

// Hero flags.
constexpr uint32_t FLAG_SHEET_FILE = 256682;
constexpr uint32_t FLAG_SHEET_IMAGES = 8; // 4 columns, 2 rows of 32 x 32
constexpr uint32_t FLAG_SHEET_OP = 7;
constexpr float FLAG_HALF = 16;
constexpr float FLAG_NEAR_SQUARED = 147456; // 384 game units
constexpr uint32_t FLAGS_SHOWN = 4;         // the party flag and three heroes

// Agent dots.
constexpr uint32_t DOT_FILE = 50465;
constexpr uint32_t RING_FILE = 50466;
constexpr uint32_t DOT_TEXTURE_FLAGS = 0x20;
constexpr uint32_t DOT_OP = 7, DOT_LAYER = 482, DOT_SORT = 10;
constexpr uint32_t RING_OP = 4, RING_LAYER = 2458, RING_SORT = 11;
constexpr float DOT_SIZE = 7;
// 31/64, so the lower edge of a dot samples just short of the middle of the texture.
constexpr float DOT_V = 0.484375f;
constexpr uint32_t RING_COLOR = 0xFFFFFF00;
constexpr uint32_t GROUP_DARK = 1;
constexpr uint32_t GROUP_ALT_PICTURE = 2;
constexpr uint32_t SELECT_DOUBLE = 1 | 2; // double click, due to a click
constexpr uint32_t SELECT_SINGLE = 2 | 4; // due to a click, no interaction

// The mask goes to AvFindAgents as the filter; flags combines GROUP_DARK and GROUP_ALT_PICTURE.
struct DotGroup {
    uint32_t mask, flags;
};
// Order matters: dots are stored group by group in this order, so when the dot limit is reached
// the later groups are the ones that lose dots.
constexpr DotGroup DOT_GROUPS[] = {{0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2},
                                   {0x1F808, 0},  {0x5F900, 0},  {0x801, 0}};

// Must match FIGURE_FVF in field order and size, since these structs are passed to the engine as
// raw vertex data.
struct FigureVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The caller owns the returned material and closes it. The local texture handle is released here
// once the material has been created from it.
HGrMaterial WindowFiguresFileMaterial(uint32_t file, uint32_t op, uint32_t layer, uint32_t sort) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    HGrTexture texture = GrTextureCreateFromFile(path, DOT_TEXTURE_FLAGS);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, MATERIAL_FLAGS, sort);
    HandleCloseIfOpen(texture);
    return material;
}

// Builds a 32 x 32 quad centred on the origin, so that Place can scale it about its middle. The
// index picks a quarter of the sheet's width and row is the v of the top edge: index 2 with row
// 0.5 covers u 0.5 to 0.75 and v 0.5 to 1.
HGrGeoset FlagGeoset(uint32_t index, float row) {
    const float u0 = 0.25f * float(index), u1 = u0 + 0.25f;
    const FigureVertex vertices[4] = {{-FLAG_HALF, FLAG_HALF, 0, 0xFFFFFFFF, u0, row},
                                      {FLAG_HALF, FLAG_HALF, 0, 0xFFFFFFFF, u1, row},
                                      {-FLAG_HALF, -FLAG_HALF, 0, 0xFFFFFFFF, u0, row + 0.5f},
                                      {FLAG_HALF, -FLAG_HALF, 0, 0xFFFFFFFF, u1, row + 0.5f}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, FIGURE_FVF, vertices, 6, indices, 0);
}

// Compares squared distances to avoid a square root, and tests visibility only for markers in
// range. Offsets of 300 and 200 give 130000, below 147456, so that marker counts if it is visible.
bool NearAVisibleMarker(const float pos[2], const GmMapRect& missionRect) {
    uint32_t iterator = 0;
    CharCliMarker marker;
    while (CharCliMarkerEnum(&iterator, &marker)) {
        const float dx = marker.x - pos[0], dy = marker.y - pos[1];
        if (dx * dx + dy * dy < FLAG_NEAR_SQUARED && MapMarkerIsVisible(marker, missionRect))
            return true;
    }
    return false;
}

class HeroFlags : public MapWindowOverlay {
public:
    // The models are created before any position is set, because Set shows and places them. They
    // start with the row 0 geoset, which Set replaces once a flag has a position.
    explicit HeroFlags(MapWindowView* view) : MapWindowOverlay(view) {
        HFrameImageList sheet = UiCtlImageListLoad(GR_FORMAT_ARGB8888, FLAG_SHEET_OP, 0, {32, 32},
                                                   {128, 64}, FLAG_SHEET_FILE, FLAG_SHEET_IMAGES);
        for (uint32_t i = 0; i < FLAGS_SHOWN; ++i) {
            FramePoint size = {}, at = {};
            HGrMaterial material = sheet ? FrameImageListGetImage(sheet, i, &size, &at) : nullptr;
            HGrGeoset geoset = FlagGeoset(i, 0);
            m_flags[i].model =
                geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
            // The model has been built by now, so the local geoset and material handles are no
            // longer needed.
            HandleCloseIfOpen(geoset);
            HandleCloseIfOpen(material);
            if (m_flags[i].model)
                GrModelSetLayer(m_flags[i].model, OVERLAY_LAYER);
        }
        HandleCloseIfOpen(sheet);
        const CharCliQuestMarker party = CharCliGetMapFlag();
        Set(0, party.x, party.y);
        uint32_t iterator = 0, index = 1;
        // Runs through the whole hero list but uses only the first three. With two heroes index
        // ends at 3, and the loop below clears that last flag.
        while (const CharCliHero* hero = CharCliHeroEnum(&iterator)) {
            if (index < FLAGS_SHOWN)
                Set(index++, hero->point.x, hero->point.y);
        }
        for (; index < FLAGS_SHOWN; ++index)
            Set(index, NONE, NONE);
    }
    ~HeroFlags() override {
        for (Flag& flag : m_flags)
            HandleCloseIfOpen(flag.model);
    }
    // A hero's flag index is its place in the enumeration, counted from 1 as in the constructor,
    // so it is found again for every move. A fourth hero gets index 4 and is ignored.
    void OnGameEvent(uint32_t event, const void* param) override {
        if (event == EVENT_PARTY_FLAG && param) {
            const auto* flag = static_cast<const CharCliQuestMarker*>(param);
            Set(0, flag->x, flag->y);
        } else if (event == EVENT_HERO_FLAG && param) {
            const auto* move = static_cast<const CharCliHeroMoveEvent*>(param);
            uint32_t iterator = 0, index = 1;
            while (const CharCliHero* hero = CharCliHeroEnum(&iterator)) {
                if (hero->agent == move->agent) {
                    if (index < FLAGS_SHOWN)
                        Set(index, move->point.x, move->point.y);
                    return;
                }
                ++index;
            }
        }
    }
    // The zoom is baked into the model transforms, so shown flags must be placed again. Hidden
    // ones are skipped because Set places them when they next appear.
    void OnZoomChanged() override {
        for (uint32_t i = 0; i < FLAGS_SHOWN; ++i)
            if (m_flags[i].shown)
                Place(i);
    }
    // When MapWindowBeginDraw returns false nothing was pushed, so MapWindowEndDraw must not run.
    void Draw() override {
        if (!MapWindowBeginDraw(*m_view))
            return;
        for (const Flag& flag : m_flags) {
            if (!flag.model)
                continue;
            GrModelsSetFrustum(1, &flag.model);
            GrDeviceRenderModels(nullptr, 1, &flag.model, 0);
        }
        MapWindowEndDraw();
    }
    // For tests: whether flag i is shown and which sheet row it uses.
    bool Shown(uint32_t i) const { return m_flags[i].shown; }
    // Keeps the last chosen row while the flag is hidden.
    float Row(uint32_t i) const { return m_flags[i].row; }

private:
    // Owns its model, which the destructor of HeroFlags closes. The position is in world
    // coordinates, so it stays valid when the view changes.
    struct Flag {
        HGrModel model = nullptr;
        float pos[2] = {NONE, NONE};
        bool shown = false;
        float row = 0;
    };
    // The one place where a flag's position, visibility and row change. Without a model the
    // position and visibility are still recorded, but the row is left as it was.
    void Set(uint32_t i, float x, float y) {
        Flag& flag = m_flags[i];
        flag.pos[0] = x;
        flag.pos[1] = y;
        // +infinity clears a flag; any other position that is not a point shows none either.
        flag.shown = std::isfinite(x) && std::isfinite(y);
        if (!flag.model)
            return;
        GrModelShow(flag.model, flag.shown ? 1 : 0);
        if (!flag.shown)
            return;
        flag.row = NearAVisibleMarker(flag.pos, m_view->missionRect) ? 0.5f : 0.0f;
        // The row lives in the texture coordinates of the quad, so changing it takes a new geoset
        // rather than a new transform.
        if (HGrGeoset geoset = FlagGeoset(i, flag.row)) {
            GrModelSetGeosets(flag.model, 1, &geoset);
            HandleClose(geoset);
        }
        Place(i);
    }
    // Needs a finite position, which its callers ensure by checking shown first.
    void Place(uint32_t i) {
        const Flag& flag = m_flags[i];
        if (!flag.model)
            return;
        const GmMapPoint p = GmMapWorldToMap(m_view->missionRect, flag.pos);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {p.x, -p.y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        // Cancels the zoom applied when drawing: at zoom 2 the 32-unit quad shrinks to 16 map
        // units, which is again 32 pixels on screen.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1 / MapWindowGetZoom(*m_view));
        GrModelSetTransform(flag.model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    Flag m_flags[FLAGS_SHOWN];
};

// Halves red, green and blue and keeps alpha. The 0x7F masks drop the bit that each shift carries
// in from the channel above: 0xFF804020 becomes 0xFF402010.
uint32_t Darker(uint32_t color) {
    return (color & 0xFF000000) | ((color >> 1) & 0x007F7F7F);
}

class AgentDots : public MapWindowOverlay {
public:
    explicit AgentDots(MapWindowView* view) : MapWindowOverlay(view) {
        m_dynaset = GrDynasetCreate(FIGURE_FVF, 0);
        HGrMaterial dots = WindowFiguresFileMaterial(DOT_FILE, DOT_OP, DOT_LAYER, DOT_SORT);
        // The model draws straight from the dynaset, so Update only has to refill the buffers and
        // never rebuilds the model.
        HGrGeometry geometry = m_dynaset;
        m_dots = GrModelCreate(1, &geometry, &dots, nullptr, nullptr);
        HandleCloseIfOpen(dots);
        HGrMaterial ring = WindowFiguresFileMaterial(RING_FILE, RING_OP, RING_LAYER, RING_SORT);
        // A quad of side 1, so the scale given in Update is the side length of the ring.
        const float quad[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        m_ring = GrBuildQuadModel(quad, 0, 0, ring);
        HandleCloseIfOpen(ring);
        for (HGrModel model : {m_dots, m_ring})
            if (model)
                GrModelSetLayer(model, OVERLAY_LAYER);
        // Colour 0 has zero alpha; it is how the ring is hidden until Update finds the focused
        // agent.
        if (m_ring)
            GrModelSetColor(m_ring, 0);
        FrameRegisterMsg(view->frameId, UI_GAME_EVENT_FIRST + EVENT_FOCUS);
    }
    ~AgentDots() override {
        HandleCloseIfOpen(m_dots);
        HandleCloseIfOpen(m_ring);
        HandleCloseIfOpen(m_dynaset);
    }
    void Update(float) override;
    bool OnMouseDown(const FrameMouseMsg& mouse) override {
        const uint32_t agent = Pick({mouse.x, mouse.y});
        if (!agent)
            return false;
        // Set before the selection call, so that a focus event raised during that call already
        // finds it.
        m_clickFlag = true;
        GmMapGetServices().selectAgent(mouse.doubleClick & 1 ? SELECT_DOUBLE : SELECT_SINGLE,
                                       agent);
        return true;
    }
    // Does nothing while the mouse stays on the same agent. An agent with a null or empty name is
    // passed on as 0, so it gets no tip.
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        const uint32_t agent = Pick({mouse.x, mouse.y});
        if (agent == m_hovered)
            return;
        const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
        m_hovered = MapWindowHover(*m_view, mouse, m_hovered, name && *name ? agent : 0, name);
    }
    // One focus event uses up the click flag. Without the flag, the map is sent to the follow
    // position, and not immediately.
    void OnGameEvent(uint32_t event, const void*) override {
        if (event != EVENT_FOCUS)
            return;
        // The focus change a click on a dot caused does not move the map.
        if (m_clickFlag)
            m_clickFlag = false;
        else
            MapWindowSetTarget(m_view, MapWindowGetFollowPosition(m_view), false);
    }
    HGrDynaset Dynaset() const { return m_dynaset; }
    HGrModel Ring() const { return m_ring; }
    void Draw() override {
        if (!MapWindowBeginDraw(*m_view))
            return;
        // Dot vertices are already in map coordinates, so their model needs identity transforms;
        // the ring keeps the transform Update gave it.
        GmMapSetIdentityTransforms(1, &m_dots);
        for (HGrModel model : {m_dots, m_ring}) {
            if (!model)
                continue;
            GrModelsSetFrustum(1, &model);
            GrDeviceRenderModels(nullptr, 1, &model, 0);
        }
        MapWindowEndDraw();
    }

private:
    // The nearest dot within reach whose agent is valid; a nearer invalid one does not count.
    uint32_t Pick(const FramePoint& point) const {
        GmMapPoint p = MapWindowScreenToMap(*m_view, point);
        // The stored positions have y negated, so the mouse point must match before distances are
        // taken.
        p.y = -p.y;
        // Seven pixels in map units: 14 at zoom 0.5. Only dots strictly closer count, and of two
        // at equal distance the earlier one wins.
        const float reach = DOT_SIZE / MapWindowGetZoom(*m_view);
        float best = reach * reach;
        uint32_t found = 0;
        for (size_t i = 0; i < m_agents.size(); ++i) {
            const float dx = m_positions[i][0] - p.x, dy = m_positions[i][1] - p.y;
            const float d = dx * dx + dy * dy;
            // The list dates from the last Update and an agent may have gone since, so it is
            // validated before it can become the best match.
            if (d < best && AvValidate(m_agents[i])) {
                best = d;
                found = m_agents[i];
            }
        }
        return found;
    }

    HGrDynaset m_dynaset = nullptr;
    HGrModel m_dots = nullptr, m_ring = nullptr;
    // These three vectors run in parallel: entry i of each belongs to the same dot. Update clears
    // and fills them together.
    std::vector<uint32_t> m_agents;
    std::vector<std::array<float, 2>> m_positions;
    std::vector<uint32_t> m_groups;
    bool m_clickFlag = false;
    uint32_t m_hovered = 0;
};

void AgentDots::Update(float) {
    const uint32_t focus = AvGetFocusAgent();
    // Hides the ring first, so it stays hidden when the focused agent is not among the dots.
    if (m_ring)
        GrModelSetColor(m_ring, 0);
    m_agents.clear();
    m_positions.clear();
    m_groups.clear();
    bool full = false;
    // The full flag ends this outer loop too, since the break below leaves only the inner one.
    for (uint32_t g = 0; g < std::size(DOT_GROUPS) && !full; ++g) {
        TArray<uint32_t> found;
        AvFindAgents(DOT_GROUPS[g].mask, &found);
        for (uint32_t i = 0; i < found.Count(); ++i) {
            // Indices are 16 bits wide: a dot past the last one they reach would be drawn
            // with the corners of an earlier dot, so later dots are neither drawn nor picked.
            if (m_agents.size() == MAP_MAX_AGENT_DOTS) {
                LOGMSGONCEA(1, "Map window: more than %u agent dots, the rest left out.",
                            MAP_MAX_AGENT_DOTS);
                full = true;
                break;
            }
            const AgentVec2 at = AgentGetPosition(found[i]);
            const float world[2] = {at.x, at.y};
            const GmMapPoint p = GmMapWorldToMap(m_view->missionRect, world);
            m_agents.push_back(found[i]);
            m_positions.push_back({p.x, -p.y});
            m_groups.push_back(g);
        }
    }
    const auto count = uint32_t(m_agents.size());
    // Half the width of a dot in map units, so dots are 14 pixels wide at any zoom.
    const float s = DOT_SIZE / MapWindowGetZoom(*m_view);
    // Starts inverted, so the first dot sets both ends of the bounds handed over at unlock.
    float low[3] = {INFINITY, INFINITY, 0}, high[3] = {-INFINITY, -INFINITY, 0};
    auto* v = static_cast<FigureVertex*>(GrDynasetLockVertices(m_dynaset, count * 4));
    FigureVertex* const first = v;
    for (uint32_t i = 0; i < count; ++i) {
        const DotGroup& group = DOT_GROUPS[m_groups[i]];
        const float x = m_positions[i][0], y = m_positions[i][1];
        uint32_t c = AvCharGetNameColor(m_agents[i], 0);
        if (group.flags & GROUP_DARK)
            c = Darker(c);
        // Selects the left or right half of the dot texture.
        const float u0 = (group.flags & GROUP_ALT_PICTURE) ? 0.5f : 0.0f;
        *v++ = {x - s, y + s, 0, c, u0, 0};
        *v++ = {x + s, y + s, 0, c, u0 + 0.5f, 0};
        *v++ = {x - s, y - s, 0, c, u0, DOT_V};
        *v++ = {x + s, y - s, 0, c, u0 + 0.5f, DOT_V};
        low[0] = std::min(low[0], x);
        low[1] = std::min(low[1], y);
        high[0] = std::max(high[0], x);
        high[1] = std::max(high[1], y);
        if (m_agents[i] == focus && m_ring) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            const float at[3] = {x, y, 0};
            GrTransformTranslate(GR_TRANSFORM_WORLD, at);
            // The ring is 3s wide against 2s for the dot: 21 pixels around 14.
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * s);
            GrModelSetTransform(m_ring, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Halves the ring's texture coordinates and shifts u by u0, so the ring uses the same
            // half of its picture as the dot. With u0 at 0.5, a ring u of 1 ends up at 0.5 + 0.5 =
            // 1.
            const float shift[3] = {u0, 0, 0}, scale[3] = {0.5f, 0.5f, 1};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
            GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
            GrModelSetTexTransform(m_ring, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
            GrModelSetColor(m_ring, RING_COLOR);
        }
    }
    ASSERTMSG(v == first + count * 4, "v == vertex + targetCount * 4");
    GrDynasetUnlockVertices(m_dynaset, low, high);
    uint16_t* indices = GrDynasetLockIndices(m_dynaset, count * 6);
    // Dot i owns corners 4i to 4i + 3, so dot 2 gets 8, 9, 10, 10, 9, 11. The last allowed dot,
    // 16383, ends at corner 65535, the largest value an index can hold.
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < 6; ++k)
            indices[i * 6 + k] = uint16_t(i * 4 + GM_MAP_TILE_INDEX[k]);
    GrDynasetUnlockIndices(m_dynaset);
}

} // namespace

// The overlay keeps the raw view pointer, so the view must outlive it.
std::unique_ptr<MapWindowOverlay> MapHeroFlagsOverlayCreate(MapWindowView* view) {
    return std::make_unique<HeroFlags>(view);
}

std::unique_ptr<MapWindowOverlay> MapAgentDotsOverlayCreate(MapWindowView* view) {
    return std::make_unique<AgentDots>(view);
}

// The cast is unchecked: the overlay must come from MapHeroFlagsOverlayCreate, and index must be
// below 4.
bool MapHeroFlagShown(MapWindowOverlay* overlay, uint32_t index) {
    return static_cast<HeroFlags*>(overlay)->Shown(index);
}

float MapHeroFlagRow(MapWindowOverlay* overlay, uint32_t index) {
    return static_cast<HeroFlags*>(overlay)->Row(index);
}

// The overlay must come from MapAgentDotsOverlayCreate. It still owns the returned handle and
// closes it when destroyed, so callers must not close it.
HGrDynaset MapAgentDotsGetDynaset(MapWindowOverlay* overlay) {
    return static_cast<AgentDots*>(overlay)->Dynaset();
}

HGrModel MapAgentDotsGetRing(MapWindowOverlay* overlay) {
    return static_cast<AgentDots*>(overlay)->Ring();
}
