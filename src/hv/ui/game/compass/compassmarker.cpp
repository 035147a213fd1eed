/*
 * Draws the compass's markers as icons kept in shared atlas pages. Change takes in a new or
 * altered marker: it settles visibility, gives the marker a lasting slot and loads its icon there,
 * adding pages as needed. Update then places the visible markers around the centre, records where
 * each landed and rebuilds the pages' quads. Pick searches those recorded places, so it answers
 * for the last Update, while Nearest compares world positions.
 */
#include "hv/ui/game/compass/compassmarker.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constcolor.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/map/gmmapwindow.h"

namespace {

// 128 / 32 makes a grid of 4 x 4 icons. Update's literal 4 and 0.25 rest on the same grid and must
// change with it.
constexpr uint32_t PAGE_TEXELS = 128;
constexpr uint32_t ICON_TEXELS = 32;
constexpr uint32_t PAGE_COLUMNS = 4;
constexpr uint32_t MARKER_TEXTURE_FLAGS = 112;
constexpr uint32_t BLOCK_CELLS = 32; // cells of an explored-area block
constexpr float FADE_IN_RADIUS = 0.1015625f;
constexpr float RIM_FADE_RADIUS = 0.328125f;

const uint32_t* MissionRow() {
    const uint32_t mission = MissionCliGetMissionId();
    const ConstMissionClientData* row =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row ? row->words : nullptr;
}

} // namespace

// g is the scaled distance from the centre before any clamping. Alpha climbs from 0 at the centre
// to 158, holds, then climbs again near the rim: g = 0.3671875 gives 158.1 + 16.575, floored to
// 174, and g = 0.40625 gives 191, the value used beyond the disc.
uint8_t CompassMarkerAlpha(float g, bool highlighted) {
    if (highlighted)
        return 255;
    if (g > COMPASS_DISC_RADIUS)
        return 191;
    if (g > RIM_FADE_RADIUS)
        return uint8_t(std::floor(158.1f + 33.15f * (g - RIM_FADE_RADIUS) / 0.078125f));
    if (g < FADE_IN_RADIUS)
        return uint8_t(std::floor(g * 158.1f / FADE_IN_RADIUS));
    return 158;
}

CompassMarkers::CompassMarkers(const CompassRect& rect) : m_rect(rect) {
    const uint32_t* row = MissionRow();
    const bool wholeMap =
        MissionCliIsObserver() || (row && row[CONST_MISSION_WORD_IMAGE_FILE] &&
                                   (row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE) &&
                                   MissionCliGetMap() != MISSION_MAP_OUTPOST);
    // Without a row there is no rectangle to read, so the whole map's size in cells is used. This
    // test also keeps the else branch from reading a null row.
    if (wholeMap || !row) {
        float map[4];
        MapGetRect(map);
        m_explore[2] = std::floor((map[2] - map[0]) / COMPASS_CELL);
        m_explore[3] = std::floor((map[3] - map[1]) / COMPASS_CELL);
    } else {
        const unsigned first = MissionCliGetMap() != MISSION_MAP_OUTPOST
                                   ? CONST_MISSION_WORD_EXPLORE_RECT
                                   : CONST_MISSION_WORD_OUTPOST_RECT;
        for (unsigned i = 0; i < 4; ++i)
            m_explore[i] = float(row[first + i]);
    }
    // Markers that already exist are taken in here; later ones need a call to Change.
    uint32_t iterator = 0;
    CharCliMarker marker;
    while (CharCliMarkerEnum(&iterator, &marker))
        Change(marker.id);
}

CompassMarkers::~CompassMarkers() {
    for (Page& page : m_pages) {
        HandleCloseIfOpen(page.model);
        HandleCloseIfOpen(page.dynaset);
        HandleCloseIfOpen(page.texture);
    }
}

void CompassMarkers::AddModels(uint32_t frame) const {
    for (const Page& page : m_pages)
        if (page.model)
            FrameAddModels(frame, 1, &page.model, COMPASS_LAYER_MARKERS);
}

bool CompassMarkers::IsVisible(const CharCliMarker& marker) const {
    if (!(marker.valueA & COMPASS_MARKER_ON_COMPASS))
        return false;
    uint32_t width = 0, height = 0;
    CharCliGetMapDims(&width, &height);
    // These cases skip the explored test; a zero width means there is no grid to look in.
    if ((marker.valueA & COMPASS_MARKER_ALWAYS_SHOWN) || MapWindowUsesMissionImage() || !width)
        return true;
    // The marker's offset from the map's top-left corner is added to the rectangle's corner. With
    // an empty rectangle the corner itself is tested.
    float cellX = m_explore[0], cellY = m_explore[1];
    if (m_explore[2] > m_explore[0] && m_explore[3] > m_explore[1]) {
        float map[4];
        MapGetRect(map);
        cellX += (marker.x - map[0]) / COMPASS_CELL;
        cellY += (map[3] - marker.y) / COMPASS_CELL;
    }
    // The position comes from the server: a block off the explored grid is unexplored.
    const float blockX = std::floor(cellX / BLOCK_CELLS), blockY = std::floor(cellY / BLOCK_CELLS);
    // Written as a negated "inside" test so that NaN, which fails every comparison, is also
    // rejected before the casts below.
    if (!(blockX >= 0 && blockY >= 0 && blockX < float(width) && blockY < float(height)))
        return false;
    // Blocks are numbered row after row, 32 to a word. With a width of 20, cell (100, 70) is block
    // (3, 2), bit 43, so bit 11 of word 1. The size check covers a bit array shorter than the
    // grid.
    const size_t bit = size_t(blockY) * width + size_t(blockX);
    const std::vector<uint32_t>& bits = CharCliGetMapBits();
    return bit / 32 < bits.size() && (bits[bit / 32] >> (bit % 32)) & 1;
}

void CompassMarkers::AddPage() {
    Page page;
    page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {PAGE_TEXELS, PAGE_TEXELS}, 0,
                                        MARKER_TEXTURE_FLAGS);
    const uint32_t op = 7, param = 482;
    HGrMaterial material = page.texture ? GrMaterialCreate(1, &page.texture, &op, &param, nullptr,
                                                           nullptr, COMPASS_MATERIAL_FLAGS, 11)
                                        : nullptr;
    page.dynaset = GrDynasetCreate(COMPASS_VERTEX_FVF, 0);
    page.model = CompassDynasetModel(page.dynaset, material);
    // The page is added even if its texture failed, since a slot finds its page by index.
    m_pages.push_back(page);
}

void CompassMarkers::LoadIcon(const CompassMarkerEntry& entry, const CharCliMarker& marker) {
    // The icon's file id comes from the server: one no archive can hold shows no icon.
    if (!marker.valueB || marker.valueB > FILE_ID_MAX)
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(marker.valueB, path);
    HGrTexture icon = GrTextureCreateFromFile(path, MARKER_TEXTURE_FLAGS);
    if (!icon)
        return;
    // The tint is applied to the loaded icon before the copy, so the other icons on the page are
    // untouched.
    if (marker.state) {
        const ConstColorAdjust* tint = ConstColorGetTeamTint(marker.state);
        GrTextureAdjust(icon, tint->brightness, tint->scale, tint->hue, tint->saturation,
                        tint->value);
    }
    Page& page = m_pages[entry.slot / COMPASS_ATLAS_ICONS];
    const uint32_t cell = entry.slot % COMPASS_ATLAS_ICONS;
    // Cell 6 goes to column 2, row 1, texel (64, 32). The icon's own texture is closed afterwards
    // because the page holds the copied texels.
    if (page.texture)
        GrTextureCopy(page.texture,
                      {cell % PAGE_COLUMNS * ICON_TEXELS, cell / PAGE_COLUMNS * ICON_TEXELS}, icon,
                      0);
    HandleClose(icon);
}

void CompassMarkers::Change(uint32_t id) {
    CharCliMarker marker;
    if (!id || !CharCliMarkerGet(id, &marker))
        return;
    CompassMarkerEntry& entry = m_entries[id];
    entry.visible = IsVisible(marker);
    // A marker that is merely unexplored goes on to get its slot and icon, so ExploredChanged need
    // only flip visible to show it.
    if (!entry.visible && !(marker.valueA & COMPASS_MARKER_ON_COMPASS))
        return;
    if (!entry.hasSlot) {
        entry.slot = m_nextSlot++;
        entry.hasSlot = true;
        // Pages must exist before LoadIcon indexes them, and adding one may move the others, so no
        // Page reference may be held across this loop.
        while (m_pages.size() <= entry.slot / COMPASS_ATLAS_ICONS)
            AddPage();
    }
    LoadIcon(entry, marker);
}

void CompassMarkers::ExploredChanged() {
    for (auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (CharCliMarkerGet(id, &marker))
            entry.visible = IsVisible(marker);
    }
}

uint32_t CompassMarkers::Pick(CompassVec client, CompassVec* at) const {
    const float height = m_rect.y1 - m_rect.y0;
    float best = COMPASS_MARKER_PICK;
    uint32_t found = 0;
    for (const auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (!entry.visible || !CharCliMarkerGet(id, &marker))
            continue;
        const float dx = client.x - entry.at.x, dy = client.y - entry.at.y;
        // Dividing by the squared height makes the limit a squared fraction of the compass's
        // height, whatever its size on screen.
        const float d = (dx * dx + dy * dy) / (height * height);
        if (d < best) {
            best = d;
            found = id;
            if (at)
                *at = entry.at;
        }
    }
    return found;
}

// Uses true positions, so a marker that Update pins to the rim is measured from where it really
// is. Returns 0 when nothing is in range; Change never accepts 0 as an id.
uint32_t CompassMarkers::Nearest(CompassVec world, CompassVec centre) const {
    (void)centre;
    float best = COMPASS_MARKER_PICK;
    uint32_t found = 0;
    for (const auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (!entry.visible || !CharCliMarkerGet(id, &marker))
            continue;
        const float dx = (world.x - marker.x) * COMPASS_WORLD_SCALE;
        const float dy = (world.y - marker.y) * COMPASS_WORLD_SCALE;
        const float d = dx * dx + dy * dy;
        if (d <= best) { // ties take the later marker
            best = d;
            found = id;
        }
    }
    return found;
}

void CompassMarkers::Update(CompassVec centre, CompassVec up) {
    const float size = std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0);
    // Half an icon's side: a rectangle 256 wide gives 16, so icons are drawn 32 wide.
    const float h = size * 16 / 256;
    for (Page& page : m_pages)
        page.vertices.clear();
    for (auto& [id, entry] : m_entries) {
        CharCliMarker marker;
        if (!entry.visible || !entry.hasSlot || !CharCliMarkerGet(id, &marker))
            continue;
        CompassVec offset = {(marker.x - centre.x) * COMPASS_WORLD_SCALE,
                             (marker.y - centre.y) * COMPASS_WORLD_SCALE};
        const float g = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        if (!std::isfinite(g))
            continue; // a position the server sent that is no point is drawn nowhere
        // Far markers are pulled in to the rim along their own direction. g keeps the true
        // distance, so they still get the alpha for beyond the disc.
        if (g > COMPASS_DISC_RADIUS)
            offset = {offset.x * COMPASS_DISC_RADIUS / g, offset.y * COMPASS_DISC_RADIUS / g};
        const uint32_t color = uint32_t(CompassMarkerAlpha(g, id == m_highlight)) << 24 | 0xFFFFFF;
        // Only the position turns with up; the corners below are added unturned, so icons stay
        // upright.
        entry.at = CompassNormalToClient(m_rect, CompassTurn(up, offset));
        const uint32_t cell = entry.slot % COMPASS_ATLAS_ICONS;
        const float u0 = float(cell % PAGE_COLUMNS) / 4, t0 = float(cell / PAGE_COLUMNS) / 4;
        const float u1 = u0 + 0.25f, t1 = t0 + 0.25f;
        const CompassVec p = entry.at;
        std::vector<CompassVertex>& v = m_pages[entry.slot / COMPASS_ATLAS_ICONS].vertices;
        // Four corners per marker, with the icon's top row at the larger y. CompassFillQuads gets
        // them in this order.
        v.push_back({p.x - h, p.y + h, 0, color, u0, t0});
        v.push_back({p.x + h, p.y + h, 0, color, u1, t0});
        v.push_back({p.x - h, p.y - h, 0, color, u0, t1});
        v.push_back({p.x + h, p.y - h, 0, color, u1, t1});
    }
    // Pages left without markers are passed too, with a count of 0, because their markers may have
    // been drawn last time.
    for (Page& page : m_pages)
        CompassFillQuads(page.dynaset, page.vertices.data(), uint32_t(page.vertices.size()));
}
